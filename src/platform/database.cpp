#include "platform/database.h"

#include "platform/drive.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <QCoreApplication>
#include <QStringEncoder>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>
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
QString codeText(int code, const char* message);
QString reasonText(const QSqlError& e) {
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    const QString t = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return codeText(ok ? code : -1, t.trimmed().toUtf8().constData());
}

// Qt finds its SQL driver by reading the plugin folder, and on processors with wide vector registers that
// leaves their upper halves marked in use: from then on every plain SSE instruction of the thread pays a
// state transition, and a LIKE scan over the articles (strcspn) or a large copy runs at half speed. One
// vzeroupper puts the unit back; the compiled code keeps nothing in those halves (no AVX code is built).
__attribute__((noinline)) void settleVectorUnit() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        asm volatile("vzeroupper");
#endif
}

bool run(QSqlQuery& q, const QString& sql, const QVariantList& params, QString* error) {
    if (!q.prepare(sql)) {
        if (error)
            *error = reasonText(q.lastError());
        return false;
    }
    database::bindAll(q, params);
    settleVectorUnit();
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


// ---- statements prepared once per connection ----

QString codeText(int code, const char* message) {
    switch (code & 0xff) {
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
    // The engine's own words follow the Italian reason: they name the table or field at fault, which
    // whoever looks after the program needs.
    const QString detail = message && *message ? QString::fromUtf8(message).trimmed() : QString();
    QString why;
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        if (detail.contains(QLatin1String("UNIQUE")) || detail.contains(QLatin1String("PRIMARY KEY")))
            why = QStringLiteral("il dato è già presente nell'archivio");
        else if (detail.contains(QLatin1String("NOT NULL")))
            why = QStringLiteral("manca un dato obbligatorio");
        else if (detail.contains(QLatin1String("FOREIGN KEY")))
            why = QStringLiteral("il dato è collegato ad altri dati dell'archivio");
        else
            why = QStringLiteral("il dato non è accettato dall'archivio");
        break;
    case SQLITE_TOOBIG:
        why = QStringLiteral("il dato è troppo grande");
        break;
    case SQLITE_NOMEM:
        why = QStringLiteral("memoria insufficiente");
        break;
    case SQLITE_INTERRUPT:
        why = QStringLiteral("operazione interrotta");
        break;
    case SQLITE_MISMATCH:
        why = QStringLiteral("tipo di dato non valido");
        break;
    case SQLITE_SCHEMA:
        why = QStringLiteral("la struttura del database è cambiata durante l'operazione");
        break;
    default:
        if (detail.startsWith(QLatin1String("no such table")))
            why = QStringLiteral("tabella mancante nel database");
        else if (detail.startsWith(QLatin1String("no such column")) ||
                 detail.contains(QLatin1String("has no column named")))
            why = QStringLiteral("campo mancante nel database");
        else if (detail.contains(QLatin1String("database is locked")))
            return codeText(SQLITE_BUSY, nullptr);
        else if (detail.contains(QLatin1String("disk I/O error")))
            return codeText(SQLITE_IOERR, nullptr);
        else if (detail.contains(QLatin1String("readonly database")))
            return codeText(SQLITE_READONLY, nullptr);
        else if (detail.contains(QLatin1String("malformed")))
            return codeText(SQLITE_CORRUPT, nullptr);
        else if (detail.contains(QLatin1String("not a database")))
            return codeText(SQLITE_NOTADB, nullptr);
        else if (detail.contains(QLatin1String("database or disk is full")))
            return codeText(SQLITE_FULL, nullptr);
        else if (detail.contains(QLatin1String("unable to open database")))
            return codeText(SQLITE_CANTOPEN, nullptr);
        else
            why = QStringLiteral("errore del database");
    }
    return detail.isEmpty() ? why : why + QStringLiteral(" (") + detail + QLatin1Char(')');
}

QString handleError(sqlite3* h, int code) { return codeText(code, h ? sqlite3_errmsg(h) : nullptr); }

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
int g_readers = 0;

// Connections this layer let go of (closed through it, or found replaced by another at the same address),
// counted: what a record set remembers of its connection holds while the count stays.
quint64 g_forgotten = 0;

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

    // Each reader reads the rest of its rows and leaves the list.
    void drainReaders() {
        while (!readers.empty())
            readers.back()->drain();
    }

    TableLog& table(const char* name) {
        for (auto& t : tables)
            if (qstricmp(t.name.constData(), name) == 0)
                return t;
        if (tables.size() >= 256) {
            // Many short-lived tables (the find tables of queries) came and went: their counts start
            // afresh and the epoch moves, so no reader takes an old stamp for a current one. The tables
            // record sets have read keep their logs, unless there are too many of them as well.
            std::erase_if(tables, [](const TableLog& t) { return t.watched == std::numeric_limits<qint64>::min(); });
            ++epoch;
            pruned = tick;
            if (tables.size() >= 192) {
                tables.clear();
                ++generation;
            }
        }
        tables.push_back(TableLog{});
        tables.back().name = QByteArray(name);
        tables.back().born = pruned;
        return tables.back();
    }

    // Every log forgotten: no record set takes a rowid for the row it read without checking its values.
    void forgetLogs() {
        tables.clear();
        ++generation;
        ++epoch;
    }

    bool dataVersion(unsigned int* version) const {
        return sqlite3_file_control(h, "main", SQLITE_FCNTL_DATA_VERSION, version) == SQLITE_OK;
    }

    void commitHeld() {
        commitPending = false;
        committed = std::max(committed, commitTick);
        savepoints.clear();
    }

    // Settles a commit the hook announced: it held when its transaction ended, or when the file's data
    // version moved since (a transaction begun after it is under way); it failed, and its transaction
    // goes on, when neither. Asked before the log is read or written.
    void settle() {
        // A transaction that ended unseen (a read-only one committed by another driver) took its
        // savepoints with it.
        if (!savepoints.empty() && sqlite3_get_autocommit(h))
            savepoints.clear();
        if (!commitPending)
            return;
        if (sqlite3_get_autocommit(h)) {
            commitHeld();
            return;
        }
        unsigned int version = 0;
        const bool known = commitVersionKnown && dataVersion(&version);
        if (known && version == commitVersion) {
            commitPending = false;
            return;
        }
        if (!known)
            undo(committed, commitTick, false);
        commitHeld();
    }

    // The changes made after tick `from` up to `to` were undone, or may have been (not certain).
    void undo(quint64 from, quint64 to, bool certain) {
        if (to > from) {
            undone.push_back(Undo{from, to, certain});
            if (undone.size() > kUndone) {
                forgotten = std::max(forgotten, undone.front().to);
                undone.pop_front();
            }
            ++undos;
        }
        ++tick;
        ++stretch;
        ++epoch;
    }

    // What the log tells of a change made at tick `at`, from the undos made before tick `before` (all of
    // them by default).
    Fate fate(quint64 at, quint64 before = std::numeric_limits<quint64>::max()) const {
        Fate f = at <= forgotten ? Fate::Unknown : Fate::Kept;
        for (const Undo& u : undone)
            if (u.from < at && at <= u.to && u.to < before) {
                if (u.certain)
                    return Fate::Undone;
                f = Fate::Unknown;
            }
        return f;
    }

    // The same for a run of rowids written down. A rollback to a savepoint that another driver runs is
    // told to no one: once one has been prepared, a row added inside a transaction may have been taken
    // back unseen.
    Fate fate(const TableLog::Run& r, quint64 before = std::numeric_limits<quint64>::max()) const {
        const Fate f = fate(r.tick, before);
        return f == Fate::Kept && r.inside && foreignUndo ? Fate::Unknown : f;
    }

    // The transaction ended without being committed: everything since the last commit is undone (from
    // the commit the hook announced, when it held and this is a later transaction).
    void rolledBack() {
        quint64 from = committed;
        if (commitPending) {
            unsigned int version = 0;
            if (!commitVersionKnown || !dataVersion(&version))
                undo(committed, commitTick, false);
            if (!commitVersionKnown || version != commitVersion)
                from = commitTick;
            commitPending = false;
        }
        undo(from, tick, true);
        committed = tick;
        savepoints.clear();
    }

    // After a statement run through this layer: a commit it made held or failed; a failed statement
    // inside a transaction took back what it had changed (or part of it: the engine may keep what it had
    // done before the failure); a statement that steers the transaction moves the savepoints.
    // A commit announced before the statement (by another driver on the connection) is settled by the file's
    // data version like any other: the statement may have begun a transaction since, which does not make
    // the commit fail.
    void afterRun(bool ok, quint64 from, const Steering& steering, bool mayHaveUndone) {
        settle();
        if (!ok) {
            if (!sqlite3_get_autocommit(h) && tick > from)
                undo(from, tick, false);
            return;
        }
        switch (steering.kind) {
        case Steering::Begin:
            savepoints.clear();
            ++stretch;
            break;
        case Steering::Savepoint:
            ++stretch;
            savepoints.push_back(Savepoint{steering.name, tick});
            break;
        case Steering::Release:
            for (size_t i = savepoints.size(); i-- > 0;)
                if (qstricmp(savepoints[i].name.constData(), steering.name.constData()) == 0) {
                    savepoints.resize(i);
                    break;
                }
            break;
        case Steering::RollbackTo: {
            size_t i = savepoints.size();
            while (i-- > 0 && qstricmp(savepoints[i].name.constData(), steering.name.constData()) != 0) {
            }
            if (i < savepoints.size()) {
                savepoints.resize(i + 1);
                undo(savepoints[i].tick, tick, true);
            } else {
                // A savepoint begun elsewhere: how far back the engine went is not known.
                undo(committed, tick, false);
            }
            break;
        }
        case Steering::Commit:
        case Steering::Rollback:
            if (sqlite3_get_autocommit(h))
                savepoints.clear();
            break;
        case Steering::None:
            // Steering the engine did not name: what record sets read ahead may be gone.
            if (mayHaveUndone && !sqlite3_get_autocommit(h))
                ++epoch;
            break;
        }
    }

    // The changes other connections have made to the file, as this connection sees it now. Inside a
    // transaction it stays what it was when first asked (nothing another connection commits is seen
    // before the transaction ends); otherwise the file's data version, which costs next to nothing to
    // ask and moves whenever anything was committed, tells when the engine must be asked again. With
    // fresh, the engine is asked unless this connection holds the file (a read or write under way, which
    // brought the data version up to date when it began and lets no other program commit meanwhile).
    // An answer kept too long is only older than the rows read since, which makes a change through a
    // record set check the row's values: never the other way.
    qint64 othersNow(bool fresh);

    Seen seen(const char* tableName) {
        settle();
        Seen s;
        s.others = othersNow(false);
        s.generation = generation;
        s.reused = table(tableName).reused;
        s.tick = tick;
        s.settled = tick == committed;
        return s;
    }

    // What this connection's log tells of the rows a record set read at `s` (and on, up to `lastTick`,
    // for a selection read as it moves on): a row is gone when a row was added at its rowid since and
    // that was not undone, or when it was read in a stretch since undone and had been added there; the
    // log is unsure of a row when it cannot tell (forgotten, too long ago, a row moved there, a stretch
    // whose undoing is not known). Changes other connections made are not in it (see Seen::others).
    Probe probe(const char* tableName, const Seen& s, quint64 lastTick) {
        settle();
        Probe p;
        if (s.generation != generation) {
            p.blind = true;
            return p;
        }
        const TableLog& t = table(tableName);
        const bool whole = t.since(s.reused, [&](const TableLog::Run& r, qint64 first, qint64 last) {
            const Fate f = fate(r);
            if (f != Fate::Undone)
                p.spans.push_back(Probe::Span{first, last, f == Fate::Kept && !r.moved});
        });
        if (!whole)
            p.blind = true;
        if (p.blind || s.settled)
            return p;
        // Read inside a transaction where a rollback to a savepoint may have gone unseen: the row read may
        // have been one added there and taken back since.
        if (foreignUndo) {
            p.blind = true;
            return p;
        }
        quint64 from = std::numeric_limits<quint64>::max();
        bool certain = s.tick > forgotten;
        for (const Undo& u : undone)
            if (u.from < std::max(lastTick, s.tick) && u.to >= s.tick) {
                from = std::min(from, u.from);
                certain = certain && u.certain;
            }
        if (!certain) {
            p.blind = true;
            return p;
        }
        if (from == std::numeric_limits<quint64>::max())
            return p;
        p.undone = true;
        p.madeKnown = t.born <= from && t.lost <= from;
        for (const TableLog::Run& r : t.runs) {
            if (r.at >= s.reused)
                break;
            if (r.tick <= from)
                continue;
            // Rows made there that an earlier undo (a rollback to a savepoint) had taken back when the
            // record set read: the rows it read at those rowids were others, brought back or made later.
            const Fate then = fate(r, s.tick);
            if (then == Fate::Undone)
                continue;
            const quint64 before = std::min(r.count, s.reused - r.at);
            p.spans.push_back(Probe::Span{r.first, r.first + qint64(before) - 1, !r.moved && then == Fate::Kept});
        }
        return p;
    }

    // Finishes the kept statements nobody is running at the moment (all of them with everything).
    void finishKept(bool everything) {
        for (auto it = stmts.begin(); it != stmts.end();) {
            const StmtPtr& s = *it;
            if (!everything && s.use_count() > 1) {
                ++it;
                continue;
            }
            if (s->st)
                sqlite3_finalize(s->st);
            s->st = nullptr;
            it = stmts.erase(it);
        }
    }

    // Before the connection closes (its readers drain) or once it is known to be gone (they stop).
    void finishAll(bool connectionGone) {
        while (!readers.empty()) {
            if (connectionGone)
                readers.back()->abandon();
            else
                readers.back()->drain();
        }
        finishKept(true);
        for (const StmtPtr& s : std::as_const(owned)) {
            if (s->st)
                sqlite3_finalize(s->st);
            s->st = nullptr;
        }
        owned.clear();
    }
};

