/*
 * Tests the software update window (agg_software) and the manual download window (trxManuale)
 * against a local FTP test server. The Downloads fixture makes a data folder, starts the server
 * and points the distribuzione settings at it. Each test then shows a form, clicks one of its
 * buttons, and checks what the dialog recorder saw, which files reached the local disk and which
 * forms are still loaded. The recorder hands out queued answers in order, and the first message is
 * always the confirmation question, so any error or success notice is expected at index 1.
 */
#include "settings/forms/agg_software.h"
#include "settings/forms/trxManuale.h"

#include "app/modulo1.h"
#include "platform/settings.h"
#include "support/rar.h"
#include "support/servers.h"
#include "support/testenv.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using dialogs::Answer;

// Writes every connection setting the download code reads. The refused-connection tests call it a
// second time to move only the port, keeping the server's credentials.
void setDistribuzione(int port, const QString& user, const QString& password) {
    ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/host"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/port"), port));
    ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/user"), user));
    ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/password"), password));
    ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/cartella"), QStringLiteral("www.sito.it")));
}

class Downloads : public ::testing::Test {
protected:
    // The server must start before its port can be stored, and setDistribuzione needs the data
    // folder that makeDataFolder creates.
    void SetUp() override {
        root.makeDataFolder();
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        setDistribuzione(server.port(), server.user(), server.password());
    }
    // Each path, including a failed download, must restore any override cursor it set, so none may
    // be left when a test ends.
    void TearDown() override { EXPECT_EQ(QApplication::overrideCursor(), nullptr); }

    // Finds the button by object name and then runs processEvents, so that work queued by the
    // click, such as closing a form or showing another, happens before the caller's checks.
    void click(forms::Form* f, const char* button) {
        ASSERT_NE(f, nullptr);
        auto* b = f->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
        QApplication::processEvents();
    }
    // Maps the Windows-style path the forms use to the real file under the test root.
    QString sorvelRar() const { return root.real(QStringLiteral("c:\\sorvel\\sorvel.rar")); }

    TestRoot root;
    FtpTestServer server;
};

TEST_F(Downloads, WindowsCarryTheirCaptionsAndControls) {
    auto* a = forms::load<agg_software>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Aggiornamento Software"));
    EXPECT_EQ(a->findChild<QPushButton*>(QStringLiteral("Command1"))->text(), QStringLiteral("&Scarica"));
    EXPECT_EQ(a->findChild<QPushButton*>(QStringLiteral("Command2"))->text(), QStringLiteral("&Annulla"));
    // The status labels must start hidden and are only meant to appear once a download is under
    // way.
    EXPECT_FALSE(a->findChild<QWidget*>(QStringLiteral("Label4"))->isVisibleTo(a));
    auto* m = forms::load<trxManuale>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->windowTitle(), QStringLiteral("Scarica Manuale"));
    EXPECT_FALSE(m->findChild<QWidget*>(QStringLiteral("Label3"))->isVisibleTo(m));
}

// No answer is queued, and the test expects the question to end as No, which is also its default
// button. In that case nothing is fetched even though the archive exists on the server.
TEST_F(Downloads, AnsweringNoDownloadsNothingAndShowsTheMainWindow) {
    server.put(QStringLiteral("www.sito.it/download/sorvel.rar"), "rar");
    click(forms::show<agg_software>(), "Command1");
    ASSERT_EQ(root.dialogs().messages.size(), 1);
    const dialogs::Message& q = root.dialogs().messages.first();
    EXPECT_EQ(q.text, QStringLiteral("Sei sicuro di voler procedere?"));
    EXPECT_EQ(q.title, QStringLiteral("Aggiornamento software"));
    EXPECT_EQ(q.buttons, dialogs::Buttons::YesNo);
    EXPECT_EQ(q.defaultButton, Answer::No);
    EXPECT_FALSE(QFile::exists(sorvelRar()));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("agg_software")));
    // Main is only checked when it is registered with forms, so the test holds in builds with or
    // without that window.
    if (forms::isRegistered(QStringLiteral("Main"))) {
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("Main")));
    }
}

