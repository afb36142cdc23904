#include "platform/database.h"

#include "platform/drive.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <algorithm>
#include <atomic>
#include <deque>
#include <sqlite3.h>

namespace {

const QString kPrefix = QStringLiteral("sorvel:");
// Long enough to ride out another program's short write, short enough that a held lock is reported
// instead of freezing the window.
const int kBusyTimeoutMs = 3000;

QString connectionName(const QString& realPath) {
    return kPrefix + QFileInfo(realPath).absoluteFilePath();
}

QString quoteIdent(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// The engine's reason in the words the program shows.
QString reasonText(const QSqlError& e) {
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok) & 0xff;
    if (ok) {
        switch (code) {
        case SQLITE_NOTADB:
            return QStringLiteral("il file non è un database");
        case SQLITE_CORRUPT:
            return QStringLiteral("il database è danneggiato");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("il database è bloccato da un altro programma");
        case SQLITE_CANTOPEN:
            return QStringLiteral("impossibile accedere al file");
        case SQLITE_READONLY:
            return QStringLiteral("il database è in sola lettura");
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return QStringLiteral("accesso negato");
        case SQLITE_FULL:
            return QStringLiteral("il disco è pieno");
        case SQLITE_IOERR:
            return QStringLiteral("errore di lettura o scrittura sul disco");
        default:
            break;
        }
    }
    const QString t = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return t.trimmed();
}

// Values as they are written: Null stays Null, text that happens to be a null QString is still text
// (empty, not Null), dates become ISO text.
QVariant bindable(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString s = v.toString();
        if (s.isNull())
            return QVariant(QStringLiteral(""));
        return v;
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Float:
        return double(v.toFloat());
    default:
        return v;
    }
}

bool run(QSqlQuery& q, const QString& sql, const QVariantList& params, QString* error) {
    if (!q.prepare(sql)) {
        if (error)
            *error = reasonText(q.lastError());
        return false;
    }
    for (const QVariant& p : params)
        q.addBindValue(bindable(p));
    if (!q.exec()) {
        if (error)
            *error = reasonText(q.lastError());
        return false;
    }
    return true;
}

sqlite3* sqliteHandle(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(v.constData());
    return nullptr;
}

sqlite3_stmt* statementHandle(const QSqlQuery& q) {
    if (!q.result())
        return nullptr;
    const QVariant v = q.result()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3_stmt*") == 0)
        return *static_cast<sqlite3_stmt* const*>(v.constData());
    return nullptr;
}

// Declared collation of a column ("NOCASE", "BINARY"), empty when unknown.
QString columnCollation(sqlite3* h, const QString& dbName, const QString& table, const QString& column) {
    if (!h)
        return {};
    const char* type = nullptr;
    const char* coll = nullptr;
    int notNull = 0, pk = 0, autoinc = 0;
    const QByteArray d = dbName.toUtf8(), t = table.toUtf8(), c = column.toUtf8();
    if (sqlite3_table_column_metadata(h, dbName.isEmpty() ? nullptr : d.constData(), t.constData(), c.constData(),
                                      &type, &coll, &notNull, &pk, &autoinc) != SQLITE_OK)
        return {};
    return coll ? QString::fromUtf8(coll).toUpper() : QString();
}

std::atomic<int> g_serial{0};

}  // namespace

namespace database {

sqlite3* handle(const QSqlDatabase& db) { return sqliteHandle(db); }

QSqlDatabase open(const QString& logicalPath, QString* error, bool mustExist) {
    const QString real = drive::realPath(logicalPath);
    const QString name = connectionName(real);
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("Impossibile aprire il database %1: %2").arg(logicalPath, reason);
        return QSqlDatabase();
    };
    const bool fileExists = QFileInfo(real).isFile();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen() && fileExists)
            return db;
        // The file went away (deleted, restored from a backup): start afresh.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    if (QFileInfo(real).isDir())
        return fail(QStringLiteral("il percorso indica una cartella"));
    if (mustExist && !fileExists)
        return fail(QStringLiteral("il file non esiste"));
    if (!fileExists && !QFileInfo(QFileInfo(real).absolutePath()).isDir())
        return fail(QStringLiteral("la cartella non esiste"));

    QString reason;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(real);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (db.open()) {
            // Opening never reads the file; a first read tells a database from any other file and
            // finds a lock held by another program now rather than at the first real use.
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA schema_version")) && q.next()) {
                q.finish();
                return db;
            }
            reason = reasonText(q.lastError());
        } else {
            reason = reasonText(db.lastError());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return fail(reason);
}

bool isOpen(const QString& logicalPath) {
    const QString name = connectionName(drive::realPath(logicalPath));
    return QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen();
}

void close(const QString& logicalPath) {
    const QString name = connectionName(drive::realPath(logicalPath));
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void closeAll() {
    const QStringList names = QSqlDatabase::connectionNames();
    for (const QString& name : names) {
        if (!name.startsWith(kPrefix))
            continue;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

bool isReadOnly(QSqlDatabase db) {
    sqlite3* h = sqliteHandle(db);
    return h && sqlite3_db_readonly(h, "main") == 1;
}

bool exec(QSqlDatabase db, const QString& sql, const QVariantList& params, QString* error) {
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("database non aperto");
        return false;
    }
    QSqlQuery q(db);
    const bool ok = run(q, sql, params, error);
    q.finish();
    return ok;
}

QSqlQuery select(QSqlDatabase db, const QString& sql, const QVariantList& params, QString* error) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("database non aperto");
        return q;
    }
    run(q, sql, params, error);
    return q;
}

