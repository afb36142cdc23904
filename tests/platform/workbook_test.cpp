/*
 * Exercises workbook::Workbook, its Sheet objects and workbook::RowStream through whole round
 * trips: zip packages are built in memory as name-to-bytes maps, written with libzip into a
 * QTemporaryDir, opened, changed with setValue, saved with save or saveAs, then unpacked again to
 * compare bytes, parsed with pugixml, or reopened. Most packages start either from
 * templateEntries, a hand-written two-sheet workbook with styles, shared strings and a formula
 * chain, or from the parts a fresh Workbook::create saves, with one sheet replaced. Tests that
 * touch size limits change the "limiti/cartella_byte" setting inside a TestRoot, and tests of the
 * temporary folder change TMPDIR and put it back before checking.
 */
#include "platform/workbook.h"
#include "import/import.h"
#include "platform/codec.h"
#include "platform/settings.h"
#include "heldmemory.h"
#include "support/biffbook.h"
#include "support/testenv.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <map>

using workbook::Sheet;
using workbook::Workbook;

namespace {

using Entries = std::map<QByteArray, QByteArray>;

// Writes each map entry into a new zip at out, replacing any file already there. Because Entries
// is a std::map, parts are added in byte order of their names. zip_source_buffer gets freep 0, so
// libzip does not own the bytes and reads them only at zip_close; the caller's map must outlive
// the call, which it does since it is passed by reference. ASSERT_* here returns only from this
// helper, so a caller keeps running after a failed write.
void writeZip(const QString& out, const Entries& entries)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(out).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        ASSERT_GE(zip_file_add(z, name.constData(), s, 0), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// Gives every entry of the zip at path by name, each read whole into a buffer of the size
// zip_stat_index reports. A file that does not open gives an empty map, so a later at() on it
// throws rather than comparing garbage.
Entries readZip(const QString& path)
{
    Entries out;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        out[QByteArray(st.name)] = data;
    }
    // zip_discard closes the archive without writing anything back, so reading a saved output
    // leaves it as it is.
    zip_discard(z);
    return out;
}

// Prefix of every hand-written part; tests that compare saved parts byte for byte rely on this
// exact declaration and its newline coming back unchanged.
const char* const kHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                          "\n";

// The parts of a new empty workbook saved at path, for a test to change and write back.
Entries emptyWorkbookParts(const QString& path)
{
    // Saving a fresh workbook first gives the content types and relationships the library itself
    // writes, so callers only swap the parts a test is about. EXPECT and not ASSERT, since a
    // function returning a value cannot hold an ASSERT.
    auto wb = Workbook::create();
    EXPECT_EQ(wb->saveAs(path), QString());
    return readZip(path);
}

// A template as the spreadsheet program saves one: two sheets, shared strings, styles with a bold
// font and number formats, a formula with its calculation chain and a picture.
Entries templateEntries()
{
    Entries e;
    // Every part is declared by override, calcChain included;
    // OverwrittenFormulaDropsTheCalculationChain expects that override to vanish when the chain
    // goes.
    e["[Content_Types].xml"] = QByteArray(kHead) +
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
        R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
        R"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
        R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
        R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
        R"(<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>)"
        R"(</Types>)";
    e["_rels/.rels"] = QByteArray(kHead) +
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
        R"(</Relationships>)";
    // activeTab="0" makes Foglio1 the active sheet, and the sheet order here is what sheetNames()
    // and sheet(int) follow.
    e["xl/workbook.xml"] = QByteArray(kHead) +
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<bookViews><workbookView activeTab="0"/></bookViews>)"
        R"(<sheets><sheet name="Foglio1" sheetId="1" r:id="rId1"/><sheet name="Note" sheetId="2" r:id="rId2"/></sheets></workbook>)";
    // The second sheet's target is absolute while the first is relative, so opening must resolve
    // both forms; rId5 links the calculation chain.
    e["xl/_rels/workbook.xml.rels"] = QByteArray(kHead) +
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>)"
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
        R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
        R"(<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/>)"
        R"(</Relationships>)";
    // Tests refer to cells by these cellXfs indexes: 0 plain, 1 the bold second font, 2 the custom
    // code 164 dd/mm/yyyy that marks a date, 3 the code 165 of thirteen zeros that keeps
    // 8001234567890 written out whole, 4 the built-in format 4 shown as "1.234,50".
    e["xl/styles.xml"] = QByteArray(kHead) +
        R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<numFmts count="2"><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/><numFmt numFmtId="165" formatCode="0000000000000"/></numFmts>)"
        R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="14"/><name val="Calibri"/></font></fonts>)"
        R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
        R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
        R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
        R"(<cellXfs count="5"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
        R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)"
        R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
        R"(<xf numFmtId="165" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
        R"(<xf numFmtId="4" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>)"
        R"(</styleSheet>)";
    // Index 0 is plain, index 1 a rich text of two runs that reads as their joined text, index 2
    // ends in the escape for a carriage return; sheet1's first row uses 0, 1 and 2 in that order.
    e["xl/sharedStrings.xml"] = QByteArray(kHead) +
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">)"
        R"(<si><t>CODICE</t></si><si><r><rPr><b/></rPr><t>Prezzo </t></r><r><t xml:space="preserve">unitario</t></r></si>)"
        R"(<si><t>Perché_x000D_</t></si></sst>)";
    // One cell of each kind: shared strings, a plain number, a date by style 2, a long number by
    // style 3, a formula with cached value 7, an inline string, a boolean, a text formula, a
    // number in style 4, a styled but empty A5 and an error in H8. Rows 3, 4, 6 and 7 are missing,
    // so the last row is 8 and the last column H, 8.
    e["xl/worksheets/sheet1.xml"] = QByteArray(kHead) +
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<dimension ref="A1:H8"/><sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/>)"
        R"(<cols><col min="1" max="1" width="20" customWidth="1"/></cols><sheetData>)"
        R"(<row r="1" spans="1:3"><c r="A1" s="1" t="s"><v>0</v></c><c r="B1" s="1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>)"
        R"(<row r="2" spans="1:8"><c r="A2"><v>3.5</v></c><c r="B2" s="2"><v>45000</v></c><c r="C2" s="3"><v>8001234567890</v></c>)"
        R"(<c r="D2"><f>A2*2</f><v>7</v></c><c r="E2" t="inlineStr"><is><t>in linea</t></is></c><c r="F2" t="b"><v>1</v></c>)"
        R"(<c r="G2" t="str"><f>"ab"&amp;"c"</f><v>abc</v></c><c r="H2" s="4"><v>1234.5</v></c></row>)"
        R"(<row r="5"><c r="A5" s="1"/><c r="C5"><v>-2</v></c></row>)"
        R"(<row r="8"><c r="H8" t="e"><v>#N/A</v></c></row>)"
        R"(</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><drawing r:id="rId1"/></worksheet>)";
    e["xl/worksheets/_rels/sheet1.xml.rels"] = QByteArray(kHead) +
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" Target="../drawings/drawing1.xml"/>)"
        R"(</Relationships>)";
    // The drawing and the picture are never read for values;
    // WritingFromTemplateKeepsEverythingElse expects both back byte for byte after a save.
    e["xl/drawings/drawing1.xml"] = QByteArray(kHead) + R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"/>)";
    e["xl/media/image1.png"] = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    e["xl/worksheets/sheet2.xml"] = QByteArray(kHead) +
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>nota</t></is></c><c r="B1"><v>42</v></c></row></sheetData></worksheet>)";
    // D2 and G2 are the two formula cells of sheet1, so overwriting either makes this chain
    // describe a cell that no longer holds a formula.
    e["xl/calcChain.xml"] = QByteArray(kHead) +
        R"(<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="D2" i="1"/><c r="G2"/></calcChain>)";
    return e;
}

// The file lives in dir, so it goes when dir does; callers keep dir alive while the workbook is
// open.
QString makeTemplate(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("origine.xlsx"));
    writeZip(path, templateEntries());
    return path;
}

// An unreadable or missing file gives empty bytes, which compare unequal to any expected content
// rather than failing the test outright.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// The template read back cell by cell, by value, by date flag and by the text the sheet shows.
TEST(Workbook, ReadsEveryKindOfCell)
{
    QTemporaryDir dir;
    QString error;
    auto wb = Workbook::open(makeTemplate(dir), &error);
    ASSERT_TRUE(wb) << error.toStdString();
    EXPECT_EQ(wb->sheetNames(), (QStringList{QStringLiteral("Foglio1"), QStringLiteral("Note")}));
    // Lookup by name ignores case: "foglio1" finds the sheet named "Foglio1"; an unknown name
    // gives nullptr, checked below.
    Sheet* s = wb->sheet(QStringLiteral("foglio1"));
    ASSERT_TRUE(s);
    EXPECT_EQ(wb->activeSheet(), s);
    EXPECT_EQ(wb->sheet(QStringLiteral("Foglio2")), nullptr);

    EXPECT_EQ(s->value(1, 1), QVariant(QStringLiteral("CODICE")));
    EXPECT_EQ(s->value(1, 2), QVariant(QStringLiteral("Prezzo unitario")));  // rich text runs joined
    // The "_x000D_" in the third shared string decodes to a carriage return at the end of the
    // text.
    EXPECT_EQ(s->value(1, 3), QVariant(QStringLiteral("Perché\r")));
    EXPECT_EQ(s->value(2, 1).typeId(), QMetaType::Double);
    EXPECT_EQ(s->value(2, 1).toDouble(), 3.5);
    EXPECT_TRUE(s->isDate(2, 2));
    EXPECT_FALSE(s->isDate(2, 1));
    // B2 is 45000 in style 2, whose code has day, month and year, so it is a date; serial 45000 is
    // 15 March 2023 (see SerialDates).
    EXPECT_EQ(wb->toDate(s->value(2, 2).toDouble()), QDate(2023, 3, 15));
    EXPECT_EQ(s->value(2, 3).toDouble(), 8001234567890.0);
    EXPECT_EQ(s->value(2, 4).toDouble(), 7.0);  // a formula's last computed value
    EXPECT_EQ(s->value(2, 5), QVariant(QStringLiteral("in linea")));
    EXPECT_EQ(s->value(2, 6), QVariant(true));
    EXPECT_EQ(s->value(2, 7), QVariant(QStringLiteral("abc")));
    EXPECT_EQ(s->value(8, 8), QVariant(QStringLiteral("#N/A")));
    // A5 has a style and no <v>, so it holds no value, while lastRow and lastColumn come from H8,
    // the error cell, as row 8 and column 8.
    EXPECT_FALSE(s->value(5, 1).isValid());  // styled but empty
    EXPECT_TRUE(s->isEmpty(3, 1));
    EXPECT_EQ(s->lastRow(), 8);
    EXPECT_EQ(s->lastColumn(), 8);

    // What the spreadsheet program would show.
    EXPECT_EQ(s->text(2, 1), QStringLiteral("3,5"));
    EXPECT_EQ(s->text(2, 2), QStringLiteral("15/03/2023"));
    EXPECT_EQ(s->text(2, 3), QStringLiteral("8001234567890"));
    EXPECT_EQ(s->text(2, 8), QStringLiteral("1.234,50"));
    EXPECT_EQ(s->text(5, 3), QStringLiteral("-2"));
    EXPECT_EQ(s->text(2, 6), QStringLiteral("VERO"));
    // A cell with nothing in it shows an empty string, not "0".
    EXPECT_EQ(s->text(3, 3), QString());

    // sheet(int) counts from zero, so 1 is the second sheet, "Note".
    Sheet* note = wb->sheet(1);
    EXPECT_EQ(note->value(1, 1), QVariant(QStringLiteral("nota")));
    EXPECT_EQ(note->value(1, 2).toDouble(), 42.0);
}

