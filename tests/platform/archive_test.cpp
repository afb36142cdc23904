/*
 * Checks archive::extractAll on RAR 4 and zip archives built on the fly by makeRar and makeZip.
 * Entries land in the destination folder under their base names and replace existing files. A
 * damaged, oversized or badly named archive, or a failing step, must leave the folder as it was.
 * Each test works in its own temporary folder, and TestRoot scopes the settings one test changes.
 * Results are read back through readAll and visibleFiles, which count hidden files so a leftover
 * temporary file would show. OpenFileLimit lowers the descriptor limit for the test that unpacks
 * more entries than that limit.
 */
#include "platform/archive.h"
#include "platform/settings.h"
#include "support/rar.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#include <utility>
#include <sys/resource.h>
#include <vector>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// expected content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data)
{
    // Parent folders are created first, so a test can place a file deep in a destination that does
    // not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// RAR 4 archives as the wholesaler packs them (stored entries, base names only).
void makeRar(const QString& out, const QStringList& files)
{
    const QString error = rar4::write(out, files);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
}

// Entries whose names end in '/' become directory entries. Each other entry reads its bytes from
// the vector, which outlives zip_close, the call that writes the archive.
void makeZip(const QString& out, const std::vector<std::pair<QByteArray, QByteArray>>& entries)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(out).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        if (name.endsWith('/')) {
            zip_dir_add(z, name.constData(), 0);
            continue;
        }
        zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        // ZIP_FL_OVERWRITE lets a later entry of the same name replace an earlier one instead of
        // failing.
        ASSERT_GE(zip_file_add(z, name.constData(), s, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

QStringList visibleFiles(const QString& dir)
{
    // Hidden files are listed but folders are not, so a dot-named temporary file left by an unpack
    // would show up here.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

TEST(Archive, RarEntriesAreExtractedOverExistingFiles)
{
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    const QByteArray listino = QByteArray("LISTINO;1;2\r\n").repeated(500);
    writeAll(src + QStringLiteral("/LISTINO.TXT"), listino);
    // The explicit size of 10 keeps the leading NUL and the 0xff byte, so this checks that binary
    // content comes through unchanged.
    writeAll(src + QStringLiteral("/promo.dat"), QByteArray("\x00\x01\xff binary", 10));
    const QString rar = tmp.filePath(QStringLiteral("arrivo.rar"));
    makeRar(rar, {src + QStringLiteral("/LISTINO.TXT"), src + QStringLiteral("/promo.dat")});

    const QString dest = tmp.filePath(QStringLiteral("dest"));
    writeAll(dest + QStringLiteral("/LISTINO.TXT"), "vecchio contenuto");
    QStringList written;
    EXPECT_EQ(archive::extractAll(rar, dest, &written), QString());
    EXPECT_EQ(readAll(dest + QStringLiteral("/LISTINO.TXT")), listino);
    EXPECT_EQ(readAll(dest + QStringLiteral("/promo.dat")), QByteArray("\x00\x01\xff binary", 10));
    EXPECT_EQ(written.size(), 2);
    // No temporary file is left behind.
    EXPECT_EQ(visibleFiles(dest), (QStringList{QStringLiteral("LISTINO.TXT"), QStringLiteral("promo.dat")}));
}

TEST(Archive, ZipFolderNamesAreDropped)
{
    QTemporaryDir tmp;
    const QString zip = tmp.filePath(QStringLiteral("ordini.zip"));
    // The folder entry and the nested path must be flattened, and "../fuori.txt" must land inside
    // dest rather than one level up in tmp.
    makeZip(zip, {{"cartella/", {}},
                  {"cartella/sotto/ORD001.TXT", "riga 1\r\nriga 2\r\n"},
                  {"LEGGIMI.txt", QByteArray("x").repeated(100000)},
                  {"../fuori.txt", "non deve uscire"}});
    const QString dest = tmp.filePath(QStringLiteral("dest"));
    writeAll(dest + QStringLiteral("/ORD001.TXT"), "vecchio");
    EXPECT_EQ(archive::extractAll(zip, dest), QString());
    EXPECT_EQ(readAll(dest + QStringLiteral("/ORD001.TXT")), QByteArray("riga 1\r\nriga 2\r\n"));
    EXPECT_EQ(readAll(dest + QStringLiteral("/LEGGIMI.txt")).size(), 100000);
    EXPECT_EQ(readAll(dest + QStringLiteral("/fuori.txt")), QByteArray("non deve uscire"));
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("fuori.txt"))));
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/cartella")));
}

TEST(Archive, DamagedArchiveLeavesExistingFilesAlone)
{
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    writeAll(src + QStringLiteral("/A.TXT"), QByteArray("primo file\r\n").repeated(50));
    writeAll(src + QStringLiteral("/B.TXT"), QByteArray("secondo file\r\n").repeated(400));
    const QString rar = tmp.filePath(QStringLiteral("pieno.rar"));
    makeRar(rar, {src + QStringLiteral("/A.TXT"), src + QStringLiteral("/B.TXT")});
    const QByteArray whole = readAll(rar);
    const QString zip = tmp.filePath(QStringLiteral("pieno.zip"));
    makeZip(zip, {{"A.TXT", QByteArray("primo file\r\n").repeated(50)}, {"B.TXT", QByteArray("secondo\r\n").repeated(400)}});
    const QByteArray wholeZip = readAll(zip);

    QByteArray flipped = whole;
    // Starting 200 bytes from the end puts the change inside the second, stored file, which is
    // 5600 bytes long.
    flipped[flipped.size() - 200] = char(flipped[flipped.size() - 200] ^ 0x55);  // inside B.TXT's data: CRC fails
    struct Case {
        const char* name;
        QByteArray data;
    };
    QByteArray zipFlipped = wholeZip;
    zipFlipped[40] = char(zipFlipped[40] ^ 0x55);  // inside A.TXT's compressed data
    const std::vector<Case> cases = {
        {"zip with a changed byte", zipFlipped},
        {"rar cut in the second file", whole.left(whole.size() - 300)},
        {"rar with a changed byte", flipped},
        {"zip cut short", wholeZip.left(wholeZip.size() / 2)},
        {"not an archive", QByteArray("solo testo, nessun archivio\r\n")},
        {"empty file", QByteArray()},
    };
    // Every case is written under the same .rar name, including the zip data, so the format cannot
    // come from the extension. dest is rebuilt each time with the two old files.
    for (const Case& c : cases) {
        const QString bad = tmp.filePath(QStringLiteral("bad.rar"));
        writeAll(bad, c.data);
        const QString dest = tmp.filePath(QStringLiteral("dest"));
        QDir(dest).removeRecursively();
        writeAll(dest + QStringLiteral("/A.TXT"), "vecchio A");
        writeAll(dest + QStringLiteral("/B.TXT"), "vecchio B");
        const QString error = archive::extractAll(bad, dest);
        // The message is compared whole, path included, and the old A.TXT and B.TXT must stay
        // unchanged with no third file beside them.
        EXPECT_EQ(error, QStringLiteral("Archivio danneggiato o non leggibile: ") + bad) << c.name;
        EXPECT_EQ(readAll(dest + QStringLiteral("/A.TXT")), QByteArray("vecchio A")) << c.name;
        EXPECT_EQ(readAll(dest + QStringLiteral("/B.TXT")), QByteArray("vecchio B")) << c.name;
        EXPECT_EQ(visibleFiles(dest).size(), 2) << c.name;
    }
    // An archive that does not exist also returns an error, not an empty string.
    EXPECT_FALSE(archive::extractAll(tmp.filePath(QStringLiteral("manca.rar")), tmp.filePath(QStringLiteral("d"))).isEmpty());
}

namespace {

// Lowers the limit of open files for as long as it lives.
class OpenFileLimit {
public:
    // Only the soft limit is lowered; the hard limit stays as it was. The destructor restores the
    // saved values when the scope ends.
    explicit OpenFileLimit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &old_); }

private:
    rlimit old_{};
};

}  // namespace

