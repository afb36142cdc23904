// Rows taken in order without the sheet held: a text file read a block at a time gives every row as the
// whole text does, wherever a block happens to cut a record; an .xlsx unpacked and parsed a stretch of
// rows at a time gives every row as the whole workbook does, and is refused as it is.
#include "platform/codec.h"
#include "platform/settings.h"
#include "platform/workbook.h"
#include "heldmemory.h"
#include "support/testenv.h"
#include "support/xlsxpackage.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <zip.h>
#include <gtest/gtest.h>


#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr qsizetype kBlock = qsizetype(1) << 20;  // what the stream reads at a time

// Whose the room of a sheet held whole is, as a test makes it small: both readers' (it is one rule), or
// only the stream's, for it not to hold a sheet while the workbook read whole, the reference it is held
// to, holds every sheet as it does.
enum class Room { Both, StreamOnly };

struct Chunks {
    qsizetype stretch = 0, block = 0, kept = -1, held = -1;
    Room room = Room::Both;
};
Chunks& chunksSet() {
    static Chunks set;
    return set;
}

// The streams' chunks made small for a test, put back after it.
struct StreamChunks {
    StreamChunks(qsizetype stretch, qsizetype block, qsizetype kept = -1, qsizetype held = -1, Room room = Room::Both) {
        workbook::setStreamChunks(stretch, block, kept, held);
        chunksSet() = Chunks{stretch, block, kept, held, room};
    }
    ~StreamChunks() {
        workbook::setStreamChunks(0, 0);
        chunksSet() = Chunks();
    }
};

// The workbook read whole, with the room of a sheet held whole put back when it was made small for the
// stream only.
std::unique_ptr<workbook::Workbook> openWhole(const QString& path, QString* error) {
    const Chunks set = chunksSet();
    if (set.room == Room::Both)
        return workbook::Workbook::open(path, error);
    workbook::setStreamChunks(set.stretch, set.block, set.kept, -1);
    auto whole = workbook::Workbook::open(path, error);
    workbook::setStreamChunks(set.stretch, set.block, set.kept, set.held);
    return whole;
}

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
    *whole = openWhole(path, &error);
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

constexpr qsizetype kStretch = qsizetype(256) << 10;  // what the .xlsx stream unpacks at a time

using xlsxpackage::kMissing;
using xlsxpackage::writeXlsx;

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

namespace {

// Says in the package's directory, and in the entry's own header, that an entry unpacks to the size given.
void declareSize(const QString& path, const QByteArray& entry, quint32 size) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray zip = f.readAll();
    const auto u16 = [&](qsizetype at) { return qsizetype(uchar(zip[at])) | qsizetype(uchar(zip[at + 1])) << 8; };
    const auto put32 = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((size >> (8 * i)) & 0xFF);
    };
    int patched = 0;
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4)) {
        if (zip.mid(at + 30, u16(at + 26)) == entry) {
            put32(at + 22);
            ++patched;
        }
    }
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        if (zip.mid(at + 46, u16(at + 28)) == entry) {
            put32(at + 24);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 2);
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(zip), zip.size());
}

// Both readers on a file: the same rows, or refused with the same words.
void sameAsWhole(const QString& path, bool readable) {
    QString wholeError, error;
    const auto whole = openWhole(path, &wholeError);
    EXPECT_EQ(bool(whole), readable) << wholeError.toStdString();
    const auto stream = workbook::RowStream::open(path, QStringLiteral("Foglio1"), &error);
    ASSERT_EQ(bool(stream), bool(whole)) << error.toStdString() << " / " << wholeError.toStdString();
    if (!whole) {
        EXPECT_EQ(error, wholeError);
        return;
    }
    EXPECT_EQ(stream->lastRow(), whole->sheet(0)->lastRow());
    EXPECT_EQ(stream->lastColumn(), whole->sheet(0)->lastColumn());
    EXPECT_EQ(rowsOf(*stream), rowsOf(whole->sheet(0)));
    EXPECT_TRUE(stream->finish()) << stream->error().toStdString();
}

}  // namespace

TEST(RowStream, AnXlsxSheetThatUnpacksToOtherThanItsDeclaredSizeIsRefusedAsAWorkbookIs) {
    TestRoot root;
    QTemporaryDir dir;
    const QByteArray sheet = worksheetOf(longRows(3000));
    struct Case {
        const char* what;
        QByteArray xml;
        bool stored;
        qsizetype declared;
        qint64 cap;  // 0: the default
    };
    const Case cases[] = {
        {"deflated, unpacking to more than declared", sheet, false, sheet.size() / 2, 0},
        {"stored, unpacking to more than declared", sheet, true, sheet.size() / 2, 0},
        {"deflated, unpacking to less than declared", sheet, false, sheet.size() + 1000, 0},
        {"stored, unpacking to less than declared", sheet, true, sheet.size() + 1000, 0},
        {"a whole sheet within its declared size, more unpacked after it", sheet + QByteArray(100000, ' '), false, sheet.size(), 0},
        {"within the limit by its directory, past it unpacked", sheet, false, 20000, sheet.size() / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("bugiardo.xlsx"));
        writeXlsx(path, c.xml, kShared, c.stored);
        declareSize(path, "xl/worksheets/sheet1.xml", quint32(c.declared));
        if (c.cap) {
            ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/cartella_byte"), c.cap));
        }
        sameAsWhole(path, false);
        QString error;
        workbook::Workbook::open(path, &error);
        EXPECT_EQ(error, QStringLiteral("Il file %1 non è una cartella di lavoro leggibile").arg(path));
        ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/cartella_byte"), QVariant()));
    }
}

TEST(RowStream, AnXlsxWhoseRowsEndAtAStretchsEdgeGivesEveryCell) {
    TestRoot root;
    QTemporaryDir dir;
    // A sheet whose rows' end tag starts at the byte given: rows, then one padded to bring it there.
    const auto endingAt = [](qsizetype at) {
        const QByteArray empty = worksheetOf(QByteArray());
        const qsizetype end = empty.indexOf("</sheetData>");
        const QByteArray head = empty.left(end);
        QByteArray rows;
        int r = 1;
        while (head.size() + rows.size() + 600 < at)
            rows += longRow(r++);
        const QByteArray n = QByteArray::number(r);
        const QByteArray open = "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>", close = "</t></is></c></row>";
        rows += open + QByteArray(at - head.size() - rows.size() - open.size() - close.size(), 'p') + close;
        return head + rows + empty.mid(end);
    };
    struct Edge {
        qsizetype stretch;  // 0: the default
        qsizetype at;       // the edge swept
        int before, after;  // how far the sweep reaches each side of it
    };
    std::vector<Edge> edges;
    for (int k = 1; k <= 4; ++k)
        edges.push_back({1024, 1024 * k, 16, 16});
    // At its own size, the edge where a stretch of rows first ends with the entry's second one.
    edges.push_back({0, 2 * kStretch, 11, 0});
    for (const Edge& e : edges) {
        const StreamChunks chunks(e.stretch, 0);
        for (const bool stored : {false, true}) {
            for (qsizetype at = e.at - e.before; at <= e.at + e.after; at += e.stretch ? 1 : e.before) {
                SCOPED_TRACE(QStringLiteral("rows ending at %1, stretch %2, %3").arg(at).arg(e.stretch).arg(stored ? "stored" : "deflated").toStdString());
                const QByteArray sheet = endingAt(at);
                ASSERT_EQ(sheet.indexOf("</sheetData>"), at);
                const QString path = dir.filePath(QStringLiteral("bordo.xlsx"));
                writeXlsx(path, sheet, kShared, stored);
                sameAsWhole(path, true);
            }
        }
    }
}

