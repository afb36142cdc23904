/*
 * Runs a prepared statement as a selection or a change; any error it keeps makes every later call
 * fail at once.
 */
#include "downloads/sqlbulk.h"

namespace sqlbulk {

bool Stmt::step() {
    if (!ok())
        return false;
    if (!s_.exec()) {
        error_ = s_.lastError();
        return false;
    }
    const bool row = s_.next();
    // No row and no engine error is just an empty selection, so ok() still holds.
    if (!row && !s_.lastError().isEmpty())
        error_ = s_.lastError();
    return row;
}

bool Stmt::run() {
    if (!ok())
        return false;
    if (!s_.exec()) {
        error_ = s_.lastError();
        return false;
    }
    return true;
}

}  // namespace sqlbulk
