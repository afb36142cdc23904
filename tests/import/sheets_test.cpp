// Workbook sheets as a source of records: the same getters, checks and report as a text file.
#include "import/import.h"
#include "platform/codec.h"
#include "platform/workbook.h"
#include "support/biffbook.h"
#include "support/formatbook.h"
#include "support/testenv.h"
#include "support/xlsstandin.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace imports;

namespace {

// Code, description, price in cents, date of the price: the same layout reads the sheet (by column)
// and the text file (by position).
Layout rowLayout() {
    return Layout{{.name = "codice", .start = sheetColumn(u"A"), .kind = Kind::Whole},
                  {.name = "descrizione", .start = sheetColumn(u"B")},
                  {.name = "prezzo", .start = sheetColumn(u"C"), .kind = Kind::Decimal, .decimals = 2},
                  {.name = "data", .start = sheetColumn(u"D"), .kind = Kind::Date, .dateForm = DateForm::Separated}}
        .separatedBy(QLatin1Char(';'));
}

// Good and bad rows, as the sheet holds them (numbers as numbers, dates as dates) and as the same rows
// written to a text file. tests/fixtures/righe.xls holds these cells too (saved by a spreadsheet
// program from the workbook fillSheet writes).
struct Row {
    QVariantList cells;
    const char* line;
};
const Row kRows[] = {
    {{1001, QStringLiteral("Caffè macinato"), 1250, QDate(2023, 3, 15)}, "1001;Caffè macinato;1250;15/03/2023"},
    {{QStringLiteral("12A"), QStringLiteral("Tè verde"), 300, QDate(2023, 3, 16)}, "12A;Tè verde;300;16/03/2023"},
    {{1003, QStringLiteral("Latte"), QStringLiteral("abc"), QDate(2023, 3, 17)}, "1003;Latte;abc;17/03/2023"},
    {{}, ""},
    {{1005, QStringLiteral("Pane"), 200, QStringLiteral("31/02/2023")}, "1005;Pane;200;31/02/2023"},
    {{1006, QVariant(), 125, QDate(2023, 3, 19)}, "1006;;125;19/03/2023"},
    {{1007.5, QStringLiteral("Olio"), 100, QDate(2023, 3, 20)}, "1007.5;Olio;100;20/03/2023"},
    {{1008, QStringLiteral("Sale"), 90}, "1008;Sale;90;"},
};

void fillSheet(workbook::Sheet* s) {
    for (int r = 0; r < int(std::size(kRows)); ++r)
        for (int c = 0; c < kRows[r].cells.size(); ++c)
            s->setValue(r + 1, c + 1, kRows[r].cells.at(c));
}

QByteArray textFile() {
    QStringList lines;
    for (const Row& r : kRows)
        lines << QString::fromUtf8(r.line);
    return codec::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

struct Read {
    QStringList values;  // the good rows
    QStringList faults;  // row, column, field, reason of the bad ones
    ImportReport report;
};

template <class Reader>
void readAll(Reader& reader, Read& out) {
    Record r;
    while (reader.nextValid(r))
        out.values << QStringLiteral("%1 %2 %3 %4 [%5]")
                          .arg(r.line())
                          .arg(r.whole("codice").value)
                          .arg(r.decimal("prezzo").value.toDouble())
                          .arg(r.date("data").value.toString(Qt::ISODate), r.text("descrizione"));
    for (const Rejection& j : out.report.rejections)
        out.faults << QStringLiteral("%1 %2 %3: %4").arg(j.line).arg(j.column).arg(j.field, j.reason);
}

Read readText(const TestRoot& root) {
    root.writeFile(QStringLiteral("c:\\sorvel\\listino.csv"), textFile());
    Read out;
    RecordReader reader(rowLayout(), &out.report);
    EXPECT_TRUE(reader.open(QStringLiteral("c:\\sorvel\\listino.csv")));
    readAll(reader, out);
    return out;
}

Read readSheet(const QString& logical) {
    Read out;
    SheetReader reader(rowLayout(), &out.report);
    EXPECT_TRUE(reader.open(logical, QStringLiteral("foglio1"))) << reader.error().toStdString();
    EXPECT_EQ(reader.lineCount(), 8);
    readAll(reader, out);
    return out;
}

QString saveSheet(const TestRoot& root, const QString& logical) {
    auto book = workbook::Workbook::create();
    fillSheet(book->sheet(0));
    EXPECT_EQ(book->saveAs(root.real(logical), workbook::Workbook::Format::Xlsx), QString());
    return logical;
}

}  // namespace

TEST(Sheets, RowsAreReportedAsTheSameLinesOfATextFile) {
    TestRoot root;
    const Read text = readText(root);
    EXPECT_EQ(text.values, (QStringList{QStringLiteral("1 1001 12.5 2023-03-15 [Caffè macinato]"),
                                        QStringLiteral("6 1006 1.25 2023-03-19 []")}));
    EXPECT_EQ(text.faults, (QStringList{QStringLiteral("2 1 codice: \"12A\" non è un numero intero"),
                                        QStringLiteral("3 3 prezzo: \"abc\" non è un numero"),
                                        QStringLiteral("5 4 data: \"31/02/2023\" non è una data valida"),
                                        QStringLiteral("7 1 codice: \"1007.5\" non è un numero intero"),
                                        QStringLiteral("8 4 data: campo vuoto")}));

    // The workbook made here, and the same cells saved by a spreadsheet program in the older format.
    ASSERT_TRUE(fixtureExists(QStringLiteral("righe.xls")));
    QFile::copy(fixturePath(QStringLiteral("righe.xls")), root.real(QStringLiteral("c:\\sorvel\\righe.xls")));
    const QString books[] = {saveSheet(root, QStringLiteral("c:\\sorvel\\listino.xlsx")), QStringLiteral("c:\\sorvel\\righe.xls")};
    for (const QString& book : books) {
        SCOPED_TRACE(book.toStdString());
        const Read sheet = readSheet(book);
        EXPECT_EQ(sheet.values, text.values);
        EXPECT_EQ(sheet.faults, text.faults);
        EXPECT_EQ(sheet.report.linesRead, text.report.linesRead);
        EXPECT_EQ(sheet.report.blankLines, text.report.blankLines);
        EXPECT_EQ(sheet.report.skipped, text.report.skipped);
        EXPECT_EQ(sheet.report.files, QStringList{book});
        EXPECT_EQ(sheet.report.rejectionMessages(),
                  (QStringList{book + QStringLiteral(", foglio Foglio1, riga 2, colonna A (codice): \"12A\" non è un numero intero"),
                               book + QStringLiteral(", foglio Foglio1, riga 3, colonna C (prezzo): \"abc\" non è un numero"),
                               book + QStringLiteral(", foglio Foglio1, riga 5, colonna D (data): \"31/02/2023\" non è una data valida"),
                               book + QStringLiteral(", foglio Foglio1, riga 7, colonna A (codice): \"1007.5\" non è un numero intero"),
                               book + QStringLiteral(", foglio Foglio1, riga 8, colonna D (data): campo vuoto")}));
        ASSERT_FALSE(sheet.report.rejections.isEmpty());
        // The row as the sheet shows it: the older workbook's program wrote its dates in the format m/d/yyyy.
        const QString date = book.endsWith(QLatin1String(".xls")) ? QStringLiteral("3/16/2023") : QStringLiteral("16/03/2023");
        EXPECT_EQ(sheet.report.rejections.at(0).text, QStringLiteral("12A;Tè verde;300;") + date);
    }
    // The text file's own messages name the field as ever.
    EXPECT_EQ(text.report.rejectionMessages().at(0),
              QStringLiteral("c:\\sorvel\\listino.csv, riga 2, campo codice: \"12A\" non è un numero intero"));
}

// A number in a time format is a time, in an .xls as in an .xlsx: no figure, refused with the time it
// shows; one whose format's quoted text holds an m and an s is the number.
TEST(Sheets, AnXlsNumberShownAsATimeIsNoFigure) {
    TestRoot root;
    namespace bb = biffbook;
    const QByteArray styles = bb::format(164, QStringLiteral("0\" misure\"")) + bb::format(165, QStringLiteral("#,##0.00\" € al mese\"")) +
                              bb::style(20) + bb::style(164) + bb::style(165);
    const QByteArray cells = bb::number(0, 0, 12, 17) + bb::number(0, 1, 1.5, 17) + bb::number(0, 2, 12, 18) + bb::number(0, 3, 1.5, 19);
    root.writeFile(QStringLiteral("c:\\sorvel\\ore.xls"), bb::compound(bb::workbookStream({bb::Sheet{"Foglio1", cells, 1, 4}}, {}, styles)));
    const Layout layout{{.name = "dodici", .start = 1, .kind = Kind::Decimal},
                        {.name = "unoemezzo", .start = 2, .kind = Kind::Decimal},
                        {.name = "misure", .start = 3, .kind = Kind::Decimal},
                        {.name = "mese", .start = 4, .kind = Kind::Decimal}};
    SheetReader reader(layout);
    ASSERT_TRUE(reader.open(QStringLiteral("c:\\sorvel\\ore.xls"), QStringLiteral("Foglio1"))) << reader.error().toStdString();
    Record r;
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r.number("dodici").problem, QStringLiteral("\"00:00\" non è un numero"));
    EXPECT_EQ(r.number("unoemezzo").problem, QStringLiteral("\"12:00\" non è un numero"));
    EXPECT_EQ(r.number("misure").value, 12);
    EXPECT_TRUE(r.number("misure").ok());
    EXPECT_EQ(r.number("mese").value, 1.5);
    EXPECT_TRUE(r.number("mese").ok());
}

