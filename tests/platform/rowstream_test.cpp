// Rows taken in order without the sheet held: a text file read a block at a time gives every row as the
// whole text does, wherever a block happens to cut a record; an .xlsx unpacked and parsed a stretch of
// rows at a time gives every row as the whole workbook does, and is refused as it is.
#include "platform/codec.h"
#include "platform/workbook.h"
#include "support/testenv.h"

#include <QFile>
#include <QTemporaryDir>
#include <zip.h>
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

// Sheet "Foglio1" of the file as a stream, asked for as "FOGLIO1", checked to give what the whole
// workbook (*whole) gives; nullptr when either cannot be opened.
std::unique_ptr<workbook::RowStream> streamAsWhole(const QString& path, std::unique_ptr<workbook::Workbook>* whole) {
    QString error;
    *whole = workbook::Workbook::open(path, &error);
    EXPECT_TRUE(*whole) << error.toStdString();
    auto stream = workbook::RowStream::open(path, QStringLiteral("FOGLIO1"), &error);
    EXPECT_TRUE(stream) << error.toStdString();
    if (!*whole || !stream)
        return nullptr;
    EXPECT_EQ(stream->sheetName(), QStringLiteral("Foglio1"));
    EXPECT_EQ(stream->lastRow(), (*whole)->sheet(0)->lastRow());
    EXPECT_EQ(stream->lastColumn(), (*whole)->sheet(0)->lastColumn());
    const QStringList expected = rowsOf((*whole)->sheet(0));
    EXPECT_EQ(rowsOf(*stream), expected);
    return stream;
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
        std::unique_ptr<workbook::Workbook> whole;
        const auto stream = streamAsWhole(path, &whole);
        ASSERT_TRUE(stream);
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

namespace {

constexpr qsizetype kStretch = qsizetype(2) << 20;  // what the .xlsx stream unpacks at a time

// A package of one worksheet "Foglio1", its XML as given, the texts shared and style 1 a date.
void writeXlsx(const QString& path, const QByteArray& sheet, const QByteArray& shared) {
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::pair<const char*, QByteArray> parts[] = {
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types " + ns + "package/2006/content-types\">"
                                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                                "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships " + ns + "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
                            rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook " + ns + "spreadsheetml/2006/main\" xmlns:r=\"" + rel.chopped(1) +
                                "\"><sheets><sheet name=\"Foglio1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<?xml version=\"1.0\"?><Relationships " + ns + "package/2006/relationships\">"
                                       "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                       "<Relationship Id=\"rId2\" Type=\"" + rel + "sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                       "<Relationship Id=\"rId3\" Type=\"" + rel + "styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst " + ns + "spreadsheetml/2006/main\">" + shared + "</sst>"},
        {"xl/styles.xml", "<?xml version=\"1.0\"?><styleSheet " + ns + "spreadsheetml/2006/main\"><cellXfs>"
                          "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : parts) {
        zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        ASSERT_GE(zip_file_add(z, name, s, 0), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

const QByteArray kShared = "<si><t>PZ</t></si><si><t>uno &amp; due</t></si><si><r><t>ric</t></r><r><t>co</t></r></si>";

// A worksheet of the given rows, its elements under the prefix given ("x:" or none).
QByteArray worksheetOf(const QByteArray& rows, const QByteArray& p = {}) {
    const QByteArray declare = p.isEmpty() ? QByteArray("xmlns") : "xmlns:" + p.chopped(1);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- scritto a mano -->\n<" + p + "worksheet " + declare +
           "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><" + p + "dimension ref=\"A1\"/><" + p + "sheetData>" + rows +
           "</" + p + "sheetData><" + p + "pageMargins left=\"0.7\"/></" + p + "worksheet>";
}

// Row r of a long sheet: numbers, shared and inline texts, a date, a truth, an empty styled cell; every
// seventh row missing, every eleventh without its number.
QByteArray longRow(int r, const QByteArray& p = {}) {
    if (r % 7 == 0)
        return {};
    const QByteArray n = QByteArray::number(r);
    const QByteArray c = "<" + p + "c";
    const QByteArray v = "<" + p + "v>", ve = "</" + p + "v></" + p + "c>";
    QByteArray row = "<" + p + "row" + (r % 11 == 0 ? QByteArray() : " r=\"" + n + "\"") + ">";
    row += c + " r=\"A" + n + "\">" + v + n + ve;
    row += c + " r=\"B" + n + "\" t=\"s\">" + v + QByteArray::number(r % 3) + ve;
    row += c + " r=\"C" + n + "\" t=\"inlineStr\"><" + p + "is><" + p + "t>riga " + n + " &lt;x&gt;</" + p + "t></" + p + "is></" + p + "c>";
    row += c + " r=\"D" + n + "\" s=\"1\">" + v + QByteArray::number(45000 + r % 400) + ve;
    row += c + " r=\"E" + n + "\" t=\"b\">" + v + QByteArray::number(r % 2) + ve;
    row += c + " r=\"F" + n + "\" s=\"1\"/>";
    if (r % 5 == 0)
        row += c + " r=\"H" + n + "\">" + v + QByteArray::number(r) + ".5" + ve;
    return row + "</" + p + "row>";
}

QByteArray longRows(int count, const QByteArray& p = {}) {
    QByteArray rows;
    for (int r = 1; r <= count; ++r)
        rows += longRow(r, p);
    return rows;
}

// A sheet whose row holds a text with a row's and the rows' end in it, the text running over the first
// stretch's end, so that the first cut falls inside the text.
QByteArray textOverTheCut() {
    const QByteArray empty = worksheetOf(QByteArray());
    const QByteArray head = empty.left(empty.indexOf("<sheetData>") + 11);
    QByteArray rows;
    int r = 1;
    for (; head.size() + rows.size() < kStretch - 5000; ++r)
        rows += longRow(r);
    const QByteArray n = QByteArray::number(r);
    const QByteArray fake = "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t><![CDATA[prima</row></sheetData>";
    // A filler cell brings the fake ends to 300 bytes before the cut.
    const qsizetype fill = kStretch - 300 - head.size() - rows.size() - qsizetype(("<row r=\"" + n + "\"><c r=\"A" + n +
                                                                                    "\" t=\"inlineStr\"><is><t></t></is></c>").size()) -
                           fake.size();
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>" + QByteArray(fill, 'f') + "</t></is></c>" + fake +
            QByteArray(1000, 'd') + "]]></t></is></c></row>";
    for (int k = r + 1; k < r + 3000; ++k)
        rows += longRow(k);
    return worksheetOf(rows);
}

}  // namespace

TEST(RowStream, AnXlsxReadAStretchOfRowsAtATimeGivesTheRowsOfTheWholeWorkbook) {
    TestRoot root;
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QByteArray sheet;
    };
    const Case cases[] = {
        {"a sheet of one stretch", worksheetOf(longRows(40))},
        {"rows over several stretches", worksheetOf(longRows(30000))},
        {"elements under a prefix", worksheetOf(longRows(30000, "x:"), "x:")},
        {"a text holding a row's end where a stretch is cut", textOverTheCut()},
        {"rows and cells out of order, a later copy standing",
         worksheetOf("<row r=\"3\"><c r=\"B3\"><v>3</v></c><c r=\"A3\"><v>4</v></c></row><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                     "<row r=\"3\"><c r=\"B3\"><v>5</v></c></row>")},
        {"no rows", worksheetOf("")},
        {"another root than a worksheet", QByteArray("<?xml version=\"1.0\"?><foglio><sheetData><row><c><v>1</v></c></row></sheetData></foglio>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("righe.xlsx"));
        writeXlsx(path, c.sheet, kShared);
        std::unique_ptr<workbook::Workbook> whole;
        const auto stream = streamAsWhole(path, &whole);
        ASSERT_TRUE(stream);
        // A date is known by its style, on every stretch.
        for (const int row : {1, stream->lastRow()}) {
            QVariant v;
            QString shown;
            bool date = false, wholeDate = false;
            if (stream->seek(row) && stream->cell(4, &v, &shown, &date)) {
                EXPECT_EQ(date, whole->sheet(0)->cell(row, 4, &v, &shown, &wholeDate) && wholeDate);
            }
        }
        // Taken again from an earlier row, the sheet is read again from its start.
        if (whole->sheet(0)->lastRow() >= 2) {
            ASSERT_TRUE(stream->seek(2));
            QVariant v;
            QString shown;
            bool date = false;
            EXPECT_EQ(stream->cell(1, &v, &shown, &date), whole->sheet(0)->value(2, 1).isValid());
            EXPECT_EQ(v, whole->sheet(0)->value(2, 1));
        }
        EXPECT_TRUE(stream->finish());
    }
}

TEST(RowStream, AnXlsxIsRefusedAsAWorkbookIsWhereverItIsDamaged) {
    TestRoot root;
    QTemporaryDir dir;
    const QByteArray full = worksheetOf(longRows(30000));
    const qsizetype lastRowEnd = full.lastIndexOf("</row>") + 6;
    struct Case {
        const char* what;
        QByteArray sheet;
        const char* says;  // "leggibile" or "danneggiata"
    };
    const Case cases[] = {
        {"cut short after a row of a later stretch", full.left(lastRowEnd), "leggibile"},
        {"cut short inside a row of a later stretch", full.left(full.size() * 2 / 3 + 17), "leggibile"},
        {"a row of a later stretch not closed", full.left(lastRowEnd - 6) + full.mid(lastRowEnd), "leggibile"},
        {"what follows the rows not closed", full.left(full.size() - 14), "leggibile"},
        {"what comes before the rows not closed", QByteArray(full).replace("<dimension ref=\"A1\"/>", "<dimension ref=\"A1\">"), "leggibile"},
        {"a shared text past the last, in a later stretch",
         worksheetOf(longRows(29000) + "<row r=\"29500\"><c r=\"A29500\" t=\"s\"><v>3</v></c></row>"), "danneggiata"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("rotto.xlsx"));
        writeXlsx(path, c.sheet, kShared);
        QString wholeError, error;
        EXPECT_EQ(workbook::Workbook::open(path, &wholeError), nullptr);
        EXPECT_EQ(workbook::RowStream::open(path, QStringLiteral("Foglio1"), &error), nullptr);
        EXPECT_EQ(error, wholeError);
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
}
