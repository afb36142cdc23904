#include "platform/forms/progress.h"

#include <QApplication>
#include <QEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>

namespace forms {

progress::Callback progressOn(QProgressBar* bar, QLabel* label, std::shared_ptr<StopFlag> stop) {
    QPointer<QProgressBar> barPtr(bar);
    QPointer<QLabel> labelPtr(label);
    auto clock = std::make_shared<QElapsedTimer>();
    return [barPtr, labelPtr, stop, clock](qint64 done, qint64 total, const QString& status) {
        if (barPtr && total > 0) {
            if (!barPtr->isVisible())
                barPtr->show();
            const qint64 span = qint64(barPtr->maximum()) - barPtr->minimum();
            const qint64 at = span == total ? done : done * span / total;
            barPtr->setValue(int(qBound(qint64(barPtr->minimum()), qint64(barPtr->minimum()) + at, qint64(barPtr->maximum()))));
        }
        const bool newStatus = labelPtr && !status.isEmpty();
        if (newStatus) {
            if (!labelPtr->isVisible())
                labelPtr->show();
            labelPtr->setText(status);
            labelPtr->repaint();
        }
        // Letting events through costs little, but not nothing: a few times a second is enough to keep
        // the windows painted and the stop button alive.
        if (newStatus || !clock->isValid() || clock->elapsed() >= 40) {
            QApplication::processEvents();
            clock->start();
        }
        return !(stop && stop->requested);
    };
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
        if (w == own || !w->isEnabled() || !w->isVisible())
            continue;
        w->setEnabled(false);
        disabled_.append(QPointer<QWidget>(w));
    }
}

ImportGuard::~ImportGuard() {
    if (own_)
        own_->removeEventFilter(keepOpen_.get());
    for (const QPointer<QWidget>& w : disabled_)
        if (w)
            w->setEnabled(true);
}

}  // namespace forms
