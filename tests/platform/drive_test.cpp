/*
 * Tests the drive layer, which maps Windows-style paths with drive letters and backslashes onto
 * folders under a root. The root is SORVEL_ROOT if set, else XDG_DATA_HOME/sorvel, else
 * ~/.local/share/sorvel. realPath reuses the spelling of components that already exist, matched
 * without regard to case, and keeps missing components as written. On top of it, matches
 * implements Windows wildcard rules, which list, exists, remove, shown and listedFile use.
 * makeParent creates folders through the same case-insensitive lookup.
 */
#include "platform/drive.h"
#include "support/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Strips folders so expected lists can be written as bare file names.
QStringList names(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths)
        out.append(QFileInfo(p).fileName());
    return out;
}

}  // namespace

TEST(Drive, RootFollowsEnvironment) {
    TestRoot t;
    EXPECT_EQ(drive::root(), QDir::cleanPath(t.root()));
    // Both variables are saved first because root() reads them on each call and later tests rely
    // on TestRoot's setting.
    const QByteArray saved = qgetenv("SORVEL_ROOT");
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    qunsetenv("SORVEL_ROOT");
    qputenv("XDG_DATA_HOME", "/tmp/xdgdata");
    EXPECT_EQ(drive::root(), QStringLiteral("/tmp/xdgdata/sorvel"));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(drive::root(), QDir::homePath() + QStringLiteral("/.local/share/sorvel"));
    qputenv("SORVEL_ROOT", saved);
    // XDG_DATA_HOME is put back only if it was set before, so an unset variable stays unset.
    if (!savedXdg.isNull())
        qputenv("XDG_DATA_HOME", savedXdg);
}

