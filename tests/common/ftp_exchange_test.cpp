/*
 * Tests ftpx::run, which connects an ftp::FtpClient to the account of a caller's server and
 * carries out that caller's steps. It reports progress through a status callback and returns an
 * Outcome holding success, the failing stage or step, any listed names and the reaction to show.
 * Accounts are read from the settings sections "distribuzione" and "cooperativa". Some callers
 * also write M().esito_ftp. The fixture starts a local FtpTestServer and points both accounts at
 * it. The other tests either write no account or point both at a port with no listener.
 */
#include "common/ftp_exchange.h"

#include "app/modulo1.h"
#include "platform/settings.h"
#include "support/servers.h"
#include "support/testenv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using ftpx::Caller;
using ftpx::Outcome;
using ftpx::Step;

// Writes the five keys that ftpx::account reads for one section; the folder defaults to empty. A
// failed write returns from this helper only, so the calling test goes on and fails later.
void setAccount(const QString& section, const QString& host, int port, const QString& user, const QString& password,
                const QString& cartella = {}) {
    ASSERT_TRUE(settings::setValue(section + QStringLiteral("/host"), host));
    ASSERT_TRUE(settings::setValue(section + QStringLiteral("/port"), port));
    ASSERT_TRUE(settings::setValue(section + QStringLiteral("/user"), user));
    ASSERT_TRUE(settings::setValue(section + QStringLiteral("/password"), password));
    ASSERT_TRUE(settings::setValue(section + QStringLiteral("/cartella"), cartella));
}

class FtpExchange : public ::testing::Test {
protected:
    void SetUp() override {
        // The server has to be running before its port can be written into the accounts.
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        setAccount(QStringLiteral("distribuzione"), QStringLiteral("127.0.0.1"), server.port(), server.user(),
                   server.password(), QStringLiteral("www.sito.it"));
        setAccount(QStringLiteral("cooperativa"), QStringLiteral("127.0.0.1"), server.port(), server.user(),
                   server.password());
        // The value -5 tells apart a run that leaves esito_ftp alone from one that writes 0 or a
        // count.
        M().esito_ftp = -5;
    }
    // Forwards to ftpx::run with the fixture's client and collects each status in the order it is
    // shown.
    Outcome run(Caller c, const QList<Step>& steps) {
        return ftpx::run(ftp, c, steps, [this](const QString& s) { statuses << s; });
    }

    // Declared first, so it is built before the server and client and destroyed after them.
    TestRoot root;
    FtpTestServer server;
    ftp::FtpClient ftp;
    QStringList statuses;
};

// No fixture here, so only the Cooperativa section is written; the unwritten Distribuzione section
// gives an empty host.
TEST(FtpExchangeAccounts, AreReadFromTheSettingsFile) {
    TestRoot root;
    setAccount(QStringLiteral("cooperativa"), QStringLiteral("ftp.coop.example"), 2121, QStringLiteral("ordini"),
               QStringLiteral("x"));
    const ftpx::Account a = ftpx::account(ftpx::Server::Cooperativa);
    EXPECT_EQ(a.host, QStringLiteral("ftp.coop.example"));
    EXPECT_EQ(a.port, 2121);
    EXPECT_EQ(a.user, QStringLiteral("ordini"));
    EXPECT_EQ(a.password, QStringLiteral("x"));
    EXPECT_TRUE(ftpx::account(ftpx::Server::Distribuzione).host.isEmpty());
}

TEST(FtpExchangeAccounts, RemoteFoldersHangBelowTheDownloadFolder) {
    EXPECT_EQ(ftpx::remoteFolder(ftpx::Folder::None, QStringLiteral("www.sito.it")), QString());
    // A trailing slash on the base folder is dropped, so Download gives the base itself.
    EXPECT_EQ(ftpx::remoteFolder(ftpx::Folder::Download, QStringLiteral("www.sito.it/")), QStringLiteral("www.sito.it"));
    EXPECT_EQ(ftpx::remoteFolder(ftpx::Folder::DownloadProgram, QStringLiteral("www.sito.it")),
              QStringLiteral("www.sito.it/download"));
    EXPECT_EQ(ftpx::remoteFolder(ftpx::Folder::DownloadManuals, QStringLiteral("www.sito.it")),
              QStringLiteral("www.sito.it/download/manuali"));
    // Caller values 1 to 9 round-trip through callerInfo, the same nine callers the
    // refused-connection table covers.
    for (int c = 1; c <= 9; ++c)
        EXPECT_EQ(int(ftpx::callerInfo(Caller(c)).caller), c);
}