// Filling the template and saving under another name must leave the template's bytes alone and
// every part but the changed sheet as it was, apart from the recalculation mark in the workbook
// part.
TEST(Workbook, WritingFromTemplateKeepsEverythingElse)
{
    QTemporaryDir dir;
    const QString origin = makeTemplate(dir);
    const QByteArray originBytes = readAll(origin);
    auto wb = Workbook::open(origin);
    ASSERT_TRUE(wb);
    Sheet* s = wb->sheet(QStringLiteral("Foglio1"));
    // A1 held shared string 0 in bold style 1; overwriting keeps s="1", checked on the saved XML
    // below.
    ASSERT_TRUE(s->setValue(1, 1, QStringLiteral("ARTICOLO")));  // over a shared string, keeps bold
    ASSERT_TRUE(s->setValue(12, 3, 4));
    // A text made of digits stays text; setValue does not turn "00123" into 123.
    ASSERT_TRUE(s->setValue(12, 1, QStringLiteral("00123")));  // text stays text
    ASSERT_TRUE(s->setValue(10, 2, 2.25));
    ASSERT_TRUE(s->setValue(2, 2, QDate(2024, 6, 15)));  // keeps its date format
    // Column 20 is T; with row 12 the highest row set, the dimension must grow to A1:T12.
    ASSERT_TRUE(s->setValue(1, 20, QStringLiteral(" spazi ")));
    ASSERT_TRUE(s->setValue(2, 5, QVariant()));  // emptied
    const QString out = dir.filePath(QStringLiteral("000052ordexc.xlsx"));
    ASSERT_EQ(wb->saveAs(out), QString());
    EXPECT_EQ(wb->path(), out);
    EXPECT_EQ(readAll(origin), originBytes);  // the template is never written

    const Entries before = templateEntries();
    const Entries after = readZip(out);
    // The same count of parts means the save added none: the new texts go inline into the sheet,
    // so sharedStrings.xml stays as it was.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, data] : before) {
        ASSERT_TRUE(after.count(name)) << name.constData();
        // The workbook part is marked for its formulas to be computed again (see
        // SavingCellsOfAWorkbookWithFormulasHasThemComputedOnOpening), and is otherwise as it was.
        QByteArray saved = after.at(name);
        // The mark must appear exactly once; taking it out must give back the template's workbook
        // part unchanged.
        if (name == "xl/workbook.xml") {
            const QByteArray mark = R"(<calcPr fullCalcOnLoad="1"/>)";
            EXPECT_EQ(saved.count(mark), 1);
            saved.replace(mark, "");
        }
        // Sheet1 is rewritten, so it is checked by structure below instead of by bytes.
        if (name != "xl/worksheets/sheet1.xml") {
            EXPECT_EQ(saved, data) << name.constData();
        }
    }

    // The rewritten sheet keeps its rows and cells in order, its styles, its other elements.
    pugi::xml_document doc;
    const QByteArray sheetXml = after.at("xl/worksheets/sheet1.xml");
    ASSERT_TRUE(doc.load_buffer(sheetXml.constData(), size_t(sheetXml.size())));
    const pugi::xml_node root = doc.document_element();
    EXPECT_TRUE(root.child("drawing"));
    EXPECT_TRUE(root.child("cols"));
    // The dimension is recomputed from the cells now present, not kept as the template's A1:H8.
    EXPECT_STREQ(root.child("dimension").attribute("ref").value(), "A1:T12");
    int lastRow = 0;
    // Each row number must be higher than the one before: rows added as 12 and 10 go after the
    // template's rows in number order.
    for (pugi::xml_node row : root.child("sheetData").children("row")) {
        EXPECT_GT(row.attribute("r").as_int(), lastRow);
        lastRow = row.attribute("r").as_int();
    }
    EXPECT_EQ(lastRow, 12);
    // Row 12 was set C first and A second, yet A12 comes first: cells are written in column order
    // within a row.
    EXPECT_STREQ(root.child("sheetData").find_child_by_attribute("row", "r", "12").first_child().attribute("r").value(), "A12");
    EXPECT_STREQ(root.child("sheetData").first_child().find_child_by_attribute("c", "r", "A1").attribute("s").value(), "1");

    auto back = Workbook::open(out);
    ASSERT_TRUE(back);
    Sheet* b = back->sheet(QStringLiteral("Foglio1"));
    EXPECT_EQ(b->value(1, 1), QVariant(QStringLiteral("ARTICOLO")));
    EXPECT_EQ(b->value(1, 2), QVariant(QStringLiteral("Prezzo unitario")));
    EXPECT_EQ(b->value(12, 3).typeId(), QMetaType::Double);
    EXPECT_EQ(b->value(12, 3).toDouble(), 4.0);
    EXPECT_EQ(b->value(12, 1), QVariant(QStringLiteral("00123")));
    EXPECT_EQ(b->value(10, 2).toDouble(), 2.25);
    EXPECT_EQ(b->text(2, 2), QStringLiteral("15/06/2024"));
    EXPECT_EQ(b->value(1, 20), QVariant(QStringLiteral(" spazi ")));
    EXPECT_FALSE(b->value(2, 5).isValid());
    EXPECT_EQ(b->value(2, 4).toDouble(), 7.0);
    EXPECT_EQ(b->text(2, 3), QStringLiteral("8001234567890"));
    EXPECT_EQ(back->sheet(QStringLiteral("Note"))->value(1, 2).toDouble(), 42.0);
}

// Replacing the formula in D2 with a number leaves the calculation chain listing a cell without a
// formula, so the save drops the chain part, its relationship and its content type together,
// leaves the styles part as it was, and keeps G2's cached "abc".
TEST(Workbook, OverwrittenFormulaDropsTheCalculationChain)
{
    QTemporaryDir dir;
    auto wb = Workbook::open(makeTemplate(dir));
    ASSERT_TRUE(wb);
    ASSERT_TRUE(wb->sheet(0)->setValue(2, 4, 10));
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    ASSERT_EQ(wb->saveAs(out), QString());
    const Entries after = readZip(out);
    EXPECT_EQ(after.count("xl/calcChain.xml"), 0u);
    EXPECT_FALSE(after.at("xl/_rels/workbook.xml.rels").contains("calcChain"));
    EXPECT_FALSE(after.at("[Content_Types].xml").contains("calcChain"));
    EXPECT_EQ(after.at("xl/styles.xml"), templateEntries().at("xl/styles.xml"));
    auto back = Workbook::open(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sheet(0)->value(2, 4).toDouble(), 10.0);
    EXPECT_EQ(back->sheet(0)->value(2, 7), QVariant(QStringLiteral("abc")));
}

// A new workbook saved as .xlsx and as text, the format picked from the extension without regard
// to case unless one is asked for.
TEST(Workbook, NewWorkbookSavedAsXlsxAndAsCsv)
{
    QTemporaryDir dir;
    auto wb = Workbook::create();
    // create() starts with one sheet named "Foglio1" and no path until a save gives it one.
    EXPECT_EQ(wb->sheetNames(), QStringList{QStringLiteral("Foglio1")});
    EXPECT_TRUE(wb->path().isEmpty());
    Sheet* s = wb->sheet(QStringLiteral("Foglio1"));
    EXPECT_EQ(s->lastRow(), 0);
    s->setValue(1, 1, QStringLiteral("ORDINE NORMALE DEL  15/06/24"));
    s->setValue(3, 1, QStringLiteral("CODICE"));
    s->setValue(3, 2, QStringLiteral("DESCRIZIONE; \"SPECIALE\""));
    s->setValue(4, 1, 1234);
    s->setValue(4, 2, QStringLiteral("CAFFÈ €"));
    s->setValue(4, 4, 2.5);
    s->setValue(4, 8, 3);
    // Row 0 and column 16385 lie outside a sheet (the last column is 16384, XFD) and are refused.
    EXPECT_FALSE(s->setValue(0, 1, 1));
    EXPECT_FALSE(s->setValue(1, 16385, 1));

    const QString xlsx = dir.filePath(QStringLiteral("nuovo.xlsx"));
    ASSERT_EQ(wb->saveAs(xlsx), QString());
    const QString csv = dir.filePath(QStringLiteral("ordine.CSV"));
    ASSERT_EQ(wb->saveAs(csv), QString());
    // A successful saveAs moves the workbook's path to the new file, so a later save() writes
    // there.
    EXPECT_EQ(wb->path(), csv);
    // The text has semicolons between fields and CRLF after each row; a field holding ";" or a
    // quote is quoted with inner quotes doubled, 2.5 is written "2,5", the empty row 2 is a bare
    // line end, and row 4 stops at its last cell in column 8, seven separators after "1234".
    const QByteArray expected = codec::encode(QStringLiteral(
        "ORDINE NORMALE DEL  15/06/24\r\n"
        "\r\n"
        "CODICE;\"DESCRIZIONE; \"\"SPECIALE\"\"\"\r\n"
        "1234;CAFFÈ €;;2,5;;;;3\r\n"));
    EXPECT_EQ(readAll(csv), expected);

    // Asked for a workbook, a ".CSV" name still gets one; asked for text, any name gets text.
    const QString wbCsv = dir.filePath(QStringLiteral("cartella.CSV"));
    // An explicit Format wins over the name: the ".CSV" file gets a zip package, whose bytes start
    // with "PK".
    ASSERT_EQ(wb->saveAs(wbCsv, Workbook::Format::Xlsx), QString());
    EXPECT_TRUE(readAll(wbCsv).startsWith("PK"));
    const QString textXlsx = dir.filePath(QStringLiteral("testo.xlsx"));
    ASSERT_EQ(wb->saveAs(textXlsx, Workbook::Format::Csv), QString());
    EXPECT_EQ(readAll(textXlsx), expected);
    ASSERT_EQ(wb->saveAs(csv), QString());

    auto x = Workbook::open(xlsx);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->sheetNames(), QStringList{QStringLiteral("Foglio1")});
    EXPECT_EQ(x->sheet(0)->value(4, 2), QVariant(QStringLiteral("CAFFÈ €")));
    EXPECT_EQ(x->sheet(0)->value(4, 4).toDouble(), 2.5);

    // A later build reopens the text file, changes it and saves it again under its own name.
    auto c = Workbook::open(csv);
    ASSERT_TRUE(c);
    Sheet* cs = c->sheet(QStringLiteral("Foglio1"));
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->value(3, 2), QVariant(QStringLiteral("DESCRIZIONE; \"SPECIALE\"")));
    EXPECT_EQ(cs->value(4, 4).toDouble(), 2.5);
    // Reading the text back, "1234" becomes a double and "2,5" becomes 2.5, while the quoted field
    // loses its quoting.
    EXPECT_EQ(cs->value(4, 1).typeId(), QMetaType::Double);
    EXPECT_EQ(cs->value(4, 2), QVariant(QStringLiteral("CAFFÈ €")));
    cs->setValue(4, 8, QVariant());
    cs->setValue(1, 1, QString());
    ASSERT_EQ(c->save(), QString());
    // Emptying H4 and A1 and saving to the file's own name: row 1 is a bare line end and row 4 now
    // ends at its last remaining cell, 2,5, with no trailing separators.
    EXPECT_EQ(readAll(csv), codec::encode(QStringLiteral(
        "\r\n"
        "\r\n"
        "CODICE;\"DESCRIZIONE; \"\"SPECIALE\"\"\"\r\n"
        "1234;CAFFÈ €;;2,5\r\n")));
}

// A save writes the changed cells into the worksheet as read: rows and cells that did not change stay as
// they were (unnumbered ones too), a changed cell keeps its other attributes and extensions, new rows and
// cells go where their numbers put them, an emptied cell keeps its style or goes.
TEST(Workbook, ChangedCellsGoIntoTheWorksheetAsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefisso.xlsx"));
    // A sheet with an x: prefix, an unnumbered first row, an unnumbered first cell and a cell with
    // extra attributes and an extension list, to see which parts of it a save touches.
    Entries e = emptyWorkbookParts(path);
    e["xl/worksheets/sheet1.xml"] = QByteArray(kHead) +
        R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
        R"(<x:row spans="1:2"><x:c><x:v>1</x:v></x:c><x:c s="0" ph="1" t="s"><x:v>0</x:v><x:extLst><x:ext uri="u"/></x:extLst></x:c></x:row>)"
        R"(<x:row r="3" spans="1:3"><x:c r="A3" s="0"><x:v>4</x:v></x:c><x:c r="C3"><x:v>5</x:v></x:c><x:extLst/></x:row>)"
        R"(<x:row><x:c r="B4"><x:v>6</x:v></x:c></x:row>)"
        R"(</x:sheetData></x:worksheet>)";
    e["xl/sharedStrings.xml"] = QByteArray(kHead) + R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>uno</t></si></sst>)";
    // The fresh workbook has no shared strings, so a relationship to the added part is spliced in
    // before the closing tag, under an id of its own.
    e["xl/_rels/workbook.xml.rels"].replace("</Relationships>",
        R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)");
    writeZip(path, e);

    auto wb = Workbook::open(path);
    ASSERT_TRUE(wb);
    Sheet* s = wb->sheet(0);
    ASSERT_EQ(s->value(1, 2), QVariant(QStringLiteral("uno")));
    // B1 held shared string "uno"; setting it writes an inline text but keeps s, ph and extLst,
    // and the cell gains r="B1".
    ASSERT_TRUE(s->setValue(1, 2, QStringLiteral("due")));
    ASSERT_TRUE(s->setValue(1, 3, 7));
    // Row 2 does not exist yet; it is created between rows 1 and 3, and the date cell gets a style
    // (1 in the expected XML) so it reads back as a date.
    ASSERT_TRUE(s->setValue(2, 1, QDate(2024, 6, 15)));
    // A3 had s="0": emptying it keeps the styled cell as an empty element rather than removing it.
    ASSERT_TRUE(s->setValue(3, 1, QVariant()));
    ASSERT_TRUE(s->setValue(3, 2, 8));
    ASSERT_TRUE(s->setValue(3, 5, 9));
    // Set and emptied again before the save, rows 6 and 7 end up with no cell and so are not
    // written at all.
    ASSERT_TRUE(s->setValue(6, 1, QStringLiteral("tolto")));
    ASSERT_TRUE(s->setValue(6, 1, QVariant()));
    ASSERT_TRUE(s->setValue(7, 2, 3));
    ASSERT_TRUE(s->setValue(7, 2, QString()));
    const QString out = dir.filePath(QStringLiteral("salvato.xlsx"));
    ASSERT_EQ(wb->saveAs(out), QString());

    const QByteArray xml = readZip(out).at("xl/worksheets/sheet1.xml");
    const qsizetype from = xml.indexOf("<x:sheetData>");
    ASSERT_GE(from, 0);
    // 14 is the length of "</x:sheetData>", so the slice runs from the opening tag through the
    // closing one. Changed rows gain their r attribute and lose spans; the untouched unnumbered
    // row 4 and the unnumbered A1 stay as they were, and the row's extLst stays after its cells.
    EXPECT_EQ(xml.mid(from, xml.indexOf("</x:sheetData>") + 14 - from),
              QByteArray(R"(<x:sheetData>)"
                         R"(<x:row r="1"><x:c><x:v>1</x:v></x:c>)"
                         R"(<x:c r="B1" s="0" ph="1" t="inlineStr"><x:is><x:t>due</x:t></x:is><x:extLst><x:ext uri="u"/></x:extLst></x:c>)"
                         R"(<x:c r="C1"><x:v>7</x:v></x:c></x:row>)"
                         R"(<x:row r="2"><x:c r="A2" s="1"><x:v>45458</x:v></x:c></x:row>)"
                         R"(<x:row r="3"><x:c r="A3" s="0"/><x:c r="B3"><x:v>8</x:v></x:c><x:c r="C3"><x:v>5</x:v></x:c>)"
                         R"(<x:c r="E3"><x:v>9</x:v></x:c><x:extLst/></x:row>)"
                         R"(<x:row><x:c r="B4"><x:v>6</x:v></x:c></x:row>)"
                         R"(</x:sheetData>)"));

    auto back = Workbook::open(out);
    ASSERT_TRUE(back);
    Sheet* b = back->sheet(0);
    EXPECT_EQ(b->value(1, 1).toDouble(), 1.0);
    EXPECT_EQ(b->value(1, 2), QVariant(QStringLiteral("due")));
    EXPECT_EQ(b->text(2, 1), QStringLiteral("15/06/2024"));
    EXPECT_FALSE(b->value(3, 1).isValid());
    EXPECT_EQ(b->value(3, 2).toDouble(), 8.0);
    EXPECT_EQ(b->value(3, 5).toDouble(), 9.0);
    EXPECT_EQ(b->value(4, 2).toDouble(), 6.0);
    EXPECT_EQ(b->lastRow(), 4);
}

