#include "settings/eanconv.h"

#include "platform/convert.h"
#include "platform/database.h"

#include <QLocale>


namespace {


// Column names come from the table itself and go into SQL as quoted identifiers, with any inner
// quote doubled: a"b becomes "a""b".
QString quoted(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

}  // namespace

EanConvModel::EanConvModel(QObject* parent) : QAbstractTableModel(parent) {}

// It returns false so that callers can end with return fail(...). The signal lets the window show
// the text at once.
bool EanConvModel::fail(const QString& message) {
    error_ = message;
    emit refused(message);
    return false;
}

bool EanConvModel::load(QSqlDatabase db, int supplier, bool allFields) {
    // Edits pending from the previous load are written to that database before db_ is replaced.
    // Their failures only reach the user through refused, because error_ is cleared a few lines
    // below.
    if (db_.isValid())
        submit();
    beginResetModel();
    db_ = db;
    supplier_ = supplier;
    rows_.clear();
    fields_.clear();
    headers_.clear();
    types_.clear();
    error_.clear();

    QStringList tableFields;
    QStringList tableTypes;
    // Column 1 of table_info is the column name and column 2 its declared type; an empty result
    // means the table does not exist.
    QSqlQuery info = database::select(db, QStringLiteral("PRAGMA table_info(eanconv)"));
    while (info.next()) {
        tableFields << info.value(1).toString();
        tableTypes << info.value(2).toString().toUpper();
    }
    // The model is reset with no fields, so the grid shows no lines at all. This error is kept for
    // lastError but is not signalled.
    if (tableFields.isEmpty()) {
        endResetModel();
        error_ = QStringLiteral("La tabella eanconv non è presente nel database");
        return false;
    }
    // A wanted field is matched case-blind and comes back with the table's own spelling and type.
    // A field the table lacks keeps the wanted name and an empty type, and the SELECT below then
    // fails on it.
    const auto typeOf = [&](const QString& f) {
        for (int i = 0; i < tableFields.size(); ++i)
            if (tableFields[i].compare(f, Qt::CaseInsensitive) == 0)
                return std::make_pair(tableFields[i], tableTypes[i]);
        return std::make_pair(f, QString());
    };
    if (allFields) {
        fields_ = tableFields;
        headers_ = tableFields;
        types_ = tableTypes;
    } else {
        for (const char* f : {"CodFor", "Ean", "fatconv", "Azione", "EanAlternativo"}) {
            const auto [name, type] = typeOf(QString::fromLatin1(f));
            fields_ << name;
            types_ << type;
            headers_ << (name.compare(QLatin1String("fatconv"), Qt::CaseInsensitive) == 0 ? QStringLiteral("NXM") : name);
        }
    }

    QStringList cols;
    for (const QString& f : fields_)
        cols << quoted(f);
    QString err;
    // rowid is read first, so every row can later be updated or deleted by it; the shown values
    // start at query column 1.
    QSqlQuery q = database::select(
        db, QStringLiteral("SELECT rowid, %1 FROM eanconv WHERE CodFor = ? ORDER BY Ean").arg(cols.join(QStringLiteral(", "))),
        {supplier}, &err);
    // On a query error the fields stay set and rows_ stays empty, so the grid keeps its columns
    // with only the new-row line.
    if (!err.isEmpty()) {
        endResetModel();
        error_ = err;
        return false;
    }
    while (q.next()) {
        Row r;
        r.rowid = q.value(0).toLongLong();
        for (int c = 0; c < fields_.size(); ++c)
            r.values << q.value(c + 1);
        rows_.push_back(std::move(r));
    }
    endResetModel();
    return true;
}

int EanConvModel::rowCount(const QModelIndex& parent) const {
    // One line more than rows_, for the new-row line; with no fields there are no lines at all.
    return parent.isValid() || fields_.isEmpty() ? 0 : int(rows_.size()) + 1;
}

int EanConvModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(fields_.size()); }