// An account nobody has written is not tried: every caller keeps its exit button, its status (where it
// shows one) and its message say which section of which file to write.
TEST(FtpExchangeConnect, AnUnsetAccountSaysWhereToSetIt) {
    // A fresh root with no accounts written, so every caller finds its server unset.
    TestRoot root;
    const QString ini = settings::iniPath();
    for (const ftpx::CallerInfo& info : ftpx::callers()) {
        SCOPED_TRACE(info.procedure.toStdString());
        ftp::FtpClient ftp;
        QStringList statuses;
        // Seeded with 9 so a caller that records connection results shows 0 and one that does not
        // leaves 9.
        M().esito_ftp = 9;
        // The step is never reached; it only makes sure the connect is not skipped for lack of
        // work.
        const Outcome out = ftpx::run(ftp, info.caller, {Step::get(QStringLiteral("sorvel.rar"), QStringLiteral("c:\\x"))},
                                      [&](const QString& st) { statuses << st; });
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.stage, Outcome::Stage::Connect);
        // The exit button follows the caller's own connect-failure reaction, as when a connection
        // is refused.
        EXPECT_EQ(out.reaction.enableExit, info.connectFailure.enableExit);
        const QString section = info.server == ftpx::Server::Distribuzione ? QStringLiteral("[distribuzione]")
                                                                           : QStringLiteral("[cooperativa]");
        // A caller that shows a status names the missing account there too, never a failed connection.
        if (!info.connectFailure.status.isEmpty()) {
            EXPECT_EQ(statuses.value(statuses.size() - 1),
                      QStringLiteral("Connessione non tentata: server FTP non impostato nella sezione %1 di sorvel.ini").arg(section));
            EXPECT_EQ(out.reaction.status, statuses.value(statuses.size() - 1));
        }
        for (const QString& st : std::as_const(statuses))
            EXPECT_FALSE(st.contains(QStringLiteral("non riuscita"))) << st.toStdString();
        ASSERT_TRUE(out.reaction.message.has_value());
        EXPECT_TRUE(out.reaction.message->text.startsWith(QStringLiteral("Server FTP non impostato"))) << out.reaction.message->text.toStdString();
        EXPECT_TRUE(out.reaction.message->text.contains(section));
        // The message ends with the full path of the settings file, so the user knows which file
        // to edit.
        EXPECT_TRUE(out.reaction.message->text.endsWith(ini));
        EXPECT_EQ(out.reaction.message->icon, dialogs::Icon::Critical);
        EXPECT_EQ(M().esito_ftp, info.recordsConnect ? 0 : 9);
    }
}