// A row's cells are read when the row is asked for: rows out of order, a row given twice and cells
// without references read as they did when every cell was read at opening.
TEST(Workbook, RowsOutOfOrderOrGivenTwiceReadTheSame)
{
    // Row 3 comes first and row 1 appears twice; values read must match what reading the whole
    // sheet at once would give.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("disordine.xlsx"));
    Entries e = emptyWorkbookParts(path);
    e["xl/worksheets/sheet1.xml"] = QByteArray(kHead) +
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="3"><c r="B3"><v>32</v></c></row>)"
        R"(<row r="1"><c><v>11</v></c><c><v>12</v></c><c r="E1"><v> </v></c></row>)"
        R"(<row r="2"><c r="D2" t="inlineStr"><is><t>due</t></is></c></row>)"
        R"(<row r="1"><c r="B1"><v>99</v></c><c r="C1"><v>13</v></c></row>)"
        R"(</sheetData></worksheet>)";
    writeZip(path, e);
    auto wb = Workbook::open(path);
    ASSERT_TRUE(wb);
    Sheet* s = wb->sheet(0);
    EXPECT_EQ(s->lastRow(), 3);
    // E1 holds only a space in <v>, which is no number and so no value; the widest column with a
    // value is D, from D2.
    EXPECT_EQ(s->lastColumn(), 4);  // a blank number is no value
    EXPECT_EQ(s->value(3, 2).toDouble(), 32.0);
    EXPECT_EQ(s->value(1, 1).toDouble(), 11.0);
    // Row 1's second copy gives B1 99, replacing 12 from the first copy, while A1 from the first
    // copy and C1 from the second both stay.
    EXPECT_EQ(s->value(1, 2).toDouble(), 99.0);  // the later of two cells at one place
    EXPECT_EQ(s->value(1, 3).toDouble(), 13.0);
    EXPECT_FALSE(s->value(1, 5).isValid());
    EXPECT_EQ(s->value(2, 4), QVariant(QStringLiteral("due")));
    const QString csv = dir.filePath(QStringLiteral("disordine.csv"));
    ASSERT_EQ(wb->saveAs(csv), QString());
    // The text save walks rows by number, not in the order they were in the file: row 1, then 2,
    // then 3.
    EXPECT_EQ(readAll(csv), QByteArray("11;99;13\r\n;;;due\r\n;32\r\n"));
}

TEST(Workbook, WritesKeepRowAndCellOrder)
{
    // Cells set in scattered order, one twice, must come out ordered by row and then by column.
    QTemporaryDir dir;
    auto wb = Workbook::create();
    Sheet* s = wb->sheet(0);
    s->setValue(5, 3, 1);
    s->setValue(2, 2, 2);
    s->setValue(5, 1, 3);
    s->setValue(5, 28, 4);
    s->setValue(2, 2, QStringLiteral("due"));
    const QString out = dir.filePath(QStringLiteral("ordine.xlsx"));
    ASSERT_EQ(wb->saveAs(out), QString());
    const QByteArray xml = readZip(out).at("xl/worksheets/sheet1.xml");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
    QStringList refs;
    for (pugi::xml_node row : doc.document_element().child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c"))
            refs << QString::fromUtf8(c.attribute("r").value());
    // Column 28 is AB, so AB5 follows C5; B2 appears once though it was set twice.
    EXPECT_EQ(refs, (QStringList{"B2", "A5", "C5", "AB5"}));
    auto back = Workbook::open(out);
    EXPECT_EQ(back->sheet(0)->value(2, 2), QVariant(QStringLiteral("due")));
    EXPECT_EQ(back->sheet(0)->value(5, 28).toDouble(), 4.0);
    EXPECT_EQ(back->sheet(0)->lastColumn(), 28);
}

namespace {

// Wraps sheetData in the smallest worksheet a reader takes, with the main namespace and nothing
// else.
QByteArray worksheet(const QByteArray& sheetData)
{
    return QByteArray(kHead) + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           sheetData + "</sheetData></worksheet>";
}

// The parts of a new workbook with the given sheet and shared texts, written at path.
void writeWorkbook(const QString& path, const QByteArray& sheetData, const QByteArray& sharedStrings = {})
{
    // The shared strings part and its relationship are added only when texts are given; otherwise
    // the empty workbook's parts stay as saved.
    Entries e = emptyWorkbookParts(path);
    e["xl/worksheets/sheet1.xml"] = worksheet(sheetData);
    if (!sharedStrings.isEmpty()) {
        e["xl/sharedStrings.xml"] = QByteArray(kHead) +
            R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + sharedStrings + "</sst>";
        e["xl/_rels/workbook.xml.rels"].replace("</Relationships>",
            R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)");
    }
    writeZip(path, e);
}

// The active sheet as a save as text writes it.
QByteArray asText(Workbook& wb, const QString& path)
{
    // Also moves wb's path to the text file, as any successful saveAs does.
    EXPECT_EQ(wb.saveAs(path, Workbook::Format::Csv), QString());
    return readAll(path);
}

// Where a worksheet's rows and cells stand, as a reader numbers them ("1:A,B 3:B"): the number a row
// or cell gives, else the one after the row or cell before it.
QString standing(const QByteArray& xml)
{
    // A part that does not parse gives "?", which matches no expected layout.
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size())))
        return QStringLiteral("?");
    QStringList rows;
    int row = 0;
    for (pugi::xml_node r : doc.document_element().child("sheetData").children("row")) {
        // Row numbering as readers do it: a row's r wins, else the row before plus one; so rows
        // r="3" then unnumbered read as 3 and 4.
        row = r.attribute("r") ? r.attribute("r").as_int() : row + 1;
        QStringList cells;
        int col = 0;
        for (pugi::xml_node c : r.children("c")) {
            // Digits are stripped from a reference to leave its letters, so "AB12" gives "AB" and
            // column 28; an unnumbered cell is the one before plus one.
            col = c.attribute("r") ? workbook::columnNumber(QString::fromLatin1(c.attribute("r").value()).remove(QRegularExpression("[0-9]"))) : col + 1;
            cells << workbook::columnName(col);
        }
        rows << QString::number(row) + QLatin1Char(':') + cells.join(QLatin1Char(','));
    }
    return rows.join(QLatin1Char(' '));
}

}  // namespace

// A sheet whose rows or cells come out of order or twice reads the later copy of a cell; a save writes it
// as it reads, rows in order and one copy of each row and cell, so that every change saved is the copy
// read, by this program and by any other.
TEST(Workbook, EveryChangeSavedReadsBackWhateverTheOrderOfTheSheet)
{
    struct Change {
        int row, col;
        QVariant value;
    };
    struct Case {
        const char* name;
        QByteArray sheetData;
        std::vector<Change> changes;
        QByteArray text;      // the sheet before the save and after reopening
        const char* standing;  // where the saved rows and cells stand
    };
    // Each case is checked three times: its text before the save, where its rows and cells stand
    // in the saved XML, and its text after reopening. In "righe 3, 1, 2" rows come out as 1, 2, 3
    // with the new row 4 last; in "copia vuota dopo" the later empty A1 wins, so A1 reads empty;
    // in "svuotata la prima di tre senza numero" emptying the first unnumbered cell must leave the
    // next two at B and C.
    const std::vector<Case> cases = {
        {"righe 3, 1, 2",
         R"(<row r="3"><c r="B3"><v>32</v></c></row><row r="1"><c r="A1"><v>11</v></c><c r="B1"><v>12</v></c></row>)"
         R"(<row r="2"><c r="B2"><v>22</v></c></row>)",
         {{1, 1, QStringLiteral("uno")}, {2, 1, 21}, {4, 1, QStringLiteral("nuova")}},
         "uno;12\r\n21;22\r\n;32\r\nnuova\r\n", "1:A,B 2:A,B 3:B 4:A"},
        {"celle C1, A1, B1", R"(<row r="1"><c r="C1"><v>3</v></c><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>)",
         {{1, 1, 10}, {1, 4, 4}}, "10;2;3;4\r\n", "1:A,B,C,D"},
        // D1 is only in the row's first copy, and unchanged: a writer that kept the last copy alone would lose it.
        {"riga data due volte",
         R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c><c r="D1"><v>4</v></c></row><row r="2"><c r="A2"><v>5</v></c></row>)"
         R"(<row r="1"><c r="B1"><v>9</v></c><c r="C1"><v>3</v></c></row>)",
         {{1, 2, 20}, {1, 1, 10}}, "10;20;3;4\r\n5\r\n", "1:A,B,C,D 2:A"},
        {"cella data due volte", R"(<row r="1"><c r="A1"><v>1</v></c><c r="A1"><v>2</v></c><c r="B1"><v>3</v></c></row>)",
         {{1, 1, 7}}, "7;3\r\n", "1:A,B"},
        {"copia vuota dopo", R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c><c r="A1"/></row>)",
         {{1, 3, 3}}, ";2;3\r\n", "1:A,B,C"},
        {"righe e celle senza numero",
         R"(<row r="2"><c r="A2"><v>2</v></c></row><row><c r="A3"><v>3</v></c></row><row r="1"><c><v>1</v></c><c><v>11</v></c></row>)",
         {{3, 2, 33}}, "1;11\r\n2\r\n3;33\r\n", "1:A,B 2:A 3:A,B"},
        // A cell that goes leaves a gap: the unnumbered cell after it is written with its reference, or
        // it would take the place of the one gone.
        {"svuotata prima di una cella senza numero", R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c><c><v>3</v></c></row>)",
         {{1, 2, QVariant()}}, "1;;3\r\n", "1:A,C"},
        {"svuotata la prima di tre senza numero", R"(<row r="1"><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c><c r="E1"><v>5</v></c></row>)",
         {{1, 1, QVariant()}, {1, 4, 4}}, ";2;3;4;5\r\n", "1:B,C,D,E"},
        {"svuotate due in una riga senza numero",
         R"(<row r="1"><c r="A1"><v>1</v></c></row><row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c><c><v>4</v></c></row>)",
         {{2, 2, QVariant()}, {2, 3, QString()}}, "1\r\n1;;;4\r\n", "1:A 2:A,D"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same paths again; writeZip truncates, so nothing from the case
        // before survives.
        const QString path = dir.filePath(QStringLiteral("disordine.xlsx"));
        writeWorkbook(path, c.sheetData);
        auto wb = Workbook::open(path);
        ASSERT_TRUE(wb);
        for (const Change& change : c.changes)
            ASSERT_TRUE(wb->sheet(0)->setValue(change.row, change.col, change.value));
        // Saving as text also moves wb's path to prima.csv; the saveAs that follows gives it the
        // .xlsx path.
        EXPECT_EQ(asText(*wb, dir.filePath(QStringLiteral("prima.csv"))), c.text);
        const QString out = dir.filePath(QStringLiteral("salvato.xlsx"));
        ASSERT_EQ(wb->saveAs(out), QString());
        EXPECT_EQ(standing(readZip(out).at("xl/worksheets/sheet1.xml")), QString::fromLatin1(c.standing));
        auto back = Workbook::open(out);
        ASSERT_TRUE(back);
        EXPECT_EQ(asText(*back, dir.filePath(QStringLiteral("dopo.csv"))), c.text);
    }
}

