#pragma once
// Starting outside programs and ending processes by executable name.
#include <QString>
#include <QStringList>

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
// xdg-open), never through a shell, and watches it for up to waitMsecs, keeping the windows painted.
// A launcher that ends with an error within that time did not hand over: ok is false and error says
// why, with what it wrote on its error output. One that ends well, or still runs when the time is up,
// did; it is left running. Its output goes nowhere the program would have to keep open for it.
Started startHandOver(const QString& logicalProgram, const QStringList& args = {}, int waitMsecs = 3000);

// Ends every process of this user whose executable name is the given name (the whole name, case-blind,
// ".exe" ignored); never this process itself. Returns how many were signalled. An empty name ends nothing.
int endByName(const QString& exeName);

}  // namespace processes
