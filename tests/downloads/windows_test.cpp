/*
 * Drives the download and conversion windows (TrxLis, TrxLic, Trxvar, TrxArt with TrxArt2 and
 * TrxArt3, and Trxfat) end to end against a local FTP test server and a test data folder, then
 * checks their labels, buttons, dialog messages, written files and database rows. The Windows
 * fixture points both FTP accounts at that server and seeds the database with one customer, price
 * list 01 and article 5. Each test places files on the server or in c:\sorvel, clicks a window's
 * button or calls one of its slots, and compares the results. A fixture::snapshot taken before a
 * failing run proves that the run changed nothing. The later groups check how refused lines are
 * named in messages and listed in scartate.txt, how CR-cut records are refused, and how
 * UpdateStatus composes the update's closing status.
 */
#include "downloads/forms/TrxArt.h"
#include "downloads/forms/TrxLic.h"
#include "downloads/forms/TrxLis.h"
#include "downloads/forms/Trxfat.h"
#include "downloads/forms/Trxvar.h"

#include "app/modulo1.h"
#include "downloads/documenti.h"
#include "downloads/listino_fixture.h"
#include "platform/codec.h"
#include "platform/database.h"
#include "platform/drive.h"
#include "platform/settings.h"
#include "promotions/promo_fixture.h"
#include "support/cutrecord.h"
#include "support/rar.h"
#include "support/refused.h"
#include "support/servers.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

using fixture::Articolo;

void account(const QString& section, int port, const FtpTestServer& s, const QString& cartella) {
    ASSERT_TRUE(settings::setValue(section + QStringLiteral("/host"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(settings::setValue(section + QStringLiteral("/port"), port));
    ASSERT_TRUE(settings::setValue(section + QStringLiteral("/user"), s.user()));
    ASSERT_TRUE(settings::setValue(section + QStringLiteral("/password"), s.password()));
    ASSERT_TRUE(settings::setValue(section + QStringLiteral("/cartella"), cartella));
}

// Builds a zip of the given (name, data) entries with libzip and returns its bytes. The archive is
// written to a.zip in a temporary folder, read back whole, and the folder goes when dir leaves
// scope. Entries are added in list order, and a repeated name replaces the earlier entry because
// of ZIP_FL_OVERWRITE.
QByteArray zipOf(const QList<QPair<QByteArray, QByteArray>>& entries) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("a.zip")));
    int err = 0;
    // ZIP_TRUNCATE starts from an empty archive even if a.zip already exists; err receives
    // libzip's error code when the open fails.
    zip_t* z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [name, data] : entries) {
        // freep 0 tells libzip not to free the buffer. The buffer is read when the archive is
        // written at zip_close, so each data array must live until then, which holds because they
        // belong to the caller's entries list.
        zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        zip_file_add(z, name.constData(), s, ZIP_FL_OVERWRITE);
    }
    // The archive reaches the disk only here, so the file can be read back only after this call.
    zip_close(z);
    QFile f(QString::fromLocal8Bit(path));
    // A file that cannot be opened yields an empty array rather than an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A price-list article of the given code and price text. Its EAN is the prefix 80000000000
// followed by the code's last two characters, so art("000000001", ...) gets 8000000000001 and
// art("000000002", ...) gets 8000000000002.
Articolo art(const char* code, const char* price) {
    Articolo a;
    a.codice = QString::fromLatin1(code);
    a.prezzo = QString::fromLatin1(price);
    a.ean = QStringLiteral("80000000000") + QString::fromLatin1(code).right(2);
    return a;
}

// Common ground for every window test: a fresh data folder, a running FTP server that both
// accounts point at, and an open database holding one customer, one price list code and article 5.
class Windows : public ::testing::Test {
protected:
    // The server is started before account() is called because each account stores server.port().
    // A failed start stops SetUp, and gtest then skips the test body.
    void SetUp() override {
        root.makeDataFolder();
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        account(QStringLiteral("distribuzione"), server.port(), server, QStringLiteral("www.sito.it"));
        account(QStringLiteral("cooperativa"), server.port(), server, QString());
        db = database::open(M().percorso_dati);
        // codfat 123 matches codice_fat below. It is also the outlet number in the 000123 prefix
        // of the document archives that the update fetches, while the 000999 archive is left on
        // the server.
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO clienti (codcliente, codfat) VALUES (1, '123')")));
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO listini (codlis) VALUES ('01')")));
        // Article 5 is in none of the test price lists, whose articles are 1 and 2. A full
        // successful update therefore withdraws it, and a run with refused list lines keeps it.
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO articolo (codart, przart, fl3art) VALUES (5, 7, 'Si')")));
        M().cod_listino = QStringLiteral("01");
        M().codice_fat = 123;
        TrxLis::attesaFile = 0;
    }

    // Looks up a named child widget of type T. A missing one records a non-fatal failure that
    // names it and yields nullptr, so a wrong name shows in the output before the caller uses the
    // pointer.
    template <class T>
    T* child(QWidget* w, const char* name) {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Clicks the named button, then processes pending events once so that whatever the click
    // queued is delivered before the checks that follow it.
    void click(QWidget* w, const char* name) {
        child<QPushButton>(w, name)->click();
        QApplication::processEvents();
    }
    // First column of the first row, or an invalid QVariant when the query returns no row. toInt
    // turns that into 0 and toString into an empty string, so the checks still compare cleanly.
    QVariant value(const QString& sql) {
        QSqlQuery q = database::select(db, sql);
        return q.next() ? q.value(0) : QVariant();
    }
    // A whole two-line price list of articles 1 and 2, as riga from the listino fixture lays them
    // out.
    QByteArray listino() {
        return fixture::file({riga(art("000000001", "0100000")), riga(art("000000002", "0200000"))});
    }
    // One promotion line with promofix's default values.
    QByteArray promo() { return fixture::file({promofix::riga(promofix::Riga{})}); }
    // One assignment line. Its second field, 31, is the promotion number that UpdateStatus later
    // finds in locmo.bnumer, and 123 is the outlet of codice_fat.
    QByteArray ass() { return fixture::file({promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("123"))}); }
    // Status label of the update window, where it writes its progress steps and its closing
    // status.
    QString label3(QWidget* f) { return child<QLabel>(f, "Label3")->text(); }
    // The delivery documents (name, content) converted afresh, by the re-creation window from the data
    // folder or by the update from one archive of the outlet on the server; the earlier runs' windows,
    // document and export files and messages are gone first.
    void convertiDocumenti(bool scarico, const QList<QPair<QByteArray, QByteArray>>& documenti) {
        forms::unload(QStringLiteral("Trxfat"));
        forms::unload(QStringLiteral("TrxLis"));
        // Clears the ibbe document files and the export folder, so that a pass neither converts
        // the documents of the previous pass nor finds its export. The re-creation converts
        // whatever ibbe files remain in c:\sorvel.
        drive::remove(QStringLiteral("c:\\sorvel\\ibbe*.*"));
        drive::remove(QStringLiteral("c:\\programmi\\calve\\*.*"));
        root.dialogs().messages.clear();
        // Re-creation path: the documents are written straight into c:\sorvel and Trxfat converts
        // them. The update path instead zips them into 000123doc1.zip on the server.
        if (!scarico) {
            for (const auto& [nome, dati] : documenti)
                root.writeFile(QStringLiteral("c:\\sorvel\\") + QString::fromLatin1(nome), dati);
            click(forms::show<Trxfat>(), "Cmd_ric");
            return;
        }
        // With modo_ftp 1 the update reads the price list from the folder instead of downloading
        // it, as WithoutFtpTheFileInTheFolderIsImported shows. The ticked doc box still fetches
        // the outlet's archive from the server.
        M().modo_ftp = 1;
        server.put(QStringLiteral("000123doc1.zip"), zipOf(documenti));
        auto* f = forms::show<TrxLis>();
        child<QCheckBox>(f, "doc")->setChecked(true);
        click(f, "Cmd_ric");
    }

    TestRoot root;
    FtpTestServer server;
    QSqlDatabase db;
};

// load, not show: the window's state straight after loading, before any click.
TEST_F(Windows, UpdateWindowOpensReady) {
    auto* f = forms::load<TrxLis>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Aggiornamento Listini"));
    EXPECT_TRUE(child<QCheckBox>(f, "lis")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(f, "pro")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(f, "doc")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(f, "doc")->isEnabled());
    // isVisibleTo(f) checks visibility relative to the window itself, so it gives the intended
    // answer on a window that was loaded but never shown.
    EXPECT_TRUE(child<QLabel>(f, "Label4")->isVisibleTo(f));
    EXPECT_FALSE(child<QLabel>(f, "Label3")->isVisibleTo(f));
    EXPECT_FALSE(child<QProgressBar>(f, "ProgressBar1")->isVisibleTo(f));
    EXPECT_EQ(child<QPushButton>(f, "Command2")->text(), QStringLiteral("Manuale"));
}

TEST_F(Windows, PlainDownloadImportsPriceListAndPromotions) {
    server.put(QStringLiteral("www.sito.it/lisrusel.txt"), listino());
    server.put(QStringLiteral("www.sito.it/abiprorusel.txt"), ass());
    server.put(QStringLiteral("www.sito.it/promorusel.txt"), promo());
    auto* f = forms::show<TrxLis>();
    click(f, "Cmd_ric");
    // esito_ftp is 1 after a successful download and 0 after the failures below.
    EXPECT_EQ(M().esito_ftp, 1);
    EXPECT_EQ(label3(f), QStringLiteral("Elaborazione terminata con successo"));
    EXPECT_TRUE(root.dialogs().messages.isEmpty()) << root.dialogs().lastText().toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo")).toInt(), 2);  // 5 withdrawn
    // przoff of article 1 comes from the promotion data, not from przart: the price list alone
    // leaves it unset.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT przoff FROM articolo WHERE codart = 1")).toDouble(), 10);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 1);
    EXPECT_TRUE(child<QPushButton>(f, "Command1")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(f, "Command2")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(f, "Cmd_ric")->isVisibleTo(f));
    // The downloaded list stays in the data folder after it has been imported.
    EXPECT_TRUE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\lisrusel.txt"))));
}

// With the lis box unticked the window fetches only the promotion files and stops at "Files
// ricevuti", importing nothing, so the snapshot is unchanged.
TEST_F(Windows, WithoutListinoOnlyTheDownloadRunsAndAFailedPromotionStopsTheImport) {
    server.put(QStringLiteral("www.sito.it/abiprorusel.txt"), ass());
    server.put(QStringLiteral("www.sito.it/promorusel.txt"), promo());
    const QString before = fixture::snapshot(db);
    auto* f = forms::show<TrxLis>();
    child<QCheckBox>(f, "lis")->setChecked(false);
    click(f, "Cmd_ric");
    EXPECT_EQ(M().esito_ftp, 1);
    EXPECT_EQ(label3(f), QStringLiteral("Files ricevuti....."));
    EXPECT_TRUE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\promorusel.txt"))));
    EXPECT_TRUE(child<QPushButton>(f, "Command1")->isEnabled());
    EXPECT_EQ(fixture::snapshot(db), before);
    forms::unload(QStringLiteral("TrxLis"));

    // The price list arrives, the assignments do not: the promotions are not asked for, the new list
    // stays in the folder and nothing is imported.
    QFile::remove(root.real(QStringLiteral("c:\\sorvel\\promorusel.txt")));
    // Removing the assignment file from the server's folder makes its download fail. The price
    // list is fetched before it, so the list is in c:\sorvel while promorusel.txt is not.
    QFile::remove(QDir(server.home()).filePath(QStringLiteral("www.sito.it/abiprorusel.txt")));
    server.put(QStringLiteral("www.sito.it/lisrusel.txt"), listino());
    f = forms::show<TrxLis>();
    click(f, "Cmd_ric");
    EXPECT_EQ(M().esito_ftp, 0);
    EXPECT_EQ(label3(f), QStringLiteral("Scarico le promozioni ....."));
    // Exactly one message, for the failed download, and still no import.
    EXPECT_EQ(root.dialogs().messages.size(), 1);
    EXPECT_TRUE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\lisrusel.txt"))));
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\promorusel.txt"))));
    EXPECT_TRUE(child<QPushButton>(f, "Command1")->isEnabled());
    EXPECT_EQ(fixture::snapshot(db), before);
}

