// Inputs no honest file holds, at the level of the one record reader: a byte-order mark before the first
// line, numbers past what their fields hold, lines far longer than any record, a rule's own rejection.
#include "import/batchreader.h"
#include "import/records.h"
#include "import/report.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

namespace {

const imports::Layout& fixed() {
    static const imports::Layout l = imports::Layout{
        {.name = QStringLiteral("codice"), .start = 1, .length = 5, .kind = imports::Kind::Whole},
        {.name = QStringLiteral("prezzo"), .start = 6, .length = 7, .kind = imports::Kind::Number},
    }.width(20);
    return l;
}

// A byte-order mark stands before the first line only: the first record reads as if it were not there,
// in a file read whole, a file read in batches and separated text.
TEST(BadInput, AByteOrderMarkBeforeTheFirstLineIsReadPast) {
    const QByteArray bom("\xEF\xBB\xBF");
    {
        imports::ImportReport report;
        imports::RecordReader reader(fixed(), &report);
        reader.setData(bom + "000420012500\r\n000430000100\r\n", QStringLiteral("f.txt"));
        imports::Record r;
        ASSERT_TRUE(reader.nextValid(r));
        EXPECT_EQ(r.whole("codice").value, 42);
        EXPECT_EQ(r.line(), 1);
        ASSERT_TRUE(reader.nextValid(r));
        EXPECT_EQ(r.whole("codice").value, 43);
        EXPECT_EQ(report.rejected, 0);
    }
    {
        TestRoot root;
        root.writeFile(QStringLiteral("c:\\dati\\f.txt"), bom + "000420012500\r\n" + QByteArray("000440000100\r\n").repeated(5000));
        imports::ImportReport report;
        imports::BatchReader reader(fixed(), &report);
        ASSERT_TRUE(reader.open(QStringLiteral("c:\\dati\\f.txt")));
        imports::Record r;
        int n = 0;
        while (reader.nextValid(r))
            ++n;
        EXPECT_EQ(n, 5001);
        EXPECT_EQ(report.rejected, 0);
        // Read again, the mark is still passed over.
        ASSERT_TRUE(reader.rewind());
        ASSERT_TRUE(reader.nextValid(r));
        EXPECT_EQ(r.whole("codice").value, 42);
    }
    {
        const imports::Layout csv = imports::Layout{{.name = QStringLiteral("a"), .start = 1}}.separatedBy(QLatin1Char(';'));
        imports::RecordReader reader(csv);
        reader.setData(bom + "uno;due\r\n", QStringLiteral("f.csv"));
        imports::Record r;
        ASSERT_TRUE(reader.next(r));
        EXPECT_EQ(r.text("a"), QStringLiteral("uno"));
    }
    // Anywhere else the bytes are the line's own (Windows-1252 letters).
    imports::RecordReader reader(fixed());
    reader.setData("000420012500\r\n" + bom + "00043\r\n", QStringLiteral("f.txt"));
    imports::Record r;
    ASSERT_TRUE(reader.next(r));
    ASSERT_TRUE(reader.next(r));
    EXPECT_FALSE(r.whole("codice").ok());
}

// A number read leniently is still a number its columns can write: past that the record is bad, and the
// value handed on is 0, never infinity. Short of that, a field that is no plain number makes it bad too.
TEST(BadInput, ANumberPastItsFieldMakesTheRecordBad) {
    struct Case {
        const char* prezzo;  // 7 columns
        bool good;
        double value;
        const char* reason = "è fuori dai limiti del campo";
    } cases[] = {
        {"0012500", true, 12500},   {"9999999", true, 9999999}, {"  12.5 ", true, 12.5}, {"12A4500", false, 12, "non è un numero"},
        {"       ", true, 0},       {"-999999", true, -999999}, {"1e9999 ", false, 0},   {"9e99999", false, 0},
        {"1e9    ", false, 0},      {"-1e308 ", false, 0},      {"1.5e3  ", false, 1500, "non è un numero"},
    };
    for (const Case& c : cases) {
        imports::ImportReport report;
        imports::RecordReader reader(fixed(), &report);
        reader.setData(QByteArray("00042") + c.prezzo + "\r\n", QStringLiteral("listino.txt"));
        imports::Record r;
        ASSERT_TRUE(reader.next(r));
        const imports::Got<double> n = r.number("prezzo");
        EXPECT_EQ(n.value, c.value) << c.prezzo;
        EXPECT_EQ(r.check().has_value(), !c.good) << c.prezzo;
        reader.rewind();
        imports::ImportReport again;
        imports::RecordReader checked(fixed(), &again);
        checked.setData(QByteArray("00042") + c.prezzo + "\r\n", QStringLiteral("listino.txt"));
        EXPECT_EQ(checked.nextValid(r), c.good) << c.prezzo;
        if (!c.good) {
            ASSERT_EQ(again.rejections.size(), 1);
            EXPECT_EQ(again.rejections.at(0).message(),
                      QStringLiteral("listino.txt, riga 1, campo prezzo: \"%1\" %2")
                          .arg(QString::fromLatin1(c.prezzo).trimmed(), QString::fromUtf8(c.reason)));
        }
    }
    // A sheet's or a separated file's number has no columns: only a finite one is taken.
    const imports::Layout csv = imports::Layout{{.name = QStringLiteral("q"), .start = 1, .kind = imports::Kind::Number}}.separatedBy(QLatin1Char(';'));
    imports::RecordReader reader(csv);
    reader.setData("1e300\r\n1e9999\r\n", QStringLiteral("f.csv"));
    imports::Record r;
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r.number("q").value, 1e300);
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r.number("q").value, 0);
    EXPECT_TRUE(r.check());
}

