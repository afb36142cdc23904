#pragma once
// The apply half of an import: one transaction around every change and look-up, progress and stop
// through one ticker, commit or roll back, and the read files deleted only once the change is kept.
#include "platform/progress.h"
#include "import/report.h"
#include "platform/database.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>
#include <initializer_list>
#include <memory>

namespace imports {

class ImportRun {
public:
    ImportRun(QSqlDatabase db, ImportReport& report, progress::Callback progress = {});
    // Rolls back whatever was not committed.
    ~ImportRun();
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    // Opens the transaction; false (report's error set) when it cannot be opened.
    bool begin();
    bool active() const { return tx_ != nullptr; }
    QSqlDatabase database() const { return db_; }
    ImportReport& report() { return report_; }
    progress::Ticker& progress() { return ticker_; }

    // Progress through the ticker; when the user asks to stop, the report says so and false comes
    // back: the caller returns, and the change is rolled back.
    bool step(qint64 n = 1);
    bool status(const QString& text);
    // Moves to a position of the caller's own scale (with a status: shown together); false to stop.
    bool moveTo(qint64 done, const QString& status = QString());
    void setTotal(qint64 total) { ticker_.setTotal(total); }

    // Records why the import cannot go on and returns false, for "return run.fail(...)". The change is
    // rolled back when the run ends.
    bool fail(const QString& reason);
    // Runs a statement with bound values inside the transaction; on failure the run fails with the
    // engine's reason.
    bool exec(const QString& sql, const QVariantList& params = {});
    // The same for a statement prepared once for bulk work: binds the values from its first
    // placeholder (none given: runs it as bound) and runs it.
    template <class... T>
    bool exec(database::Statement& s, const T&... values) {
        return (s.bindValues(values...) && s.exec()) || fail(s.lastError());
    }
    // A selection of the row sought: false when it failed (the run with it); otherwise *found tells
    // whether a row came, which is then current (read it, then reset() the statement).
    template <class... T>
    bool seek(database::Statement& s, bool* found, const T&... values) {
        if (!exec(s, values...))
            return false;
        *found = s.next();
        return true;
    }
    // False, the run failed with the engine's reason, when a statement could not be prepared.
    bool prepared(std::initializer_list<const database::Statement*> statements);

    // A file (logical path, or a pattern such as "c:\\sorvel\\eacq*.*") to delete once the change is
    // committed. A file already gone is no failure.
    void deleteAfterCommit(const QString& logicalPath) { toDelete_.append(logicalPath); }

    // Keeps the change; then deletes the files asked for, each failure becoming a warning of the report.
    // Inside another run on the same database (an import that runs another) the change is the outer
    // run's to keep, so the files are deleted when that one commits, and the warnings go to its report.
    // False when the commit fails (everything rolled back, report's error set) or the run has failed.
    bool commit();
    // Throws the change away now.
    void rollback();

private:
    QSqlDatabase db_;
    ImportReport& report_;
    progress::Ticker ticker_;
    std::unique_ptr<database::Transaction> tx_;
    QStringList toDelete_;
};

// True while an import's transaction is open anywhere in the program: windows that write to the
// database on their own wait for it to end (the forms side disables them meanwhile, see
// platform/forms/progress.h).
bool transactionOpen();

}  // namespace imports
