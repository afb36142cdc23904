/*
 * Tests ftp::FtpClient against a local FtpTestServer, with local files written under logical
 * Windows paths that TestRoot maps to real folders. The fixture starts the server and sets the
 * client's account before each test. Most calls return 1 on success and 0 on failure and leave a
 * reason in lastErrorText. That text must never contain the password. Remote names resolve against
 * the current remote folder, which changeRemoteDir sets relative to the login folder. The later
 * tests cover bounds read from settings: a stalled or overlong transfer, a listing past its byte
 * cap, and names that cannot become local file names.
 */
#include "platform/ftp.h"
#include "platform/settings.h"

#include "support/servers.h"
#include "support/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// 70000 bytes cycling through 0 to 255, so each byte value appears at least 273 times; the
// line-ending bytes at the end make any rewriting of line endings show up in the comparison.
QByteArray binaryData() {
    QByteArray data;
    for (int i = 0; i < 70000; ++i)
        data.append(char(i % 256));
    data.append("\r\n\n\r");  // a text-mode transfer would change these
    return data;
}

class FtpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp skips the test body when the server cannot start, and the server's
        // reason is printed.
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        ftp.setHost(QStringLiteral("127.0.0.1"));
        ftp.setPort(server.port());
        ftp.setUser(server.user());
        ftp.setPassword(server.password());
        ftp.setTimeout(5);
    }
    // Prints the client's own reason when the login fails.
    void connect() { ASSERT_EQ(ftp.connect(), 1) << ftp.lastErrorText().toStdString(); }

    TestRoot root;
    // Declared before the client, so the client is destroyed first, while the server is still
    // running.
    FtpTestServer server;
    ftp::FtpClient ftp;
};

TEST(FtpClientConnect, RefusedConnectionGivesZeroAndATextWithoutThePassword) {
    TestRoot root;
    ftp::FtpClient ftp;
    ftp.setHost(QStringLiteral("127.0.0.1"));
    // A port with no listener, so the connection is refused without any login being tried.
    ftp.setPort(unusedPort());
    ftp.setUser(QStringLiteral("ordini"));
    ftp.setPassword(QStringLiteral("Segreto-77"));
    ftp.setTimeout(5);
    EXPECT_EQ(ftp.connect(), 0);
    EXPECT_FALSE(ftp.isConnected());
    EXPECT_FALSE(ftp.lastErrorText().isEmpty());
    EXPECT_FALSE(ftp.lastErrorText().contains(QStringLiteral("Segreto-77")));
    // Nothing else works without a connection.
    EXPECT_EQ(ftp.changeRemoteDir(QStringLiteral("download")), 0);
    EXPECT_EQ(ftp.entryCount(), 0);
}

TEST(FtpClientConnect, NoHostGivesZero) {
    ftp::FtpClient ftp;
    EXPECT_EQ(ftp.connect(), 0);
    EXPECT_FALSE(ftp.lastErrorText().isEmpty());
}

TEST_F(FtpClientTest, WrongPasswordGivesZeroAndATextWithoutThePassword) {
    ftp.setPassword(QStringLiteral("Sbagliata#123"));
    EXPECT_EQ(ftp.connect(), 0);
    EXPECT_FALSE(ftp.isConnected());
    const QString err = ftp.lastErrorText();
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(err.contains(QStringLiteral("Sbagliata"))) << err.toStdString();
    // The right one logs in on the same component.
    ftp.setPassword(server.password());
    // After a failed login the same object can still log in once the password is corrected.
    EXPECT_EQ(ftp.connect(), 1);
}

TEST_F(FtpClientTest, ChangeRemoteDirFailsForAMissingFolderAndKeepsTheCurrentOne) {
    server.put(QStringLiteral("www.sito.it/download/manuali/x.txt"), "x");
    connect();
    EXPECT_EQ(ftp.changeRemoteDir(QStringLiteral("www.sito.it/download")), 1);
    EXPECT_EQ(ftp.remoteDir(), QStringLiteral("www.sito.it/download"));
    EXPECT_EQ(ftp.changeRemoteDir(QStringLiteral("www.sito.it/manca")), 0);
    EXPECT_FALSE(ftp.lastErrorText().isEmpty());
    // A failed change leaves the current folder unchanged.
    EXPECT_EQ(ftp.remoteDir(), QStringLiteral("www.sito.it/download"));
    // Paths start from the login folder, with or without a leading slash.
    EXPECT_EQ(ftp.changeRemoteDir(QStringLiteral("/www.sito.it/download/manuali")), 1);
    EXPECT_EQ(ftp.entryCount(), 1);
    EXPECT_EQ(ftp.entryName(0), QStringLiteral("x.txt"));
    EXPECT_EQ(ftp.changeRemoteDir(QStringLiteral("..")), 0);  // not above the login folder
}

