#pragma once
// The SQLite layer's own internals, shared by its files (database_*.cpp, the record set's among them) and
// by no one else: the statements a connection keeps, how values are bound and read, what the program
// knows about each connection (its rowid log), and running a statement through all of it.
#include "platform/database.h"

#include <QByteArray>
#include <QHash>
#include <QLatin1StringView>
#include <QSet>
#include <QSqlError>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantList>
#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <sqlite3.h>

namespace database::internal {

QString quoteIdent(const QString& name);

// The engine's reason in the words the program shows (database_errors.cpp).
QString codeText(int code, const char* message);
QString reasonText(const QSqlError& e);
QString handleError(sqlite3* h, int code);

// Puts the vector unit back after Qt has looked for its SQL driver (see database_statements.cpp).
void settleVectorUnit();

sqlite3* sqliteHandle(const QSqlDatabase& db);

// What the engine said of a statement when it was prepared, when the statement steers a transaction:
// begins, commits or rolls back one, or begins, releases or rolls back to a savepoint (its name).
struct Steering {
    enum Kind : quint8 { None, Begin, Commit, Rollback, Savepoint, Release, RollbackTo } kind = None;
    QByteArray name;
};

// A statement kept by its connection. When the connection closes, st is finished and set to null, so
// a holder sees that it must ask again.
struct Stmt {
    sqlite3_stmt* st = nullptr;
    Steering steering;
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() {
        if (st)
            sqlite3_finalize(st);
    }
};
using StmtPtr = std::shared_ptr<Stmt>;

// A large query record set part way through its statement (see Recordset::Impl). Its connection lists
// it: before anything changes the database through this layer the reader reads the rest of its rowids
// (drain), so the rows of the selection stay the rows it had when it ran; a change the layer did not make
// (another driver on the same connection) only tells it that the row its statement stands on may have
// changed (disturb), after it has told the connection which rowids it has read so far (publish); a
// connection that goes away ends it (drain, or abandon when the connection is already gone).
struct Reader {
    virtual void drain() = 0;
    virtual void publish() = 0;
    virtual void disturb() = 0;
    virtual void abandon() = 0;

protected:
    ~Reader() = default;
};

// Readers listed by every connection together: the statements that change the database look at their
// connection's list only when there is one.
extern int g_readers;

// Connections this layer let go of (closed through it, or found replaced by another at the same address),
// counted: what a record set remembers of its connection holds while the count stays.
extern quint64 g_forgotten;

// Numbers the savepoints of transactions and the find tables of selections.
extern std::atomic<int> g_serial;

// One table as its connection's update hook sees it. The tables have no rowid alias, so once the row
// with the largest rowid is gone the engine gives that rowid to the next row added: a record set that
// still shows the old row would otherwise take the new one for it. Record sets tell the table the
// largest rowid they have read (`watched`); a row added at or below it may be taking a rowid a record
// set holds, and is written down, in runs of consecutive rowids, the last kRuns of them kept. Inside a
// transaction every row added is written down: a rollback takes it away again, and a record set that
// read it then holds a row that is no more.
struct TableLog {
    QByteArray name;
    quint64 changes = 0;  // every row change the hook saw
    qint64 watched = std::numeric_limits<qint64>::min();
    quint64 reused = 0;  // rowids written down, counted
    struct Run {
        qint64 first;  // rowid number `at + i` written down is `first + i`, for i < count
        quint64 at;
        quint64 count;
        quint64 tick, lastTick;  // the connection's tick at its first and last rowid
        quint64 stretch;         // runs never cross the bounds an undo may have (see Conn::stretch)
        bool moved;              // rows an UPDATE may have moved there from another rowid, not rows added
        bool inside;             // added inside a transaction
    };
    std::deque<Run> runs;
    quint64 born = 0;  // the tick from which the log holds every rowid added inside a transaction
    quint64 lost = 0;  // the last tick of the runs no longer kept
    static constexpr size_t kRuns = 256;