TEST(RowStream, AnXlsxSheetIsReadAsAnXmlReaderReadsItWhateverItsStretch) {
    TestRoot root;
    QTemporaryDir dir;
    const QByteArray rows = longRows(12);
    const QByteArray more = longRows(30).mid(rows.size());
    const QByteArray sheet = worksheetOf(rows + more);
    const auto cdataRow = [](const QByteArray& inside) {
        return "<row r=\"20\"><c r=\"A20\" t=\"inlineStr\"><is><t><![CDATA[" + inside + "]]></t></is></c></row>";
    };
    struct Case {
        const char* what;
        QByteArray xml;
        bool readable;
    };
    const Case cases[] = {
        {"the rows' end tag with blanks before its close", QByteArray(sheet).replace("</sheetData>", "</sheetData \r\n>"), true},
        {"a CDATA text holding the rows' end", worksheetOf(rows + cdataRow("a</sheetData>b</row>c") + more), true},
        {"a comment naming the rows before them", QByteArray(sheet).replace("<sheetData>", "<!-- <sheetData> --><sheetData>"), true},
        {"a comment among the rows holding their ends", worksheetOf(rows + "<!-- </row></sheetData> -->" + more), true},
        {"an instruction among the rows holding their end", worksheetOf(rows + "<?nota </row></sheetData>?>" + more), true},
        {"quoted values holding an end and an empty tag's close",
         worksheetOf(rows + "<row r=\"20\" spans='1:1>' ht=\"a/>\"><c r=\"A20\" s=\"0\"><v>20</v></c></row>" + more), true},
        {"end tags with blanks", QByteArray(sheet).replace("</row>", "</row  >").replace("</c>", "</c\n>"), true},
        {"rows without cells, written empty", worksheetOf(rows + "<row r=\"20\"/><row r=\"21\"></row>" + more), true},
        {"rows inside another element among them, not the sheet's",
         worksheetOf(rows + "<extLst><row r=\"20\"><c r=\"A20\"><v>20</v></c></row></extLst>" + more), true},
        {"the rows' element written empty", QByteArray(sheet).replace(QByteArray("<sheetData>" + rows + more + "</sheetData>"), "<sheetData/>"), true},
        {"a doctype whose declarations name the rows",
         QByteArray(sheet).replace("<!-- scritto a mano -->",
                                   "<!DOCTYPE worksheet [<!ENTITY e \"<sheetData>\"><!-- ]> --><?pi ]>?><!ATTLIST row r CDATA '>'>]>"),
         true},
        {"the rows' element under a prefix of its own",
         QByteArray(sheet).replace("<sheetData>", "<y:sheetData xmlns:y=\"urn:y\">").replace("</sheetData>", "</y:sheetData>"), true},
        {"a second rows' element after the first", QByteArray(sheet).replace("</sheetData>", "</sheetData><sheetData>" + rows + "</sheetData>"), true},
        {"a byte order mark", "\xEF\xBB\xBF" + sheet, true},
        {"the rows' end tag naming another element", QByteArray(sheet).replace("</sheetData>", "</sheetDat>"), false},
        {"the rows' end tag under another prefix", QByteArray(sheet).replace("</sheetData>", "</x:sheetData>"), false},
        {"the rows' end tag with a value", QByteArray(sheet).replace("</sheetData>", "</sheetData a=\"1\">"), false},
        {"a row's end tag naming another element", worksheetOf(rows + "<row r=\"20\"><c r=\"A20\"><v>20</v></c></rov>" + more), false},
        {"a comment among the rows not closed", worksheetOf(rows + "<!-- </row></sheetData>" + more), false},
        {"a CDATA text not closed", worksheetOf(rows + "<row r=\"20\"><c r=\"A20\" t=\"inlineStr\"><is><t><![CDATA[a</t></is></c></row>" + more), false},
        {"a declaration among the rows", worksheetOf(rows + "<?xml version=\"1.0\"?>" + more), false},
        {"a declaration among the rows, its name in capitals", worksheetOf(rows + "<?XML version=\"1.0\"?>" + more), false},
        {"a doctype among the rows", worksheetOf(rows + "<!DOCTYPE worksheet>" + more), false},
        {"a NUL between two rows", worksheetOf(rows + QByteArray(1, '\0') + more), false},
        {"a NUL inside a row", worksheetOf(rows + "<row r=\"20\"><c r=\"A20\"><v>2" + QByteArray(1, '\0') + "0</v></c></row>" + more), false},
    };
    for (const qsizetype stretch : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(64)}) {
        const StreamChunks chunks(stretch, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, stretch %2").arg(QLatin1String(c.what)).arg(stretch).toStdString());
            const QString path = dir.filePath(QStringLiteral("xml.xlsx"));
            writeXlsx(path, c.xml, kShared);
            sameAsWhole(path, c.readable);
        }
    }
}