TEST_F(FtpClientTest, GetFileFetchesBinaryBytesToALogicalPath) {
    const QByteArray data = binaryData();
    server.put(QStringLiteral("download/sorvel.rar"), data);
    connect();
    ASSERT_EQ(ftp.changeRemoteDir(QStringLiteral("download")), 1);
    // The remote file is read from the current folder and written to a local path in logical form.
    EXPECT_EQ(ftp.getFile(QStringLiteral("sorvel.rar"), QStringLiteral("c:\\sorvel\\sorvel.rar")), 1)
        << ftp.lastErrorText().toStdString();
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\sorvel\\sorvel.rar")), data);
    // A successful call empties the error text left by earlier calls.
    EXPECT_TRUE(ftp.lastErrorText().isEmpty());
}

TEST_F(FtpClientTest, FailedGetLeavesTheOldLocalFileAndNoTemporaryFile) {
    root.writeFile(QStringLiteral("c:\\sorvel\\listino.txt"), "vecchio");
    connect();
    EXPECT_EQ(ftp.getFile(QStringLiteral("listino.txt"), QStringLiteral("c:\\sorvel\\listino.txt")), 0);
    EXPECT_FALSE(ftp.lastErrorText().isEmpty());
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\sorvel\\listino.txt")), QByteArray("vecchio"));
    // The remote file is missing; the old local content survives, and the folder holds only the
    // original file, with no partial or temporary copy.
    EXPECT_EQ(QDir(root.real(QStringLiteral("c:\\sorvel"))).entryList(QDir::Files), QStringList{QStringLiteral("listino.txt")});
}

TEST_F(FtpClientTest, PutFileStoresTheBytesInTheCurrentFolder) {
    const QByteArray data = binaryData();
    server.put(QStringLiteral("www.sito.it/.keep"), "");
    root.writeFile(QStringLiteral("c:\\sorvel\\123456ordexc.xlsx"), data);
    connect();
    ASSERT_EQ(ftp.changeRemoteDir(QStringLiteral("www.sito.it")), 1);
    // Success is any nonzero value here, not exactly 1.
    EXPECT_NE(ftp.putFile(QStringLiteral("c:\\sorvel\\123456ordexc.xlsx"), QStringLiteral("123456ordexc.xlsx")), 0)
        << ftp.lastErrorText().toStdString();
    EXPECT_EQ(server.read(QStringLiteral("www.sito.it/123456ordexc.xlsx")), data);
    // A missing local file is refused.
    EXPECT_EQ(ftp.putFile(QStringLiteral("c:\\sorvel\\manca.xlsx"), QStringLiteral("manca.xlsx")), 0);
    EXPECT_FALSE(server.exists(QStringLiteral("www.sito.it/manca.xlsx")));
}

TEST_F(FtpClientTest, GetMatchingFetchesTheMatchingFilesAndCountsThem) {
    server.put(QStringLiteral("123456a.zip"), "A");
    server.put(QStringLiteral("123456B.ZIP"), "B");
    server.put(QStringLiteral("654321c.zip"), "C");
    server.put(QStringLiteral("sub123456/x"), "D");
    connect();
    // Only files of the current folder whose names fit the pattern are fetched: the two starting
    // with 123456, whatever the case of the rest of the name. sub123456 is a folder and its name
    // does not fit anyway. The return value is the number of files fetched.
    EXPECT_EQ(ftp.getMatching(QStringLiteral("123456*.*"), QStringLiteral("c:\\sorvel\\")), 2);
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\sorvel\\123456a.zip")), QByteArray("A"));
    EXPECT_EQ(root.readFile(QStringLiteral("c:\\sorvel\\123456B.ZIP")), QByteArray("B"));
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("c:\\sorvel\\654321c.zip"))));
    // No match gives 0, and no files are created.
    EXPECT_EQ(ftp.getMatching(QStringLiteral("999999*.*"), QStringLiteral("c:\\sorvel\\")), 0);
}

