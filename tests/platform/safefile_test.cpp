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
    EXPECT_EQ(QDir(t.real("c:\\a\\b")).entryList(QDir::Files | QDir::Hidden), QStringList{"file.bin"});
}

TEST(SafeFile, FailureLeavesTheOldFileAndGivesAnItalianMessage) {
    TestRoot t;
    // A folder where the file should be: nothing can replace it.
    QDir().mkpath(t.real("c:\\out\\dati.txt"));
    const QString path = t.real("c:\\out\\dati.txt");
    const QString err = safefile::write(path, "new");
    EXPECT_TRUE(err.startsWith(QStringLiteral("Impossibile scrivere il file ") + path)) << err.toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_FALSE(safefile::write(QString(), "x").isEmpty());
}