TEST(RowStream, ATextFileWithANulPastTheLastRowASheetHoldsIsRefusedAsAWorkbookIs) {
    TestRoot root;
    QTemporaryDir dir;
    const QByteArray rows = QByteArray("1;a\n").repeated(1048576);
    struct Case {
        const char* what;
        QByteArray text;
    };
    const Case cases[] = {
        {"on the row after the last", rows + QByteArray("2;\0b\n", 5)},
        {"3 MB past the last row", rows + QByteArray("3;c\n").repeated(3 << 18) + QByteArray("4;\0d\n", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("lunga.csv"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        sameAsWhole(path, false);
    }
}

// A record that outgrows block after block (a field of 4 MiB read 1 KiB at a time, plain or quoted across
// a line end) is given whole, and the rows after it as they are. How long such a record takes to read is
// bench/xlsx_read's to show.
TEST(RowStream, ARecordOfManyBlocksIsGivenWhole) {
    TestRoot root;
    QTemporaryDir dir;
    const StreamChunks chunks(0, 1024);
    const QByteArray plain(qsizetype(4) << 20, 'x'), quoted = plain + "\r\n" + plain;
    for (const auto& [record, field] : {std::pair(";" + plain + ";", plain), std::pair(";\"" + quoted + "\";", quoted)}) {
        const QString path = dir.filePath(QStringLiteral("campo.csv"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1" + record + "2\r\n3;4\r\n");
        f.close();
        QString error;
        const auto stream = workbook::RowStream::open(path, QStringLiteral("Foglio1"), &error);
        ASSERT_TRUE(stream) << error.toStdString();
        ASSERT_TRUE(stream->seek(2));
        QVariant v;
        QString shown;
        bool date = false;
        ASSERT_TRUE(stream->cell(2, &v, &shown, &date));
        EXPECT_EQ(v.toDouble(), 4.0);
        EXPECT_TRUE(stream->finish());
        ASSERT_TRUE(stream->seek(1));
        ASSERT_TRUE(stream->cell(2, &v, &shown, &date));
        EXPECT_EQ(v.toString(), QString::fromLatin1(field));
    }
}

// A sheet read again (its rows taken after the first pass, or taken again from an earlier row) gives what
// it gave the first time, whether its XML was kept as the first pass unpacked it or is unpacked again: a
// sheet just within the XML kept, just past it, one kept by none, stored or deflated.
TEST(RowStream, AnXlsxSheetIsReadAgainAsItWasReadFirstWhetherItsXmlWasKept) {
    TestRoot root;
    QTemporaryDir dir;
    const QByteArray sheet = worksheetOf(longRows(400));
    const QString path = dir.filePath(QStringLiteral("tenuto.xlsx"));
    for (const bool stored : {false, true}) {
        writeXlsx(path, sheet, kShared, stored);
        for (const qsizetype kept : {sheet.size() + 1, sheet.size(), sheet.size() - 1, qsizetype(0), qsizetype(-1)}) {
            SCOPED_TRACE(QStringLiteral("XML of %1 bytes, %2 kept, %3").arg(sheet.size()).arg(kept).arg(stored ? "stored" : "deflated").toStdString());
            const StreamChunks chunks(4096, 0, kept);
            std::unique_ptr<workbook::Workbook> whole;
            const auto stream = streamAsWhole(path, &whole);
            ASSERT_TRUE(stream);
            // Twice more from the first row, after the last.
            const QStringList expected = rowsOf(whole->sheet(0));
            EXPECT_EQ(rowsOf(*stream), expected);
            EXPECT_EQ(rowsOf(*stream), expected);
            EXPECT_TRUE(stream->finish());
        }
    }
}

// A NUL byte between two rows stops an XML parser short: the sheet read whole is refused, and so is the
// stream, wherever the NUL falls among its stretches, rather than giving the rows before it and dropping
// the rest of its stretch.
TEST(RowStream, AnXlsxWithANulBetweenRowsIsRefusedAsAWorkbookIsWhereverItFalls) {
    TestRoot root;
    QTemporaryDir dir;
    const QByteArray sheet = worksheetOf(longRows(6000));
    std::vector<qsizetype> rowEnds;
    for (qsizetype at = sheet.indexOf("</row>"); at >= 0; at = sheet.indexOf("</row>", at + 1))
        rowEnds.push_back(at + 6);
    for (const qsizetype stretch : {qsizetype(0), qsizetype(4096)}) {
        const StreamChunks chunks(stretch, 0);
        const qsizetype edge = stretch ? stretch : kStretch;
        // The first row's end, the last's, the two either side of the first stretch's edge, and some between.
        std::vector<qsizetype> places = {rowEnds.front(), rowEnds.back()};
        const auto past = std::lower_bound(rowEnds.begin(), rowEnds.end(), edge);
        places.push_back(*past);
        places.push_back(*(past - 1));
        for (int k = 1; k < 8; ++k)
            places.push_back(rowEnds[rowEnds.size() * size_t(k) / 8]);
        for (const qsizetype at : places) {
            SCOPED_TRACE(QStringLiteral("NUL at %1, stretch %2").arg(at).arg(stretch).toStdString());
            const QString path = dir.filePath(QStringLiteral("nul.xlsx"));
            writeXlsx(path, sheet.left(at) + QByteArray(1, '\0') + sheet.mid(at), kShared);
            sameAsWhole(path, false);
        }
    }
}

// The stream reads a workbook's other sheets through as the workbook read whole reads them: a damaged one
// refuses the workbook with the same words, whichever sheet the workbook opens on, and whichever is asked
// for; a sound one the stream cannot read a row at a time is read through all the same, not held.
TEST(RowStream, AnXlsxWhoseOtherSheetIsDamagedIsRefusedAsAWorkbookIs) {
    TestRoot root;
    QTemporaryDir dir;
    const QByteArray sound = worksheetOf(longRows(40));
    const QByteArray big = worksheetOf(longRows(3000));
    struct Case {
        const char* what;
        QByteArray other;
        qsizetype declared;  // 0: its size
        const char* says;    // nullptr: readable
    };
    const Case cases[] = {
        {"cut short", big.left(big.size() * 2 / 3), 0, "leggibile"},
        {"a shared text past the last", worksheetOf(longRows(2000) + "<row r=\"2001\"><c r=\"A2001\" t=\"s\"><v>3</v></c></row>"), 0,
         "danneggiata"},
        {"its part missing", kMissing, 0, "leggibile"},
        {"its entry longer than declared", big, big.size() / 2, "leggibile"},
        {"a NUL between its rows", worksheetOf(longRows(2000) + QByteArray(1, '\0') + longRows(2)), 0, "leggibile"},
        {"sound, its rows going back", worksheetOf(longRows(3000) + longRow(5)), 0, nullptr},
        {"sound, without rows", "<?xml version=\"1.0\"?><foglio><riga/></foglio>", 0, nullptr},
    };
    // Small stretches, and no sheet held whole by the stream but one of a few elements: the sheets checked
    // are read through a stretch at a time.
    const StreamChunks chunks(4096, 0, -1, 64 << 10, Room::StreamOnly);
    for (const Case& c : cases) {
        for (const int opensOn : {0, 1}) {
            SCOPED_TRACE(QStringLiteral("%1, opening on sheet %2").arg(QLatin1String(c.what)).arg(opensOn).toStdString());
            const QString path = dir.filePath(QStringLiteral("altro.xlsx"));
            writeXlsx(path, sound, kShared, false, c.other, opensOn);
            if (c.declared) {
                declareSize(path, "xl/worksheets/sheet2.xml", quint32(c.declared));
            }
            sameAsWhole(path, !c.says);
            if (!c.says)
                continue;
            QString wholeError, error;
            openWhole(path, &wholeError);
            EXPECT_TRUE(wholeError.contains(QLatin1String(c.says))) << wholeError.toStdString();
            // Asked for a sheet it does not hold, the workbook is refused as damaged first.
            EXPECT_EQ(workbook::RowStream::open(path, QStringLiteral("Nessuno"), &error), nullptr);
            EXPECT_EQ(error, wholeError);
        }
    }
}

// Rows given again right after themselves and cells out of order are read a row at a time, each row's
// copies merged as the workbook read whole merges them: the later copy of a place stands, an empty one
// too, and how far the values reach is what stands. No sheet may be held whole here, in a room that holds
// the shared texts and no tree: none is.
TEST(RowStream, AnXlsxWhoseRowsComeAgainOrCellsOutOfOrderIsReadARowAtATime) {
    TestRoot root;
    QTemporaryDir dir;
    const auto row = [](int r, const QByteArray& cells) { return "<row r=\"" + QByteArray::number(r) + "\">" + cells + "</row>"; };
    QByteArray everyRowTwice;
    for (int r = 1; r <= 3000; ++r)
        everyRowTwice += longRow(r) + row(r, "<c r=\"A" + QByteArray::number(r) + "\"/><c r=\"G" + QByteArray::number(r) + "\"><v>7</v></c>");
    QByteArray oneRowAgain = longRow(1);
    for (int k = 0; k < 20000; ++k)
        oneRowAgain += longRow(2);
    oneRowAgain += longRow(3);
    struct Case {
        const char* what;
        QByteArray rows;
    };
    const Case cases[] = {
        {"a row given again, the copy emptying its last place",
         row(1, "<c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>3</v></c>") + row(1, "<c r=\"C1\"/>") + row(2, "<c r=\"A2\"><v>2</v></c>")},
        {"the last row given again, emptied", longRows(30) + row(30, "<c r=\"A30\"/><c r=\"B30\"/><c r=\"C30\" s=\"1\"/><c r=\"D30\"/><c r=\"E30\"/><c r=\"H30\"/>")},
        {"cells in reverse order", row(1, "<c r=\"C1\"><v>3</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>b</t></is></c><c r=\"A1\"><v>1</v></c>") +
                                       row(2, "<c r=\"B2\"><v>2</v></c>")},
        {"a place given twice, a cell without reference after it", row(1, "<c r=\"B1\"><v>1</v></c><c r=\"B1\"><v>2</v></c><c><v>3</v></c>")},
        {"rows without numbers given as the row before", "<row><c r=\"A1\"><v>1</v></c></row><row r=\"1\"><c r=\"B1\"><v>2</v></c></row><row><c><v>3</v></c></row>"},
        {"every row given twice", everyRowTwice},
        {"one row given 20,000 times", oneRowAgain},
    };
    for (const qsizetype stretch : {qsizetype(0), qsizetype(1024)}) {
        const StreamChunks chunks(stretch, 0, -1, 4096, Room::StreamOnly);
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, stretch %2").arg(QLatin1String(c.what)).arg(stretch).toStdString());
            const QString path = dir.filePath(QStringLiteral("copie.xlsx"));
            writeXlsx(path, worksheetOf(c.rows), kShared);
            std::unique_ptr<workbook::Workbook> whole;
            const auto stream = streamAsWhole(path, &whole);
            ASSERT_TRUE(stream);
            // Taken again from the first row, as the first time.
            EXPECT_EQ(rowsOf(*stream), rowsOf(whole->sheet(0)));
            EXPECT_TRUE(stream->finish());
        }
    }
}

// A sheet whose rows go back to an earlier one, or that has no rows' element, cannot be read a row at a
// time: it is held whole as the workbook read whole holds every sheet, within the room a sheet held whole
// may take, its XML and its tree together. The room is one rule for both readers: they hold such a sheet
// in the same least room, more than its XML and within what the largest of trees takes of it, and refuse it
// in one less with the same words, the stream saying why it would hold it.
TEST(RowStream, AnXlsxSheetThatCannotBeReadARowAtATimeIsHeldWithinItsBoundOrRefused) {
    TestRoot root;
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QByteArray sheet;
        const char* why;
    };
    const Case cases[] = {
        {"rows going back", worksheetOf(longRows(300) + longRow(5) + longRow(2)), "la riga 5 viene dopo la riga 300"},
        {"no rows' element", "<?xml version=\"1.0\"?><foglio><riga><c><v>1</v></c></riga></foglio>",
         "non vi sono le righe dove un foglio le tiene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("tenuto.xlsx"));
        writeXlsx(path, c.sheet, kShared);
        {
            const StreamChunks chunks(1024, 0);
            sameAsWhole(path, true);
        }
        // The least room the workbook read whole holds it in: refused in low, held in high.
        qsizetype low = c.sheet.size() - 1, high = 40 * c.sheet.size() + (qsizetype(1) << 16);
        while (high - low > 1) {
            const qsizetype mid = low + (high - low) / 2;
            const StreamChunks chunks(1024, 0, -1, mid);
            (workbook::Workbook::open(path) ? high : low) = mid;
        }
        EXPECT_GT(high, c.sheet.size());
        EXPECT_LT(high, 30 * c.sheet.size() + (qsizetype(1) << 16));
        {
            const StreamChunks chunks(1024, 0, -1, high);
            sameAsWhole(path, true);
        }
        const StreamChunks chunks(1024, 0, -1, high - 1);
        QString wholeError, error;
        EXPECT_EQ(workbook::Workbook::open(path, &wholeError), nullptr);
        EXPECT_EQ(wholeError, QStringLiteral("Il foglio \"Foglio1\" della cartella di lavoro %1 è troppo grande per essere tenuto intero "
                                             "in memoria: i suoi %2 byte di XML vi occuperebbero più dei %3 byte che vi può occupare un foglio")
                                  .arg(path)
                                  .arg(c.sheet.size())
                                  .arg(high - 1));
        EXPECT_EQ(workbook::RowStream::open(path, QStringLiteral("Foglio1"), &error), nullptr);
        EXPECT_EQ(error, wholeError + QStringLiteral(". Andrebbe tenuto intero perché non si può leggere una riga alla volta (%1): "
                                                     "salvatelo di nuovo con il programma di fogli di calcolo, che scrive le righe in ordine")
                                          .arg(QLatin1String(c.why)));
    }
}

namespace {

// Puts bytes after an entry's content, its declared size left as it was: it then unpacks to more.
void appendToEntry(const QString& path, const char* entry, const QByteArray& extra) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &err);
    ASSERT_NE(z, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(z, entry, 0, &st), 0);
    QByteArray data(qsizetype(st.size), '\0');
    zip_file_t* f = zip_fopen(z, entry, 0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(zip_fread(f, data.data(), st.size), zip_int64_t(st.size));
    zip_fclose(f);
    const QByteArray more = data + extra;
    zip_source_t* s = zip_source_buffer(z, more.constData(), zip_uint64_t(more.size()), 0);
    ASSERT_EQ(zip_file_replace(z, zip_uint64_t(zip_name_locate(z, entry, 0)), s, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
    declareSize(path, entry, quint32(data.size()));
}

}  // namespace

// The shared texts and the workbook part are held to their declared sizes as the sheets are: one that
// unpacks to more (its XML whole within the size declared) or to less is refused by both readers.
TEST(RowStream, AnXlsxWhoseTextsOrWorkbookPartUnpackToOtherThanTheirDeclaredSizeIsRefused) {
    TestRoot root;
    QTemporaryDir dir;
    const QByteArray sheet = worksheetOf(longRows(40));
    for (const char* entry : {"xl/sharedStrings.xml", "xl/workbook.xml"}) {
        const char* says = std::strcmp(entry, "xl/workbook.xml") == 0 ? "leggibile" : "danneggiata";
        for (const bool stored : {false, true}) {
            for (const bool more : {true, false}) {
                SCOPED_TRACE(QStringLiteral("%1 %2, unpacking to %3 than declared")
                                 .arg(QLatin1String(entry), stored ? "stored" : "deflated", more ? "more" : "less")
                                 .toStdString());
                const QString path = dir.filePath(QStringLiteral("parti.xlsx"));
                writeXlsx(path, sheet, kShared, stored);
                if (more) {
                    appendToEntry(path, entry, QByteArray(5000, ' '));
                } else {
                    int err = 0;
                    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
                    ASSERT_NE(z, nullptr);
                    zip_stat_t st;
                    ASSERT_EQ(zip_stat(z, entry, 0, &st), 0);
                    zip_discard(z);
                    declareSize(path, entry, quint32(st.size + 1000));
                }
                sameAsWhole(path, false);
                QString error;
                workbook::Workbook::open(path, &error);
                EXPECT_TRUE(error.contains(QLatin1String(says))) << error.toStdString();
            }
        }
    }
}

namespace {

void put16(QByteArray& out, quint32 v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(QByteArray& out, quint32 v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Adds to a package a stored entry of the given size whose bytes are a hole in the file: a file that
// large, written in no time, which no reader of a workbook unpacks.
void addHollowEntry(const QString& path, const QByteArray& name, quint32 size) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray zip = f.readAll();
    const qsizetype end = zip.lastIndexOf("PK\x05\x06");
    ASSERT_GE(end, 0);
    const auto u32 = [&](qsizetype at) {
        quint32 v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | uchar(zip[at + i]);
        return v;
    };
    const quint32 entries = u32(end + 8) & 0xFFFF, directorySize = u32(end + 12), directoryAt = u32(end + 16);
    QByteArray local = "PK\x03\x04";
    put16(local, 20);  // version needed
    put16(local, 0);   // flags
    put16(local, 0);   // stored
    put32(local, 0);   // time and date
    put32(local, 0);   // CRC: never checked, the entry never read
    put32(local, size);
    put32(local, size);
    put16(local, quint32(name.size()));
    put16(local, 0);
    local += name;
    QByteArray central = "PK\x01\x02";
    put16(central, 20);
    put16(central, 20);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, 0);
    put32(central, size);
    put32(central, size);
    put16(central, quint32(name.size()));
    put32(central, 0);  // extra field and comment
    put32(central, 0);  // disk, internal attributes
    put32(central, 0);  // external attributes
    put32(central, directoryAt);
    central += name;
    const quint32 newDirectoryAt = directoryAt + quint32(local.size()) + size;
    QByteArray tail = "PK\x05\x06";
    put32(tail, 0);
    put16(tail, entries + 1);
    put16(tail, entries + 1);
    put32(tail, directorySize + quint32(central.size()));
    put32(tail, newDirectoryAt);
    put16(tail, 0);
    ASSERT_TRUE(f.seek(directoryAt));
    ASSERT_EQ(f.write(local), local.size());
    ASSERT_TRUE(f.seek(newDirectoryAt));
    ASSERT_EQ(f.write(zip.mid(directoryAt, directorySize) + central + tail), qint64(directorySize) + central.size() + tail.size());
}

// A figure of this process's memory from /proc/self/status, in bytes (0 when it cannot be read).
qint64 memoryFigure(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// How much the process grows from here: its peak is started over where the system lets it be reset,
// else what stays in use counts.
class Growth {
public:
    Growth() {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        reset_ = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        start_ = memoryFigure("VmRSS:");
    }
    qint64 bytes() const { return memoryFigure(reset_ ? "VmHWM:" : "VmRSS:") - start_; }

private:
    bool reset_ = false;
    qint64 start_ = 0;
};

}  // namespace

// A package larger than the workbook limit is refused by both readers before a byte of it is read: a file
// that only begins as a package is said too large, not unreadable. At the limit, a package is read.
TEST(RowStream, AnXlsxLargerThanTheLimitIsRefusedBeforeItIsRead) {
    TestRoot root;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limite.xlsx"));
    // Stored: the package is larger than what it unpacks to, and the file's size is what a limit meets first.
    writeXlsx(path, worksheetOf(longRows(40)), kShared, true);
    const qint64 size = QFileInfo(path).size();
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/cartella_byte"), size));
    sameAsWhole(path, true);
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/cartella_byte"), size - 1));
    sameAsWhole(path, false);
    QString error;
    EXPECT_EQ(workbook::Workbook::open(path, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("Il file %1 è troppo grande: supera il limite di %2 byte (limiti/cartella_byte in sorvel.ini)").arg(path).arg(size - 1));
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/cartella_byte"), QVariant()));

    // 700 MB that begin as a package, a hole after the first bytes.
    const QString hollow = dir.filePath(QStringLiteral("vuoto.xlsx"));
    QFile f(hollow);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK\x03\x04");
    ASSERT_TRUE(f.resize(qint64(700) << 20));
    f.close();
    sameAsWhole(hollow, false);
    EXPECT_EQ(workbook::Workbook::open(hollow, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("Il file %1 è troppo grande: supera il limite di %2 byte (limiti/cartella_byte in sorvel.ini)")
                         .arg(hollow)
                         .arg(qint64(128) << 20));
}

// A package is read from its file as its parts are needed, never held whole: a sound workbook beside an
// entry of 600 MB that no reader unpacks, opened under a limit that allows it, is read by both readers
// without the process growing by anything like it.
TEST(RowStream, AnXlsxIsReadFromItsFileNotHeldWhole) {
    TestRoot root;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("accanto.xlsx"));
    writeXlsx(path, worksheetOf(longRows(40)), kShared);
    addHollowEntry(path, "xl/media/filmato.bin", 600u << 20);
    ASSERT_GT(QFileInfo(path).size(), qint64(600) << 20);
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/cartella_byte"), qint64(1) << 30));
    const Growth growth;
    sameAsWhole(path, true);
    EXPECT_LT(growth.bytes(), qint64(100) << 20);
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/cartella_byte"), QVariant()));
}

// A row given in many copies keeps what stands at each of its places as it is read, not every copy: a
// sheet of 30 MB repeating one row 200,000 times, which a tree would hold in some 250 MB, is read as its
// three rows without the process growing by what the copies' cells would take.
TEST(RowStream, ARowGivenInManyCopiesIsReadWithinARowsRoom) {
    TestRoot root;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copie.xlsx"));
    {
        const QByteArray copy = "<row r=\"2\"><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c><c><v>4</v></c><c><v>5</v></c>"
                                "<c><v>6</v></c><c><v>7</v></c><c><v>8</v></c></row>";
        writeXlsx(path, worksheetOf(longRow(1) + copy.repeated(200000) + longRow(3)), kShared);
    }
    const Growth growth;
    QString error;
    const auto stream = workbook::RowStream::open(path, QStringLiteral("Foglio1"), &error);
    ASSERT_TRUE(stream) << error.toStdString();
    EXPECT_EQ(stream->lastRow(), 3);
    ASSERT_TRUE(stream->seek(2));
    QVariant v;
    QString shown;
    bool date = false;
    ASSERT_TRUE(stream->cell(8, &v, &shown, &date));
    EXPECT_EQ(v, QVariant(8.0));
    ASSERT_TRUE(stream->seek(3));
    EXPECT_TRUE(stream->finish());
    EXPECT_LT(growth.bytes(), qint64(40) << 20);
}

namespace {

QByteArray rowOf(int r, const QByteArray& cells) { return "<row r=\"" + QByteArray::number(r) + "\">" + cells + "</row>"; }

// The words both readers refuse a sheet with that places a row or cell where no sheet has one.
QString placeWords(const QString& path, const QString& sheet, const QString& what) {
    return QStringLiteral("Il foglio \"%1\" della cartella di lavoro %2 ").arg(sheet, path) + what;
}
const QString kPastColumn = QStringLiteral("va oltre l'ultima colonna che un foglio può avere, la XFD: ");
const QString kPastRow = QStringLiteral("va oltre l'ultima riga che un foglio può avere, la 1.048.576: ");

}  // namespace

// A row or cell a sheet places where no sheet has one (past the last column, XFD, or the last row,
// 1,048,576, or by a number or reference that names no place) refuses the workbook in both readers, with
// the same words naming the file, the sheet, the row and what it says, wherever it lies among the stream's
// stretches: nothing of it is read, rather than the cell being passed over or put in another column. A
// sheet damaged after it is refused as damaged, as the workbook read whole refuses it, and a text past the
// shared ones before it in its row is said first.
TEST(RowStream, AnXlsxRowOrCellPlacedWhereNoSheetHasOneIsRefusedByBothReaders) {
    TestRoot root;
    QTemporaryDir dir;
    const auto cells = [](int count, const QByteArray& cell) { return cell.repeated(count); };
    const QByteArray rows = longRows(3000);
    const QByteArray pastXfd = rowOf(3001, "<c r=\"A3001\"><v>1</v></c><c r=\"XFE3001\"><v>9</v></c>");
    struct Case {
        const char* what;
        QByteArray sheet;
        QString says;  // after the sheet's name and file; empty: unreadable
    };
    const Case cases[] = {
        {"a cell past XFD by its reference", worksheetOf(rowOf(2, "<c r=\"A2\"><v>2</v></c><c r=\"XFE2\"><v>9</v></c>")),
         kPastColumn + "alla riga 2 ha la cella \"XFE2\""},
        {"a cell past XFD by its reference, in a later stretch", worksheetOf(rows + pastXfd), kPastColumn + "alla riga 3001 ha la cella \"XFE3001\""},
        {"a row of 16,385 cells without references", worksheetOf(rowOf(1, cells(16385, "<c><v>1</v></c>"))),
         kPastColumn + "alla riga 1 ha una cella senza riferimento dopo la colonna XFD"},
        {"a row of 70,000 cells without references", worksheetOf(rowOf(4, cells(70000, "<c><v>1</v></c>"))),
         kPastColumn + "alla riga 4 ha una cella senza riferimento dopo la colonna XFD"},
        {"a cell without reference after one at XFD", worksheetOf(rowOf(3, "<c r=\"XFD3\"><v>1</v></c><c><v>2</v></c>")),
         kPastColumn + "alla riga 3 ha una cella senza riferimento dopo la colonna XFD"},
        {"a cell whose reference lies past the last row", worksheetOf(rowOf(5, "<c r=\"A1048577\"><v>1</v></c>")),
         kPastRow + "alla riga 5 ha la cella \"A1048577\""},
        {"a row past the last by its number", worksheetOf(rowOf(1, "<c><v>1</v></c>") + rowOf(1048577, "<c><v>2</v></c>")),
         kPastRow + "ha una riga numerata \"1048577\""},
        {"a row numbered far past the last", worksheetOf("<row r=\"99999999999\"><c><v>2</v></c></row>"), kPastRow + "ha una riga numerata \"99999999999\""},
        {"a row past the last without number", worksheetOf(rowOf(1048576, "<c><v>1</v></c>") + "<row><c><v>2</v></c></row>"),
         kPastRow + "ha una riga senza numero dopo la riga 1.048.576"},
        {"a cell reference in small letters", worksheetOf(rowOf(1, "<c r=\"a1\"><v>1</v></c>")),
         "ha alla riga 1 una cella con riferimento \"a1\", che non è il riferimento di una cella"},
        {"a cell reference without column", worksheetOf(rowOf(1, "<c r=\"A1\"><v>1</v></c><c r=\"12\"><v>1</v></c>")),
         "ha alla riga 1 una cella con riferimento \"12\", che non è il riferimento di una cella"},
        {"a cell reference to row 0", worksheetOf(rowOf(2, "<c r=\"B0\"><v>1</v></c>")),
         "ha alla riga 2 una cella con riferimento \"B0\", che non è il riferimento di una cella"},
        {"a range for a cell reference", worksheetOf(rowOf(2, "<c r=\"A2:B2\"><v>1</v></c>")),
         "ha alla riga 2 una cella con riferimento \"A2:B2\", che non è il riferimento di una cella"},
        {"an empty cell reference", worksheetOf(rowOf(2, "<c r=\"\"><v>1</v></c>")),
         "ha alla riga 2 una cella con riferimento \"\", che non è il riferimento di una cella"},
        {"a first row numbered 0", worksheetOf("<row r=\"0\"><c><v>1</v></c></row>"),
         "ha come prima riga una riga numerata \"0\", che non è il numero di una riga"},
        {"a row numbered in hexadecimal", worksheetOf(rowOf(3, "<c><v>1</v></c>") + "<row r=\"0x10\"><c><v>1</v></c></row>"),
         "ha dopo la riga 3 una riga numerata \"0x10\", che non è il numero di una riga"},
        {"a row numbered with a word after", worksheetOf(rowOf(3, "<c><v>1</v></c>") + "<row r=\"5 bis\"><c><v>1</v></c></row>"),
         "ha dopo la riga 3 una riga numerata \"5 bis\", che non è il numero di una riga"},
        {"a row numbered below 0", worksheetOf(rowOf(3, "<c><v>1</v></c>") + "<row r=\"-4\"><c><v>1</v></c></row>"),
         "ha dopo la riga 3 una riga numerata \"-4\", che non è il numero di una riga"},
        {"a row numbered with nothing", worksheetOf("<row r=\"\"><c><v>1</v></c></row>"),
         "ha come prima riga una riga numerata \"\", che non è il numero di una riga"},
        {"a cell past XFD in a sheet held whole, its rows going back", worksheetOf(longRows(300) + longRow(5) + rowOf(6, "<c r=\"XFE6\"/>")),
         kPastColumn + "alla riga 6 ha la cella \"XFE6\""},
        {"a long reference, shown cut", worksheetOf(rowOf(2, "<c r=\"" + QByteArray(50, 'Z') + "2\"><v>1</v></c>")),
         kPastColumn + "alla riga 2 ha la cella \"" + QString(40, QLatin1Char('Z')) + QChar(0x2026) + "\""},
        {"a cell past XFD, the sheet cut short after it", worksheetOf(pastXfd + longRows(2000)).chopped(40), QString()},
        {"a text past the shared ones before a cell past XFD in its row",
         worksheetOf(rowOf(2, "<c r=\"A2\" t=\"s\"><v>7</v></c><c r=\"XFE2\"><v>9</v></c>")), "danneggiata"},
        {"a cell past XFD before a text past the shared ones in its row",
         worksheetOf(rowOf(2, "<c r=\"XFE2\"><v>9</v></c><c r=\"A2\" t=\"s\"><v>7</v></c>")), kPastColumn + "alla riga 2 ha la cella \"XFE2\""},
    };
    for (const qsizetype stretch : {qsizetype(0), qsizetype(64)}) {
        const StreamChunks chunks(stretch, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, stretch %2").arg(QLatin1String(c.what)).arg(stretch).toStdString());
            const QString path = dir.filePath(QStringLiteral("fuori.xlsx"));
            writeXlsx(path, c.sheet, kShared);
            sameAsWhole(path, false);
            QString error;
            workbook::Workbook::open(path, &error);
            if (c.says.isEmpty())
                EXPECT_EQ(error, QStringLiteral("Il file %1 non è una cartella di lavoro leggibile").arg(path));
            else if (c.says == QLatin1String("danneggiata"))
                EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
            else
                EXPECT_EQ(error, placeWords(path, QStringLiteral("Foglio1"), c.says));
        }
    }
    // In the workbook's other sheet, whichever the workbook opens on and whichever the stream asks for.
    for (const int opensOn : {0, 1}) {
        SCOPED_TRACE(opensOn);
        const QString path = dir.filePath(QStringLiteral("altro.xlsx"));
        writeXlsx(path, worksheetOf(longRows(40)), kShared, false, worksheetOf(rows + pastXfd), opensOn);
        sameAsWhole(path, false);
        QString error;
        EXPECT_EQ(workbook::RowStream::open(path, QStringLiteral("Altro"), &error), nullptr);
        EXPECT_EQ(error, placeWords(path, QStringLiteral("Altro"), kPastColumn + "alla riga 3001 ha la cella \"XFE3001\""));
    }
}

// Rows and cells at the last places a sheet has are read by both readers, and rows numbered as XML writes
// an unsigned number (blanks around it, a "+" before it, leading zeros) are read at that number.
TEST(RowStream, AnXlsxRowOrCellAtTheLastPlacesIsRead) {
    TestRoot root;
    QTemporaryDir dir;
    QByteArray fullRow;
    for (int c = 1; c <= 16384; ++c)
        fullRow += "<c><v>" + QByteArray::number(c) + "</v></c>";
    struct Case {
        const char* what;
        QByteArray rows;
        int lastRow, lastCol;
    };
    const Case cases[] = {
        {"16,384 cells without references", rowOf(1, fullRow), 1, 16384},
        {"a cell at XFD by its reference", rowOf(2, "<c r=\"XFD2\"><v>1</v></c>"), 2, 16384},
        {"the last row by its number", rowOf(1048576, "<c r=\"C1048576\"><v>1</v></c>"), 1048576, 3},
        {"the last row without number", rowOf(1048575, "<c><v>1</v></c>") + "<row><c><v>2</v></c></row>", 1048576, 1},
        {"rows numbered with blanks, a plus, leading zeros",
         "<row r=\" 3 \"><c><v>3</v></c></row><row r=\"+5\"><c><v>5</v></c></row><row r=\"007\"><c><v>7</v></c></row>", 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("ultimi.xlsx"));
        writeXlsx(path, worksheetOf(c.rows), kShared);
        sameAsWhole(path, true);
        const auto whole = workbook::Workbook::open(path);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->sheet(0)->lastRow(), c.lastRow);
        EXPECT_EQ(whole->sheet(0)->lastColumn(), c.lastCol);
    }
}

// A text file read as a sheet is refused by both readers for a value in a field past the last column or in a
// record past the last row, rather than cut there, in the words a workbook is refused with, naming the
// row, the field or column and the value; wherever a block ends. Empty fields and records past them hold
// nothing, and are read as they were. A NUL after such a value makes the file no text, for both readers.
TEST(RowStream, ATextFileValuePastTheLastRowOrColumnIsRefusedByBothReaders) {
    TestRoot root;
    QTemporaryDir dir;
    const QByteArray fullRecord = QByteArray("1;").repeated(16383) + "16384";
    const QByteArray lastRow = QByteArray("\n").repeated(1048575) + "ultima\n";
    struct Case {
        const char* what;
        QByteArray text;
        QString says;  // empty: read, as far as the last row and column given
        int lastRow = 0, lastCol = 0;
    };
    const Case cases[] = {
        {"a value in field 16,385", "a;b\r\n" + fullRecord + ";x\r\n", kPastColumn + "la riga 2 ha \"x\" nel campo 16385"},
        {"a value far past the last field", "a;b\r\n" + QByteArray(";").repeated(70000) + "y\r\n", kPastColumn + "la riga 2 ha \"y\" nel campo 70001"},
        {"a value in a record past the last row", lastRow + ";z\n", kPastRow + "la riga 1048577 ha \"z\" nella colonna B"},
        {"a value past the last row and field", lastRow + QByteArray(";").repeated(16384) + "w\n", kPastRow + "la riga 1048577 ha \"w\" nella colonna XFE"},
        {"a field past the last left empty", fullRecord + ";\r\n", QString(), 1, 16384},
        {"records past the last row left empty", lastRow + "\n;;\n\n", QString(), 1048576, 1},
        {"a value past the last field, a NUL blocks after it",
         fullRecord + ";x\r\n" + QByteArray("1;2\r\n").repeated(500000) + QByteArray("a;\0b\r\n", 6), "leggibile"},
    };
    for (const qsizetype block : {qsizetype(0), qsizetype(1024)}) {
        const StreamChunks chunks(0, block);
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, block %2").arg(QLatin1String(c.what)).arg(block).toStdString());
            const QString path = dir.filePath(QStringLiteral("fuori.csv"));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.text);
            f.close();
            sameAsWhole(path, c.says.isEmpty());
            QString error;
            const auto whole = workbook::Workbook::open(path, &error);
            if (c.says.isEmpty()) {
                ASSERT_TRUE(whole) << error.toStdString();
                EXPECT_EQ(whole->sheet(0)->lastRow(), c.lastRow);
                EXPECT_EQ(whole->sheet(0)->lastColumn(), c.lastCol);
            } else if (c.says == QLatin1String("leggibile")) {
                EXPECT_EQ(error, QStringLiteral("Il file %1 non è una cartella di lavoro leggibile").arg(path));
            } else {
                EXPECT_EQ(error, placeWords(path, QStringLiteral("Foglio1"), c.says));
            }
        }
    }
}

// The room of a sheet held whole bounds its tree, not its XML: a sheet of text between its cells, whose tree
// takes some twenty-six times its XML, is refused by the workbook read whole in a room that holds a sheet
// of rows of values of as much XML, whose tree takes some seven times it. The stream reads both, a
// stretch at a time, as the workbook read whole in the room it has by default.
TEST(RowStream, TheRoomOfASheetHeldWholeBoundsItsTreeNotItsXml) {
    TestRoot root;
    QTemporaryDir dir;
    const QByteArray values = worksheetOf(longRows(300));
    QByteArray between = rowOf(1, "<c><v>1</v></c>");
    for (int r = 2; between.size() < values.size() - 1000; ++r)
        between += rowOf(r, QByteArray("<c/>x").repeated(100));
    const QByteArray textBetween = worksheetOf(between);
    ASSERT_LT(textBetween.size(), values.size());
    const qsizetype room = 12 * values.size();
    const QString held = dir.filePath(QStringLiteral("valori.xlsx")), refused = dir.filePath(QStringLiteral("testo.xlsx"));
    writeXlsx(held, values, kShared);
    writeXlsx(refused, textBetween, kShared);
    {
        const StreamChunks chunks(4096, 0, -1, room);
        QString error;
        EXPECT_TRUE(workbook::Workbook::open(held, &error)) << error.toStdString();
        EXPECT_EQ(workbook::Workbook::open(refused, &error), nullptr);
        EXPECT_EQ(error, QStringLiteral("Il foglio \"Foglio1\" della cartella di lavoro %1 è troppo grande per essere tenuto intero in "
                                        "memoria: i suoi %2 byte di XML vi occuperebbero più dei %3 byte che vi può occupare un foglio")
                             .arg(refused)
                             .arg(textBetween.size())
                             .arg(room));
        EXPECT_TRUE(workbook::RowStream::open(refused, QStringLiteral("Foglio1"), &error)) << error.toStdString();
    }
    const StreamChunks chunks(4096, 0, -1, room, Room::StreamOnly);
    sameAsWhole(refused, true);
    sameAsWhole(held, true);
}

// A sheet whose tree would pass the room a sheet held whole may take is refused within that room, by the
// workbook read whole and by the stream that must hold it, without the process growing past some 300 MB:
// 12 MiB of text between empty cells, whose tree would take some 330 MB.
TEST(RowStream, ASheetWhoseTreeWouldPassItsRoomIsRefusedWithinIt) {
    TestRoot root;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("albero.xlsx"));
    qsizetype size = 0;
    {
        QByteArray rows = rowOf(1, "<c><v>1</v></c>");
        const QByteArray between = QByteArray("<c/>x").repeated(1000);
        for (int r = 2; rows.size() < (qsizetype(12) << 20); ++r)
            rows += rowOf(r, between);
        // The first row again at the end: the stream cannot read the sheet a row at a time.
        const QByteArray sheet = worksheetOf(rows + rowOf(1, "<c><v>2</v></c>"));
        size = sheet.size();
        writeXlsx(path, sheet, kShared);
    }
    const QString words = QStringLiteral("Il foglio \"Foglio1\" della cartella di lavoro %1 è troppo grande per essere tenuto intero in "
                                         "memoria: i suoi %2 byte di XML vi occuperebbero più dei %3 byte che vi può occupare un foglio")
                              .arg(path)
                              .arg(size)
                              .arg(qint64(256) << 20);
    QString error;
    {
        const Growth growth;
        EXPECT_EQ(workbook::Workbook::open(path, &error), nullptr);
        EXPECT_LT(growth.bytes(), qint64(300) << 20);
    }
    EXPECT_EQ(error, words);
    {
        const Growth growth;
        EXPECT_EQ(workbook::RowStream::open(path, QStringLiteral("Foglio1"), &error), nullptr);
        EXPECT_LT(growth.bytes(), qint64(300) << 20);
    }
    EXPECT_TRUE(error.startsWith(words + QStringLiteral(". Andrebbe tenuto intero"))) << error.toStdString();
}

namespace {

// Worksheets added to a package writeXlsx wrote, after its own, each under its name.
void addSheets(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& sheets) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &err);
    ASSERT_NE(z, nullptr);
    const auto entry = [z](const char* name) {
        zip_stat_t st;
        zip_file_t* f = zip_stat(z, name, 0, &st) == 0 ? zip_fopen(z, name, 0) : nullptr;
        QByteArray data(f ? qsizetype(st.size) : 0, '\0');
        if (f) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        return data;
    };
    QByteArray book = entry("xl/workbook.xml"), rels = entry("xl/_rels/workbook.xml.rels");
    std::vector<QByteArray> parts;
    for (const auto& [name, xml] : sheets) {
        const QByteArray n = QByteArray::number(parts.size() + 3);
        book.replace("</sheets>", "<sheet name=\"" + name + "\" sheetId=\"" + n + "\" r:id=\"rIdF" + n + "\"/></sheets>");
        rels.replace("</Relationships>", "<Relationship Id=\"rIdF" + n + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                                         "2006/relationships/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/></Relationships>");
        parts.push_back("xl/worksheets/sheet" + n + ".xml");
    }
    const auto put = [z](const QByteArray& name, const QByteArray& data) {
        zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t at = zip_name_locate(z, name.constData(), 0);
        ASSERT_GE(at >= 0 ? zip_file_replace(z, zip_uint64_t(at), s, 0) : zip_file_add(z, name.constData(), s, 0), 0);
    };
    put("xl/workbook.xml", book);
    put("xl/_rels/workbook.xml.rels", rels);
    for (size_t i = 0; i < parts.size(); ++i)
        put(parts[i], sheets[i].second);
    ASSERT_EQ(zip_close(z), 0);
}

// The least room of the sheets held whole in which the workbook read whole is opened: it is refused in
// one byte less.
qsizetype leastRoom(const QString& path) {
    qsizetype low = 0, high = qsizetype(64) << 20;
    while (high - low > 1) {
        const qsizetype mid = low + (high - low) / 2;
        const StreamChunks chunks(1024, 0, -1, mid);
        (workbook::Workbook::open(path) ? high : low) = mid;
    }
    return high;
}

}  // namespace

// A workbook of several large sheets is held one sheet at a time, by the workbook read whole and by the
// stream, in one room for all of them: what each reader holds whole at once never passes it. Both read
// the workbook in the least room its largest sheet needs alone, though no two of its sheets fit in it
// together: the workbook read whole reads every sheet in turn, letting each go for the next and reading
// it again when it comes back, and the stream gives each sheet as it does, letting the sheet asked for
// go while it holds another to check it, and taking it again after. In one byte less both refuse the
// workbook for its largest sheet, in the same words.
TEST(RowStream, AWorkbookOfSeveralLargeSheetsIsHeldOneSheetAtATimeByBothReaders) {
    TestRoot root;
    QTemporaryDir dir;
    QByteArray between;
    for (int r = 1; r <= 20; ++r)
        between += rowOf(r, "<c><v>" + QByteArray::number(r) + "</v></c>" + QByteArray("<c/>x").repeated(200));
    // The sheet asked for: rows going back, held whole by both readers. The largest: no rows' element,
    // held whole by the stream to check it, whichever sheet is asked for, after the first.
    const std::vector<std::pair<QByteArray, QByteArray>> sheets = {
        {"Foglio1", worksheetOf(longRows(300) + longRow(5))},
        {"Altro", "<?xml version=\"1.0\"?><foglio>" + longRows(450) + "</foglio>"},
        {"Terzo", worksheetOf(longRows(250))},
        {"Quarto", worksheetOf(between)},
    };
    std::vector<qsizetype> alone;
    for (const auto& [name, xml] : sheets) {
        const QString path = dir.filePath(QStringLiteral("solo.xlsx"));
        writeXlsx(path, xml, kShared);
        alone.push_back(leastRoom(path));
    }
    const qsizetype largest = alone[1];
    ASSERT_EQ(*std::max_element(alone.begin(), alone.end()), largest);
    ASSERT_GT(*std::min_element(alone.begin(), alone.end()) * 2, largest) << "two sheets fit in the room of the largest";

    // Opening on the last sheet: the stream asked for the first checks the largest after it.
    const QString path = dir.filePath(QStringLiteral("quattro.xlsx"));
    writeXlsx(path, sheets[0].second, kShared, false, sheets[1].second, 3);
    addSheets(path, {sheets[2], sheets[3]});
    const qsizetype room = leastRoom(path);
    EXPECT_EQ(room, largest);
    {
        const StreamChunks chunks(1024, 0, -1, room);
        QString error;
        workbook::takeMostHeld();
        heldmemory::ParserMemory parser;
        const auto whole = workbook::Workbook::open(path, &error);
        ASSERT_TRUE(whole) << error.toStdString();
        std::map<QString, QStringList> rows;
        for (int round = 0; round < 2; ++round)
            for (const auto& [name, xml] : sheets)
                rows[QString::fromLatin1(name)] = rowsOf(whole->sheet(QString::fromLatin1(name)));
        EXPECT_EQ(workbook::takeMostHeld(), room);
        EXPECT_LE(parser.takePeak(), room + heldmemory::kPassingTrees);
        EXPECT_EQ(rows[QStringLiteral("Foglio1")].size(), 300);
        EXPECT_EQ(rows[QStringLiteral("Quarto")].size(), 20);
        for (const auto& [name, xml] : sheets) {
            SCOPED_TRACE(name.toStdString());
            const auto stream = workbook::RowStream::open(path, QString::fromLatin1(name), &error);
            ASSERT_TRUE(stream) << error.toStdString();
            EXPECT_EQ(rowsOf(*stream), rows[QString::fromLatin1(name)]);
            EXPECT_TRUE(stream->finish()) << stream->error().toStdString();
            EXPECT_LE(workbook::takeMostHeld(), room);
            EXPECT_LE(parser.takePeak(), room + heldmemory::kPassingTrees);
        }
    }
    const StreamChunks chunks(1024, 0, -1, room - 1);
    const QString words = QStringLiteral("Il foglio \"Altro\" della cartella di lavoro %1 è troppo grande per essere tenuto intero in "
                                         "memoria: i suoi %2 byte di XML vi occuperebbero più dei %3 byte che vi può occupare un foglio");
    QString wholeError, error;
    EXPECT_EQ(workbook::Workbook::open(path, &wholeError), nullptr);
    EXPECT_EQ(wholeError, words.arg(path).arg(sheets[1].second.size()).arg(room - 1));
    for (const auto& [name, xml] : sheets) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(workbook::RowStream::open(path, QString::fromLatin1(name), &error), nullptr);
        EXPECT_TRUE(error.startsWith(wholeError + QStringLiteral(". Andrebbe tenuto intero"))) << error.toStdString();
    }
    EXPECT_LE(workbook::takeMostHeld(), room - 1);
}