TEST_F(Downloads, ProgramDownloadReportsAMissingDownloadFolder) {
    // The archive sits at the remote root instead of in download/, so the folder check fails
    // before any transfer.
    server.put(QStringLiteral("www.sito.it/sorvel.rar"), "rar");
    root.dialogs().answers = {Answer::Yes};
    click(forms::show<agg_software>(), "Command1");
    ASSERT_EQ(root.dialogs().messages.size(), 2);
    EXPECT_EQ(root.dialogs().messages.at(1).text, QStringLiteral("La Directory 'download' non esiste sul server "));
    EXPECT_EQ(root.dialogs().messages.at(1).buttons, dialogs::Buttons::Ok);
    EXPECT_FALSE(QFile::exists(sorvelRar()));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("agg_software")));
    if (forms::isRegistered(QStringLiteral("Main"))) {
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("Main")));
    }
}

TEST_F(Downloads, ProgramDownloadReportsARefusedConnection) {
    // Nothing listens on unusedPort(), so the connection is refused and the error names the
    // configured host.
    setDistribuzione(unusedPort(), server.user(), server.password());
    root.dialogs().answers = {Answer::Yes};
    click(forms::show<agg_software>(), "Command1");
    ASSERT_EQ(root.dialogs().messages.size(), 2);
    EXPECT_EQ(root.dialogs().messages.at(1).text, QStringLiteral("Impossibile connettersi al server 127.0.0.1. Riprovare più tardi0"));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("agg_software")));
}

TEST_F(Downloads, ProgramDownloadUnpacksTheArchiveIntoTheUpdateFolderAndRunsNothing) {
    // The program entry carries non-text bytes, so its length is given as 17: the 15 characters of
    // "nuovo programma" plus the two bytes 0x01 and 0x02.
    const QByteArray rar = rar4::archive({{QStringLiteral("sorvel"), QByteArray("nuovo programma\x01\x02", 17)},
                                    {QStringLiteral("leggimi.txt"), "note\r\n"}});
    ASSERT_FALSE(rar.isEmpty());
    server.put(QStringLiteral("www.sito.it/download/sorvel.rar"), rar);
    // An older leggimi.txt already exists, so the later check proves that extraction overwrites
    // files in the update folder.
    root.writeFile(QStringLiteral("c:\\aggiornamento\\leggimi.txt"), "vecchie note");
    root.dialogs().answers = {Answer::Yes};
    click(forms::show<agg_software>(), "Command1");

    ASSERT_EQ(root.dialogs().messages.size(), 2) << root.dialogs().lastText().toStdString();
    const dialogs::Message& done = root.dialogs().messages.at(1);
    EXPECT_EQ(done.icon, dialogs::Icon::Information);
    // Only the end of the success text is checked: it must name the update folder the archive went
    // into.
    EXPECT_TRUE(done.text.endsWith(QStringLiteral("c:\\aggiornamento\\"))) << done.text.toStdString();
    QFile archive(sorvelRar());
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    // The downloaded archive is kept byte for byte at c:\sorvel\sorvel.rar next to the unpacked
    // files.
    EXPECT_EQ(archive.readAll(), rar);
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\aggiornamento\\sorvel")), QByteArray("nuovo programma\x01\x02", 17));
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\aggiornamento\\leggimi.txt")), QByteArray("note\r\n"));
    // A successful update writes no aggiorna.bat, so nothing is launched afterwards.
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\aggiorna.bat"))));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("agg_software")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Main")));  // the run ends here
}

TEST_F(Downloads, ADamagedArchiveIsReportedAndTheMainWindowComesBack) {
    // The body starts like an archive header but is not a valid archive, so unpacking fails and a
    // Critical message is expected.
    server.put(QStringLiteral("www.sito.it/download/sorvel.rar"), "Rar! non un archivio");
    root.dialogs().answers = {Answer::Yes};
    click(forms::show<agg_software>(), "Command1");
    ASSERT_EQ(root.dialogs().messages.size(), 2);
    EXPECT_EQ(root.dialogs().messages.at(1).icon, dialogs::Icon::Critical);
    EXPECT_FALSE(root.dialogs().messages.at(1).text.isEmpty());
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("agg_software")));
    if (forms::isRegistered(QStringLiteral("Main"))) {
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("Main")));
    }
}

TEST_F(Downloads, TheUpdateFolderIsASiblingOfTheDataFolder) {
    M().unita_disco = QStringLiteral("d:");
    M().cartella_dati = QStringLiteral("\\negozi\\sorvel\\");
    EXPECT_EQ(agg_software::cartellaAggiornamento(), QStringLiteral("d:\\negozi\\aggiornamento\\"));
    M().cartella_dati = QStringLiteral("\\sorvel\\");
    EXPECT_EQ(agg_software::cartellaAggiornamento(), QStringLiteral("d:\\aggiornamento\\"));
}

