// A failure that comes after the work that caused it has returned (a desktop launcher that gave up
// seconds after a print or a mail hand-over) is shown as a message like any other, through the dialogs
// in use, whichever window is open by then.
#include "platform/dialogs.h"
#include "platform/processes.h"

namespace {

const bool installed = [] {
    processes::setLateReporter([](const QString& message) { dialogs::critical(message); });
    return true;
}();

}  // namespace