// tipo_scarico R fetches .rar archives and unpacks each before the import. With list code 33 the
// archive fetched is agelisrusel.rar, while the damaged-archive test below, with code 01, fetches
// lisrusel.rar.
TEST_F(Windows, RarDownloadUnpacksBeforeTheImportAndDropsStaleFiles) {
    M().tipo_scarico = QStringLiteral("R");
    M().cod_listino = QStringLiteral("33");
    // Keeps the listini row in step with cod_listino 33.
    ASSERT_TRUE(database::exec(db, QStringLiteral("UPDATE listini SET codlis = '33'")));
    // A stale plain list must never be imported.
    root.writeFile(QStringLiteral("c:\\sorvel\\agelisrusel.txt"), fixture::file({riga(art("000000009", "0100000"))}));
    // Whatever else an archive holds never lands in the data folder.
    server.put(QStringLiteral("www.sito.it/agelisrusel.rar"),
               rar4::archive({{QStringLiteral("agelisrusel.txt"), listino()}, {QStringLiteral("leggimi.txt"), "x"}}));
    server.put(QStringLiteral("www.sito.it/abiprorusel.rar"), rar4::archive({{QStringLiteral("abiprorusel.txt"), ass()}}));
    server.put(QStringLiteral("www.sito.it/promorusel.rar"), rar4::archive({{QStringLiteral("promorusel.txt"), promo()}}));
    auto* f = forms::show<TrxLis>();
    click(f, "Cmd_ric");
    EXPECT_EQ(label3(f), QStringLiteral("Elaborazione terminata con successo"));
    // Only articles 1 and 2 remain. The stale agelisrusel.txt with article 9 was replaced by the
    // unpacked one before the import, and article 5 was withdrawn.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(codart) FROM (SELECT codart FROM articolo ORDER BY codart)")).toString(), QStringLiteral("1,2"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 1);
    // leggimi.txt, the archive's extra entry, is not unpacked into the data folder.
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\leggimi.txt"))));
    forms::unload(QStringLiteral("TrxLis"));

    // An archive without its list is told as a failure, and nothing is imported.
    const QString before = fixture::snapshot(db);
    // The archive's only entry has another name: the window says that agelisrusel.txt is missing
    // and imports nothing.
    server.put(QStringLiteral("www.sito.it/agelisrusel.rar"), rar4::archive({{QStringLiteral("dati.db"), "non un database"}}));
    f = forms::show<TrxLis>();
    click(f, "Cmd_ric");
    EXPECT_EQ(M().esito_ftp, 0);
    EXPECT_TRUE(root.dialogs().lastText().contains(QStringLiteral("non contiene il file agelisrusel.txt")))
        << root.dialogs().lastText().toStdString();
    EXPECT_EQ(fixture::snapshot(db), before);
}

TEST_F(Windows, DamagedArchiveOrMissingFileOrRefusedConnectionLeaveArticlesAlone) {
    const QString before = fixture::snapshot(db);
    {
        // A body that is no RAR archive at all: the message begins with "Errore: " and the
        // articles stay as they were.
        M().tipo_scarico = QStringLiteral("R");
        server.put(QStringLiteral("www.sito.it/lisrusel.rar"), QByteArray("non un archivio"));
        server.put(QStringLiteral("www.sito.it/abiprorusel.rar"), rar4::archive({{QStringLiteral("abiprorusel.txt"), ass()}}));
        server.put(QStringLiteral("www.sito.it/promorusel.rar"), rar4::archive({{QStringLiteral("promorusel.txt"), promo()}}));
        auto* f = forms::show<TrxLis>();
        click(f, "Cmd_ric");
        EXPECT_EQ(M().esito_ftp, 0);
        EXPECT_TRUE(root.dialogs().lastText().startsWith(QStringLiteral("Errore: ")));
        EXPECT_TRUE(child<QPushButton>(f, "Command1")->isEnabled());
        forms::unload(QStringLiteral("TrxLis"));
        EXPECT_EQ(fixture::snapshot(db), before);
    }
    {
        // Plain mode with no lisrusel.txt on the server: the status stays at the price-list
        // download step and two messages are recorded.
        M().tipo_scarico = QStringLiteral("N");
        auto* f = forms::show<TrxLis>();
        click(f, "Cmd_ric");  // no lisrusel.txt on the server
        EXPECT_EQ(M().esito_ftp, 0);
        EXPECT_EQ(label3(f), QStringLiteral("Scarico il Listino...."));
        EXPECT_EQ(root.dialogs().messages.size(), 2);
        EXPECT_TRUE(child<QPushButton>(f, "Command1")->isEnabled());
        forms::unload(QStringLiteral("TrxLis"));
        EXPECT_EQ(fixture::snapshot(db), before);
    }
    {
        // unusedPort() gives a port nobody listens on, so the connection itself fails before any
        // file is asked for.
        ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/port"), unusedPort()));
        auto* f = forms::show<TrxLis>();
        click(f, "Cmd_ric");
        EXPECT_EQ(label3(f), QStringLiteral("Connessione al server non riuscita.Riprovare più tardi...."));
        EXPECT_EQ(M().esito_ftp, 0);
        EXPECT_EQ(fixture::snapshot(db), before);
    }
}

// With no distribution account written the update window does not say that the server failed: its
// status names the missing account, as its message does, and nothing is changed.
TEST_F(Windows, WithoutAnAccountTheStatusNamesIt) {
    // Emptying only the host is enough for the window to treat the distribuzione account as not
    // set.
    ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/host"), QString()));
    const QString before = fixture::snapshot(db);
    const QString stato =
        QStringLiteral("Connessione non tentata: server FTP non impostato nella sezione [distribuzione] di sorvel.ini");
    // Both download modes must give the same status and message when the account is missing.
    for (const char* tipo : {"N", "R"}) {
        SCOPED_TRACE(tipo);
        root.dialogs().messages.clear();
        M().tipo_scarico = QString::fromLatin1(tipo);
        auto* f = forms::show<TrxLis>();
        click(f, "Cmd_ric");
        // The status label must be shown: an empty host is a reason to say, not a silent stop.
        EXPECT_TRUE(child<QLabel>(f, "Label3")->isVisibleTo(f));
        EXPECT_EQ(label3(f), stato);
        // The status takes two lines: the window grows for them instead of squeezing the choices.
        EXPECT_GE(f->height(), f->layout()->totalHeightForWidth(f->width()));
        // One message only, naming the ini section, and Command1 left usable.
        ASSERT_EQ(root.dialogs().messages.size(), 1);
        EXPECT_TRUE(root.dialogs().lastText().startsWith(QStringLiteral("Server FTP non impostato")));
        EXPECT_TRUE(root.dialogs().lastText().contains(QStringLiteral("[distribuzione]")));
        EXPECT_TRUE(child<QPushButton>(f, "Command1")->isEnabled());
        // The files of the login folder, fetched on their own, say the same.
        f->scarico_vosk_b();
        EXPECT_EQ(label3(f), stato);
        forms::unload(QStringLiteral("TrxLis"));
    }
    EXPECT_EQ(fixture::snapshot(db), before);
}

TEST_F(Windows, DatFilesComeFromTheLoginFolderWithoutTouchingTheOutcome) {
    server.put(QStringLiteral("lis02.dat"), "listino");
    server.put(QStringLiteral("locandine.dat"), "locandine");
    server.put(QStringLiteral("locabili.dat"), "abilitazioni");
    auto* f = forms::show<TrxLis>();
    // esito_ftp is set to 7 and Command1 disabled beforehand, to show that this fetch leaves the
    // first alone and enables the second again.
    M().esito_ftp = 7;
    child<QPushButton>(f, "Command1")->setEnabled(false);
    f->scarico_vosk_b();
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\sorvel\\lis02.dat")), QByteArray("listino"));
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\sorvel\\locandine.dat")), QByteArray("locandine"));
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\sorvel\\locabili.dat")), QByteArray("abilitazioni"));
    EXPECT_EQ(label3(f), QStringLiteral("Procedura terminata con successo ....."));
    EXPECT_EQ(M().esito_ftp, 7);
    EXPECT_TRUE(child<QPushButton>(f, "Command1")->isEnabled());
    EXPECT_TRUE(root.dialogs().messages.isEmpty());

    // Only the price list, and it is missing: the failure is told, not passed off as done.
    QFile::remove(QDir(server.home()).filePath(QStringLiteral("lis02.dat")));
    forms::unload(QStringLiteral("TrxLis"));
    f = forms::show<TrxLis>();
    // With the pro box unticked only the price list's .dat file is asked for, and it was just
    // removed from the server.
    child<QCheckBox>(f, "pro")->setChecked(false);
    child<QPushButton>(f, "Command1")->setEnabled(false);
    f->scarico_vosk_b();
    EXPECT_EQ(root.dialogs().messages.size(), 1);
    // The label may be hidden or hold any other text; only a visible success text would fail this
    // check.
    EXPECT_FALSE(child<QLabel>(f, "Label3")->isVisibleTo(f) && label3(f) == QStringLiteral("Procedura terminata con successo ....."));
    EXPECT_TRUE(child<QPushButton>(f, "Command1")->isEnabled());

    // The same window, now pointed at a closed port: the connection failure is shown and esito_ftp
    // keeps its 7.
    ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/port"), unusedPort()));
    f->scarico_vosk_b();
    EXPECT_EQ(label3(f), QStringLiteral("Connessione al server non riuscita.Riprovare più tardi...."));
    EXPECT_EQ(M().esito_ftp, 7);

    // Neither box ticked: nothing to fetch.
    child<QCheckBox>(f, "lis")->setChecked(false);
    // With lis unticked too (pro already is), nothing is asked of the server and the fetch still
    // reports success.
    f->scarico_vosk_b();
    EXPECT_EQ(label3(f), QStringLiteral("Procedura terminata con successo ....."));
}

TEST_F(Windows, WithoutFtpTheFileInTheFolderIsImportedAndMissingPromotionsAreReported) {
    // modo_ftp 1: no download, and the window imports lisrusel.txt only if it is already in
    // c:\sorvel.
    M().modo_ftp = 1;
    auto* f = forms::show<TrxLis>();
    click(f, "Cmd_ric");  // nothing there: ends without a message
    EXPECT_TRUE(root.dialogs().messages.isEmpty());
    // Only the fixture's article 5, since no list was there to import.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo")).toInt(), 1);
    forms::unload(QStringLiteral("TrxLis"));

    root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), listino());
    f = forms::show<TrxLis>();
    click(f, "Cmd_ric");
    // The missing promotion files give this warning, yet the price list is imported and the status
    // reports success.
    EXPECT_EQ(root.dialogs().lastText(),
              QStringLiteral("ATTENZIONE !!! Le offerte non sono state scaricate.Occorre prima scaricare le offerte dal sito"));
    EXPECT_EQ(label3(f), QStringLiteral("Elaborazione terminata con successo"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo")).toInt(), 2);
}

// A promotion file holding an HTML page: its one line is refused and the promotions are left
// unchanged, while the price list still imports its two articles.
TEST_F(Windows, UnreadablePromotionsAreToldAndThePriceListGoesOn) {
    M().modo_ftp = 1;
    root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), listino());
    root.writeFile(QStringLiteral("c:\\sorvel\\promorusel.txt"), "<html>pagina non trovata</html>\r\n");
    root.writeFile(QStringLiteral("c:\\sorvel\\abiprorusel.txt"), ass());
    // A locte row from an earlier update. It is counted again after the run to show the promotions
    // were not rebuilt.
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO locte (Anno, Numero) VALUES (2026, 30)")));
    auto* f = forms::show<TrxLis>();
    click(f, "Cmd_ric");
    EXPECT_TRUE(root.dialogs().lastText().contains(QStringLiteral("non contiene promozioni leggibili")));
    EXPECT_EQ(label3(f), QStringLiteral("Elaborazione terminata con 1 riga delle promozioni scartata: le promozioni non sono state modificate"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locte")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo")).toInt(), 2);
}

