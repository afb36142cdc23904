#pragma once
// The window side of long work: a progress callback that moves a bar and a status label and keeps the
// windows painted, and a guard that keeps every other window from writing while an import's
// transaction is open.
#include "platform/progress.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;

namespace forms {

// A stop request the callback reports: a window's "stop" button sets it.
struct StopFlag {
    bool requested = false;
};

// The callback shows done/total on the bar, scaled to the bar's range (a total equal to the bar's
// maximum shows done as it is, for windows whose bar counts in its own steps; total 0 leaves the bar),
// shows each status text on the label, and lets events through now and then so the windows repaint and
// a stop button can be pressed. It asks the work to stop once the flag is set. Bar, label and flag may be
// missing; the bar and label are shown when first used.
//
// A window repaints at once when it is shown a position, and a thousand repaints cost more than the work
// they show: a position is shown (and events let through) when it is the first, when it reaches its
// total or comes with a new total, with every status text, and otherwise only once kInterval ms have
// passed since the last one shown. A stop is answered at every call.
progress::Callback progressOn(QProgressBar* bar, QLabel* label = nullptr, std::shared_ptr<StopFlag> stop = {});

// The same for a window that shows the position its own way (a count in a box): show is given every
// position, with paint true under the same rule (then events are let through); with paint false it keeps
// the figure without painting it, so the window still shows where the work ended.
using Shown = std::function<void(qint64 done, qint64 total, const QString& status, bool paint)>;
progress::Callback progressShown(Shown show, std::shared_ptr<StopFlag> stop = {});

// How often a position is shown at most, and the clock it is timed by in milliseconds (tests drive it by
// hand; an empty one is the steady clock again).
inline constexpr qint64 kInterval = 50;
void setProgressClock(std::function<qint64()> clock);

// While alive, every other top-level window is disabled, so the user can neither start another change
// nor edit a record while an import holds its transaction open; the importing window stays usable (its
// stop button), so it hides or disables its own commands meanwhile as its rules say. With
// Closing::Refused the user cannot close it either (for a window without a stop, whose work would go on
// without the window it reports to). The windows it disabled are enabled again when it ends.
enum class Closing { Allowed, Refused };
class ImportGuard {
public:
    explicit ImportGuard(QWidget* importingWindow, Closing closing = Closing::Allowed);
    ~ImportGuard();
    ImportGuard(const ImportGuard&) = delete;
    ImportGuard& operator=(const ImportGuard&) = delete;

private:
    QList<QPointer<QWidget>> disabled_;
    QPointer<QWidget> own_;
    std::unique_ptr<QObject> keepOpen_;
};

}  // namespace forms
