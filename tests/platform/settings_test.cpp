/*
 * Tests for the settings module, which keeps one ini file in the Windows folder under the current
 * TestRoot. Reading with a default creates no file, and every write leaves the file readable and
 * writable by the owner only (0600). A write failure makes setValue return false, and
 * lastErrorText then names the file and the reason. A hand-edited file keeps its comments, odd
 * lines and leading byte order mark. Lines saved in a single-byte code page stay in it, and only a
 * value that code page cannot hold is written in UTF-8.
 */
#include "platform/settings.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Returns the nine permission bits from POSIX stat, or 0 if stat fails. A missing file therefore
// never matches 0600. A regular file with st_mode 0100644 gives 0644.
unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

}  // namespace

TEST(Settings, FileBesideThePointerFileIsOwnerOnly) {
    TestRoot t;
    // With no Windows folder present, the path uses lowercase "windows" under the root's "c"
    // folder.
    EXPECT_EQ(settings::iniPath(), t.root() + "/c/windows/sorvel.ini");
    EXPECT_EQ(settings::value("ftp/host", "nessuno").toString(), QStringLiteral("nessuno"));
    EXPECT_FALSE(QFileInfo::exists(settings::iniPath())) << "reading creates nothing";

    EXPECT_TRUE(settings::setValue("ftp/host", "127.0.0.1"));
    // A value containing ';' and '=' must come back whole, not cut as a comment or split as a key.
    EXPECT_TRUE(settings::setValue("ftp/password", "s3gret;=x"));
    EXPECT_TRUE(settings::setValue("smtp/port", 2525));
    EXPECT_EQ(modeOf(settings::iniPath()), 0600u);

    EXPECT_EQ(settings::value("ftp/host").toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings::value("ftp/password").toString(), QStringLiteral("s3gret;=x"));
    EXPECT_EQ(settings::value("smtp/port").toInt(), 2525);
    EXPECT_TRUE(t.readFile("c:\\windows\\sorvel.ini").contains("[ftp]"));
}

TEST(Settings, ExistingWindowsFolderInCapitalsIsUsed) {
    TestRoot t;
    // A folder already spelled "WINDOWS" must be reused, not joined by a second lowercase one.
    t.writeFile(t.root() + "/c/WINDOWS/sorvel.txt", "sorvel\r\n");
    EXPECT_TRUE(settings::setValue("mail/client", "xdg-email --attach"));
    EXPECT_TRUE(QFileInfo::exists(t.root() + "/c/WINDOWS/sorvel.ini"));
}

TEST(Settings, EachRootHasItsOwnFile) {
    {
        TestRoot a;
        EXPECT_TRUE(settings::setValue("printer/name", "A"));
        EXPECT_EQ(settings::value("printer/name").toString(), QStringLiteral("A"));
    }
    TestRoot b;
    // An invalid QVariant, as opposed to an empty string, shows the key does not exist in the new
    // root's file.
    EXPECT_FALSE(settings::value("printer/name").isValid());
}

TEST(Settings, WriteFailureIsReported) {
    TestRoot t;
    // A regular file named "windows" stands where the folder must go, so the write cannot create
    // the ini file.
    t.writeFile("c:\\windows", "not a folder");
    EXPECT_FALSE(settings::setValue("ftp/host", "x"));
}

TEST(Settings, ExistingLooseFileIsTightenedOnWrite) {
    TestRoot t;
    t.writeFile("c:\\windows\\sorvel.ini", "[ftp]\nhost=old\n");
    ::chmod(QFile::encodeName(t.real("c:\\windows\\sorvel.ini")).constData(), 0644);
    ASSERT_EQ(modeOf(t.real("c:\\windows\\sorvel.ini")), 0644u);
    EXPECT_EQ(settings::value("ftp/host").toString(), QStringLiteral("old"));
    EXPECT_TRUE(settings::setValue("ftp/host", "new"));
    // Rewriting an existing file must tighten it back to 0600, not keep its old mode.
    EXPECT_EQ(modeOf(settings::iniPath()), 0600u);
    EXPECT_EQ(settings::value("ftp/host").toString(), QStringLiteral("new"));
}

