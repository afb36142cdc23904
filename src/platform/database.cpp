#include "platform/database_internal.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTimer>
#include <algorithm>
#include <optional>

// ---------------------------------------------------------------------------------------------------
// Recordset

namespace {

enum class Kind { None, Table, Query };
enum class EditMode { None, Adding, Editing };

struct TableRow {
    qint64 rowid = 0;
    QVariantList values;
    Seen seen;  // when it was read
};

// Where a table record set stands: on a row, before the first, after the last, or on a row just
// deleted (which still anchors the next move).
struct Cursor {
    enum State { Before, On, After, Deleted } state = Before;
    qint64 rowid = 0;
    QVariantList values;
    Seen seen;
    Stamp stamp;  // the table's stamp when the values were last known to be the row's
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

struct Recordset::Impl final : Reader {
    QSqlDatabase db;
    Kind kind = Kind::None;
    bool open = false;
    // A read failed part way (a step error while moving on): the record set is not open until it is
    // positioned again (table type) or run again (query type); error says why.
    bool failed = false;
    QString error;
    QStringList fields;
    QHash<QString, int> fieldIndex;  // lower-case name -> column

    EditMode edit = EditMode::None;
    // Values set since addNew/edit, by column, and the columns set in the order they were first set.
    struct Pending {
        std::vector<QVariant> values;
        std::vector<char> set;
        std::vector<int> columns;
        bool contains(int i) const { return i >= 0 && size_t(i) < set.size() && set[size_t(i)]; }
        QVariant value(int i) const { return contains(i) ? values[size_t(i)] : QVariant(); }
        void insert(int i, const QVariant& v) {
            if (set.size() <= size_t(i)) {
                set.resize(size_t(i) + 1, 0);
                values.resize(size_t(i) + 1);
            }
            if (!set[size_t(i)]) {
                set[size_t(i)] = 1;
                columns.push_back(i);
            }
            values[size_t(i)] = v;
        }
        void clear() {
            for (int i : columns) {
                set[size_t(i)] = 0;
                values[size_t(i)] = QVariant();
            }
            columns.clear();
        }
    } pending;
    QString pendingError;
    bool noMatch = false;

    // Table type.
    QString table;
    QByteArray tableUtf8;
    QString indexName;
    QList<KeyColumn> keys;
    QString selectHead;              // "SELECT rowid, * FROM <table>"
    QString orderForward, orderBackward;
    QHash<int, QString> seekWhere;   // seek texts, by number of key values
    Cursor cur;
    std::deque<TableRow> ahead;  // rows after the current one, read ahead in index order
    Stamp aheadStamp;            // the table's stamp when `ahead` was read
    int pageSize = 64;
    bool generated = false;      // some columns are generated from others
    QList<int> insertCols;       // the columns of the last insert, its text and statement
    QString insertSql;
    StmtPtr insertStmt;

    // Query type.
    QString sql;
    QVariantList params;
    QList<QVariantList> rows;  // the rows, when they cannot be traced back to one table
    QList<qint64> rowids;      // the rows of a query over one table, read by rowid when shown
    bool traced = false;  // the rows are rows of originTable, found again by rowid
    bool lazy = false;    // traced, and too many to hold: read a page at a time when shown
    QList<int> extraColumns;        // lazy: columns that are no column of the table (kept in memory)
    QList<QVariantList> extras;     // lazy: their values per row, when there are such columns
    struct Page {
        Stamp stamp;
        QList<QVariantList> values;
    };
    mutable QHash<int, Page> pages;  // lazy: rows read, by page
    QString pageSql;
    // lazy: the statement the selection ran, stepped further only as the record set moves on past the
    // rows read so far, and ended when it has given its last row (or drained before a change). Row
    // streamRow is the one it stands on: its values are read from it, as the table holds them now
    // (any change would have drained or disturbed it first). Moving back, or to a row read when the
    // table was another, reads rows again by rowid, a page at a time.
    StmtPtr stream;
    Conn* streamConn = nullptr;
    int streamRow = -1;
    std::shared_ptr<Impl*> streamToken;  // for the event loop's later turn, while the record set lives
    int pos = -1;  // -1 before the first row, rowCount() after the last
    bool posDeleted = false;
    QString originTable;
    QByteArray originUtf8;
    QStringList originColumns;  // per column, empty when it is no column of originTable
    QStringList declTypes;
    QStringList collations;
    QString findTable;
    int findVersion = -1;
    int version = 0;
    QHash<qint64, int> rowIndex;  // rowid -> row, rebuilt when rows were removed
    mutable bool rowIndexValid = false;
    // Traced: when the selection ran (`seen`, and the tick its last row was read at), and how far the
    // table's log has been taken in since. A row whose rowid a new row took is gone, and so is a row read
    // inside a transaction that was then rolled back, which had been added there (`marks`, per row, made
    // once there is one): a large selection reads it as deleted, and no selection changes it. Where the log
    // cannot tell (a row marked unsure, or every row once the log was forgotten: `unsure`), a row is
    // changed only while it still holds the values it was read with. The first `baseRows` rows are the
    // selection's own; those after were added through it, each read when it was added (`appended`).
    enum Mark : char { Kept = 0, Gone = 1, Unsure = 2 };
    Seen seen;
    quint64 lastTick = 0;
    int baseRows = 0;
    std::deque<Seen> appended;
    mutable quint64 logGeneration = 0;
    mutable quint64 logRead = 0;
    mutable quint64 logUndos = 0;
    mutable bool unsure = false;
    mutable std::vector<char> marks;
    qint64 highestRead = std::numeric_limits<qint64>::min();  // the largest rowid read, watched by the table

    static constexpr int kPage = 64;
    static constexpr int kKeptPages = 16;
    // Up to this many rows a selection is held as it was read (what a window read stays what it
    // shows, even when another part of the program then changes or deletes those rows); beyond it
    // only the rowids are held.
    static constexpr int kHeldRows = 5000;

    ~Impl() {
        endStream();
        dropFindTable();
    }

    // The connection's entry. Asked for at every step: the entry of a connection the program opened is
    // remembered while no connection has been let go of since.
    mutable Conn* connKnown = nullptr;
    mutable quint64 connKnownAt = 0;
    Conn* conn() const {
        if (connKnown && connKnownAt == g_forgotten && db.isOpen())
            return connKnown;
        Conn* c = connOf(db);
        connKnown = c && c->managed ? c : nullptr;
        connKnownAt = g_forgotten;
        return c;
    }

    void dropFindTable() {
        if (!findTable.isEmpty() && db.isOpen())
            database::exec(db, QStringLiteral("DROP TABLE IF EXISTS temp.") + quoteIdent(findTable));
        findTable.clear();
    }