// QTimer::singleShot(0) queues the close before the click. It can only be delivered once the
// update processes events, so it arrives while the update runs. The update then stops, leaves the
// snapshot unchanged, and the window stays loaded.
TEST_F(Windows, ClosingTheWindowDuringTheUpdateStopsItAndChangesNothing) {
    M().modo_ftp = 1;
    root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), listino());
    const QString before = fixture::snapshot(db);
    auto* f = forms::show<TrxLis>();
    QTimer::singleShot(0, f, [f] { f->close(); });
    click(f, "Cmd_ric");
    EXPECT_EQ(label3(f), QStringLiteral("Aggiornamento interrotto: gli articoli non sono stati modificati"));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("TrxLis")));
    EXPECT_EQ(fixture::snapshot(db), before);
}

// Command2, the button labelled Manuale, imports the lisrusel.txt already in the folder without
// downloading it. The file is deleted afterwards, Command2 stays enabled for another run, and
// Cmd_ric stays disabled.
TEST_F(Windows, ManualImportConsumesTheFileAndCanRunAgain) {
    root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), listino());
    auto* f = forms::show<TrxLis>();
    click(f, "Command2");
    EXPECT_EQ(label3(f), QStringLiteral("Elaborazione terminata con successo"));
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\lisrusel.txt"))));
    EXPECT_EQ(value(QStringLiteral("SELECT tipart FROM articolo WHERE codart = 1")).toString(), QStringLiteral("S"));
    EXPECT_TRUE(child<QPushButton>(f, "Command2")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(f, "Command1")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(f, "Cmd_ric")->isEnabled());
}

TEST_F(Windows, DocumentsAreFetchedConvertedAndOnlyThoseDeleted) {
    // codean maps EAN 8001111111111 to article 4321, the code in the record. The export line for
    // 004321 therefore carries that EAN, while article 000099, with no codean row, gets thirteen
    // blanks.
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8001111111111', 4321)")));
    // A 139-character invoice record filled by 1-based column. put(start, v) overwrites v from
    // column start; for example, put(26, "004321") sets columns 26 to 31, which is index 25
    // onward.
    QString rec(139, QLatin1Char(' '));
    const auto put = [&](int start, const QString& v) { rec.replace(start - 1, v.size(), v); };
    put(1, QStringLiteral("C"));
    put(2, QStringLiteral("00042"));
    put(7, QStringLiteral("20261210"));
    put(16, QStringLiteral("A0017"));
    put(26, QStringLiteral("004321"));
    put(38, QStringLiteral("ACQUA MINERALE"));
    put(68, QStringLiteral("PZ"));
    put(70, QStringLiteral("4 "));
    put(78, QStringLiteral("012600"));
    put(86, QStringLiteral("000000005"));
    put(134, QStringLiteral("000010"));
    // A heading line, the invoice record, and a line starting with a lowercase c. The export below
    // holds one line of this file, so neither the heading nor the lowercase line becomes an export
    // line.
    const QByteArray doc1 = fixture::file({QStringLiteral("T intestazione"), rec, QStringLiteral("c minuscola")});
    // The same record with index 25, six characters, that is columns 26 to 31, set to article
    // 000099.
    const QByteArray doc2 = fixture::file({QString(rec).replace(25, 6, QStringLiteral("000099"))});
    server.put(QStringLiteral("000123doc1.zip"), zipOf({{"ibbe0001.000123", doc1}}));
    server.put(QStringLiteral("000123doc2.zip"), zipOf({{"ibbe0002.000123", doc2}, {"leggimi.txt", "x"}}));
    // An archive of outlet 999, not 123: the update neither fetches nor deletes it.
    server.put(QStringLiteral("000999altro.zip"), zipOf({{"ibbe0003.000999", doc1}}));
    server.put(QStringLiteral("www.sito.it/lisrusel.txt"), listino());
    server.put(QStringLiteral("www.sito.it/abiprorusel.txt"), ass());
    server.put(QStringLiteral("www.sito.it/promorusel.txt"), promo());
    // A name left from an earlier run in this process is not kept.
    M().elenco_documenti[5] = QStringLiteral("000123vecchio.zip");
    auto* f = forms::show<TrxLis>();
    child<QCheckBox>(f, "doc")->setChecked(true);
    click(f, "Cmd_ric");
    EXPECT_EQ(M().elenco_documenti[5], QString());
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\leggimi.txt"))));
    // Export files are named F plus the document number in columns 16 to 20, so A0017 gives
    // FA0017.txt. Both documents' lines share that one file.
    const QByteArray export_ = root.readFile(QStringLiteral("c:\\programmi\\calve\\FA0017.txt"));
    EXPECT_EQ(export_.toStdString(),
              std::string("2026;000042;A0017;10/12/26;004321;8001111111111;ACQUA MINERALE                ;0013;PZ;04;000010;0126000;000000005;0000000000000000000000000000000000000000\r\n"
                         "2026;000042;A0017;10/12/26;000099;             ;ACQUA MINERALE                ;0013;PZ;04;000010;0126000;000000005;0000000000000000000000000000000000000000\r\n"));
    EXPECT_FALSE(server.exists(QStringLiteral("000123doc1.zip")));
    EXPECT_FALSE(server.exists(QStringLiteral("000123doc2.zip")));
    EXPECT_TRUE(server.exists(QStringLiteral("000999altro.zip")));
    // Fetched archive names are kept from index 1: doc1 at 1, and index 3 is empty because only
    // two archives matched outlet 123.
    EXPECT_EQ(M().elenco_documenti[1], QStringLiteral("000123doc1.zip"));
    EXPECT_EQ(M().elenco_documenti[3], QString());
    // The price list went on after the documents.
    EXPECT_EQ(label3(f), QStringLiteral("Elaborazione terminata con successo"));

    // The re-creation converts the files left in the folder again (the update rebuilt codean meanwhile).
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8001111111111', 4321)")));
    // Removing the export shows that Trxfat writes it again, byte for byte the same, from the ibbe
    // files left in the folder.
    QFile::remove(root.real(QStringLiteral("c:\\programmi\\calve\\FA0017.txt")));
    auto* r = forms::show<Trxfat>();
    EXPECT_EQ(r->windowTitle(), QStringLiteral("Ricre"));
    click(r, "Cmd_ric");
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\programmi\\calve\\FA0017.txt")), export_);
    // After the conversion only Command1 can be used; Cmd_ric is disabled.
    EXPECT_FALSE(child<QPushButton>(r, "Cmd_ric")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(r, "Command1")->isEnabled());
}

// Columns 16 to 20 hold ..\x1. Under the F-plus-number naming rule this would make the export name
// F..\x1.txt, so the window refuses it and writes nothing in the export folder.
TEST_F(Windows, ADocumentNumberThatIsNotLettersAndDigitsWritesNothing) {
    QString rec(139, QLatin1Char(' '));
    rec.replace(0, 1, QStringLiteral("C"));
    rec.replace(15, 5, QStringLiteral("..\\x1"));
    rec.replace(25, 6, QStringLiteral("000001"));
    rec.replace(77, 6, QStringLiteral("000100"));
    root.writeFile(QStringLiteral("c:\\sorvel\\ibbe0001.000123"), fixture::file({rec}));
    auto* r = forms::show<Trxfat>();
    click(r, "Cmd_ric");
    EXPECT_TRUE(root.dialogs().lastText().contains(QStringLiteral("caratteri non ammessi")));
    EXPECT_TRUE(drive::list(QStringLiteral("c:\\programmi\\calve\\*.*")).isEmpty());
}

TEST_F(Windows, WithoutDocumentFilesNothingIsWrittenNorDeleted) {
    // The re-creation with no document left in the folder.
    auto* r = forms::show<Trxfat>();
    click(r, "Cmd_ric");
    // With no ibbe file in c:\sorvel the re-creation says so and writes nothing.
    EXPECT_TRUE(root.dialogs().lastText().startsWith(QStringLiteral("Nessun documento da convertire")));
    EXPECT_TRUE(drive::list(QStringLiteral("c:\\programmi\\calve\\*.*")).isEmpty());
    EXPECT_TRUE(child<QPushButton>(r, "Command1")->isEnabled());

    // An archive of the outlet that holds no document: the archive stays on the server.
    server.put(QStringLiteral("000123doc1.zip"), zipOf({{"leggimi.txt", "niente"}}));
    M().modo_ftp = 1;
    auto* f = forms::show<TrxLis>();
    child<QCheckBox>(f, "doc")->setChecked(true);
    click(f, "Cmd_ric");
    EXPECT_TRUE(root.dialogs().lastText().startsWith(QStringLiteral("Nessun documento da convertire")));
    EXPECT_TRUE(drive::list(QStringLiteral("c:\\programmi\\calve\\*.*")).isEmpty());
    EXPECT_TRUE(server.exists(QStringLiteral("000123doc1.zip")));

    // A document file without one invoice record: refused, said, and kept on the server.
    server.put(QStringLiteral("000123doc1.zip"), zipOf({{"ibbe0001.000123", "T solo testata\r\n"}}));
    forms::unload(QStringLiteral("TrxLis"));
    f = forms::show<TrxLis>();
    child<QCheckBox>(f, "doc")->setChecked(true);
    click(f, "Cmd_ric");
    EXPECT_TRUE(root.dialogs().lastText().contains(QStringLiteral("restano sul server"))) << root.dialogs().lastText().toStdString();
    EXPECT_TRUE(drive::list(QStringLiteral("c:\\programmi\\calve\\*.*")).isEmpty());
    EXPECT_TRUE(server.exists(QStringLiteral("000123doc1.zip")));
}

TEST_F(Windows, RecordsLeftOutOfTheExportAreShown) {
    // A document file from the fixtures, some of whose records the conversion leaves out. One
    // message names them, and F00017.txt is still written with the rest.
    QFile doc(fixturePath(QStringLiteral("documenti/ibbe0001.000123")));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    root.writeFile(QStringLiteral("c:\\sorvel\\ibbe0001.000123"), doc.readAll());
    auto* r = forms::show<Trxfat>();
    click(r, "Cmd_ric");
    ASSERT_EQ(root.dialogs().messages.size(), 1);
    EXPECT_TRUE(root.dialogs().lastText().startsWith(QStringLiteral("Righe di totfatture.txt non convertite"))) << root.dialogs().lastText().toStdString();
    EXPECT_FALSE(root.readFile(QStringLiteral("c:\\programmi\\calve\\F00017.txt")).isEmpty());
}

