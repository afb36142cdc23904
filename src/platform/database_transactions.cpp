// Transactions around a multi-row change, nested as savepoints.
#include "platform/database_internal.h"

namespace database::internal {

std::atomic<int> g_serial{0};

}  // namespace database::internal

namespace database {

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

}  // namespace database
