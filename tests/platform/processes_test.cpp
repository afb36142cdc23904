#include "platform/processes.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

void writeScript(const QString& path, const QByteArray& body) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(body);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

bool waitForFile(const QString& path, int ms) {
    QDeadlineTimer t(ms);
    while (!t.hasExpired()) {
        if (QFileInfo(path).size() > 0)
            return true;
        QThread::msleep(20);
    }
    return false;
}

QString uniqueTag() { return QString::number(QRandomGenerator::global()->generate64(), 36); }

}  // namespace

TEST(Processes, BatAndExeNamesFindTheProgramWithoutEndingOrAsShellScript) {
    TestRoot root;
    const QString sh = root.root() + QStringLiteral("/c/Telxon/dati/tcom.sh");
    writeScript(sh, "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(processes::resolveProgram(QStringLiteral("C:\\Telxon\\dati\\tcom.bat")), sh);

    const QString bare = root.root() + QStringLiteral("/c/Telxon/dati/rsfter");
    writeScript(bare, "#!/bin/sh\nexit 0\n");
    writeScript(bare + QStringLiteral(".sh"), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(processes::resolveProgram(QStringLiteral("C:\\Telxon\\dati\\rsfter.exe")), bare);

    // A file that exists under its own name is itself the program.
    const QString exe = root.root() + QStringLiteral("/c/prog/real.exe");
    writeScript(exe, "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(processes::resolveProgram(QStringLiteral("c:\\prog\\real.exe")), exe);

    EXPECT_EQ(processes::resolveProgram(QStringLiteral("c:\\manca\\aggo.bat")), QString());
    EXPECT_EQ(processes::resolveProgram(QString()), QString());
}

TEST(Processes, MissingProgramGivesAMessageNamingIt) {
    TestRoot root;
    const processes::Started s = processes::startDetached(QStringLiteral("C:\\sorvel\\aggt.bat"));
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, QStringLiteral("Programma non trovato: C:\\sorvel\\aggt.bat"));
}

TEST(Processes, StartsDetachedWithArgumentsUntouchedByAnyShell) {
    TestRoot root;
    writeScript(root.root() + QStringLiteral("/c/sorvel/aggt.sh"),
                "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.tmp && mv args.tmp args.txt\n");
    const QString workDir = root.root() + QStringLiteral("/c/sorvel");
    const QString tricky = QStringLiteral("a b; touch pwned $(id)");
    const processes::Started s = processes::startDetached(QStringLiteral("c:\\SORVEL\\aggt.bat"),
                                                          {QStringLiteral("uno"), tricky},
                                                          QStringLiteral("c:\\sorvel"));
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_GT(s.pid, 0);
    const QString out = workDir + QStringLiteral("/args.txt");
    ASSERT_TRUE(waitForFile(out, 5000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("uno\n") + tricky + QStringLiteral("\n"));
    EXPECT_FALSE(QFileInfo::exists(workDir + QStringLiteral("/pwned")));
}

TEST(Processes, EndByNameEndsOnlyMatchingProgramsOfTheUser) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tag = uniqueTag();
    const QString matching = dir.filePath(QStringLiteral("testproc_%1.exe").arg(tag));
    const QString bareMatching = dir.filePath(QStringLiteral("testproc_%1").arg(tag));
    const QString other = dir.filePath(QStringLiteral("testproc_%1_other").arg(tag));
    for (const QString& p : {matching, bareMatching, other})
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), p));

    QProcess a, b, c;
    a.start(matching, {QStringLiteral("30")});
    b.start(bareMatching, {QStringLiteral("30")});
    c.start(other, {QStringLiteral("30")});
    ASSERT_TRUE(a.waitForStarted() && b.waitForStarted() && c.waitForStarted());

    EXPECT_EQ(processes::endByName(QString()), 0);
    EXPECT_EQ(processes::endByName(QStringLiteral(".exe")), 0);
    // Upper case and ".exe" on the name asked for match both copies, with and without ".exe".
    EXPECT_EQ(processes::endByName(QStringLiteral("TESTPROC_%1.EXE").arg(tag.toUpper())), 2);
    EXPECT_TRUE(a.waitForFinished(3000));
    EXPECT_TRUE(b.waitForFinished(3000));
    EXPECT_EQ(a.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(c.waitForFinished(200));
    EXPECT_EQ(c.state(), QProcess::Running);

    // Only the whole name counts: its end or its start ends nothing.
    EXPECT_EQ(processes::endByName(QStringLiteral("%1_other").arg(tag)), 0);
    EXPECT_EQ(processes::endByName(QStringLiteral("testproc_%1_othe").arg(tag)), 0);
    EXPECT_FALSE(c.waitForFinished(200));
    EXPECT_EQ(processes::endByName(QStringLiteral("testproc_%1_other").arg(tag)), 1);
    EXPECT_TRUE(c.waitForFinished(3000));
}

TEST(Processes, EndByNameLeavesAProgramWhoseNameOnlyEndsTheSame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tag = uniqueTag();
    // "com" must not end "tcom".
    const QString longer = dir.filePath(QStringLiteral("t%1com").arg(tag));
    const QString exact = dir.filePath(QStringLiteral("%1com").arg(tag));
    for (const QString& p : {longer, exact})
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), p));
    QProcess a, b;
    a.start(longer, {QStringLiteral("30")});
    b.start(exact, {QStringLiteral("30")});
    ASSERT_TRUE(a.waitForStarted() && b.waitForStarted());
    EXPECT_EQ(processes::endByName(QStringLiteral("%1com.exe").arg(tag)), 1);
    EXPECT_TRUE(b.waitForFinished(3000));
    EXPECT_FALSE(a.waitForFinished(200));
    EXPECT_EQ(a.state(), QProcess::Running);
    a.kill();
    a.waitForFinished(3000);
}