TEST_F(Windows, ReceiptsOfTheOutletAreListed) {
    // Receipt names are the outlet code 123 padded to twelve digits, followed by the date and
    // time.
    server.put(QStringLiteral("000000000123202612101530"), "x");
    server.put(QStringLiteral("000000000999202612101530"), "x");
    // Of these four names, the ones listed begin with 000000000123. 000000000999 is another outlet
    // and 111111000123 has a different first six digits, while a trailing .txt does not keep a
    // name from being listed.
    server.put(QStringLiteral("111111000123202612101530"), "x");
    server.put(QStringLiteral("000000000123202612111000.txt"), "x");
    auto* f = forms::show<Trxvar>();
    const QList<QLineEdit*> boxes = f->findChildren<QLineEdit*>(QStringLiteral("Text1"));
    // The window has fourteen boxes named Text1, filled in some order, so the texts are sorted
    // before comparing.
    ASSERT_EQ(boxes.size(), 14);
    QStringList shown;
    for (QLineEdit* b : boxes)
        if (!b->text().isEmpty())
            shown << b->text();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Ordine Codice Cliente 000123   <RICEVUTO> il 20261210  alle ore 1530"),
                                  QStringLiteral("Ordine Codice Cliente 000123   <RICEVUTO> il 20261211  alle ore 1000")}));
    // Command1 closes and unloads the receipts window.
    click(f, "Command1");
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Trxvar")));

    // Trxvar connects through the cooperativa account, so a closed port there gives its own
    // connection message when the window opens.
    ASSERT_TRUE(settings::setValue(QStringLiteral("cooperativa/port"), unusedPort()));
    forms::show<Trxvar>();
    EXPECT_EQ(root.dialogs().lastText(), QStringLiteral("Collegamento non riuscito,riprovare .... "));
}

TEST_F(Windows, ArticleReceiversAndTheTerminalFile) {
    // file_varart is where the variation receiver writes the terminal file; TrxArt's import
    // creates it.
    M().file_varart = QStringLiteral("c:\\Telxon\\dati\\varart.txt");
    const auto var = [](const QString& code, const QString& ean) {
        return code.leftJustified(6) + QStringLiteral("DESCRIZIONE").leftJustified(30) + QStringLiteral("PZ") + QStringLiteral("006") +
               QStringLiteral("22") + QStringLiteral("0012500") + ean;
    };
    // Code 12 twice, with two EANs, and a line of code XX, which is no number and makes no
    // article.
    root.writeFile(TrxArt::fileVariazioni(), fixture::file({var(QStringLiteral("12"), QStringLiteral("8000000000121")),
                                                            var(QStringLiteral("12"), QStringLiteral("8000000000122")),
                                                            var(QStringLiteral("XX"), QStringLiteral("8000000000999"))}));
    // EAN 8000000000122 already belongs to article 5. The import moves that row to article 12
    // instead of adding a second one.
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8000000000122', 5)")));
    auto* f = forms::show<TrxArt>();
    EXPECT_FALSE(QFile::exists(root.real(M().file_varart)));  // written only by the import
    click(f, "Cmd_ric");
    // Besides each EAN, the terminal file holds a line under the article code padded to thirteen
    // digits: 12 gives 0000000000012.
    const QString k13 = QStringLiteral("0000000000012");
    const QString dati = QStringLiteral("DESCRIZIONE").leftJustified(30) + QStringLiteral("006*");
    // 33 spaces and an asterisk: each key gets this blank line first, then its description line.
    const QString vuoto = QString(33, QLatin1Char(' ')) + QLatin1Char('*');
    EXPECT_EQ(root.readFile(M().file_varart),
              fixture::file({QStringLiteral("8000000000121") + vuoto, QStringLiteral("8000000000121") + dati, k13 + vuoto, k13 + dati,
                             QStringLiteral("8000000000122") + vuoto, QStringLiteral("8000000000122") + dati}));
    // The same digits 0012500 give 12.5 as a variation price here and 12500 from the group article
    // file below.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT przart FROM articolo WHERE codart = 12")).toDouble(), 12.5);
    EXPECT_EQ(value(QStringLiteral("SELECT codare FROM codean WHERE eanare = '8000000000122'")).toInt(), 12);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM codean WHERE eanare = '8000000000122'")).toInt(), 1);
    // The XX line created no article of code 0.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart = 0")).toInt(), 0);
    EXPECT_TRUE(child<QLabel>(f, "Label2")->isVisibleTo(f));
    // The line shown last is the last one read, its code and description each in its label.
    EXPECT_EQ(child<QLabel>(f, "Label6")->text(), QStringLiteral("XX    "));
    EXPECT_EQ(child<QLabel>(f, "Label7")->text(), QStringLiteral("DESCRIZIONE").leftJustified(30));

    // A group article line for code 0000013; its price field gives 12500 below.
    root.writeFile(QStringLiteral("c:\\app\\art_bext.txt"),
                   fixture::file({QStringLiteral("0000013") + QStringLiteral("GRUPPO").leftJustified(30) + QStringLiteral("CTxx012") +
                                  QStringLiteral("10xxx0012500")}));
    auto* g = forms::show<TrxArt2>();
    click(g, "Cmd_ric");
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT przart FROM articolo WHERE codart = 13")).toDouble(), 12500);
    // The group article receiver gives the article no EAN; ea1art stays empty.
    EXPECT_EQ(value(QStringLiteral("SELECT ea1art FROM articolo WHERE codart = 13")).toString(), QString());
    EXPECT_TRUE(child<QLabel>(g, "Label3")->isVisibleTo(g));

    // The GRUPPO line finds article 13 by its description, while NESSUNO matches no article.
    root.writeFile(QStringLiteral("c:\\app\\codean.txt"),
                   fixture::file({QStringLiteral(" 8000000000130") + QStringLiteral("GRUPPO").leftJustified(30) + QStringLiteral("xxxxx"),
                                  QStringLiteral(" 8000000000131") + QStringLiteral("NESSUNO").leftJustified(30)}));
    auto* h = forms::show<TrxArt3>();
    click(h, "Cmd_ric");
    // The group EAN receiver sets the article's main EAN and adds the codean row for it.
    EXPECT_EQ(value(QStringLiteral("SELECT ea1art FROM articolo WHERE codart = 13")).toString(), QStringLiteral("8000000000130"));
    EXPECT_EQ(value(QStringLiteral("SELECT codare FROM codean WHERE eanare = '8000000000130'")).toInt(), 13);
    EXPECT_FALSE(child<QPushButton>(h, "Cmd_ric")->isEnabled());
}

TEST_F(Windows, ArticlesKeptWhenTheTerminalFileCannotBeWrittenAreToldAsKept) {
    M().file_varart = QStringLiteral("c:\\Telxon\\dati\\varart.txt");
    // A folder in the terminal file's place: the file cannot be written.
    ASSERT_TRUE(QDir().mkpath(root.real(M().file_varart)));
    root.writeFile(TrxArt::fileVariazioni(),
                   fixture::file({QStringLiteral("12").leftJustified(6) + QStringLiteral("DESCRIZIONE").leftJustified(30) +
                                  QStringLiteral("PZ") + QStringLiteral("006") + QStringLiteral("22") + QStringLiteral("0012500") +
                                  QStringLiteral("8000000000121")}));
    auto* f = forms::show<TrxArt>();
    // The articles are updated even though the terminal file cannot be written.
    click(f, "Cmd_ric");
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT przart FROM articolo WHERE codart = 12")).toDouble(), 12.5);
    ASSERT_EQ(root.dialogs().messages.size(), 1);
    // Critical icon, yet the text must say the articles were updated, not that they were left
    // unchanged.
    EXPECT_EQ(root.dialogs().messages[0].icon, dialogs::Icon::Critical);
    const QString text = root.dialogs().lastText();
    EXPECT_FALSE(text.contains(QStringLiteral("non sono stati modificati"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("sono stati aggiornati"))) << text.toStdString();
    // Label3 is hidden, since the run did not end fully well.
    EXPECT_FALSE(child<QLabel>(f, "Label3")->isVisibleTo(f));
}

TEST_F(Windows, PromotionImportOnItsOwn) {
    auto* f = forms::load<TrxLis>();
    // elabora with no promotion files in the folder gives the warning and does nothing else.
    f->elabora();
    EXPECT_EQ(root.dialogs().lastText(),
              QStringLiteral("ATTENZIONE !!! Le offerte non sono state scaricate.Occorre prima scaricare le offerte dal sito"));
    root.writeFile(QStringLiteral("c:\\sorvel\\promorusel.txt"), promo());
    root.writeFile(QStringLiteral("c:\\sorvel\\abiprorusel.txt"), ass());
    f->elabora();
    // Messages accumulate across both calls: the single one is the earlier warning, so the second
    // call with both files said nothing.
    EXPECT_EQ(root.dialogs().messages.size(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 1);
    EXPECT_FALSE(child<QProgressBar>(f, "ProgressBar1")->isVisibleTo(f));
}

TEST_F(Windows, PromotionArticlesImportOnItsOwn) {
    auto* f = forms::load<TrxLis>();
    // Without the promotion files there is nothing to bring, and nothing to say.
    f->aggiorna_loc();
    EXPECT_TRUE(root.dialogs().messages.isEmpty()) << root.dialogs().lastText().toStdString();
    // A short promotion line with promofix::breve's defaults, which concern article 777.
    root.writeFile(QStringLiteral("c:\\sorvel\\promorusel.txt"), fixture::file({promofix::breve({})}));
    root.writeFile(QStringLiteral("c:\\sorvel\\abiprorusel.txt"), ass());
    f->aggiorna_loc();
    EXPECT_TRUE(root.dialogs().messages.isEmpty()) << root.dialogs().lastText().toStdString();
    // aggiorna_loc marks the article PROM but writes no locmo row.
    EXPECT_EQ(value(QStringLiteral("SELECT stato FROM articolo WHERE codart = 777")).toString(), QStringLiteral("PROM"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 0);
    EXPECT_FALSE(child<QProgressBar>(f, "ProgressBar1")->isVisibleTo(f));
}

TEST_F(Windows, MoreReceiptsThanLinesShowTheLatest) {
    // Sixteen receipts dated 20261210 to 20261225, but only fourteen boxes.
    for (int i = 0; i < 16; ++i)
        server.put(QStringLiteral("000000000123202612%1").arg(10 + i, 2, 10, QLatin1Char('0')) + QStringLiteral("0900"), "x");
    auto* f = forms::show<Trxvar>();
    const QList<QLineEdit*> boxes = f->findChildren<QLineEdit*>(QStringLiteral("Text1"));
    QStringList shown;
    for (QLineEdit* b : boxes)
        shown << b->text().mid(45, 8);
    shown.sort();
    EXPECT_EQ(shown.size(), 14);
    // The two oldest receipts, of the 10th and 11th, are left out; the fourteen latest are shown.
    EXPECT_EQ(shown.first(), QStringLiteral("20261212"));
    EXPECT_EQ(shown.last(), QStringLiteral("20261225"));
}

TEST_F(Windows, LauncherHandsOverToTheUpdateWindow) {
    auto* l = forms::show<TrxLic>();
    EXPECT_EQ(l->windowTitle(), QStringLiteral("Aggiornamento Listini"));
    // Command2 opens the update window and unloads the launcher, with no message.
    click(l, "Command2");
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("TrxLic")));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("TrxLis")));
    EXPECT_TRUE(root.dialogs().messages.isEmpty());
    forms::unload(QStringLiteral("TrxLis"));

    // Without the connection program the user is told, and the update window opens all the same.
    l = forms::show<TrxLic>();
    // Cmd_ric without the connection program: one message, then the launcher still hands over to
    // the update window.
    click(l, "Cmd_ric");
    EXPECT_EQ(root.dialogs().messages.size(), 1);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("TrxLis")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("TrxLic")));
}

}  // namespace