// The table shows the mapping rules. The drive letter becomes a lowercase folder, and a path
// without a drive goes under c. ".." cannot climb above the drive folder, "." is dropped, and
// trailing spaces are trimmed. A trailing separator is kept. An absolute Unix path and the empty
// string pass through unchanged.
TEST(Drive, RealPathOfMissingFilesKeepsTheNamesAsWritten) {
    TestRoot t;
    const QString r = t.root();
    struct Case {
        const char* logical;
        QString real;
    } cases[] = {
        {"c:\\sorvel\\dati.db", r + "/c/sorvel/dati.db"},
        {"C:\\Sorvel\\Dati.db", r + "/c/Sorvel/Dati.db"},
        {"\\windows\\sorvel.txt", r + "/c/windows/sorvel.txt"},
        {"d:/meteor/eacq.dat", r + "/d/meteor/eacq.dat"},
        {"c:\\sorvel\\", r + "/c/sorvel/"},
        {"c:", r + "/c"},
        {"c:\\a\\..\\..\\..\\b.txt", r + "/c/b.txt"},
        {"c:\\sorvel\\.\\x.txt", r + "/c/sorvel/x.txt"},
        {"c:\\sorvel\\ordine.txt  ", r + "/c/sorvel/ordine.txt"},
        {"/etc/hostname", "/etc/hostname"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drive::realPath(QString::fromUtf8(c.logical)), c.real) << c.logical;
}

TEST(Drive, ExistingComponentsAreFoundWithoutRegardToCase) {
    TestRoot t;
    const QString r = t.root();
    QDir().mkpath(r + "/c/pdt3100");
    QDir().mkpath(r + "/c/Sorvel/Stampe");
    t.writeFile(r + "/c/pdt3100/DATI.TXT", "x");  // a real path passes through
    // The existing folder pdt3100 and file DATI.TXT keep their on-disk spelling, not the one in
    // the request.
    EXPECT_EQ(drive::realPath("C:\\PDT3100\\dati.txt"), r + "/c/pdt3100/DATI.TXT");
    EXPECT_EQ(drive::realPath("c:\\sorvel\\stampe\\nuovo.pdf"), r + "/c/Sorvel/Stampe/nuovo.pdf");
    // SORVEL resolves to the existing Sorvel, while the missing nuova keeps its spelling and is
    // not created.
    EXPECT_EQ(drive::realPath("c:\\SORVEL\\nuova\\x.txt"), r + "/c/Sorvel/nuova/x.txt");
    EXPECT_TRUE(drive::exists("c:\\Pdt3100\\Dati.Txt"));
    EXPECT_TRUE(drive::exists("c:\\SORVEL\\STAMPE"));
    // exists on a plain path is false when the file is absent, here because dati.txt lives in
    // pdt3100, not in Sorvel.
    EXPECT_FALSE(drive::exists("c:\\sorvel\\dati.txt"));
    // A path without wildcards lists just that file; a folder yields nothing.
    EXPECT_EQ(drive::list("c:\\pdt3100\\dati.txt"), QStringList{r + "/c/pdt3100/DATI.TXT"});
    EXPECT_TRUE(drive::list("c:\\sorvel\\stampe").isEmpty()) << "a folder is not a file";
}

TEST(Drive, DriveFolderWrittenInCapitalsIsFound) {
    TestRoot t;
    QDir().mkpath(t.root() + "/D/dati");
    // The drive folder itself is matched without regard to case, so "d:" finds D.
    EXPECT_EQ(drive::realPath("d:\\dati\\x"), t.root() + "/D/dati/x");
}

// Matching ignores case and trailing spaces in the pattern. "*.*" also takes names with no dot,
// while "*." takes only those. After "*.", a three-letter extension also matches longer ones, so
// "*.xls" takes book.xlsx but "*.xlsx" rejects book.xls.
TEST(Drive, WindowsWildcardMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "eacq", true},
        {"*.*", "a.b.c", true},
        {"*", "anything.txt", true},
        {"eacq*.*", "eacq", true},
        {"eacq*.*", "EACQ.DAT", true},
        {"eacq*.*", "eacq123.txt", true},
        {"eacq*.*", "xeacq.dat", false},
        {"coe*.*", "COE0001.TXT", true},
        {"coe*.*", "co.txt", false},
        {"*.xls", "book.xls", true},
        {"*.xls", "book.xlsx", true},
        {"*.xls", "book.XLSM", true},
        {"*.xls", "book.xl", false},
        {"*.xls", "book.csv", false},
        {"*.xlsx", "book.xls", false},
        {"*.xls*", "book.xlsx", true},
        {"*.txt", "a.b.txt", true},
        {"*.", "readme", true},
        {"*.", "readme.txt", false},
        {"ord*.*", "ordine.CSV", true},
        {"ord*.*", "ORD110917ordexc.xlsx", true},
        {"ord*.*", "prova.txt", false},
        {"dati?.txt", "dati1.txt", true},
        {"dati?.txt", "dati12.txt", false},
        {"dati?.txt", "dati.txt", true},  // '?' also matches nothing before a dot
        {"?", "a", true},
        {"?", "ab", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"ibbe*.* ", "ibbe01.txt", true},
        {"110917*.*", "110917ordexc.xlsx", true},
        {"*.dat", "eacq", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drive::matches(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name)), c.match)
            << c.pattern << " vs " << c.name;
}