// A shared formula's text is written in its first cell only; overwriting that cell gives each other
// cell of it the formula as its own, moved to where the cell is, and leaves other shared formulas be.
TEST(Workbook, OverwritingTheCellThatHoldsASharedFormulaKeepsItsOthers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("condivisa.xlsx"));
    const QByteArray shared = R"(<f t="shared" si="0"/>)";
    // One shared formula anchored in B1 over B1:C3 (si 0) and a second, D1:D2 (si 1). B1, the
    // anchor holding the text, is overwritten with 7, and C2, a member, with "x".
    writeWorkbook(path,
        R"(<row r="1"><c r="A1"><v>1</v></c>)"
        R"(<c r="B1"><f t="shared" ref="B1:C3" si="0">SUM($A$1:A1)*A$1+'Il foglio'!B1+LOG10(C1)+COUNT(B:B,$1:1)+A1048576&amp;"A1"</f><v>2</v></c>)"
        R"(<c r="C1">)" + shared + R"(<v>3</v></c><c r="D1"><f t="shared" ref="D1:D2" si="1">A1+1</f><v>2</v></c></row>)"
        R"(<row r="2"><c r="A2"><v>2</v></c><c r="B2">)" + shared + R"(<v>4</v></c><c r="C2">)" + shared + R"(<v>5</v></c>)"
        R"(<c r="D2"><f t="shared" si="1"/><v>3</v></c></row>)"
        R"(<row r="3"><c r="A3"><v>3</v></c><c r="C3">)" + shared + R"(<v>6</v></c></row>)");
    auto wb = Workbook::open(path);
    ASSERT_TRUE(wb);
    ASSERT_TRUE(wb->sheet(0)->setValue(1, 2, 7));
    ASSERT_TRUE(wb->sheet(0)->setValue(2, 3, QStringLiteral("x")));
    const QString out = dir.filePath(QStringLiteral("salvata.xlsx"));
    ASSERT_EQ(wb->saveAs(out), QString());

    const QByteArray xml = readZip(out).at("xl/worksheets/sheet1.xml");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
    // Each entry is the <f> attributes as "name=value " followed by the formula text, so plain
    // formulas show their text only and shared ones their attributes too.
    std::map<QString, QString> formulas;  // a cell's <f>: its attributes, then its text
    for (pugi::xml_node row : doc.document_element().child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c"))
            if (pugi::xml_node f = c.child("f")) {
                QString shown;
                for (pugi::xml_attribute a : f.attributes())
                    shown += QStringLiteral("%1=%2 ").arg(QString::fromUtf8(a.name()), QString::fromUtf8(a.value()));
                formulas[QString::fromUtf8(c.attribute("r").value())] = shown + QString::fromUtf8(f.text().get());
            }
    // Members left over get the anchor's formula moved by their offset from B1. C1 is one column
    // right: A1 becomes B1, A$1 becomes B$1 and B:B becomes C:C, while $A$1 and the quoted "A1"
    // stay. B2 is one row down: $1:1 becomes $1:2, and A1048576 would move past the last row, so
    // it becomes #REF!. C3 moves both ways. LOG10 is a function, not a cell. The si 1 group is
    // left as it was.
    const std::map<QString, QString> expected = {
        {"C1", "SUM($A$1:B1)*B$1+'Il foglio'!C1+LOG10(D1)+COUNT(C:C,$1:1)+B1048576&\"A1\""},
        {"B2", "SUM($A$1:A2)*A$1+'Il foglio'!B2+LOG10(C2)+COUNT(B:B,$1:2)+#REF!&\"A1\""},
        {"C3", "SUM($A$1:B3)*B$1+'Il foglio'!C3+LOG10(D3)+COUNT(C:C,$1:3)+#REF!&\"A1\""},
        {"D1", "t=shared ref=D1:D2 si=1 A1+1"},
        {"D2", "t=shared si=1 "},
    };
    EXPECT_EQ(formulas, expected);

    auto back = Workbook::open(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sheet(0)->value(1, 2), QVariant(7.0));
    EXPECT_EQ(back->sheet(0)->value(2, 3), QVariant(QStringLiteral("x")));
    // C3 now holds a plain formula whose cached result, 6, is kept until the sheet is computed
    // again.
    EXPECT_EQ(back->sheet(0)->value(3, 3), QVariant(6.0));  // the result as last computed
}

// Formulas keep the results computed before the change: a save that changes cells of a workbook holding
// formulas tells the spreadsheet program to compute them again on opening, its other settings kept.
TEST(Workbook, SavingCellsOfAWorkbookWithFormulasHasThemComputedOnOpening)
{
    // A workbook part is compared after saves that do or do not change cells, with or without
    // formulas in the workbook.
    const QByteArray plainSheet = worksheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    const QByteArray sheets = R"(<sheets><sheet name="Foglio1" sheetId="1" r:id="rId1"/><sheet name="Note" sheetId="2" r:id="rId2"/></sheets>)";
    struct Case {
        const char* name;
        QByteArray afterSheets;  // what follows <sheets> in the workbook part
        QByteArray sheet1;       // empty: the template's, with formulas
        bool change;
        const char* parts;  // the workbook part's elements after the save; empty: the part as it was
    };
    // Without calcPr the mark goes after definedNames and before extLst; an existing calcPr keeps
    // calcId and has its flag set to 1; with no change, or with no formulas left in sheet1 (sheet2
    // never has any), the part stays as it was.
    const std::vector<Case> cases = {
        {"senza calcPr", R"(<definedNames><definedName name="Area">Foglio1!$A$1:$B$2</definedName></definedNames><extLst/>)", {},
         true, "bookViews sheets definedNames calcPr(fullCalcOnLoad=1) extLst"},
        {"con calcPr", R"(<calcPr calcId="191029" fullCalcOnLoad="0"/>)", {}, true,
         "bookViews sheets calcPr(calcId=191029 fullCalcOnLoad=1)"},
        {"nulla cambiato", {}, {}, false, ""},
        {"senza formule", {}, plainSheet, true, ""},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entries e = templateEntries();
        e["xl/workbook.xml"].replace(sheets, sheets + c.afterSheets);
        if (!c.sheet1.isEmpty())
            e["xl/worksheets/sheet1.xml"] = c.sheet1;
        const QString path = dir.filePath(QStringLiteral("formule.xlsx"));
        writeZip(path, e);
        auto wb = Workbook::open(path);
        ASSERT_TRUE(wb);
        if (c.change) {
            // The change is on "Note", which holds no formula; the mark depends on formulas
            // anywhere in the workbook, here the template's sheet1.
            ASSERT_TRUE(wb->sheet(1)->setValue(3, 1, 5));
        }
        const QString out = dir.filePath(QStringLiteral("salvato.xlsx"));
        ASSERT_EQ(wb->saveAs(out), QString());
        const QByteArray part = readZip(out).at("xl/workbook.xml");
        // An empty parts string means the part must come back byte for byte.
        if (!*c.parts) {
            EXPECT_EQ(part, e.at("xl/workbook.xml"));
            continue;
        }
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(part.constData(), size_t(part.size())));
        QStringList parts;
        for (pugi::xml_node n : doc.document_element().children()) {
            QStringList attributes;
            if (std::strcmp(n.name(), "calcPr") == 0)
                for (pugi::xml_attribute a : n.attributes())
                    attributes << QStringLiteral("%1=%2").arg(QString::fromUtf8(a.name()), QString::fromUtf8(a.value()));
            parts << QString::fromUtf8(n.name()) + (attributes.isEmpty() ? QString() : QLatin1Char('(') + attributes.join(QLatin1Char(' ')) + QLatin1Char(')'));
        }
        EXPECT_EQ(parts.join(QLatin1Char(' ')), QString::fromLatin1(c.parts));
        // The prefixed r:id attribute of the first sheet must survive the save as it was.
        EXPECT_EQ(QString::fromUtf8(doc.document_element().child("sheets").first_child().attribute("r:id").value()), QStringLiteral("rId1"));
        auto back = Workbook::open(out);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->sheet(1)->value(3, 1), QVariant(5.0));
    }
}

// The recalculation mark is the one change a save makes to the workbook part: its declaration, line ends,
// spacing, comments, quotes and character references stay as they were, byte for byte. A tag written in a
// comment, a CDATA section, an instruction, the doctype or a quoted value is no element of the part.
TEST(Workbook, TheRecalculationMarkIsTheOnlyChangeToTheWorkbookPart)
{
    const QByteArray ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    const QByteArray sheets = R"(<sheets><sheet name="Foglio1" sheetId="1" r:id="rId1"/><sheet name="Note" sheetId="2" r:id="rId2"/></sheets>)";
    struct Case {
        const char* name;
        QByteArray before, after;
    };
    // Single-quoted declaration, CRLF line ends, indentation, a comment holding a calcPr tag and
    // character references that must all come back as they were.
    const QByteArray pretty = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r\n<workbook " + ns + ">\r\n"
        "  <!-- <calcPr/> -->\r\n  <bookViews><workbookView activeTab='0' /></bookViews>\r\n  " + sheets + "\r\n"
        "  <definedNames><definedName name=\"Area\">&apos;Foglio1&apos;!$A$1&#10;</definedName></definedNames>";
    // calcPr tags and closing tags hidden in a doctype entity, a processing instruction and a
    // CDATA section; none of them counts as an element, so the mark still goes before extLst.
    const QByteArray hidden = "<?xml version='1.0'?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<!DOCTYPE workbook [<!ENTITY nota \"<calcPr/> > </workbook>\">]>\n<workbook " + ns + "><?nota <calcPr/></workbook>?>" + sheets +
        "<definedNames><definedName name=\"Area\"><![CDATA[<calcPr/></definedNames>]]>Foglio1!$A$1</definedName></definedNames>";
    // A ">" and quotes inside attribute values, which must not be taken as the end of a tag.
    const QByteArray quoted = "<workbook " + ns + "><workbookPr codeName=\"Ordini > 10 'urgenti'\"/>" + sheets +
        "<definedNames><definedName name='Area' comment='L\"elenco > 10'>Foglio1!$A$1</definedName></definedNames>";
    // Where calcPr exists only its flag's value changes, quotes and spaces around "=" kept; where
    // it lacks the flag, the flag is added before the tag's end after any space already there,
    // giving two spaces; "true" already counts as set and is left; with no extLst the mark goes
    // just before the root's end tag, with the root's prefix.
    const std::vector<Case> cases = {
        {"senza calcPr, con spazi e commenti", pretty + "\r\n  <extLst/>\r\n</workbook>\r\n",
         pretty + R"(<calcPr fullCalcOnLoad="1"/>)" "\r\n  <extLst/>\r\n</workbook>\r\n"},
        {"calcPr con il segno a zero", "<workbook " + ns + ">" + sheets + "<calcPr calcId='191029' fullCalcOnLoad = '0' /></workbook>",
         "<workbook " + ns + ">" + sheets + "<calcPr calcId='191029' fullCalcOnLoad = '1' /></workbook>"},
        {"calcPr senza il segno", "<workbook " + ns + ">" + sheets + R"(<calcPr calcId="191029" ></calcPr><fileRecoveryPr/></workbook>)",
         "<workbook " + ns + ">" + sheets + R"(<calcPr calcId="191029"  fullCalcOnLoad="1"></calcPr><fileRecoveryPr/></workbook>)"},
        {"calcPr con il segno già dato", "<workbook " + ns + ">" + sheets + R"(<calcPr fullCalcOnLoad="true"/></workbook>)",
         "<workbook " + ns + ">" + sheets + R"(<calcPr fullCalcOnLoad="true"/></workbook>)"},
        {"con prefisso",
         R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<x:sheets><x:sheet name="Foglio1" sheetId="1" r:id="rId1"/><x:sheet name="Note" sheetId="2" r:id="rId2"/></x:sheets></x:workbook>)",
         R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<x:sheets><x:sheet name="Foglio1" sheetId="1" r:id="rId1"/><x:sheet name="Note" sheetId="2" r:id="rId2"/></x:sheets>)"
         R"(<x:calcPr fullCalcOnLoad="1"/></x:workbook>)"},
        {"calcPr e chiusure in CDATA, istruzioni e doctype", hidden + "<extLst/></workbook>",
         hidden + R"(<calcPr fullCalcOnLoad="1"/><extLst/></workbook>)"},
        {"'>' e apici nei valori", quoted + "<calcPr calcId='191029' fullCalcOnLoad=\"0\"/></workbook>",
         quoted + "<calcPr calcId='191029' fullCalcOnLoad=\"1\"/></workbook>"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entries e = templateEntries();
        e["xl/workbook.xml"] = c.before;
        const QString path = dir.filePath(QStringLiteral("formule.xlsx"));
        writeZip(path, e);
        auto wb = Workbook::open(path);
        ASSERT_TRUE(wb);
        ASSERT_TRUE(wb->sheet(1)->setValue(3, 1, 5));
        const QString out = dir.filePath(QStringLiteral("salvato.xlsx"));
        ASSERT_EQ(wb->saveAs(out), QString());
        // Compared as std::string so a failure prints both parts readably.
        EXPECT_EQ(readZip(out).at("xl/workbook.xml").toStdString(), c.after.toStdString());
        auto back = Workbook::open(out);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->sheetNames(), (QStringList{QStringLiteral("Foglio1"), QStringLiteral("Note")}));
        EXPECT_EQ(back->sheet(1)->value(3, 1), QVariant(5.0));
    }
}