struct Stamp {
    quint64 epoch = ~quint64(0);
    quint64 table = 0;
    qint64 unseen = 0;
    bool operator==(const Stamp& o) const { return epoch == o.epoch && table == o.table && unseen == o.unseen; }
    bool operator!=(const Stamp& o) const { return !(*this == o); }
};

QHash<sqlite3*, Conn*>& connections() {
    static QHash<sqlite3*, Conn*> all;
    return all;
}

void onUpdate(void* p, int op, const char*, const char* table, sqlite3_int64 rowid) {
    Conn* c = static_cast<Conn*>(p);
    c->settle();
    ++c->hooked;
    // A selection part way through its statement watches the rowids it has read so far.
    for (Reader* r : c->readers)
        r->publish();
    TableLog& t = c->table(table);
    ++c->tick;
    ++t.changes;
    if (op == SQLITE_INSERT)
        t.note(rowid, !sqlite3_get_autocommit(c->h), c->tick, c->stretch, false);
    else if (op == SQLITE_UPDATE && !c->movable.isEmpty() && c->movable.contains(QByteArray(table).toLower()))
        t.note(rowid, !sqlite3_get_autocommit(c->h), c->tick, c->stretch, true);
    for (Reader* r : c->readers)
        r->disturb();
}

int onCommit(void* p) {
    Conn* c = static_cast<Conn*>(p);
    c->settle();
    ++c->ends;
    c->commitPending = true;
    c->commitTick = c->tick;
    c->commitVersionKnown = c->dataVersion(&c->commitVersion);
    ++c->stretch;
    return 0;  // the commit goes ahead
}

