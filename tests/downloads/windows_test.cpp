#include "downloads/forms/TrxArt.h"
#include "downloads/forms/TrxLic.h"
#include "downloads/forms/TrxLis.h"
#include "downloads/forms/Trxfat.h"
#include "downloads/forms/Trxvar.h"

#include "app/modulo1.h"
#include "downloads/documenti.h"
#include "downloads/listino_fixture.h"
#include "platform/database.h"
#include "platform/drive.h"
#include "platform/settings.h"
#include "promotions/promo_fixture.h"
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
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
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

QByteArray zipOf(const QList<QPair<QByteArray, QByteArray>>& entries) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("a.zip")));
    int err = 0;
    zip_t* z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [name, data] : entries) {
        zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        zip_file_add(z, name.constData(), s, ZIP_FL_OVERWRITE);
    }
    zip_close(z);
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Articolo art(const char* code, const char* price) {
    Articolo a;
    a.codice = QString::fromLatin1(code);
    a.prezzo = QString::fromLatin1(price);
    a.ean = QStringLiteral("80000000000") + QString::fromLatin1(code).right(2);
    return a;
}

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        root.makeDataFolder();
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        account(QStringLiteral("distribuzione"), server.port(), server, QStringLiteral("www.sito.it"));
        account(QStringLiteral("cooperativa"), server.port(), server, QString());
        db = database::open(M().percorso_dati);
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO clienti (codcliente, codfat) VALUES (1, '123')")));
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO listini (codlis) VALUES ('01')")));
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO articolo (codart, przart, fl3art) VALUES (5, 7, 'Si')")));
        M().cod_listino = QStringLiteral("01");
        M().codice_fat = 123;
        TrxLis::attesaFile = 0;
    }

    template <class T>
    T* child(QWidget* w, const char* name) {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void click(QWidget* w, const char* name) {
        child<QPushButton>(w, name)->click();
        QApplication::processEvents();
    }
    QVariant value(const QString& sql) {
        QSqlQuery q = database::select(db, sql);
        return q.next() ? q.value(0) : QVariant();
    }
    QByteArray listino() {
        return fixture::file({riga(art("000000001", "0100000")), riga(art("000000002", "0200000"))});
    }
    QByteArray promo() { return fixture::file({promofix::riga(promofix::Riga{})}); }
    QByteArray ass() { return fixture::file({promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("123"))}); }
    QString label3(QWidget* f) { return child<QLabel>(f, "Label3")->text(); }

    TestRoot root;
    FtpTestServer server;
    QSqlDatabase db;
};

TEST_F(Windows, UpdateWindowOpensReady) {
    auto* f = forms::load<TrxLis>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Aggiornamento Listini"));
    EXPECT_TRUE(child<QCheckBox>(f, "lis")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(f, "pro")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(f, "doc")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(f, "doc")->isEnabled());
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
    EXPECT_EQ(M().esito_ftp, 1);
    EXPECT_EQ(label3(f), QStringLiteral("Elaborazione terminata con successo"));
    EXPECT_TRUE(root.dialogs().messages.isEmpty()) << root.dialogs().lastText().toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo")).toInt(), 2);  // 5 withdrawn
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT przoff FROM articolo WHERE codart = 1")).toDouble(), 10);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 1);
    EXPECT_TRUE(child<QPushButton>(f, "Command1")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(f, "Command2")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(f, "Cmd_ric")->isVisibleTo(f));
    EXPECT_TRUE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\lisrusel.txt"))));
}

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
    QFile::remove(QDir(server.home()).filePath(QStringLiteral("www.sito.it/abiprorusel.txt")));
    server.put(QStringLiteral("www.sito.it/lisrusel.txt"), listino());
    f = forms::show<TrxLis>();
    click(f, "Cmd_ric");
    EXPECT_EQ(M().esito_ftp, 0);
    EXPECT_EQ(label3(f), QStringLiteral("Scarico le promozioni ....."));
    EXPECT_EQ(root.dialogs().messages.size(), 1);
    EXPECT_TRUE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\lisrusel.txt"))));
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\promorusel.txt"))));
    EXPECT_TRUE(child<QPushButton>(f, "Command1")->isEnabled());
    EXPECT_EQ(fixture::snapshot(db), before);
}

