/*
 * Checks that each terminal type maps to its own download program, and that the Ord06 form starts
 * that program once or reports it. The helpers write a small shell script, installed under the
 * name the program is expected to have. The script writes "ok" into a marker file, and the test
 * then polls for that marker for a bounded time instead of checking once.
 */
#include "app/modulo1.h"
#include "platform/forms/forms.h"
#include "support/testenv.h"
#include "terminals/forms/Ord06.h"
#include "terminals/launcher.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Creates the parent folder first, because opening the file for writing fails when the folder is
// missing. The ASSERT_TRUE inside this void helper only returns from the helper, so the caller
// carries on.
void scriptScarico(const QString& path, const QString& segno) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\necho ok > '%1'\n").arg(segno).toUtf8());
    f.close();
    // Without the owner and user execute bits the script could not be started as a program.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Polls every 20 ms for up to 10000 ms. It waits for a size above zero rather than for the file to
// exist, because the shell's redirect creates the file empty before echo writes into it. Returns
// false once the deadline passes.
bool aspettoFile(const QString& path) {
    QDeadlineTimer t(10000);
    while (!t.hasExpired()) {
        if (QFileInfo(path).size() > 0)
            return true;
        QThread::msleep(20);
    }
    return false;
}

}  // namespace

// The types are padded to ten characters, as the form shows them, and the padding still matches.
// An empty expected string means the type has no program.
TEST(Launcher, EachTerminalTypeGetsItsOwnProgram) {
    struct Caso {
        const char* tipo;
        const char* programma;
    };
    const Caso casi[] = {
        {"ECO486    ", "c:\\sorvel\\aggo.bat"},
        {"PDT3100   ", "c:\\pdt3100\\scarico.bat"},
        {"HYPER     ", "c:\\pdt3100\\scaricoHY.bat"},
        {"C8000     ", "c:\\cipherlab\\ir_read.exe"},
        {"C8001     ", "c:\\cipherlab\\8001\\ir_read.exe"},
        {"PDT630    ", "c:\\programmi\\pdtdial\\pdtdial.exe"},
        {"FALCON    ", "c:\\KVTerminal\\kvterminal.exe"},
        {"PDT6100   ", ""},  // neither "PDT630" nor "PDT3100" as a prefix
        {"XXXXX     ", ""},
        {"pdt3100   ", ""},  // the comparison regards case
        {"          ", ""},
        {"", ""},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(launcher::programmaScarico(QString::fromLatin1(c.tipo), QStringLiteral("c:")), QString::fromLatin1(c.programma))
            << c.tipo;
}

TEST(Ord06Form, OkStartsTheDownloadProgramOnceAndHidesItself) {
    TestRoot t;
    t.makeDataFolder();
    // The form reads this type and shows it padded to ten characters, as the check on terminalew
    // expects.
    M().tipo_terminale = QStringLiteral("HYPER");
    const QString segno = t.root() + QStringLiteral("/avviato.txt");
    // The batch file of the old system is found as a shell script of the same name.
    scriptScarico(t.real(QStringLiteral("c:\\pdt3100\\scaricoHY.sh")), segno);
    // A decoy script for the plain PDT3100 program. Its marker must never appear, which proves
    // that HYPER picked scaricoHY and not the program of a type sharing its folder.
    scriptScarico(t.real(QStringLiteral("c:\\pdt3100\\scarico.sh")), t.root() + QStringLiteral("/sbagliato.txt"));

    Ord06* w = forms::show<Ord06>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ricezione Ordine "));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("terminalew"))->text(), QStringLiteral("HYPER     "));
    auto* ok = w->findChild<QPushButton*>(QStringLiteral("Command1"));
    EXPECT_FALSE(ok->isHidden());
    ok->click();
    // The OK button hides itself on click, which is what keeps the program from being started
    // twice.
    EXPECT_TRUE(ok->isHidden());
    EXPECT_TRUE(aspettoFile(segno));
    EXPECT_FALSE(QFileInfo::exists(t.root() + QStringLiteral("/sbagliato.txt")));
    EXPECT_TRUE(t.dialogs().messages.isEmpty());

    // Command2 closes the form, so it is no longer loaded.
    w->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Ord06")));
}

// FALCON has a program path but no file behind it, so exactly one critical message names the path.
// XXXXX has no program and stays silent. In both cases the button still hides.
TEST(Ord06Form, MissingProgramIsReportedAndTypeWithoutProgramIsQuiet) {
    {
        TestRoot t;
        t.makeDataFolder();
        M().tipo_terminale = QStringLiteral("FALCON");
        Ord06* w = forms::show<Ord06>();
        w->Command1_Click();
        ASSERT_EQ(t.dialogs().messages.size(), 1);
        EXPECT_EQ(t.dialogs().messages[0].icon, dialogs::Icon::Critical);
        EXPECT_TRUE(t.dialogs().messages[0].text.contains(QStringLiteral("c:\\KVTerminal\\kvterminal.exe")));
        EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("Command1"))->isHidden());
    }
    {
        TestRoot t;
        t.makeDataFolder();
        M().tipo_terminale = QStringLiteral("XXXXX");
        Ord06* w = forms::show<Ord06>();
        w->Command1_Click();
        EXPECT_TRUE(t.dialogs().messages.isEmpty());
        EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("Command1"))->isHidden());
    }
}