void onRollback(void* p) {
    Conn* c = static_cast<Conn*>(p);
    ++c->epoch;
    ++c->ends;
    c->rolledBack();
    for (Reader* r : c->readers)
        r->disturb();
}

// The engine asks before it prepares a statement: what it says of the statement is noted here. Setting
// a rowid is the one change the update hook reports as made in place while the row moves; VACUUM copies
// every table into "vacuum_db" and may number the rows anew.
int onAuthorize(void* p, int action, const char* a, const char* b, const char* dbName, const char*) {
    Conn* c = static_cast<Conn*>(p);
    switch (action) {
    case SQLITE_UPDATE:
        if (a && b && qstricmp(b, "ROWID") == 0)
            c->movable.insert(QByteArray(a).toLower());
        break;
    case SQLITE_INSERT:
        if (dbName && qstrcmp(dbName, "vacuum_db") == 0)
            c->forgetLogs();
        break;
    case SQLITE_TRANSACTION:
        c->noted.kind = qstrcmp(a, "BEGIN") == 0    ? Steering::Begin
                        : qstrcmp(a, "COMMIT") == 0 ? Steering::Commit
                                                    : Steering::Rollback;
        c->noted.name.clear();
        break;
    case SQLITE_SAVEPOINT:
        c->noted.kind = qstrcmp(a, "BEGIN") == 0     ? Steering::Savepoint
                        : qstrcmp(a, "RELEASE") == 0 ? Steering::Release
                                                     : Steering::RollbackTo;
        c->noted.name = QByteArray(b);
        if (c->noted.kind == Steering::RollbackTo && !c->preparing) {
            // When it runs is not told: what was read and added inside transactions is judged anew, by values
            // where the log cannot tell.
            c->foreignUndo = true;
            ++c->undos;
            ++c->epoch;
        }
        break;
    default:
        break;
    }
    return SQLITE_OK;
}