TEST_F(FtpClientTest, ListingGivesEveryEntryByIndex) {
    server.put(QStringLiteral("000000123456a.txt"), "1");
    server.put(QStringLiteral("000000123456b.txt"), "2");
    server.put(QStringLiteral("altro.txt"), "3");
    connect();
    // The listing is of the login folder; the order of entries is not fixed, so the names are
    // compared as a set.
    ASSERT_EQ(ftp.entryCount(), 3);
    QSet<QString> names;
    for (int i = 0; i < 3; ++i)
        names << ftp.entryName(i);
    EXPECT_EQ(names, (QSet<QString>{QStringLiteral("000000123456a.txt"), QStringLiteral("000000123456b.txt"),
                                    QStringLiteral("altro.txt")}));
    // An index outside 0 to entryCount-1 gives an empty string.
    EXPECT_EQ(ftp.entryName(3), QString());
    EXPECT_EQ(ftp.entryName(-1), QString());
}

TEST_F(FtpClientTest, DeleteRemovesAFileOfTheCurrentFolder) {
    server.put(QStringLiteral("docs/123456a.zip"), "A");
    server.put(QStringLiteral("123456a.zip"), "root copy");
    connect();
    // A transfer before the folder change checks that the session still takes commands afterwards.
    ASSERT_EQ(ftp.getFile(QStringLiteral("123456a.zip"), QStringLiteral("c:\\x.zip")), 1);  // a transfer before
    ASSERT_EQ(ftp.changeRemoteDir(QStringLiteral("docs")), 1);
    EXPECT_NE(ftp.deleteRemote(QStringLiteral("123456a.zip")), 0) << ftp.lastErrorText().toStdString();
    EXPECT_FALSE(server.exists(QStringLiteral("docs/123456a.zip")));
    // Only the copy in the current folder is deleted; the one in the login folder stays.
    EXPECT_TRUE(server.exists(QStringLiteral("123456a.zip")));
    // Deleting a file that is now gone gives 0 and a reason.
    EXPECT_EQ(ftp.deleteRemote(QStringLiteral("123456a.zip")), 0);
    EXPECT_FALSE(ftp.lastErrorText().isEmpty());
}

TEST_F(FtpClientTest, ANameCannotSmuggleAnotherCommand) {
    server.put(QStringLiteral("tieni.txt"), "x");
    connect();
    // The CR LF inside the name must not start a second command: the call fails and the file named
    // after DELE is still there.
    EXPECT_EQ(ftp.deleteRemote(QStringLiteral("nulla\r\nDELE tieni.txt")), 0);
    EXPECT_TRUE(server.exists(QStringLiteral("tieni.txt")));
    EXPECT_EQ(ftp.getFile(QStringLiteral("nulla\r\nDELE tieni.txt"), QStringLiteral("c:\\y")), 0);
    EXPECT_TRUE(server.exists(QStringLiteral("tieni.txt")));
}

TEST_F(FtpClientTest, DisconnectEndsTheSession) {
    server.put(QStringLiteral("a.txt"), "x");
    connect();
    ftp.disconnect();
    EXPECT_FALSE(ftp.isConnected());
    // After disconnect a transfer fails; reconnecting the same object makes it work again.
    EXPECT_EQ(ftp.getFile(QStringLiteral("a.txt"), QStringLiteral("c:\\a.txt")), 0);
    connect();
    EXPECT_EQ(ftp.getFile(QStringLiteral("a.txt"), QStringLiteral("c:\\a.txt")), 1);
}

}  // namespace

namespace {

// The fixture's account set-up for tests that build their own server, with the timeout as a
// parameter; the client is returned for convenience.
ftp::FtpClient& account(ftp::FtpClient& ftp, const FtpTestServer& server, int timeout) {
    ftp.setHost(QStringLiteral("127.0.0.1"));
    ftp.setPort(server.port());
    ftp.setUser(server.user());
    ftp.setPassword(server.password());
    ftp.setTimeout(timeout);
    return ftp;
}

}  // namespace

