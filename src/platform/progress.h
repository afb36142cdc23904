#pragma once
// The one way long work reports how far it is and learns that the user wants it stopped: imports,
// prints, downloads and file writers all take a progress::Callback, and the windows make one with
// forms::progressOn (platform/forms/progress.h).
#include <QString>
#include <functional>

namespace progress {

// done of total (total 0 when unknown); status is a text to show, empty to keep the one shown.
// Returns false to ask the work to stop.
using Callback = std::function<bool(qint64 done, qint64 total, const QString& status)>;

// Calls a Callback often enough to keep the window painted and the stop button alive, and no more:
// when the thousandth part of the work done changes, every 256 steps when the total is unknown, and at
// every status. Without a callback nothing is reported and nothing stops.
class Ticker {
public:
    explicit Ticker(Callback callback = {}, qint64 total = 0);

    void setTotal(qint64 total);
    qint64 done() const { return done_; }
    qint64 total() const { return total_; }
    // Advances by n; false when the work must stop (then stays false).
    bool step(qint64 n = 1);
    // Moves to a given position (the caller's own scale, as some bars need); false to stop. With a
    // status, the position and the text are shown together, whatever the position.
    bool moveTo(qint64 done, const QString& status = QString());
    // Shows a status text; false to stop.
    bool status(const QString& text);
    bool stopped() const { return stopped_; }

private:
    bool report(const QString& status, bool force);

    Callback callback_;
    qint64 total_ = 0;
    qint64 done_ = 0;
    qint64 lastMark_ = -1;
    bool stopped_ = false;
};

}  // namespace progress