// What a cell holds is read as XML gives it: a text in pieces, plain and CDATA, whole; a number with white
// space around it or a leading "+"; a text cell that carries only its style, empty.
TEST(Workbook, CellsReadAsXmlGivesThem)
{
    // Cell content read as XML gives it: CDATA pieces joined with plain text, numbers with white
    // space or a single leading plus, and empty text cells.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("celle.xlsx"));
    writeWorkbook(path,
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t><![CDATA[in]]> linea</t></is></c>)"
        R"(<c r="D1" t="str"><f>"x"</f><v>ri<![CDATA[sul]]>tato</v></c><c r="E1"><v><![CDATA[1]]>2.5</v></c></row>)"
        R"(<row r="2"><c r="A2"><v> 12 </v></c><c r="B2"><v>+3.5</v></c><c r="C2"><v>)" "\n7\r\n" R"(</v></c>)"
        R"(<c r="D2"><v>)" "\t-1e2 " R"(</v></c><c r="E2"><v>+-1</v></c><c r="F2"><v>++1</v></c><c r="G2"><v>12abc</v></c>)"
        R"(<c r="H2"><v>1,5</v></c><c r="I2"><v>+</v></c></row>)"
        R"(<row r="3"><c r="A3" s="1" t="s"/><c r="B3" s="1" t="s"><v></v></c><c r="C3" s="1" t="s"><v> </v></c><c r="D3" t="s"><v>2</v></c></row>)"
        R"(<row r="4"><c r="A4" s="1" t="s"/></row>)",
        R"(<si><t>ab<![CDATA[<c>]]>d</t></si><si><r><t>x</t></r><r><t><![CDATA[y&]]>z</t></r></si><si><t>due</t></si>)");
    QString error;
    auto wb = Workbook::open(path, &error);
    ASSERT_TRUE(wb) << error.toStdString();
    Sheet* s = wb->sheet(0);
    // "+3.5" and " 12 " are numbers, and "\t-1e2 " is -100; "+-1", "++1", "12abc", "1,5" and "+"
    // are no numbers and are read as the text written. A3, B3 and C3 are text cells with no <v>,
    // an empty one and a blank one, so they read empty; D3 is shared string 2.
    const std::vector<std::tuple<int, int, QVariant>> cells = {
        {1, 1, QStringLiteral("ab<c>d")}, {1, 2, QStringLiteral("xy&z")}, {1, 3, QStringLiteral("in linea")},
        {1, 4, QStringLiteral("risultato")}, {1, 5, 12.5},
        {2, 1, 12.0}, {2, 2, 3.5}, {2, 3, 7.0}, {2, 4, -100.0}, {2, 5, QStringLiteral("+-1")}, {2, 6, QStringLiteral("++1")},
        {2, 7, QStringLiteral("12abc")}, {2, 8, QStringLiteral("1,5")}, {2, 9, QStringLiteral("+")},
        {3, 1, QVariant()}, {3, 2, QVariant()}, {3, 3, QVariant()}, {3, 4, QStringLiteral("due")},
    };
    // Compared with their kinds: a QVariant holding "3.5" equals one holding 3.5.
    const auto shown = [](const QVariant& v) { return v.isValid() ? QStringLiteral("%1 %2").arg(QString::fromLatin1(v.typeName()), v.toString()) : QString(); };
    for (const auto& [row, col, value] : cells)
        EXPECT_EQ(shown(s->value(row, col)), shown(value)) << workbook::columnName(col).toStdString() << row;
    // Row 4 holds only a styled empty cell, which has no value and so does not count.
    EXPECT_EQ(s->lastRow(), 3);

    // The styled empty text cell takes a value and keeps its style.
    ASSERT_TRUE(s->setValue(3, 1, QStringLiteral("nuovo")));
    const QString out = dir.filePath(QStringLiteral("salvato.xlsx"));
    ASSERT_EQ(wb->saveAs(out), QString());
    // The empty styled text cell keeps s="1" and turns into an inline text once given one.
    EXPECT_TRUE(readZip(out).at("xl/worksheets/sheet1.xml").contains(R"(<c r="A3" s="1" t="inlineStr"><is><t>nuovo</t></is></c>)"));
    auto back = Workbook::open(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sheet(0)->value(3, 1).toString(), QStringLiteral("nuovo"));
    EXPECT_EQ(back->sheet(0)->value(1, 1).toString(), QStringLiteral("ab<c>d"));
}

namespace {

// What a cell holds as the whole workbook reads it and as a row stream of its first sheet reads it, kind
// and text, row after row: the two readers share the decoding and must give the same.
QStringList asBothReadersRead(const QString& path, int rows, int cols)
{
    // Each cell is shown once when both readers agree, or both forms when they differ, so one
    // comparison with the expected list shows any disagreement. A reader that does not open gives
    // "illeggibile"; a failed seek ends the list with the stream's error.
    const auto shown = [](const QVariant& v) { return QStringLiteral("%1 %2").arg(QString::fromLatin1(v.typeName()), v.toString()); };
    QStringList out;
    auto wb = Workbook::open(path);
    auto stream = workbook::RowStream::open(path, QStringLiteral("Foglio1"));
    if (!wb || !stream)
        return {QStringLiteral("illeggibile")};
    for (int r = 1; r <= rows; ++r) {
        if (!stream->seek(r))
            return out << stream->error();
        for (int c = 1; c <= cols; ++c) {
            QVariant v;
            QString text;
            bool date = false;
            const QString whole = shown(wb->sheet(0)->value(r, c));
            // A cell the stream does not hold is shown as "(vuota)".
            const QString streamed = stream->cell(c, &v, &text, &date) ? shown(v) : QStringLiteral("(vuota)");
            out << (whole == streamed ? whole : whole + QStringLiteral(" / flusso: ") + streamed);
        }
    }
    return out;
}

}  // namespace

// Characters XML cannot carry are written "_xHHHH_": exactly four hex digits between "_x" and "_". Anything
// else that begins "_x" is text as written, by both readers, in a shared text, an inline text and a
// formula's text result alike.
TEST(Workbook, OnlyFourHexDigitsBetweenXAndUnderscoreAreAnEscape)
{
    // Only "_x" followed by exactly four hex digits and "_" is an escape. In "_x00e8_x00E8_" the
    // first escape takes the underscore between them, giving "è" followed by "x00E8_". In
    // "_x005F_x0041_" the escape gives "_" and the rest stays text, giving "_x0041_".
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"A_x 123_B", QStringLiteral("A_x 123_B")},
        {"C_x+041_D", QStringLiteral("C_x+041_D")},
        {"G_x 0e8_H", QStringLiteral("G_x 0e8_H")},
        {"_x-041_", QStringLiteral("_x-041_")},
        {"_x0x41_", QStringLiteral("_x0x41_")},
        {"_x41_", QStringLiteral("_x41_")},
        {"_x004G_", QStringLiteral("_x004G_")},
        {"_x0041", QStringLiteral("_x0041")},
        {"_X0041_", QStringLiteral("_X0041_")},
        {"_x0041_", QStringLiteral("A")},
        {"_x00e8_x00E8_", QStringLiteral("èx00E8_")},  // the closing "_" belongs to the first escape only
        {"_x005F_x0041_", QStringLiteral("_x0041_")},
        {"a_x000D_b", QStringLiteral("a\rb")},
    };
    // Row 1 the shared texts, row 2 inline texts, row 3 formulas' text results; a case to a column.
    QByteArray shared, sharedRow, inlined, results;
    // Case i goes to column i+1 in all three rows; the shared text of case i has index i, so row 1
    // cell i points at it.
    for (size_t i = 0; i < cases.size(); ++i) {
        const QByteArray col = workbook::columnName(int(i) + 1).toLatin1();
        shared += "<si><t>" + cases[i].first + "</t></si>";
        sharedRow += R"(<c r=")" + col + R"(1" t="s"><v>)" + QByteArray::number(qulonglong(i)) + "</v></c>";
        inlined += R"(<c r=")" + col + R"(2" t="inlineStr"><is><t>)" + cases[i].first + "</t></is></c>";
        results += R"(<c r=")" + col + R"(3" t="str"><f>"x"</f><v>)" + cases[i].first + "</v></c>";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("escape.xlsx"));
    // The shared strings part holds exactly the cases, in order, so the indexes written above
    // match.
    writeWorkbook(path, R"(<row r="1">)" + sharedRow + R"(</row><row r="2">)" + inlined + R"(</row><row r="3">)" + results + "</row>", shared);
    QStringList expected;
    // Every row must read the same texts in the same order, whichever way the text was stored.
    for (int r = 1; r <= 3; ++r)
        for (const auto& c : cases)
            expected << QStringLiteral("QString ") + c.second;
    EXPECT_EQ(asBothReadersRead(path, 3, int(cases.size())), expected);
}

// A text is written so that every reader reads it back as it was set: a CR as "_x000D_" (XML reads a raw
// one as a line feed), a "_" that would begin an escape as "_x005F_", anything else as it is.
TEST(Workbook, TextsAreWrittenSoThatEveryReaderReadsThemBack)
{
    // Text as it is set, and the bytes expected between <t> and </t>. In "_x00e8_x0041_" both
    // underscores are escaped: once the first "_x00e8_" is read as text, the "_" that closed it
    // begins "_x0041_". The tab stays raw; U+0001, which XML cannot carry, is escaped.
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {QStringLiteral("a\r\nb"), "a_x000D_\nb"},
        {QStringLiteral("c\rd"), "c_x000D_d"},
        {QStringLiteral("\r"), "_x000D_"},
        {QStringLiteral("_x0041_"), "_x005F_x0041_"},
        {QStringLiteral("_x00e8_x0041_"), "_x005F_x00e8_x005F_x0041_"},  // the second "_" would begin one once the first is read
        {QStringLiteral("A_x 123_B"), "A_x 123_B"},
        {QStringLiteral("_x41_ _x0041"), "_x41_ _x0041"},
        {QStringLiteral("tab\tq") + QChar(1), "tab\tq_x0001_"},
    };
    QTemporaryDir dir;
    auto wb = Workbook::create();
    for (size_t i = 0; i < cases.size(); ++i)
        ASSERT_TRUE(wb->sheet(0)->setValue(1, int(i) + 1, cases[i].first));
    const QString out = dir.filePath(QStringLiteral("testi.xlsx"));
    ASSERT_EQ(wb->saveAs(out), QString());
    const QByteArray xml = readZip(out).at("xl/worksheets/sheet1.xml");
    QStringList expected;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const qsizetype cell = xml.indexOf(R"(<c r=")" + workbook::columnName(int(i) + 1).toLatin1() + R"(1")");
        ASSERT_GE(cell, 0);
        // Finds the cell, then its <is>, then the <t> start tag, then skips to the end of that
        // tag, so attributes such as xml:space do not shift where the text starts.
        const qsizetype text = xml.indexOf('>', xml.indexOf("<t", xml.indexOf("<is>", cell))) + 1;
        EXPECT_EQ(xml.mid(text, xml.indexOf("</t>", text) - text).toStdString(), cases[i].second.toStdString());
        expected << QStringLiteral("QString ") + cases[i].first;
    }
    EXPECT_EQ(asBothReadersRead(out, 1, int(cases.size())), expected);
}

// Files that are no workbook, or a damaged one, are refused with the same message; only a missing
// file gets its own.
TEST(Workbook, FilesThatAreNotWorkbooksGiveAnError)
{
    QTemporaryDir dir;
    // The valid template is made in its own folder that goes when the lambda ends; only its bytes
    // are kept.
    const QByteArray good = [&] {
        QTemporaryDir t;
        return readAll(makeTemplate(t));
    }();
    Entries noWorkbook = templateEntries();
    noWorkbook.erase("xl/workbook.xml");
    const QString noWorkbookPath = dir.filePath(QStringLiteral("senza.xlsx"));
    writeZip(noWorkbookPath, noWorkbook);
    Entries badXml = templateEntries();
    badXml["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row r=\"1\"><c r=";
    const QString badXmlPath = dir.filePath(QStringLiteral("rotto.xlsx"));
    writeZip(badXmlPath, badXml);

    struct Case {
        const char* name;
        QByteArray data;
    };
    // In turn: plain text under .xlsx, an empty file, the first half of a valid package, eight
    // fixed bytes followed by 600 'x' under .xls, a short text under .xls, and a .csv holding a
    // NUL byte.
    const std::vector<Case> cases = {
        {"testo.xlsx", "non sono una cartella di lavoro"},
        {"vuoto.xlsx", ""},
        {"tagliato.xlsx", good.left(good.size() / 2)},
        {"finto.xls", QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, 'x')},
        {"testo.xls", "ID;PWXL\r\nC;Y1;X1;K\"a\"\r\n"},
        {"binario.csv", QByteArray("a;b\0c", 5)},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.data);
        f.close();
        QString error;
        EXPECT_EQ(Workbook::open(path, &error), nullptr) << c.name;
        EXPECT_EQ(error, QStringLiteral("Il file %1 non è una cartella di lavoro leggibile").arg(path)) << c.name;
    }
    QString error;
    // A package without a workbook part and one whose sheet XML stops mid-tag are refused the same
    // way.
    for (const QString& path : {noWorkbookPath, badXmlPath}) {
        EXPECT_EQ(Workbook::open(path, &error), nullptr);
        EXPECT_EQ(error, QStringLiteral("Il file %1 non è una cartella di lavoro leggibile").arg(path));
    }
    EXPECT_EQ(Workbook::open(dir.filePath(QStringLiteral("manca.xlsx")), &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("Il file %1 non esiste").arg(dir.filePath(QStringLiteral("manca.xlsx"))));

}