TEST(Settings, AHandEditedFileIsReadAndWrittenKeepingWhatThePersonWrote) {
    TestRoot t;
    // The file has a byte order mark, CRLF endings, ';' and '#' comments, a line without '=',
    // spaces around '=', a trailing comment and a quoted value with escapes.
    const QByteArray edited = "\xEF\xBB\xBF; impostazioni del negozio\r\n"
                              "[distribuzione]\r\n"
                              "# server del centro\r\n"
                              "host = ftp.centro.it\r\n"
                              "riga senza uguale\r\n"
                              "password=a,b;c\r\n"
                              "\r\n"
                              "[posta]\r\n"
                              "server=smtp.esempio.it ; commento\r\n"
                              "mittente=\"@@negozio \\x1b\"\r\n";
    t.writeFile("c:\\windows\\sorvel.ini", edited);
    EXPECT_EQ(settings::value("distribuzione/host").toString(), QStringLiteral("ftp.centro.it"));
    // A ';' or ',' inside a value is not a comment or a list separator.
    EXPECT_EQ(settings::value("distribuzione/password").toString(), QStringLiteral("a,b;c"));
    // " ; commento" after the value is dropped as a trailing comment.
    EXPECT_EQ(settings::value("posta/server").toString(), QStringLiteral("smtp.esempio.it"));
    // As the Qt settings writer wrote such values before.
    EXPECT_EQ(settings::value("posta/mittente").toString(), QStringLiteral("@negozio \x1b"));

    ASSERT_TRUE(settings::setValue("posta/password", "nuova \"pw\"; x")) << settings::lastErrorText().toStdString();
    ASSERT_TRUE(settings::setValue("distribuzione/host", "ftp.nuovo.it"));
    ASSERT_TRUE(settings::setValue("limiti/prova", 12));
    // A leading '@', a tab and a trailing backslash must all survive the round trip.
    ASSERT_TRUE(settings::setValue("posta/firma", "@casa\tnegozio\\"));
    // After successful writes the error text stays empty.
    EXPECT_TRUE(settings::lastErrorText().isEmpty());

    EXPECT_EQ(settings::value("posta/password").toString(), QStringLiteral("nuova \"pw\"; x"));
    EXPECT_EQ(settings::value("distribuzione/host").toString(), QStringLiteral("ftp.nuovo.it"));
    EXPECT_EQ(settings::value("limiti/prova").toInt(), 12);
    EXPECT_EQ(settings::value("posta/firma").toString(), QStringLiteral("@casa\tnegozio\\"));
    EXPECT_EQ(settings::value("posta/server").toString(), QStringLiteral("smtp.esempio.it"));
    const QByteArray after = t.readFile("c:\\windows\\sorvel.ini");
    // The byte order mark and the first comment survive, and rewritten lines end with LF instead
    // of CRLF.
    EXPECT_TRUE(after.startsWith("\xEF\xBB\xBF; impostazioni del negozio\n"));
    // Untouched lines, including the one without '=', are kept byte for byte.
    for (const char* kept : {"# server del centro\n", "riga senza uguale\n", "password=a,b;c\n",
                             "server=smtp.esempio.it ; commento\n"})
        EXPECT_TRUE(after.contains(kept)) << kept;
    EXPECT_EQ(modeOf(settings::iniPath()), 0600u);
}

TEST(Settings, AFailureNamesTheFileAndTheReason) {
    TestRoot t;
    QDir().mkpath(settings::iniPath());  // a folder where the file should be
    EXPECT_FALSE(settings::setValue("ftp/host", "x"));
    EXPECT_TRUE(settings::lastErrorText().contains(settings::iniPath())) << settings::lastErrorText().toStdString();
    // The reason is stated as the path not being a file.
    EXPECT_TRUE(settings::lastErrorText().contains(QStringLiteral("non è un file")));
}