TEST_F(Windows, RarDownloadUnpacksBeforeTheImportAndDropsStaleFiles) {
    M().tipo_scarico = QStringLiteral("R");
    M().cod_listino = QStringLiteral("33");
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
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(codart) FROM (SELECT codart FROM articolo ORDER BY codart)")).toString(), QStringLiteral("1,2"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 1);
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\leggimi.txt"))));
    forms::unload(QStringLiteral("TrxLis"));

    // An archive without its list is told as a failure, and nothing is imported.
    const QString before = fixture::snapshot(db);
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
    ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/host"), QString()));
    const QString before = fixture::snapshot(db);
    const QString stato =
        QStringLiteral("Connessione non tentata: server FTP non impostato nella sezione [distribuzione] di sorvel.ini");
    for (const char* tipo : {"N", "R"}) {
        SCOPED_TRACE(tipo);
        root.dialogs().messages.clear();
        M().tipo_scarico = QString::fromLatin1(tipo);
        auto* f = forms::show<TrxLis>();
        click(f, "Cmd_ric");
        EXPECT_TRUE(child<QLabel>(f, "Label3")->isVisibleTo(f));
        EXPECT_EQ(label3(f), stato);
        // The status takes two lines: the window grows for them instead of squeezing the choices.
        EXPECT_GE(f->height(), f->layout()->totalHeightForWidth(f->width()));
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
    child<QCheckBox>(f, "pro")->setChecked(false);
    child<QPushButton>(f, "Command1")->setEnabled(false);
    f->scarico_vosk_b();
    EXPECT_EQ(root.dialogs().messages.size(), 1);
    EXPECT_FALSE(child<QLabel>(f, "Label3")->isVisibleTo(f) && label3(f) == QStringLiteral("Procedura terminata con successo ....."));
    EXPECT_TRUE(child<QPushButton>(f, "Command1")->isEnabled());

    ASSERT_TRUE(settings::setValue(QStringLiteral("distribuzione/port"), unusedPort()));
    f->scarico_vosk_b();
    EXPECT_EQ(label3(f), QStringLiteral("Connessione al server non riuscita.Riprovare più tardi...."));
    EXPECT_EQ(M().esito_ftp, 7);

    // Neither box ticked: nothing to fetch.
    child<QCheckBox>(f, "lis")->setChecked(false);
    f->scarico_vosk_b();
    EXPECT_EQ(label3(f), QStringLiteral("Procedura terminata con successo ....."));
}

TEST_F(Windows, WithoutFtpTheFileInTheFolderIsImportedAndMissingPromotionsAreReported) {
    M().modo_ftp = 1;
    auto* f = forms::show<TrxLis>();
    click(f, "Cmd_ric");  // nothing there: ends without a message
    EXPECT_TRUE(root.dialogs().messages.isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo")).toInt(), 1);
    forms::unload(QStringLiteral("TrxLis"));

    root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), listino());
    f = forms::show<TrxLis>();
    click(f, "Cmd_ric");
    EXPECT_EQ(root.dialogs().lastText(),
              QStringLiteral("ATTENZIONE !!! Le offerte non sono state scaricate.Occorre prima scaricare le offerte dal sito"));
    EXPECT_EQ(label3(f), QStringLiteral("Elaborazione terminata con successo"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo")).toInt(), 2);
}

TEST_F(Windows, UnreadablePromotionsAreToldAndThePriceListGoesOn) {
    M().modo_ftp = 1;
    root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), listino());
    root.writeFile(QStringLiteral("c:\\sorvel\\promorusel.txt"), "<html>pagina non trovata</html>\r\n");
    root.writeFile(QStringLiteral("c:\\sorvel\\abiprorusel.txt"), ass());
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO locte (Anno, Numero) VALUES (2026, 30)")));
    auto* f = forms::show<TrxLis>();
    click(f, "Cmd_ric");
    EXPECT_TRUE(root.dialogs().lastText().contains(QStringLiteral("non contiene promozioni leggibili")));
    EXPECT_EQ(label3(f), QStringLiteral("Elaborazione terminata con successo"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locte")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo")).toInt(), 2);
}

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
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8001111111111', 4321)")));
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
    const QByteArray doc1 = fixture::file({QStringLiteral("T intestazione"), rec, QStringLiteral("c minuscola")});
    const QByteArray doc2 = fixture::file({QString(rec).replace(25, 6, QStringLiteral("000099"))});
    server.put(QStringLiteral("000123doc1.zip"), zipOf({{"ibbe0001.000123", doc1}}));
    server.put(QStringLiteral("000123doc2.zip"), zipOf({{"ibbe0002.000123", doc2}, {"leggimi.txt", "x"}}));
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
    const QByteArray export_ = root.readFile(QStringLiteral("c:\\programmi\\calve\\FA0017.txt"));
    EXPECT_EQ(export_.toStdString(),
              std::string("2026;000042;A0017;10/12/26;004321;8001111111111;ACQUA MINERALE                ;0013;PZ;04;000010;0126000;000000005;0000000000000000000000000000000000000000\r\n"
                         "2026;000042;A0017;10/12/26;000099;             ;ACQUA MINERALE                ;0013;PZ;04;000010;0126000;000000005;0000000000000000000000000000000000000000\r\n"));
    EXPECT_FALSE(server.exists(QStringLiteral("000123doc1.zip")));
    EXPECT_FALSE(server.exists(QStringLiteral("000123doc2.zip")));
    EXPECT_TRUE(server.exists(QStringLiteral("000999altro.zip")));
    EXPECT_EQ(M().elenco_documenti[1], QStringLiteral("000123doc1.zip"));
    EXPECT_EQ(M().elenco_documenti[3], QString());
    // The price list went on after the documents.
    EXPECT_EQ(label3(f), QStringLiteral("Elaborazione terminata con successo"));

    // The re-creation converts the files left in the folder again (the update rebuilt codean meanwhile).
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8001111111111', 4321)")));
    QFile::remove(root.real(QStringLiteral("c:\\programmi\\calve\\FA0017.txt")));
    auto* r = forms::show<Trxfat>();
    EXPECT_EQ(r->windowTitle(), QStringLiteral("Ricre"));
    click(r, "Cmd_ric");
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\programmi\\calve\\FA0017.txt")), export_);
    EXPECT_FALSE(child<QPushButton>(r, "Cmd_ric")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(r, "Command1")->isEnabled());
}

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
    server.put(QStringLiteral("000000000123202612101530"), "x");
    server.put(QStringLiteral("000000000999202612101530"), "x");
    server.put(QStringLiteral("111111000123202612101530"), "x");
    server.put(QStringLiteral("000000000123202612111000.txt"), "x");
    auto* f = forms::show<Trxvar>();
    const QList<QLineEdit*> boxes = f->findChildren<QLineEdit*>(QStringLiteral("Text1"));
    ASSERT_EQ(boxes.size(), 14);
    QStringList shown;
    for (QLineEdit* b : boxes)
        if (!b->text().isEmpty())
            shown << b->text();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Ordine Codice Cliente 000123   <RICEVUTO> il 20261210  alle ore 1530"),
                                  QStringLiteral("Ordine Codice Cliente 000123   <RICEVUTO> il 20261211  alle ore 1000")}));
    click(f, "Command1");
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Trxvar")));

    ASSERT_TRUE(settings::setValue(QStringLiteral("cooperativa/port"), unusedPort()));
    forms::show<Trxvar>();
    EXPECT_EQ(root.dialogs().lastText(), QStringLiteral("Collegamento non riuscito,riprovare .... "));
}