QString EanConvModel::fieldName(int column) const { return fields_.value(column); }

QVariant EanConvModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // The new-row line holds no values, so it shows as empty.
    if (index.row() >= int(rows_.size()))
        return {};
    const QVariant v = rows_[size_t(index.row())].values.value(index.column());
    // The view would cut a factor to six significant digits; the user reads every one.
    return role == Qt::DisplayRole ? QVariant(conv::display(v, conv::Figure::Plain)) : v;
}

// Declared types are matched by substring, so "BIGINT", "NUMERIC(10,2)" and "DOUBLE PRECISION"
// count as numeric. An empty or "TEXT" type does not.
bool EanConvModel::isNumericColumn(int column) const {
    const QString t = types_.value(column);
    return t.contains(QLatin1String("INT")) || t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
           t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("NUM")) || t.contains(QLatin1String("DEC")) ||
           t.contains(QLatin1String("SINGLE")) || t.contains(QLatin1String("CURR"));
}

bool EanConvModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    QVariant v = value;
    // Only text from an editor is checked and converted; a value of any other type is stored as
    // given.
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString();
        // Clearing a cell stores NULL, whatever the column's type.
        if (text.isEmpty()) {
            v = QVariant();
        } else if (isNumericColumn(index.column())) {
            // The engine would keep letters in a numeric column; refuse them as the typed field would.
            // Typed the local way ("2,5") or with a point.
            bool ok = false;
            double d = QLocale().toDouble(text.trimmed(), &ok);
            if (!ok)
                d = QLocale::c().toDouble(text.trimmed(), &ok);
            if (!ok)
                return fail(QStringLiteral("Il valore \"%1\" non è valido per il campo %2").arg(text, fields_[index.column()]));
            // An integer column also needs a whole number: "3" gives 3, while "2.5" or "3,0" is
            // refused even though it was read as a double.
            if (types_[index.column()].contains(QLatin1String("INT"))) {
                const qlonglong n = text.trimmed().toLongLong(&ok);
                if (!ok)
                    return fail(QStringLiteral("Il campo %1 accetta solo numeri interi").arg(fields_[index.column()]));
                v = n;
            } else {
                v = d;
            }
        }
    }
    const int row = index.row();
    // The window offers three suppliers; a row under any other code (or none) would vanish from every list.
    if (fields_[index.column()].compare(QLatin1String("CodFor"), Qt::CaseInsensitive) == 0 &&
        !(v.isNull() && row == int(rows_.size()))) {
        // Clearing CodFor on the new-row line is let through, since it starts no row. Anywhere
        // else the code must be a whole 1, 2 or 3: "2.5" becomes 2 but fails the double
        // comparison, and NULL becomes 0.
        const qlonglong code = v.isNull() ? 0 : v.toLongLong();
        if (code < 1 || code > 3 || v.toDouble() != double(code))
            return fail(QStringLiteral("Il codice fornitore deve essere 1, 2 o 3"));
    }
    // Passing over a cell commits what it shows: nothing typed on the new-row line starts no row, and an
    // unchanged value leaves its row as it is.
    if (row == int(rows_.size()) ? v.isNull() : rows_[size_t(row)].values.value(index.column()) == v)
        return true;
    if (row == int(rows_.size())) {
        // First edit on the new-row line: the line becomes a pending row and a fresh new-row line follows.
        beginInsertRows({}, row + 1, row + 1);
        Row r;
        for (int c = 0; c < fields_.size(); ++c)
            r.values << QVariant();
        rows_.push_back(std::move(r));
        endInsertRows();
    }
    // row now names a real entry: either a stored row or the one just appended.
    Row& r = rows_[size_t(row)];
    r.values[index.column()] = v;
    // dirty marks the row for submitRow; nothing reaches the database here.
    r.dirty = true;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant EanConvModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return headers_.value(section);
    // Only the new-row line has a vertical header, "*"; every other row shows an empty one.
    return section == int(rows_.size()) ? QStringLiteral("*") : QString();
}