namespace {

// A server that cuts the price list short, gives no size and still answers 226: the file that came ends
// inside a line, so the price list already in the folder stays as it was, the user is told why, and
// nothing is imported. A list that arrives whole through the same server is taken.
TEST_F(Windows, APlainDownloadCutShortKeepsTheOldPriceList) {
    const QByteArray lista = listino();
    FtpTestServer cutting;
    // The transfer stops forty bytes before the list's end, inside its last line, with no size
    // given and a 226 reply. Only the content tells that the file is incomplete.
    cutting.setCutAfter(int(lista.size()) - 40);
    ASSERT_TRUE(cutting.start()) << cutting.error().toStdString();
    account(QStringLiteral("distribuzione"), cutting.port(), cutting, QStringLiteral("www.sito.it"));
    cutting.put(QStringLiteral("www.sito.it/lisrusel.txt"), lista);
    // A list already in the folder, with article 5 at another price. It must survive the cut
    // download untouched.
    const QByteArray vecchio = fixture::file({riga(art("000000005", "0070000"))});
    root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), vecchio);
    const QString before = fixture::snapshot(db);
    M().tipo_scarico = QStringLiteral("N");
    {
        auto* f = forms::show<TrxLis>();
        // The promotions are unticked so that the outcome rests on the price list alone.
        child<QCheckBox>(f, "pro")->setChecked(false);
        click(f, "Cmd_ric");
        EXPECT_EQ(M().esito_ftp, 0);
        ASSERT_FALSE(root.dialogs().messages.isEmpty());
        EXPECT_TRUE(root.dialogs().lastText().contains(QStringLiteral("ultima riga è tronca"))) << root.dialogs().lastText().toStdString();
        EXPECT_EQ(root.readFile(QStringLiteral("c:\\sorvel\\lisrusel.txt")), vecchio);
        EXPECT_EQ(fixture::snapshot(db), before);
        forms::unload(QStringLiteral("TrxLis"));
    }
    // Cut past its end, the list is whole: fetched and imported.
    FtpTestServer whole;
    // A cut ten bytes past the end never takes effect, so the same server path delivers the list
    // whole.
    whole.setCutAfter(int(lista.size()) + 10);
    ASSERT_TRUE(whole.start()) << whole.error().toStdString();
    account(QStringLiteral("distribuzione"), whole.port(), whole, QStringLiteral("www.sito.it"));
    whole.put(QStringLiteral("www.sito.it/lisrusel.txt"), lista);
    auto* f = forms::show<TrxLis>();
    child<QCheckBox>(f, "pro")->setChecked(false);
    click(f, "Cmd_ric");
    EXPECT_EQ(M().esito_ftp, 1);
    // The new list replaces the old one in the folder only when it arrived whole.
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\sorvel\\lisrusel.txt")), lista);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart IN (1, 2)")).toInt(), 2);
}

}  // namespace

namespace {

// A damaged article line: the update keeps the articles the list did not confirm, its status says how
// many lines were left out, and the window names them.
TEST_F(Windows, DamagedLinesAreNamedAndNothingIsSwept) {
    // The second line is cut to 50 characters, short of its price, so it is refused.
    server.put(QStringLiteral("www.sito.it/lisrusel.txt"),
               fixture::file({riga(art("000000001", "0100000")), riga(art("000000002", "0200000")).left(50)}));
    auto* f = forms::show<TrxLis>();
    child<QCheckBox>(f, "pro")->setChecked(false);
    click(f, "Cmd_ric");
    // listino::scartate(1) builds the status for one refused line of the price list.
    EXPECT_EQ(label3(f), listino::scartate(1));
    ASSERT_FALSE(root.dialogs().messages.isEmpty());
    EXPECT_TRUE(root.dialogs().lastText().startsWith(listino::scartate(1))) << root.dialogs().lastText().toStdString();
    EXPECT_TRUE(root.dialogs().lastText().contains(QStringLiteral("riga 2, campo prezzo: riga troppo corta"))) << root.dialogs().lastText().toStdString();
    // Article 5 survives: with a refused line the sweep of articles missing from the list does not
    // run, yet article 1 is imported.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart = 5")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart = 1")).toInt(), 1);
}

}  // namespace

namespace {

// More damaged lines than a message shows, in the price list and in the delivery documents: the message
// names the first ones and the data folder's list of them all.
TEST_F(Windows, LinesRefusedPastWhatTheMessageShowsAreListed) {
    // The price list: every line but the first cut short before its price ends.
    QStringList listino{riga(art("000000001", "0100000"))};
    // Messages the refusals must produce, one for each cut line, numbered as in the file from 2 to
    // 26.
    QStringList attese;
    for (int n = 2; n <= 26; ++n) {
        // Codes 2 to 26 padded to nine digits. The temporary QByteArray lives until the end of the
        // full expression, so the pointer art reads stays valid. Each line is cut to 50 of the 66
        // characters the price needs.
        listino << riga(art(QStringLiteral("%1").arg(n, 9, 10, QLatin1Char('0')).toLatin1().constData(), "0200000")).left(50);
        attese << QStringLiteral("c:\\sorvel\\lisrusel.txt, riga %1, campo prezzo: riga troppo corta (50 caratteri, ne servono almeno 66)").arg(n);
    }
    server.put(QStringLiteral("www.sito.it/lisrusel.txt"), fixture::file(listino));
    auto* f = forms::show<TrxLis>();
    child<QCheckBox>(f, "pro")->setChecked(false);
    click(f, "Cmd_ric");
    ASSERT_FALSE(root.dialogs().messages.isEmpty());
    // The message opens with the count, 25, then the first refused line. The remaining lines are
    // checked against the list in the data folder.
    EXPECT_TRUE(root.dialogs().lastText().startsWith(listino::scartate(25) + QLatin1Char('\n') + attese.first()))
        << root.dialogs().lastText().toStdString();
    expectEveryRefusedRowListed(root, root.dialogs().lastText(), attese);
    forms::unload(QStringLiteral("TrxLis"));

    // The delivery documents: records whose article code is no number.
    const QByteArray buono = "C0004220261210 00017     004321      ACQUA MINERALE                PZ4       012600  000000005"
                             "                                       000010\r\n";
    // The article field 00A099 is no integer, so this record is refused.
    const QByteArray rotto = "C0004220261210 00017     00A099      CODICE ERRATO                 CT22      001000  000000001"
                             "                                       000001\r\n";
    root.writeFile(QStringLiteral("c:\\sorvel\\ibbe0001.000123"), "T0000000000 TESTATA DOCUMENTO\r\n" + buono + rotto.repeated(22));
    attese.clear();
    for (int n = 3; n <= 24; ++n)
        attese << QStringLiteral("totfatture.txt, riga %1, campo articolo: \"00A099\" non è un numero intero").arg(n);
    root.dialogs().messages.clear();
    auto* r = forms::show<Trxfat>();
    click(r, "Cmd_ric");
    // A single message for all 22 refusals, the export still written from the good record.
    ASSERT_EQ(root.dialogs().messages.size(), 1);
    EXPECT_TRUE(root.dialogs().lastText().startsWith(QStringLiteral("Righe di totfatture.txt non convertite nel file delle fatture (22):\n") +
                                                     attese.first()))
        << root.dialogs().lastText().toStdString();
    expectEveryRefusedRowListed(root, root.dialogs().lastText(), attese);
}

}  // namespace

namespace {

// The article receivers name the lines they refuse, whatever became of the others: after the articles
// kept, in a message of their own (the first ones and the data folder's list of them all when there are
// more than it shows); after the window's own message when the articles were not changed or the terminal
// file was not written.
TEST_F(Windows, ArticleReceiversNameTheLinesTheyRefuse) {
    // Variation line of description DESCRIZIONE and EAN 8000000000121 for the given code.
    const auto variazione = [](const QString& codice) {
        return codice.leftJustified(6) + QStringLiteral("DESCRIZIONE").leftJustified(30) + QStringLiteral("PZ00622") +
               QStringLiteral("0012500") + QStringLiteral("8000000000121");
    };
    // Group article line padded to 70 characters, the layout the group article receiver reads.
    const auto articolo = [](const QString& codice) {
        return (codice.leftJustified(7) + QStringLiteral("GRUPPO").leftJustified(30) + QStringLiteral("CTxx01210xxx0012500")).leftJustified(70);
    };
    // Reason for codes of zero or below; %1 is the code as written in the line.
    const QString zero = QStringLiteral("campo codice: \"%1\" non è un codice articolo (un numero intero maggiore di 0)");
    const QString parola = QStringLiteral("campo codice: \"XX\" non è un numero intero");
    const QString var = QStringLiteral("c:\\sorvel\\artvar.txt, riga %1, ");
    const QString art = QStringLiteral("c:\\app\\art_bext.txt, riga %1, ");
    // A good line (code 13), then the refused ones.
    const auto molte = [&](const std::function<QString(const QString&)>& linea, const QString& nome, QStringList* righe) {
        QStringList linee{linea(QStringLiteral("13"))};
        for (int n = 2; n <= 26; ++n) {
            linee << linea(QStringLiteral("000000"));
            *righe << nome.arg(n) + zero.arg(QStringLiteral("000000"));
        }
        return linee;
    };
    QStringList tanteVar, tanteArt;
    const QStringList lineeVar = molte(variazione, var, &tanteVar), lineeArt = molte(articolo, art, &tanteArt);
    // Fits only the three-line cases: read 3, written 1. %1 is the count of refused lines.
    const QString terminata = QStringLiteral("Importazione terminata con %1 righe scartate\nRighe lette: 3; righe scritte: 1; righe scartate: %1\n");
    const QString nonRiuscita = QStringLiteral("Ricezione non riuscita: ");
    const QString nonModificati = QStringLiteral("\nGli articoli non sono stati modificati.\nRighe lette: ");
    // Makes every insert of article 13 fail with "disco pieno", so the receiver's write fails, the
    // message says the articles were not changed, and article 13 is absent afterwards.
    const QString rifiuto = QStringLiteral("CREATE TRIGGER rifiuto BEFORE INSERT ON articolo WHEN NEW.codart = 13 "
                                           "BEGIN SELECT RAISE(ABORT, 'disco pieno'); END");
    const struct {
        const char* caso;
        const char* finestra;
        QString file;
        QStringList linee;
        QString trigger;      // run before the window
        bool telxonBloccato;  // a folder where the terminal file goes
        dialogs::Icon icona;
        QString inizio;       // how the message begins
        QString dentro;       // what it holds before the rows
        QStringList righe;
        bool fatto;           // the end label shown
    } casi[] = {
        {"variazioni", "TrxArt", TrxArt::fileVariazioni(), {variazione(QStringLiteral("13")), variazione(QStringLiteral("000000")), variazione(QStringLiteral("XX"))},
         QString(), false, dialogs::Icon::Exclamation, terminata.arg(2), QString(),
         {var.arg(2) + zero.arg(QStringLiteral("000000")), var.arg(3) + parola}, true},
        {"articoli", "TrxArt2", QStringLiteral("c:\\app\\art_bext.txt"), {articolo(QStringLiteral("-12")), articolo(QStringLiteral("13")), articolo(QStringLiteral("XX"))},
         QString(), false, dialogs::Icon::Exclamation, terminata.arg(2), QString(), {art.arg(1) + zero.arg(QStringLiteral("-12")), art.arg(3) + parola}, true},
        {"variazioni, more than a message shows", "TrxArt", TrxArt::fileVariazioni(), lineeVar, QString(), false, dialogs::Icon::Exclamation,
         QStringLiteral("Importazione terminata con 25 righe scartate\n"), QString(), tanteVar, true},
        {"articoli, more than a message shows", "TrxArt2", QStringLiteral("c:\\app\\art_bext.txt"), lineeArt, QString(), false,
         dialogs::Icon::Exclamation, QStringLiteral("Importazione terminata con 25 righe scartate\n"), QString(), tanteArt, true},
        {"variazioni, the database fails", "TrxArt", TrxArt::fileVariazioni(), {variazione(QStringLiteral("XX")), variazione(QStringLiteral("13"))},
         rifiuto, false, dialogs::Icon::Critical, nonRiuscita, nonModificati, {var.arg(1) + parola}, false},
        {"articoli, the database fails", "TrxArt2", QStringLiteral("c:\\app\\art_bext.txt"), {articolo(QStringLiteral("XX")), articolo(QStringLiteral("13"))},
         rifiuto, false, dialogs::Icon::Critical, nonRiuscita, nonModificati, {art.arg(1) + parola}, false},
        {"variazioni, the terminal file not written", "TrxArt", TrxArt::fileVariazioni(),
         {variazione(QStringLiteral("000000")), variazione(QStringLiteral("13"))}, QString(), true, dialogs::Icon::Critical,
         QStringLiteral("Gli articoli sono stati aggiornati, ma il file per il terminale Telxon non è stato scritto: "),
         QStringLiteral("\nRighe lette: 2; righe scritte: 1; righe scartate: 1\n"), {var.arg(1) + zero.arg(QStringLiteral("000000"))}, false},
    };
    // Each case starts with no trigger and no articles, so one case's refusal or failure cannot
    // carry into the next.
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        ASSERT_TRUE(database::exec(db, QStringLiteral("DROP TRIGGER IF EXISTS rifiuto")));
        ASSERT_TRUE(database::exec(db, QStringLiteral("DELETE FROM articolo")));
        if (!c.trigger.isEmpty()) {
            ASSERT_TRUE(database::exec(db, c.trigger));
        }
        // The blocked case uses its own path, so the folder created in its place does not stand in
        // the way of the other cases' terminal file.
        M().file_varart = c.telxonBloccato ? QStringLiteral("c:\\Telxon\\bloccato\\varart.txt") : QStringLiteral("c:\\Telxon\\dati\\varart.txt");
        if (c.telxonBloccato) {
            ASSERT_TRUE(QDir().mkpath(root.real(M().file_varart)));
        }
        root.writeFile(c.file, fixture::file(c.linee));
        root.dialogs().messages.clear();
        // forms::show by name opens TrxArt or TrxArt2 from the case's string.
        forms::Form* f = forms::show(QString::fromLatin1(c.finestra));
        ASSERT_NE(f, nullptr);
        click(f, "Cmd_ric");
        ASSERT_EQ(root.dialogs().messages.size(), 1);
        EXPECT_EQ(root.dialogs().messages[0].icon, c.icona);
        const QString testo = root.dialogs().lastText();
        EXPECT_TRUE(testo.startsWith(c.inizio)) << testo.toStdString();
        EXPECT_TRUE(testo.contains(c.dentro)) << testo.toStdString();
        // Beyond kShown refused rows the message shows only the first ones and the data folder's
        // list holds all of them; otherwise the message ends with every row.
        if (c.righe.size() > imports::ImportReport::kShown)
            expectEveryRefusedRowListed(root, testo, c.righe);
        else
            EXPECT_TRUE(testo.endsWith(QLatin1Char('\n') + c.righe.join(QLatin1Char('\n')))) << testo.toStdString();
        EXPECT_EQ(child<QLabel>(f, "Label3")->isVisibleTo(f), c.fatto);
        // Article 13 is present unless the trigger refused its insert.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart = 13")).toInt(), c.trigger.isEmpty() ? 1 : 0);
        forms::unload(QString::fromLatin1(c.finestra));
    }
}

}  // namespace