// A date or a time is no figure, in an .xls as in an .xlsx, whatever its format shows of it (the hours
// gone by, a year alone, a day): its field is refused quoting the cell as the sheet shows it.
TEST(Sheets, ADateOrATimeIsNoFigureAndIsQuotedAsTheSheetShowsIt) {
    TestRoot root;
    const QList<formatbook::Cell> cells = {
        {1, 1, 1.5, -1, QStringLiteral("[h]")},   {1, 2, 1.5, -1, QStringLiteral("[h]:mm")}, {1, 3, 1.5, -1, QStringLiteral("mm:ss")},
        {1, 4, 36008, 15, {}},                     {1, 5, 45000.5, -1, QStringLiteral("yyyy")}, {1, 6, 45000.5, -1, QStringLiteral("d")},
        {1, 7, 45000.5, -1, QStringLiteral("hh")}, {1, 8, 37438, 27, {}},
    };
    const Layout layout{{.name = "ore", .start = 1, .kind = Kind::Decimal},     {.name = "orario", .start = 2, .kind = Kind::Decimal},
                        {.name = "minuti", .start = 3, .kind = Kind::Decimal},  {.name = "giorno", .start = 4, .kind = Kind::Decimal},
                        {.name = "anno", .start = 5, .kind = Kind::Decimal},    {.name = "intero", .start = 6, .kind = Kind::Whole},
                        {.name = "lenta", .start = 7, .kind = Kind::Number},    {.name = "scritta", .start = 8, .kind = Kind::Decimal}};
    for (const QString& name : {QStringLiteral("c:\\sorvel\\date.xls"), QStringLiteral("c:\\sorvel\\date.xlsx")}) {
        SCOPED_TRACE(name.toStdString());
        root.writeFile(name, formatbook::bytes(name, QStringLiteral("Foglio1"), cells));
        SheetReader reader(layout);
        ASSERT_TRUE(reader.open(name, QStringLiteral("Foglio1"))) << reader.error().toStdString();
        Record r;
        ASSERT_TRUE(reader.next(r));
        EXPECT_EQ(r.number("ore").problem, QStringLiteral("\"36\" non è un numero"));
        EXPECT_EQ(r.decimal("ore").problem, QStringLiteral("\"36\" non è un numero"));
        EXPECT_EQ(r.decimal("orario").problem, QStringLiteral("\"36:00\" non è un numero"));
        EXPECT_EQ(r.decimal("minuti").problem, QStringLiteral("\"00:00\" non è un numero"));
        EXPECT_EQ(r.decimal("giorno").problem, QStringLiteral("\"1-ago-98\" non è un numero"));
        EXPECT_EQ(r.decimal("anno").problem, QStringLiteral("\"2023\" non è un numero"));
        EXPECT_EQ(r.number("anno").problem, QStringLiteral("\"2023\" non è un numero"));
        EXPECT_EQ(r.whole("intero").problem, QStringLiteral("\"15\" non è un numero intero"));
        EXPECT_EQ(r.number("lenta").problem, QStringLiteral("\"12\" non è un numero"));
        EXPECT_EQ(r.decimal("scritta").problem, QStringLiteral("\"01/07/2002\" non è un numero"));
    }
}

