/*
 * Limits the calls to a Progress callback by a mark worked out from the work done, and keeps a
 * stop request once it is made.
 */
#include "import/progress.h"

namespace imports {

ProgressTicker::ProgressTicker(Progress progress, qint64 total) : progress_(std::move(progress)), total_(total) {}

void ProgressTicker::setTotal(qint64 total) {
    total_ = total;
    // Cleared so that the next report calls back whatever the mark is.
    lastMark_ = -1;
}

bool ProgressTicker::report(const QString& status, bool force) {
    if (stopped_)
        return false;
    if (!progress_)
        return true;
    // With a total of 50,000 the mark changes every 50 steps; with an unknown total it changes
    // every 256 steps.
    const qint64 mark = total_ > 0 ? done_ * 1000 / total_ : done_ / 256;
    if (!force && mark == lastMark_)
        return true;
    lastMark_ = mark;
    if (!progress_(done_, total_, status))
        stopped_ = true;
    return !stopped_;
}

bool ProgressTicker::step(qint64 n) {
    done_ += n;
    return report(QString(), false);
}

bool ProgressTicker::moveTo(qint64 done) {
    done_ = done;
    return report(QString(), false);
}

bool ProgressTicker::status(const QString& text) { return report(text, true); }

}  // namespace imports
