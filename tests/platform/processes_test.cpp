#include "platform/processes.h"
#include "support/testenv.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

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

// A desktop launcher (xdg-email, xdg-open) starts fine and then may find nothing to hand the file to:
// only one that gets under way counts, and one that fails says why with what it wrote.
TEST(Processes, AHandOverCountsOnlyWhenTheLauncherGetsUnderWay) {
    TestRoot root;
    struct Case {
        const char* body;
        bool ok;
        const char* said;  // in the error text
    } cases[] = {
        {"#!/bin/sh\nexit 0\n", true, ""},
        {"#!/bin/sh\necho \"xdg-email: no method available for opening 'mailto:'\" >&2\nexit 3\n", false,
         "(codice 3): xdg-email: no method available for opening 'mailto:'"},
        {"#!/bin/sh\nexit 4\n", false, "(codice 4)"},
        {"#!/bin/sh\nsleep 5\n", true, ""},  // still at work when the wait ends: under way
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const QString script = root.real(QStringLiteral("c:\\avvio%1.sh").arg(++n));
        writeScript(script, c.body);
        const processes::Started s = processes::startHandOver(script, {QStringLiteral("file con spazi.pdf")}, 500);
        EXPECT_EQ(s.ok, c.ok) << s.error.toStdString();
        if (c.ok) {
            EXPECT_TRUE(s.error.isEmpty());
        } else {
            EXPECT_TRUE(s.error.startsWith(QStringLiteral("Il programma avvio%1.sh non è riuscito ad avviarsi").arg(n)))
                << s.error.toStdString();
            EXPECT_TRUE(s.error.endsWith(QString::fromUtf8(c.said))) << s.error.toStdString();
        }
    }
    EXPECT_FALSE(processes::startHandOver(root.real(QStringLiteral("c:\\manca.sh"))).ok);
}