TEST(FtpExchangeConnect, RefusedConnectionGivesEachCallersReaction) {
    TestRoot root;
    // No listener on this port, so the connection is refused at once rather than timing out.
    const int port = unusedPort();
    // A distinctive password lets the check below show it is not echoed in any message.
    setAccount(QStringLiteral("distribuzione"), QStringLiteral("127.0.0.1"), port, QStringLiteral("u"),
               QStringLiteral("Pass-Nascosta"), QStringLiteral("www"));
    setAccount(QStringLiteral("cooperativa"), QStringLiteral("127.0.0.1"), port, QStringLiteral("u"),
               QStringLiteral("Pass-Nascosta"));
    // message holds the expected text, is empty when no dialog is expected, or ends in "*" when
    // only the prefix is fixed. title is empty unless the caller sets one.
    struct Case {
        Caller caller;
        QStringList statuses;
        QString message;  // "" for none; "*" for the last error text after the prefix
        dialogs::Icon icon;
        bool enableExit;
        QString title = {};
    };
    // These two status texts differ in one letter. The table fixes which one each caller shows, so
    // they must not be merged.
    const QString failed = QStringLiteral("Connessione al server non riuscita.Riprovare più tardi....");
    const QString failedR = QStringLiteral("Connessione al server non riuscita.Rprovare più tardi....");
    const QList<Case> cases = {
        {Caller::AggSoftware, {QStringLiteral("Attendere...")},
         QStringLiteral("Impossibile connettersi al server 127.0.0.1. Riprovare più tardi0"), dialogs::Icon::None, false},
        {Caller::TrxManuale, {QStringLiteral("Attendere...")},
         QStringLiteral("Impossibile connettersi al server 127.0.0.1. Riprovare più tardi"), dialogs::Icon::Exclamation, false,
         QStringLiteral("Attenzione")},
        {Caller::ScaricoVosk, {QStringLiteral("Mi sto connettendo al server...."), failed}, {}, dialogs::Icon::None, true},
        {Caller::ScaricoRar, {QStringLiteral("Mi sto connettendo al server...."), failed}, QStringLiteral("Errore: *"),
         dialogs::Icon::Critical, true},
        {Caller::ScaricoFatture, {QStringLiteral("Mi sto connettendo al server per le fatture ...."), failedR}, {},
         dialogs::Icon::None, false},
        {Caller::ScrivoFattura, {failed}, {}, dialogs::Icon::None, true},
        {Caller::ViaFtp, {}, QStringLiteral("Collegamento non riuscito,riprovare .... "), dialogs::Icon::Critical, false},
        {Caller::Exce, {}, QStringLiteral("ATTENZIONE !!! CONNESSIONE NON DISPONIBILE ...."), dialogs::Icon::Critical, false,
         QStringLiteral("Calve")},
        {Caller::ScaricoOrdine, {QStringLiteral("Mi sto connettendo al server per l'ordine ...."), failedR}, {},
         dialogs::Icon::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.caller));
        ftp::FtpClient ftp;
        QStringList statuses;
        M().esito_ftp = 7;
        // No steps, so the refused connection alone decides the outcome.
        const Outcome out = ftpx::run(ftp, c.caller, {}, [&](const QString& s) { statuses << s; });
        EXPECT_FALSE(out.ok);
        // A refused connection reports 0 as the connect result.
        EXPECT_EQ(out.connectResult, 0);
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(out.reaction.enableExit, c.enableExit);
        // The deletion records only its deletions, so a failed connect leaves the fetch's count.
        const bool records = c.caller == Caller::ScaricoVosk || c.caller == Caller::ScaricoRar ||
                             c.caller == Caller::ScaricoFatture || c.caller == Caller::Exce ||
                             c.caller == Caller::ScaricoOrdine;
        // Only the five callers listed above write 0 on a failed connect; the others keep the
        // seeded 7.
        EXPECT_EQ(M().esito_ftp, records ? 0 : 7);
        // An empty expected message means no dialog, and the message checks are skipped.
        if (c.message.isEmpty()) {
            EXPECT_FALSE(out.reaction.message.has_value());
            continue;
        }
        ASSERT_TRUE(out.reaction.message.has_value());
        const QString text = out.reaction.message->text;
        // With "*", the text must start with the prefix and be longer, so some error text follows
        // it.
        if (c.message.endsWith(QLatin1Char('*'))) {
            EXPECT_TRUE(text.startsWith(c.message.chopped(1))) << text.toStdString();
            EXPECT_GT(text.size(), c.message.size());
        } else {
            EXPECT_EQ(text, c.message);
        }
        EXPECT_FALSE(text.contains(QStringLiteral("Pass-Nascosta")));
        EXPECT_EQ(out.reaction.message->icon, c.icon);
        EXPECT_EQ(out.reaction.message->title, c.title);
        EXPECT_EQ(out.reaction.message->buttons, dialogs::Buttons::Ok);
    }
}

// Three get steps give two download statuses here: one before the price list and one before the
// promotions.
TEST_F(FtpExchange, PriceListDownloadFetchesTheTickedFilesAndDisconnects) {
    server.put(QStringLiteral("www.sito.it/lisrusel.txt"), "listino");
    server.put(QStringLiteral("www.sito.it/abiprorusel.txt"), "abi");
    server.put(QStringLiteral("www.sito.it/promorusel.txt"), "promo");
    const Outcome out = run(Caller::ScaricoVosk, {Step::get(QStringLiteral("lisrusel.txt"), QStringLiteral("c:\\sorvel\\lisrusel.txt"), 0),
                                                  Step::get(QStringLiteral("abiprorusel.txt"), QStringLiteral("c:\\sorvel\\abiprorusel.txt"), 1),
                                                  Step::get(QStringLiteral("promorusel.txt"), QStringLiteral("c:\\sorvel\\promorusel.txt"), 2)});
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Mi sto connettendo al server...."), QStringLiteral("Server Connesso...."),
                                     QStringLiteral("Scarico il Listino...."), QStringLiteral("Scarico le promozioni ....."),
                                     QStringLiteral("Files ricevuti.....")}));
    // A successful price-list run records 1 and closes the connection; the document fetch below
    // records 2.
    EXPECT_EQ(M().esito_ftp, 1);
    EXPECT_FALSE(ftp.isConnected());
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\sorvel\\promorusel.txt")), QByteArray("promo"));
}

TEST_F(FtpExchange, AllStepsSkippedStillConnectsAndDisconnects) {
    server.put(QStringLiteral("www.sito.it/x"), "");
    const Outcome out = run(Caller::ScaricoVosk, {});
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(statuses.last(), QStringLiteral("Files ricevuti....."));
    EXPECT_EQ(M().esito_ftp, 1);
    EXPECT_FALSE(ftp.isConnected());
}

