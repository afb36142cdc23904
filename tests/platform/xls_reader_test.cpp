// .xls files are read by sorvel-xls, a process of its own that hands the cells back: whatever that
// process does (crashes, stops half-way, writes rubbish, never ends, writes without end), the program
// gets the workbook or its usual refusal, never a crash of its own.
#include "platform/settings.h"
#include "platform/workbook.h"
#include "support/testenv.h"
#include "support/xlsstandin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

using workbook::Workbook;

namespace {

QString writeFile(const QString& path, const QByteArray& data, bool executable = false)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

// What the real reader writes for a file.
QByteArray realStream(const QString& file)
{
    QProcess p;
    p.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sorvel-xls")), {file});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    return p.readAllStandardOutput();
}

QString notWorkbook(const QString& path) { return QStringLiteral("Il file %1 non è una cartella di lavoro leggibile").arg(path); }

// The fixture workbook, the stream the real reader writes for it, and stand-in readers: shell scripts
// named in the real one's place until the test ends.
class XlsReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixtureExists(QStringLiteral("listino.xls")));
        stream = realStream(book);
        ASSERT_GT(stream.size(), 40);
    }
    void TearDown() override { workbook::setXlsReader(QString()); }
    // A file in the test's folder, its path as a script names it.
    QByteArray file(const QString& name, const QByteArray& data) { return writeFile(dir.filePath(name), data).toUtf8(); }
    void useStandIn(const QString& name, const QByteArray& script, int limitMsecs = 60000)
    {
        workbook::setXlsReader(writeFile(dir.filePath(name), "#!/bin/sh\n" + script + "\n", true), limitMsecs);
    }

    TestRoot root;
    QTemporaryDir dir;
    const QString book = fixturePath(QStringLiteral("listino.xls"));
    QByteArray stream;
};

}  // namespace

// The workbook is made from the reader's stream alone: a stand-in that plays back what the real reader
// wrote gives the same cells.
TEST_F(XlsReader, TheCellsComeFromTheReadersStream)
{
    useStandIn(QStringLiteral("lettore"), "exec cat '" + file(QStringLiteral("flusso"), stream) + "'");
    QString error;
    auto wb = Workbook::open(book, &error);
    ASSERT_TRUE(wb) << error.toStdString();
    EXPECT_TRUE(wb->isReadOnly());
    EXPECT_EQ(wb->sheetNames(), (QStringList{QStringLiteral("Foglio1"), QStringLiteral("Altro")}));
    EXPECT_EQ(wb->sheet(0)->value(3, 1), QVariant(QStringLiteral("CAFFÈ")));
    EXPECT_EQ(wb->sheet(0)->text(2, 3), QStringLiteral("15/03/2023"));
    EXPECT_EQ(wb->sheet(1)->value(1, 1).toDouble(), 7.0);
}