TEST(Sheets, ANumberIsReadAsTheNumberNotAsItsShownText) {
    TestRoot root;
    auto book = workbook::Workbook::create();
    workbook::Sheet* s = book->sheet(0);
    s->setValue(1, 1, 8001234567890.0);  // an EAN kept as a number
    s->setValue(1, 2, 2.5);              // shown "2,5": its text would read as 2
    s->setValue(1, 3, 12.5);             // no whole number
    s->setValue(1, 4, QStringLiteral("0042"));  // a code kept as text keeps its zeros
    s->setValue(1, 5, QDate(2026, 12, 12));
    ASSERT_EQ(book->saveAs(root.real(QStringLiteral("c:\\sorvel\\numeri.xlsx"))), QString());

    const Layout layout{{.name = "ean", .start = 1},
                        {.name = "pezzi", .start = 2},
                        {.name = "intero", .start = 3},
                        {.name = "codice", .start = 4},
                        {.name = "data", .start = 5},
                        {.name = "vuoto", .start = 6}};
    SheetReader reader(layout);
    ASSERT_TRUE(reader.open(QStringLiteral("c:\\sorvel\\numeri.xlsx"), QStringLiteral("Foglio1")));
    Record r;
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r.whole("ean").value, 8001234567890);
    EXPECT_TRUE(r.whole("ean").ok());
    EXPECT_EQ(r.text("pezzi"), QStringLiteral("2,5"));
    EXPECT_EQ(r.number("pezzi").value, 2.5);
    EXPECT_TRUE(r.number("pezzi").ok());
    EXPECT_EQ(r.decimal("pezzi").value, Currency::fromDouble(2.5));
    EXPECT_EQ(r.whole("intero").problem, QStringLiteral("\"12.5\" non è un numero intero"));
    EXPECT_EQ(r.text("codice"), QStringLiteral("0042"));
    EXPECT_EQ(r.whole("codice").value, 42);
    EXPECT_EQ(r.date("data").value, QDate(2026, 12, 12));
    EXPECT_EQ(r.text("data"), QStringLiteral("12/12/2026"));
    EXPECT_EQ(r.date("pezzi").problem, QStringLiteral("\"2.5\" non è una data valida"));
    EXPECT_EQ(r.whole("vuoto").problem, QStringLiteral("campo vuoto"));
    EXPECT_EQ(r.text("vuoto"), QString());
    EXPECT_EQ(r.sheet(), QStringLiteral("Foglio1"));
    EXPECT_EQ(r.line(), 1);
    EXPECT_FALSE(reader.next(r));
}