// A desktop launcher (xdg-email, xdg-open) starts at once and may then take seconds to find nothing to
// hand the file to. The call returns while it is at work; a failure, however late, is heard once, with
// what the launcher wrote; one that ends well is never heard of.
TEST(Processes, AHandOverReturnsAtOnceAndALateFailureIsHeardOnce) {
    TestRoot root;
    // Every launcher waits for this file before it ends: until the test writes it, they are all at work.
    const QString go = root.root() + QStringLiteral("/via");
    const QByteArray waits = "#!/bin/sh\nwhile [ ! -e '" + go.toLocal8Bit() + "' ]; do sleep 0.05; done\n";
    struct Case {
        const char* then;
        const char* heard;  // after "Il programma avvioN.sh "; nullptr: nothing heard
    } cases[] = {
        {"exit 0\n", nullptr},
        {"echo \"xdg-email: no method available for opening 'mailto:'\" >&2\nexit 3\n",
         "non è riuscito ad avviarsi (codice 3): xdg-email: no method available for opening 'mailto:'"},
        {"exit 4\n", "non è riuscito ad avviarsi (codice 4)"},
        {"kill -9 $$\n", "si è interrotto prima di avviarsi"},
    };
    const int before = processes::handOversUnderWay();
    QMap<int, QStringList> heard;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.then);
        const int at = ++n;
        const QString script = root.real(QStringLiteral("c:\\avvio%1.sh").arg(at));
        writeScript(script, waits + c.then);
        const processes::Started s = processes::startHandOver(script, {QStringLiteral("file con spazi.pdf")},
                                                              [&heard, at](const QString& e) { heard[at] << e; });
        EXPECT_TRUE(s.ok) << s.error.toStdString();
        EXPECT_TRUE(s.error.isEmpty());
        EXPECT_GT(s.pid, 0);
    }
    EXPECT_EQ(processes::handOversUnderWay(), before + n);
    QCoreApplication::processEvents();
    EXPECT_TRUE(heard.isEmpty());

    writeScript(go, "");
    processes::settleHandOvers(60000);
    QCoreApplication::processEvents();
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.then);
        ++n;
        if (!c.heard)
            EXPECT_FALSE(heard.contains(n)) << heard.value(n).join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_EQ(heard.value(n), QStringList{QStringLiteral("Il programma avvio%1.sh ").arg(n) + QString::fromUtf8(c.heard)});
    }

    // A launcher that is not there does not start: said at once, never later.
    QStringList late;
    const processes::Started missing =
        processes::startHandOver(root.real(QStringLiteral("c:\\manca.sh")), {}, [&late](const QString& e) { late << e; });
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, QStringLiteral("Programma non trovato: ") + root.real(QStringLiteral("c:\\manca.sh")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(late.isEmpty());
}

// The last window may close before a launcher gives up: the program, quitting, waits for the launchers
// still at work, so their failures are still heard.
TEST(Processes, QuittingWaitsForALauncherStillAtWork) {
    TestRoot root;
    const QString go = root.root() + QStringLiteral("/via");
    const QString script = root.real(QStringLiteral("c:\\lento.sh"));
    writeScript(script, "#!/bin/sh\nwhile [ ! -e '" + go.toLocal8Bit() + "' ]; do sleep 0.05; done\nsleep 0.3\nexit 3\n");
    QStringList heard;
    ASSERT_TRUE(processes::startHandOver(script, {}, [&heard](const QString& e) { heard << e; }).ok);
    QTimer::singleShot(0, [go] {
        writeScript(go, "");
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_EQ(heard, QStringList{QStringLiteral("Il programma lento.sh non è riuscito ad avviarsi (codice 3)")});
}

// A launcher that hangs must not hold the program as it quits: the wait ends after its time, with the
// launcher still at work (its end not heard) and long before the test would end it. A coarse timer wakes on
// a whole second of the clock timers run on when that is within 5% of its time: the quit's wait, begun a
// quarter of a second past a whole second, would wake that much before its deadline, and a wait then left
// with nothing to wake it would hold the quit until the launcher ended.
TEST(Processes, QuittingStopsWaitingForAHungLauncherAfterItsTime) {
    TestRoot root;
    const QString script = root.real(QStringLiteral("c:\\appeso.sh"));
    writeScript(script, "#!/bin/sh\nexec sleep 60\n");
    const int before = processes::handOversUnderWay();
    // The callback may be heard after this test, when the launcher is finally reaped.
    auto heard = std::make_shared<QStringList>();
    const processes::Started s = processes::startHandOver(script, {}, [heard](const QString& e) { *heard << e; });
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    const pid_t pid = pid_t(s.pid);
    // Should the quit wait on, the launcher is ended later so that the test fails rather than hangs.
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [pid, &rescued] {
        rescued = true;
        ::kill(pid, SIGKILL);
    });
    constexpr qint64 kSecond = 1000000000;
    const qint64 intoSecond = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs() % kSecond;
    QThread::usleep(static_cast<unsigned long>((kSecond + kSecond / 4 - intoSecond) % kSecond / 1000));
    rescue.start(3 * processes::kQuitWaitMsecs);
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    const int stillAtWork = processes::handOversUnderWay() - before;
    rescue.stop();

    // The quit ended before the rescue, while the launcher was still at work: it did not wait for its end.
    EXPECT_FALSE(rescued);
    EXPECT_EQ(stillAtWork, 1);
    EXPECT_TRUE(heard->isEmpty());
    ::kill(pid, SIGKILL);
    processes::settleHandOvers(10000);
}