    void watch(qint64 rowid) {
        if (rowid > watched)
            watched = rowid;
    }
    void note(qint64 rowid, bool everything, quint64 tick, quint64 stretch, bool moved) {
        if (!everything && rowid > watched)
            return;
        ++reused;
        if (!runs.empty()) {
            Run& b = runs.back();
            if (b.stretch == stretch && b.moved == moved && b.inside == everything && b.first + qint64(b.count) == rowid) {
                ++b.count;
                b.lastTick = tick;
                return;
            }
        }
        runs.push_back(Run{rowid, reused - 1, 1, tick, tick, stretch, moved, everything});
        if (runs.size() > kRuns) {
            lost = std::max(lost, runs.front().lastTick);
            runs.pop_front();
        }
    }
    // Hands each run of rowids written down since the count stood at `since` to f(run, first, last);
    // false when some of them are no longer kept.
    template <typename F>
    bool since(quint64 since, F&& f) const {
        if (since >= reused)
            return true;
        for (const Run& r : runs) {
            if (r.at + r.count <= since)
                continue;
            const quint64 skip = since > r.at ? since - r.at : 0;
            f(r, r.first + qint64(skip), r.first + qint64(r.count) - 1);
        }
        return !runs.empty() && runs.front().at <= since;
    }
};

// When a record set read a row, in the terms that tell later whether that rowid still holds that row.
struct Seen {
    quint64 generation = ~quint64(0);  // the connection's table logs it was counted in
    quint64 reused = 0;                // the table's count of rowids written down
    qint64 others = -1;                // the changes other connections had made to the file (-1 unknown)
    quint64 tick = 0;                  // the connection's tick
    bool settled = true;               // nothing this connection had changed was uncommitted
};

// Whether the row a record set read at `seen` still stands at its rowid.
enum class Identity { Same, Gone, Unsure };

// What the log tells of a change made at a tick: kept, undone by a rollback, or not known.
enum class Fate { Kept, Undone, Unknown };

// What the log tells of the rows one record set read at one time, by rowid (see Conn::probe).
struct Probe {
    bool blind = false;      // the log cannot tell: every row must be checked by its values
    bool undone = false;     // read in a stretch since undone: rows made there before the read are gone
    bool madeKnown = true;   // ... and the log holds every row made there
    struct Span {
        qint64 first, last;
        bool gone;  // else unsure
    };
    std::vector<Span> spans;

    Identity of(qint64 rowid) const {
        if (blind)
            return Identity::Unsure;
        bool unsure = undone && !madeKnown;
        for (const Span& s : spans)
            if (rowid >= s.first && rowid <= s.last) {
                if (s.gone)
                    return Identity::Gone;
                unsure = true;
            }
        return unsure ? Identity::Unsure : Identity::Same;
    }
};

// What the program knows about one connection: its kept statements, and stamps that tell a reader
// whether a table may have changed since it last read it. Every row change is counted per table by
// the engine's update hook; a rollback moves the epoch; changes the hook does not see (a table emptied
// in one go) show as a difference between the connection's change count and the hook's.
//
// Time on the connection is its tick, which every row change the hook reports and every undo moves on.
// Whatever ends a transaction without committing it (a rollback however written, a rollback to a
// savepoint, a failed commit the engine rolls back) undoes a stretch of ticks: what the log learned in
// it is taken back, and a row read in it may have been one made there. Where the log cannot tell what
// was undone, the stretch is marked unknown and a change through a record set checks the row's values.
struct Conn {
    sqlite3* h = nullptr;
    // Opened by database::open, which finishes the kept statements before it closes the connection.
    // Statements are not kept on other connections: nothing would finish them before their close.
    bool managed = false;
    quint64 epoch = 0;
    quint64 generation = 0;  // moves when table logs are forgotten
    quint64 hooked = 0;
    std::vector<TableLog> tables;
    QHash<QString, StmtPtr> stmts;                // kept by their text
    QHash<sqlite3_stmt*, StmtPtr> owned;           // prepared statements of callers
    std::vector<Reader*> readers;                  // query record sets part way through their statements
    // The engine's count of other connections' changes ("PRAGMA data_version"), read when the file's
    // own data version (which also moves with this connection's commits) was othersAt, and when this
    // connection had ended `ends` transactions.
    qint64 others = -1;
    unsigned int othersAt = 0;
    quint64 ends = 0;
    quint64 othersEnds = 0;

