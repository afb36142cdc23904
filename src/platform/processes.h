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

// Ends every process of this user whose executable name is the given name (the whole name, case-blind,
// ".exe" ignored); never this process itself. Returns how many were signalled. An empty name ends nothing.
int endByName(const QString& exeName);

}  // namespace processes