TEST_F(Windows, ArticleReceiversAndTheTerminalFile) {
    M().file_varart = QStringLiteral("c:\\Telxon\\dati\\varart.txt");
    const auto var = [](const QString& code, const QString& ean) {
        return code.leftJustified(6) + QStringLiteral("DESCRIZIONE").leftJustified(30) + QStringLiteral("PZ") + QStringLiteral("006") +
               QStringLiteral("22") + QStringLiteral("0012500") + ean;
    };
    root.writeFile(TrxArt::fileVariazioni(), fixture::file({var(QStringLiteral("12"), QStringLiteral("8000000000121")),
                                                            var(QStringLiteral("12"), QStringLiteral("8000000000122")),
                                                            var(QStringLiteral("XX"), QStringLiteral("8000000000999"))}));
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8000000000122', 5)")));
    auto* f = forms::show<TrxArt>();
    EXPECT_FALSE(QFile::exists(root.real(M().file_varart)));  // written only by the import
    click(f, "Cmd_ric");
    const QString k13 = QStringLiteral("0000000000012");
    const QString dati = QStringLiteral("DESCRIZIONE").leftJustified(30) + QStringLiteral("006*");
    const QString vuoto = QString(33, QLatin1Char(' ')) + QLatin1Char('*');
    EXPECT_EQ(root.readFile(M().file_varart),
              fixture::file({QStringLiteral("8000000000121") + vuoto, QStringLiteral("8000000000121") + dati, k13 + vuoto, k13 + dati,
                             QStringLiteral("8000000000122") + vuoto, QStringLiteral("8000000000122") + dati}));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT przart FROM articolo WHERE codart = 12")).toDouble(), 12.5);
    EXPECT_EQ(value(QStringLiteral("SELECT codare FROM codean WHERE eanare = '8000000000122'")).toInt(), 12);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM codean WHERE eanare = '8000000000122'")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart = 0")).toInt(), 0);
    EXPECT_TRUE(child<QLabel>(f, "Label2")->isVisibleTo(f));
    // The line shown last is the last one read, its code and description each in its label.
    EXPECT_EQ(child<QLabel>(f, "Label6")->text(), QStringLiteral("XX    "));
    EXPECT_EQ(child<QLabel>(f, "Label7")->text(), QStringLiteral("DESCRIZIONE").leftJustified(30));

    root.writeFile(QStringLiteral("c:\\app\\art_bext.txt"),
                   fixture::file({QStringLiteral("0000013") + QStringLiteral("GRUPPO").leftJustified(30) + QStringLiteral("CTxx012") +
                                  QStringLiteral("10xxx0012500")}));
    auto* g = forms::show<TrxArt2>();
    click(g, "Cmd_ric");
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT przart FROM articolo WHERE codart = 13")).toDouble(), 12500);
    EXPECT_EQ(value(QStringLiteral("SELECT ea1art FROM articolo WHERE codart = 13")).toString(), QString());
    EXPECT_TRUE(child<QLabel>(g, "Label3")->isVisibleTo(g));

    root.writeFile(QStringLiteral("c:\\app\\codean.txt"),
                   fixture::file({QStringLiteral(" 8000000000130") + QStringLiteral("GRUPPO").leftJustified(30) + QStringLiteral("xxxxx"),
                                  QStringLiteral(" 8000000000131") + QStringLiteral("NESSUNO").leftJustified(30)}));
    auto* h = forms::show<TrxArt3>();
    click(h, "Cmd_ric");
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
    click(f, "Cmd_ric");
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT przart FROM articolo WHERE codart = 12")).toDouble(), 12.5);
    ASSERT_EQ(root.dialogs().messages.size(), 1);
    EXPECT_EQ(root.dialogs().messages[0].icon, dialogs::Icon::Critical);
    const QString text = root.dialogs().lastText();
    EXPECT_FALSE(text.contains(QStringLiteral("non sono stati modificati"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("sono stati aggiornati"))) << text.toStdString();
    EXPECT_FALSE(child<QLabel>(f, "Label3")->isVisibleTo(f));
}