    void setFields(const QStringList& names) {
        fields = names;
        fieldIndex.clear();
        asWritten.clear();
        for (int i = 0; i < names.size(); ++i) {
            const QString k = names[i].toLower();
            if (!fieldIndex.contains(k))
                fieldIndex.insert(k, i);
        }
    }
    // Callers name the same few fields over and over, mostly with the same literal: the names as
    // written are remembered and compared as they are (a literal compares by its address), which
    // costs less than hashing them.
    mutable std::vector<std::pair<QString, int>> asWritten;
    int field(const QString& name) const {
        for (const auto& w : asWritten)
            if (w.first.size() == name.size() && w.first == name)
                return w.second;
        const int i = fieldIndex.value(name.trimmed().toLower(), -1);
        if (asWritten.size() < 48)
            asWritten.emplace_back(name, i);
        return i;
    }

    void resetEdit() {
        edit = EditMode::None;
        pending.clear();
        if (!pendingError.isEmpty())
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

    void setKeys(const QList<KeyColumn>& k) {
        keys = k;
        orderForward = orderBy(false);
        orderBackward = orderBy(true);
        seekWhere.clear();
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

    // Reads up to `limit` rows matching `where`, in index order (or reversed). The text depends only
    // on the condition's shape, so its statement is prepared once and kept by the connection.
    QString fetchText(const QString& where, bool reverse) const {
        QString text = selectHead;
        if (!where.isEmpty())
            text += QStringLiteral(" WHERE ") + where;
        return text + QStringLiteral(" ORDER BY ") + (reverse ? orderBackward : orderForward) + QStringLiteral(" LIMIT ?");
    }

    bool fetch(const QString& where, QVariantList binds, bool reverse, int limit, std::deque<TableRow>& out) {
        return fetchWith(fetchText(where, reverse), std::move(binds), limit, out);
    }

    // A statement this record set runs again and again: its text, and the connection's statement for it
    // held between runs (on a connection the program opened, which finishes it before it closes).
    struct Held {
        QString sql;
        StmtPtr stmt;
        void set(const QString& text) {
            if (text != sql) {
                sql = text;
                stmt.reset();
            }
        }
    };
    template <typename F>
    static bool runHeld(Conn* c, Held& held, const QVariantList& binds, QString* err, F&& onRow) {
        if (!c->managed)
            return runKept(c, held.sql, binds, err, std::forward<F>(onRow));
        if (!held.stmt || !held.stmt->st)
            held.stmt = kept(c, held.sql, err);
        return held.stmt && runStmt(c, *held.stmt, binds, err, std::forward<F>(onRow));
    }

    bool fetchWith(const QString& text, QVariantList binds, int limit, std::deque<TableRow>& out) {
        binds << limit;
        return fetchRows([&](Conn* c, QString* err, auto&& onRow) { return runKept(c, text, binds, err, onRow); }, out);
    }

    // Reads the rows `run` gives (rowid, then every column) into `out`.
    template <typename Run>
    bool fetchRows(Run&& run, std::deque<TableRow>& out) {
        const int n = int(fields.size());
        Conn* c = conn();
        if (!c) {
            error = QStringLiteral("database non aperto");
            return false;
        }
        // Taken before reading: a change made meanwhile elsewhere makes the rows look older, never newer.
        const Seen seen = c->seen(tableUtf8.constData());
        qint64 highest = std::numeric_limits<qint64>::min();
        QString err;
        const bool ok = run(c, &err, [&](sqlite3_stmt* st) {
            TableRow r;
            r.rowid = sqlite3_column_int64(st, 0);
            highest = std::max(highest, r.rowid);
            r.values.reserve(n);
            for (int i = 0; i < n; ++i)
                r.values << columnValue(st, i + 1);
            r.seen = seen;
            out.push_back(std::move(r));
            return true;
        });
        if (!ok) {
            error = err;
            return false;
        }
        c->table(tableUtf8.constData()).watch(highest);
        return true;
    }

    // Stands on row r, read just now or known to be what the table holds at stamp `now`.
    void setOn(TableRow&& r, const Stamp& now) {
        cur.state = Cursor::On;
        cur.rowid = r.rowid;
        cur.values = std::move(r.values);
        cur.seen = r.seen;
        cur.stamp = now;
        cur.bof = cur.eof = false;
    }
    void setOn(TableRow&& r) { setOn(std::move(r), stamp()); }

    bool tableEmpty() {
        bool any = false;
        runKept(conn(), QStringLiteral("SELECT 1 FROM ") + quoteIdent(table) + QStringLiteral(" LIMIT 1"), {}, nullptr,
                [&](sqlite3_stmt*) {
                    any = true;
                    return false;
                });
        return !any;
    }

    void setEnd(bool atEnd, bool knownNotEmpty = false) {
        cur.state = atEnd ? Cursor::After : Cursor::Before;
        cur.values.clear();
        const bool empty = !knownNotEmpty && tableEmpty();
        cur.eof = atEnd || empty;
        cur.bof = !atEnd || empty;
    }

    Stamp stamp() const { return stampOf(conn(), tableUtf8.constData()); }

    void keepAhead(std::deque<TableRow>&& rows) {
        ahead = std::move(rows);
        aheadStamp = stamp();
    }

    // Whether the table changed once from `before` to `now`: only by this record set's own write.
    static bool oneChange(const Stamp& before, const Stamp& now) {
        return now.epoch == before.epoch && now.unseen == before.unseen && now.table == before.table + 1;
    }

    // After this record set changed only its current row (stamp taken just before), rows read ahead
    // are still what the table holds.
    void aheadSurvives(const Stamp& before) {
        const Stamp now = stamp();
        if (aheadStamp == before && oneChange(before, now))
            aheadStamp = now;
        else
            ahead.clear();
    }

    // A read that failed while moving: no current row, and the record set says it failed rather than
    // that it reached an end (a walk would otherwise stop as if the table ended there, or stand still).
    void readFailed() {
        ahead.clear();
        cur.state = Cursor::After;
        cur.values.clear();
        cur.bof = cur.eof = true;
        failed = true;
    }

    void tableFirst(bool last) {
        ahead.clear();
        std::deque<TableRow> got;
        if (!fetch({}, {}, last, last ? 1 : 64, got)) {
            readFailed();
            return;
        }
        failed = false;
        if (got.empty()) {
            setEnd(!last);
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
            if (aheadStamp == stamp()) {
                setOn(std::move(ahead.front()), aheadStamp);
                ahead.pop_front();
                return;
            }
            // Something else changed this table during the walk: read less ahead from now on.
            pageSize = 1;
        } else if (forward) {
            pageSize = std::min(256, pageSize * 2);
        }
        ahead.clear();
        QVariantList binds;
        const QString where = beyond(keyOf(cur.values), cur.rowid, forward, binds);
        std::deque<TableRow> got;
        // Reading ahead in pages keeps a walk over a large table to one statement per page.
        if (!fetch(where, binds, !forward, forward ? pageSize : 1, got)) {
            readFailed();
            return;
        }
        if (got.empty()) {
            setEnd(forward);
            return;
        }
        setOn(std::move(got.front()));
        got.pop_front();
        if (forward)
            keepAhead(std::move(got));
    }

    // The columns of the last edit read again (see update()); false when the row is no longer there.
    Held reread;
    bool rereadWritten() {
        bool found = false;
        QString err;
        const bool ok = runHeld(conn(), reread, {cur.rowid}, &err, [&](sqlite3_stmt* st) {
            found = true;
            for (int k = 0; k < updateCols.size(); ++k)
                cur.values[updateCols[k]] = columnValue(st, k);
            return false;
        });
        if (ok && !found)
            cur.state = Cursor::Deleted;
        if (found) {
            cur.seen = conn()->seen(tableUtf8.constData());
            cur.stamp = stamp();
        }
        return found;
    }

    // The current row read again by its rowid.
    Held reload;
    bool reloadCurrent() {
        std::deque<TableRow> got;
        if (!fetchRows([&](Conn* c, QString* err, auto&& onRow) { return runHeld(c, reload, {cur.rowid}, err, onRow); }, got))
            return false;
        if (got.empty()) {
            cur.state = Cursor::Deleted;
            return false;
        }
        setOn(std::move(got.front()));
        return true;
    }

    // ---- query type ----

    int rowCount() const { return int(lazy ? rowids.size() : rows.size()); }

    void clearPages() const { pages.clear(); }

    bool isGone(qsizetype r) const { return size_t(r) < marks.size() && marks[size_t(r)] == Gone; }

    // Whether row r still stands at its rowid, as far as the log tells.
    Identity identityOf(qsizetype r) const {
        if (isGone(r))
            return Identity::Gone;
        return unsure || (size_t(r) < marks.size() && marks[size_t(r)] == Unsure) ? Identity::Unsure : Identity::Same;
    }

    // When row r was read: the selection's own rows when it ran, a row added through it when it was added.
    const Seen& seenOf(qsizetype r) const { return r < baseRows ? seen : appended[size_t(r - baseRows)]; }

    void mark(qsizetype r, Mark m) const {
        if (marks.empty()) {
            if (m == Kept)
                return;
            marks.resize(size_t(rowids.size()), Kept);
        }
        marks[size_t(r)] = m;
    }

    // Takes in what the table's log says since it was last read (see `marks`). Rows added to the
    // selection come after what the log said when they were added, so it marks them only for what
    // comes later.
    void catchUp(Conn* c) const {
        if (!traced || !c)
            return;
        c->settle();
        TableLog& t = c->table(originUtf8.constData());
        if (logGeneration != c->generation) {
            // The log was forgotten: what happened to the rows read before cannot be told any more.
            unsure = true;
            logGeneration = c->generation;
            logRead = t.reused;
            logUndos = c->undos;
            return;
        }
        if (c->foreignUndo) {
            // Rows read inside a transaction may have been taken back unseen (see Conn::fate).
            unsure = unsure || !seen.settled;
            for (size_t i = 0; i < appended.size(); ++i)
                if (!appended[i].settled && !isGone(baseRows + qsizetype(i)))
                    mark(baseRows + qsizetype(i), Unsure);
        }
        if (logUndos != c->undos) {
            // Something was undone: a row taken may be back, a row read may have gone with it.
            logUndos = c->undos;
            logRead = t.reused;
            judgeAll(c);
            return;
        }
        if (t.reused == logRead)
            return;
        // Rowids above every row held (rows added inside a transaction, all written down) mark none.
        std::vector<Probe::Span> taken;
        if (!t.since(logRead, [&](const TableLog::Run& run, qint64 first, qint64 last) {
                const Fate f = first > highestRead ? Fate::Undone : c->fate(run);
                if (f != Fate::Undone)
                    taken.push_back(Probe::Span{first, last, f == Fate::Kept && !run.moved});
            }))
            unsure = true;
        logRead = t.reused;
        bool any = false;
        for (qsizetype r = 0; r < rowids.size(); ++r)
            for (const Probe::Span& span : taken)
                if (rowids[r] >= span.first && rowids[r] <= span.last && !isGone(r)) {
                    mark(r, span.gone ? Gone : Unsure);
                    any = any || span.gone;
                }
        if (any) {
            pages.clear();
            rowIndexValid = false;
        }
    }

    // Every row judged again by the log from when it was read.
    void judgeAll(Conn* c) const {
        marks.clear();
        const Probe own = c->probe(originUtf8.constData(), seen, lastTick);
        for (qsizetype r = 0; r < rowids.size(); ++r) {
            const Identity i =
                r < baseRows ? own.of(rowids[r]) : c->probe(originUtf8.constData(), seenOf(r), seenOf(r).tick).of(rowids[r]);
            if (i != Identity::Same)
                mark(r, i == Identity::Gone ? Gone : Unsure);
        }
        pages.clear();
        rowIndexValid = false;
    }

    // A query row's values. Rows of a query over one table are read from the table a page at a time,
    // and again when the table changed since; a row that is gone reads as deleted.
    QVariantList rowValues(int r) const {
        if (!lazy)
            return rows.value(r);
        if (r < 0 || r >= rowids.size())
            return {};
        const int page = r / kPage;
        Conn* c = conn();
        catchUp(c);
        const Stamp now = stampOf(c, originUtf8.constData());
        auto it = pages.find(page);
        // A page read while the selection was still being read may end short of row r.
        if (it == pages.end() || it->stamp != now || r - page * kPage >= it->values.size()) {
            if (pages.size() >= kKeptPages)
                pages.clear();
            it = pages.insert(page, readPage(page, now));
        }
        return it->values.value(r - page * kPage);
    }

    Page readPage(int page, const Stamp& now) const {
        Page p;
        p.stamp = now;
        const int first = page * kPage;
        const int last = std::min(int(rowids.size()), first + kPage);
        QVariantList binds;
        binds.reserve(kPage);
        for (int r = first; r < last; ++r)
            binds << (isGone(r) ? QVariant() : QVariant(rowids[r]));
        while (binds.size() < kPage)
            binds << QVariant();
        QHash<qint64, QVariantList> found;
        QList<int> at;
        for (int i = 0; i < originColumns.size(); ++i)
            if (!originColumns[i].isEmpty())
                at << i;
        runKept(conn(), pageSql, binds, nullptr, [&](sqlite3_stmt* st) {
            QVariantList v;
            v.reserve(at.size());
            for (int i = 0; i < at.size(); ++i)
                v << columnValue(st, i + 1);
            found.insert(sqlite3_column_int64(st, 0), std::move(v));
            return true;
        });
        const int n = int(fields.size());
        p.values.reserve(last - first);
        for (int r = first; r < last; ++r) {
            QVariantList row(n);
            const auto f = isGone(r) ? found.cend() : found.constFind(rowids[r]);
            if (f != found.cend())
                for (int i = 0; i < at.size(); ++i)
                    row[at[i]] = f->at(i);
            if (!extras.isEmpty())
                for (int k = 0; k < extraColumns.size(); ++k)
                    row[extraColumns[k]] = extras[r].value(k);
            p.values << row;
        }
        return p;
    }

    // ---- query type, a large selection read as it moves on ----

    // Takes the row the statement stands on as the next row of the selection.
    void takeStreamRow() {
        sqlite3_stmt* st = stream->st;
        const qint64 rowid = sqlite3_column_int64(st, 0);
        rowids << rowid;
        ++baseRows;
        highestRead = std::max(highestRead, rowid);
        if (!marks.empty())
            marks.push_back(Kept);
        // Read as the connection stands now: a change made meanwhile by another driver moved its tick.
        if (streamConn && streamConn->tick != lastTick) {
            streamConn->settle();
            lastTick = streamConn->tick;
            seen.settled = seen.settled && lastTick == streamConn->committed;
        }
        if (!extraColumns.isEmpty()) {
            QVariantList e;
            e.reserve(extraColumns.size());
            for (int k : extraColumns)
                e << columnValue(st, k + 1);
            extras << e;
        }
        streamRow = int(rowids.size()) - 1;
    }

    void stepStream() {
        const int rc = stream->st ? sqlite3_step(stream->st) : SQLITE_MISUSE;
        if (rc == SQLITE_ROW) {
            takeStreamRow();
            // Past the rows held when the selection ran: they go, as any page read beyond the few kept.
            if (pages.size() > kKeptPages)
                pages.clear();
            return;
        }
        if (rc != SQLITE_DONE) {
            // The rows read so far are not the whole selection: it failed, it did not end.
            error = stream->st ? handleError(sqlite3_db_handle(stream->st), rc) : QStringLiteral("database non aperto");
            failed = true;
        }
        endStream();
    }

    // Keeps the statement s, standing on the row after those read, for the rows that follow; the
    // connection lists the record set until the statement ends.
    void startStream(Conn* c, StmtPtr s) {
        stream = std::move(s);
        streamConn = c;
        c->readers.push_back(this);
        ++g_readers;
        takeStreamRow();
        // While it has rows left the statement holds the engine's read lock on the file, which keeps
        // other programs from writing it: the rest is read once control is back in the event loop.
        streamToken = std::make_shared<Impl*>(this);
        if (QCoreApplication::instance())
            QTimer::singleShot(0, [token = std::weak_ptr<Impl*>(streamToken)] {
                if (const std::shared_ptr<Impl*> p = token.lock())
                    (*p)->drain();
            });
    }

    void endStream() {
        if (!stream)
            return;
        if (streamConn) {
            publish();
            auto& list = streamConn->readers;
            list.erase(std::remove(list.begin(), list.end(), static_cast<Reader*>(this)), list.end());
            --g_readers;
        }
        stream.reset();  // the last holder: the statement is finished
        streamConn = nullptr;
        streamRow = -1;
        streamToken.reset();
    }

    // Whether row r is a row of the selection, the statement stepped as far as it when needed.
    bool reach(int r) {
        while (stream && r >= rowids.size())
            stepStream();
        return r >= 0 && r < rowCount();
    }

    // Every row known, and the statement ended.
    void drain() override {
        while (stream)
            stepStream();
    }
    void publish() override {
        if (streamConn)
            streamConn->table(originUtf8.constData()).watch(highestRead);
    }
    void disturb() override {
        streamRow = -1;
        catchUp(streamConn);
    }
    void abandon() override { endStream(); }

    // A value of row r: from the statement when it stands on that row, else as rowValues() reads it.
    QVariant queryValue(int r, int column) {
        if (r == streamRow && stream)
            return columnValue(stream->st, column + 1);
        return rowValues(r).value(column);
    }

    // The statement's column origins, from the engine.
    struct Shape {
        QStringList names, tables;
    };
    bool describe(sqlite3_stmt* st, Shape& shape) {
        sqlite3* h = sqlite3_db_handle(st);
        const int n = sqlite3_column_count(st);
        for (int i = 0; i < n; ++i) {
            const auto text = [](const char* s) { return s ? QString::fromUtf8(s) : QString(); };
            shape.names << text(sqlite3_column_name(st, i)).remove(QLatin1Char('"'));
            const QString t = text(sqlite3_column_table_name(st, i));
            const QString c = text(sqlite3_column_origin_name(st, i));
            shape.tables << t;
            originColumns << c;
            declTypes << text(sqlite3_column_decltype(st, i));
            collations << (t.isEmpty() ? QString() : columnCollation(h, text(sqlite3_column_database_name(st, i)), t, c));
        }
        return true;
    }

    // The SELECT with the rowid of its one table in front, or empty when the rows cannot be traced.
    // The table may carry an alias in the FROM clause; the rowid is asked for under the table's name,
    // then plain, then under the alias.
    QString tracedText(sqlite3* h, const QString& tableName, int columns) const {
        static const QRegularExpression lead(QStringLiteral("^\\s*select\\b"), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = lead.match(sql);
        if (!m.hasMatch())
            return {};
        QStringList qualifiers{quoteIdent(tableName) + QStringLiteral(".rowid"), QStringLiteral("rowid")};
        // Made once: compiling it took longer than many a query it serves.
        static const QRegularExpression alias = [] {
            const QString word = QStringLiteral("(?:\"[^\"]+\"|\\[[^\\]]+\\]|`[^`]+`|[A-Za-z_][A-Za-z0-9_$]*)");
            return QRegularExpression(QStringLiteral("\\b(?:from|join|,)\\s*(?:") + word + QStringLiteral("\\s*\\.\\s*)?(") + word +
                                          QStringLiteral(")\\s+(?:as\\s+)?(") + word + QLatin1Char(')'),
                                      QRegularExpression::CaseInsensitiveOption);
        }();
        auto it = alias.globalMatch(sql);
        while (it.hasNext()) {
            const QRegularExpressionMatch a = it.next();
            QString name = a.captured(1);
            if (name.size() > 1 && QStringLiteral("\"[`").contains(name[0]))
                name = name.mid(1, name.size() - 2);
            if (name.compare(tableName, Qt::CaseInsensitive) == 0)
                qualifiers << a.captured(2) + QStringLiteral(".rowid");
        }
        for (const QString& q : qualifiers) {
            const QString text = m.captured(0) + QLatin1Char(' ') + q + QStringLiteral(" AS \"sorvel_rowid\", ") +
                                 sql.mid(m.capturedEnd());
            sqlite3_stmt* st = prepareRaw(h, text, nullptr);
            if (!st)
                continue;
            const char* tn = sqlite3_column_count(st) == columns + 1 ? sqlite3_column_table_name(st, 0) : nullptr;
            const bool same = tn && QString::fromUtf8(tn).compare(tableName, Qt::CaseInsensitive) == 0;
            sqlite3_finalize(st);
            if (same)
                return text;
        }
        return {};
    }

    bool loadQuery() {
        endStream();
        rows.clear();
        rowids.clear();
        extras.clear();
        extraColumns.clear();
        clearPages();
        lazy = false;
        traced = false;
        originTable.clear();
        originColumns.clear();
        declTypes.clear();
        collations.clear();
        rowIndex.clear();
        rowIndexValid = false;
        marks.clear();
        appended.clear();
        baseRows = 0;
        unsure = false;
        highestRead = std::numeric_limits<qint64>::min();
        ++version;
        open = false;
        failed = false;
        error.clear();
        Conn* c = conn();
        if (!c) {
            error = QStringLiteral("database non aperto");
            return false;
        }
        // Prepared first to learn where each column comes from.
        QString err;
        sqlite3_stmt* st = prepareRaw(c->h, sql, &err);
        if (!st) {
            error = err.isEmpty() ? QStringLiteral("interrogazione non valida") : err;
            return false;
        }
        Shape shape;
        describe(st, shape);
        sqlite3_finalize(st);
        const int n = int(shape.names.size());
        setFields(shape.names);

        QStringList distinct;
        for (const QString& t : shape.tables)
            if (!t.isEmpty() && !distinct.contains(t, Qt::CaseInsensitive))
                distinct << t;
        const QString tracedSql = distinct.size() == 1 && rewritable(sql) ? tracedText(c->h, distinct[0], n) : QString();
        if (!tracedSql.isEmpty()) {
            originTable = distinct[0];
            originUtf8 = originTable.toUtf8();
            for (int i = 0; i < n; ++i)
                if (shape.tables[i].compare(originTable, Qt::CaseInsensitive) != 0)
                    originColumns[i].clear();
            for (int i = 0; i < n; ++i)
                if (originColumns[i].isEmpty())
                    extraColumns << i;
            // Rows are held as read up to kHeldRows. A selection with more keeps only their rowids (and
            // any computed columns): its statement is left on the row after those and stepped on as the
            // record set moves forward, and a row is read again by rowid when shown again.
            seen = c->seen(originUtf8.constData());
            lastTick = seen.tick;
            logGeneration = seen.generation;
            logRead = seen.reused;
            logUndos = c->undos;
            StmtPtr s = kept(c, tracedSql, &err);
            bool ok = s && bindList(s->st, params, &err);
            bool more = false;
            while (ok) {
                const int rc = sqlite3_step(s->st);
                if (rc == SQLITE_DONE)
                    break;
                if (rc != SQLITE_ROW) {
                    err = handleError(c->h, rc);
                    ok = false;
                    break;
                }
                if (rows.size() == kHeldRows) {
                    more = true;
                    break;
                }
                const qint64 rowid = sqlite3_column_int64(s->st, 0);
                rowids << rowid;
                highestRead = std::max(highestRead, rowid);
                QVariantList r;
                r.reserve(n);
                for (int i = 0; i < n; ++i)
                    r << columnValue(s->st, i + 1);
                rows << r;
            }
            if (!ok) {
                if (s)
                    sqlite3_reset(s->st);
                error = err;
                rowids.clear();
                rows.clear();
                return false;
            }
            c->table(originUtf8.constData()).watch(highestRead);
            baseRows = int(rowids.size());
            QStringList cols{QStringLiteral("rowid")};
            for (const QString& oc : originColumns)
                if (!oc.isEmpty())
                    cols << quoteIdent(oc);
            pageSql = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                      quoteIdent(originTable) + QStringLiteral(" WHERE rowid IN (") +
                      QStringList(kPage, QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
            traced = true;
            if (more) {
                // The rows held so far are what the table holds now: they serve as its first pages.
                lazy = true;
                const Stamp now = stampOf(c, originUtf8.constData());
                for (qsizetype first = 0; first < rows.size(); first += kPage) {
                    if (!extraColumns.isEmpty())
                        for (qsizetype r = first; r < std::min(rows.size(), first + kPage); ++r) {
                            QVariantList e;
                            e.reserve(extraColumns.size());
                            for (int k : extraColumns)
                                e << rows[r].value(k);
                            extras << e;
                        }
                    pages.insert(int(first / kPage), Page{now, rows.mid(first, kPage)});
                }
                rows.clear();
                // The statement is this record set's from now on: no other caller may be handed it.
                if (c->managed) {
                    const auto k = c->stmts.constFind(tracedSql);
                    if (k != c->stmts.cend() && *k == s)
                        c->stmts.erase(k);
                }
                startStream(c, std::move(s));
            } else {
                sqlite3_reset(s->st);
            }
        } else {
            for (int i = 0; i < n; ++i)
                originColumns[i].clear();
            const bool ok = runKept(c, sql, params, &err, [&](sqlite3_stmt* s) {
                QVariantList r;
                r.reserve(n);
                for (int i = 0; i < n; ++i)
                    r << columnValue(s, i);
                rows << r;
                return true;
            });
            if (!ok) {
                error = err;
                rows.clear();
                return false;
            }
        }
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

    bool queryHasRow() const { return !posDeleted && pos >= 0 && pos < rowCount(); }

    bool buildFindTable() {
        if (!findTable.isEmpty() && findVersion == version) {
            QSqlQuery c = database::select(db, QStringLiteral("SELECT count(*) FROM temp.") + quoteIdent(findTable));
            // A rolled-back transaction may have taken the table or its rows with it.
            if (c.next() && c.value(0).toLongLong() == rowCount())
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
        database::Statement ins(db, QStringLiteral("INSERT INTO temp.") + quoteIdent(findTable) + QStringLiteral(" VALUES (") +
                                        QStringList(fields.size() + 1, QStringLiteral("?")).join(QLatin1Char(',')) +
                                        QStringLiteral(")"));
        if (!ins.isValid()) {
            error = ins.lastError();
            return false;
        }
        for (int r = 0; r < rowCount(); ++r) {
            QVariantList values{r};
            values << rowValues(r);
            if (!ins.exec(values)) {
                error = ins.lastError();
                return false;
            }
        }
        if (!tx.commit(&error)) {
            error = QStringLiteral("impossibile preparare la ricerca: %1").arg(error);
            return false;
        }
        findVersion = version;
        return true;
    }

    QVariantList currentValues() const {
        if (kind == Kind::Table)
            return cur.state == Cursor::On ? cur.values : QVariantList();
        return queryHasRow() ? rowValues(pos) : QVariantList();
    }

    // After a write, a query row shows what the table now holds.
    bool refreshQueryRow(int r) {
        if (!traced)
            return true;
        if (lazy)
            pages.remove(r / kPage);
        QVariantList binds{rowids[r]};
        while (binds.size() < kPage)
            binds << QVariant();
        bool exists = false;
        runKept(conn(), pageSql, binds, nullptr, [&](sqlite3_stmt* st) {
            exists = true;
            if (!lazy) {
                int k = 1;
                for (int i = 0; i < originColumns.size(); ++i)
                    if (!originColumns[i].isEmpty())
                        rows[r][i] = columnValue(st, k++);
            }
            return false;
        });
        return exists;
    }

    // What a change through this record set needs to know of its current row (see writeRead).
    struct ReadRow {
        qint64 rowid = 0;
        Identity known = Identity::Unsure;
        Seen when;
        QStringList columns;
        QVariantList own;                       // the values of a query row...
        const QVariantList* values = nullptr;   // ...or those of a table record set's current row
        const QVariantList& held() const { return values ? *values : own; }
    };

    enum class Written { Done, Gone, ChangedElsewhere, Changed, Failed };

    // Changes the row of `target` that this record set read, and no other: `head` is the UPDATE's
    // "UPDATE t SET a = ?, ..." (its values in binds), "DELETE FROM t", or, with look, "SELECT 1 FROM t"
    // (the row only looked for); `write` holds the same text for the row named by its rowid alone.
    // `read.known` is what the connection's log tells of the row since it was read at `read.when`.
    // Unless the log is sure and no other connection has written the file since, the row must also
    // still hold the values it was read with (`read.held()`, of the table's `read.columns`): a row another
    // program deleted, whose rowid a new row took, is told apart by its values. Nothing is written when
    // the row read is gone, or was changed since (see whyNot); Failed on an error (error set). Once the
    // row is written, `then` runs in the same transaction (the row read again).
    template <typename Then>
    Written writeRead(Conn* c, const QString& target, const QString& head, bool look, Held& write, QVariantList binds,
                      const ReadRow& read, Then&& then) {
        if (read.known == Identity::Gone)
            return Written::Gone;
        // What other connections did, and the write, in one transaction: nothing comes between them.
        std::optional<database::Transaction> tx;
        if (sqlite3_get_autocommit(c->h))
            tx.emplace(db);
        const qint64 others = c->othersNow(true);
        const bool elsewhere = read.when.others < 0 || others != read.when.others;
        const bool sure = read.known == Identity::Same && !elsewhere;
        QString where = QStringLiteral(" WHERE rowid = ?");
        QVariantList whereBinds{read.rowid};
        if (!sure)
            for (int i = 0; i < read.columns.size(); ++i) {
                where += QStringLiteral(" AND ") + quoteIdent(read.columns[i]) + QStringLiteral(" IS ? COLLATE BINARY");
                whereBinds << read.held().value(i);
            }
        binds << whereBinds;
        bool found = false;
        QString err;
        const auto onRow = [&](sqlite3_stmt*) {
            found = true;
            return false;
        };
        bool ok = sure ? runHeld(c, write, binds, &err, onRow) : runKept(c, head + where, binds, &err, onRow);
        // A write that changed no row found none, unless a trigger kept the row as it was: the engine takes
        // the write as made then, and so does the record set.
        if (ok && !look && sqlite3_changes(c->h) == 0)
            ok = runKept(c, QStringLiteral("SELECT 1 FROM ") + quoteIdent(target) + where, whereBinds, &err, onRow);
        else if (ok && !look)
            found = true;
        Written result = found ? Written::Done : Written::Gone;
        if (ok && !found && !sure)
            result = whyNot(c, target, read, elsewhere, &ok, &err);
        if (ok && found)
            then();
        if (ok && tx && !tx->commit(&err))
            ok = false;
        if (!ok) {
            error = err;
            return Written::Failed;
        }
        return result;
    }

    // The row at the rowid read no longer holds the values read. It is the row read, changed since, only
    // when a unique key says so: the columns of one of the table's unique indexes, all of them read, none
    // of them Null when read (a unique index holds any number of Nulls), and still holding the values read.
    // Without such a key nothing tells the row read from another row that took its rowid and shares some
    // of its values: the row read is gone.
    Written whyNot(Conn* c, const QString& target, const ReadRow& read, bool elsewhere, bool* ok, QString* err) {
        const QList<int> key = keyColumns(c, target, read.columns);
        if (key.isEmpty())
            return Written::Gone;
        QStringList same;
        QVariantList binds;
        for (int i : key) {
            const QVariant held = read.held().value(i);
            if (held.isNull())
                return Written::Gone;
            same << quoteIdent(read.columns[i]) + QStringLiteral(" IS ? COLLATE BINARY");
            binds << held;
        }
        binds << read.rowid;
        bool found = false;
        *ok = runKept(c,
                      QStringLiteral("SELECT 1 FROM ") + quoteIdent(target) + QStringLiteral(" WHERE ") +
                          same.join(QStringLiteral(" AND ")) + QStringLiteral(" AND rowid = ?"),
                      binds, err, [&](sqlite3_stmt*) {
                          found = true;
                          return false;
                      });
        if (!*ok || !found)
            return Written::Gone;
        return elsewhere ? Written::ChangedElsewhere : Written::Changed;
    }

    // Where the columns of a unique index of `target` stand among `columns` (see whyNot), found once;
    // empty when no such index has all its columns there.
    QList<int> keyAt;
    bool keyKnown = false;
    QList<int> keyColumns(Conn* c, const QString& target, const QStringList& columns) {
        if (keyKnown)
            return keyAt;
        QStringList indexes;
        runKept(c, QStringLiteral("SELECT name FROM pragma_index_list(?) WHERE \"unique\" AND NOT partial"), {target},
                nullptr, [&](sqlite3_stmt* st) {
                    indexes << columnValue(st, 0).toString();
                    return true;
                });
        for (const QString& index : std::as_const(indexes)) {
            QList<int> at;
            bool all = true;
            runKept(c, QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {index}, nullptr,
                    [&](sqlite3_stmt* st) {
                        const QString name = columnValue(st, 0).toString();
                        qsizetype i = name.isEmpty() ? -1 : columns.indexOf(name, 0);
                        for (qsizetype k = 0; i < 0 && !name.isEmpty() && k < columns.size(); ++k)
                            if (columns[k].compare(name, Qt::CaseInsensitive) == 0)
                                i = k;
                        all = all && i >= 0;
                        at << int(i);
                        return true;
                    });
            if (all && !at.isEmpty()) {
                keyAt = at;
                break;
            }
        }
        keyKnown = true;
        return keyAt;
    }

    ReadRow currentRead(Conn* c) {
        ReadRow r;
        if (kind == Kind::Table) {
            r.rowid = cur.rowid;
            r.known = c->probe(tableUtf8.constData(), cur.seen, cur.seen.tick).of(cur.rowid);
            r.when = cur.seen;
            r.columns = fields;
            r.values = &cur.values;
            return r;
        }
        catchUp(c);
        r.rowid = rowids[pos];
        r.known = identityOf(pos);
        r.when = seenOf(pos);
        const QVariantList values = lazy ? rowValues(pos) : rows[pos];
        for (int i = 0; i < originColumns.size(); ++i)
            if (!originColumns[i].isEmpty()) {
                r.columns << originColumns[i];
                r.own << values.value(i);
            }
        return r;
    }

    // Nothing was written. The row read is gone: a table record set then stands on no row. Or it was
    // changed since it was read: the record set shows it as it is now, to be changed again.
    bool refused(Written why) {
        if (why == Written::Failed)
            return false;
        if (why == Written::Gone) {
            error = QStringLiteral("il record non esiste più");
            if (kind == Kind::Table) {
                ahead.clear();
                cur.state = Cursor::Deleted;
            } else {
                // Whatever holds its rowid now is another row: a large selection reads it as deleted.
                mark(pos, Gone);
                pages.clear();
                rowIndexValid = false;
            }
            return false;
        }
        const QString reason = why == Written::ChangedElsewhere
                                   ? QStringLiteral("il record è stato modificato da un altro programma dopo essere stato letto")
                                   : QStringLiteral("il record è stato modificato dopo essere stato letto");
        if (kind == Kind::Table) {
            ahead.clear();
            reloadCurrent();
        } else {
            refreshQueryRow(pos);
            ++version;
        }
        error = reason;
        return false;
    }

    // The texts of the last edit's columns, and of a removal.
    QList<int> updateCols;
    QString updateHead;
    Held updateWrite;
    QString removeHead;
    Held removeWrite;

    Written removeRead(Conn* c, const QString& target, const ReadRow& read) {
        if (removeHead.isEmpty()) {
            removeHead = QStringLiteral("DELETE FROM ") + quoteIdent(target);
            removeWrite.set(removeHead + QStringLiteral(" WHERE rowid = ?"));
        }
        return writeRead(c, target, removeHead, false, removeWrite, {}, read, [] {});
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
    QString found;
    runKept(connOf(db),
            QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE"),
            {tableName.trimmed()}, nullptr, [&](sqlite3_stmt* st) {
                found = columnValue(st, 0).toString();
                return false;
            });
    if (found.isEmpty()) {
        d.error = QStringLiteral("tabella inesistente: %1").arg(tableName);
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
                d.generated = d.generated || sqlite3_column_int(st, 1) != 0;
                return true;
            });
    d.setFields(names);
    d.setKeys({});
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

bool Recordset::isOpen() const { return d->open && !d->failed; }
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
    d->setKeys(keys);
    d->indexName = indexName;
    d->resetEdit();
    d->tableFirst(false);
    return true;
}

QString Recordset::index() const { return d->indexName; }

bool Recordset::seek(const QVariantList& key) {
    Impl& m = *d;
    m.resetEdit();
    m.noMatch = true;
    m.error.clear();
    if (m.kind != Kind::Table || !m.open || m.keys.isEmpty()) {
        m.error = QStringLiteral("nessun indice scelto per la ricerca");
        return false;
    }
    if (key.isEmpty() || key.size() > m.keys.size()) {
        m.error = QStringLiteral("chiave di ricerca non valida");
        return false;
    }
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
    m.failed = false;
    m.noMatch = false;
    return true;
}

bool Recordset::noMatch() const { return d->noMatch; }

bool Recordset::findFirst(const QString& criterion, const QVariantList& params) {
    d->resetEdit();
    d->noMatch = true;
    // A selection that failed part way keeps its reason: a search in part of it would not be one.
    if (!d->open || (d->kind == Kind::Query && d->failed))
        return false;
    d->error.clear();
    if (d->kind == Kind::Table) {
        std::deque<TableRow> got;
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

bool Recordset::findFirst(const std::function<bool(const Recordset&)>& test) {
    d->resetEdit();
    d->noMatch = true;
    if (!d->open || (d->kind == Kind::Query && d->failed))
        return false;
    d->error.clear();
    if (d->kind == Kind::Query) {
        const int oldPos = d->pos;
        const bool oldDeleted = d->posDeleted;
        d->posDeleted = false;
        for (int i = 0; d->reach(i); ++i) {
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
    const bool wasFailed = d->failed;
    d->tableFirst(false);
    while (d->cur.state == Cursor::On) {
        if (test(*this)) {
            d->noMatch = false;
            return true;
        }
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
    d->drain();
    d->pos = d->rowCount() == 0 ? 0 : d->rowCount() - 1;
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
    if (d->pos < d->rowCount())
        ++d->pos;
    d->reach(d->pos);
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
    if (d->kind == Kind::Query) {
        d->drain();
        return d->rowCount();
    }
    if (d->kind != Kind::Table || !d->open)
        return 0;
    int count = 0;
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
    if (d->edit != EditMode::None && d->pending.contains(column))
        return d->pending.value(column);
    if (d->edit == EditMode::Adding)
        return {};
    if (d->kind == Kind::Table)
        return d->cur.state == Cursor::On ? d->cur.values.value(column) : QVariant();
    return d->queryHasRow() ? d->queryValue(d->pos, column) : QVariant();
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
    if (d->kind == Kind::Query && !d->traced) {
        d->error = QStringLiteral("i record di questa interrogazione non sono modificabili");
        return false;
    }
    d->edit = EditMode::Editing;
    return true;
}

void Recordset::setValue(const QString& field, const QVariant& v) {
    if (d->edit == EditMode::None) {
        d->pendingError = QStringLiteral("il campo %1 non è in modifica").arg(field);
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
        m.error = QStringLiteral("nessun record nuovo o in modifica da salvare");
        return false;
    }
    const QString target = m.kind == Kind::Table ? m.table : m.originTable;
    if (target.isEmpty()) {
        m.error = QStringLiteral("i record di questa interrogazione non sono modificabili");
        m.resetEdit();
        return false;
    }
    Conn* c = m.conn();
    if (!c) {
        m.error = QStringLiteral("database non aperto");
        m.resetEdit();
        return false;
    }
    QList<int> cols(m.pending.columns.begin(), m.pending.columns.end());
    std::sort(cols.begin(), cols.end());
    QVariantList binds;
    binds.reserve(cols.size() + 1);
    for (int i : cols)
        binds << m.pending.value(i);
    const auto columnName = [&](int i) { return quoteIdent(m.kind == Kind::Table ? m.fields[i] : m.originColumns[i]); };
    QString err;
    if (m.edit == EditMode::Adding) {
        // A loop of additions sets the same fields each time: the text, and so the statement, is reused.
        if (m.insertSql.isEmpty() || m.insertCols != cols) {
            QStringList names;
            for (int i : cols)
                names << columnName(i);
            m.insertCols = cols;
            m.insertSql = QStringLiteral("INSERT INTO ") + quoteIdent(target);
            if (names.isEmpty())
                m.insertSql += QStringLiteral(" DEFAULT VALUES");
            else
                m.insertSql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                               QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
            m.insertStmt.reset();
        }
        if (!m.insertStmt || !m.insertStmt->st)
            m.insertStmt = kept(c, m.insertSql, &err);
        if (!m.insertStmt || !runStmt(c, *m.insertStmt, binds, &err, [](sqlite3_stmt*) { return true; })) {
            m.error = err;
            return false;
        }
        // A trigger may have kept the row from being added: the last rowid given out is then another row's.
        const bool added = sqlite3_changes(c->h) > 0;
        const qint64 rowid = sqlite3_last_insert_rowid(c->h);
        m.resetEdit();
        if (!added) {
            // Nothing to show: the table holds what it held.
        } else if (m.kind == Kind::Table) {
            // The row that was current stays current, as it was read: nothing is read again. The new
            // row takes its place in index order, which may be among the rows read ahead.
            m.ahead.clear();
            if (m.cur.state == Cursor::Before || m.cur.state == Cursor::After)
                m.setEnd(m.cur.state == Cursor::After, true);
        } else {
            // A row the selection holds whose rowid the new row took is gone; the new row is not.
            m.catchUp(c);
            c->table(m.originUtf8.constData()).watch(rowid);
            m.highestRead = std::max(m.highestRead, rowid);
            const bool atEnd = !m.posDeleted && m.pos >= m.rowCount();
            m.rowids << rowid;
            m.appended.push_back(c->seen(m.originUtf8.constData()));
            if (!m.marks.empty())
                m.marks.push_back(Impl::Kept);
            if (!m.lazy)
                m.rows << QVariantList(m.fields.size());
            else if (!m.extraColumns.isEmpty())
                m.extras << QVariantList(m.extraColumns.size());
            if (m.rowIndexValid)
                m.rowIndex.insert(rowid, int(m.rowids.size()) - 1);
            m.refreshQueryRow(int(m.rowids.size()) - 1);
            if (atEnd)
                m.pos = m.rowCount();
            ++m.version;
        }
        return true;
    }
    // Editing: the row read, and no row that has taken its rowid since.
    if (m.kind == Kind::Table ? m.cur.state != Cursor::On : !m.queryHasRow()) {
        m.error = QStringLiteral("nessun record corrente");
        m.resetEdit();
        return false;
    }
    const Impl::ReadRow read = m.currentRead(c);
    const Stamp before = m.kind == Kind::Table ? m.stamp() : Stamp();
    const QVariantList oldKey = m.kind == Kind::Table ? m.keyOf(m.cur.values) : QVariantList();
    // A loop of edits sets the same fields each time: the texts, and so the statement, are reused.
    if (m.updateHead.isEmpty() || m.updateCols != cols) {
        QStringList sets;
        for (int i : cols)
            sets << columnName(i) + QStringLiteral(" = ?");
        m.updateCols = cols;
        m.updateHead = cols.isEmpty() ? QStringLiteral("SELECT 1 FROM ") + quoteIdent(target)
                                      : QStringLiteral("UPDATE ") + quoteIdent(target) + QStringLiteral(" SET ") +
                                            sets.join(QStringLiteral(", "));
        m.updateWrite.set(m.updateHead + QStringLiteral(" WHERE rowid = ?"));
        QStringList names;
        for (int i : cols)
            names << columnName(i);
        if (!names.isEmpty())
            m.reread.set(QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                         quoteIdent(target) + QStringLiteral(" WHERE rowid = ?"));
    }
    // Read again, in the write's transaction: the engine may store a value otherwise than it was given (a
    // number given as text). When nothing but this write changed the table since the row's values were
    // read (no trigger changed a row either: the hook counts its changes), and no column is generated from
    // others, the columns written are all that can differ from them: only those are read again.
    bool readAgain = true;
    Stamp afterWrite;
    const Impl::Written written = m.writeRead(c, target, m.updateHead, cols.isEmpty(), m.updateWrite, binds, read, [&] {
        if (m.kind == Kind::Table) {
            afterWrite = m.stamp();
            const bool onlyThis =
                !cols.isEmpty() && !m.generated && m.cur.stamp == before && Impl::oneChange(before, afterWrite);
            readAgain = onlyThis ? m.rereadWritten() : m.reloadCurrent();
        } else {
            readAgain = m.refreshQueryRow(m.pos);
        }
    });
    if (written == Impl::Written::Failed)
        return false;
    m.resetEdit();
    if (written != Impl::Written::Done)
        return m.refused(written);
    if (!readAgain) {
        m.ahead.clear();
        m.error = QStringLiteral("il record non esiste più");
        return false;
    }
    if (m.kind == Kind::Table) {
        // A changed key moves the row elsewhere in the index; otherwise the walk goes on as read.
        if (m.keyOf(m.cur.values) == oldKey && !cols.isEmpty())
            m.aheadSurvives(before);
        else if (afterWrite != before)
            m.ahead.clear();
    } else {
        ++m.version;
    }
    return true;
}

void Recordset::cancelUpdate() { d->resetEdit(); }

bool Recordset::remove() {
    Impl& m = *d;
    m.resetEdit();
    if (m.kind == Kind::Table) {
        if (m.cur.state != Cursor::On) {
            m.error = QStringLiteral("nessun record corrente");
            return false;
        }
        Conn* c = m.conn();
        if (!c) {
            m.error = QStringLiteral("database non aperto");
            return false;
        }
        const Stamp before = m.stamp();
        const Impl::ReadRow read = m.currentRead(c);
        const Impl::Written removed = m.removeRead(c, m.table, read);
        if (removed != Impl::Written::Done)
            return m.refused(removed);
        // Keep the key and rowid: the next move continues from where the row was.
        m.cur.state = Cursor::Deleted;
        m.aheadSurvives(before);
        return true;
    }
    if (!m.queryHasRow()) {
        m.error = QStringLiteral("nessun record corrente");
        return false;
    }
    if (!m.traced) {
        m.error = QStringLiteral("i record di questa interrogazione non sono modificabili");
        return false;
    }
    Conn* c = m.conn();
    if (!c) {
        m.error = QStringLiteral("database non aperto");
        return false;
    }
    const Impl::ReadRow read = m.currentRead(c);
    const Impl::Written removed = m.removeRead(c, m.originTable, read);
    if (removed != Impl::Written::Done)
        return m.refused(removed);
    m.rowids.removeAt(m.pos);
    if (!m.marks.empty())
        m.marks.erase(m.marks.begin() + m.pos);
    if (m.pos < m.baseRows)
        --m.baseRows;
    else
        m.appended.erase(m.appended.begin() + (m.pos - m.baseRows));
    if (!m.lazy)
        m.rows.removeAt(m.pos);
    if (!m.extras.isEmpty())
        m.extras.removeAt(m.pos);
    m.clearPages();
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

QVariant Recordset::valueAt(int row, int column) const {
    if (d->kind != Kind::Query || column < 0 || column >= d->fields.size() || !d->reach(row))
        return {};
    return d->queryValue(row, column);
}

bool Recordset::moveTo(int row) {
    d->resetEdit();
    if (d->kind != Kind::Query || !d->reach(row))
        return false;
    d->pos = row;
    d->posDeleted = false;
    return true;
}
