/*
 * Reads the tables of an Access database file through mdbtools into in-memory Table values, and
 * answers lookups on them. Database::open opens the file read only and sets the library's date,
 * boolean and bind-size formats. It does this so that read can turn each fetched field's text into
 * a typed QVariant through convert. find goes through cached, which reads a table once and keeps
 * it in the Handle under its lower-case name. On a column's first find it builds a ColumnIndex for
 * that column and keeps it too. Candidates from the index are confirmed with sameValue, the
 * comparison Table::find makes on a full walk. Both caches live as long as the Database.
 */
#include "platform/mdb.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <mdbtools.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

namespace mdb {

// Row indexes of one column by the value's key, for finds that come back to the same column.
struct ColumnIndex {
    std::unordered_map<QString, std::vector<int>> text;    // lower case, trailing blanks dropped
    std::unordered_map<double, std::vector<int>> numbers;  // numeric fields, and text that reads as a number
    // Rows whose field is Null: the only candidates when the value searched for is null.
    std::vector<int> nulls;
    // When set, Database::find does not use this index at all and walks every row with
    // Table::find.
    bool hasOther = false;  // dates or binary: finds then walk the rows
};

// Declared only by name in the header, so the mdbtools types stay in this file; it owns the
// library handle and both caches.
struct Database::Handle {
    MdbHandle* mdb = nullptr;
    // A table is read once and kept: the file is never written, so what was read stays true for the
    // life of this object, and a find does not read the whole table again.
    std::map<QString, Table> tables;
    // Keyed by (lower-case table name, column position). An index is built on a column's first
    // find and never rebuilt, which holds because a cached table is never read again.
    std::map<std::pair<QString, int>, ColumnIndex> indexes;
    ~Handle()
    {
        // open hands the handle over only after the catalog was read, so this is the one place it
        // is closed.
        if (mdb)
            mdb_close(mdb);
    }
};

namespace {

// A memo can hold 65,535 characters, up to three bytes each once converted to UTF-8.
constexpr size_t kBindSize = 65536 * 3 + 16;

// Turns one bound field, as the library wrote it into the bind buffer (len bytes of text), into
// the typed value the header lists. For every type but text, memo and yes/no, a length of zero or
// less is Null: an empty integer field gives an invalid QVariant.
QVariant convert(MdbHandle* mdb, MdbColumn* col, const char* text, int len)
{
    if (len <= 0 && col->col_type != MDB_TEXT && col->col_type != MDB_MEMO && col->col_type != MDB_BOOL)
        return QVariant();
    const QString s = QString::fromUtf8(text, len);
    switch (col->col_type) {
    case MDB_BOOL:
        // Yes/no fields are never Null; the library writes them as 1 and 0.
        return qlonglong(s.trimmed() == QLatin1String("1") ? 1 : 0);
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        // QString::toLongLong gives 0 for text that does not parse.
        return s.trimmed().toLongLong();
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY:
    case MDB_NUMERIC:
        return s.trimmed().toDouble();
    case MDB_DATETIME: {
        // The format is the one open gives mdb_set_date_fmt and mdb_set_shortdate_fmt; a text that
        // still does not parse is kept as the QString itself.
        const QDateTime dt = QDateTime::fromString(s.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return dt.isValid() ? QVariant(dt) : QVariant(s);
    }
    case MDB_OLE:
    case MDB_BINARY: {
        if (col->col_type == MDB_OLE) {
            size_t size = 0;
            // OLE fields are read again in full by mdb_ole_read_full; its buffer is copied into
            // the QByteArray and freed here, and a failed read gives Null.
            void* data = mdb_ole_read_full(mdb, col, &size);
            if (!data)
                return QVariant();
            QByteArray bytes(static_cast<const char*>(data), qsizetype(size));
            free(data);
            return bytes;
        }
        // Plain binary fields keep the bound bytes as they are.
        return QByteArray(text, len);
    }
    case MDB_TEXT:
    case MDB_MEMO:
        if (len <= 0)
            return QVariant(QMetaType(QMetaType::QString));
        return s;
    default:
        // Any other column type stays as its text.
        return s;
    }
}

// The comparison every find uses. Nulls equal only Nulls, and two numbers compare as doubles
// (qlonglong 11 equals 11.0). A number against a non-number parses the other side's trimmed text:
// " 11" matches 11, while "11a" matches nothing. A date on either side compares as QDateTime.
// Anything else compares as text, without case and trailing blanks, so "Rossi  " matches "rossi".
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    // Must list the same types as isNumeric below, since buildIndex files values by that test and
    // this decides the match.
    const auto numeric = [](const QVariant& v) {
        const int t = v.typeId();
        return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::Double || t == QMetaType::UInt
               || t == QMetaType::ULongLong || t == QMetaType::Float;
    };
    if (numeric(a) && numeric(b))
        return a.toDouble() == b.toDouble();
    if (numeric(a) != numeric(b)) {
        // A number typed as text ("11") finds the numeric field 11.
        bool ok = false;
        const double other = (numeric(a) ? b : a).toString().trimmed().toDouble(&ok);
        return ok && other == (numeric(a) ? a : b).toDouble();
    }
    if (a.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime();
    // Only trailing spaces go; leading blanks and tabs still count.
    auto trimEnd = [](QString s) {
        while (!s.isEmpty() && s.back() == QLatin1Char(' '))
            s.chop(1);
        return s;
    };
    return trimEnd(a.toString()).compare(trimEnd(b.toString()), Qt::CaseInsensitive) == 0;
}

}  // namespace

// The key ColumnIndex::text is filed under, matching sameValue's text rule: "ABC  " becomes "abc".
QString textKey(const QString& text)
{
    QString t = text;
    while (!t.isEmpty() && t.back() == QLatin1Char(' '))
        t.chop(1);
    return t.toLower();
}

int Table::columnIndex(const QString& column) const
{
    // A linear scan; when two names differ only by case, the first one wins.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Table::value(int row, const QString& column) const
{
    const int c = columnIndex(column);
    // A row shorter than the column list also gives an invalid QVariant, through
    // QVariantList::value.
    if (c < 0 || row < 0 || row >= rowCount())
        return QVariant();
    return rows[size_t(row)].value(c);
}

// Returns an empty map for a row out of range. The map's keys are the column names as read, so
// lookups in the map are case-sensitive.
QVariantMap Table::row(int row) const
{
    QVariantMap map;
    if (row < 0 || row >= rowCount())
        return map;
    for (int c = 0; c < columns.size(); ++c)
        map.insert(columns[c], rows[size_t(row)].value(c));
    return map;
}

// Walks every row with sameValue. Database::find falls back to this when its index cannot give
// candidates.
QList<int> Table::find(const QString& column, const QVariant& value) const
{
    QList<int> found;
    const int c = columnIndex(column);
    if (c < 0)
        return found;
    for (int r = 0; r < rowCount(); ++r)
        if (sameValue(rows[size_t(r)].value(c), value))
            found << r;
    return found;
}

Database::~Database() = default;

std::unique_ptr<Database> Database::open(const QString& realPath, QString* error)
{
    // Checked before mdb_open so that a missing file gets its own message.
    if (!QFileInfo(realPath).isFile()) {
        if (error)
            *error = QStringLiteral("Il file %1 non esiste").arg(realPath);
        return nullptr;
    }
    // MDB_NOFLAGS opens the file for reading only: the other program's database is never touched.
    MdbHandle* handle = mdb_open(QFile::encodeName(realPath).constData(), MDB_NOFLAGS);
    // A file that opens but whose catalog cannot be read is closed again here and reported as not
    // a readable database.
    if (!handle || !mdb_read_catalog(handle, MDB_ANY)) {
        if (handle)
            mdb_close(handle);
        if (error)
            *error = QStringLiteral("Il file %1 non è un database leggibile").arg(realPath);
        return nullptr;
    }
    // These formats must match what convert parses: dates as "yyyy-MM-dd HH:mm:ss", short dates in
    // the same form, yes/no as 1 and 0, and a bind size that fits the longest memo.
    mdb_set_date_fmt(handle, "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(handle, "%Y-%m-%d %H:%M:%S");
    mdb_set_boolean_fmt_numbers(handle);
    mdb_set_bind_size(handle, kBindSize);
    // The constructor is private, which std::make_unique cannot reach, so the object is made with
    // new inside this member.
    std::unique_ptr<Database> db(new Database());
    db->h_ = std::make_unique<Handle>();
    db->h_->mdb = handle;
    db->path_ = realPath;
    return db;
}

QStringList Database::tables() const
{
    QStringList names;
    MdbHandle* mdb = h_->mdb;
    // Lists MDB_TABLE catalog entries only, and skips those mdb_is_system_table marks.
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

namespace {


// Decides which map of a ColumnIndex a value goes into; it must agree with sameValue's numeric
// test.
bool isNumeric(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::Double || t == QMetaType::UInt
           || t == QMetaType::ULongLong || t == QMetaType::Float;
}

// One pass over the column. A text that reads as a number is filed under both keys: "11 " goes
// into text["11"] and into numbers[11], so a search for the number 11 finds it, as sameValue
// would. Dates and byte arrays only set hasOther.
ColumnIndex buildIndex(const Table& table, int column)
{
    ColumnIndex index;
    for (int r = 0; r < table.rowCount(); ++r) {
        const QVariant& v = table.rows[size_t(r)][column];
        if (v.isNull()) {
            index.nulls.push_back(r);
        } else if (isNumeric(v)) {
            index.numbers[v.toDouble()].push_back(r);
        } else if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString();
            index.text[textKey(s)].push_back(r);
            bool ok = false;
            const double d = s.trimmed().toDouble(&ok);
            if (ok)
                index.numbers[d].push_back(r);
        } else {
            index.hasOther = true;
        }
    }
    return index;
}

}  // namespace

std::optional<Table> Database::find(const QString& table, const QString& column, const QVariant& value, QString* error) const
{
    const Table* all = cached(table, error);
    if (!all)
        return std::nullopt;
    const int c = all->columnIndex(column);
    if (c < 0) {
        if (error)
            *error = QStringLiteral("Campo %1 non trovato nella tabella %2").arg(column, table);
        return std::nullopt;
    }
    Table out;
    out.name = all->name;
    out.columns = all->columns;
    // The same lower-case name cached uses, so "Tab" and "TAB" share one table and one index.
    const auto key = std::make_pair(all->name.toLower(), c);
    auto it = h_->indexes.find(key);
    if (it == h_->indexes.end())
        it = h_->indexes.emplace(key, buildIndex(*all, c)).first;
    const ColumnIndex& index = it->second;

    QList<int> rows;
    // A date column or binary field makes the index unusable, and so does a date as the value
    // searched for; both go to the full walk.
    if (index.hasOther || value.typeId() == QMetaType::QDateTime) {
        rows = all->find(column, value);
    } else {
        // The candidates by key, each confirmed by the comparison a walk over the rows would make.
        std::vector<int> candidates;
        const auto add = [&](const std::vector<int>* found) {
            if (found)
                candidates.insert(candidates.end(), found->begin(), found->end());
        };
        // A null value can only match the Null fields.
        if (value.isNull()) {
            add(&index.nulls);
        } else if (isNumeric(value)) {
            const auto n = index.numbers.find(value.toDouble());
            add(n != index.numbers.end() ? &n->second : nullptr);
        } else {
            const QString s = value.toString();
            const auto t = index.text.find(textKey(s));
            add(t != index.text.end() ? &t->second : nullptr);
            bool ok = false;
            const double d = s.trimmed().toDouble(&ok);
            if (ok) {
                const auto n = index.numbers.find(d);
                add(n != index.numbers.end() ? &n->second : nullptr);
            }
        }
        // A row can come from both lists, for example a text field "11" searched with "11".
        // Sorting and dropping duplicates gives each row once, in table order.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (int r : candidates)
            if (sameValue(all->rows[size_t(r)][c], value))
                rows << r;
    }
    for (int r : rows)
        out.rows.push_back(all->rows[size_t(r)]);
    return out;
}

// Returns a pointer into h_->tables. No entry is ever erased and std::map nodes do not move, so
// the pointer stays valid. A failed read is not stored, so the next call tries the file again.
const Table* Database::cached(const QString& table, QString* error) const
{
    const QString key = table.toLower();
    auto it = h_->tables.find(key);
    if (it == h_->tables.end()) {
        std::optional<Table> t = read(table, error);
        if (!t)
            return nullptr;
        it = h_->tables.emplace(key, std::move(*t)).first;
    }
    return &it->second;
}

std::optional<Table> Database::read(const QString& table, QString* error) const
{
    MdbHandle* mdb = h_->mdb;
    MdbCatalogEntry* entry = nullptr;
    // Looks up the catalog linearly, ignoring case. Unlike find, every call reads the table from
    // the file again.
    for (unsigned int i = 0; i < mdb->num_catalog && !entry; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (e->object_type == MDB_TABLE && QString::fromUtf8(e->object_name).compare(table, Qt::CaseInsensitive) == 0)
            entry = e;
    }
    // A missing table and a definition that cannot be read give the same message.
    MdbTableDef* def = entry ? mdb_read_table(entry) : nullptr;
    if (!def) {
        if (error)
            *error = QStringLiteral("Tabella %1 non trovata in %2").arg(table, path_);
        return std::nullopt;
    }
    Table out;
    out.name = QString::fromUtf8(entry->object_name);
    if (!mdb_read_columns(def)) {
        mdb_free_tabledef(def);
        if (error)
            *error = QStringLiteral("Impossibile leggere la tabella %1 in %2").arg(table, path_);
        return std::nullopt;
    }
    mdb_rewind_table(def);
    const unsigned int n = def->num_cols;
    // One buffer per column of kBindSize + 1 = 196,625 bytes, so a 20-column table binds about 3.9
    // MB while it is read.
    std::vector<std::vector<char>> buffers(n, std::vector<char>(kBindSize + 1));
    std::vector<int> lengths(n, 0);
    for (unsigned int i = 0; i < n; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
        out.columns << QString::fromUtf8(col->name);
        // mdb_bind_column numbers columns from 1.
        mdb_bind_column(def, int(i) + 1, buffers[i].data(), &lengths[i]);
    }
    while (mdb_fetch_row(def)) {
        QVariantList values;
        values.reserve(int(n));
        for (unsigned int i = 0; i < n; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
            // The length is capped at kBindSize, so convert never reads past the bound buffer.
            const int len = std::min<int>(lengths[i], int(kBindSize));
            values << convert(mdb, col, buffers[i].data(), len);
        }
        out.rows.push_back(std::move(values));
    }
    // The definition is freed only after every row was converted, since convert reads from the
    // bound buffers.
    mdb_free_tabledef(def);
    return out;
}

}  // namespace mdb