namespace {

// The rows of the data folder's list, under the heading of each import's files ("" for a list of one).
QMap<QString, QStringList> elencateIn(const TestRoot& t) {
    QMap<QString, QStringList> out;
    const QStringList scritte = QString::fromUtf8(t.readFile(QStringLiteral("c:\\sorvel\\scartate.txt"))).split(QLatin1Char('\n'));
    QString sezione;
    for (qsizetype i = 0; i < scritte.size(); ++i) {
        const QString& l = scritte.at(i);
        // mid(4, size - 8) strips "=== " and " ===", so "=== c:\sorvel\lisrusel.txt ===" gives the
        // path alone.
        if (l.startsWith(QStringLiteral("=== ")) && l.endsWith(QStringLiteral(" ===")))
            sezione = l.mid(4, l.size() - 8);
        else if (i > 0 && scritte.at(i - 1).isEmpty() && !l.isEmpty())
            out[sezione] << l;
    }
    return out;
}

// Every way the update window imports promotions names the promotion lines it refused, in a message of its
// own before the price list's, which closes the update; when either refused more lines than its message shows, the data folder's
// list holds the lines of both, each under its file's name.
TEST_F(Windows, RefusedPromotionLinesAreNamedBesideThePriceLists) {
    // modo_ftp 1: the update reads the list and promotion files written into c:\sorvel.
    M().modo_ftp = 1;
    // Two whole article lines, then rotte lines cut to 50 characters and numbered from 3. Each
    // expected refusal is appended to righe.
    const auto listinoCon = [&](int rotte, QStringList* righe) {
        QStringList linee{riga(art("000000001", "0100000")), riga(art("000000002", "0200000"))};
        for (int n = 3; n < 3 + rotte; ++n) {
            linee << riga(art(QStringLiteral("%1").arg(n, 9, 10, QLatin1Char('0')).toLatin1().constData(), "0200000")).left(50);
            *righe << QStringLiteral("c:\\sorvel\\lisrusel.txt, riga %1, campo prezzo: riga troppo corta (50 caratteri, ne servono almeno 66)").arg(n);
        }
        return fixture::file(linee);
    };
    // A good promotion line first when buona, then the refused ones.
    const auto promoCon = [&](bool buona, int rotte, QStringList* righe) {
        QStringList linee;
        if (buona)
            linee << promofix::riga(promofix::Riga{});
        promofix::Riga rotta;
        rotta.costo = QStringLiteral("0000A0000");
        // Numbering continues after the good line, so with buona the first refused line is 2, and
        // without it 1.
        for (int n = int(linee.size()) + 1; rotte > 0; ++n, --rotte) {
            linee << promofix::riga(rotta);
            *righe << QStringLiteral("c:\\sorvel\\promorusel.txt, riga %1, campo costo: \"0000A0000\" non è un numero").arg(n);
        }
        return fixture::file(linee);
    };
    // The full update through the start button. Some cases call elabora instead, which imports the
    // promotions alone.
    const auto aggiorna = [&](TrxLis* f) { click(f, "Cmd_ric"); };
    const QString lis = QStringLiteral("c:\\sorvel\\lisrusel.txt"), promo = QStringLiteral("c:\\sorvel\\promorusel.txt");
    struct Atteso {
        dialogs::Icon icona;
        QString inizio;
        bool promozioni;  // the promotion lines after it, else the price list's
    };
    const struct {
        const char* caso;
        int listinoRotte;
        bool promoBuona;
        int promoRotte;
        QString trigger;
        std::function<void(TrxLis*)> esegui;
        QList<Atteso> messaggi;
        QStringList sezioni;  // of the list, "" when none is written
        QString stato = {};   // the update's closing status, when it runs
    } casi[] = {
        {"promotion lines refused, fewer than a message shows", 0, true, 2, QString(), aggiorna,
         {{dialogs::Icon::Exclamation, QStringLiteral("Promozioni: Importazione terminata con 2 righe scartate\nRighe lette: "), true}}, {},
         listino::scartate(0, 2)},
        {"both refuse more than a message shows", 25, true, 22, QString(), aggiorna,
         {{dialogs::Icon::Exclamation, QStringLiteral("Promozioni: Importazione terminata con 22 righe scartate\n"), true},
          {dialogs::Icon::Exclamation, listino::scartate(25, 22) + QLatin1Char('\n'), false}},
         {lis, promo}, listino::scartate(25, 22)},
        {"the price list shows its lines, the promotions' go to the list", 2, true, 22, QString(), aggiorna,
         {{dialogs::Icon::Exclamation, QStringLiteral("Promozioni: Importazione terminata con 22 righe scartate\n"), true},
          {dialogs::Icon::Exclamation, listino::scartate(2, 22) + QLatin1Char('\n'), false}},
         {lis, promo}, listino::scartate(2, 22)},
        // The lines read are the promotion file's three and the assignment.
        {"no readable promotion", 0, false, 3, QString(), aggiorna,
         {{dialogs::Icon::Critical,
           QStringLiteral("Il file delle promozioni promorusel.txt non contiene promozioni leggibili: le promozioni non sono state modificate\n"
                          "Righe lette: 4; righe scritte: 0; righe scartate: 3\n"),
           true}},
         {}},
        // The sweep after the promotions fails: nothing of them is kept either.
        {"the update fails after the promotions", 0, true, 2,
         QStringLiteral("CREATE TRIGGER rifiuto BEFORE DELETE ON articolo BEGIN SELECT RAISE(ABORT, 'disco pieno'); END"), aggiorna,
         {{dialogs::Icon::Exclamation, QStringLiteral("Promozioni: Importazione non riuscita: "), true}}, {}},
        {"the promotions on their own", 0, true, 1, QString(), [](TrxLis* f) { f->elabora(); },
         {{dialogs::Icon::Exclamation, QStringLiteral("Promozioni: Importazione terminata con 1 riga scartata\n"), true}}, {}},
        {"the promotions on their own, no readable one", 0, false, 1, QString(), [](TrxLis* f) { f->elabora(); },
         {{dialogs::Icon::Critical, QStringLiteral("Il file delle promozioni promorusel.txt non contiene promozioni leggibili"), true}}, {}},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        forms::unload(QStringLiteral("TrxLis"));
        // Each case must write its own list, or find none, so the previous case's file is removed
        // first.
        QFile::remove(root.real(QStringLiteral("c:\\sorvel\\scartate.txt")));
        ASSERT_TRUE(database::exec(db, QStringLiteral("DROP TRIGGER IF EXISTS rifiuto")));
        // An article the price list does not hold, for the sweep to withdraw.
        ASSERT_TRUE(database::exec(db, QStringLiteral("DELETE FROM articolo WHERE codart = 5")));
        // Reinserted on each pass, since a successful sweep in a previous case withdrew it.
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO articolo (codart, przart, fl3art) VALUES (5, 7, 'Si')")));
        if (!c.trigger.isEmpty()) {
            ASSERT_TRUE(database::exec(db, c.trigger));
        }
        QStringList righeListino, righePromo;
        root.writeFile(lis, listinoCon(c.listinoRotte, &righeListino));
        root.writeFile(promo, promoCon(c.promoBuona, c.promoRotte, &righePromo));
        root.writeFile(QStringLiteral("c:\\sorvel\\abiprorusel.txt"), ass());
        root.dialogs().messages.clear();
        auto* f = forms::show<TrxLis>();
        c.esegui(f);
        // Messages come in order: the promotions' first, then the price list's closing message
        // when one is expected.
        ASSERT_EQ(root.dialogs().messages.size(), c.messaggi.size()) << root.dialogs().texts().join(QStringLiteral("\n\n")).toStdString();
        for (qsizetype i = 0; i < c.messaggi.size(); ++i) {
            const QString& testo = root.dialogs().messages[i].text;
            // Each expected message is matched against the promotion rows or the price list's, as
            // its flag says.
            const QStringList& righe = c.messaggi[i].promozioni ? righePromo : righeListino;
            EXPECT_EQ(root.dialogs().messages[i].icon, c.messaggi[i].icona);
            EXPECT_TRUE(testo.startsWith(c.messaggi[i].inizio)) << testo.toStdString();
            if (righe.size() > imports::ImportReport::kShown)
                expectRefusedRowsShown(testo, righe);
            else
                EXPECT_TRUE(testo.endsWith(QLatin1Char('\n') + righe.join(QLatin1Char('\n')))) << testo.toStdString();
        }
        if (!c.stato.isEmpty()) {
            EXPECT_EQ(label3(f), c.stato);
        }
        // No section expected: the list file must not be written at all.
        if (c.sezioni.isEmpty()) {
            EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\scartate.txt"))));
            continue;
        }
        const QMap<QString, QStringList> elencate = elencateIn(root);
        // QMap sorts its keys, and lisrusel sorts before promorusel. The key order therefore says
        // nothing of the order in the file, which is checked below.
        EXPECT_EQ(elencate.keys(), (QStringList{lis, promo}));
        EXPECT_EQ(elencate.value(lis), righeListino);
        EXPECT_EQ(elencate.value(promo), righePromo);
        // Each under its heading, the price list's first, as the update read them.
        const QString scritto = QString::fromUtf8(root.readFile(QStringLiteral("c:\\sorvel\\scartate.txt")));
        EXPECT_TRUE(scritto.startsWith(QStringLiteral("=== ") + lis + QStringLiteral(" ===\nRighe scartate dall'importazione del ")))
            << scritto.toStdString();
        // Every price-list row comes before the promotion section's heading.
        EXPECT_LT(scritto.indexOf(righeListino.last()), scritto.indexOf(QStringLiteral("=== ") + promo + QStringLiteral(" ===\n")));
    }
}

// A promotion record a CR cut, wherever the CR stands, leaves its pieces out of the promotions: the update
// closes saying lines were left out, as it does for the price list's own, beside them too, and the
// promotions' message names both pieces.
TEST_F(Windows, APromotionRecordACrCutEndsTheUpdateSayingLinesWereLeftOut) {
    M().modo_ftp = 1;
    const QByteArray buona = codec::encode(promofix::riga(promofix::Riga{}));
    promofix::Riga seconda;
    seconda.codice = QStringLiteral("000000002");
    seconda.ean = QStringLiteral("8000000000002");
    // Every way a single CR can cut the second promotion record, which has its own code and EAN.
    const QList<CutRecord> tagli = cutAtEveryPlace(codec::encode(promofix::riga(seconda)));
    const QString promo = QStringLiteral("c:\\sorvel\\promorusel.txt");
    for (const int rotteListino : {0, 1}) {
        // Four of the cuts: the first two, one at index 40, and the last.
        for (const qsizetype dove : {qsizetype(0), qsizetype(1), qsizetype(40), tagli.size() - 1}) {
            const CutRecord& c = tagli.at(dove);
            SCOPED_TRACE("a CR before character " + std::to_string(c.place + 1) + ", price-list lines refused: " + std::to_string(rotteListino));
            forms::unload(QStringLiteral("TrxLis"));
            QStringList listino{riga(art("000000001", "0100000")), riga(art("000000002", "0200000"))};
            if (rotteListino > 0)
                listino << riga(art("000000003", "0200000")).left(50);
            root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), fixture::file(listino));
            root.writeFile(promo, buona + "\r\n" + c.line + "\r\n");
            root.writeFile(QStringLiteral("c:\\sorvel\\abiprorusel.txt"), ass());
            root.dialogs().messages.clear();
            auto* f = forms::show<TrxLis>();
            click(f, "Cmd_ric");
            // The two pieces count as two promotion lines left out, beside 0 or 1 price-list line.
            EXPECT_EQ(label3(f), listino::scartate(rotteListino, 2));
            ASSERT_FALSE(root.dialogs().messages.isEmpty());
            const QString avviso = root.dialogs().messages.first().text;
            EXPECT_TRUE(avviso.startsWith(QStringLiteral("Promozioni: "))) << avviso.toStdString();
            EXPECT_TRUE(avviso.endsWith(QLatin1Char('\n') + c.messages(promo, 2).join(QLatin1Char('\n')))) << avviso.toStdString();
            // The good promotion line is still taken, as one locmo row.
            EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 1);
        }
    }
}