TEST_F(FtpExchange, AMissingPriceListFolderDoesNotStopTheExchangeButTheGetFails) {
    const Outcome out = run(Caller::ScaricoVosk, {Step::get(QStringLiteral("lisrusel.txt"), QStringLiteral("c:\\sorvel\\lisrusel.txt"))});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.stage, Outcome::Stage::Step);
    EXPECT_EQ(out.failedStep, 0);
    EXPECT_EQ(M().esito_ftp, 0);
    EXPECT_TRUE(out.reaction.enableExit);
    ASSERT_TRUE(out.reaction.message.has_value());
    EXPECT_EQ(out.reaction.message->text, ftp.lastErrorText());
    EXPECT_FALSE(out.reaction.message->text.isEmpty());
    EXPECT_TRUE(ftp.isConnected());  // a failure leaves the connection as it is
}

TEST_F(FtpExchange, ProgramDownloadStopsAtAMissingDownloadFolder) {
    server.put(QStringLiteral("www.sito.it/sorvel.rar"), "rar");
    const Outcome out = run(Caller::AggSoftware, {Step::get(QStringLiteral("sorvel.rar"), QStringLiteral("c:\\sorvel\\sorvel.rar"))});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.stage, Outcome::Stage::Folder);
    ASSERT_TRUE(out.reaction.message.has_value());
    EXPECT_EQ(out.reaction.message->text, QStringLiteral("La Directory 'download' non esiste sul server "));
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\sorvel.rar"))));
}

TEST_F(FtpExchange, DocumentsAreListedAndFetchedByTheOutletsCode) {
    server.put(QStringLiteral("123456_1.zip"), "1");
    server.put(QStringLiteral("123456_2.zip"), "2");
    server.put(QStringLiteral("654321_1.zip"), "3");
    // The filter keeps names whose first six characters are the outlet's code.
    const auto mine = [](const QString& n) { return n.left(6) == QLatin1String("123456"); };
    // The listing applies the filter, and getMatching fetches every remote name matching the
    // wildcard into the local folder.
    const Outcome out = run(Caller::ScaricoFatture, {Step::list(mine, 0), Step::getMatching(QStringLiteral("123456*.*"), QStringLiteral("c:\\sorvel\\"), 1)});
    EXPECT_TRUE(out.ok);
    // Sorted first because the order the server lists names in is not part of the contract.
    QStringList listed = out.listed;
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("123456_1.zip"), QStringLiteral("123456_2.zip")}));
    EXPECT_EQ(M().esito_ftp, 2);
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Mi sto connettendo al server per le fatture ...."),
                                     QStringLiteral("Server Connesso...."), QStringLiteral("Scarico Documenti...."),
                                     QStringLiteral("Files ricevuti.....")}));
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\sorvel\\123456_2.zip")), QByteArray("2"));
}

TEST_F(FtpExchange, NoDocumentsToFetchEndsWithItsStatus) {
    server.put(QStringLiteral("654321_1.zip"), "3");
    // An empty filter lists every name, as out.listed shows. No name matches the wildcard, so the
    // fetch fails with its own status and records 0.
    const Outcome out = run(Caller::ScaricoFatture, {Step::list({}, 0), Step::getMatching(QStringLiteral("123456*.*"), QStringLiteral("c:\\sorvel\\"), 1)});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(M().esito_ftp, 0);
    EXPECT_EQ(statuses.last(), QStringLiteral("Non ci sono documenti da scaricare.Riprovare più tardi...."));
    EXPECT_TRUE(out.reaction.enableExit);
    EXPECT_EQ(out.listed, QStringList{QStringLiteral("654321_1.zip")});
}

// The first removal succeeds and the second fails because the file is absent. The third is not
// attempted, so its file remains and failedStep is 1.
TEST_F(FtpExchange, DeletionStopsAtTheFirstFailureAndNeverDisconnects) {
    server.put(QStringLiteral("123456_1.zip"), "1");
    server.put(QStringLiteral("123456_3.zip"), "3");
    Outcome out = run(Caller::ScrivoFattura, {Step::remove(QStringLiteral("123456_1.zip")), Step::remove(QStringLiteral("123456_2.zip")),
                                              Step::remove(QStringLiteral("123456_3.zip"))});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.failedStep, 1);
    EXPECT_EQ(M().esito_ftp, 0);
    EXPECT_EQ(statuses.last(), QStringLiteral("Cancellazione files  NON RIUSCITO ...."));
    EXPECT_FALSE(server.exists(QStringLiteral("123456_1.zip")));
    EXPECT_TRUE(server.exists(QStringLiteral("123456_3.zip")));

    statuses.clear();
    // Same client, still connected from the failed run. A single successful removal reports
    // success and records a nonzero value.
    out = run(Caller::ScrivoFattura, {Step::remove(QStringLiteral("123456_3.zip"))});
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Procedura terminata con successo .....")});
    EXPECT_NE(M().esito_ftp, 0);
    EXPECT_TRUE(ftp.isConnected());
}

