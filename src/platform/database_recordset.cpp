// The record set's calls: opening, choosing an index and seeking, finding, moving, reading values.
#include "platform/database_recordset_p.h"

#include <QSqlQuery>

// Record set calls that dispatch on the kind the record set was built with. table() gives a table
// type: a cursor (cur) walks one table in the chosen index's order, moved by Impl's tableFirst and
// tableStep. query() gives a query type: a selection's rows and a position pos from -1 (before the
// first) to rowCount() (after the last), with further rows read through reach or drain. Each
// moving or finding call first drops any pending edit (resetEdit) and clears the last error
// (fresh), so lastError() speaks only of that call. seek needs setIndex to have chosen a key
// first.
Recordset::Recordset() : d(std::make_unique<Impl>()) {}
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;

// The name is matched case-insensitively among tables and views, and the stored spelling is kept,
// so "clienti" opens "Clienti". On a closed database or a missing name, the record set comes back
// not open, with the reason in both error and failure.
Recordset Recordset::table(QSqlDatabase db, const QString& tableName) {
    Recordset rs;
    Impl& d = *rs.d;
    d.db = db;
    d.kind = Kind::Table;
    if (!db.isOpen()) {
        d.error = d.failure = QStringLiteral("database non aperto");
        return rs;
    }
    QString found;
    runKept(connOf(db),
            QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE"),
            {tableName.trimmed()}, nullptr, [&](sqlite3_stmt* st) {
                found = columnValue(st, 0).toString();
                // Returning false stops the statement after its first row.
                return false;
            });
    if (found.isEmpty()) {
        d.error = d.failure = QStringLiteral("tabella inesistente: %1").arg(tableName);
        return rs;
    }
    d.table = found;
    d.tableUtf8 = found.toUtf8();
    d.selectHead = QStringLiteral("SELECT rowid, * FROM ") + quoteIdent(found);
    d.reload.set(d.selectHead + QStringLiteral(" WHERE rowid = ?"));
    // The columns as "SELECT *" gives them: generated ones too (which pragma_table_info leaves out), not the
    // hidden columns of a virtual table.
    QStringList names;
    runKept(connOf(db), QStringLiteral("SELECT name, hidden FROM pragma_table_xinfo(?) WHERE hidden <> 1 ORDER BY cid"),
            {found}, nullptr, [&](sqlite3_stmt* st) {
                names << columnValue(st, 0).toString();
                // Rows with hidden 1 are already filtered out, so any other nonzero value marks a
                // generated column, and one such column sets the flag for the whole table.
                d.generated = d.generated || sqlite3_column_int(st, 1) != 0;
                return true;
            });
    d.setFields(names);
    // No key is chosen yet, so seek refuses until setIndex succeeds.
    d.setKeys({});
    d.open = true;
    d.tableFirst(false);
    return rs;
}

// sql and params are kept so requery() can run the same selection again.
Recordset Recordset::query(QSqlDatabase db, const QString& sql, const QVariantList& params) {
    Recordset rs;
    Impl& d = *rs.d;
    d.db = db;
    d.kind = Kind::Query;
    d.sql = sql;
    d.params = params;
    if (!db.isOpen()) {
        d.error = d.failure = QStringLiteral("database non aperto");
        return rs;
    }
    if (!d.loadQuery())
        d.failure = d.error;
    return rs;
}

bool Recordset::isOpen() const { return d->open && !d->failed; }
// The last call's error comes first. When no later call failed and the record set is not open,
// failure gives the reason. Example: table(db, "x") with no such table sets both texts; a later
// moveFirst clears error through fresh(), and lastError() still returns "tabella inesistente: x".
QString Recordset::lastError() const { return d->error.isEmpty() && !isOpen() ? d->failure : d->error; }