TEST(Archive, ThousandsOfEntriesUnpackUnderTheUsualOpenFileLimit)
{
    QTemporaryDir tmp;
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    // 1100 entries is more than the soft limit of 256 set below, so extraction cannot keep one
    // descriptor open per entry.
    for (int i = 0; i < 1100; ++i)
        entries.emplace_back(QByteArray("DDT") + QByteArray::number(i) + ".TXT", QByteArray("riga ") + QByteArray::number(i));
    const QString zip = tmp.filePath(QStringLiteral("bolle.zip"));
    makeZip(zip, entries);
    const QString dest = tmp.filePath(QStringLiteral("dest"));
    // The work folder of an unpack that was killed half-way goes at the next one.
    writeAll(dest + QStringLiteral("/.sorvel-unpack-Ab12Cd/3"), QByteArray(1000, 'x'));
    QStringList written;
    {
        OpenFileLimit limit(256);
        EXPECT_EQ(archive::extractAll(zip, dest, &written), QString());
    }
    EXPECT_EQ(written.size(), 1100);
    EXPECT_EQ(visibleFiles(dest).size(), 1100);
    EXPECT_TRUE(QDir(dest).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(readAll(dest + QStringLiteral("/DDT1099.TXT")), QByteArray("riga 1099"));
}

TEST(Archive, AnArchiveThatExpandsPastTheLimitsIsRefusedAndChangesNothing)
{
    TestRoot root;
    QTemporaryDir tmp;
    const QString dest = tmp.filePath(QStringLiteral("dest"));
    writeAll(dest + QStringLiteral("/LISTINO.TXT"), "vecchio");

    // A total cap lowered in sorvel.ini.
    const QString big = tmp.filePath(QStringLiteral("grande.zip"));
    // 2 × 600 KiB = 1228800 bytes, past the lowered cap of 1000000, so the whole archive is
    // refused. Raising the cap to 2000000 then lets it through.
    makeZip(big, {{"A.TXT", QByteArray(600 * 1024, ' ')}, {"LISTINO.TXT", QByteArray(600 * 1024, ' ')}});
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/archivio_byte"), 1000000));
    QString error = archive::extractAll(big, dest);
    EXPECT_TRUE(error.contains(QStringLiteral("oltre il limite di 1000000 byte"))) << error.toStdString();
    EXPECT_EQ(visibleFiles(dest), QStringList{QStringLiteral("LISTINO.TXT")});
    EXPECT_EQ(readAll(dest + QStringLiteral("/LISTINO.TXT")), QByteArray("vecchio"));
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/archivio_byte"), 2000000));
    EXPECT_EQ(archive::extractAll(big, dest), QString());

    // A compact archive far beyond a multiple of its own size, with the default multiple.
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/archivio_byte"), qint64(1) << 40));
    const QString bomb = tmp.filePath(QStringLiteral("compatto.zip"));
    makeZip(bomb, {{"LISTINO.TXT", QByteArray(17 * 1024 * 1024, '\0')}});
    ASSERT_LT(QFileInfo(bomb).size(), 100 * 1024);
    error = archive::extractAll(bomb, dest);
    EXPECT_TRUE(error.contains(QStringLiteral("oltre il limite"))) << error.toStdString();
    // LISTINO.TXT still holds the 600 KiB from the accepted unpack above, and A.TXT is the second
    // file.
    EXPECT_EQ(readAll(dest + QStringLiteral("/LISTINO.TXT")).size(), 600 * 1024);
    EXPECT_EQ(visibleFiles(dest).size(), 2) << visibleFiles(dest).join(QLatin1Char(',')).toStdString();
    // Nothing of the refused unpack stays behind.
    EXPECT_TRUE(QDir(dest).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST(Archive, NamesWithControlCharactersAreRefused)
{
    QTemporaryDir tmp;
    const QString dest = tmp.filePath(QStringLiteral("dest"));
    // Escape, CR LF, and a newline inside a folder name that would be dropped anyway: each makes
    // the whole archive fail, so even BUONO.TXT must not be written.
    for (const QByteArray& name : {QByteArray("ok.txt\x1b[2J"), QByteArray("riga\r\nTXT"), QByteArray("cartella\n/ok.txt")}) {
        const QString zip = tmp.filePath(QStringLiteral("nomi.zip"));
        makeZip(zip, {{"BUONO.TXT", "buono"}, {name, "x"}});
        const QString error = archive::extractAll(zip, dest);
        EXPECT_TRUE(error.contains(QStringLiteral("nome di file non valido"))) << name.constData();
        EXPECT_TRUE(visibleFiles(dest).isEmpty()) << name.constData();
    }
}

TEST(Archive, AFailingLastStepPutsEveryOldFileBack)
{
    QTemporaryDir tmp;
    const QString dest = tmp.filePath(QStringLiteral("dest"));
    writeAll(dest + QStringLiteral("/A.TXT"), "vecchio A");
    // A folder named C.TXT makes the last move fail after A.TXT has already been replaced, so the
    // old content must be put back.
    QDir().mkpath(dest + QStringLiteral("/C.TXT"));  // a folder where the last file should go
    const QString zip = tmp.filePath(QStringLiteral("tre.zip"));
    makeZip(zip, {{"A.TXT", "nuovo A"}, {"B.TXT", "nuovo B"}, {"C.TXT", "nuovo C"}});
    EXPECT_TRUE(archive::extractAll(zip, dest).contains(QStringLiteral("C.TXT")));
    EXPECT_EQ(readAll(dest + QStringLiteral("/A.TXT")), QByteArray("vecchio A"));
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/B.TXT")));

    // A name too long for the file system.
    const QString longZip = tmp.filePath(QStringLiteral("lungo.zip"));
    // A 304-character name is longer than common file systems allow for one name. The failure must
    // undo A.TXT and leave the C.TXT folder in place.
    makeZip(longZip, {{"A.TXT", "nuovo A"}, {QByteArray(300, 'n') + ".TXT", "x"}});
    EXPECT_TRUE(archive::extractAll(longZip, dest).contains(QStringLiteral("troppo lungo")));
    EXPECT_EQ(readAll(dest + QStringLiteral("/A.TXT")), QByteArray("vecchio A"));
    EXPECT_EQ(visibleFiles(dest), QStringList{QStringLiteral("A.TXT")});
    EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/C.TXT")).isDir());
}

TEST(Archive, ANameDifferingOnlyInCaseReplacesTheOldFile)
{
    QTemporaryDir tmp;
    const QString dest = tmp.filePath(QStringLiteral("dest"));
    writeAll(dest + QStringLiteral("/listino.txt"), "vecchio");
    writeAll(dest + QStringLiteral("/Listino.Txt"), "ancora più vecchio");
    writeAll(dest + QStringLiteral("/ALTRO.TXT"), "resta");
    const QString zip = tmp.filePath(QStringLiteral("listino.zip"));
    // Two entries that are one file for the program: the later one is kept, as an overwrite would.
    makeZip(zip, {{"LISTINO.TXT", "nuovo"}, {"nuovi/Nuovo.txt", "primo"}, {"NUOVO.TXT", "secondo"}});
    QStringList written;
    ASSERT_EQ(archive::extractAll(zip, dest, &written), QString());
    EXPECT_EQ(visibleFiles(dest), (QStringList{QStringLiteral("ALTRO.TXT"), QStringLiteral("LISTINO.TXT"), QStringLiteral("NUOVO.TXT")}));
    EXPECT_EQ(readAll(dest + QStringLiteral("/LISTINO.TXT")), QByteArray("nuovo"));
    EXPECT_EQ(readAll(dest + QStringLiteral("/NUOVO.TXT")), QByteArray("secondo"));
    EXPECT_EQ(written.size(), 2);

    // A folder under another case of a later name stops the unpack before anything moves.
    writeAll(dest + QStringLiteral("/listino.txt"), "vecchio");
    // A folder named z.txt clashes with the later entry Z.TXT. The unpack must fail before
    // LISTINO.TXT or the recreated listino.txt is touched.
    QDir().mkpath(dest + QStringLiteral("/z.txt"));
    const QString failing = tmp.filePath(QStringLiteral("fallisce.zip"));
    makeZip(failing, {{"LISTINO.TXT", "altro"}, {"Z.TXT", "x"}});
    EXPECT_TRUE(archive::extractAll(failing, dest).contains(QStringLiteral("cartella")));
    EXPECT_EQ(readAll(dest + QStringLiteral("/LISTINO.TXT")), QByteArray("nuovo"));
    EXPECT_EQ(readAll(dest + QStringLiteral("/listino.txt")), QByteArray("vecchio"));
}