namespace {

// Texts of one letter, as many as asked, "a" to "z" over and over.
QByteArray letters(int count) {
    QByteArray texts;
    for (int i = 0; i < count; ++i)
        texts.append("<si><t>").append(char('a' + i % 26)).append("</t></si>");
    return texts;
}

// What the process holds of a workbook opened whole, beside one of the same package without its texts;
// and, when asked, what the workbook counts of it in its room, beside the same.
qint64 heldWith(const QString& path, const QString& without, qint64* counted = nullptr) {
    qint64 held[2] = {}, counts[2] = {};
    const QString paths[2] = {path, without};
    for (int i = 0; i < 2; ++i) {
        workbook::takeMostHeld();
        const qint64 before = heldmemory::heapInUse();
        QString error;
        const auto wb = workbook::Workbook::open(paths[i], &error);
        EXPECT_TRUE(wb) << error.toStdString();
        held[i] = heldmemory::heapInUse() - before;
        counts[i] = workbook::takeMostHeld();
    }
    if (counted)
        *counted = counts[0] - counts[1];
    return held[0] - held[1];
}

// A text as long as asked, its number first: no two alike.
QByteArray numbered(int i, int length) {
    const QByteArray n = QByteArray::number(i) + '-';
    return n + QByteArray(length - n.size(), char('a' + i % 26));
}

// A text short enough to be shown whole, or its ends and its length.
QString shortly(const QString& s) {
    return s.size() <= 40 ? s : s.left(16) + QStringLiteral("...(%1)...").arg(s.size()) + s.right(16);
}

}  // namespace

