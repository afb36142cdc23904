// Rows taken in order without the sheet held: a text file read a block at a time gives every row as the
// whole text does, wherever a block happens to cut a record.
#include "platform/codec.h"
#include "platform/workbook.h"
#include "support/testenv.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr qsizetype kBlock = qsizetype(1) << 20;  // what the stream reads at a time

// Text whose byte at kBlock is the at-th byte of the record given: filler records before it, others after.
QByteArray cutAt(const QByteArray& record, qsizetype at) {
    QByteArray text;
    for (int i = 0; text.size() < kBlock - at - 200; ++i)
        text += "riga;" + QByteArray::number(i) + ";\"a;b\";" + QByteArray(200, 'f') + "\r\n";
    const qsizetype pad = kBlock - at - text.size() - 4;
    text += "z;" + QByteArray(pad, 'x') + "\r\n";
    text += record;
    text += "dopo;1\r\n;;\r\nfine;2,5";
    return text;
}

// Every row as "row: cells", read from a sheet or a stream.
QStringList rowsOf(workbook::Sheet* s) {
    QStringList out;
    for (int r = 1; r <= s->lastRow(); ++r) {
        QStringList cells;
        for (int c = 1; c <= s->lastColumn(); ++c)
            cells << s->value(r, c).toString() + QLatin1Char('|') + s->text(r, c);
        out << QString::number(r) + QStringLiteral(": ") + cells.join(QLatin1Char('/'));
    }
    return out;
}
QStringList rowsOf(workbook::RowStream& s) {
    QStringList out;
    for (int r = 1; r <= s.lastRow(); ++r) {
        EXPECT_TRUE(s.seek(r));
        QStringList cells;
        for (int c = 1; c <= s.lastColumn(); ++c) {
            QVariant v;
            QString shown;
            bool date = false;
            cells << (s.cell(c, &v, &shown, &date) ? v.toString() + QLatin1Char('|') + shown : QStringLiteral("|"));
        }
        out << QString::number(r) + QStringLiteral(": ") + cells.join(QLatin1Char('/'));
    }
    return out;
}

}  // namespace

TEST(RowStream, ATextFileReadABlockAtATimeGivesTheRowsOfTheWholeText) {
    TestRoot root;
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QByteArray record;
        qsizetype at;  // the record's byte that a block starts with
    };
    const Case cases[] = {
        {"a CR LF cut between its two", "12;tre\r\n", 6},
        {"a line end cut from its record", "12;tre\r\n", 7},
        {"a record ending with its block", "12;tre\n", 7},
        {"a quoted line end cut", "4;\"prima\r\ndopo\";5\r\n", 9},
        {"a doubled quote cut", "4;\"detto \"\"cosi\"\"\";5\r\n", 11},
        {"a record longer than a block", "7;" + QByteArray(2 * kBlock + 17, 'L') + ";8\r\n", 5},
        {"an unclosed quote to the end", "9;\"aperto\r\nfino alla fine", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("righe.csv"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cutAt(c.record, c.at));
        f.close();
        QString error;
        auto whole = workbook::Workbook::open(path, &error);
        ASSERT_TRUE(whole) << error.toStdString();
        auto stream = workbook::RowStream::open(path, QStringLiteral("FOGLIO1"), &error);
        ASSERT_TRUE(stream) << error.toStdString();
        EXPECT_EQ(stream->sheetName(), QStringLiteral("Foglio1"));
        EXPECT_EQ(stream->lastRow(), whole->sheet(0)->lastRow());
        EXPECT_EQ(stream->lastColumn(), whole->sheet(0)->lastColumn());
        const QStringList expected = rowsOf(whole->sheet(0));
        EXPECT_EQ(rowsOf(*stream), expected);
        // Taken again from an earlier row, the file is read again from its start.
        ASSERT_TRUE(stream->seek(2));
        QVariant v;
        QString shown;
        bool date = false;
        ASSERT_TRUE(stream->cell(1, &v, &shown, &date));
        EXPECT_EQ(v, whole->sheet(0)->value(2, 1));
        EXPECT_TRUE(stream->finish());
    }
}

TEST(RowStream, ATextFileIsRefusedAsAWorkbookIs) {
    TestRoot root;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nulla.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A NUL past the first block: no text file, wherever it lies.
    f.write(cutAt(QByteArray("a;\0b\r\n", 6), 3));
    f.close();
    QString error;
    EXPECT_EQ(workbook::RowStream::open(path, QStringLiteral("Foglio1"), &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("Il file %1 non è una cartella di lavoro leggibile").arg(path));
    EXPECT_EQ(workbook::Workbook::open(path, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("Il file %1 non è una cartella di lavoro leggibile").arg(path));

    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1;2\r\n");
    f.close();
    EXPECT_EQ(workbook::RowStream::open(path, QStringLiteral("RUSL"), &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("La cartella di lavoro %1 non contiene il foglio \"RUSL\"").arg(path));
}