TEST(Workbook, FailedSaveLeavesTheOldFile)
{
    // A save onto a path taken by a folder fails with an error and leaves the folder.
    QTemporaryDir dir;
    auto wb = Workbook::create();
    wb->sheet(0)->setValue(1, 1, 1);
    const QString folder = dir.filePath(QStringLiteral("cartella.xlsx"));
    QDir().mkpath(folder);
    EXPECT_FALSE(wb->saveAs(folder).isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A failed saveAs does not take the new path, so the workbook still has none and save() has
    // nowhere to write and fails.
    EXPECT_TRUE(wb->path().isEmpty());
    EXPECT_FALSE(wb->save().isEmpty());
}

TEST(Workbook, SerialDates)
{
    struct Case {
        double serial;
        QDate date;
    };
    // The 1900 system counts a 29 February 1900, so serial 59 is 28 February and 61 is 1 March;
    // 45000.75 drops its time of day; 2958465 is the last day a sheet holds.
    const Case cases[] = {
        {1, QDate(1900, 1, 1)},     {59, QDate(1900, 2, 28)}, {61, QDate(1900, 3, 1)},
        {45000, QDate(2023, 3, 15)}, {45000.75, QDate(2023, 3, 15)}, {2958465, QDate(9999, 12, 31)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(workbook::dateFromSerial(c.serial), c.date) << c.serial;
        // serialFromDate gives whole days, so it matches the floor of each serial, 45000 for
        // 45000.75.
        EXPECT_EQ(workbook::serialFromDate(c.date), std::floor(c.serial)) << c.serial;
    }
    EXPECT_FALSE(workbook::dateFromSerial(60).isValid());  // 29/02/1900 never existed
    EXPECT_FALSE(workbook::dateFromSerial(0).isValid());
    // With the flag for the 1904 system, serial 0 is 1 January 1904 and 2 January is 1.
    EXPECT_EQ(workbook::dateFromSerial(0, true), QDate(1904, 1, 1));
    EXPECT_EQ(workbook::serialFromDate(QDate(1904, 1, 2), true), 1.0);
}

TEST(Workbook, ColumnNamesAndNumbers)
{
    struct Case {
        const char* name;
        int number;
    };
    // Letters ignore case and surrounding spaces; decimal digits are read as the number; anything
    // past 16384 (XFE), zero, a negative, an empty name or letters with digits give 0.
    const Case cases[] = {{"A", 1}, {"z", 26}, {"AA", 27}, {" ab ", 28}, {"XFD", 16384}, {"XFE", 0}, {"3", 3},
                          {"16384", 16384}, {"0", 0}, {"", 0}, {"A1", 0}, {"-2", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(workbook::columnNumber(QString::fromLatin1(c.name)), c.number) << c.name;
    // Name and number round-trip at the edges of one, two and three letters: 26 Z, 27 AA, 702 ZZ,
    // 703 AAA, 16384 XFD.
    for (int col : {1, 26, 27, 52, 53, 702, 703, 16384})
        EXPECT_EQ(workbook::columnNumber(workbook::columnName(col)), col) << col;
    EXPECT_EQ(workbook::columnName(28), QStringLiteral("AB"));
}

TEST(Workbook, ReadsXlsWorkbooks)
{
    ASSERT_TRUE(fixtureExists(QStringLiteral("listino.xls")));
    QString error;
    auto wb = Workbook::open(fixturePath(QStringLiteral("listino.xls")), &error);
    ASSERT_TRUE(wb) << error.toStdString();
    // An .xls is read only: setting a cell and saving both fail, checked at the end.
    EXPECT_TRUE(wb->isReadOnly());
    EXPECT_EQ(wb->sheetNames(), (QStringList{QStringLiteral("Foglio1"), QStringLiteral("Altro")}));
    // Name lookup ignores case here too: "FOGLIO1" finds "Foglio1".
    Sheet* s = wb->sheet(QStringLiteral("FOGLIO1"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->value(1, 1), QVariant(QStringLiteral("CODICE")));
    EXPECT_EQ(s->value(2, 1).toDouble(), 1234.0);
    EXPECT_EQ(s->text(2, 2), QStringLiteral("2,5"));
    EXPECT_TRUE(s->isDate(2, 3));
    EXPECT_EQ(wb->toDate(s->value(2, 3).toDouble()), QDate(2023, 3, 15));
    EXPECT_EQ(s->text(2, 3), QStringLiteral("15/03/2023"));
    EXPECT_EQ(s->value(3, 1), QVariant(QStringLiteral("CAFFÈ")));
    EXPECT_EQ(s->value(3, 2).toDouble(), -0.75);
    EXPECT_FALSE(s->value(1, 3).isValid());
    EXPECT_EQ(s->lastRow(), 3);
    EXPECT_EQ(s->lastColumn(), 3);
    EXPECT_EQ(wb->sheet(QStringLiteral("Altro"))->value(1, 1).toDouble(), 7.0);

    EXPECT_FALSE(s->setValue(1, 1, 1));
    EXPECT_FALSE(wb->save().isEmpty());
}

// An .xls number shown as a time or a date is the number it holds, marked as a date by the rule an .xlsx
// cell's format follows, and shown in its format; a number whose format has an m and an s only in
// quoted text is a number. The workbook and the row stream read it alike.
TEST(Workbook, AnXlsNumberShownAsATimeIsTheNumberItHolds)
{
    QTemporaryDir dir;
    namespace bb = biffbook;
    // One custom format 164, a number followed by quoted text, and three styles after it; the
    // expected rows show cells with styles 17, 18 and 19 taking built-in 20, code 164 and built-in
    // 14 in that order.
    const QByteArray styles = bb::format(164, QStringLiteral("0\" misure\"")) + bb::style(20) + bb::style(164) + bb::style(14);
    const QByteArray cells = bb::number(0, 0, 12, 17) + bb::number(1, 0, 1.5, 17) + bb::number(2, 0, 12, 18) + bb::number(3, 0, 45000, 19);
    const QString path = dir.filePath(QStringLiteral("ore.xls"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bb::compound(bb::workbookStream({bb::Sheet{"Foglio1", cells, 4, 1}}, {}, styles)));
    f.close();
    struct Expected {
        double value;
        bool date;
        const char* text;
    };
    // 12 in built-in 20 is twelve whole days with no fraction, so "00:00"; 1.5 is half a day past
    // one, so "12:00"; 12 in code 164 is a number, its m and s lying only in quoted text; 45000 in
    // built-in 14 is 15/03/2023.
    const Expected expected[] = {{12, true, "00:00"}, {1.5, true, "12:00"}, {12, false, "12"}, {45000, true, "15/03/2023"}};
    QString error;
    const auto wb = Workbook::open(path, &error);
    ASSERT_TRUE(wb) << error.toStdString();
    auto stream = workbook::RowStream::open(path, QStringLiteral("Foglio1"), &error);
    ASSERT_TRUE(stream) << error.toStdString();
    // Each row is checked through the whole workbook and through the row stream alike, so both
    // readers must agree on value, date flag and text.
    for (int row = 1; row <= 4; ++row) {
        SCOPED_TRACE(row);
        const Expected& e = expected[row - 1];
        QVariant value;
        QString text;
        bool date = false;
        ASSERT_TRUE(wb->sheet(QStringLiteral("Foglio1"))->cell(row, 1, &value, &text, &date));
        EXPECT_EQ(value, QVariant(e.value));
        EXPECT_EQ(date, e.date);
        EXPECT_EQ(text, QString::fromUtf8(e.text));
        ASSERT_TRUE(stream->seek(row));
        ASSERT_TRUE(stream->cell(1, &value, &text, &date));
        EXPECT_EQ(value, QVariant(e.value));
        EXPECT_EQ(date, e.date);
        EXPECT_EQ(text, QString::fromUtf8(e.text));
    }
}

namespace {

// An .xls the reader reads from a copy of its own (an empty sheet of no size before the rows), written
// in the folder as fogli.xls; its path.
QString xlsReadFromACopy(const QTemporaryDir& dir)
{
    namespace bb = biffbook;
    // The first sheet, "vuoto", has no rows, no size and a false flag, the shape the helper's
    // comment says makes the reader work from a copy. The QFile closes when f goes out of scope at
    // return, so the file is complete before the caller opens it.
    const QString path = dir.filePath(QStringLiteral("fogli.xls"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bb::compound(bb::workbookStream({bb::Sheet{"vuoto", {}, 0, 0, false}, bb::Sheet{"Foglio1", bb::number(0, 0, 7), 1, 1}})));
    return path;
}

}  // namespace

// An .xls the reader reads from a copy of its own, where the temporary folder cannot hold one, is
// refused naming that folder and why, not the workbook.
TEST(Workbook, AnXlsWhoseCopyTheTemporaryFolderCannotHoldNamesTheFolder)
{
    QTemporaryDir dir;
    const QString path = xlsReadFromACopy(dir);
    const QString missing = dir.filePath(QStringLiteral("manca"));
    const QByteArray was = qgetenv("TMPDIR");
    // TMPDIR points at a folder that does not exist; the previous value is restored before any
    // check, so a failing check does not leave it changed for later tests.
    qputenv("TMPDIR", missing.toUtf8());
    QString bookError, streamError;
    const auto wb = Workbook::open(path, &bookError);
    const auto stream = workbook::RowStream::open(path, QStringLiteral("Foglio1"), &streamError);
    // qgetenv gives a null array when the variable was unset, so it is unset again rather than set
    // to empty.
    if (was.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", was);
    EXPECT_FALSE(wb);
    EXPECT_FALSE(stream);
    const QString refusal = QStringLiteral("Impossibile leggere la cartella di lavoro %1: la cartella temporanea %2 non può tenerne la copia da "
                                           "leggere (la cartella non esiste)").arg(path, missing);
    // Both readers give the same message, naming the workbook, the temporary folder and why.
    EXPECT_EQ(bookError, refusal);
    EXPECT_EQ(streamError, refusal);
    // With a folder that can, the same workbook is read.
    const auto read = Workbook::open(path, &bookError);
    ASSERT_TRUE(read) << bookError.toStdString();
    EXPECT_EQ(read->sheet(QStringLiteral("Foglio1"))->value(1, 1), QVariant(7.0));
}

// A temporary folder that is there, or a path under a file, that cannot hold the copy is named with the
// reason the system gives, never as a folder that does not exist.
TEST(Workbook, AnXlsWhoseCopyAFolderThatIsThereCannotHoldGivesTheSystemsReason)
{
    QTemporaryDir dir;
    const QString path = xlsReadFromACopy(dir);
    // /proc exists but cannot hold a new file; a path under the file fogli.xls is not a folder.
    // Each must be reported with its own reason, not as a folder that does not exist.
    const std::pair<QString, const char*> cases[] = {
        {QStringLiteral("/proc"), "il file non esiste o non può essere creato"},
        {dir.filePath(QStringLiteral("fogli.xls/temp")), "non è una cartella"},
    };
    const QByteArray was = qgetenv("TMPDIR");
    for (const auto& [folder, why] : cases) {
        SCOPED_TRACE(folder.toStdString());
        qputenv("TMPDIR", folder.toUtf8());
        QString error;
        EXPECT_FALSE(Workbook::open(path, &error));
        EXPECT_EQ(error, QStringLiteral("Impossibile leggere la cartella di lavoro %1: la cartella temporanea %2 non può tenerne la copia da "
                                        "leggere (%3)").arg(path, folder, QString::fromUtf8(why)));
    }
    if (was.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", was);
}

namespace {

// A sheet of the template's shape with rows of numbers, about `rows` * 60 bytes of XML.
QByteArray bigSheet(int rows, int seed)
{
    // Each row is about 60 bytes of XML; a value is seed * 100000 + row, so sheet 2 row 500 holds
    // 200500 and a value read tells which sheet it came from.
    QByteArray xml = QByteArray(kHead) + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (int r = 1; r <= rows; ++r)
        xml += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" +
               QByteArray::number(seed * 100000 + r) + "</v></c></row>";
    return xml + "</sheetData></worksheet>";
}

}  // namespace

TEST(Workbook, SharedStringsMissingBrokenOrOutOfRangeMakeADamagedWorkbook)
{
    // Four ways shared texts can fail: the part is gone though its relationship stays, its XML
    // stops midway, a cell points at index 3 of a three-text table, or part and relationship are
    // both gone while sheet1 still uses t="s". Each refuses the whole workbook with the same
    // message.
    QTemporaryDir dir;
    Entries missing = templateEntries();
    missing.erase("xl/sharedStrings.xml");
    Entries broken = templateEntries();
    broken["xl/sharedStrings.xml"] = "<sst><si><t>CODICE</t></si><si><t>Prez";
    Entries outOfRange = templateEntries();
    outOfRange["xl/worksheets/sheet2.xml"] = QByteArray(kHead) +
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1" t="s"><v>3</v></c></row></sheetData></worksheet>)";
    Entries noTable = templateEntries();
    noTable.erase("xl/sharedStrings.xml");
    // The relationship line is removed by its exact text, so it must match the template's byte for
    // byte.
    noTable["xl/_rels/workbook.xml.rels"] = QByteArray(noTable["xl/_rels/workbook.xml.rels"]).replace(
        R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)",
        "");
    const std::vector<std::pair<const char*, Entries>> cases = {
        {"mancante.xlsx", missing}, {"rotto.xlsx", broken}, {"fuori.xlsx", outOfRange}, {"senza.xlsx", noTable}};
    for (const auto& [name, entries] : cases) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        writeZip(path, entries);
        QString error;
        EXPECT_EQ(Workbook::open(path, &error), nullptr) << name;
        EXPECT_EQ(error, QStringLiteral("La cartella di lavoro %1 è danneggiata (testi mancanti o non validi): "
                                        "non se ne può leggere nulla")
                             .arg(path))
            << name;
    }
}

TEST(Workbook, AFarAwayCellIsSavedAsTextWithoutWalkingTheGrid)
{
    // A cell at XFD1048576 saved as text must not cost a pass over every empty cell of the grid.
    QTemporaryDir dir;
    Entries e = templateEntries();
    e["xl/worksheets/sheet1.xml"] = QByteArray(kHead) +
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="1048576"><c r="XFD1048576" t="inlineStr"><is><t>fine</t></is></c></row>)"
        R"(</sheetData></worksheet>)";
    const QString path = dir.filePath(QStringLiteral("lontano.xlsx"));
    writeZip(path, e);
    auto wb = Workbook::open(path);
    ASSERT_TRUE(wb);
    EXPECT_EQ(wb->activeSheet()->lastRow(), 1048576);
    EXPECT_EQ(wb->activeSheet()->lastColumn(), 16384);
    const QString csv = dir.filePath(QStringLiteral("lontano.csv"));
    ASSERT_EQ(wb->saveAs(csv), QString());
    const QByteArray text = readAll(csv);
    // Empty rows are bare line ends, so 1,048,576 rows take about 2 MB of line ends plus 16383
    // separators before "fine" on the last line, under the 3 MB checked.
    EXPECT_TRUE(text.startsWith("1\r\n\r\n\r\n"));
    EXPECT_TRUE(text.endsWith(QByteArray(16383, ';') + "fine\r\n"));
    EXPECT_EQ(text.count('\n'), 1048576);
    EXPECT_LT(text.size(), 3 * 1024 * 1024);
}

TEST(Workbook, TheWholeWorkbookIsBoundedAndSheetsAreReadOneAtATime)
{
    // TestRoot gives the test settings of its own, so changing the limit does not reach other
    // tests.
    TestRoot root;
    QTemporaryDir dir;
    Entries e = templateEntries();
    // Three sheets of about 30 KB of XML each.
    e["xl/worksheets/sheet1.xml"] = bigSheet(500, 1);
    e["xl/worksheets/sheet2.xml"] = bigSheet(500, 2);
    e["xl/worksheets/sheet3.xml"] = bigSheet(500, 3);
    // A third sheet "Terzo" is added to the workbook part and linked as rId6, which the template's
    // relationships do not use.
    e["xl/workbook.xml"] = QByteArray(e["xl/workbook.xml"]).replace(
        R"(<sheet name="Note" sheetId="2" r:id="rId2"/>)",
        R"(<sheet name="Note" sheetId="2" r:id="rId2"/><sheet name="Terzo" sheetId="3" r:id="rId6"/>)");
    e["xl/_rels/workbook.xml.rels"] = QByteArray(e["xl/_rels/workbook.xml.rels"]).replace(
        "</Relationships>",
        R"(<Relationship Id="rId6" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet3.xml"/></Relationships>)");
    const QString path = dir.filePath(QStringLiteral("tre.xlsx"));
    writeZip(path, e);
    // The limit is compared with the sum of the unpacked part sizes: one byte below refuses the
    // workbook as too large, exactly that sum opens it.
    qint64 unpacked = 0;
    for (const auto& [name, bytes] : e)
        unpacked += bytes.size();

    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/cartella_byte"), unpacked - 1));
    QString error;
    EXPECT_EQ(Workbook::open(path, &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("troppo grande"))) << error.toStdString();

    // Just enough for the whole workbook: reading the sheets in turn, changing one and saving still gives
    // every value.
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/cartella_byte"), unpacked));
    auto wb = Workbook::open(path, &error);
    ASSERT_TRUE(wb) << error.toStdString();
    // Reading the three sheets in turn, twice over, makes the workbook load each again after the
    // others.
    for (int round = 0; round < 2; ++round)
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(wb->sheet(s)->value(500, 1).toDouble(), (s + 1) * 100000 + 500);
            EXPECT_EQ(wb->sheet(s)->lastRow(), 500);
        }
    // The change on sheet 1 must survive reads of the other sheets before it and the save after
    // them.
    ASSERT_TRUE(wb->sheet(1)->setValue(3, 2, QStringLiteral("cambiato")));
    for (int s : {0, 2, 0})
        EXPECT_EQ(wb->sheet(s)->value(1, 1).toDouble(), (s + 1) * 100000 + 1);
    EXPECT_EQ(wb->sheet(1)->value(3, 2), QVariant(QStringLiteral("cambiato")));
    const QString out = dir.filePath(QStringLiteral("tre-salvato.xlsx"));
    ASSERT_EQ(wb->saveAs(out), QString());
    // The saved workbook gains an inline text and the recalculation mark, so its parts total more
    // than the old limit; twice the sum leaves room to reopen it.
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/cartella_byte"), 2 * unpacked));
    auto back = Workbook::open(out, &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->sheet(1)->value(3, 2), QVariant(QStringLiteral("cambiato")));
    EXPECT_EQ(back->sheet(1)->value(500, 1).toDouble(), 200500.0);
    EXPECT_EQ(back->sheet(2)->value(500, 1).toDouble(), 300500.0);
}

namespace {

// The room of the sheets a workbook holds whole at once, made small for a test and put back after it.
struct HeldRoom {
    // Sets the room while a HeldRoom lives and resets it in the destructor, so a test that stops
    // early on a failed ASSERT does not leave the small room for the tests after it.
    explicit HeldRoom(qsizetype bytes) { workbook::setStreamChunks(0, 0, -1, bytes); }
    ~HeldRoom() { workbook::setStreamChunks(0, 0); }
};

}  // namespace

// In a room that holds one of its sheets whole and not two, a workbook lets a sheet go for another and
// reads it again when it is asked for: the cells set on it stay, with how far its values reach, and a
// save reads it again to write them, the order export's way (a template's sheet filled, another sheet
// beside it).
TEST(Workbook, ASheetLetGoForAnothersRoomKeepsTheCellsSetOnIt)
{
    TestRoot root;
    QTemporaryDir dir;
    Entries e = templateEntries();
    e["xl/worksheets/sheet1.xml"] = bigSheet(2000, 1);
    // What one large sheet takes, beside the template's small one.
    const QString single = dir.filePath(QStringLiteral("una.xlsx"));
    writeZip(single, e);
    QString error;
    // The first call clears what was recorded before, so the call after opening reports only what
    // this one large sheet took.
    workbook::takeMostHeld();
    ASSERT_TRUE(Workbook::open(single, &error)) << error.toStdString();
    const qint64 one = workbook::takeMostHeld();
    ASSERT_GT(one, 0);
    // Two sheets that take as much as each other.
    e["xl/worksheets/sheet2.xml"] = bigSheet(2000, 2);
    const QString path = dir.filePath(QStringLiteral("due.xlsx"));
    writeZip(path, e);
    const QString out = dir.filePath(QStringLiteral("due-salvato.xlsx"));
    {
        // A room of one and a half large sheets holds one of them whole and not both, so reading
        // "Note" must let "Foglio1" go and reading "Foglio1" again must bring it back with its
        // changes.
        const HeldRoom room(one + one / 2);
        heldmemory::ParserMemory parser;
        auto wb = Workbook::open(path, &error);
        ASSERT_TRUE(wb) << error.toStdString();
        Sheet* filled = wb->sheet(QStringLiteral("Foglio1"));
        Sheet* other = wb->sheet(QStringLiteral("Note"));
        ASSERT_TRUE(filled->setValue(3, 2, QStringLiteral("cambiato")));
        ASSERT_TRUE(filled->setValue(1, 1, QDate(2024, 5, 17)));
        ASSERT_TRUE(filled->setValue(2000, 1, QVariant()));
        // Emptying A2000, the only cell of the last row, brings the last row down to 1999 and it
        // stays there across reloads.
        EXPECT_EQ(filled->lastRow(), 1999);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(other->value(2000, 1).toDouble(), 202000.0);
            EXPECT_EQ(filled->value(3, 2), QVariant(QStringLiteral("cambiato")));
            EXPECT_TRUE(filled->isDate(1, 1));
            EXPECT_EQ(filled->value(4, 1).toDouble(), 100004.0);
            EXPECT_FALSE(filled->value(2000, 1).isValid());
            EXPECT_EQ(filled->lastRow(), 1999);
        }
        EXPECT_EQ(other->value(1, 1).toDouble(), 200001.0);
        ASSERT_EQ(wb->saveAs(out), QString());
        // Neither what the workbook holds nor the parser's peak may pass the room during the reads
        // and the save; the parser is allowed kPassingTrees on top.
        EXPECT_LE(workbook::takeMostHeld(), one + one / 2);
        EXPECT_LE(parser.takePeak(), one + one / 2 + heldmemory::kPassingTrees);
    }
    auto back = Workbook::open(out, &error);
    ASSERT_TRUE(back) << error.toStdString();
    Sheet* filled = back->sheet(QStringLiteral("Foglio1"));
    EXPECT_EQ(filled->value(3, 2), QVariant(QStringLiteral("cambiato")));
    EXPECT_EQ(back->toDate(filled->value(1, 1).toDouble()), QDate(2024, 5, 17));
    EXPECT_TRUE(filled->isDate(1, 1));
    EXPECT_EQ(filled->value(4, 1).toDouble(), 100004.0);
    EXPECT_EQ(filled->lastRow(), 1999);
    EXPECT_EQ(back->sheet(QStringLiteral("Note"))->value(2000, 1).toDouble(), 202000.0);
}

// A ".csv" is text: bounded by its own size, refused before a byte is read when it is larger.
TEST(Workbook, ATextFileLargerThanTheLimitIsRefusedBeforeItIsRead)
{
    // 1000 rows of 31 bytes each: a limit one byte under the file size refuses it, the exact size
    // opens it.
    TestRoot root;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grande.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray riga = "8001234567890;ARTICOLO;12,50\r\n";
    f.write(riga.repeated(1000));
    f.close();
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/cartella_byte"), riga.size() * 1000 - 1));
    QString error;
    EXPECT_EQ(Workbook::open(path, &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("troppo grande"))) << error.toStdString();
    ASSERT_TRUE(settings::setValue(QStringLiteral("limiti/cartella_byte"), riga.size() * 1000));
    auto wb = Workbook::open(path, &error);
    ASSERT_TRUE(wb) << error.toStdString();
    EXPECT_EQ(wb->sheet(0)->lastRow(), 1000);
}

namespace {

// No spreadsheet program reads "inf" or "nan" as a number: such a value leaves its cell as it was, and the
// file never holds one; digits past what a number holds, read from a .csv, stay text.
TEST(Workbook, NeverWritesANumberThatIsNotFinite)
{
    // Infinite and NaN values, as double or as float, are refused by setValue and leave the cell
    // as it was, so A1 keeps 2.5 and A2 stays empty.
    QTemporaryDir dir;
    auto wb = Workbook::create();
    Sheet* s = wb->sheet(0);
    ASSERT_TRUE(s->setValue(1, 1, 2.5));
    for (const double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(s->setValue(1, 1, bad));
        EXPECT_FALSE(s->setValue(2, 1, QVariant(float(bad))));
    }
    EXPECT_EQ(s->value(1, 1), QVariant(2.5));
    EXPECT_FALSE(s->value(2, 1).isValid());
    const QString xlsx = dir.filePath(QStringLiteral("ordine.xlsx"));
    ASSERT_EQ(wb->saveAs(xlsx), QString());
    const QByteArray sheet = readZip(xlsx).at("xl/worksheets/sheet1.xml");
    EXPECT_FALSE(sheet.contains("inf"));
    EXPECT_FALSE(sheet.contains("nan"));

    const QString csv = dir.filePath(QStringLiteral("cifre.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 400 nines are past the largest double, so that field stays text, while "12,5" in the same
    // row is read as 12.5.
    f.write(QByteArray(400, '9') + ";12,5\r\n");
    f.close();
    auto read = Workbook::open(csv);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sheet(0)->value(1, 1), QVariant(QString(400, QLatin1Char('9'))));
    EXPECT_EQ(read->sheet(0)->value(1, 2), QVariant(12.5));
}

}  // namespace

// A number cell whose digits no number holds is handed on as its text: its row is refused and named,
// not read as a row with an empty cell and passed over.
TEST(Workbook, ANumberCellNoNumberHoldsIsRefusedWithItsRow)
{
    // Number cells whose text overflows a double or is no number are read as their text; an import
    // then refuses those rows by name instead of taking them with an empty cell.
    TestRoot root;
    const QString logical = QStringLiteral("c:\\sorvel\\ordine.xlsx");
    const QString path = root.real(logical);
    QDir().mkpath(QFileInfo(path).path());
    Entries e = emptyWorkbookParts(path);
    e["xl/worksheets/sheet1.xml"] = QByteArray(kHead) +
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>CODICE</t></is></c><c r="B1" t="inlineStr"><is><t>QUANTITA</t></is></c></row>)"
        R"(<row r="2"><c r="A2"><v>1001</v></c><c r="B2"><v>1e9999</v></c></row>)"
        R"(<row r="3"><c r="A3"><v>1002</v></c><c r="B3"><v>2.5</v></c></row>)"
        R"(<row r="4"><c r="A4"><v>1003</v></c><c r="B4" t="n"><v>-1E9999</v></c></row>)"
        R"(<row r="5"><c r="A5"><v>1004</v></c><c r="B5"><v>inf</v></c></row>)"
        R"(<row r="6"><c r="A6"><v>1e9999</v></c><c r="B6"><v>3</v></c></row>)"
        R"(<row r="7"><c r="A7"><v>1006</v></c><c r="B7"><v></v></c></row>)"
        R"(</sheetData></worksheet>)";
    writeZip(path, e);

    // "1e9999" and "-1E9999" overflow a double and "inf" is a word, so each reads as text; B7's
    // empty <v> is an empty cell.
    auto wb = Workbook::open(path);
    ASSERT_TRUE(wb);
    Sheet* s = wb->sheet(0);
    EXPECT_EQ(s->value(2, 2), QVariant(QStringLiteral("1e9999")));
    EXPECT_EQ(s->text(2, 2), QStringLiteral("1e9999"));
    EXPECT_EQ(s->value(3, 2), QVariant(2.5));
    EXPECT_EQ(s->value(5, 2), QVariant(QStringLiteral("inf")));
    EXPECT_FALSE(s->value(7, 2).isValid());  // an empty <v> is an empty cell, as before
    EXPECT_EQ(s->lastRow(), 7);

    using namespace imports;
    // Column A must be a whole number and column B a number; rows 2 to 100 are read, the header
    // row being skipped.
    const Layout layout{{.name = "codice", .start = sheetColumn(u"A"), .kind = Kind::Whole},
                        {.name = "quantita", .start = sheetColumn(u"B"), .kind = Kind::Number}};
    ImportReport report;
    SheetReader reader(layout, &report);
    ASSERT_TRUE(reader.open(logical, QStringLiteral("Foglio1"))) << reader.error().toStdString();
    reader.setRows(2, 100);
    QStringList good;
    Record r;
    while (reader.nextValid(r))
        good << QStringLiteral("%1 %2").arg(r.whole("codice").value).arg(r.number("quantita").value);
    // The lenient quantity reads an empty cell, and a word ("inf" is one, as in a text file), as 0.
    EXPECT_EQ(good, (QStringList{QStringLiteral("1002 2.5"), QStringLiteral("1004 0"), QStringLiteral("1006 0")}));
    EXPECT_EQ(report.rejected, 3);
    QStringList lines;
    for (const Rejection& j : report.rejections)
        lines << QStringLiteral("%1 %2").arg(j.line).arg(j.field);
    EXPECT_EQ(lines, (QStringList{"2 quantita", "4 quantita", "6 codice"}));
    EXPECT_EQ(report.rejectionMessages().value(0),
              logical + QStringLiteral(", foglio Foglio1, riga 2, colonna B (quantita): \"1e9999\" è fuori dai limiti del campo"));
}

namespace {

// A figure of this process's memory from /proc/self/status, in bytes (0 when it cannot be read).
qint64 memoryFigure(const char* key)
{
    // A line such as "VmRSS:    1234 kB" gives 1234 * 1024 bytes; the figures in this file are in
    // kB. A missing file or key gives 0.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

}  // namespace

// A large ".csv" keeps its text and where its rows start; a row's cells are made as it is read, so the
// peak while opening and reading every row stays a few times the file, not a cell for every field
// (which took some ninety times the file).
TEST(Workbook, ALargeTextFileIsReadARowAtATime)
{
    // 200,000 rows of about 40 bytes; every thousandth row has a quoted fourth field holding a
    // semicolon and a CRLF, which must stay one field.
    TestRoot root;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grande.csv"));
    constexpr int kRows = 200000;
    {
        QByteArray text;
        text.reserve(kRows * 40);
        for (int r = 1; r <= kRows; ++r)
            text += "8001234" + QByteArray::number(500000 + r) + ";ARTICOLO " + QByteArray::number(r) + ";12," +
                    QByteArray::number(r % 100) + ";" + (r % 1000 == 0 ? QByteArray("\"A;\r\nCAPO\"") : QByteArray()) + "\r\n";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const qint64 fileSize = QFileInfo(path).size();

    // The peak is measured from here when the system lets it be reset; otherwise what stays in use.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets the peak resident size on Linux, so VmHWM then measures
    // from here; where that fails the test falls back to the resident size.
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 before = memoryFigure("VmRSS:");
    auto wb = Workbook::open(path);
    ASSERT_TRUE(wb);
    Sheet* s = wb->sheet(0);
    EXPECT_EQ(s->lastRow(), kRows);
    EXPECT_EQ(s->lastColumn(), 4);
    qint64 codes = 0, cents = 0;
    int texts = 0, quoted = 0;
    QVariant v;
    QString shown;
    bool date = false;
    // Column 1 is "8001234" followed by 500000 + r, so subtracting 8001234000000 leaves 500000 +
    // r. Column 2 is text in every row. Column 4 holds a value only in the quoted rows.
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= 4; ++c)
            if (s->cell(r, c, &v, &shown, &date)) {
                if (v.typeId() == QMetaType::Double && c == 1)
                    codes += qint64(v.toDouble()) - 8001234000000;
                else if (v.typeId() == QMetaType::Double)
                    cents += std::llround(v.toDouble() * 100);
                else if (shown == QStringLiteral("A;\r\nCAPO"))
                    ++quoted;
                else
                    ++texts;
            }
    // The peak while opening and reading every cell must stay under six times the file size.
    const qint64 used = memoryFigure(peakReset ? "VmHWM:" : "VmRSS:") - before;
    EXPECT_LT(used, 6 * fileSize) << "peak " << used << " bytes for a file of " << fileSize;
    EXPECT_EQ(texts, kRows);
    EXPECT_EQ(quoted, kRows / 1000);
    qint64 expectedCodes = 0, expectedCents = 0;
    for (int r = 1; r <= kRows; ++r) {
        expectedCodes += 500000 + r;
        // Column 3 is "12," then r % 100 without padding: r = 5 gives "12,5", 1250 cents, which is
        // 1200 + 5 * 10; r = 23 gives "12,23", 1223; r = 100 gives "12,0", 1200.
        expectedCents += 1200 + (r % 100 < 10 ? (r % 100) * 10 : r % 100);
    }
    EXPECT_EQ(codes, expectedCodes);
    EXPECT_EQ(cents, expectedCents);
    // Rows are read in any order, and again.
    EXPECT_EQ(s->value(kRows, 2), QVariant(QStringLiteral("ARTICOLO %1").arg(kRows)));
    // Row 1 holds "12,1", 12.1; row 1001 is not a multiple of 1000, so its fourth field is empty.
    EXPECT_EQ(s->value(1, 3), QVariant(12.1));
    EXPECT_EQ(s->value(1000, 4), QVariant(QStringLiteral("A;\r\nCAPO")));
    EXPECT_FALSE(s->value(1001, 4).isValid());
    EXPECT_FALSE(s->value(kRows + 1, 1).isValid());
}

// A row of more cells than a sheet has columns, written without references, refuses the workbook in both
// readers, rather than being read as its first 16,384 cells (and written back, past 65,535, onto other
// columns). A row of as many cells as a sheet has columns is read, and a save writes its cells where they
// were, whatever is emptied before them, and none past the last column: none can be set there.
TEST(Workbook, ACellPastTheLastColumnRefusesTheWorkbookAndASaveWritesNonePastIt)
{
    TestRoot root;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("larga.xlsx"));
    Entries e = emptyWorkbookParts(path);
    // A row of count unnumbered cells holding 1 to count, followed by a numbered row 2; the
    // package is rewritten each time.
    const auto writeRow = [&](int count) {
        QByteArray cells;
        for (int c = 1; c <= count; ++c)
            cells += "<c><v>" + QByteArray::number(c) + "</v></c>";
        e["xl/worksheets/sheet1.xml"] = QByteArray(kHead) +
            R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
            "<row r=\"1\">" + cells + "</row>"
            R"(<row r="2"><c r="A2"><v>2</v></c></row>)"
            R"(</sheetData></worksheet>)";
        writeZip(path, e);
    };
    // 70,000 unnumbered cells run past column 16384, so both readers refuse the workbook with the
    // same message naming the row.
    writeRow(70000);
    QString error, streamError;
    EXPECT_EQ(Workbook::open(path, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("Il foglio \"Foglio1\" della cartella di lavoro %1 va oltre l'ultima colonna che un foglio può "
                                    "avere, la XFD: alla riga 1 ha una cella senza riferimento dopo la colonna XFD")
                         .arg(path));
    EXPECT_EQ(workbook::RowStream::open(path, QStringLiteral("Foglio1"), &streamError), nullptr);
    EXPECT_EQ(streamError, error);

    // Exactly 16384 cells fit: the last one lands in XFD and both readers open the sheet.
    writeRow(16384);
    auto wb = Workbook::open(path, &error);
    ASSERT_TRUE(wb) << error.toStdString();
    Sheet* s = wb->sheet(0);
    EXPECT_EQ(s->lastRow(), 2);
    EXPECT_EQ(s->lastColumn(), 16384);
    EXPECT_EQ(s->value(1, 1), QVariant(1.0));
    EXPECT_EQ(s->value(1, 16384), QVariant(16384.0));
    EXPECT_EQ(s->value(2, 1), QVariant(2.0));
    const auto stream = workbook::RowStream::open(path, QStringLiteral("Foglio1"), &error);
    ASSERT_TRUE(stream) << error.toStdString();
    EXPECT_EQ(stream->lastRow(), 2);
    EXPECT_EQ(stream->lastColumn(), 16384);
    ASSERT_TRUE(stream->seek(2));
    QVariant v;
    QString shown;
    bool date = false;
    ASSERT_TRUE(stream->cell(1, &v, &shown, &date));
    EXPECT_EQ(v, QVariant(2.0));
    // Neither a column past XFD nor a row past 1,048,576 can be set.
    EXPECT_FALSE(s->setValue(1, 16385, QStringLiteral("oltre")));
    EXPECT_FALSE(s->setValue(1048577, 1, QStringLiteral("oltre")));

    // The last column emptied: the cells before it stay where they were, none comes past it.
    ASSERT_TRUE(s->setValue(1, 16384, QVariant()));
    ASSERT_TRUE(s->setValue(1, 2, QStringLiteral("due")));
    const QString out = dir.filePath(QStringLiteral("larga-salvata.xlsx"));
    // After emptying XFD1 and setting B1, the save writes every cell where it was and nothing past
    // column 16383.
    ASSERT_EQ(wb->saveAs(out), QString());
    auto back = Workbook::open(out, &error);
    ASSERT_TRUE(back) << error.toStdString();
    Sheet* b = back->sheet(0);
    EXPECT_EQ(b->value(1, 1), QVariant(1.0));
    EXPECT_EQ(b->value(1, 2), QVariant(QStringLiteral("due")));
    EXPECT_EQ(b->value(1, 16383), QVariant(16383.0));
    EXPECT_FALSE(b->value(1, 16384).isValid());
    EXPECT_EQ(b->value(2, 1), QVariant(2.0));
    EXPECT_EQ(b->lastColumn(), 16383);
    const QString csv = dir.filePath(QStringLiteral("larga.csv"));
    ASSERT_EQ(wb->saveAs(csv), QString());
    // Splitting on '\n' leaves each line's '\r', so row 2 is "2\r".
    const QList<QByteArray> lines = readAll(csv).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("1;due;3;4;")) << lines[0].left(40).toStdString();
    // 16383 fields in row 1 give 16382 separators; the emptied last column adds none.
    EXPECT_EQ(lines[0].count(';'), 16382);
    EXPECT_EQ(lines[1], "2\r");
}