TEST(Settings, AFileSavedInTheWindowsCodePageKeepsItsAccentedLetters) {
    TestRoot t;
    // The byte \xE0 must be read as 'à', so the file is taken as code-page text, not UTF-8.
    t.writeFile("c:\\windows\\sorvel.ini", "; modificato a mano\r\n[negozio]\r\nnome=Citt\xE0 di Castello\r\n[ftp]\r\nhost=a\r\n");
    EXPECT_EQ(settings::value("negozio/nome").toString(), QStringLiteral("Città di Castello"));
    ASSERT_TRUE(settings::setValue("ftp/host", "b")) << settings::lastErrorText().toStdString();
    // Lines nobody changed keep their bytes; the new value goes in the same code page.
    ASSERT_TRUE(settings::setValue("negozio/insegna", QStringLiteral("Caffè € 1")));
    const QByteArray after = t.readFile("c:\\windows\\sorvel.ini");
    EXPECT_TRUE(after.contains("nome=Citt\xE0 di Castello\n")) << after.toStdString();
    // The new value is written in the same code page, where 'è' and '€' each take one byte.
    EXPECT_TRUE(after.contains("insegna=Caff\xE8 \x80 1\n")) << after.toStdString();
    EXPECT_EQ(settings::value("negozio/nome").toString(), QStringLiteral("Città di Castello"));
    EXPECT_EQ(settings::value("ftp/host").toString(), QStringLiteral("b"));

    // A value the code page cannot hold is not lost: that line goes in UTF-8, the others stay as they were.
    ASSERT_TRUE(settings::setValue("posta/password", QStringLiteral("łódź")));
    // The mixed file must still decode: the UTF-8 line and the code-page lines are each read
    // correctly.
    EXPECT_EQ(settings::value("posta/password").toString(), QStringLiteral("łódź"));
    EXPECT_EQ(settings::value("negozio/nome").toString(), QStringLiteral("Città di Castello"));
    EXPECT_EQ(settings::value("negozio/insegna").toString(), QStringLiteral("Caffè € 1"));
    EXPECT_TRUE(t.readFile("c:\\windows\\sorvel.ini").contains("nome=Citt\xE0 di Castello\n"));
}

TEST(Settings, ALineAddedByHandInTheCodePageLeavesTheProgramsOwnLinesAsTheyWere) {
    TestRoot t;
    // The program's own write of non-ASCII text goes into the file as UTF-8 (checked below).
    ASSERT_TRUE(settings::setValue("posta/password", QStringLiteral("pässwörd")));
    QByteArray file = t.readFile("c:\\windows\\sorvel.ini");
    // Appending a code-page line by hand gives a file that mixes two encodings line by line.
    t.writeFile("c:\\windows\\sorvel.ini", file + "[negozio]\r\nnome=Citt\xE0\r\n");
    EXPECT_EQ(settings::value("posta/password").toString(), QStringLiteral("pässwörd"));
    EXPECT_EQ(settings::value("negozio/nome").toString(), QStringLiteral("Città"));
    ASSERT_TRUE(settings::setValue("negozio/insegna", QStringLiteral("Bottega")));
    EXPECT_EQ(settings::value("posta/password").toString(), QStringLiteral("pässwörd"));
    EXPECT_EQ(settings::value("negozio/nome").toString(), QStringLiteral("Città"));
    file = t.readFile("c:\\windows\\sorvel.ini");
    // The program's UTF-8 line is not re-encoded into the code page when the file is rewritten.
    EXPECT_TRUE(file.contains("password=p\xC3\xA4ssw\xC3\xB6rd\n"));
    EXPECT_TRUE(file.contains("nome=Citt\xE0\n"));
}