// Index names are global in an SQLite database while every table has its own "primary", so the
// schema names an index "<table>_<name>"; a name is looked up in that form first, then as given.
// A table whose key is a declared PRIMARY KEY answers to "primary" as well.
bool Recordset::setIndex(const QString& indexName) {
    d->fresh();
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
    // Each candidate scans every index, and chosen keeps its first match, so the prefixed form
    // wins. Example: table "ordini" and name "data" look for "ordini_data" before "data".
    for (const QString& candidate : {d->table + QLatin1Char('_') + wanted, wanted})
        for (const Found& f : list)
            if (chosen.isEmpty() && f.name.compare(candidate, Qt::CaseInsensitive) == 0)
                chosen = f.name;
    // This fallback is the index SQLite makes for a declared PRIMARY KEY (origin "pk"). A table
    // keyed only by INTEGER PRIMARY KEY has no such index, so "primary" fails there.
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
    // key = 1 keeps only the index's key columns and leaves out its trailing rowid entry; seqno
    // gives their order in the index.
    QSqlQuery q = database::select(d->db,
                                   QStringLiteral("SELECT name, desc, coll FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"),
                                   {chosen});
    while (q.next()) {
        KeyColumn k;
        k.name = q.value(0).toString();
        // SQLite gives no name for an expression column. The whole index is then refused, and the
        // previous key and index name stay as they were.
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
        // A collation is recorded only where the index sorts differently from the column, with
        // BINARY standing in for no declared collation. Example: a column declared NOCASE under an
        // index with COLLATE BINARY gets collate "BINARY", so the seek compares as the index does.
        if (!coll.isEmpty() && coll != colColl)
            k.collate = coll;
        keys << k;
    }
    d->setKeys(keys);
    d->indexName = indexName;
    d->resetEdit();
    // The walk restarts at the first row in the new order.
    d->tableFirst(false);
    return true;
}

QString Recordset::index() const { return d->indexName; }

bool Recordset::seek(const QVariantList& key) {
    Impl& m = *d;
    m.resetEdit();
    // noMatch is set before any check, so every early return leaves it true.
    m.noMatch = true;
    m.fresh();
    if (m.kind != Kind::Table || !m.open || m.keys.isEmpty()) {
        m.error = QStringLiteral("nessun indice scelto per la ricerca");
        return false;
    }
    // Fewer values than key columns match on the leading columns only. Example: on an index
    // (cognome, nome), the key {"Rossi"} finds a row whose cognome is "Rossi".
    if (key.isEmpty() || key.size() > m.keys.size()) {
        m.error = QStringLiteral("chiave di ricerca non valida");
        return false;
    }
    // Seek texts are built once for each number of key values and then reused from seekWhere.
    auto w = m.seekWhere.constFind(int(key.size()));
    if (w == m.seekWhere.cend()) {
        QStringList terms;
        for (int i = 0; i < key.size(); ++i) {
            QString col = quoteIdent(m.keys[i].name);
            if (!m.keys[i].collate.isEmpty())
                col += QStringLiteral(" COLLATE ") + m.keys[i].collate;
            terms << col + QStringLiteral(" = ?");
        }
        w = m.seekWhere.insert(int(key.size()), m.fetchText(terms.join(QStringLiteral(" AND ")), false));
    }
    std::deque<TableRow> got;
    m.ahead.clear();
    // Only one row is asked for, read forward (fetchText was given reverse false).
    if (!m.fetchWith(*w, key, 1, got))
        return false;
    if (got.empty()) {
        // Not found: no current row, as after moving past the last.
        m.cur.state = Cursor::After;
        m.cur.values.clear();
        m.cur.eof = true;
        m.cur.bof = false;
        return false;
    }
    m.setOn(std::move(got.front()));
    // A successful seek clears failed, which opens again a record set whose walk had failed part
    // way.
    m.failed = false;
    m.noMatch = false;
    return true;
}

bool Recordset::noMatch() const { return d->noMatch; }