// A line far longer than any record is cut as it is read: the batch keeps what its record can use, the
// record is rejected with the line's length in the file, and the lines around it keep their numbers.
TEST(BadInput, ALineFarLongerThanItsRecordIsRejectedWithoutBeingHeld) {
    TestRoot root;
    // Within one piece of the file read, and across many.
    for (const qsizetype lungo : {qsizetype(3 * imports::Layout::kLongLine + 12345), qsizetype(3 << 20)})
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r"), QByteArray()}) {
        QByteArray data = "000010000100\r\n";
        data += "00002" + QByteArray(lungo - 5, 'x') + end;
        if (!end.isEmpty())
            data += "000030000300\r\n";
        root.writeFile(QStringLiteral("c:\\dati\\f.txt"), data);
        imports::ImportReport report;
        imports::BatchReader reader(fixed(), &report);
        ASSERT_TRUE(reader.open(QStringLiteral("c:\\dati\\f.txt")));
        imports::Record r;
        QList<int> good;
        while (reader.nextValid(r)) {
            good << reader.line(r);
            EXPECT_LE(r.length(), 20);
        }
        // A CR alone in a file that has an LF cuts the line: what follows it is a piece, refused too.
        const bool spezzata = end == "\r";
        EXPECT_EQ(good, end.isEmpty() || spezzata ? QList<int>{1} : (QList<int>{1, 3})) << end.toHex().constData();
        ASSERT_EQ(report.rejections.size(), spezzata ? 2 : 1);
        if (spezzata) {
            EXPECT_EQ(report.rejections.at(1).message(),
                      QStringLiteral("c:\\dati\\f.txt, riga 3: riga spezzata da un ritorno a capo (CR) all'interno del record: \"000030000300\""));
        }
        EXPECT_EQ(report.rejections.at(0).line, 2);
        EXPECT_EQ(report.rejections.at(0).reason, QStringLiteral("riga troppo lunga (%1 caratteri)").arg(lungo));
        EXPECT_LE(report.rejections.at(0).text.size(), imports::ImportReport::kKeptText);
        EXPECT_EQ(reader.lines(), end.isEmpty() ? 2 : 3);
    }
    // A line a little past the record's width is an honest line: cut to the width, as ever.
    root.writeFile(QStringLiteral("c:\\dati\\f.txt"), "000010000100" + QByteArray(300, ' ') + "\r\n");
    imports::ImportReport report;
    imports::BatchReader reader(fixed(), &report);
    ASSERT_TRUE(reader.open(QStringLiteral("c:\\dati\\f.txt")));
    imports::Record r;
    ASSERT_TRUE(reader.nextValid(r));
    EXPECT_EQ(r.length(), 20);
    EXPECT_EQ(report.rejected, 0);
}

// A rule's own verdict goes to the report of the reader that gave the record, once.
TEST(BadInput, ARecordRejectedByItsRuleIsReportedOnce) {
    imports::ImportReport report;
    imports::RecordReader reader(fixed(), &report);
    reader.setData("000010000100\r\n000020000200\r\n", QStringLiteral("f.txt"));
    imports::Record r;
    for (int volta = 0; volta < 2; ++volta) {
        while (reader.next(r))
            if (r.whole("codice").value == 2)
                r.reject(QStringLiteral("prezzo"), QStringLiteral("regola"));
        reader.rewind();
    }
    ASSERT_EQ(report.rejections.size(), 1);
    EXPECT_EQ(report.rejections.at(0).message(), QStringLiteral("f.txt, riga 2, campo prezzo: regola"));
    EXPECT_EQ(report.rejected, 1);
    // Read in batches twice, the verdicts are reported once: from the first reading when it judged the
    // records, else from the second.
    TestRoot root;
    root.writeFile(QStringLiteral("c:\\dati\\f.txt"), QByteArray("000010000100\r\n000020000200\r\n").repeated(3000));
    for (const bool judgedFirst : {true, false}) {
        imports::ImportReport batches;
        imports::BatchReader lettore(fixed(), &batches);
        ASSERT_TRUE(lettore.open(QStringLiteral("c:\\dati\\f.txt")));
        for (int volta = 0; volta < 2; ++volta) {
            while (lettore.next(r))
                if ((judgedFirst || volta == 1) && r.whole("codice").value == 2)
                    r.reject(QStringLiteral("prezzo"), QStringLiteral("regola"));
            ASSERT_TRUE(lettore.rewind());
        }
        EXPECT_EQ(batches.rejected, 3000) << judgedFirst;
        EXPECT_EQ(batches.linesRead, 6000);
        ASSERT_EQ(batches.rejections.size(), imports::ImportReport::kKept);
        EXPECT_EQ(batches.rejections.at(0).line, 2);
        EXPECT_EQ(batches.rejections.last().line, 2 * imports::ImportReport::kKept);
    }
    // Without a report the verdict is the caller's alone.
    imports::RecordReader quiet(fixed());
    quiet.setData("000010000100\r\n", QStringLiteral("f.txt"));
    ASSERT_TRUE(quiet.next(r));
    r.reject(QStringLiteral("prezzo"), QStringLiteral("regola"));
}

}  // namespace