bool tableExists(QSqlDatabase db, const QString& table) {
    QSqlQuery q = select(db,
                         QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                         {table});
    return q.next();
}

QStringList tableNames(QSqlDatabase db) {
    QStringList out;
    QSqlQuery q = select(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QStringList columnNames(QSqlDatabase db, const QString& table) {
    QStringList out;
    QSqlQuery q = select(db, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Savepoints rather than BEGIN, so a change that runs inside a larger one nests: the inner rollback
// undoes only its own part, the outermost release commits.
Transaction::Transaction(QSqlDatabase db) : db_(db) {
    name_ = QStringLiteral("sorvel_tx_%1").arg(++g_serial);
    active_ = db_.isOpen() && exec(db_, QStringLiteral("SAVEPOINT ") + name_);
}

Transaction::~Transaction() {
    if (!active_)
        return;
    exec(db_, QStringLiteral("ROLLBACK TO ") + name_);
    exec(db_, QStringLiteral("RELEASE ") + name_);
}

bool Transaction::commit() {
    if (!active_)
        return false;
    if (!exec(db_, QStringLiteral("RELEASE ") + name_))
        return false;
    active_ = false;
    return true;
}

}  // namespace database

// ---------------------------------------------------------------------------------------------------
// Recordset

namespace {

enum class Kind { None, Table, Query };
enum class EditMode { None, Adding, Editing };

struct TableRow {
    qint64 rowid = 0;
    QVariantList values;
};

// Where a table record set stands: on a row, before the first, after the last, or on a row just
// deleted (which still anchors the next move).
struct Cursor {
    enum State { Before, On, After, Deleted } state = Before;
    qint64 rowid = 0;
    QVariantList values;
    bool bof = true;
    bool eof = true;
};

struct KeyColumn {
    QString name;
    int field = -1;
    bool desc = false;
    QString collate;  // set only when the index sorts with another collation than the column's
};

}  // namespace

struct Recordset::Impl {
    QSqlDatabase db;
    Kind kind = Kind::None;
    bool open = false;
    QString error;
    QStringList fields;
    QHash<QString, int> fieldIndex;  // lower-case name -> column

    EditMode edit = EditMode::None;
    QHash<int, QVariant> pending;
    QString pendingError;
    bool noMatch = false;

    // Table type.
    QString table;
    QString indexName;
    QList<KeyColumn> keys;
    Cursor cur;
    std::deque<TableRow> ahead;  // rows after the current one, read ahead in index order
    // Rows changed on the connection when `ahead` was read: any other change since makes it stale.
    sqlite3_int64 aheadStamp = -1;
    int pageSize = 64;

    // Query type.
    QString sql;
    QVariantList params;
    QList<QVariantList> rows;
    QList<qint64> rowids;  // empty when the rows cannot be traced back to a table
    int pos = -1;          // -1 before the first row, rows.size() after the last
    bool posDeleted = false;
    QString originTable;
    QStringList originColumns;  // per column, empty when it is no column of originTable
    QStringList declTypes;
    QStringList collations;
    QString findTable;
    int findVersion = -1;
    int version = 0;
    QHash<qint64, int> rowIndex;  // rowid -> row, rebuilt when rows were removed
    bool rowIndexValid = false;

    ~Impl() { dropFindTable(); }

    void dropFindTable() {
        if (!findTable.isEmpty() && db.isOpen())
            database::exec(db, QStringLiteral("DROP TABLE IF EXISTS temp.") + quoteIdent(findTable));
        findTable.clear();
    }

    void setFields(const QStringList& names) {
        fields = names;
        fieldIndex.clear();
        for (int i = 0; i < names.size(); ++i) {
            const QString k = names[i].toLower();
            if (!fieldIndex.contains(k))
                fieldIndex.insert(k, i);
        }
    }
    int field(const QString& name) const { return fieldIndex.value(name.trimmed().toLower(), -1); }

    void resetEdit() {
        edit = EditMode::None;
        pending.clear();
        pendingError.clear();
    }

    // ---- table type ----

    QString orderBy(bool reverse) const {
        QStringList parts;
        for (const KeyColumn& k : keys) {
            QString p = quoteIdent(k.name);
            if (!k.collate.isEmpty())
                p += QStringLiteral(" COLLATE ") + k.collate;
            if (k.desc != reverse)
                p += QStringLiteral(" DESC");
            parts << p;
        }
        parts << (reverse ? QStringLiteral("rowid DESC") : QStringLiteral("rowid"));
        return parts.join(QStringLiteral(", "));
    }

    // The condition "strictly after (or before) the anchor row in index order". A row value
    // comparison lets the engine walk the index; it is exact only when the anchor's key holds no
    // Null and every column sorts ascending with its own collation, so other cases spell the order
    // out column by column (Nulls sort first).
    QString beyond(const QVariantList& anchorKey, qint64 rowid, bool after, QVariantList& binds) const {
        bool simple = after;
        for (int i = 0; i < keys.size() && simple; ++i)
            if (keys[i].desc || !keys[i].collate.isEmpty() || anchorKey[i].isNull())
                simple = false;
        if (simple) {
            QStringList cols;
            for (const KeyColumn& k : keys)
                cols << quoteIdent(k.name);
            cols << QStringLiteral("rowid");
            for (const QVariant& v : anchorKey)
                binds << v;
            binds << rowid;
            QStringList marks(cols.size(), QStringLiteral("?"));
            return QStringLiteral("(%1) > (%2)").arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        }
        QStringList alternatives;
        QString equalPrefix;
        QVariantList prefixBinds;
        for (int i = 0; i <= keys.size(); ++i) {
            QString term;
            QVariantList termBinds;
            if (i == keys.size()) {
                term = after ? QStringLiteral("rowid > ?") : QStringLiteral("rowid < ?");
                termBinds << rowid;
            } else {
                const KeyColumn& k = keys[i];
                QString col = quoteIdent(k.name);
                if (!k.collate.isEmpty())
                    col += QStringLiteral(" COLLATE ") + k.collate;
                const bool greater = after != k.desc;
                const QVariant& v = anchorKey[i];
                if (greater)
                    term = v.isNull() ? col + QStringLiteral(" IS NOT NULL") : col + QStringLiteral(" > ?");
                else
                    term = v.isNull() ? QString() : QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(col);
                if (!v.isNull())
                    termBinds << v;
            }
            if (!term.isEmpty()) {
                alternatives << (equalPrefix.isEmpty() ? term : equalPrefix + QStringLiteral(" AND ") + term);
                binds << prefixBinds << termBinds;
            }
            if (i < keys.size()) {
                QString col = quoteIdent(keys[i].name);
                if (!keys[i].collate.isEmpty())
                    col += QStringLiteral(" COLLATE ") + keys[i].collate;
                const QString eq = col + QStringLiteral(" IS ?");
                equalPrefix = equalPrefix.isEmpty() ? eq : equalPrefix + QStringLiteral(" AND ") + eq;
                prefixBinds << anchorKey[i];
            }
        }
        return QLatin1Char('(') + alternatives.join(QStringLiteral(") OR (")) + QLatin1Char(')');
    }

    QVariantList keyOf(const QVariantList& values) const {
        QVariantList k;
        for (const KeyColumn& c : keys)
            k << values.value(c.field);
        return k;
    }

    // Reads up to `limit` rows matching `where`, in index order (or reversed).
    bool fetch(const QString& where, const QVariantList& binds, bool reverse, int limit, std::deque<TableRow>& out) {
        QString text = QStringLiteral("SELECT rowid, * FROM ") + quoteIdent(table);
        if (!where.isEmpty())
            text += QStringLiteral(" WHERE ") + where;
        text += QStringLiteral(" ORDER BY ") + orderBy(reverse) + QStringLiteral(" LIMIT %1").arg(limit);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        QString err;
        if (!run(q, text, binds, &err)) {
            error = err;
            return false;
        }
        const int n = fields.size();
        while (q.next()) {
            TableRow r;
            r.rowid = q.value(0).toLongLong();
            r.values.reserve(n);
            for (int i = 0; i < n; ++i)
                r.values << q.value(i + 1);
            out.push_back(std::move(r));
        }
        q.finish();
        return true;
    }

    void setOn(TableRow&& r) {
        cur.state = Cursor::On;
        cur.rowid = r.rowid;
        cur.values = std::move(r.values);
        cur.bof = cur.eof = false;
    }

    bool tableEmpty() {
        QSqlQuery q = database::select(db, QStringLiteral("SELECT 1 FROM ") + quoteIdent(table) + QStringLiteral(" LIMIT 1"));
        const bool any = q.next();
        q.finish();
        return !any;
    }

    void setEnd(bool atEnd) {
        cur.state = atEnd ? Cursor::After : Cursor::Before;
        cur.values.clear();
        const bool empty = tableEmpty();
        cur.eof = atEnd || empty;
        cur.bof = !atEnd || empty;
    }

    sqlite3_int64 changes() const {
        sqlite3* h = sqliteHandle(db);
        return h ? sqlite3_total_changes64(h) : -1;
    }

    void keepAhead(std::deque<TableRow>&& rows) {
        ahead = std::move(rows);
        aheadStamp = changes();
    }

    // After this record set changed only its current row (stamp taken just before), rows read ahead
    // are still what the table holds.
    void aheadSurvives(sqlite3_int64 before) {
        if (aheadStamp == before && before >= 0)
            aheadStamp = changes();
        else
            ahead.clear();
    }

    void tableFirst(bool last) {
        ahead.clear();
        std::deque<TableRow> got;
        if (!fetch({}, {}, last, last ? 1 : 64, got) || got.empty()) {
            setEnd(!last);
            if (got.empty())
                cur.bof = cur.eof = true;
            return;
        }
        setOn(std::move(got.front()));
        got.pop_front();
        if (!last)
            keepAhead(std::move(got));
    }

    void tableStep(bool forward) {
        if (cur.state == Cursor::Before) {
            if (forward)
                tableFirst(false);
            return;
        }
        if (cur.state == Cursor::After) {
            if (!forward)
                tableFirst(true);
            return;
        }
        if (forward && !ahead.empty()) {
            if (aheadStamp == changes()) {
                setOn(std::move(ahead.front()));
                ahead.pop_front();
                return;
            }
            // Something else wrote to the database during the walk: read less ahead from now on.
            pageSize = 1;
        } else if (forward) {
            pageSize = std::min(256, pageSize * 2);
        }
        ahead.clear();
        QVariantList binds;
        const QString where = beyond(keyOf(cur.values), cur.rowid, forward, binds);
        std::deque<TableRow> got;
        // Reading ahead in pages keeps a walk over a large table to one statement per page.
        if (!fetch(where, binds, !forward, forward ? pageSize : 1, got))
            return;
        if (got.empty()) {
            setEnd(forward);
            return;
        }
        setOn(std::move(got.front()));
        got.pop_front();
        if (forward)
            keepAhead(std::move(got));
    }

    bool reloadCurrent() {
        std::deque<TableRow> got;
        if (!fetch(QStringLiteral("rowid = ?"), {cur.rowid}, false, 1, got))
            return false;
        if (got.empty()) {
            cur.state = Cursor::Deleted;
            return false;
        }
        setOn(std::move(got.front()));
        return true;
    }

    // ---- query type ----

    bool loadQuery() {
        rows.clear();
        rowids.clear();
        originTable.clear();
        originColumns.clear();
        declTypes.clear();
        collations.clear();
        rowIndex.clear();
        rowIndexValid = false;
        ++version;
        open = false;
        // Prepared only, to learn where each column comes from; it runs only when the rows cannot
        // be traced to a table, so a large selection is read once.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            error = reasonText(q.lastError());
            return false;
        }
        sqlite3* h = sqliteHandle(db);
        sqlite3_stmt* st = statementHandle(q);
        if (!st) {
            error = QStringLiteral("interrogazione non valida");
            return false;
        }
        const int n = sqlite3_column_count(st);
        QStringList names;
        QStringList tables;
        for (int i = 0; i < n; ++i) {
            const auto text = [](const char* s) { return s ? QString::fromUtf8(s) : QString(); };
            names << text(sqlite3_column_name(st, i)).remove(QLatin1Char('"'));
            const QString t = text(sqlite3_column_table_name(st, i));
            const QString c = text(sqlite3_column_origin_name(st, i));
            tables << t;
            originColumns << c;
            declTypes << text(sqlite3_column_decltype(st, i));
            collations << (t.isEmpty() ? QString() : columnCollation(h, text(sqlite3_column_database_name(st, i)), t, c));
        }
        setFields(names);

        QStringList distinct;
        for (const QString& t : tables)
            if (!t.isEmpty() && !distinct.contains(t, Qt::CaseInsensitive))
                distinct << t;
        bool traced = false;
        if (distinct.size() == 1 && rewritable(sql)) {
            // Select the rowid beside the columns so each row can be found again for an update.
            static const QRegularExpression lead(QStringLiteral("^\\s*select\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = lead.match(sql);
            const QString tracedSql = m.captured(0) + QLatin1Char(' ') + quoteIdent(distinct[0]) +
                                      QStringLiteral(".rowid AS \"sorvel_rowid\", ") + sql.mid(m.capturedEnd());
            QSqlQuery t(db);
            t.setForwardOnly(true);
            if (t.prepare(tracedSql)) {
                sqlite3_stmt* ts = statementHandle(t);
                const char* tn = ts && sqlite3_column_count(ts) == n + 1 ? sqlite3_column_table_name(ts, 0) : nullptr;
                if (tn && QString::fromUtf8(tn).compare(distinct[0], Qt::CaseInsensitive) == 0) {
                    for (const QVariant& p : params)
                        t.addBindValue(bindable(p));
                    if (!t.exec()) {
                        error = reasonText(t.lastError());
                        return false;
                    }
                    while (t.next()) {
                        rowids << t.value(0).toLongLong();
                        QVariantList r;
                        r.reserve(n);
                        for (int i = 0; i < n; ++i)
                            r << t.value(i + 1);
                        rows << r;
                    }
                    t.finish();
                    traced = true;
                    originTable = distinct[0];
                }
            }
        }
        if (!traced) {
            for (const QVariant& p : params)
                q.addBindValue(bindable(p));
            if (!q.exec()) {
                error = reasonText(q.lastError());
                return false;
            }
            while (q.next()) {
                QVariantList r;
                r.reserve(n);
                for (int i = 0; i < n; ++i)
                    r << q.value(i);
                rows << r;
            }
        }
        q.finish();
        for (int i = 0; i < n; ++i)
            if (originTable.isEmpty() || tables[i].compare(originTable, Qt::CaseInsensitive) != 0)
                originColumns[i].clear();
        open = true;
        pos = 0;
        posDeleted = false;
        return true;
    }

    // Only plain one-table selections get the rowid added: with DISTINCT, grouping or compound
    // selections a row does not stand for one table row.
    static bool rewritable(const QString& text) {
        QString s;
        s.reserve(text.size());
        QChar quote;
        for (QChar c : text) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
                quote = c;
                s += QLatin1Char(' ');
            } else if (c == QLatin1Char('[')) {
                quote = QLatin1Char(']');
                s += QLatin1Char(' ');
            } else {
                s += c;
            }
        }
        static const QRegularExpression start(QStringLiteral("^\\s*select\\s"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression bad(
            QStringLiteral("\\b(distinct|group\\s+by|union|intersect|except|window|over)\\b|^\\s*select\\s+all\\b"),
            QRegularExpression::CaseInsensitiveOption);
        return start.match(s).hasMatch() && !bad.match(s).hasMatch();
    }

    bool queryHasRow() const { return !posDeleted && pos >= 0 && pos < rows.size(); }

    bool buildFindTable() {
        if (!findTable.isEmpty() && findVersion == version) {
            QSqlQuery c = database::select(db, QStringLiteral("SELECT count(*) FROM temp.") + quoteIdent(findTable));
            // A rolled-back transaction may have taken the table or its rows with it.
            if (c.next() && c.value(0).toLongLong() == rows.size())
                return true;
        }
        dropFindTable();
        findTable = QStringLiteral("sorvel_find_%1").arg(++g_serial);
        QStringList cols{QStringLiteral("\"sorvel_pos\" INTEGER PRIMARY KEY")};
        QStringList used;
        for (int i = 0; i < fields.size(); ++i) {
            QString name = fields[i];
            int n = 2;
            while (used.contains(name, Qt::CaseInsensitive))
                name = fields[i] + QStringLiteral("_%1").arg(n++);
            used << name;
            QString def = quoteIdent(name);
            if (!declTypes[i].isEmpty())
                def += QLatin1Char(' ') + declTypes[i];
            if (!collations[i].isEmpty())
                def += QStringLiteral(" COLLATE ") + collations[i];
            cols << def;
        }
        QString err;
        if (!database::exec(db, QStringLiteral("CREATE TEMP TABLE ") + quoteIdent(findTable) + QStringLiteral(" (") +
                                    cols.join(QStringLiteral(", ")) + QStringLiteral(")"),
                            {}, &err)) {
            error = err;
            findTable.clear();
            return false;
        }
        database::Transaction tx(db);
        QSqlQuery ins(db);
        QStringList marks(fields.size() + 1, QStringLiteral("?"));
        if (!ins.prepare(QStringLiteral("INSERT INTO temp.") + quoteIdent(findTable) + QStringLiteral(" VALUES (") +
                         marks.join(QLatin1Char(',')) + QStringLiteral(")"))) {
            error = reasonText(ins.lastError());
            return false;
        }
        for (int r = 0; r < rows.size(); ++r) {
            ins.bindValue(0, r);
            for (int i = 0; i < fields.size(); ++i)
                ins.bindValue(i + 1, bindable(rows[r].value(i)));
            if (!ins.exec()) {
                error = reasonText(ins.lastError());
                return false;
            }
        }
        ins.finish();
        if (!tx.commit()) {
            error = QStringLiteral("impossibile preparare la ricerca");
            return false;
        }
        findVersion = version;
        return true;
    }

    QVariantList currentValues() const {
        if (kind == Kind::Table)
            return cur.state == Cursor::On ? cur.values : QVariantList();
        return queryHasRow() ? rows[pos] : QVariantList();
    }

    // Re-reads a query row's table columns after a write, so it shows what the table now holds.
    bool refreshQueryRow(int r) {
        QStringList cols;
        QList<int> at;
        for (int i = 0; i < originColumns.size(); ++i)
            if (!originColumns[i].isEmpty()) {
                cols << quoteIdent(originColumns[i]);
                at << i;
            }
        if (cols.isEmpty())
            return true;
        QSqlQuery q = database::select(db,
                                       QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                                           quoteIdent(originTable) + QStringLiteral(" WHERE rowid = ?"),
                                       {rowids[r]});
        if (!q.next())
            return false;
        for (int i = 0; i < at.size(); ++i)
            rows[r][at[i]] = q.value(i);
        q.finish();
        return true;
    }
};

Recordset::Recordset() : d(std::make_unique<Impl>()) {}
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;

Recordset Recordset::table(QSqlDatabase db, const QString& tableName) {
    Recordset rs;
    Impl& d = *rs.d;
    d.db = db;
    d.kind = Kind::Table;
    if (!db.isOpen()) {
        d.error = QStringLiteral("database non aperto");
        return rs;
    }
    QSqlQuery q = database::select(db,
                                   QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') "
                                                  "AND name = ? COLLATE NOCASE"),
                                   {tableName.trimmed()});
    if (!q.next()) {
        d.error = QStringLiteral("tabella inesistente: %1").arg(tableName);
        return rs;
    }
    d.table = q.value(0).toString();
    q.finish();
    d.setFields(database::columnNames(db, d.table));
    d.open = true;
    d.tableFirst(false);
    return rs;
}

Recordset Recordset::query(QSqlDatabase db, const QString& sql, const QVariantList& params) {
    Recordset rs;
    Impl& d = *rs.d;
    d.db = db;
    d.kind = Kind::Query;
    d.sql = sql;
    d.params = params;
    if (!db.isOpen()) {
        d.error = QStringLiteral("database non aperto");
        return rs;
    }
    d.loadQuery();
    return rs;
}

bool Recordset::isOpen() const { return d->open; }
QString Recordset::lastError() const { return d->error; }

// Index names are global in an SQLite database while every table has its own "primary", so the
// schema names an index "<table>_<name>"; a name is looked up in that form first, then as given.
// A table whose key is a declared PRIMARY KEY answers to "primary" as well.
bool Recordset::setIndex(const QString& indexName) {
    if (d->kind != Kind::Table || !d->open) {
        d->error = QStringLiteral("indice non disponibile");
        return false;
    }
    struct Found {
        QString name;
        QString origin;
    };
    QList<Found> list;
    {
        QSqlQuery q = database::select(d->db, QStringLiteral("SELECT name, origin FROM pragma_index_list(?)"), {d->table});
        while (q.next())
            list << Found{q.value(0).toString(), q.value(1).toString()};
    }
    const QString wanted = indexName.trimmed();
    QString chosen;
    for (const QString& candidate : {d->table + QLatin1Char('_') + wanted, wanted})
        for (const Found& f : list)
            if (chosen.isEmpty() && f.name.compare(candidate, Qt::CaseInsensitive) == 0)
                chosen = f.name;
    if (chosen.isEmpty() && wanted.compare(QLatin1String("primary"), Qt::CaseInsensitive) == 0)
        for (const Found& f : list)
            if (chosen.isEmpty() && f.origin == QLatin1String("pk"))
                chosen = f.name;
    if (chosen.isEmpty()) {
        d->error = QStringLiteral("la tabella %1 non ha l'indice %2").arg(d->table, indexName);
        return false;
    }
    QList<KeyColumn> keys;
    sqlite3* h = sqliteHandle(d->db);
    QSqlQuery q = database::select(d->db,
                                   QStringLiteral("SELECT name, desc, coll FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"),
                                   {chosen});
    while (q.next()) {
        KeyColumn k;
        k.name = q.value(0).toString();
        if (k.name.isEmpty()) {
            d->error = QStringLiteral("l'indice %1 non è su colonne della tabella").arg(indexName);
            return false;
        }
        k.field = d->field(k.name);
        k.desc = q.value(1).toInt() != 0;
        const QString coll = q.value(2).toString().toUpper();
        QString colColl = columnCollation(h, QStringLiteral("main"), d->table, k.name);
        if (colColl.isEmpty())
            colColl = QStringLiteral("BINARY");
        if (!coll.isEmpty() && coll != colColl)
            k.collate = coll;
        keys << k;
    }
    d->keys = keys;
    d->indexName = indexName;
    d->resetEdit();
    d->tableFirst(false);
    return true;
}

QString Recordset::index() const { return d->indexName; }

bool Recordset::seek(const QVariantList& key) {
    d->resetEdit();
    d->noMatch = true;
    if (d->kind != Kind::Table || !d->open || d->keys.isEmpty()) {
        d->error = QStringLiteral("nessun indice scelto per la ricerca");
        return false;
    }
    if (key.isEmpty() || key.size() > d->keys.size()) {
        d->error = QStringLiteral("chiave di ricerca non valida");
        return false;
    }
    QStringList terms;
    QVariantList binds;
    for (int i = 0; i < key.size(); ++i) {
        QString col = quoteIdent(d->keys[i].name);
        if (!d->keys[i].collate.isEmpty())
            col += QStringLiteral(" COLLATE ") + d->keys[i].collate;
        terms << col + QStringLiteral(" = ?");
        binds << key[i];
    }
    std::deque<TableRow> got;
    d->ahead.clear();
    if (!d->fetch(terms.join(QStringLiteral(" AND ")), binds, false, 1, got))
        return false;
    if (got.empty()) {
        // Not found: no current row, as after moving past the last.
        d->cur.state = Cursor::After;
        d->cur.values.clear();
        d->cur.eof = true;
        d->cur.bof = false;
        return false;
    }
    d->setOn(std::move(got.front()));
    d->noMatch = false;
    return true;
}

bool Recordset::noMatch() const { return d->noMatch; }

bool Recordset::findFirst(const QString& criterion, const QVariantList& params) {
    d->resetEdit();
    d->noMatch = true;
    if (!d->open)
        return false;
    if (d->kind == Kind::Table) {
        std::deque<TableRow> got;
        if (!d->fetch(QLatin1Char('(') + criterion + QLatin1Char(')'), params, false, 1, got))
            return false;
        if (got.empty())
            return false;
        d->ahead.clear();
        d->setOn(std::move(got.front()));
        d->noMatch = false;
        return true;
    }
    if (d->rows.isEmpty())
        return false;
    bool allTraced = !d->originTable.isEmpty();
    for (const QString& c : d->originColumns)
        if (c.isEmpty())
            allTraced = false;
    if (allTraced) {
        // Every column is a column of one table: the criterion runs on the table itself under the
        // record set's column names, so the engine can use the table's indexes; the first match in
        // the record set's order wins.
        QStringList cols{QStringLiteral("rowid AS \"sorvel_rowid\"")};
        for (int i = 0; i < d->fields.size(); ++i)
            cols << quoteIdent(d->originColumns[i]) + QStringLiteral(" AS ") + quoteIdent(d->fields[i]);
        QSqlQuery q(d->db);
        q.setForwardOnly(true);
        QString err;
        if (!run(q,
                 QStringLiteral("SELECT \"sorvel_rowid\" FROM (SELECT ") + cols.join(QStringLiteral(", ")) +
                     QStringLiteral(" FROM ") + quoteIdent(d->originTable) + QStringLiteral(") WHERE (") + criterion +
                     QLatin1Char(')'),
                 params, &err)) {
            d->error = err;
            return false;
        }
        if (!d->rowIndexValid) {
            d->rowIndex.clear();
            d->rowIndex.reserve(d->rowids.size());
            for (int i = 0; i < d->rowids.size(); ++i)
                d->rowIndex.insert(d->rowids[i], i);
            d->rowIndexValid = true;
        }
        int best = -1;
        while (q.next()) {
            const auto it = d->rowIndex.constFind(q.value(0).toLongLong());
            if (it != d->rowIndex.cend() && (best < 0 || *it < best))
                best = *it;
        }
        q.finish();
        if (best < 0)
            return false;
        d->pos = best;
        d->posDeleted = false;
        d->noMatch = false;
        return true;
    }
    if (!d->buildFindTable())
        return false;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    QString err;
    if (!run(q,
             QStringLiteral("SELECT \"sorvel_pos\" FROM temp.") + quoteIdent(d->findTable) + QStringLiteral(" WHERE (") +
                 criterion + QStringLiteral(") ORDER BY \"sorvel_pos\" LIMIT 1"),
             params, &err)) {
        d->error = err;
        return false;
    }
    if (!q.next())
        return false;
    d->pos = q.value(0).toInt();
    d->posDeleted = false;
    d->noMatch = false;
    return true;
}

bool Recordset::findFirst(const std::function<bool(const Recordset&)>& test) {
    d->resetEdit();
    d->noMatch = true;
    if (!d->open)
        return false;
    if (d->kind == Kind::Query) {
        const int oldPos = d->pos;
        const bool oldDeleted = d->posDeleted;
        d->posDeleted = false;
        for (int i = 0; i < d->rows.size(); ++i) {
            d->pos = i;
            if (test(*this)) {
                d->noMatch = false;
                return true;
            }
        }
        d->pos = oldPos;
        d->posDeleted = oldDeleted;
        return false;
    }
    const Cursor saved = d->cur;
    d->tableFirst(false);
    while (d->cur.state == Cursor::On) {
        if (test(*this)) {
            d->noMatch = false;
            return true;
        }
        d->tableStep(true);
    }
    d->ahead.clear();
    d->cur = saved;
    return false;
}

bool Recordset::bof() const {
    if (d->kind == Kind::Table)
        return d->cur.bof;
    return d->rows.isEmpty() || (!d->posDeleted && d->pos < 0);
}

bool Recordset::eof() const {
    if (d->kind == Kind::Table)
        return d->cur.eof;
    return d->rows.isEmpty() || (!d->posDeleted && d->pos >= d->rows.size());
}

bool Recordset::isEmpty() const {
    if (d->kind == Kind::Table)
        return !d->open || d->tableEmpty();
    return d->rows.isEmpty();
}

void Recordset::moveFirst() {
    d->resetEdit();
    if (d->kind == Kind::Table) {
        if (d->open)
            d->tableFirst(false);
        return;
    }
    d->pos = 0;
    d->posDeleted = false;
}

void Recordset::moveLast() {
    d->resetEdit();
    if (d->kind == Kind::Table) {
        if (d->open)
            d->tableFirst(true);
        return;
    }
    d->pos = d->rows.isEmpty() ? 0 : int(d->rows.size()) - 1;
    d->posDeleted = false;
}

void Recordset::moveNext() {
    d->resetEdit();
    if (d->kind == Kind::Table) {
        if (d->open)
            d->tableStep(true);
        return;
    }
    if (d->posDeleted) {
        // The row that followed the deleted one now sits at its place.
        d->posDeleted = false;
        return;
    }
    if (d->pos < d->rows.size())
        ++d->pos;
}

void Recordset::movePrevious() {
    d->resetEdit();
    if (d->kind == Kind::Table) {
        if (d->open)
            d->tableStep(false);
        return;
    }
    d->posDeleted = false;
    if (d->pos >= 0)
        --d->pos;
}

int Recordset::recordCount() {
    if (d->kind == Kind::Query)
        return int(d->rows.size());
    if (d->kind != Kind::Table || !d->open)
        return 0;
    QSqlQuery q = database::select(d->db, QStringLiteral("SELECT count(*) FROM ") + quoteIdent(d->table));
    return q.next() ? q.value(0).toInt() : 0;
}

QStringList Recordset::fieldNames() const { return d->fields; }
bool Recordset::hasField(const QString& name) const { return d->field(name) >= 0; }

QVariant Recordset::value(const QString& field) const {
    const int i = d->field(field);
    return i < 0 ? QVariant() : value(i);
}

QVariant Recordset::value(int column) const {
    if (column < 0 || column >= d->fields.size())
        return {};
    if (d->edit != EditMode::None && d->pending.contains(column))
        return d->pending.value(column);
    if (d->edit == EditMode::Adding)
        return {};
    const QVariantList values = d->currentValues();
    return values.value(column);
}

void Recordset::addNew() {
    d->resetEdit();
    if (!d->open) {
        d->pendingError = QStringLiteral("record set non aperto");
        return;
    }
    d->edit = EditMode::Adding;
}

bool Recordset::edit() {
    d->resetEdit();
    if (d->currentValues().isEmpty()) {
        d->error = QStringLiteral("nessun record corrente");
        return false;
    }
    if (d->kind == Kind::Query && d->rowids.isEmpty()) {
        d->error = QStringLiteral("i record di questa interrogazione non sono modificabili");
        return false;
    }
    d->edit = EditMode::Editing;
    return true;
}

void Recordset::setValue(const QString& field, const QVariant& v) {
    if (d->edit == EditMode::None) {
        d->pendingError = QStringLiteral("modifica senza AddNew o Edit del campo %1").arg(field);
        return;
    }
    const int i = d->field(field);
    if (i < 0) {
        d->pendingError = QStringLiteral("campo inesistente: %1").arg(field);
        return;
    }
    if (d->kind == Kind::Query && d->originColumns.value(i).isEmpty()) {
        d->pendingError = QStringLiteral("il campo %1 non è modificabile").arg(field);
        return;
    }
    d->pending.insert(i, v);
}

bool Recordset::update() {
    Impl& m = *d;
    if (!m.pendingError.isEmpty()) {
        m.error = m.pendingError;
        m.resetEdit();
        return false;
    }
    if (m.edit == EditMode::None) {
        m.error = QStringLiteral("aggiornamento senza AddNew o Edit");
        return false;
    }
    const QString target = m.kind == Kind::Table ? m.table : m.originTable;
    if (target.isEmpty()) {
        m.error = QStringLiteral("i record di questa interrogazione non sono modificabili");
        m.resetEdit();
        return false;
    }
    QList<int> cols = m.pending.keys();
    std::sort(cols.begin(), cols.end());
    QStringList names;
    QVariantList binds;
    for (int i : cols) {
        names << quoteIdent(m.kind == Kind::Table ? m.fields[i] : m.originColumns[i]);
        binds << m.pending.value(i);
    }
    QString err;
    if (m.edit == EditMode::Adding) {
        QString text = QStringLiteral("INSERT INTO ") + quoteIdent(target);
        if (names.isEmpty())
            text += QStringLiteral(" DEFAULT VALUES");
        else
            text += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                    QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
        QSqlQuery q(m.db);
        if (!run(q, text, binds, &err)) {
            m.error = err;
            return false;
        }
        const qint64 rowid = q.lastInsertId().toLongLong();
        q.finish();
        m.resetEdit();
        if (m.kind == Kind::Table) {
            // The row that was current stays current; the new row takes its place in index order.
            m.ahead.clear();
            if (m.cur.state == Cursor::On)
                m.reloadCurrent();
            else if (m.cur.state != Cursor::Deleted)
                m.setEnd(m.cur.state == Cursor::After);
        } else {
            const bool atEnd = !m.posDeleted && m.pos >= m.rows.size();
            m.rows << QVariantList(m.fields.size());
            m.rowids << rowid;
            if (m.rowIndexValid)
                m.rowIndex.insert(rowid, int(m.rowids.size()) - 1);
            m.refreshQueryRow(int(m.rows.size()) - 1);
            if (atEnd)
                m.pos = int(m.rows.size());
            ++m.version;
        }
        return true;
    }
    // Editing.
    qint64 rowid = 0;
    if (m.kind == Kind::Table) {
        if (m.cur.state != Cursor::On) {
            m.error = QStringLiteral("nessun record corrente");
            m.resetEdit();
            return false;
        }
        rowid = m.cur.rowid;
    } else {
        if (!m.queryHasRow()) {
            m.error = QStringLiteral("nessun record corrente");
            m.resetEdit();
            return false;
        }
        rowid = m.rowids[m.pos];
    }
    const sqlite3_int64 before = m.changes();
    const QVariantList oldKey = m.kind == Kind::Table ? m.keyOf(m.cur.values) : QVariantList();
    if (!names.isEmpty()) {
        QStringList sets;
        for (const QString& n : names)
            sets << n + QStringLiteral(" = ?");
        binds << rowid;
        if (!database::exec(m.db,
                            QStringLiteral("UPDATE ") + quoteIdent(target) + QStringLiteral(" SET ") +
                                sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?"),
                            binds, &err)) {
            m.error = err;
            return false;
        }
    }
    m.resetEdit();
    if (m.kind == Kind::Table) {
        if (!m.reloadCurrent()) {
            m.ahead.clear();
            m.error = QStringLiteral("il record non esiste più");
            return false;
        }
        // A changed key moves the row elsewhere in the index; otherwise the walk goes on as read.
        if (m.keyOf(m.cur.values) == oldKey)
            m.aheadSurvives(before);
        else
            m.ahead.clear();
    } else {
        if (!m.refreshQueryRow(m.pos)) {
            m.error = QStringLiteral("il record non esiste più");
            return false;
        }
        ++m.version;
    }
    return true;
}

void Recordset::cancelUpdate() { d->resetEdit(); }

bool Recordset::remove() {
    Impl& m = *d;
    m.resetEdit();
    QString err;
    if (m.kind == Kind::Table) {
        if (m.cur.state != Cursor::On) {
            m.error = QStringLiteral("nessun record corrente");
            return false;
        }
        const sqlite3_int64 before = m.changes();
        if (!database::exec(m.db, QStringLiteral("DELETE FROM ") + quoteIdent(m.table) + QStringLiteral(" WHERE rowid = ?"),
                            {m.cur.rowid}, &err)) {
            m.error = err;
            return false;
        }
        // Keep the key and rowid: the next move continues from where the row was.
        m.cur.state = Cursor::Deleted;
        m.aheadSurvives(before);
        return true;
    }
    if (!m.queryHasRow()) {
        m.error = QStringLiteral("nessun record corrente");
        return false;
    }
    if (m.rowids.isEmpty() || m.originTable.isEmpty()) {
        m.error = QStringLiteral("i record di questa interrogazione non sono modificabili");
        return false;
    }
    if (!database::exec(m.db, QStringLiteral("DELETE FROM ") + quoteIdent(m.originTable) + QStringLiteral(" WHERE rowid = ?"),
                        {m.rowids[m.pos]}, &err)) {
        m.error = err;
        return false;
    }
    m.rows.removeAt(m.pos);
    m.rowids.removeAt(m.pos);
    m.rowIndexValid = false;
    m.posDeleted = true;
    ++m.version;
    return true;
}

bool Recordset::requery() {
    d->resetEdit();
    d->noMatch = false;
    if (d->kind == Kind::Table) {
        if (!d->open)
            return false;
        d->tableFirst(false);
        return true;
    }
    if (d->kind == Kind::Query && d->db.isOpen())
        return d->loadQuery();
    return false;
}