TEST_F(XlsReader, AReaderThatFailsGivesTheRefusal)
{
    const QByteArray whole = file(QStringLiteral("flusso"), stream);
    const QByteArray half = file(QStringLiteral("meta"), stream.left(stream.size() / 2));
    // A text said to run far past the end of the stream, and a cell before any sheet.
    const QByteArray longText = file(QStringLiteral("lungo"), stream.left(8) + "S\xff\xff\xff\x7f" + "Foglio1");
    const QByteArray orphan = file(QStringLiteral("orfana"), stream.left(8) + "C" + QByteArray(6, '\0') + "n" + QByteArray(8, '\0') + "E");
    struct Case {
        const char* what;
        QByteArray script;
    };
    const Case cases[] = {
        {"crashes at once", "kill -SEGV $$"},
        {"crashes half-way", "cat '" + half + "'; kill -SEGV $$"},
        {"aborts after the whole stream", "cat '" + whole + "'; kill -ABRT $$"},
        {"ends with an error after the whole stream", "cat '" + whole + "'; exit 3"},
        {"stops half-way", "exec cat '" + half + "'"},
        {"writes rubbish", "printf 'non sono celle'"},
        {"writes nothing", "exit 0"},
        {"names a text past the end", "exec cat '" + longText + "'"},
        {"gives a cell before any sheet", "exec cat '" + orphan + "'"},
        {"never ends", "cat '" + half + "'; exec sleep 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useStandIn(QStringLiteral("lettore-%1").arg(&c - cases), c.script, 500);
        QString error;
        EXPECT_EQ(Workbook::open(book, &error), nullptr);
        EXPECT_EQ(error, notWorkbook(book));
    }

    // A stream past the workbook limit is cut off and named as such.
    useStandIn(QStringLiteral("senza-fine"), "exec yes celle");
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/cartella_byte"), 100000));
    QString error;
    EXPECT_EQ(Workbook::open(book, &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("troppo grande"))) << error.toStdString();

    // No reader to start: said as such, not as a damaged file.
    const QString missing = dir.filePath(QStringLiteral("manca"));
    workbook::setXlsReader(missing);
    EXPECT_EQ(Workbook::open(book, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("Impossibile leggere la cartella di lavoro %1: il programma %2, che legge i file .xls, non si avvia")
                         .arg(book, missing));
}

// The real reader on damaged files: the file is refused, whatever the library made of it.
TEST_F(XlsReader, DamagedFilesAreRefused)
{
    QFile f(book);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    QByteArray scrambled = good;
    for (qsizetype i = 512; i < scrambled.size(); i += 7)
        scrambled[i] = char(scrambled[i] ^ 0x5A);
    const std::pair<const char*, QByteArray> cases[] = {
        {"tagliato.xls", good.left(good.size() / 2)},
        {"solo-intestazione.xls", good.left(512)},
        {"rimescolato.xls", scrambled},
    };
    for (const auto& [name, data] : cases) {
        const QString path = QString::fromUtf8(file(QString::fromLatin1(name), data));
        QString error;
        EXPECT_EQ(Workbook::open(path, &error), nullptr) << name;
        EXPECT_EQ(error, notWorkbook(path)) << name;
    }
}

// A number cell that holds no finite number (the library hands over whatever bits the file holds) comes
// through as C writes it, as an .xlsx cell of "1e9999" comes through as written: a reader refuses the text
// rather than taking an error text for nought.
TEST_F(XlsReader, ACellOfNoFiniteNumberIsHandedOnAsItsText)
{
    const double inf = std::numeric_limits<double>::infinity();
    xlsstandin::playBack(dir.path(), xlsstandin::Frames()
                                         .sheet("Foglio1", 2, 2)
                                         .number(1, 1, inf)
                                         .number(1, 2, -inf)
                                         .number(2, 1, std::numeric_limits<double>::quiet_NaN())
                                         .number(2, 2, 2.5)
                                         .end()
                                         .bytes());
    QString error;
    auto wb = Workbook::open(book, &error);
    ASSERT_TRUE(wb) << error.toStdString();
    auto rows = workbook::RowStream::open(book, QStringLiteral("foglio1"), &error);
    ASSERT_TRUE(rows) << error.toStdString();
    const std::pair<int, QVariant> expected[] = {{1, QStringLiteral("inf")}, {2, QStringLiteral("-inf")},
                                                 {3, QStringLiteral("nan")}, {4, 2.5}};
    for (const auto& [at, value] : expected) {
        const int row = (at + 1) / 2, col = 2 - at % 2;
        EXPECT_EQ(wb->sheet(0)->value(row, col), value) << row << "," << col;
        QVariant v;
        QString shown;
        bool date = false;
        ASSERT_TRUE(rows->seek(row));
        ASSERT_TRUE(rows->cell(col, &v, &shown, &date));
        EXPECT_EQ(v, value) << row << "," << col;
    }
    EXPECT_TRUE(rows->finish());
}
