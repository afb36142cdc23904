// The connections: one per database file, opened on first use and reused by every caller, closed and
// forgotten on request; and what a connection tells of its file and its tables.
#include "platform/database_internal.h"

#include "platform/drive.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace {

const QString kPrefix = QStringLiteral("sorvel:");
// Long enough to ride out another program's short write, short enough that a held lock is reported
// instead of freezing the window.
const int kBusyTimeoutMs = 3000;

QString connectionName(const QString& realPath) {
    return kPrefix + QFileInfo(realPath).absoluteFilePath();
}

}  // namespace

namespace database {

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

sqlite3* handle(const QSqlDatabase& db) { return sqliteHandle(db); }

bool isReadOnly(QSqlDatabase db) {
    sqlite3* h = sqliteHandle(db);
    return h && sqlite3_db_readonly(h, "main") == 1;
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

}  // namespace database