TEST_F(FtpExchange, WorkbookUploadReportsSuccessAndStaysConnected) {
    server.put(QStringLiteral("www.sito.it/.keep"), "");
    root.writeFile(QStringLiteral("c:\\sorvel\\123456ordexc.xlsx"), "PK-workbook");
    // Uploads the local workbook under the account's folder. On success the reaction is an
    // information dialog, and the connection stays open.
    Outcome out = run(Caller::Exce, {Step::put(QStringLiteral("c:\\sorvel\\123456ordexc.xlsx"), QStringLiteral("123456ordexc.xlsx"))});
    EXPECT_TRUE(out.ok);
    ASSERT_TRUE(out.reaction.message.has_value());
    EXPECT_EQ(out.reaction.message->text, QStringLiteral("FILE INVIATO CON SUCCESSO"));
    EXPECT_EQ(out.reaction.message->icon, dialogs::Icon::Information);
    EXPECT_EQ(out.reaction.message->title, QStringLiteral("sorvel"));
    EXPECT_NE(M().esito_ftp, 0);
    EXPECT_TRUE(ftp.isConnected());
    EXPECT_EQ(server.read(QStringLiteral("www.sito.it/123456ordexc.xlsx")), QByteArray("PK-workbook"));

    // A missing local file makes the upload fail, records 0 and shows a failure message with the
    // same title.
    out = run(Caller::Exce, {Step::put(QStringLiteral("c:\\sorvel\\manca.xlsx"), QStringLiteral("manca.xlsx"))});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(M().esito_ftp, 0);
    EXPECT_EQ(out.reaction.message->text, QStringLiteral("ATTENZIONE !!! Invio file non riuscito ...."));
    EXPECT_EQ(out.reaction.message->title, QStringLiteral("sorvel"));
}

TEST_F(FtpExchange, ReceiptsListingKeepsTheConnectionOpenAndRecordsNothing) {
    server.put(QStringLiteral("000000123456a"), "");
    // This caller writes no status and leaves esito_ftp at its seeded -5, and the connection stays
    // open after the listing.
    const Outcome out = run(Caller::ViaFtp, {Step::list()});
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.listed, QStringList{QStringLiteral("000000123456a")});
    EXPECT_EQ(M().esito_ftp, -5);
    EXPECT_TRUE(ftp.isConnected());
    EXPECT_TRUE(statuses.isEmpty());
}

TEST_F(FtpExchange, WrongPasswordNeverReachesAStatusOrMessage) {
    // Only the password differs from the server's. The resulting error message starts with
    // "Errore: ", and neither it nor any status may contain the password.
    setAccount(QStringLiteral("distribuzione"), QStringLiteral("127.0.0.1"), server.port(), server.user(),
               QStringLiteral("Errata-Qui"), QStringLiteral("www.sito.it"));
    const Outcome out = run(Caller::ScaricoRar, {});
    EXPECT_FALSE(out.ok);
    ASSERT_TRUE(out.reaction.message.has_value());
    EXPECT_TRUE(out.reaction.message->text.startsWith(QStringLiteral("Errore: ")));
    EXPECT_FALSE(out.reaction.message->text.contains(QStringLiteral("Errata-Qui")));
    for (const QString& s : statuses)
        EXPECT_FALSE(s.contains(QStringLiteral("Errata-Qui")));
}

TEST_F(FtpExchange, AListingTooLargeIsAFailureWithTheReason) {
    server.put(QStringLiteral("000000123456a"), "");
    server.put(QStringLiteral("000000123456b"), "");
    // The limit on the listing's size is 10 bytes, which the two names exceed. The listing then
    // fails, keeps no names, and its message states the limit.
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/ftp_elenco_byte"), 10));
    const Outcome out = run(Caller::ViaFtp, {Step::list()});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.stage, Outcome::Stage::Step);
    EXPECT_TRUE(out.listed.isEmpty());
    ASSERT_TRUE(out.reaction.message.has_value());
    EXPECT_TRUE(out.reaction.message->text.contains(QStringLiteral("supera il limite di 10 byte")))
        << out.reaction.message->text.toStdString();
}

}  // namespace
