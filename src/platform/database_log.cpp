// What the program knows about each connection: the hooks through which the engine tells it every row
// changed, every commit and every rollback, and the rowid log they keep, which tells a record set whether
// the row at a rowid it read is still the row it read.
#include "platform/database_internal.h"

#include <QSqlDatabase>

namespace database::internal {

int g_readers = 0;
quint64 g_forgotten = 0;

TableLog& Conn::table(const char* name) {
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
void Conn::forgetLogs() {
    tables.clear();
    ++generation;
    ++epoch;
}

void Conn::commitHeld() {
    commitPending = false;
    committed = std::max(committed, commitTick);
    savepoints.clear();
}

// Settles a commit the hook announced: it held when its transaction ended, or when the file's data
// version moved since (a transaction begun after it is under way); it failed, and its transaction
// goes on, when neither. Asked before the log is read or written.
void Conn::settle() {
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
void Conn::undo(quint64 from, quint64 to, bool certain) {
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
Fate Conn::fate(quint64 at, quint64 before) const {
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
Fate Conn::fate(const TableLog::Run& r, quint64 before) const {
    const Fate f = fate(r.tick, before);
    return f == Fate::Kept && r.inside && foreignUndo ? Fate::Unknown : f;
}

// The transaction ended without being committed: everything since the last commit is undone (from
// the commit the hook announced, when it held and this is a later transaction).
void Conn::rolledBack() {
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
void Conn::afterRun(bool ok, quint64 from, const Steering& steering, bool mayHaveUndone) {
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
        if (i < savepoints.size())
            savepoints.resize(i + 1);
        if (i < savepoints.size() && !foreignSavepoints) {
            undo(savepoints[i].tick, tick, true);
        } else {
            // A savepoint begun elsewhere, or one of this name that another driver may have begun since
            // (or a savepoint around ours that it released, taking ours with it): the engine went back to
            // the innermost savepoint of that name it holds, how far back is not known.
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

Seen Conn::seen(const char* tableName) {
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
Probe Conn::probe(const char* tableName, const Seen& s, quint64 lastTick) {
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
void Conn::finishKept(bool everything) {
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
void Conn::finishAll(bool connectionGone) {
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

QHash<sqlite3*, Conn*>& connections() {
    static QHash<sqlite3*, Conn*> all;
    return all;
}

namespace {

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
        if (!c->preparing)
            c->foreignSavepoints = true;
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

}  // namespace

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

}  // namespace database::internal