// The shared texts are read a stretch of their XML at a time, wherever a stretch ends: every kind of text
// a part holds (runs, a text then runs, escapes, entities, CDATA, blanks kept, an empty one, a long one,
// phonetic guides left out, a comment between texts, a prefix) comes out as it is, by both readers,
// whatever the stretch.
TEST(RowStream, SharedTextsReadAStretchAtATimeGiveEveryText) {
    TestRoot root;
    QTemporaryDir dir;
    const QByteArray lunga = QByteArray("lunga ").repeated(500);
    const std::pair<QByteArray, QString> texts[] = {
        {"<si><t>PZ</t></si>", QStringLiteral("PZ")},
        {"<si><t>uno &amp; due</t></si>", QStringLiteral("uno & due")},
        {"<si><r><rPr><b/></rPr><t>ric</t></r><r><t>co</t></r></si>", QStringLiteral("ricco")},
        {"<si><t>8001</t><r><rPr><b/></rPr><t>234567890</t></r></si>", QStringLiteral("8001234567890")},
        {"<si><t>Perch\xc3\xa9_x000D_</t></si>", QStringLiteral("Perché\r")},
        {"<si/>", QString()},
        {"<!-- <si><t>no</t></si> --><si><t xml:space=\"preserve\">  </t></si>", QStringLiteral("  ")},
        {"<si><t>a</t><rPh sb=\"0\" eb=\"1\"><t>\xe3\x82\xa2</t></rPh></si>", QStringLiteral("a")},
        {"<x:si><x:t>prefisso</x:t></x:si>", QStringLiteral("prefisso")},
        {"<si><t><![CDATA[<dati> & </si>]]></t></si>", QStringLiteral("<dati> & </si>")},
        {"<si><t>" + lunga + "</t></si>", QString::fromLatin1(lunga)},
        {"<si><t>fine</t></si>", QStringLiteral("fine")},
    };
    QByteArray shared, rows;
    for (size_t i = 0; i < std::size(texts); ++i) {
        shared += texts[i].first;
        rows += rowOf(int(i) + 1, "<c t=\"s\"><v>" + QByteArray::number(qulonglong(i)) + "</v></c>");
    }
    const QString path = dir.filePath(QStringLiteral("testi.xlsx"));
    writeXlsx(path, worksheetOf(rows), shared);
    for (const qsizetype stretch : {qsizetype(0), qsizetype(1), qsizetype(40), qsizetype(1000)}) {
        SCOPED_TRACE(stretch);
        const StreamChunks chunks(stretch, 0);
        std::unique_ptr<workbook::Workbook> whole;
        ASSERT_TRUE(streamAsWhole(path, &whole));
        for (size_t i = 0; i < std::size(texts); ++i)
            EXPECT_EQ(whole->sheet(0)->value(int(i) + 1, 1), QVariant(texts[i].second)) << i;
    }
}