// The promotion articles import names the lines it refused.
TEST_F(Windows, ThePromotionArticlesNameTheLinesTheyRefuse) {
    promofix::Breve zero;
    zero.codice = QStringLiteral("000000");
    zero.ean = QStringLiteral("8000000000778");
    root.writeFile(QStringLiteral("c:\\sorvel\\promorusel.txt"), fixture::file({promofix::breve({}), promofix::breve(zero)}));
    root.writeFile(QStringLiteral("c:\\sorvel\\abiprorusel.txt"), ass());
    auto* f = forms::load<TrxLis>();
    f->aggiorna_loc();
    ASSERT_EQ(root.dialogs().messages.size(), 1);
    EXPECT_EQ(root.dialogs().messages[0].icon, dialogs::Icon::Exclamation);
    EXPECT_TRUE(root.dialogs().lastText().startsWith(QStringLiteral("Importazione terminata con 1 riga scartata\n"))) << root.dialogs().lastText().toStdString();
    EXPECT_TRUE(root.dialogs().lastText().endsWith(
        QStringLiteral("\nc:\\sorvel\\promorusel.txt, riga 2, campo codice: \"000000\" non è un codice articolo (un numero intero maggiore di 0)")))
        << root.dialogs().lastText().toStdString();
    // The good line's article is still marked PROM.
    EXPECT_EQ(value(QStringLiteral("SELECT stato FROM articolo WHERE codart = 777")).toString(), QStringLiteral("PROM"));
}

}  // namespace

namespace {

// Delivery documents whose invoice file cannot be written: the message says so, and names the records the
// conversion had refused, in the re-creation window and in the update alike.
TEST_F(Windows, DocumentsNotConvertedStillNameTheRecordsRefused) {
    // A heading, a good record, and a record whose article 00A099 is no integer.
    const QByteArray documento =
        "T0000000000 TESTATA DOCUMENTO\r\n"
        "C0004220261210 00017     004321      ACQUA MINERALE                PZ4       012600  000000005"
        "                                       000010\r\n"
        "C0004220261210 00017     00A099      CODICE ERRATO                 CT22      001000  000000001"
        "                                       000001\r\n";
    // A folder where the invoice file goes: it cannot be written.
    ASSERT_TRUE(QDir().mkpath(root.real(QStringLiteral("c:\\programmi\\calve\\F00017.txt"))));
    // The same documents run through the re-creation and through the update must give the same
    // message.
    const struct {
        const char* caso;
        std::function<void()> esegui;
    } casi[] = {
        {"re-creation",
         [&] {
             root.writeFile(QStringLiteral("c:\\sorvel\\ibbe0001.000123"), documento);
             click(forms::show<Trxfat>(), "Cmd_ric");
         }},
        {"update",
         [&] {
             M().modo_ftp = 1;
             server.put(QStringLiteral("000123doc1.zip"), zipOf({{"ibbe0001.000123", documento}}));
             auto* f = forms::show<TrxLis>();
             child<QCheckBox>(f, "doc")->setChecked(true);
             click(f, "Cmd_ric");
             // The conversion failed, so the archive is not deleted on the server.
             EXPECT_TRUE(server.exists(QStringLiteral("000123doc1.zip")));
         }},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        root.dialogs().messages.clear();
        c.esegui();
        ASSERT_EQ(root.dialogs().messages.size(), 1) << root.dialogs().texts().join(QStringLiteral("\n\n")).toStdString();
        EXPECT_EQ(root.dialogs().messages[0].icon, dialogs::Icon::Critical);
        const QString testo = root.dialogs().lastText();
        EXPECT_TRUE(testo.contains(QStringLiteral("F00017.txt"))) << testo.toStdString();
        EXPECT_TRUE(testo.endsWith(QStringLiteral("\nRighe lette: 3; righe scritte: 1; righe scartate: 1\n"
                                                  "totfatture.txt, riga 3, campo articolo: \"00A099\" non è un numero intero")))
            << testo.toStdString();
    }
}

}  // namespace

namespace {

// Delivery documents of different line ends, in the re-creation window and in the update alike: each is read
// by its own, so all their invoice lines are converted and nothing is said; documents whose every invoice
// record a CR cut convert nothing, the message names the pieces, and the documents stay on the server.
TEST_F(Windows, EachDeliveryDocumentIsReadByItsOwnLineEnds) {
    // A whole invoice record of document 00017, without its line end.
    const QByteArray acqua = "C0004220261210 00017     004321      ACQUA MINERALE                PZ4       012600  000000005"
                             "                                       000010";
    const QByteArray biscotti = "C0004220261210 00017     000099      BISCOTTI AL BURRO             CT22      001000  000000001"
                                "                                       000000";
    // The export of both records. Neither article has a codean row in this test, so both EAN
    // fields are blank.
    const QByteArray esportate =
        "2026;000042;00017;10/12/26;004321;             ;ACQUA MINERALE                ;0013;PZ;04;000010;0126000;000000005;0000000000000000000000000000000000000000\r\n"
        "2026;000042;00017;10/12/26;000099;             ;BISCOTTI AL BURRO             ;0000;CT;22;000000;0010000;000000001;0000000000000000000000000000000000000000\r\n";
    for (const bool scarico : {false, true}) {
        SCOPED_TRACE(scarico ? "update" : "re-creation");
        // A heading and the water in CR LF, then the biscuits in CR line ends, its last line without one.
        convertiDocumenti(scarico, {{"ibbe0001.000123", "T0000000000 TESTATA DOCUMENTO\r\n" + acqua + "\r\n"}, {"ibbe0002.000123", "T TESTATA\r" + biscotti}});
        EXPECT_TRUE(root.dialogs().messages.isEmpty()) << root.dialogs().texts().join(QStringLiteral("\n\n")).toStdString();
        // Both documents' lines land in F00017.txt, named from the number 00017 in columns 16 to
        // 20.
        EXPECT_EQ(root.readFile(QStringLiteral("c:\\programmi\\calve\\F00017.txt")).toStdString(), esportate.toStdString());
        if (scarico) {
            EXPECT_FALSE(server.exists(QStringLiteral("000123doc1.zip")));
        }

        // The only invoice record cut by a CR, beside a document of CR line ends that holds none.
        convertiDocumenti(scarico, {{"ibbe0001.000123", "T TESTATA\r\n" + acqua.left(60) + "\r" + acqua.mid(60) + "\r\n"}, {"ibbe0002.000123", "T TESTATA\rT ALTRA\r"}});
        // One Critical message: nothing converted, and both pieces named.
        ASSERT_EQ(root.dialogs().messages.size(), 1) << root.dialogs().texts().join(QStringLiteral("\n\n")).toStdString();
        EXPECT_EQ(root.dialogs().messages[0].icon, dialogs::Icon::Critical);
        const QString testo = root.dialogs().lastText();
        EXPECT_TRUE(testo.startsWith(QStringLiteral("Nessuna riga di fattura dei documenti scaricati è stata convertita"))) << testo.toStdString();
        EXPECT_TRUE(testo.endsWith(QStringLiteral("\ntotfatture.txt, riga 2: ") + cutPieceReason(acqua.left(60)) +
                                   QStringLiteral("\ntotfatture.txt, riga 3: ") + cutPieceReason(acqua.mid(60))))
            << testo.toStdString();
        // Nothing converted, so no export file is written.
        EXPECT_TRUE(drive::list(QStringLiteral("c:\\programmi\\calve\\*.*")).isEmpty());
        if (scarico) {
            EXPECT_TRUE(server.exists(QStringLiteral("000123doc1.zip")));
        }
    }
}

// Delivery documents where one has no number, in the re-creation window and in the update alike, before or
// after the other: the message names its records, the other document's lines are written under its own
// number and the documents are deleted on the server. Alone, it converts nothing, the message names its
// records and the documents stay on the server.
TEST_F(Windows, ADeliveryDocumentWithoutANumberIsNamedAndTheOthersConvert) {
    const QByteArray acqua = "C0004220261210 00017     004321      ACQUA MINERALE                PZ4       012600  000000005"
                             "                                       000010";
    // Columns 16 to 20, the document number, are blanked.
    const QByteArray anonima = QByteArray(acqua).replace(15, 5, "     ");
    const QByteArray numerato = "T TESTATA\r\n" + acqua + "\r\n";
    const QByteArray anonimo = "T TESTATA\r\n" + anonima + "\r\n";
    const QString rifiutata = QStringLiteral("\ntotfatture.txt, riga %1, campo numero: numero del documento vuoto");
    for (const bool scarico : {false, true}) {
        for (const bool primo : {true, false}) {
            SCOPED_TRACE(std::string(scarico ? "update" : "re-creation") + (primo ? ", the document without a number first" : ", last"));
            convertiDocumenti(scarico, {{"ibbe0001.000123", primo ? anonimo : numerato}, {"ibbe0002.000123", primo ? numerato : anonimo}});
            ASSERT_EQ(root.dialogs().messages.size(), 1) << root.dialogs().texts().join(QStringLiteral("\n\n")).toStdString();
            EXPECT_EQ(root.dialogs().messages[0].icon, dialogs::Icon::Exclamation);
            EXPECT_EQ(root.dialogs().lastText(),
                      QStringLiteral("Righe di totfatture.txt non convertite nel file delle fatture (1):") + rifiutata.arg(primo ? 2 : 4));
            EXPECT_EQ(root.readFile(QStringLiteral("c:\\programmi\\calve\\F00017.txt")).toStdString(),
                      "2026;000042;00017;10/12/26;004321;             ;ACQUA MINERALE                ;0013;PZ;04;000010;0126000;000000005;"
                      "0000000000000000000000000000000000000000\r\n");
            // Only F00017.txt is written; the document without a number gets no file of its own.
            EXPECT_EQ(drive::list(QStringLiteral("c:\\programmi\\calve\\*.*")).size(), 1);
            if (scarico) {
                EXPECT_FALSE(server.exists(QStringLiteral("000123doc1.zip")));
            }
        }
        // Alone, the document without a number converts nothing, and the archive stays on the
        // server.
        SCOPED_TRACE(scarico ? "update, the document without a number alone" : "re-creation, the document without a number alone");
        convertiDocumenti(scarico, {{"ibbe0001.000123", anonimo}});
        ASSERT_EQ(root.dialogs().messages.size(), 1) << root.dialogs().texts().join(QStringLiteral("\n\n")).toStdString();
        EXPECT_EQ(root.dialogs().messages[0].icon, dialogs::Icon::Critical);
        const QString testo = root.dialogs().lastText();
        EXPECT_TRUE(testo.startsWith(QStringLiteral("Il numero del documento è vuoto"))) << testo.toStdString();
        EXPECT_TRUE(testo.contains(QStringLiteral("restano sul server"))) << testo.toStdString();
        EXPECT_TRUE(testo.endsWith(rifiutata.arg(2))) << testo.toStdString();
        EXPECT_TRUE(drive::list(QStringLiteral("c:\\programmi\\calve\\*.*")).isEmpty());
        if (scarico) {
            EXPECT_TRUE(server.exists(QStringLiteral("000123doc1.zip")));
        }
    }
}

}  // namespace