    quint64 tick = 0;
    // Moves at every bound an undone stretch may have (a transaction or savepoint begun, a commit, an
    // undo), so that a run of rowids lies wholly inside or wholly outside every stretch.
    quint64 stretch = 0;
    quint64 committed = 0;  // every change up to this tick is committed or undone
    quint64 pruned = 0;     // the tick when table logs were last dropped to make room
    // A commit the hook announced, not yet known to have held: its tick, and the file's data version then
    // (which a commit that held moves).
    bool commitPending = false;
    quint64 commitTick = 0;
    unsigned int commitVersion = 0;
    bool commitVersionKnown = false;
    // The savepoints begun through this layer and still open, innermost last, with the tick they began at.
    struct Savepoint {
        QByteArray name;
        quint64 tick;
    };
    std::vector<Savepoint> savepoints;
    struct Undo {
        quint64 from, to;  // the changes made at ticks from + 1 to `to` were undone (certain) or may have been
        bool certain;
    };
    std::deque<Undo> undone;
    static constexpr size_t kUndone = 256;
    quint64 forgotten = 0;  // ticks up to this may lie in an undone stretch no longer kept
    quint64 undos = 0;      // undone stretches, counted
    // Tables (lower case) for which a statement was prepared that sets rowids: the update hook reports such
    // a move as a change in place, so every change of such a table makes the log unsure of its rowid.
    QSet<QByteArray> movable;
    Steering noted;  // what the engine said of the statement being prepared
    int preparing = 0;  // this layer is preparing a statement (else the engine's authorizer hears another driver's)
    // Another driver prepared a rollback to a savepoint, which the engine reports to no hook (see fate()).
    bool foreignUndo = false;
    // Another driver prepared a statement that begins, releases or rolls back to a savepoint: the engine's
    // stack of savepoints may hold savepoints `savepoints` does not, or lack some it holds, so which one a
    // rollback to a savepoint through this layer reaches is no longer known (see afterRun()).
    bool foreignSavepoints = false;

    // Each reader reads the rest of its rows and leaves the list.
    void drainReaders() {
        while (!readers.empty())
            readers.back()->drain();
    }
    TableLog& table(const char* name);
    void forgetLogs();

    bool dataVersion(unsigned int* version) const {
        return sqlite3_file_control(h, "main", SQLITE_FCNTL_DATA_VERSION, version) == SQLITE_OK;
    }
    void commitHeld();
    void settle();
    void undo(quint64 from, quint64 to, bool certain);
    Fate fate(quint64 at, quint64 before = std::numeric_limits<quint64>::max()) const;
    Fate fate(const TableLog::Run& r, quint64 before = std::numeric_limits<quint64>::max()) const;
    void rolledBack();
    void afterRun(bool ok, quint64 from, const Steering& steering, bool mayHaveUndone);