bool Recordset::findFirst(const QString& criterion, const QVariantList& params) {
    d->resetEdit();
    d->noMatch = true;
    d->fresh();
    // A selection that failed part way keeps its reason: a search in part of it would not be one.
    if (!d->open || (d->kind == Kind::Query && d->failed))
        return false;
    if (d->kind == Kind::Table) {
        std::deque<TableRow> got;
        // The criterion is wrapped in parentheses so that an OR inside it cannot bind with other
        // terms of the WHERE text.
        if (!d->fetch(QLatin1Char('(') + criterion + QLatin1Char(')'), params, false, 1, got))
            return false;
        if (got.empty())
            return false;
        d->ahead.clear();
        d->setOn(std::move(got.front()));
        d->failed = false;
        d->noMatch = false;
        return true;
    }
    // The criterion is tried on every row of the selection.
    d->drain();
    if (d->failed || d->rowCount() == 0)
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
        // A row whose rowid a new row took is not the row the criterion now meets there.
        d->catchUp(d->conn());
        // rowIndex maps a rowid to its position, leaves out rows marked gone, and is built again
        // only after it was invalidated.
        if (!d->rowIndexValid) {
            d->rowIndex.clear();
            d->rowIndex.reserve(d->rowids.size());
            for (int i = 0; i < d->rowids.size(); ++i)
                if (!d->isGone(i))
                    d->rowIndex.insert(d->rowids[i], i);
            d->rowIndexValid = true;
        }
        int best = -1;
        QString err;
        const bool ok = runKept(d->conn(),
                                QStringLiteral("SELECT \"sorvel_rowid\" FROM (SELECT ") + cols.join(QStringLiteral(", ")) +
                                    QStringLiteral(" FROM ") + quoteIdent(d->originTable) + QStringLiteral(") WHERE (") +
                                    criterion + QLatin1Char(')'),
                                params, &err, [&](sqlite3_stmt* st) {
                                    const auto it = d->rowIndex.constFind(sqlite3_column_int64(st, 0));
                                    if (it != d->rowIndex.cend() && (best < 0 || *it < best))
                                        best = *it;
                                    // The table is read in its own order, so the smallest position
                                    // seen is kept. Reading stops only once position 0 is found,
                                    // since nothing can come before it.
                                    return best != 0;
                                });
        if (!ok) {
            d->error = err;
            return false;
        }
        if (best < 0)
            return false;
        d->pos = best;
        d->posDeleted = false;
        d->noMatch = false;
        return true;
    }
    // Columns that cannot all be traced to one table are searched in a temporary table whose
    // sorvel_pos column holds each row's position; ORDER BY with LIMIT 1 gives the earliest match.
    if (!d->buildFindTable())
        return false;
    int found = -1;
    QString err;
    const bool ok = runKept(d->conn(),
                            QStringLiteral("SELECT \"sorvel_pos\" FROM temp.") + quoteIdent(d->findTable) +
                                QStringLiteral(" WHERE (") + criterion + QStringLiteral(") ORDER BY \"sorvel_pos\" LIMIT 1"),
                            params, &err, [&](sqlite3_stmt* st) {
                                found = sqlite3_column_int(st, 0);
                                return false;
                            });
    if (!ok) {
        d->error = err;
        return false;
    }
    if (found < 0)
        return false;
    d->pos = found;
    d->posDeleted = false;
    d->noMatch = false;
    return true;
}

// The test reads the record set itself, so each row is made current before the test is called.
bool Recordset::findFirst(const std::function<bool(const Recordset&)>& test) {
    d->resetEdit();
    d->noMatch = true;
    d->fresh();
    if (!d->open || (d->kind == Kind::Query && d->failed))
        return false;
    if (d->kind == Kind::Query) {
        const int oldPos = d->pos;
        const bool oldDeleted = d->posDeleted;
        d->posDeleted = false;
        // reach(i) reads rows only as far as needed, so the walk stops at the first match without
        // draining the selection.
        for (int i = 0; d->reach(i); ++i) {
            d->pos = i;
            if (test(*this)) {
                d->noMatch = false;
                return true;
            }
        }
        // When nothing matches, the row current before the call is restored.
        d->pos = oldPos;
        d->posDeleted = oldDeleted;
        return false;
    }
    const Cursor saved = d->cur;
    const bool wasFailed = d->failed;
    d->tableFirst(false);
    while (d->cur.state == Cursor::On) {
        if (test(*this)) {
            d->noMatch = false;
            return true;
        }
        // The cursor moves forward in index order.
        d->tableStep(true);
    }
    d->ahead.clear();
    if (d->failed)
        return false;  // the walk failed: no current row, the reason in lastError()
    d->cur = saved;
    d->failed = wasFailed;
    return false;
}

bool Recordset::bof() const {
    if (d->kind == Kind::Table)
        return d->cur.bof;
    // A position left on a deleted row is not before the first row, even at pos -1.
    return d->rowCount() == 0 || (!d->posDeleted && d->pos < 0);
}