// Case one sends 40 bytes a second, so the 40000-byte file would take 1000 s and the transfer
// stalls past the 2 s timeout. Case two sends 4000 bytes a second, steady enough not to stall, but
// 40000 bytes take 10 s, which is past the 2 s overall bound set through settings. Both cases must
// fail with the same error text and leave no local file.
TEST(FtpClientBounds, ATricklingServerIsDroppedAndEveryOperationHasAnOverallBound) {
    TestRoot root;
    struct Case {
        const char* name;
        int bytesPerSecond;
        qint64 maxSeconds;  // 0: the default
    } cases[] = {
        {"a few bytes a second: dropped as stalled", 40, 0},
        {"fast enough not to stall, but past the overall bound", 4000, 2},
    };
    for (const Case& c : cases) {
        FtpTestServer server;
        server.setTrickle(c.bytesPerSecond);
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        server.put(QStringLiteral("listino.txt"), QByteArray(40000, 'x'));
        if (c.maxSeconds > 0) {
            // Written to settings before the client is built; a maxSeconds of 0 leaves the key
            // alone, so the default bound applies.
            ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/ftp_durata_secondi"), c.maxSeconds));
        }
        ftp::FtpClient ftp;
        account(ftp, server, 2);
        ASSERT_EQ(ftp.connect(), 1) << ftp.lastErrorText().toStdString();
        EXPECT_EQ(ftp.getFile(QStringLiteral("listino.txt"), QStringLiteral("c:\\listino.txt")), 0) << c.name;
        EXPECT_TRUE(ftp.lastErrorText().contains(QStringLiteral("troppo lentamente"))) << ftp.lastErrorText().toStdString();
        EXPECT_FALSE(QFileInfo::exists(root.real(QStringLiteral("c:\\listino.txt")))) << c.name;
    }
}

TEST(FtpClientBounds, AListingPastItsCapIsAnError) {
    TestRoot root;
    FtpTestServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // 60 names of the form ordine-0000.txt, at least 15 characters each, so their listing is at
    // least 900 bytes.
    for (int i = 0; i < 60; ++i)
        server.put(QStringLiteral("ordine-%1.txt").arg(i, 4, 10, QLatin1Char('0')), "x");
    ftp::FtpClient ftp;
    account(ftp, server, 5);
    ASSERT_EQ(ftp.connect(), 1) << ftp.lastErrorText().toStdString();
    EXPECT_EQ(ftp.entryCount(), 60);
    // Lowering the cap after login takes effect on the next listing, which now exceeds 500 bytes.
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/ftp_elenco_byte"), 500));
    // A listing over the cap gives no entries at all, not a truncated list.
    EXPECT_EQ(ftp.entryCount(), 0);
    EXPECT_TRUE(ftp.lastErrorText().contains(QStringLiteral("supera il limite di 500 byte"))) << ftp.lastErrorText().toStdString();
    // getMatching lists first, so it fails on the same cap.
    EXPECT_EQ(ftp.getMatching(QStringLiteral("*"), QStringLiteral("c:\\arrivi")), 0);
    EXPECT_FALSE(ftp.lastErrorText().isEmpty());
}

TEST(FtpClientBounds, NamesThatCannotBeLocalFileNamesAreNoEntries) {
    TestRoot root;
    FtpTestServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // Apart from buono.txt, each name has a backslash, a drive colon, the escape control character
    // or the delete control character.
    for (const QString& name : {QStringLiteral("buono.txt"), QStringLiteral("a\\b.txt"), QStringLiteral("c:x.txt"),
                                QStringLiteral("esc\x1b[2J.txt"), QStringLiteral("del\x7f.txt")})
        server.put(name, "x");
    ftp::FtpClient ftp;
    account(ftp, server, 5);
    ASSERT_EQ(ftp.connect(), 1) << ftp.lastErrorText().toStdString();
    ASSERT_EQ(ftp.entryCount(), 1);
    EXPECT_EQ(ftp.entryName(0), QStringLiteral("buono.txt"));
    // Only the acceptable name is fetched; the local folder, given without a trailing backslash,
    // receives just that file.
    EXPECT_EQ(ftp.getMatching(QStringLiteral("*"), QStringLiteral("c:\\arrivi")), 1);
    EXPECT_EQ(QDir(root.real(QStringLiteral("c:\\arrivi"))).entryList(QDir::Files), QStringList{QStringLiteral("buono.txt")});
}

TEST(FtpClientBounds, AOneLetterPasswordLeavesTheErrorTextWhole) {
    TestRoot root;
    ftp::FtpClient ftp;
    ftp.setHost(QStringLiteral("127.0.0.1"));
    ftp.setPort(unusedPort());
    ftp.setUser(QStringLiteral("ordini"));
    ftp.setPassword(QStringLiteral("e"));
    ftp.setTimeout(5);
    EXPECT_EQ(ftp.connect(), 0);
    // The whole error text is compared: with a one-letter password, hiding the password must not
    // strip that letter from the rest of the message.
    EXPECT_EQ(ftp.lastErrorText(), QStringLiteral("Connessione al server 127.0.0.1 non riuscita: server non raggiungibile"));
}