    // The changes other connections have made to the file, as this connection sees it now. Inside a
    // transaction it stays what it was when first asked (nothing another connection commits is seen
    // before the transaction ends); otherwise the file's data version, which costs next to nothing to
    // ask and moves whenever anything was committed, tells when the engine must be asked again. With
    // fresh, the engine is asked unless this connection holds the file (a read or write under way, which
    // brought the data version up to date when it began and lets no other program commit meanwhile).
    // An answer kept too long is only older than the rows read since, which makes a change through a
    // record set check the row's values: never the other way.
    qint64 othersNow(bool fresh);
    Seen seen(const char* tableName);
    Probe probe(const char* tableName, const Seen& s, quint64 lastTick);
    void finishKept(bool everything);
    void finishAll(bool connectionGone);
};

struct Stamp {
    quint64 epoch = ~quint64(0);
    quint64 table = 0;
    qint64 unseen = 0;
    bool operator==(const Stamp& o) const { return epoch == o.epoch && table == o.table && unseen == o.unseen; }
    bool operator!=(const Stamp& o) const { return !(*this == o); }
};

// The connections and the program's entries for them, their hooks, and the rowid log (database_log.cpp).
QHash<sqlite3*, Conn*>& connections();
Conn* connOf(sqlite3* h);
Conn* connOf(const QSqlDatabase& db);
bool mayUndo(sqlite3* h, sqlite3_stmt* st);
void beforeChange(sqlite3* h, sqlite3_stmt* st);
void forgetConnection(const QSqlDatabase& db);
Stamp stampOf(Conn* c, const char* table);

// Preparing, binding and reading statements (database_statements.cpp).
QLatin1StringView leadingWord(const QString& sql);
sqlite3_stmt* prepareRaw(sqlite3* h, const QString& sql, QString* error);
sqlite3_stmt* prepareRaw(Conn* c, const QString& sql, QString* error, Steering* steering);
StmtPtr kept(Conn* c, const QString& sql, QString* error);
int bindUtf8(sqlite3_stmt* st, int index, QStringView text, std::vector<std::string>* texts = nullptr);
bool bindRaw(sqlite3_stmt* st, int index, const QVariant& value, std::vector<std::string>* texts = nullptr);
bool bindList(sqlite3_stmt* st, const QVariantList& params, QString* error, std::vector<std::string>* texts = nullptr);
QVariantList rowValues(sqlite3_stmt* st);
QString columnCollation(sqlite3* h, const QString& dbName, const QString& table, const QString& column);

// A column of the current row as the Qt driver gives it: whole numbers as qlonglong, Null as a null
// text, so values read here and through a QSqlQuery compare alike.
inline QVariant columnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB: {
        const void* b = sqlite3_column_blob(st, i);
        return QByteArray(static_cast<const char*>(b), sqlite3_column_bytes(st, i));
    }
    default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return QString::fromUtf8(t, sqlite3_column_bytes(st, i));
    }
    }
}

// Runs a prepared statement to its end (or until onRow says stop), handing it each row.
template <typename F>
bool runStmt(Conn* c, const Stmt& s, const QVariantList& params, QString* error, F&& onRow) {
    sqlite3* h = c->h;
    sqlite3_stmt* st = s.st;
    bool ok = bindList(st, params, error);
    const bool steering = ok && mayUndo(h, st);
    if (ok)
        beforeChange(h, st);
    const quint64 from = c->tick;
    while (ok) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            if (!onRow(st))
                break;
            continue;
        }
        if (rc != SQLITE_DONE) {
            if (error)
                *error = handleError(h, rc);
            ok = false;
        }
        break;
    }
    sqlite3_reset(st);
    c->afterRun(ok, from, s.steering, steering);
    return ok;
}

// Runs a statement kept by the connection for its text.
template <typename F>
bool runKept(Conn* c, const QString& sql, const QVariantList& params, QString* error, F&& onRow) {
    if (!c) {
        if (error)
            *error = QStringLiteral("database non aperto");
        return false;
    }
    StmtPtr s;
    if (!leadingWord(sql).isEmpty()) {
        // Savepoint names change with every transaction: such texts are not worth keeping.
        s = std::make_shared<Stmt>();
        s->st = prepareRaw(c, sql, error, &s->steering);
    } else {
        s = kept(c, sql, error);
    }
    if (!s || !s->st)
        return false;
    return runStmt(c, *s, params, error, std::forward<F>(onRow));
}

}  // namespace database::internal

// The layer's own files name its internals without their namespace.
using namespace database::internal;
