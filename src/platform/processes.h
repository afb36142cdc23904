#pragma once
// Starting outside programs and ending processes by executable name.
#include <QString>
#include <QStringList>
#include <functional>

namespace processes {

struct Started {
    bool ok = false;
    qint64 pid = 0;
    QString error;  // Italian text naming the program when it could not be started
};

// Where a program named by a logical path really is: the file itself, or for a name ending ".bat" or
// ".exe" the same name without that ending or with ".sh". Empty when none exists.
QString resolveProgram(const QString& logicalProgram);

// Starts a program detached (never through a shell), not waiting for it.
Started startDetached(const QString& logicalProgram, const QStringList& args = {},
                      const QString& logicalWorkDir = {});

// Starts a program that hands the work on to another one (a desktop launcher such as xdg-email or
// xdg-open), never through a shell, and returns as soon as it runs: such a launcher may take seconds to
// find that there is nothing to hand the work to, and the window that asked must not wait for it. ok
// tells only that it started (error says why it could not). When it ends with an error, however late,
// failed hears why, with what it wrote on its error output, once, from the event loop; the window that
// started it may be gone by then. Its output goes nowhere the program would have to keep open for it.
using Failed = std::function<void(const QString& error)>;
Started startHandOver(const QString& logicalProgram, const QStringList& args, Failed failed);

// How many launchers started by startHandOver are still at work.
int handOversUnderWay();

// Lets events through until every launcher still at work has ended, its failure heard, or the time is
// up; those still at work then are left running. The program does this by itself as it quits, with
// kQuitWaitMsecs, so that a hand-over that fails after the last window has closed is still told.
void settleHandOvers(int msecs);
inline constexpr int kQuitWaitMsecs = 10000;

// A failure that comes after the call that caused it has returned (a hand-over that gave up late) has no
// caller left to answer: it is said through the reporter the windows' side installs, which shows it as a
// message; without one it goes to the log. setLateReporter returns the reporter it replaces.
using Reporter = std::function<void(const QString& message)>;
Reporter setLateReporter(Reporter reporter);
void reportLate(const QString& message);

// Ends every process of this user whose executable name is the given name (the whole name, case-blind,
// ".exe" ignored); never this process itself. Returns how many were signalled. An empty name ends nothing.
int endByName(const QString& exeName);

}  // namespace processes