namespace {

// The update's closing status beside the lines it left out of the price list and of the promotions.
class UpdateStatus : public Windows {
protected:
    void SetUp() override {
        Windows::SetUp();
        // modo_ftp 1 makes aggiorna below read the files it writes into c:\sorvel.
        M().modo_ftp = 1;
        // A promotion line of an earlier update, to tell promotions kept as they were from promotions rebuilt.
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO locmo (bnumer, bannoc) VALUES (99, 2025)")));
    }

    // Runs the update on a price list of two whole article lines and `rotte` cut short, with the promotion
    // file given, and gives the status it closed with.
    QString aggiorna(int rotte, const QByteArray& promozioni) {
        // Unloading first gives each call a window whose label holds only this run's status.
        forms::unload(QStringLiteral("TrxLis"));
        QStringList linee{riga(art("000000001", "0100000")), riga(art("000000002", "0200000"))};
        // Each cut line is 50 characters, short of its price, so it is refused and counted in the
        // status.
        for (int n = 3; n < 3 + rotte; ++n)
            linee << riga(art(QStringLiteral("%1").arg(n, 9, 10, QLatin1Char('0')).toLatin1().constData(), "0200000")).left(50);
        root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), fixture::file(linee));
        root.writeFile(QStringLiteral("c:\\sorvel\\promorusel.txt"), promozioni);
        root.writeFile(QStringLiteral("c:\\sorvel\\abiprorusel.txt"), ass());
        root.dialogs().messages.clear();
        auto* f = forms::show<TrxLis>();
        click(f, "Cmd_ric");
        return label3(f);
    }

    // A promotion file of a whole line when buona, then `rotte` lines whose cost is no number.
    static QByteArray promozioni(bool buona, int rotte) {
        QStringList linee;
        if (buona)
            linee << promofix::riga(promofix::Riga{});
        promofix::Riga rotta;
        rotta.costo = QStringLiteral("0000A0000");
        for (; rotte > 0; --rotte)
            linee << promofix::riga(rotta);
        return fixture::file(linee);
    }

    // With price-list lines left out the update closes with a message of its own, which opens with the status.
    void expectClosingMessage(int rotteListino, const QString& stato) {
        // With no price-list line left out there is no closing message to check.
        if (rotteListino == 0)
            return;
        ASSERT_FALSE(root.dialogs().messages.isEmpty());
        // The closing message is the last one and begins with the same status the label shows.
        EXPECT_EQ(root.dialogs().messages.constLast().icon, dialogs::Icon::Exclamation);
        EXPECT_TRUE(root.dialogs().lastText().startsWith(stato + QLatin1Char('\n'))) << root.dialogs().lastText().toStdString();
    }
    // The promotion numbers of the promotion lines held, one for each line.
    QString promozioniTenute() { return value(QStringLiteral("SELECT group_concat(bnumer, ' ') FROM locmo")).toString(); }
};

// However many promotion lines the update left out, one or more, its status counts them in Italian that
// reads right, beside the price list's own lines, and ends as a sentence; with none left out of either it
// ended well.
TEST_F(UpdateStatus, ThePromotionLinesLeftOutAreCountedBesideThePriceLists) {
    const struct {
        int listino;
        int promozioni;
        const char* stato;
    } casi[] = {
        {0, 0, "Elaborazione terminata con successo"},
        {0, 1, "Elaborazione terminata con 1 riga delle promozioni scartata"},
        {0, 3, "Elaborazione terminata con 3 righe delle promozioni scartate"},
        {1, 0, "Elaborazione terminata con 1 riga del listino scartata: gli articoli non presenti nel listino non sono stati eliminati"},
        {1, 1, "Elaborazione terminata con 1 riga del listino scartata: gli articoli non presenti nel listino non sono stati eliminati; "
               "1 riga delle promozioni scartata"},
        {1, 3, "Elaborazione terminata con 1 riga del listino scartata: gli articoli non presenti nel listino non sono stati eliminati; "
               "3 righe delle promozioni scartate"},
        {3, 0, "Elaborazione terminata con 3 righe del listino scartate: gli articoli non presenti nel listino non sono stati eliminati"},
        {3, 1, "Elaborazione terminata con 3 righe del listino scartate: gli articoli non presenti nel listino non sono stati eliminati; "
               "1 riga delle promozioni scartata"},
        {3, 3, "Elaborazione terminata con 3 righe del listino scartate: gli articoli non presenti nel listino non sono stati eliminati; "
               "3 righe delle promozioni scartate"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE("price-list lines left out: " + std::to_string(c.listino) + ", promotion lines: " + std::to_string(c.promozioni));
        const QString stato = QString::fromUtf8(c.stato);
        // The status depends only on the two counts, for example 1 and 3 giving "...non sono stati
        // eliminati; 3 righe delle promozioni scartate".
        EXPECT_EQ(aggiorna(c.listino, promozioni(true, c.promozioni)), stato);
        expectClosingMessage(c.listino, stato);
        // Nothing left out of either file: the update ends well and shows no message.
        if (c.listino == 0 && c.promozioni == 0) {
            EXPECT_TRUE(root.dialogs().messages.isEmpty()) << root.dialogs().lastText().toStdString();
        }
        // The whole promotion line is taken, in place of the earlier update's.
        EXPECT_EQ(promozioniTenute(), QStringLiteral("31"));
    }
}

// A promotion file whose every record is refused (for its cost, or the one record cut by a lone CR) leaves
// the promotions as they were: the update never closes saying it ended well, but says how many promotion
// lines it left out and that the promotions were not changed, beside the price list's own lines.
TEST_F(UpdateStatus, NoReadablePromotionEndsTheUpdateSayingThePromotionsWereNotChanged) {
    // Every way one CR can cut the default promotion record. The cases below use the first cut and
    // one inside the cost.
    const QList<CutRecord> tagli = cutAtEveryPlace(codec::encode(promofix::riga(promofix::Riga{})));
    const struct {
        const char* caso;
        QByteArray promozioni;
        const char* parte;  // of the status, after the price list's
    } file[] = {
        {"one record, its cost no number", promozioni(false, 1), "1 riga delle promozioni scartata: le promozioni non sono state modificate"},
        {"three records, their cost no number", promozioni(false, 3), "3 righe delle promozioni scartate: le promozioni non sono state modificate"},
        {"the one record, a CR as its first character", tagli.first().line + "\r\n",
         "2 righe delle promozioni scartate: le promozioni non sono state modificate"},
        {"the one record, a CR inside its cost", tagli.at(104).line + "\r\n",
         "2 righe delle promozioni scartate: le promozioni non sono state modificate"},
    };
    const struct {
        int rotte;
        const char* parte;  // of the status, before the promotions'
    } listini[] = {
        {0, ""},
        {1, "1 riga del listino scartata: gli articoli non presenti nel listino non sono stati eliminati; "},
        {3, "3 righe del listino scartate: gli articoli non presenti nel listino non sono stati eliminati; "},
    };
    // Every combination of refused price-list lines and unreadable promotion file.
    for (const auto& l : listini) {
        for (const auto& p : file) {
            SCOPED_TRACE(std::string(p.caso) + ", price-list lines left out: " + std::to_string(l.rotte));
            // For example, one refused list line and one cost-refused record give "Elaborazione
            // terminata con 1 riga del listino scartata: ...; 1 riga delle promozioni scartata: le
            // promozioni non sono state modificate".
            const QString stato = QStringLiteral("Elaborazione terminata con ") + QString::fromUtf8(l.parte) + QString::fromUtf8(p.parte);
            EXPECT_EQ(aggiorna(l.rotte, p.promozioni), stato);
            ASSERT_FALSE(root.dialogs().messages.isEmpty());
            // The first message, for the unreadable promotions, is Critical, ahead of any closing
            // message.
            EXPECT_EQ(root.dialogs().messages.first().icon, dialogs::Icon::Critical);
            EXPECT_TRUE(root.dialogs().messages.first().text.startsWith(
                QStringLiteral("Il file delle promozioni promorusel.txt non contiene promozioni leggibili: "
                               "le promozioni non sono state modificate\n")))
                << root.dialogs().messages.first().text.toStdString();
            expectClosingMessage(l.rotte, stato);
            // One message for the promotions, plus the closing one when list lines were refused.
            EXPECT_EQ(root.dialogs().messages.size(), l.rotte > 0 ? 2 : 1);
            // The earlier update's promotions stay; the articles of the price list are taken.
            EXPECT_EQ(promozioniTenute(), QStringLiteral("99"));
            // The price list is still imported when the promotions are refused.
            EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart IN (1, 2)")).toInt(), 2);
        }
    }
}

}  // namespace
