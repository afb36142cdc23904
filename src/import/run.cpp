/*
 * Wraps one import's database changes in a transaction held by ImportRun, and routes progress,
 * user stops and database failures into the ImportReport. A program-wide list of the runs with
 * open transactions lets a run that commits inside another run on the same connection hand its
 * pending file deletions outward, so only the outermost commit removes files. Call begin() before
 * any work and commit() at the end; the destructor rolls back whatever is still open.
 */
#include "import/run.h"

#include "platform/drive.h"
#include "platform/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <algorithm>
#include <vector>

namespace imports {

namespace {

// The runs whose transactions are open, innermost last.
std::vector<ImportRun*>& openRuns() {
    // A function-local static is built on first use, so no other static's construction order can
    // find it unmade.
    static std::vector<ImportRun*> runs;
    return runs;
}

}  // namespace

bool transactionOpen() { return !openRuns().empty(); }

ImportRun::ImportRun(QSqlDatabase db, ImportReport& report, progress::Callback progress)
    : db_(db), report_(report), ticker_(std::move(progress)) {}

ImportRun::~ImportRun() { rollback(); }

bool ImportRun::begin() {
    // A second begin() keeps the same transaction and does not push this run onto the list again.
    if (tx_)
        return true;
    if (!db_.isOpen())
        return fail(QStringLiteral("archivio non aperto"));
    tx_ = std::make_unique<database::Transaction>(db_);
    openRuns().push_back(this);
    return true;
}

bool ImportRun::step(qint64 n) {
    if (ticker_.step(n))
        return true;
    // The stop is only recorded; the transaction stays open, and commit() will refuse because the
    // report now counts as failed.
    report_.cancelled = true;
    return false;
}

bool ImportRun::status(const QString& text) {
    if (ticker_.status(text))
        return true;
    report_.cancelled = true;
    return false;
}

bool ImportRun::moveTo(qint64 done, const QString& status) {
    if (ticker_.moveTo(done, status))
        return true;
    report_.cancelled = true;
    return false;
}

bool ImportRun::fail(const QString& reason) { return report_.fail(reason); }

bool ImportRun::prepared(std::initializer_list<const database::Statement*> statements) {
    for (const database::Statement* s : statements)
        if (!s->isValid())
            return fail(s->lastError());
    return true;
}

bool ImportRun::exec(const QString& sql, const QVariantList& params) {
    QString err;
    if (database::exec(db_, sql, params, &err))
        return true;
    return fail(err);
}

void ImportRun::rollback() {
    if (!tx_)
        return;
    tx_.reset();  // the transaction rolls back when it ends uncommitted
    auto& runs = openRuns();
    // Erase-remove takes out every entry of this run, wherever it sits in the list.
    runs.erase(std::remove(runs.begin(), runs.end(), this), runs.end());
}

bool ImportRun::commit() {
    if (!tx_)
        return fail(QStringLiteral("nessuna transazione aperta"));
    // A failed or cancelled report never commits, even when no statement failed: the change is
    // thrown away here.
    if (report_.failed()) {
        rollback();
        return false;
    }
    QString why;
    const bool ok = tx_->commit(&why);
    // The transaction is already committed, so this only drops it and unlists this run; the walk
    // below then sees only the runs still open around it.
    rollback();
    if (!ok)
        return fail(QStringLiteral("impossibile salvare le modifiche nell'archivio: %1").arg(why));
    // Inside another run on the same database the change is kept only when that run commits: its
    // files go with it.
    for (auto it = openRuns().rbegin(); it != openRuns().rend(); ++it) {
        if ((*it)->db_.connectionName() == db_.connectionName()) {
            (*it)->toDelete_ += toDelete_;
            toDelete_.clear();
            return true;
        }
    }
    for (const QString& logical : toDelete_) {
        // A pattern expands to the real files it matches at this moment; a plain name maps to its
        // one real path.
        const QStringList reals = drive::isPattern(logical) ? drive::list(logical) : QStringList{drive::realPath(logical)};
        for (const QString& real : reals) {
            if (!QFileInfo::exists(real))
                continue;
            QFile f(real);
            if (!f.remove()) {
                // For a pattern the warning names the matched file, which the pattern alone would
                // not show; a plain path is shown as the user knows it.
                const QString name = drive::isPattern(logical) ? QFileInfo(real).fileName() : logical;
                report_.warn(QStringLiteral("Impossibile cancellare il file %1: %2").arg(name, safefile::errorText(f)));
            }
        }
    }
    toDelete_.clear();
    return true;
}

}  // namespace imports