void setHooks(sqlite3* h, Conn* c) {
    sqlite3_update_hook(h, onUpdate, c);
    sqlite3_rollback_hook(h, onRollback, c);
    sqlite3_commit_hook(h, onCommit, c);
    sqlite3_set_authorizer(h, onAuthorize, c);
}

Conn* connOf(sqlite3* h) {
    if (!h)
        return nullptr;
    auto& all = connections();
    const auto it = all.constFind(h);
    if (it != all.cend()) {
        Conn* c = *it;
        // Setting the hook again costs next to nothing and tells whether this is still the connection
        // the entry was made for: a connection closed elsewhere and a new one at the same address
        // would not carry it.
        if (sqlite3_update_hook(h, onUpdate, c) == c)
            return c;
        ++g_forgotten;
        c->finishAll(true);
        c->tables.clear();
        ++c->generation;
        c->others = -1;
        c->hooked = 0;
        c->managed = false;
        ++c->epoch;
        c->commitPending = false;
        c->savepoints.clear();
        c->movable.clear();
        c->committed = ++c->tick;
        ++c->stretch;
        setHooks(h, c);
        return c;
    }
    Conn* c = new Conn;
    c->h = h;
    setHooks(h, c);
    all.insert(h, c);
    return c;
}

Conn* connOf(const QSqlDatabase& db) { return db.isOpen() ? connOf(sqliteHandle(db)) : nullptr; }

// Whether a statement, run now, may undo changes: it steers a transaction that is open (ROLLBACK and
// ROLLBACK TO however written, but also RELEASE, COMMIT, a nested SAVEPOINT). The engine tells such a
// statement by itself: it neither writes nor gives rows. Its text is not read here, so no spelling,
// comment or case hides a rollback.
bool mayUndo(sqlite3* h, sqlite3_stmt* st) {
    return sqlite3_stmt_readonly(st) && sqlite3_column_count(st) == 0 && !sqlite3_get_autocommit(h);
}

// Before a statement changes the database (or may roll a change back), the query record sets part way
// through their statements on its connection read the rest of their rows.
void beforeChange(sqlite3* h, sqlite3_stmt* st) {
    if (g_readers == 0)
        return;
    const auto it = connections().constFind(h);
    if (it == connections().cend() || (*it)->readers.empty())
        return;
    if (sqlite3_stmt_readonly(st) && !mayUndo(h, st))
        return;
    (*it)->drainReaders();
}

// Before a connection closes: its kept statements are finished (the engine will not close a
// connection that still has statements) and its hooks removed.
void forgetConnection(const QSqlDatabase& db) {
    sqlite3* h = sqliteHandle(db);
    if (!h)
        return;
    Conn* c = connections().take(h);
    if (!c)
        return;
    ++g_forgotten;
    c->finishAll(false);
    sqlite3_update_hook(h, nullptr, nullptr);
    sqlite3_rollback_hook(h, nullptr, nullptr);
    sqlite3_commit_hook(h, nullptr, nullptr);
    sqlite3_set_authorizer(h, nullptr, nullptr);
    delete c;
}

Stamp stampOf(Conn* c, const char* table) {
    Stamp s;
    if (!c)
        return s;
    s.epoch = c->epoch;
    s.table = c->table(table).changes;
    s.unseen = qint64(sqlite3_total_changes64(c->h)) - qint64(c->hooked);
    return s;
}

