/*
 * Tests for two functions. safefile::write creates any missing folders, replaces a file's content
 * and returns an empty string on success or an Italian message on failure. safefile::errorText
 * turns a failed QFile open into a short Italian reason.
 */
#include "platform/safefile.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(SafeFile, CreatesFoldersAndReplacesContent) {
    TestRoot t;
    const QString path = t.real("c:\\a\\b\\file.bin");
    EXPECT_EQ(safefile::write(path, "one"), QString());
    EXPECT_EQ(safefile::write(path, "two"), QString());
    EXPECT_EQ(t.readFile("c:\\a\\b\\file.bin"), QByteArray("two"));
    // Hidden files are listed too, so the check proves that two writes leave no temporary or
    // backup file beside the target.
    EXPECT_EQ(QDir(t.real("c:\\a\\b")).entryList(QDir::Files | QDir::Hidden), QStringList{"file.bin"});
}

TEST(SafeFile, FailureLeavesTheOldFileAndGivesAnItalianMessage) {
    TestRoot t;
    // A folder where the file should be: nothing can replace it.
    QDir().mkpath(t.real("c:\\out\\dati.txt"));
    const QString path = t.real("c:\\out\\dati.txt");
    const QString err = safefile::write(path, "new");
    // The message must begin with the fixed Italian prefix and then the full path, so the caller
    // can show it unchanged.
    EXPECT_TRUE(err.startsWith(QStringLiteral("Impossibile scrivere il file ") + path)) << err.toStdString();
    // The folder that blocked the write must still be there after the failure.
    EXPECT_TRUE(QFileInfo(path).isDir());
    // An empty path is also a failure and must give a non-empty message.
    EXPECT_FALSE(safefile::write(QString(), "x").isEmpty());
}

TEST(SafeFile, FileFailuresAreToldInItalian) {
    TestRoot t;
    QDir().mkpath(t.real("c:\\dati\\cartella"));
    t.writeFile("c:\\dati\\pieno.txt", "x");
    struct Case {
        const char* path;
        QIODevice::OpenMode mode;
        const char* expected;
    };
    // Each case pairs a path and open mode with its reason: reading a missing file, writing into a
    // missing folder, and reading a folder.
    const QList<Case> cases = {
        {"c:\\dati\\manca.txt", QIODevice::ReadOnly, "il file non esiste o non può essere creato"},
        {"c:\\nessuna\\manca.txt", QIODevice::WriteOnly, "la cartella non esiste"},
        {"c:\\dati\\cartella", QIODevice::ReadOnly, "al suo posto c'è una cartella"},
    };
    for (const Case& c : cases) {
        QFile f(t.real(c.path));
        EXPECT_FALSE(f.open(c.mode)) << c.path;
        EXPECT_EQ(safefile::errorText(f), QString::fromUtf8(c.expected)) << c.path;
    }
    QFile ok(t.real("c:\\dati\\pieno.txt"));
    ASSERT_TRUE(ok.open(QIODevice::ReadOnly));
    ok.close();
    // Clearing every permission bit makes the file unreadable for an ordinary user, so opening it
    // again must fail with the access reason.
    ok.setPermissions(QFileDevice::Permissions{});
    if (!QFileInfo(ok.fileName()).isReadable()) {  // root reads everything
        EXPECT_FALSE(ok.open(QIODevice::ReadOnly));
        EXPECT_EQ(safefile::errorText(ok), QStringLiteral("accesso negato"));
    }
}