// The shared texts are held in blocks of a mebibyte, a text longer than that in a block of its own, and a
// block is cut to what it holds when the next text does not fit in the rest of it. At each block's edge,
// the last text of a block and the first of the next are read exactly, by both readers whatever the
// stretch: where texts fill a block to its last byte, where a block is cut short, where a text has a block
// of its own. What the workbook counts of the texts in its room is what the process holds of them,
// measured from outside: a block cut short counts as what it holds.
TEST(RowStream, SharedTextsAtTheEdgesOfTheirBlocksAreReadExactlyAndCountedAsHeld) {
    TestRoot root;
    QTemporaryDir dir;
    constexpr int kTextBlock = 1 << 20;
    struct Case {
        const char* what;
        std::vector<QByteArray> texts;
        std::vector<int> edges;  // the texts the sheet names, one a row
    };
    std::vector<Case> cases = {
        {"a block filled to its last byte", {}, {0, 1022, 1023, 1024, 1026}},
        {"a block cut short for a text longer than its rest", {}, {0, 499, 500, 501, 502}},
        {"a text longer than a block", {"a", "b", numbered(2, kTextBlock + 4321), "c", "d"}, {0, 1, 2, 3, 4}},
    };
    for (int i = 0; i < 1027; ++i)
        cases[0].texts.push_back(numbered(i, 1024));
    for (int i = 0; i < 500; ++i)
        cases[1].texts.push_back(numbered(i, 1000));
    cases[1].texts.push_back(numbered(500, 600000));
    cases[1].texts.push_back("e");
    cases[1].texts.push_back("f");
    // The first 1024 texts fill the first block to its last byte.
    qsizetype first = 0;
    for (int i = 0; i < 1024; ++i)
        first += cases[0].texts[size_t(i)].size();
    ASSERT_EQ(first, kTextBlock);

    const QString none = dir.filePath(QStringLiteral("nessun-testo.xlsx"));
    writeXlsx(none, worksheetOf({}), letters(3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray shared, rows;
        for (const QByteArray& text : c.texts)
            shared += "<si><t>" + text + "</t></si>";
        for (size_t k = 0; k < c.edges.size(); ++k)
            rows += rowOf(int(k) + 1, "<c t=\"s\"><v>" + QByteArray::number(c.edges[k]) + "</v></c>");
        const QString path = dir.filePath(QStringLiteral("bordi.xlsx")), textsOnly = dir.filePath(QStringLiteral("soli-testi.xlsx"));
        writeXlsx(path, worksheetOf(rows), shared);
        writeXlsx(textsOnly, worksheetOf({}), shared);
        for (const qsizetype stretch : {qsizetype(0), qsizetype(1), qsizetype(40), qsizetype(1000)}) {
            SCOPED_TRACE(stretch);
            const StreamChunks chunks(stretch, 0);
            QString error;
            const auto whole = workbook::Workbook::open(path, &error);
            ASSERT_TRUE(whole) << error.toStdString();
            const auto stream = workbook::RowStream::open(path, QStringLiteral("Foglio1"), &error);
            ASSERT_TRUE(stream) << error.toStdString();
            for (size_t k = 0; k < c.edges.size(); ++k) {
                const QString text = QString::fromLatin1(c.texts[size_t(c.edges[k])]);
                const QString read = whole->sheet(0)->value(int(k) + 1, 1).toString();
                QVariant streamed;
                QString shown;
                bool date = false;
                ASSERT_TRUE(stream->seek(int(k) + 1));
                EXPECT_TRUE(stream->cell(1, &streamed, &shown, &date));
                EXPECT_EQ(shortly(read), shortly(text)) << "text " << c.edges[k];
                EXPECT_EQ(shortly(streamed.toString()), shortly(text)) << "text " << c.edges[k];
                EXPECT_TRUE(read == text && streamed.toString() == text) << "text " << c.edges[k];
            }
            EXPECT_TRUE(stream->finish());
        }
        qint64 counted = 0;
        const qint64 held = heldWith(textsOnly, none, &counted);
        EXPECT_LE(std::abs(counted - held), qint64(16) << 10) << "counted " << counted << ", held " << held;
    }
}

// The shared texts are held in the room the sheets held whole are held in, a few bytes a text, by both
// readers: what the process holds of them, and the most the parser holds at once, measured from outside
// the readers' own sums, stay within it. The workbook read whole is opened in the least room its sheet and
// texts take together, and refused in one byte less in the words of a sheet too large; in less than its
// texts take, both readers refuse it for them, in one set of words.
TEST(RowStream, SharedTextsAreHeldWithinTheRoomOfTheWorkbook) {
    TestRoot root;
    QTemporaryDir dir;
    constexpr int kTexts = 300000;
    const QByteArray texts = letters(kTexts);
    const QByteArray sheet = worksheetOf(longRows(2000));
    const QString path = dir.filePath(QStringLiteral("testi.xlsx"));
    const QString textsOnly = dir.filePath(QStringLiteral("soli-testi.xlsx"));
    const QString none = dir.filePath(QStringLiteral("nessun-testo.xlsx"));
    writeXlsx(path, sheet, texts);
    writeXlsx(textsOnly, worksheetOf({}), texts);
    writeXlsx(none, worksheetOf({}), letters(3));

    qint64 textsHeld = 0;
    {
        const StreamChunks chunks(1024, 0, 0, qsizetype(64) << 20);
        textsHeld = heldWith(textsOnly, none);
    }
    EXPECT_GT(textsHeld, kTexts);
    EXPECT_LT(textsHeld, qint64(kTexts) * 8);

    const qsizetype room = leastRoom(path);
    EXPECT_GE(room, textsHeld);
    QStringList rows;
    {
        const StreamChunks chunks(1024, 0, 0, room);
        QString error;
        heldmemory::ParserMemory parser;
        const auto whole = workbook::Workbook::open(path, &error);
        ASSERT_TRUE(whole) << error.toStdString();
        rows = rowsOf(whole->sheet(0));
        EXPECT_LE(parser.takePeak() + textsHeld, room + heldmemory::kPassingTrees);
        // The stream holds no sheet whole here: the texts, and a stretch at a time.
        const qint64 before = heldmemory::heapInUse();
        const auto stream = workbook::RowStream::open(path, QStringLiteral("Foglio1"), &error);
        ASSERT_TRUE(stream) << error.toStdString();
        EXPECT_LE(heldmemory::heapInUse() - before, room);
        EXPECT_EQ(rowsOf(*stream), rows);
        EXPECT_TRUE(stream->finish());
        EXPECT_LE(parser.takePeak(), heldmemory::kPassingTrees);
    }
    EXPECT_EQ(rows.size(), 2000);
    const StreamChunks chunks(1024, 0, 0, room - 1);
    QString error;
    EXPECT_EQ(workbook::Workbook::open(path, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("Il foglio \"Foglio1\" della cartella di lavoro %1 è troppo grande per essere tenuto intero in memoria: "
                                    "i suoi %2 byte di XML vi occuperebbero più dei %3 byte che vi può occupare un foglio")
                         .arg(path)
                         .arg(sheet.size())
                         .arg(room - 1));

    const qsizetype less = qsizetype(textsHeld / 2);
    const StreamChunks fewer(1024, 0, 0, less);
    const QString words = QStringLiteral("I testi condivisi della cartella di lavoro %1 sono troppo grandi per essere tenuti in memoria: "
                                         "i loro %2 byte di XML vi occuperebbero più dei %3 byte che vi può occupare la cartella")
                              .arg(path)
                              .arg(texts.size() + 98)
                              .arg(less);
    const qint64 before = heldmemory::heapInUse();
    EXPECT_EQ(workbook::Workbook::open(path, &error), nullptr);
    EXPECT_EQ(error, words);
    EXPECT_EQ(workbook::RowStream::open(path, QStringLiteral("Foglio1"), &error), nullptr);
    EXPECT_EQ(error, words);
    EXPECT_LE(heldmemory::heapInUse() - before, qint64(64) << 10);
}

// One text longer than a quarter of the room is held several times over while it is read (its XML, the
// copy parsed, the text made of it): it is refused as too large before those copies pass the room, by both
// readers alike, where a text well within the room is read.
TEST(RowStream, OneSharedTextTooLongForTheRoomIsRefusedBeforeItIsHeld) {
    TestRoot root;
    QTemporaryDir dir;
    // The long text first, and the two short ones the rows name as well.
    const auto oneText = [](int letters) { return "<si><t>" + QByteArray(letters, 'a') + "</t></si><si><t>b</t></si><si><t>c</t></si>"; };
    const QByteArray sheet = worksheetOf(longRows(3));
    const QString longOne = dir.filePath(QStringLiteral("lungo.xlsx")), shortOne = dir.filePath(QStringLiteral("corto.xlsx"));
    writeXlsx(longOne, sheet, oneText(100000));
    writeXlsx(shortOne, sheet, oneText(20000));
    constexpr qsizetype kRoom = qsizetype(256) << 10;
    const StreamChunks chunks(1024, 0, 0, kRoom);
    QString error;
    const auto whole = workbook::Workbook::open(shortOne, &error);
    ASSERT_TRUE(whole) << error.toStdString();
    const auto stream = workbook::RowStream::open(shortOne, QStringLiteral("Foglio1"), &error);
    ASSERT_TRUE(stream) << error.toStdString();
    EXPECT_EQ(rowsOf(*stream), rowsOf(whole->sheet(0)));
    EXPECT_TRUE(stream->finish());

    const QString words = QStringLiteral("I testi condivisi della cartella di lavoro %1 sono troppo grandi per essere tenuti in memoria: "
                                         "i loro %2 byte di XML vi occuperebbero più dei %3 byte che vi può occupare la cartella")
                              .arg(longOne)
                              .arg(oneText(100000).size() + 98)
                              .arg(kRoom);
    EXPECT_EQ(workbook::Workbook::open(longOne, &error), nullptr);
    EXPECT_EQ(error, words);
    EXPECT_EQ(workbook::RowStream::open(longOne, QStringLiteral("Foglio1"), &error), nullptr);
    EXPECT_EQ(error, words);
}
