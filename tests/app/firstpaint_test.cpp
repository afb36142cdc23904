#include "support/testenv.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The program itself (built beside the tests), started on the test's root without a screen.
void startProgram(QProcess& p, bool benchmarkRun) {
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/sorvel");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SORVEL_NO_VIEWER"), QStringLiteral("1"));
    env.remove(QStringLiteral("SORVEL_EXIT_AT_FIRST_PAINT"));
    if (benchmarkRun)
        env.insert(QStringLiteral("SORVEL_EXIT_AT_FIRST_PAINT"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(program, {});
    ASSERT_TRUE(p.waitForStarted(30000));
}

}  // namespace

// A start goes on after the main window's first paint; only the start-up benchmark's run (its variable
// set) ends there, having loaded the window and said so.
TEST(StartUp, OnlyTheBenchmarksRunEndsAtTheMainWindowsFirstPaint) {
    TestRoot t;
    const QString pointer = t.real(QStringLiteral("c:\\windows\\sorvel.txt"));
    {
        QProcess p;
        startProgram(p, false);
        // The main window's load writes the folder pointer file first; three seconds after it the window
        // has long been painted.
        for (int i = 0; i < 600 && !QFileInfo::exists(pointer) && p.state() == QProcess::Running; ++i)
            QThread::msleep(100);
        ASSERT_TRUE(QFileInfo::exists(pointer)) << p.readAllStandardError().toStdString();
        EXPECT_FALSE(p.waitForFinished(3000)) << "the program ended by itself";
        EXPECT_FALSE(p.readAllStandardOutput().contains("first paint"));
        p.kill();
        p.waitForFinished();
    }
    QProcess p;
    startProgram(p, true);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("first paint, peak memory ")) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(t.real(QStringLiteral("c:\\sorvel\\dati.db"))));
}
