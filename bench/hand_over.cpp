// How long a window waits when it hands a file over to a desktop launcher (processes::startHandOver, as
// the mail hand-over and the viewer use it): the launcher started, the call back, while the launcher is
// still at work. 40 launches a side, in alternating pairs, the median of each side.
//
// The floor starts the same launcher with posix_spawn, which returns once the program is loaded, its input
// and output on /dev/null and its error output into a file of its own, as the program does. Each launcher
// waits for a file the benchmark writes after the last launch, then ends with 0; both sides are checked
// to have started as many launchers, and every one of them to have ended cleanly.
#include "benchutil.h"
#include "platform/processes.h"

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kLaunches = 40;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString go = dir.filePath(QStringLiteral("via"));
    const QString launcher = dir.filePath(QStringLiteral("avvio.sh"));
    {
        QFile f(launcher);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("#!/bin/sh\nwhile [ ! -e '" + QFile::encodeName(go) + "' ]; do sleep 0.05; done\nexit 0\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray program = QFile::encodeName(launcher);

    int failures = 0;
    std::vector<pid_t> floorPids;
    std::vector<double> programTimes, floorTimes;
    bench::resetPeak();
    for (int i = 0; i < kLaunches; ++i) {
        programTimes.push_back(bench::timeMs([&] {
            const processes::Started s = processes::startHandOver(launcher, {}, [&failures](const QString&) { ++failures; });
            if (!s.ok)
                ++failures;
        }));
        floorTimes.push_back(bench::timeMs([&] {
            const QByteArray errors = QFile::encodeName(dir.filePath(QStringLiteral("errori-%1.txt").arg(i)));
            posix_spawn_file_actions_t files;
            posix_spawn_file_actions_init(&files);
            posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&files, 2, errors.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            char* args[] = {const_cast<char*>(program.constData()), nullptr};
            pid_t pid = 0;
            if (posix_spawn(&pid, program.constData(), &files, nullptr, args, environ) == 0)
                floorPids.push_back(pid);
            posix_spawn_file_actions_destroy(&files);
        }));
    }
    const double memory = bench::peakMb();
    const int started = processes::handOversUnderWay();

    // Every launcher ends: the program's are heard through the event loop, the floor's reaped.
    QFile(go).open(QIODevice::WriteOnly);
    processes::settleHandOvers(60000);
    int floorClean = 0;
    for (const pid_t pid : floorPids) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ++floorClean;
    }
    if (started != kLaunches || failures != 0 || processes::handOversUnderWay() != 0 || floorClean != kLaunches) {
        std::fprintf(stderr, "hand-over: the program started %d launchers (%d failed, %d still at work), the floor %d of which %d ended cleanly\n",
                     started, failures, processes::handOversUnderWay(), int(floorPids.size()), floorClean);
        return 1;
    }
    std::printf("(%d launchers a side, every one ended cleanly)\n", kLaunches);
    const QString what = QStringLiteral("hand-over to a launcher, the call back while it works");
    bench::beside(what, median(programTimes), median(floorTimes), 2);
    bench::memory(what, memory);
    return 0;
}
