/*
 * On a window's first Paint event, queues a call that prints peak resident memory from getrusage
 * and ends the process with _Exit, which runs no destructors or atexit handlers. The filter never
 * consumes events, and seen_ keeps later paints from queueing a second exit.
 */
#include "app/firstpaint.h"

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace startup {

namespace {

class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Queued: the paint of the window and its children, and its flush, finish first.
            QMetaObject::invokeMethod(
                this,
                [] {
                    rusage u{};
                    getrusage(RUSAGE_SELF, &u);
                    std::printf("first paint, peak memory %ld KB\n", u.ru_maxrss);
                    std::fflush(stdout);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        // Returning false lets every event, paints included, reach the window as usual.
        return false;
    }

private:
    bool seen_ = false;
};

}  // namespace

bool exitAtFirstPaintAsked() { return qEnvironmentVariableIsSet("SORVEL_EXIT_AT_FIRST_PAINT"); }

// The filter is parented to the window, so it is deleted with it.
void exitAtFirstPaint(QObject* window) { window->installEventFilter(new FirstPaint(window)); }

}  // namespace startup