TEST_F(Windows, PromotionImportOnItsOwn) {
    auto* f = forms::load<TrxLis>();
    f->elabora();
    EXPECT_EQ(root.dialogs().lastText(),
              QStringLiteral("ATTENZIONE !!! Le offerte non sono state scaricate.Occorre prima scaricare le offerte dal sito"));
    root.writeFile(QStringLiteral("c:\\sorvel\\promorusel.txt"), promo());
    root.writeFile(QStringLiteral("c:\\sorvel\\abiprorusel.txt"), ass());
    f->elabora();
    EXPECT_EQ(root.dialogs().messages.size(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 1);
    EXPECT_FALSE(child<QProgressBar>(f, "ProgressBar1")->isVisibleTo(f));
}

TEST_F(Windows, PromotionArticlesImportOnItsOwn) {
    auto* f = forms::load<TrxLis>();
    // Without the promotion files there is nothing to bring, and nothing to say.
    f->aggiorna_loc();
    EXPECT_TRUE(root.dialogs().messages.isEmpty()) << root.dialogs().lastText().toStdString();
    root.writeFile(QStringLiteral("c:\\sorvel\\promorusel.txt"), fixture::file({promofix::breve({})}));
    root.writeFile(QStringLiteral("c:\\sorvel\\abiprorusel.txt"), ass());
    f->aggiorna_loc();
    EXPECT_TRUE(root.dialogs().messages.isEmpty()) << root.dialogs().lastText().toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT stato FROM articolo WHERE codart = 777")).toString(), QStringLiteral("PROM"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 0);
    EXPECT_FALSE(child<QProgressBar>(f, "ProgressBar1")->isVisibleTo(f));
}

TEST_F(Windows, MoreReceiptsThanLinesShowTheLatest) {
    for (int i = 0; i < 16; ++i)
        server.put(QStringLiteral("000000000123202612%1").arg(10 + i, 2, 10, QLatin1Char('0')) + QStringLiteral("0900"), "x");
    auto* f = forms::show<Trxvar>();
    const QList<QLineEdit*> boxes = f->findChildren<QLineEdit*>(QStringLiteral("Text1"));
    QStringList shown;
    for (QLineEdit* b : boxes)
        shown << b->text().mid(45, 8);
    shown.sort();
    EXPECT_EQ(shown.size(), 14);
    EXPECT_EQ(shown.first(), QStringLiteral("20261212"));
    EXPECT_EQ(shown.last(), QStringLiteral("20261225"));
}

TEST_F(Windows, LauncherHandsOverToTheUpdateWindow) {
    auto* l = forms::show<TrxLic>();
    EXPECT_EQ(l->windowTitle(), QStringLiteral("Aggiornamento Listini"));
    click(l, "Command2");
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("TrxLic")));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("TrxLis")));
    EXPECT_TRUE(root.dialogs().messages.isEmpty());
    forms::unload(QStringLiteral("TrxLis"));

    // Without the connection program the user is told, and the update window opens all the same.
    l = forms::show<TrxLic>();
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
    cutting.setCutAfter(int(lista.size()) - 40);
    ASSERT_TRUE(cutting.start()) << cutting.error().toStdString();
    account(QStringLiteral("distribuzione"), cutting.port(), cutting, QStringLiteral("www.sito.it"));
    cutting.put(QStringLiteral("www.sito.it/lisrusel.txt"), lista);
    const QByteArray vecchio = fixture::file({riga(art("000000005", "0070000"))});
    root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), vecchio);
    const QString before = fixture::snapshot(db);
    M().tipo_scarico = QStringLiteral("N");
    {
        auto* f = forms::show<TrxLis>();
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
    whole.setCutAfter(int(lista.size()) + 10);
    ASSERT_TRUE(whole.start()) << whole.error().toStdString();
    account(QStringLiteral("distribuzione"), whole.port(), whole, QStringLiteral("www.sito.it"));
    whole.put(QStringLiteral("www.sito.it/lisrusel.txt"), lista);
    auto* f = forms::show<TrxLis>();
    child<QCheckBox>(f, "pro")->setChecked(false);
    click(f, "Cmd_ric");
    EXPECT_EQ(M().esito_ftp, 1);
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\sorvel\\lisrusel.txt")), lista);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart IN (1, 2)")).toInt(), 2);
}

}  // namespace