bool Recordset::eof() const {
    if (d->kind == Kind::Table)
        return d->cur.eof;
    if (!d->posDeleted)
        d->reach(d->pos);
    return d->rowCount() == 0 || (!d->posDeleted && d->pos >= d->rowCount());
}

bool Recordset::isEmpty() const {
    if (d->kind == Kind::Table)
        return !d->open || d->tableEmpty();
    return d->rowCount() == 0;
}

void Recordset::moveFirst() {
    d->resetEdit();
    d->fresh();
    if (d->kind == Kind::Table) {
        if (d->open)
            d->tableFirst(false);
        return;
    }
    // On an empty selection pos 0 is still set, and bof() and eof() then both report true because
    // rowCount() is 0.
    d->pos = 0;
    d->posDeleted = false;
}

void Recordset::moveLast() {
    d->resetEdit();
    d->fresh();
    if (d->kind == Kind::Table) {
        if (d->open)
            d->tableFirst(true);
        return;
    }
    d->drain();
    // With no rows pos stays 0, which eof() reports as the end.
    d->pos = d->rowCount() == 0 ? 0 : d->rowCount() - 1;
    d->posDeleted = false;
}

void Recordset::moveNext() {
    d->resetEdit();
    d->fresh();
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
    // pos stops at rowCount() and never goes past it. Example: with 3 rows read and pos 2, pos
    // becomes 3 and reach(3) tries to read a fourth row.
    if (d->pos < d->rowCount())
        ++d->pos;
    d->reach(d->pos);
}

void Recordset::movePrevious() {
    d->resetEdit();
    d->fresh();
    if (d->kind == Kind::Table) {
        if (d->open)
            d->tableStep(false);
        return;
    }
    // Moving back from a deleted row lands on the row before it; pos stops at -1.
    d->posDeleted = false;
    if (d->pos >= 0)
        --d->pos;
}

int Recordset::recordCount() {
    if (d->kind == Kind::Query) {
        d->drain();
        return d->rowCount();
    }
    if (d->kind != Kind::Table || !d->open)
        return 0;
    int count = 0;
    // The count is taken from the table as it is now, not from the walk.
    runKept(d->conn(), QStringLiteral("SELECT count(*) FROM ") + quoteIdent(d->table), {}, nullptr, [&](sqlite3_stmt* st) {
        count = sqlite3_column_int(st, 0);
        return false;
    });
    return count;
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
    // While an edit is pending, values set through it shadow the row's values. When adding, a
    // column not yet set is null rather than the current row's value.
    if (d->edit != EditMode::None && d->pending.contains(column))
        return d->pending.value(column);
    if (d->edit == EditMode::Adding)
        return {};
    if (d->kind == Kind::Table)
        return d->cur.state == Cursor::On ? d->cur.values.value(column) : QVariant();
    return d->queryHasRow() ? d->queryValue(d->pos, column) : QVariant();
}

bool Recordset::requery() {
    d->resetEdit();
    d->fresh();
    // noMatch is cleared, unlike the finding calls, which start it at true.
    d->noMatch = false;
    if (d->kind == Kind::Table) {
        if (!d->open)
            return false;
        d->tableFirst(false);
        return true;
    }
    if (d->kind != Kind::Query)
        return false;
    if (!d->db.isOpen()) {
        d->error = QStringLiteral("database non aperto");
        return false;
    }
    // The stored sql and params are run again. On failure, the reason is also kept as failure,
    // since the record set is then not open.
    if (d->loadQuery())
        return true;
    d->failure = d->error;
    return false;
}

QVariant Recordset::valueAt(int row, int column) const {
    // Only the query type holds rows by position, and reach(row) reads on until that row exists or
    // the selection ends.
    if (d->kind != Kind::Query || column < 0 || column >= d->fields.size() || !d->reach(row))
        return {};
    return d->queryValue(row, column);
}

bool Recordset::moveTo(int row) {
    d->resetEdit();
    d->fresh();
    if (d->kind != Kind::Query || !d->reach(row)) {
        // A selection that failed part way has said why it ends short.
        if (d->error.isEmpty() && d->open && !d->failed)
            d->error = QStringLiteral("riga inesistente: %1").arg(row);
        return false;
    }
    d->pos = row;
    d->posDeleted = false;
    return true;
}