TEST(Sheets, ARangeOfRowsAndBlankRows) {
    TestRoot root;
    auto book = workbook::Workbook::create();
    workbook::Sheet* s = book->sheet(0);
    for (int row : {1, 2, 3, 5, 6})
        s->setValue(row, 2, row * 10);
    s->setValue(4, 1, QStringLiteral("fuori dalle colonne lette"));
    ASSERT_EQ(book->saveAs(root.real(QStringLiteral("c:\\sorvel\\righe.xlsx"))), QString());
    const QString path = QStringLiteral("c:\\sorvel\\righe.xlsx");

    // A range past the sheet's end stops at its last row; a row with nothing in the columns read is
    // blank, counted and passed over.
    {
        ImportReport report;
        SheetReader reader(Layout{{.name = "quantita", .start = 2, .kind = Kind::Whole}}, &report);
        ASSERT_TRUE(reader.open(path, QStringLiteral("FOGLIO1")));
        reader.setRows(2, 4000);
        EXPECT_EQ(reader.lineCount(), 5);
        QStringList got;
        Record r;
        while (reader.nextValid(r))
            got << QStringLiteral("%1:%2").arg(r.line()).arg(r.whole("quantita").value);
        EXPECT_EQ(got, (QStringList{QStringLiteral("2:20"), QStringLiteral("3:30"), QStringLiteral("5:50"), QStringLiteral("6:60")}));
        EXPECT_EQ(reader.linesRead(), 5);
        EXPECT_EQ(report.linesRead, 5);
        EXPECT_EQ(report.blankLines, 1);
        // Read again, nothing is counted twice.
        reader.rewind();
        while (reader.nextValid(r)) {
        }
        EXPECT_EQ(report.linesRead, 5);
    }
    // Kept blank rows are records like any other; a first row after the last reads nothing. The layout is
    // made field by field, as a profile of columns kept in the settings makes it.
    {
        Layout fromSettings;
        fromSettings.add({.name = "quantita", .start = sheetColumn(u"b"), .kind = Kind::Whole, .blankAllowed = true});
        SheetReader reader(fromSettings.keepBlankLines());
        ASSERT_TRUE(reader.open(path, QStringLiteral("foglio1")));
        reader.setRows(3, 5);
        Record r;
        QStringList got;
        while (reader.nextValid(r))
            got << QStringLiteral("%1:%2").arg(r.line()).arg(r.whole("quantita").value);
        EXPECT_EQ(got, (QStringList{QStringLiteral("3:30"), QStringLiteral("4:0"), QStringLiteral("5:50")}));
        reader.setRows(9, 3);
        EXPECT_EQ(reader.lineCount(), 0);
        EXPECT_FALSE(reader.next(r));
    }
}

