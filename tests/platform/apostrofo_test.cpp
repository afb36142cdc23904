// A text typed after an apostrophe in a spreadsheet program ('8001234567890) is saved without it, the
// cell's format marking it instead: the workbook read whole and the row stream both say which cells are
// so marked, in an .xlsx and an .xls alike, and a save keeps the mark.
#include "platform/workbook.h"
#include "support/testenv.h"
#include "support/xlsstandin.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using workbook::RowStream;
using workbook::Workbook;

namespace {

// A cell as "value|quoted", or "-" when it is empty.
QString markOf(bool holds, const QVariant& v, bool quoted)
{
    return holds ? v.toString() + (quoted ? QStringLiteral("|'") : QStringLiteral("|")) : QStringLiteral("-");
}

// Every cell of the first sheet, row by row, read whole; and the same read by a stream, which must agree.
QStringList marksOf(const QString& path, const QString& sheet)
{
    QString error;
    auto wb = Workbook::open(path, &error);
    EXPECT_TRUE(wb) << error.toStdString();
    auto rows = RowStream::open(path, sheet, &error);
    EXPECT_TRUE(rows) << error.toStdString();
    if (!wb || !rows)
        return {};
    workbook::Sheet* s = wb->sheet(sheet);
    EXPECT_EQ(rows->lastRow(), s->lastRow());
    QStringList out;
    for (int r = 1; r <= s->lastRow(); ++r) {
        EXPECT_TRUE(rows->seek(r));
        for (int c = 1; c <= s->lastColumn(); ++c) {
            QVariant v, streamed;
            QString shown;
            bool date = false, quoted = true, streamQuoted = true;
            const bool holds = s->cell(r, c, &v, &shown, &date, &quoted);
            const bool streamHolds = rows->cell(c, &streamed, &shown, &date, &streamQuoted);
            EXPECT_EQ(markOf(streamHolds, streamed, streamQuoted), markOf(holds, v, quoted)) << r << "," << c;
            out << markOf(holds, v, quoted);
        }
    }
    EXPECT_TRUE(rows->finish());
    return out;
}

// What apostrofo.xlsx holds, A and B of each row (see make-apostrofo-xlsx.py).
const QStringList kFixture = {
    QStringLiteral("8001234567890|'"),  QStringLiteral("CAFFE|'"),
    QStringLiteral("12345|'"),          QStringLiteral("TE|"),
    QStringLiteral("'8001234567891|"),  QStringLiteral("ZUCCHERO|"),
    QStringLiteral("8001234567892|"),   QStringLiteral("SALE|"),
    QStringLiteral("8001234567893|"),   QStringLiteral("RISO|"),
    QStringLiteral("abc|'"),            QStringLiteral("PASTA|"),
};

}  // namespace