// The first word of a statement, lower-cased, when it is one of the few that matter here.
QLatin1StringView leadingWord(const QString& sql) {
    int i = 0;
    while (i < sql.size() && sql[i].isSpace())
        ++i;
    if (i >= sql.size())
        return {};
    // Nearly every statement starts with SELECT, INSERT, UPDATE or DELETE: decided on one letter.
    switch (sql[i].toLower().unicode()) {
    case 's': case 'r': case 'b': case 'c': case 'e':
        break;
    default:
        return {};
    }
    static const char* const words[] = {"savepoint", "release", "rollback", "begin", "commit", "end"};
    for (const char* w : words) {
        const int n = int(qstrlen(w));
        if (sql.size() - i >= n && QStringView(sql).mid(i, n).compare(QLatin1StringView(w), Qt::CaseInsensitive) == 0 &&
            (sql.size() - i == n || !sql[i + n].isLetterOrNumber()))
            return QLatin1StringView(w);
    }
    return {};
}

sqlite3_stmt* prepareRaw(sqlite3* h, const QString& sql, QString* error) {
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, &tail);
    if (rc != SQLITE_OK) {
        if (error)
            *error = handleError(h, rc);
        sqlite3_finalize(st);
        return nullptr;
    }
    if (tail && QByteArray(tail).trimmed().size() > 0 && QByteArray(tail).trimmed() != ";") {
        if (error)
            *error = QStringLiteral("una sola istruzione per volta");
        sqlite3_finalize(st);
        return nullptr;
    }
    if (!st && error)
        *error = QStringLiteral("istruzione vuota");
    return st;
}

// The same, with what the engine said of the statement as it prepared it.
sqlite3_stmt* prepareRaw(Conn* c, const QString& sql, QString* error, Steering* steering) {
    c->noted = Steering{};
    ++c->preparing;
    sqlite3_stmt* st = prepareRaw(c->h, sql, error);
    --c->preparing;
    *steering = st ? c->noted : Steering{};
    return st;
}

// The connection's statement for that text, prepared on first use.
StmtPtr kept(Conn* c, const QString& sql, QString* error) {
    if (c->managed) {
        const auto it = c->stmts.constFind(sql);
        if (it != c->stmts.cend())
            return *it;
    }
    auto s = std::make_shared<Stmt>();
    s->st = prepareRaw(c, sql, error, &s->steering);
    if (!s->st)
        return nullptr;
    if (!c->managed)
        return s;  // finished when the caller lets it go
    // Texts built from changing parts would otherwise pile up.
    if (c->stmts.size() >= 512)
        c->finishKept(false);
    c->stmts.insert(sql, s);
    return s;
}

// Text is handed to the engine in the database's own encoding (UTF-8): otherwise the engine converts it
// itself, allocating anew for every value bound. A statement kept for bulk work gives a buffer of its own
// to each placeholder (texts, placeholder 1 first), which the engine reads as it stands until the next
// value is bound there; otherwise the text is written into a buffer the engine copies.
int bindUtf8(sqlite3_stmt* st, int index, QStringView text, std::vector<std::string>* texts = nullptr) {
    QStringEncoder utf8(QStringEncoder::Utf8);
    const qsizetype space = utf8.requiredSpace(text.size());
    if (texts && index >= 1 && size_t(index) <= texts->size()) {
        std::string& kept = (*texts)[size_t(index - 1)];
        kept.resize(size_t(space));
        const char* end = utf8.appendToBuffer(kept.data(), text);
        kept.resize(size_t(end - kept.data()));
        return sqlite3_bind_text(st, index, kept.data(), int(kept.size()), SQLITE_STATIC);
    }
    thread_local QByteArray buffer;
    if (buffer.size() < space)
        buffer.resize(space);
    const char* end = utf8.appendToBuffer(buffer.data(), text);
    return sqlite3_bind_text(st, index, buffer.constData(), int(end - buffer.constData()), SQLITE_TRANSIENT);
}