TEST_F(Downloads, ManualIsSavedOnDriveCAndTheMessageNamesThatFolder) {
    static const char bytes[] = "%PDF-1.4\n\x00\xff binary\r\n";
    // The data contains a NUL byte, so the length is given explicitly: sizeof is 21 including the
    // string terminator, and subtracting 1 keeps all 20 bytes. Building from the pointer alone
    // would stop after 9 bytes.
    const QByteArray pdf(bytes, sizeof bytes - 1);
    server.put(QStringLiteral("www.sito.it/download/manuali/Manuale_TESK.pdf"), pdf);
    // unita_disco is set to e:, yet the manual must still land on c:, which the saved path and the
    // message text both confirm.
    M().unita_disco = QStringLiteral("e:");
    root.dialogs().answers = {Answer::Yes};
    click(forms::show<trxManuale>(), "Command1");

    EXPECT_EQ(root.readFile(QStringLiteral("c:\\sorvel\\Manuale_TESK.pdf")), pdf);
    ASSERT_EQ(root.dialogs().messages.size(), 2);
    EXPECT_EQ(root.dialogs().messages.at(0).title, QStringLiteral("Scarica Manuale"));
    const dialogs::Message& done = root.dialogs().messages.at(1);
    EXPECT_EQ(done.title, QStringLiteral("Avviso"));
    EXPECT_EQ(done.icon, dialogs::Icon::Information);
    EXPECT_EQ(done.text, QStringLiteral("File scaricato!\nATTENZIONE: Il Manuale è stato salvato sulla cartella: c:\\sorvel\\"));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("trxManuale")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Main")));
}

TEST_F(Downloads, ManualDownloadFailuresGiveTheirMessages) {
    struct Case {
        const char* name;
        QString remoteFile;  // "" for none
        QString expected;
    };
    // The cases run in order against the same server, and its files are not cleared between them.
    // The first creates download/ without manuali/, and the second adds manuali/ but still without
    // Manuale_TESK.pdf.
    const QList<Case> cases = {
        {"no manuali folder", QStringLiteral("www.sito.it/download/altro.pdf"), QStringLiteral("La Directory 'manuali' non esiste sul server ")},
        {"no manual", QStringLiteral("www.sito.it/download/manuali/altro.pdf"),
         QStringLiteral("Impossibile effettuare il download del file. Riprovare più tardi")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.put(c.remoteFile, "x");
        // Only the recorded messages are reset per case, so each case again sees the question at
        // index 0 and its own error at index 1.
        root.dialogs().messages.clear();
        root.dialogs().answers = {Answer::Yes};
        click(forms::show<trxManuale>(), "Command1");
        ASSERT_EQ(root.dialogs().messages.size(), 2);
        EXPECT_EQ(root.dialogs().messages.at(1).text, c.expected);
        EXPECT_EQ(root.dialogs().messages.at(1).title, QStringLiteral("Attenzione"));
        EXPECT_EQ(root.dialogs().messages.at(1).icon, dialogs::Icon::Exclamation);
        EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\Manuale_TESK.pdf"))));
        EXPECT_FALSE(forms::isLoaded(QStringLiteral("trxManuale")));
    }
}

TEST_F(Downloads, ManualDownloadReportsARefusedConnection) {
    setDistribuzione(unusedPort(), server.user(), server.password());
    root.dialogs().answers = {Answer::Yes};
    click(forms::show<trxManuale>(), "Command1");
    ASSERT_EQ(root.dialogs().messages.size(), 2);
    EXPECT_EQ(root.dialogs().messages.at(1).text, QStringLiteral("Impossibile connettersi al server 127.0.0.1. Riprovare più tardi"));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("trxManuale")));
}

TEST_F(Downloads, CancelButtons) {
    // Cancelling the manual window closes it without bringing Main back.
    click(forms::show<trxManuale>(), "Command2");
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("trxManuale")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Main")));
    // Cancelling the update window brings Main back whenever Main is registered.
    click(forms::show<agg_software>(), "Command2");
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("agg_software")));
    if (forms::isRegistered(QStringLiteral("Main"))) {
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("Main")));
    }
    // Either no dialog was shown at all, or Main is loaded.
    EXPECT_TRUE(root.dialogs().messages.isEmpty() || forms::isLoaded(QStringLiteral("Main")));
}

}  // namespace
