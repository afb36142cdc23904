#pragma once
// The one way long work reports how far it is and learns that the user wants it stopped.
#include <QString>
#include <functional>

namespace imports {

// done of total (total 0 when unknown); status is a text to show, empty to keep the one shown.
// Returns false to ask the work to stop. Forms make one with forms::progressOn (platform/forms/progress.h).
using Progress = std::function<bool(qint64 done, qint64 total, const QString& status)>;

// Calls a Progress callback often enough to keep the window painted and the stop button alive, and no
// more: when the thousandth part of the work done changes, every 256 steps when the total is unknown,
// and at every status. Without a callback nothing is reported and nothing stops.
class ProgressTicker {
public:
    explicit ProgressTicker(Progress progress = {}, qint64 total = 0);

    void setTotal(qint64 total);
    qint64 done() const { return done_; }
    qint64 total() const { return total_; }
    // Advances by n; false when the work must stop (then stays false).
    bool step(qint64 n = 1);
    // Moves to a given position (the caller's own scale, as some bars need); false to stop.
    bool moveTo(qint64 done);
    // Shows a status text; false to stop.
    bool status(const QString& text);
    bool stopped() const { return stopped_; }

private:
    bool report(const QString& status, bool force);

    Progress progress_;
    qint64 total_ = 0;
    qint64 done_ = 0;
    qint64 lastMark_ = -1;
    bool stopped_ = false;
};

}  // namespace imports