// A row's text is every cell up to the last one a field reads, as the sheet shows it, whatever columns
// the fields read and in whatever order: a row is taken by its fields, and its text is made from the
// cells again when a record is asked for it. Each field views its own cell as shown.
TEST(Sheets, ARowsTextIsEveryCellUpToTheLastFieldsAsShown) {
    TestRoot root;
    auto book = workbook::Workbook::create();
    workbook::Sheet* s = book->sheet(0);
    const QVariantList cells[] = {
        {8001234567890.0, 2.5, QStringLiteral("uno;due"), QVariant(), QDate(2026, 3, 1), true, 12, -0.125, QStringLiteral("fine")},
        {QStringLiteral(" 4,2 "), QVariant(), QVariant(), 1e20, QStringLiteral(""), QVariant(), 7.25},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 3},
        {QStringLiteral("abc"), 1, 2, 3, 4, 5, QStringLiteral("sei"), 8, 9},
    };
    for (int r = 0; r < int(std::size(cells)); ++r)
        for (int c = 0; c < cells[r].size(); ++c)
            s->setValue(r + 1, c + 1, cells[r].at(c));
    const QString path = QStringLiteral("c:\\sorvel\\testi.xlsx");
    ASSERT_EQ(book->saveAs(root.real(path), workbook::Workbook::Format::Xlsx), QString());
    QString error;
    const auto whole = workbook::Workbook::open(root.real(path), &error);
    ASSERT_TRUE(whole) << error.toStdString();
    const workbook::Sheet* shown = whole->sheet(0);

    struct Case {
        const char* what;
        Layout layout;
    };
    const Case cases[] = {
        {"fields apart, as the order workbook reads them",
         Layout{{.name = "a", .start = 1}, {.name = "b", .start = 2}, {.name = "g", .start = 7}}},
        {"fields out of order, two of them on one column",
         Layout{{.name = "g", .start = 7}, {.name = "c", .start = 3}, {.name = "g2", .start = 7}, {.name = "e", .start = 5}}},
        {"a field past every cell", Layout{{.name = "d", .start = 4}, {.name = "l", .start = 12}}},
        {"one field, the first column", Layout{{.name = "a", .start = 1}}},
        {"a field of no column", Layout{{.name = "x", .start = 0}, {.name = "f", .start = 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int last = 0;
        for (const Field& f : c.layout.fields())
            last = std::max(last, f.start);
        SheetReader reader(Layout(c.layout).keepBlankLines());
        ASSERT_TRUE(reader.open(path, QStringLiteral("Foglio1")));
        Record r;
        for (int row = 1; row <= int(std::size(cells)); ++row) {
            SCOPED_TRACE(row);
            ASSERT_TRUE(reader.next(r));
            ASSERT_EQ(r.line(), row);
            QStringList texts;
            for (int col = 1; col <= last; ++col)
                texts << shown->text(row, col);
            const QString text = texts.join(QLatin1Char(';'));
            // The fields first, the text after; then again, as made.
            for (int i = 0; i < c.layout.fields().size(); ++i) {
                const int col = c.layout.fields().at(i).start;
                EXPECT_EQ(r.fieldView(Col{i}).toString(), col >= 1 ? shown->text(row, col) : QString());
                const QVariant v = col >= 1 ? shown->value(row, col) : QVariant();
                EXPECT_EQ(r.value(Col{i}), col >= 1 && shown->isDate(row, col) ? QVariant(whole->toDate(v.toDouble())) : v);
            }
            EXPECT_EQ(r.length(), text.size());
            EXPECT_EQ(r.view().toString(), text);
            EXPECT_EQ(r.head(5), text.left(5));
            EXPECT_EQ(r.raw(), text);
            EXPECT_EQ(r.view().toString(), text);
        }
        EXPECT_FALSE(reader.next(r));
    }

    // A row refused is named with its text; a record a text file reads next is that file's line.
    ImportReport report;
    SheetReader reader(Layout{{.name = "a", .start = 1, .kind = Kind::Whole}, {.name = "c", .start = 3}}, &report);
    ASSERT_TRUE(reader.open(path, QStringLiteral("Foglio1")));
    Record r;
    while (reader.nextValid(r)) {
    }
    ASSERT_EQ(report.rejections.size(), 2);
    EXPECT_EQ(report.rejections.at(0).line, 2);
    EXPECT_EQ(report.rejections.at(0).text, QStringLiteral(" 4,2 ;;"));
    EXPECT_EQ(report.rejections.at(1).text, QStringLiteral("abc;1;2"));
    SheetReader again(Layout{{.name = "c", .start = 3}});
    ASSERT_TRUE(again.open(path, QStringLiteral("Foglio1")));
    ASSERT_TRUE(again.next(r));
    root.writeFile(QStringLiteral("c:\\sorvel\\righe.csv"), "prima;riga\r\n");
    RecordReader text(Layout{{.name = "c", .start = 2}}.separatedBy(QLatin1Char(';')));
    ASSERT_TRUE(text.open(QStringLiteral("c:\\sorvel\\righe.csv")));
    ASSERT_TRUE(text.next(r));
    EXPECT_EQ(r.view().toString(), QStringLiteral("prima;riga"));
    EXPECT_EQ(r.length(), 10);
}

TEST(Sheets, AMissingFileOrSheetIsNamed) {
    TestRoot root;
    struct Case {
        QString path;
        QByteArray content;
        QString error;
    };
    auto book = workbook::Workbook::create();
    ASSERT_EQ(book->saveAs(root.real(QStringLiteral("c:\\sorvel\\altro.xlsx"))), QString());
    const Case cases[] = {
        {QStringLiteral("c:\\sorvel\\manca.xlsx"), QByteArray(), QStringLiteral("Il file c:\\sorvel\\manca.xlsx non esiste")},
        {QStringLiteral("c:\\sorvel\\testo.xls"), "non sono una cartella",
         QStringLiteral("Il file c:\\sorvel\\testo.xls non è una cartella di lavoro leggibile")},
        {QStringLiteral("c:\\sorvel\\altro.xlsx"), QByteArray(),
         QStringLiteral("La cartella di lavoro c:\\sorvel\\altro.xlsx non contiene il foglio \"foglio1x\"")},
    };
    for (const Case& c : cases) {
        if (!c.content.isEmpty())
            root.writeFile(c.path, c.content);
        ImportReport report;
        SheetReader reader(Layout{{.name = "a", .start = 1}}, &report);
        EXPECT_FALSE(reader.open(c.path, QStringLiteral("foglio1x")));
        EXPECT_EQ(reader.error(), c.error);
        EXPECT_EQ(report.error, c.error);
        EXPECT_EQ(report.errorKind, ErrorKind::Input);
        EXPECT_TRUE(report.failed());
        Record r;
        EXPECT_FALSE(reader.next(r));
    }
}

// An .xls is read as its reader sends the cells: a row is had before the reader has sent the rows after
// it, so the sheet is never held whole. A reader that fails after the rows wanted still fails the read.
TEST(Sheets, AnXlsIsReadAsItsReaderSendsTheCells) {
    TestRoot root;
    QTemporaryDir dir;
    root.writeFile(QStringLiteral("c:\\sorvel\\ordine.xls"), xlsstandin::xlsHeader());
    const QString go = dir.filePath(QStringLiteral("avanti"));
    // Row 1 and the first cell of row 2 (which tells row 1 has ended), then nothing until the test says.
    const QByteArray first = xlsstandin::Frames().sheet("Foglio1", 3, 2).number(1, 1, 10).text(1, 2, "dieci").number(2, 1, 20).bytes();
    const QByteArray rest = xlsstandin::Frames().text(2, 2, "venti").number(3, 1, 30).end().bytes().mid(8);
    const QByteArray firstFile = xlsstandin::writeFile(dir.filePath(QStringLiteral("prima")), first).toUtf8();
    const QByteArray restFile = xlsstandin::writeFile(dir.filePath(QStringLiteral("resto")), rest).toUtf8();
    const Layout layout{{.name = "n", .start = 1, .kind = Kind::Whole}, {.name = "t", .start = 2, .blankAllowed = true}};
    struct Case {
        const char* what;
        QByteArray after;  // what the reader does once it has sent every frame
        bool sound;
    };
    for (const Case& c : {Case{"ends well", "exit 0", true}, Case{"crashes after its stream", "kill -SEGV $$", false}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(go);
        xlsstandin::use(dir.path(), "cat '" + firstFile + "'; while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.01; done; cat '" +
                                        restFile + "'; " + c.after);
        ImportReport report;
        SheetReader reader(layout, &report);
        ASSERT_TRUE(reader.open(QStringLiteral("c:\\sorvel\\ordine.xls"), QStringLiteral("foglio1"))) << reader.error().toStdString();
        EXPECT_EQ(reader.lineCount(), 3);
        Record r;
        ASSERT_TRUE(reader.nextValid(r));
        EXPECT_EQ(r.line(), 1);
        EXPECT_EQ(r.whole("n").value, 10);
        EXPECT_EQ(r.text("t"), QStringLiteral("dieci"));
        // Only now may the reader send the rest.
        xlsstandin::writeFile(go, "x");
        QStringList got;
        while (reader.nextValid(r))
            got << QStringLiteral("%1:%2:%3").arg(r.line()).arg(r.whole("n").value).arg(r.text("t"));
        EXPECT_EQ(got, (QStringList{QStringLiteral("2:20:venti"), QStringLiteral("3:30:")}));
        EXPECT_EQ(report.failed(), !c.sound);
        if (!c.sound) {
            EXPECT_EQ(report.error, QStringLiteral("Il file c:\\sorvel\\ordine.xls non è una cartella di lavoro leggibile"));
            EXPECT_EQ(report.errorKind, ErrorKind::Input);
        }
    }
    xlsstandin::reset();
}
