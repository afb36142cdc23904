#pragma once
// A record set's own state and the work behind its calls: the table type's walk in index order
// (database_recordset_table.cpp), the query type's rows and the stream of a large selection
// (database_recordset_query.cpp), and changing the row read and no other (database_recordset_write.cpp).
#include "platform/database_internal.h"

#include <QSqlDatabase>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

namespace database::internal {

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

}  // namespace database::internal

struct Recordset::Impl final : Reader {
    QSqlDatabase db;
    Kind kind = Kind::None;
    bool open = false;
    // A read failed part way (a step error while moving on): the record set is not open until it is
    // positioned again (table type) or run again (query type); error says why.
    bool failed = false;
    // Why the last call failed (empty after a call that did not), and why the record set is not open while
    // it is not (isOpen() false), which lastError() gives when no later call failed.
    QString error;
    QString failure;
    void fresh() {
        if (!error.isEmpty())
            error.clear();
    }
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
    ~Impl();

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
    void dropFindTable();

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
    QString orderBy(bool reverse) const;
    void setKeys(const QList<KeyColumn>& k);
    QString beyond(const QVariantList& anchorKey, qint64 rowid, bool after, QVariantList& binds) const;
    QVariantList keyOf(const QVariantList& values) const;
    QString fetchText(const QString& where, bool reverse) const;
    bool fetch(const QString& where, QVariantList binds, bool reverse, int limit, std::deque<TableRow>& out);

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
    bool fetchWith(const QString& text, QVariantList binds, int limit, std::deque<TableRow>& out);
    template <typename Run>
    bool fetchRows(Run&& run, std::deque<TableRow>& out);
    void setOn(TableRow&& r, const Stamp& now);
    void setOn(TableRow&& r) { setOn(std::move(r), stamp()); }
    bool tableEmpty();
    void setEnd(bool atEnd, bool knownNotEmpty = false);

    Stamp stamp() const { return stampOf(conn(), tableUtf8.constData()); }
    void keepAhead(std::deque<TableRow>&& rows);

    // Whether the table changed once from `before` to `now`: only by this record set's own write.
    static bool oneChange(const Stamp& before, const Stamp& now) {
        return now.epoch == before.epoch && now.unseen == before.unseen && now.table == before.table + 1;
    }
    void aheadSurvives(const Stamp& before);
    void readFailed();
    void tableFirst(bool last);
    void tableStep(bool forward);

    // The columns of the last edit read again (see update()); false when the row is no longer there.
    Held reread;
    bool rereadWritten();

    // The current row read again by its rowid.
    Held reload;
    bool reloadCurrent();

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
    void catchUp(Conn* c) const;
    void judgeAll(Conn* c) const;
    QVariantList rowValues(int r) const;
    Page readPage(int page, const Stamp& now) const;
    void takeStreamRow();
    void stepStream();
    void startStream(Conn* c, StmtPtr s);
    void endStream();
    bool reach(int r);
    void drain() override;
    void publish() override;
    void disturb() override;
    void abandon() override { endStream(); }
    QVariant queryValue(int r, int column);

    // The statement's column origins, from the engine.
    struct Shape {
        QStringList names, tables;
    };
    bool describe(sqlite3_stmt* st, Shape& shape);
    QString tracedText(sqlite3* h, const QString& tableName, int columns) const;
    bool loadQuery();
    static bool rewritable(const QString& text);

    bool queryHasRow() const { return !posDeleted && pos >= 0 && pos < rowCount(); }
    bool buildFindTable();

    QVariantList currentValues() const {
        if (kind == Kind::Table)
            return cur.state == Cursor::On ? cur.values : QVariantList();
        return queryHasRow() ? rowValues(pos) : QVariantList();
    }
    bool refreshQueryRow(int r);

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
    template <typename Then>
    Written writeRead(Conn* c, const QString& target, const QString& head, bool look, Held& write, QVariantList binds,
                      const ReadRow& read, Then&& then);
    Written whyNot(Conn* c, const QString& target, const ReadRow& read, bool elsewhere, bool* ok, QString* err);

    // Where the columns of a unique index of `target` stand among `columns` (see whyNot), found once;
    // empty when no such index has all its columns there.
    QList<int> keyAt;
    bool keyKnown = false;
    QList<int> keyColumns(Conn* c, const QString& target, const QStringList& columns);
    ReadRow currentRead(Conn* c);
    bool refused(Written why);

    // The texts of the last edit's columns, and of a removal.
    QList<int> updateCols;
    QString updateHead;
    Held updateWrite;
    QString removeHead;
    Held removeWrite;
    bool removeIgnored = false;  // the last removal was one a trigger ignored
    Written removeRead(Conn* c, const QString& target, const ReadRow& read);
};