namespace {

// A damaged article line: the update keeps the articles the list did not confirm, its status says how
// many lines were left out, and the window names them.
TEST_F(Windows, DamagedLinesAreNamedAndNothingIsSwept) {
    server.put(QStringLiteral("www.sito.it/lisrusel.txt"),
               fixture::file({riga(art("000000001", "0100000")), riga(art("000000002", "0200000")).left(50)}));
    auto* f = forms::show<TrxLis>();
    child<QCheckBox>(f, "pro")->setChecked(false);
    click(f, "Cmd_ric");
    EXPECT_EQ(label3(f), listino::scartate(1));
    ASSERT_FALSE(root.dialogs().messages.isEmpty());
    EXPECT_TRUE(root.dialogs().lastText().startsWith(listino::scartate(1))) << root.dialogs().lastText().toStdString();
    EXPECT_TRUE(root.dialogs().lastText().contains(QStringLiteral("riga 2, campo prezzo: riga troppo corta"))) << root.dialogs().lastText().toStdString();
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
    QStringList attese;
    for (int n = 2; n <= 26; ++n) {
        listino << riga(art(QStringLiteral("%1").arg(n, 9, 10, QLatin1Char('0')).toLatin1().constData(), "0200000")).left(50);
        attese << QStringLiteral("c:\\sorvel\\lisrusel.txt, riga %1, campo prezzo: riga troppo corta (50 caratteri, ne servono almeno 66)").arg(n);
    }
    server.put(QStringLiteral("www.sito.it/lisrusel.txt"), fixture::file(listino));
    auto* f = forms::show<TrxLis>();
    child<QCheckBox>(f, "pro")->setChecked(false);
    click(f, "Cmd_ric");
    ASSERT_FALSE(root.dialogs().messages.isEmpty());
    EXPECT_TRUE(root.dialogs().lastText().startsWith(listino::scartate(25) + QLatin1Char('\n') + attese.first()))
        << root.dialogs().lastText().toStdString();
    expectEveryRefusedRowListed(root, root.dialogs().lastText(), attese);
    forms::unload(QStringLiteral("TrxLis"));

    // The delivery documents: records whose article code is no number.
    const QByteArray buono = "C0004220261210 00017     004321      ACQUA MINERALE                PZ4       012600  000000005"
                             "                                       000010\r\n";
    const QByteArray rotto = "C0004220261210 00017     00A099      CODICE ERRATO                 CT22      001000  000000001"
                             "                                       000001\r\n";
    root.writeFile(QStringLiteral("c:\\sorvel\\ibbe0001.000123"), "T0000000000 TESTATA DOCUMENTO\r\n" + buono + rotto.repeated(22));
    attese.clear();
    for (int n = 3; n <= 24; ++n)
        attese << QStringLiteral("totfatture.txt, riga %1, campo articolo: \"00A099\" non è un numero intero").arg(n);
    root.dialogs().messages.clear();
    auto* r = forms::show<Trxfat>();
    click(r, "Cmd_ric");
    ASSERT_EQ(root.dialogs().messages.size(), 1);
    EXPECT_TRUE(root.dialogs().lastText().startsWith(QStringLiteral("Righe di totfatture.txt non convertite nel file delle fatture (22):\n") +
                                                     attese.first()))
        << root.dialogs().lastText().toStdString();
    expectEveryRefusedRowListed(root, root.dialogs().lastText(), attese);
}

}  // namespace