Qt::ItemFlags EanConvModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool EanConvModel::submitRow(int row) {
    // Rows out of range, including the new-row line, have nothing pending to write.
    if (row < 0 || row >= int(rows_.size()))
        return true;
    Row& r = rows_[size_t(row)];
    if (!r.dirty)
        return true;
    QString err;
    // A row that was never stored is inserted with only its non-null cells, so blank columns take
    // the table's defaults; a row with every cell blank is inserted with all defaults.
    if (r.rowid == 0) {
        QStringList cols, marks;
        QVariantList params;
        for (int c = 0; c < fields_.size(); ++c) {
            if (r.values[c].isNull())
                continue;
            cols << quoted(fields_[c]);
            marks << QStringLiteral("?");
            params << r.values[c];
        }
        const QString sql = cols.isEmpty()
                                ? QStringLiteral("INSERT INTO eanconv DEFAULT VALUES")
                                : QStringLiteral("INSERT INTO eanconv (%1) VALUES (%2)").arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        if (!database::exec(db_, sql, params, &err))
            return fail(QStringLiteral("Impossibile aggiungere la riga: %1").arg(err));
        // The new rowid is kept so that later edits to this row update it instead of inserting it
        // again.
        QSqlQuery id = database::select(db_, QStringLiteral("SELECT last_insert_rowid()"));
        if (id.next())
            r.rowid = id.value(0).toLongLong();
    } else {
        QStringList sets;
        QVariantList params;
        // An update writes every shown column, null ones included, keyed by rowid.
        for (int c = 0; c < fields_.size(); ++c) {
            sets << quoted(fields_[c]) + QStringLiteral(" = ?");
            params << r.values[c];
        }
        params << r.rowid;
        if (!database::exec(db_, QStringLiteral("UPDATE eanconv SET %1 WHERE rowid = ?").arg(sets.join(QStringLiteral(", "))), params, &err))
            return fail(QStringLiteral("Impossibile aggiornare la riga: %1").arg(err));
    }
    // dirty is cleared only after a successful write, so a failed row stays pending for the next
    // submit.
    r.dirty = false;
    return true;
}

bool EanConvModel::submit() {
    bool ok = true;
    for (int row = 0; row < int(rows_.size()); ++row)
        ok = submitRow(row) && ok;
    return ok;
}

// Reverting undoes nothing: pending edits stay in their rows until they are written.
void EanConvModel::revert() {}

bool EanConvModel::hasPending() const {
    for (const Row& r : rows_)
        if (r.dirty)
            return true;
    return false;
}

bool EanConvModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0)
        return false;
    // With 5 rows, removeRows(3, 4) clamps last to 4 and removes rows 3 and 4. A range that starts
    // on the new-row line (row 5) gives last 4, which is below 5, so it is refused.
    const int last = std::min(row + count, int(rows_.size())) - 1;  // the new-row line cannot go
    if (last < row)
        return false;
    database::Transaction tx(db_);
    QString err;
    for (int i = row; i <= last; ++i) {
        const qint64 id = rows_[size_t(i)].rowid;
        // A row never stored has rowid 0 and needs no DELETE; it only leaves the model.
        if (id != 0 && !database::exec(db_, QStringLiteral("DELETE FROM eanconv WHERE rowid = ?"), {id}, &err))
            return fail(QStringLiteral("Impossibile cancellare la riga: %1").arg(err));
    }
    if (!tx.commit(&err))
        return fail(QStringLiteral("Impossibile cancellare le righe: %1").arg(err));
    // The model changes only after the commit, so a failed delete leaves the grid matching the
    // table.
    beginRemoveRows({}, row, last);
    rows_.erase(rows_.begin() + row, rows_.begin() + last + 1);
    endRemoveRows();
    return true;
}