// Shared, inline, a formula's: a text of a format whose quotePrefix is true ("1" or "true") is quoted; a text
// of another format, one whose quotePrefix is false ("0" or "false"), or holding its own apostrophe, is
// not; nor is a number or an error (#N/A), whatever its format. A shared text in runs is read whole.
TEST(Apostrofo, AnXlsxTextOfAQuotePrefixFormatIsQuoted)
{
    TestRoot root;
    const struct {
        const char* fixture;
        QStringList marks;
    } cases[] = {
        {"apostrofo.xlsx", kFixture},
        // See make-apostrofo-xlsx.py.
        {"apostrofo-stili.xlsx",
         {QStringLiteral("8001234567894|"), QStringLiteral("OLIO|"), QStringLiteral("#N/A|"), QStringLiteral("ACETO|"),
          QStringLiteral("#N/A|"), QStringLiteral("SALE|"), QStringLiteral("8001234567895|'"), QStringLiteral("RISO|"),
          QStringLiteral("8001234567896|'"), QStringLiteral("PASTA|"), QStringLiteral("8001234567897|"), QStringLiteral("TE|")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        ASSERT_TRUE(fixtureExists(QString::fromLatin1(c.fixture)));
        EXPECT_EQ(marksOf(fixturePath(QString::fromLatin1(c.fixture)), QStringLiteral("foglio1")), c.marks);
    }
}

// A save rewrites the sheet whose cells changed: the cells left as they were keep their format and so their
// mark; a text set on a cell of that format is quoted, as it reads once saved; a number set there is not.
TEST(Apostrofo, ASavedWorkbookKeepsTheMark)
{
    TestRoot root;
    QTemporaryDir dir;
    QString error;
    auto wb = Workbook::open(fixturePath(QStringLiteral("apostrofo.xlsx")), &error);
    ASSERT_TRUE(wb) << error.toStdString();
    workbook::Sheet* s = wb->sheet(0);
    ASSERT_TRUE(s->setValue(2, 1, QStringLiteral("54321")));
    ASSERT_TRUE(s->setValue(6, 1, 7));
    ASSERT_TRUE(s->setValue(7, 1, QStringLiteral("8009999999999")));
    QStringList expected = kFixture;
    expected[2] = QStringLiteral("54321|'");
    expected[10] = QStringLiteral("7|");
    expected << QStringLiteral("8009999999999|") << QStringLiteral("-");
    QVariant v;
    QString shown;
    bool date = false, quoted = false;
    ASSERT_TRUE(s->cell(2, 1, &v, &shown, &date, &quoted));
    EXPECT_TRUE(quoted);
    const QString saved = dir.filePath(QStringLiteral("salvato.xlsx"));
    ASSERT_EQ(wb->saveAs(saved), QString());
    EXPECT_EQ(marksOf(saved, QStringLiteral("foglio1")), expected);
}

// An .xls: the reader's stream says which texts were typed after an apostrophe; both readers keep it.
TEST(Apostrofo, AnXlsTextTheReaderMarksIsQuoted)
{
    TestRoot root;
    QTemporaryDir dir;
    const QString book = xlsstandin::writeFile(dir.filePath(QStringLiteral("listino.xls")), xlsstandin::xlsHeader());
    xlsstandin::playBack(dir.path(), xlsstandin::Frames()
                                         .sheet("foglio1", 2, 2)
                                         .quotedText(1, 1, "8001234567890")
                                         .text(1, 2, "CAFFE")
                                         .text(2, 1, "8001234567891")
                                         .number(2, 2, 8001234567892.0)
                                         .end()
                                         .bytes());
    EXPECT_EQ(marksOf(book, QStringLiteral("foglio1")),
              (QStringList{QStringLiteral("8001234567890|'"), QStringLiteral("CAFFE|"), QStringLiteral("8001234567891|"),
                           QStringLiteral("8001234567892|")}));
    xlsstandin::reset();
}

// The real .xls reader and the workbook layer together: the texts the file's styles mark are quoted,
// by the workbook read whole and by the row stream alike; a cell written twice has the mark of its last
// record; a number of the marked style is a number.
TEST(Apostrofo, AnXlsFromTheRealReaderKeepsTheMarksOfItsStyles)
{
    ASSERT_TRUE(fixtureExists(QStringLiteral("apostrofo.xls")));
    TestRoot root;
    const QStringList marks = marksOf(fixturePath(QStringLiteral("apostrofo.xls")), QStringLiteral("foglio1"));
    ASSERT_EQ(marks.size(), 14);
    EXPECT_EQ(marks,
              (QStringList{QStringLiteral("8001234567890|'"), QStringLiteral("CAFFE|"), QStringLiteral("8001234567891|"),
                           QStringLiteral("TE|"), QStringLiteral("8001234567892|'"), QStringLiteral("-"),
                           QStringLiteral("8001234567893|"), QStringLiteral("-"), QStringLiteral("8001234567894|"),
                           QStringLiteral("-"), QStringLiteral("8001234567895|"), QStringLiteral("-"),
                           QStringLiteral("8001234567896|'"), QStringLiteral("-")}));
}