TEST(Drive, ListsDeletesAndTestsPatterns) {
    TestRoot t;
    for (const char* n : {"EACQ", "eacq.dat", "Eacq2.TXT", "ordine.CSV", "book.xlsx", "old.xls", "note"})
        t.writeFile(QStringLiteral("c:\\sorvel\\") + n, "x");
    QDir().mkpath(t.root() + "/c/sorvel/eacqdir");  // folders are not listed

    EXPECT_TRUE(drive::isPattern("c:\\sorvel\\eacq*.*"));
    // A wildcard in a folder component does not make a pattern; only the last component counts.
    EXPECT_FALSE(drive::isPattern("c:\\sor*vel\\eacq.dat"));
    // Results come back sorted by name without regard to case: EACQ, then eacq.dat, then
    // Eacq2.TXT.
    EXPECT_EQ(names(drive::list("C:\\SORVEL\\eacq*.*")), (QStringList{"EACQ", "eacq.dat", "Eacq2.TXT"}));
    EXPECT_EQ(names(drive::list("c:\\sorvel\\*.xls")), (QStringList{"book.xlsx", "old.xls"}));
    // Seven files match; the eacqdir folder is left out.
    EXPECT_EQ(names(drive::list("c:\\sorvel\\*.*")).size(), 7);
    EXPECT_EQ(drive::list("c:\\sorvel\\*.xls").first(), t.root() + "/c/sorvel/book.xlsx");
    EXPECT_TRUE(drive::exists("c:\\sorvel\\ord*.*"));
    EXPECT_FALSE(drive::exists("c:\\sorvel\\coe*.*"));
    EXPECT_FALSE(drive::exists("c:\\missing\\*.*"));
    EXPECT_TRUE(drive::list("c:\\missing\\*.*").isEmpty());

    // remove returns how many files it deleted, leaves matching folders alone, and returns 0 once
    // nothing matches.
    EXPECT_EQ(drive::remove("c:\\Sorvel\\EACQ*.*"), 3);
    EXPECT_FALSE(drive::exists("c:\\sorvel\\eacq*.*"));
    EXPECT_TRUE(QFileInfo(t.root() + "/c/sorvel/eacqdir").isDir());
    EXPECT_EQ(drive::remove("c:\\sorvel\\eacq*.*"), 0);
    // A plain name removes its single file even when the case differs.
    EXPECT_EQ(drive::remove("c:\\sorvel\\NOTE"), 1);
    EXPECT_EQ(names(drive::list("c:\\sorvel\\*.*")), (QStringList{"book.xlsx", "old.xls", "ordine.CSV"}));
}

// What a file list shows leaves hidden files out (the lock file an office suite keeps beside an open
// workbook); the whole listing, which deletes and imports go by, still holds them.
TEST(Drive, FileListsLeaveHiddenFilesOut) {
    TestRoot t;
    for (const char* n : {"ordine.xlsx", ".~lock.ordine.xlsx#", ".nascosto.xls", "listino.xls"})
        t.writeFile(QStringLiteral("c:\\sorvel\\") + n, "x");
    // shown drops names starting with a dot, while list keeps them.
    EXPECT_EQ(names(drive::shown("c:\\sorvel\\*.xls*")), (QStringList{"listino.xls", "ordine.xlsx"}));
    EXPECT_EQ(names(drive::list("c:\\sorvel\\*.xls*")),
              (QStringList{".nascosto.xls", ".~lock.ordine.xlsx#", "listino.xls", "ordine.xlsx"}));
    // listedFile resolves a name picked from the shown list without regard to case, and gives
    // empty for names that shown leaves out.
    EXPECT_EQ(drive::listedFile("c:\\sorvel\\*.xls*", "ORDINE.xlsx"), t.root() + "/c/sorvel/ordine.xlsx");
    EXPECT_TRUE(drive::listedFile("c:\\sorvel\\*.xls*", ".~lock.ordine.xlsx#").isEmpty());
    EXPECT_TRUE(drive::listedFile("c:\\sorvel\\*.xls*", ".nascosto.xls").isEmpty());
}

TEST(Drive, MakeParentCreatesMissingFoldersAndReusesExistingOnes) {
    TestRoot t;
    QDir().mkpath(t.root() + "/c/Sorvel");
    // The existing Sorvel is reused rather than a second lowercase sorvel being made, as the next
    // two checks confirm.
    EXPECT_TRUE(drive::makeParent("c:\\sorvel\\stampe\\ordine.pdf"));
    EXPECT_TRUE(QFileInfo(t.root() + "/c/Sorvel/stampe").isDir());
    EXPECT_FALSE(QFileInfo::exists(t.root() + "/c/sorvel"));
    // Missing folders, the drive folder included, are all created.
    EXPECT_TRUE(drive::makeParent("e:\\a\\b\\c.txt"));
    EXPECT_TRUE(QFileInfo(t.root() + "/e/a/b").isDir());
}
