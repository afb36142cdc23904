/*
 * Turns reports from long work into window updates, and shields the other windows during an
 * import. progressShown keeps, shared by every copy of its callback, the time and total of the
 * last painted position; it decides from the progress clock whether a report paints, hands every
 * report to the show function, and lets events through only when it paints. progressOn builds on
 * it with a show function that moves a bar and a label. ImportGuard disables other usable
 * top-level windows when built and enables those still alive when destroyed.
 */
#include "platform/forms/progress.h"

#include <QApplication>
#include <QEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>

namespace forms {

namespace {

// The timer starts on its first call; only differences between readings are used.
qint64 steadyClock() {
    static QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since.elapsed();
}

std::function<qint64()>& progressClock() {
    static std::function<qint64()> clock = steadyClock;
    return clock;
}

}  // namespace

// An empty function would fail on every report, so the steady clock takes its place.
void setProgressClock(std::function<qint64()> clock) { progressClock() = clock ? std::move(clock) : std::function<qint64()>(steadyClock); }

progress::Callback progressShown(Shown show, std::shared_ptr<StopFlag> stop) {
    struct Last {
        bool any = false;
        qint64 at = 0;
        qint64 total = 0;
    };
    auto last = std::make_shared<Last>();
    return [show = std::move(show), stop, last](qint64 done, qint64 total, const QString& status) {
        const qint64 now = progressClock()();
        // Example: with kInterval 50, a report at 120 ms after a paint at 80 ms, with the same
        // total, no status and done below total, is not painted; at 130 ms it is.
        const bool paint =
            !last->any || !status.isEmpty() || total != last->total || (total > 0 && done >= total) || now - last->at >= kInterval;
        if (paint) {
            last->any = true;
            last->at = now;
            last->total = total;
        }
        // Every position is kept, painted or not: the work may end on one that is not painted now, and
        // the window must show where it ended.
        if (show)
            show(done, total, status, paint);
        if (paint)
            QApplication::processEvents();
        return !(stop && stop->requested);
    };
}

progress::Callback progressOn(QProgressBar* bar, QLabel* label, std::shared_ptr<StopFlag> stop) {
    // Guarded pointers let a bar or label deleted while the work runs be skipped.
    QPointer<QProgressBar> barPtr(bar);
    QPointer<QLabel> labelPtr(label);
    return progressShown(
        [barPtr, labelPtr](qint64 done, qint64 total, const QString& status, bool paint) {
            if (barPtr && total > 0) {
                if (!barPtr->isVisible())
                    barPtr->show();
                const qint64 span = qint64(barPtr->maximum()) - barPtr->minimum();
                // Example: a bar of 0..100 with total 400 and done 150 gives 150*100/400 = 37.
                const qint64 at = span == total ? done : done * span / total;
                const int value = int(qBound(qint64(barPtr->minimum()), qint64(barPtr->minimum()) + at, qint64(barPtr->maximum())));
                if (paint) {
                    barPtr->setValue(value);
                } else if (value != barPtr->value()) {
                    // A bar repaints itself at once when its value moves; between paints it only takes the
                    // value and is painted with the next events.
                    barPtr->setUpdatesEnabled(false);
                    barPtr->setValue(value);
                    barPtr->setUpdatesEnabled(true);
                }
            }
            if (labelPtr && !status.isEmpty()) {
                if (!labelPtr->isVisible())
                    labelPtr->show();
                labelPtr->setText(status);
                labelPtr->repaint();
            }
        },
        std::move(stop));
}

namespace {

// Refuses the user's closing of the window it watches.
class KeepOpen : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Close)
            return false;
        e->ignore();
        return true;
    }
};

}  // namespace

ImportGuard::ImportGuard(QWidget* importingWindow, Closing closing) {
    QWidget* own = importingWindow ? importingWindow->window() : nullptr;
    if (own && closing == Closing::Refused) {
        own_ = own;
        keepOpen_ = std::make_unique<KeepOpen>();
        own->installEventFilter(keepOpen_.get());
    }
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        // Windows already disabled or hidden are skipped, so the destructor enables only what this
        // guard disabled.
        if (w == own || !w->isEnabled() || !w->isVisible())
            continue;
        w->setEnabled(false);
        disabled_.append(QPointer<QWidget>(w));
    }
}

ImportGuard::~ImportGuard() {
    // own_ is set only when the filter was installed; a window already destroyed is skipped.
    if (own_)
        own_->removeEventFilter(keepOpen_.get());
    for (const QPointer<QWidget>& w : disabled_)
        if (w)
            w->setEnabled(true);
}

}  // namespace forms
