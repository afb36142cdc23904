#include "import/batchreader.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

namespace {

const imports::Layout& layout() {
    static const imports::Layout l = imports::Layout{{.name = QStringLiteral("codice"), .start = 1, .length = 5, .kind = imports::Kind::Whole}};
    return l;
}

// Batches end anywhere in a line end: CR LF, LF and CR alone are each one line end, and a bad line's
// number is its number in the whole file.
TEST(BatchReaderTest, LinesAcrossBatchesKeepTheirNumbers) {
    TestRoot root;
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        const int n = imports::BatchReader::kLines * 2 + 7;
        QByteArray data;
        for (int i = 1; i <= n; ++i)
            data += (i % 1000 == 0 ? QByteArray("ABCDE") : QByteArray::number(i).rightJustified(5, '0')) + end;
        root.writeFile(QStringLiteral("c:\\dati\\f.txt"), data);

        imports::ImportReport report;
        imports::BatchReader reader(layout(), &report);
        ASSERT_TRUE(reader.open(QStringLiteral("c:\\dati\\f.txt")));
        imports::Record r;
        int good = 0;
        qint64 last = 0;
        while (reader.nextValid(r)) {
            ++good;
            last = r.whole("codice").value;
            EXPECT_EQ(reader.line(r), int(last));
        }
        EXPECT_EQ(last, n);
        EXPECT_EQ(reader.lines(), n);
        EXPECT_EQ(report.linesRead, n);
        ASSERT_EQ(report.rejections.size(), n / 1000);
        EXPECT_EQ(report.rejections.at(4).line, 5000);
        EXPECT_EQ(good + int(report.rejections.size()), n);

        // The second reading is neither counted nor reported.
        ASSERT_TRUE(reader.rewind());
        int again = 0;
        while (reader.next(r))
            ++again;
        EXPECT_EQ(again, n);
        EXPECT_EQ(report.linesRead, n);
        EXPECT_EQ(report.rejections.size(), n / 1000);
    }
}

// A file of nothing but bad lines: the report keeps the first ones whole enough to read (their text cut
// short) and counts all of them, read in one go or in batches.
TEST(BatchReaderTest, TheReportKeepsTheFirstRejectedLinesAndCountsThemAll) {
    TestRoot root;
    const int n = imports::BatchReader::kLines * 3 + 11;
    QByteArray data;
    for (int i = 1; i <= n; ++i)
        data += (i == 2 ? QByteArray(5000, 'X') : QByteArray("ABCDE")) + "\r\n";
    root.writeFile(QStringLiteral("c:\\dati\\f.txt"), data);
    for (const bool batches : {false, true}) {
        SCOPED_TRACE(batches ? "batches" : "one go");
        imports::ImportReport report;
        imports::Record r;
        if (batches) {
            imports::BatchReader reader(layout(), &report);
            ASSERT_TRUE(reader.open(QStringLiteral("c:\\dati\\f.txt")));
            while (reader.nextValid(r)) {
            }
        } else {
            imports::RecordReader reader(layout(), &report);
            ASSERT_TRUE(reader.open(QStringLiteral("c:\\dati\\f.txt")));
            while (reader.nextValid(r)) {
            }
        }
        EXPECT_EQ(report.rejected, n);
        EXPECT_EQ(report.skipped, n);
        ASSERT_EQ(report.rejections.size(), imports::ImportReport::kKept);
        EXPECT_EQ(report.rejections.last().line, imports::ImportReport::kKept);
        EXPECT_EQ(report.rejections.at(1).text.size(), imports::ImportReport::kKeptText);
        EXPECT_TRUE(report.text(20).contains(QStringLiteral("e altre %1 righe scartate").arg(n - 20))) << report.text(20).toStdString();
    }
}

}  // namespace
