#include "platform/processes.h"

#include "platform/drive.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <utility>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace processes {

namespace {

bool isProgramFile(const QString& path) {
    const QFileInfo fi(path);
    return fi.exists() && fi.isFile();
}

// The candidates for a logical program name: itself, then for ".bat"/".exe" the bare name and ".sh".
QStringList candidates(const QString& logical) {
    QStringList out{logical};
    const QString lower = logical.toLower();
    if (lower.endsWith(QLatin1String(".bat")) || lower.endsWith(QLatin1String(".exe"))) {
        const QString stem = logical.left(logical.size() - 4);
        out.append(stem);
        out.append(stem + QStringLiteral(".sh"));
    }
    return out;
}

QString withoutExe(const QString& name) {
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return name.left(name.size() - 4);
    return name;
}

constexpr qsizetype kCommLength = 15;

// The executable's file name of a process: from the link to its program file (the full name), else
// the kernel's short command name.
QString executableName(const QString& procDir) {
    QString target = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        // A program replaced or removed while running still runs under its old name.
        if (target.endsWith(QLatin1String(" (deleted)")))
            target.chop(10);
        return QFileInfo(target).fileName();
    }
    QFile comm(procDir + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// The whole name must match: "com" is not "tcom". The kernel's short command name holds only the first
// 15 characters, so a longer name asked for is compared on those when that is all there is.
bool sameProgram(const QString& executable, const QString& wanted) {
    const QString name = withoutExe(executable);
    if (name.isEmpty())
        return false;
    if (name.compare(wanted, Qt::CaseInsensitive) == 0)
        return true;
    return executable.size() == kCommLength && wanted.size() > kCommLength &&
           wanted.left(kCommLength).compare(executable, Qt::CaseInsensitive) == 0;
}

}  // namespace

QString resolveProgram(const QString& logicalProgram) {
    if (logicalProgram.trimmed().isEmpty())
        return {};
    const QStringList names = candidates(logicalProgram);
    for (const QString& c : names) {
        const QString real = drive::realPath(c);
        if (isProgramFile(real))
            return QFileInfo(real).absoluteFilePath();
    }
    // A bare command name ("xdg-email") is a program of the system, found on the search path.
    if (!logicalProgram.contains(QLatin1Char('/')) && !logicalProgram.contains(QLatin1Char('\\'))
        && !logicalProgram.contains(QLatin1Char(':'))) {
        for (const QString& c : names) {
            const QString found = QStandardPaths::findExecutable(c);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

Started startDetached(const QString& logicalProgram, const QStringList& args, const QString& logicalWorkDir) {
    Started r;
    const QString program = resolveProgram(logicalProgram);
    if (program.isEmpty()) {
        r.error = QStringLiteral("Programma non trovato: ") + logicalProgram;
        return r;
    }
    QString workDir;
    if (!logicalWorkDir.isEmpty()) {
        workDir = drive::realPath(logicalWorkDir);
        if (!QFileInfo(workDir).isDir()) {
            r.error = QStringLiteral("Cartella non trovata: ") + logicalWorkDir;
            return r;
        }
    }
    qint64 pid = 0;
    if (!QProcess::startDetached(program, args, workDir, &pid)) {
        r.error = QStringLiteral("Impossibile avviare il programma: ") + logicalProgram;
        return r;
    }
    r.ok = true;
    r.pid = pid;
    return r;
}

namespace {

// The launchers still at work.
QList<QProcess*>& underWay() {
    static QList<QProcess*> list;
    return list;
}

Reporter& lateReporter() {
    static Reporter r;
    return r;
}

// As the program quits, the launchers still at work are given a moment to say how they ended: the
// windows are gone by then, but a failure must still be told.
void settleWhenQuitting() {
    static QPointer<QCoreApplication> hooked;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || hooked == app)
        return;
    hooked = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { settleHandOvers(kQuitWaitMsecs); });
}

QString failureText(const QString& program, const QProcess& p, const QString& said) {
    QString error = p.exitStatus() == QProcess::NormalExit
                        ? QStringLiteral("Il programma %1 non è riuscito ad avviarsi (codice %2)").arg(program).arg(p.exitCode())
                        : QStringLiteral("Il programma %1 si è interrotto prima di avviarsi").arg(program);
    if (!said.isEmpty())
        error += QStringLiteral(": ") + said;
    return error;
}

}  // namespace

Started startHandOver(const QString& logicalProgram, const QStringList& args, Failed failed) {
    Started r;
    const QString program = resolveProgram(logicalProgram);
    if (program.isEmpty()) {
        r.error = QStringLiteral("Programma non trovato: ") + logicalProgram;
        return r;
    }
    // Its error output goes to a file, not a pipe: a launcher still running when this program ends
    // must not die writing to a pipe nobody reads.
    static int started = 0;
    const QString errors = QDir(QDir::tempPath())
                               .filePath(QStringLiteral("sorvel-avvio-%1-%2-%3.txt")
                                             .arg(QCoreApplication::applicationPid())
                                             .arg(QDateTime::currentMSecsSinceEpoch())
                                             .arg(++started));
    // No parent: the process object lives until the launcher ends, whatever window started it, and is
    // never destroyed with the program, which would end the launcher.
    auto* p = new QProcess;
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(errors);
    p->start(program, args);
    // Only the start itself is waited for (the launcher's program being loaded), never its work.
    if (!p->waitForStarted(5000)) {
        delete p;
        QFile::remove(errors);
        r.error = QStringLiteral("Impossibile avviare il programma: ") + logicalProgram;
        return r;
    }
    r.ok = true;
    r.pid = p->processId();
    underWay().append(p);
    settleWhenQuitting();
    const QString name = QFileInfo(program).fileName();
    QObject::connect(p, &QProcess::finished, p, [p, errors, name, failed = std::move(failed)] {
        underWay().removeAll(p);
        p->deleteLater();
        const bool clean = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        QString said;
        QFile f(errors);
        if (!clean && f.open(QIODevice::ReadOnly))
            said = QString::fromLocal8Bit(f.read(2000)).simplified();
        f.close();
        QFile::remove(errors);
        if (!clean && failed)
            failed(failureText(name, *p, said));
    });
    return r;
}

int handOversUnderWay() { return int(underWay().size()); }

void settleHandOvers(int msecs) {
    if (underWay().isEmpty() || !QCoreApplication::instance())
        return;
    // Events are waited for directly rather than through an event loop of its own: a loop that is asked
    // to stop (the program quitting) would not wait at all.
    const QDeadlineTimer deadline(msecs);
    // A timer ends the wait when the time is up, whether or not anything else happens. A coarse timer may
    // fire a little before the deadline and leave the wait with nothing to wake it but the launcher's
    // end: the timer is precise, and is set again for whatever time is still left.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!underWay().isEmpty() && !deadline.hasExpired()) {
        if (!wake.isActive())
            wake.start(std::max(1, int(deadline.remainingTime())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

Reporter setLateReporter(Reporter reporter) { return std::exchange(lateReporter(), std::move(reporter)); }

void reportLate(const QString& message) {
    if (lateReporter())
        lateReporter()(message);
    else
        qWarning().noquote() << message;
}

int endByName(const QString& exeName) {
    // ".exe" alone would leave nothing to match, and would end every process of the user.
    const QString wanted = withoutExe(exeName);
    if (wanted.isEmpty())
        return 0;
    const pid_t self = ::getpid();
    const uid_t uid = ::getuid();
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qlonglong pid = entry.toLongLong(&isPid);
        if (!isPid || pid <= 0 || pid == self)
            continue;
        const QString dir = QStringLiteral("/proc/") + entry;
        struct stat st {};
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || st.st_uid != uid)
            continue;
        if (!sameProgram(executableName(dir), wanted))
            continue;
        if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0)
            ++count;
    }
    return count;
}

}  // namespace processes