bool bindRaw(sqlite3_stmt* st, int index, const QVariant& value, std::vector<std::string>* texts = nullptr) {
    // The common kinds are bound as they come; the others are first turned into what is stored.
    switch (value.typeId()) {
    case QMetaType::QString: {
        if (value.isNull())
            break;
        // A null QString is still text: empty, never Null.
        return bindUtf8(st, index, value.toString(), texts) == SQLITE_OK;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(st, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
        return sqlite3_bind_double(st, index, value.toDouble()) == SQLITE_OK;
    default:
        break;
    }
    const QVariant v = database::bindable(value);
    int rc;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(st, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Long:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(st, index, v.toLongLong());
            break;
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(st, index, qint64(v.toULongLong()));
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(st, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(st, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            rc = bindUtf8(st, index, v.toString(), texts);
            break;
        }
    }
    return rc == SQLITE_OK;
}

bool bindList(sqlite3_stmt* st, const QVariantList& params, QString* error, std::vector<std::string>* texts = nullptr) {
    sqlite3_reset(st);
    if (params.size() != sqlite3_bind_parameter_count(st)) {
        if (error)
            *error = QStringLiteral("numero dei valori diverso da quello dei segnaposto");
        return false;
    }
    for (int i = 0; i < params.size(); ++i)
        if (!bindRaw(st, i + 1, params[i], texts)) {
            if (error)
                *error = handleError(sqlite3_db_handle(st), sqlite3_errcode(sqlite3_db_handle(st)));
            return false;
        }
    return true;
}

// A column of the current row as the Qt driver gives it: whole numbers as qlonglong, Null as a null
// text, so values read here and through a QSqlQuery compare alike.
QVariant columnValue(sqlite3_stmt* st, int i) {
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

// The current row's values in column order.
QVariantList rowValues(sqlite3_stmt* st) {
    const int n = sqlite3_column_count(st);
    QVariantList row;
    row.reserve(n);
    for (int i = 0; i < n; ++i)
        row.append(columnValue(st, i));
    return row;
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

qint64 Conn::othersNow(bool fresh) {
    if (!fresh && others >= 0 && othersEnds == ends && !sqlite3_get_autocommit(h))
        return others;
    unsigned int version = 0;
    const bool known = dataVersion(&version);
    if (known && others >= 0 && version == othersAt && (!fresh || sqlite3_txn_state(h, "main") != SQLITE_TXN_NONE))
        return others;
    others = -1;
    runKept(this, QStringLiteral("PRAGMA data_version"), {}, nullptr, [&](sqlite3_stmt* st) {
        others = sqlite3_column_int64(st, 0);
        return false;
    });
    // Asking read the file, which may have moved the data version: the answer belongs to the new one.
    if (!known || !dataVersion(&othersAt))
        others = -1;
    othersEnds = ends;
    return others;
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
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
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

void bindAll(QSqlQuery& q, const QVariantList& params) {
    for (const QVariant& p : params)
        q.addBindValue(bindable(p));
}

QString errorText(const QSqlQuery& q) { return reasonText(q.lastError()); }

namespace {
// Logical path -> real path and connection name, so that opening a file again costs a look-up and
// one check that the file is still there, not a walk through the folders.
struct Known {
    QString real;
    QString name;
};
QHash<QString, Known>& knownPaths() {
    static QHash<QString, Known> known;
    return known;
}

void closeConnection(const QString& name) {
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        forgetConnection(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
}  // namespace

QSqlDatabase open(const QString& logicalPath, QString* error, bool mustExist) {
    const QString key = drive::root() + QChar(0) + logicalPath;
    {
        const auto k = knownPaths().constFind(key);
        if (k != knownPaths().cend() && QSqlDatabase::contains(k->name)) {
            QSqlDatabase db = QSqlDatabase::database(k->name, false);
            if (db.isOpen() && QFileInfo::exists(k->real))
                return db;
        }
    }
    const QString real = drive::realPath(logicalPath);
    const QString name = connectionName(real);
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("Impossibile aprire il database %1: %2").arg(logicalPath, reason);
        return QSqlDatabase();
    };
    const bool fileExists = QFileInfo(real).isFile();
    if (QSqlDatabase::contains(name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen() && fileExists) {
                knownPaths().insert(key, Known{real, name});
                return db;
            }
        }
        // The file went away (deleted, restored from a backup): start afresh.
        closeConnection(name);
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
        settleVectorUnit();
        db.setDatabaseName(real);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (db.open()) {
            // Opening never reads the file; a first read tells a database from any other file and
            // finds a lock held by another program now rather than at the first real use.
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA schema_version")) && q.next()) {
                q.finish();
                knownPaths().insert(key, Known{real, name});
                if (Conn* c = connOf(db))
                    c->managed = true;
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
    for (auto it = knownPaths().begin(); it != knownPaths().end();)
        it = it->name == name ? knownPaths().erase(it) : std::next(it);
    if (!QSqlDatabase::contains(name))
        return;
    closeConnection(name);
}

void closeAll() {
    knownPaths().clear();
    const QStringList names = QSqlDatabase::connectionNames();
    for (const QString& name : names) {
        if (!name.startsWith(kPrefix))
            continue;
        closeConnection(name);
    }
}

QString engineReason(sqlite3* h, int code) {
    if (!h)
        return codeText(SQLITE_NOMEM, nullptr);
    // The handle's words belong to its last failure only.
    const QString words = sqlite3_errcode(h) != SQLITE_OK ? QString::fromUtf8(sqlite3_errmsg(h)).trimmed() : QString();
    const QString reason = codeText(code, words.isEmpty() ? nullptr : sqlite3_errmsg(h));
    return words.isEmpty() || reason.contains(words) ? reason : reason + QStringLiteral(" (") + words + QLatin1Char(')');
}

sqlite3* handle(const QSqlDatabase& db) { return sqliteHandle(db); }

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
    return runKept(connOf(db), sql, params, error, [](sqlite3_stmt*) { return true; });
}

bool readRow(QSqlDatabase db, const QString& sql, const QVariantList& params, QVariantList* row, QString* error) {
    row->clear();
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("database non aperto");
        return false;
    }
    return runKept(connOf(db), sql, params, error, [row](sqlite3_stmt* st) {
        *row = rowValues(st);
        return false;
    });
}

bool readRows(QSqlDatabase db, const QString& sql, const QVariantList& params, QList<QVariantList>* rows, QStringList* names,
              QString* error) {
    rows->clear();
    if (names)
        names->clear();
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("database non aperto");
        return false;
    }
    Conn* c = connOf(db);
    const auto nameColumns = [names](sqlite3_stmt* st) {
        for (int i = 0, n = sqlite3_column_count(st); i < n; ++i)
            names->append(QString::fromUtf8(sqlite3_column_name(st, i)));
    };
    const bool ok = runKept(c, sql, params, error, [&](sqlite3_stmt* st) {
        if (names && rows->isEmpty())
            nameColumns(st);
        rows->append(rowValues(st));
        return true;
    });
    if (!ok) {
        rows->clear();
        return false;
    }
    if (names && rows->isEmpty()) {
        // No row to name them: the statement kept for the text still knows its columns.
        const StmtPtr s = kept(c, sql, error);
        if (!s)
            return false;
        nameColumns(s->st);
    }
    return true;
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

bool setModelQuery(QSqlQueryModel* model, QSqlDatabase db, const QString& sql, const QVariantList& params, QString* error) {
    QSqlQuery q(db);
    q.setForwardOnly(false);
    QString err;
    if (!db.isOpen()) {
        err = QStringLiteral("database non aperto");
    } else if (run(q, sql, params, &err)) {
        model->setQuery(std::move(q));
        if (!model->lastError().isValid())
            return true;
        err = reasonText(model->lastError());
    }
    if (error)
        *error = err;
    model->clear();
    return false;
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
    sqlite3* h = sqliteHandle(db_);
    outermost_ = h && sqlite3_get_autocommit(h) != 0;
    active_ = db_.isOpen() && exec(db_, QStringLiteral("SAVEPOINT ") + name_);
}

Transaction::~Transaction() {
    if (!active_)
        return;
    // The outermost one ends the engine's transaction outright. Rolling back to the savepoint and then
    // releasing it would commit an empty transaction: the file written again, and on a full or busy
    // disk the transaction left open, so that every later change would be lost at the close.
    if (outermost_ && exec(db_, QStringLiteral("ROLLBACK")))
        return;
    exec(db_, QStringLiteral("ROLLBACK TO ") + name_);
    exec(db_, QStringLiteral("RELEASE ") + name_);
}

bool Transaction::commit(QString* error) {
    if (!active_) {
        if (error)
            *error = QStringLiteral("nessuna transazione aperta");
        return false;
    }
    if (!exec(db_, QStringLiteral("RELEASE ") + name_, {}, error))
        return false;
    active_ = false;
    return true;
}

struct Statement::Impl {
    QSqlDatabase db;
    sqlite3* h = nullptr;
    Conn* conn = nullptr;  // lives while the statement does: the connection finishes it before it goes
    // Shared with the connection's list, so closing the connection finishes it.
    StmtPtr stmt;
    QString sql;
    QString error;
    bool pendingRow = false;
    bool onRow = false;
    int changes = 0;
    // The UTF-8 of the texts bound, one buffer per placeholder, reused row after row.
    std::vector<std::string> texts;

    sqlite3_stmt* st() const { return stmt ? stmt->st : nullptr; }
    // Ready for a new value: a selection under way is ended first.
    bool readyToBind() {
        if (!st())
            return false;
        if (onRow || pendingRow) {
            sqlite3_reset(st());
            pendingRow = onRow = false;
        }
        return true;
    }
    bool bound(int rc) {
        if (rc != SQLITE_OK)
            error = handleError(h, sqlite3_errcode(h));
        return rc == SQLITE_OK;
    }
    // A column of the current row.
    bool readable(int column) const {
        return st() && (onRow || pendingRow) && column >= 0 && column < sqlite3_column_count(st());
    }
};

Statement::Statement() : d(std::make_unique<Impl>()) {}

Statement::Statement(QSqlDatabase db, const QString& sql) : d(std::make_unique<Impl>()) {
    d->db = db;
    d->sql = sql;
    Conn* c = connOf(db);
    if (!c) {
        d->error = QStringLiteral("database non aperto");
        return;
    }
    d->h = c->h;
    d->conn = c;
    auto s = std::make_shared<Stmt>();
    s->st = prepareRaw(c, sql, &d->error, &s->steering);
    if (!s->st)
        return;
    sqlite3_stmt* st = s->st;
    d->stmt = std::move(s);
    d->texts.resize(size_t(sqlite3_bind_parameter_count(st)));
    // Listed with the connection, so the connection finishes it when it closes, whatever the holder does.
    c->owned.insert(st, d->stmt);
}

Statement::~Statement() {
    if (!d || !d->stmt || !d->stmt->st)
        return;
    sqlite3_stmt* st = d->stmt->st;
    if (Conn* c = connections().value(d->h))
        c->owned.remove(st);
    sqlite3_finalize(st);
    d->stmt->st = nullptr;
}

Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        Statement old(std::move(*this));
        d = std::move(o.d);
    }
    return *this;
}

bool Statement::isValid() const { return d && d->st(); }
QString Statement::lastError() const { return d ? d->error : QString(); }
int Statement::parameterCount() const { return isValid() ? sqlite3_bind_parameter_count(d->st()) : 0; }

bool Statement::bind(int index, const QVariant& value) {
    return d && d->readyToBind() && d->bound(bindRaw(d->st(), index + 1, value, &d->texts) ? SQLITE_OK : SQLITE_ERROR);
}

bool Statement::bind(const QVariantList& values) {
    if (!isValid())
        return false;
    reset();
    return bindList(d->st(), values, &d->error, &d->texts);
}

// The typed binds store what bindRaw() stores for a QVariant of the same kind.
bool Statement::bindInt64(int index, qint64 value) {
    return d && d->readyToBind() && d->bound(sqlite3_bind_int64(d->st(), index + 1, value));
}

bool Statement::bindDouble(int index, double value) {
    return d && d->readyToBind() && d->bound(sqlite3_bind_double(d->st(), index + 1, value));
}

bool Statement::bindText(int index, const QString& value) {
    // A null QString is still text: empty, never Null.
    return bindText(index, QStringView(value));
}

bool Statement::bindText(int index, QStringView value) {
    return d && d->readyToBind() && d->bound(bindUtf8(d->st(), index + 1, value, &d->texts));
}

bool Statement::bindDate(int index, const QDate& value) {
    if (value.isValid())
        return bindText(index, value.toString(QStringLiteral("yyyy-MM-dd")));
    return bind(index, QVariant(value));
}

bool Statement::bindNull(int index) { return d && d->readyToBind() && d->bound(sqlite3_bind_null(d->st(), index + 1)); }

bool Statement::exec(const QVariantList& values) { return bind(values) && exec(); }

bool Statement::exec() {
    if (!isValid()) {
        if (d && d->error.isEmpty())
            d->error = QStringLiteral("istruzione non preparata");
        return false;
    }
    sqlite3_stmt* st = d->st();
    sqlite3_reset(st);
    d->pendingRow = d->onRow = false;
    d->changes = 0;
    // What the last run left: after a run that read to its end, an empty lastError() says every row came.
    d->error.clear();
    const bool steering = mayUndo(d->h, st);
    beforeChange(d->h, st);
    const quint64 from = d->conn->tick;
    const auto failed = [&](int rc) {
        d->error = handleError(d->h, rc);
        sqlite3_reset(st);
        d->conn->afterRun(false, from, d->stmt->steering, steering);
        return false;
    };
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_count(st) > 0) {
            d->pendingRow = true;
            return true;
        }
        // A statement that yields rows without columns: run it to its end.
        int more;
        while ((more = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (more != SQLITE_DONE)
            return failed(more);
    } else if (rc != SQLITE_DONE) {
        return failed(rc);
    }
    d->changes = sqlite3_changes(d->h);
    sqlite3_reset(st);
    d->conn->afterRun(true, from, d->stmt->steering, steering);
    return true;
}

bool Statement::next() {
    if (!isValid())
        return false;
    if (d->pendingRow) {
        d->pendingRow = false;
        d->onRow = true;
        return true;
    }
    if (!d->onRow)
        return false;
    const int rc = sqlite3_step(d->st());
    if (rc == SQLITE_ROW)
        return true;
    d->onRow = false;
    if (rc != SQLITE_DONE)
        d->error = handleError(d->h, rc);
    sqlite3_reset(d->st());
    return false;
}

QVariant Statement::value(int column) const {
    if (!d || !d->readable(column))
        return {};
    return columnValue(d->st(), column);
}

// The typed reads take the engine's value straight where it is already of the kind asked for, and
// otherwise convert value() as a caller would, so both ways read a column alike.
bool Statement::isNull(int column) const {
    if (!d || !d->readable(column))
        return true;
    return sqlite3_column_type(d->st(), column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const {
    if (!d || !d->readable(column))
        return 0;
    switch (sqlite3_column_type(d->st(), column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(d->st(), column);
    case SQLITE_NULL:
        return 0;
    default:
        return columnValue(d->st(), column).toLongLong();
    }
}

double Statement::real(int column) const {
    if (!d || !d->readable(column))
        return 0;
    switch (sqlite3_column_type(d->st(), column)) {
    case SQLITE_INTEGER:
        return double(sqlite3_column_int64(d->st(), column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(d->st(), column);
    case SQLITE_NULL:
        return 0;
    default:
        return columnValue(d->st(), column).toDouble();
    }
}

QString Statement::text(int column) const {
    if (!d || !d->readable(column))
        return {};
    switch (sqlite3_column_type(d->st(), column)) {
    case SQLITE_TEXT: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(d->st(), column));
        return QString::fromUtf8(t, sqlite3_column_bytes(d->st(), column));
    }
    case SQLITE_NULL:
        return {};
    default:
        return columnValue(d->st(), column).toString();
    }
}

int Statement::columnCount() const { return isValid() ? sqlite3_column_count(d->st()) : 0; }

QString Statement::columnName(int column) const {
    if (!isValid())
        return {};
    const char* n = sqlite3_column_name(d->st(), column);
    return n ? QString::fromUtf8(n) : QString();
}

qint64 Statement::lastInsertId() const { return d && d->h ? sqlite3_last_insert_rowid(d->h) : 0; }
int Statement::numRowsAffected() const { return d ? d->changes : 0; }

void Statement::reset() {
    if (!isValid())
        return;
    sqlite3_reset(d->st());
    d->pendingRow = d->onRow = false;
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
