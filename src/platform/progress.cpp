/*
 * Limits how often a progress callback runs: step, moveTo and status all pass through report,
 * which calls back only when the thousandth-part mark changes or a status forces it, and stays
 * stopped once the callback returns false.
 */
#include "platform/progress.h"

namespace progress {

Ticker::Ticker(Callback callback, qint64 total) : callback_(std::move(callback)), total_(total) {}

void Ticker::setTotal(qint64 total) {
    total_ = total;
    // A new total changes the scale, so the next report always calls back.
    lastMark_ = -1;
}

bool Ticker::report(const QString& status, bool force) {
    if (stopped_)
        return false;
    if (!callback_)
        return true;
    // With a total of 3000, 1500 done gives mark 500. With no total, the mark changes every 256
    // steps.
    const qint64 mark = total_ > 0 ? done_ * 1000 / total_ : done_ / 256;
    if (!force && mark == lastMark_)
        return true;
    lastMark_ = mark;
    if (!callback_(done_, total_, status))
        stopped_ = true;
    return !stopped_;
}

bool Ticker::step(qint64 n) {
    done_ += n;
    return report(QString(), false);
}

bool Ticker::moveTo(qint64 done, const QString& status) {
    done_ = done;
    return report(status, !status.isEmpty());
}

bool Ticker::status(const QString& text) { return report(text, true); }

}  // namespace progress
