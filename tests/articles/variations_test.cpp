/*
 * Checks the variations window `art08`, which lists rows of `variazioni`, filters them through
 * four search boxes and prints three selections: risen, fallen and new. It also checks the rule
 * `variazioni::daStampare`, which picks the rows for each selection. The rest covers `stampavar`,
 * which checks a variation file line by line and prints its fixed-width records as 130-character
 * lines, 65 to a page, and the `Prt05` window that prints a chosen file. Most tests use
 * `PrintTest`, so they work on a fresh data folder and the shared `printer::current()` in
 * recording mode. Tests that need the output as text switch it to PDF mode and read the file.
 */
#include "app/modulo1.h"
#include "articles/forms/Prt05.h"
#include "articles/forms/art08.h"
#include "articles/stampavar.h"
#include "articles/variazioni.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/printer.h"
#include "support/cutrecord.h"
#include "support/testenv.h"
#include "fixture.h"

#include <QDate>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using printer::Op;

namespace {

// Opens the database by the current data path on each call.
QSqlDatabase db() { return database::open(M().percorso_dati); }

// Inserts one row of `variazioni` with unit 'CT' and the values bound as parameters. An `ASSERT`
// failure here returns from this helper only, and the test carries on.
void variation(int codart, const QString& desart, double przvec, double przart, int perc, const QString& ean = {},
               const QString& desfor = {}, const QString& desgru = {}) {
    QString err;
    ASSERT_TRUE(database::exec(db(),
                               QStringLiteral("INSERT INTO variazioni (codart, desart, umart, przvec, przart, perc, ea1art, "
                                              "desfor, desgru) VALUES (?, ?, 'CT', ?, ?, ?, ?, ?, ?)"),
                               {codart, desart, przvec, przart, perc, ean, desfor, desgru}, &err))
        << err.toStdString();
}

// The display text of column `c` in every model row, top to bottom.
QStringList column(QAbstractItemModel* m, int c) {
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->data(m->index(r, c)).toString();
    return out;
}

// The codes printed in the rows of a recorded print (the first cell of each row below the headings).
QStringList printedCodes(const printer::Document& d) {
    QStringList out;
    const QList<Op> texts = d.ofKind(Op::Text);
    for (const Op& op : texts)
        if (op.x == 12 && !op.bold && op.text.startsWith(QLatin1Char(' ')))
            out << op.text.trimmed();
    return out;
}

class VariationsTest : public PrintTest {
protected:
    // Keeps the grid's model so later checks see the rows each search leaves.
    art08* open() {
        art08* w = forms::show<art08>();
        grid = w->findChild<QTableView*>(QStringLiteral("DBGrid1"))->model();
        return w;
    }
    // The answer is queued before the click, so the confirmation the button asks for takes it. The
    // default answer is Yes.
    void press(art08* w, const char* button, dialogs::Answer answer = dialogs::Answer::Yes) {
        t.dialogs().answers << answer;
        w->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }
    QLineEdit* edit(art08* w, const char* name) { return w->findChild<QLineEdit*>(QString::fromLatin1(name)); }

    QAbstractItemModel* grid = nullptr;
};

}  // namespace

TEST_F(VariationsTest, OpensInDescriptionOrderWithThePriceListName) {
    // The window shows the name of the price list whose code is in `M().cod_listino`.
    ASSERT_TRUE(database::exec(db(), QStringLiteral("INSERT INTO listini (codlis, dsclistino) VALUES ('01', 'LISTINO CASH')")));
    M().cod_listino = QStringLiteral("01");
    M().tipo_gestione = QStringLiteral("M");
    // Inserted out of order, the rows still open sorted by description.
    variation(3, QStringLiteral("ZUCCHERO"), 1, 1.1, 10);
    variation(1, QStringLiteral("ACQUA"), 0, 0.5, 100);
    art08* w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Nuovi Articoli o con Prezzo Variato"));
    EXPECT_EQ(edit(w, "deslisw")->text(), QStringLiteral("LISTINO CASH"));
    EXPECT_EQ(M().sql_tabelle, QStringLiteral("articolo"));
    QStringList headers;
    for (int c = 0; c < grid->columnCount(); ++c)
        headers << grid->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Codice", "Descrizione", "UnitaM", "Przvec", "Prezzo", "Perc", "Ean", "Fornitore", "desgru"}));
    EXPECT_EQ(column(grid, 1), (QStringList{"ACQUA", "ZUCCHERO"}));
}

TEST_F(VariationsTest, SearchesKeepTheRowsFromTheTypedValueOnwardAndBindIt) {
    // EANs and suppliers differ per row so that each search box can be told apart. `O'BRIEN` has a
    // quote and no EAN.
    variation(5, QStringLiteral("MELE"), 1, 1, 0, QStringLiteral("8000000000005"), QStringLiteral("BETA"));
    variation(12, QStringLiteral("ACQUA"), 1, 1, 0, QStringLiteral("9000000000001"), QStringLiteral("ALFA"));
    variation(30, QStringLiteral("PERE"), 1, 1, 0, QStringLiteral("1000000000009"), QStringLiteral("ALFA"));
    variation(40, QStringLiteral("O'BRIEN"), 1, 1, 0, QString(), QStringLiteral("GAMMA"));
    art08* w = open();

    // `ricw` keeps descriptions at or after the typed text in sort order: "M" keeps MELE, O'BRIEN
    // and PERE. The box in use turns yellow.
    edit(w, "ricw")->setText(QStringLiteral("M"));
    EXPECT_EQ(column(grid, 1), (QStringList{"MELE", "O'BRIEN", "PERE"}));
    EXPECT_TRUE(edit(w, "ricw")->styleSheet().contains(QStringLiteral("yellow")));

    // A quote is a character like any other.
    edit(w, "ricw")->setText(QStringLiteral("O'B"));
    EXPECT_EQ(column(grid, 1), (QStringList{"O'BRIEN", "PERE"}));
    // The text is compared as a plain value. Every description sorts after a quote, and none sorts
    // at or after "Z'…".
    edit(w, "ricw")->setText(QStringLiteral("' OR 1=1 --"));
    EXPECT_EQ(column(grid, 1), (QStringList{"ACQUA", "MELE", "O'BRIEN", "PERE"}));  // all sort after a quote
    edit(w, "ricw")->setText(QStringLiteral("Z' OR '1'='1"));
    EXPECT_EQ(grid->rowCount(), 0);

    // Each search replaces the one before, so ACQUA comes back here. "12x" keeps codes from 12 on,
    // and "abc" keeps every row.
    edit(w, "codw")->setText(QStringLiteral("12x"));
    EXPECT_EQ(column(grid, 0), (QStringList{"12", "30", "40"}));
    edit(w, "codw")->setText(QStringLiteral("abc"));
    EXPECT_EQ(column(grid, 0), (QStringList{"5", "12", "30", "40"}));

    // `gruw` filters the EAN column: "8" keeps the EANs starting with 8 or 9. The empty and "1…"
    // EANs fall out.
    edit(w, "gruw")->setText(QStringLiteral("8"));
    EXPECT_EQ(column(grid, 6), (QStringList{"8000000000005", "9000000000001"}));

    // `forw` orders by supplier, then description. The typed "B" is absent from the filter text,
    // so it travels as a bound value.
    edit(w, "forw")->setText(QStringLiteral("B"));
    EXPECT_EQ(column(grid, 1), (QStringList{"MELE", "O'BRIEN"}));
    EXPECT_EQ(M().sql_ordina, QStringLiteral(" ORDER BY [desfor],[desart]"));
    EXPECT_FALSE(M().sql_filtro.contains(QLatin1Char('B')));

    // A click in a box brings the others back to the window colour.
    QTest::mouseClick(edit(w, "codw"), Qt::LeftButton);
    EXPECT_TRUE(edit(w, "codw")->styleSheet().contains(QStringLiteral("yellow")));
    EXPECT_FALSE(edit(w, "forw")->styleSheet().contains(QStringLiteral("yellow")));
    EXPECT_FALSE(edit(w, "ricw")->styleSheet().contains(QStringLiteral("yellow")));
}

TEST(VariationSelection, RowsOfEachPrint) {
    struct Case {
        char modo;
        double przvec, perc, soglia;
        bool printed;
    };
    // Each case is (mode, old price, percent, threshold, printed). Traced from the rows: "N" wants
    // old price 0. "+" drops an old price of 0, a percent of 100 and any negative percent, and
    // keeps 5 but not 4 against threshold 5. "-" keeps 0 or below when the threshold is 0 or
    // positive, and against -5 keeps -5 but not -4.
    const Case cases[] = {
        {'N', 0, 100, 0, true},    {'N', 1, 10, 0, false},    {'+', 0, 100, 0, false},  {'+', 1, 100, 0, false},
        {'+', 1, 0, 0, true},      {'-', 1, 0, 0, true},      {'+', 1, 4, 5, false},    {'+', 1, 5, 5, true},
        {'+', 1, -3, -5, false},   {'-', 1, -3, 5, true},     {'-', 1, -4, -5, false},  {'-', 1, -5, -5, true},
        {'-', 1, 3, 5, false},     {'-', 1, -100, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(variazioni::daStampare(QLatin1Char(c.modo), c.przvec, c.perc, c.soglia), c.printed)
            << c.modo << " " << c.przvec << " " << c.perc << " " << c.soglia;
}

TEST_F(VariationsTest, StampaPiuWithAnEmptyThresholdPrintsTheRisenRows) {
    // Row 1 is new, 2 rose by 50, 3 is unchanged, 4 fell by 50, and 5 rose by 100.
    variation(1, QStringLiteral("A NUOVO"), 0, 1, 100);
    variation(2, QStringLiteral("B SU"), 1, 1.5, 50);
    variation(3, QStringLiteral("C UGUALE"), 1, 1, 0);
    variation(4, QStringLiteral("D GIU"), 2, 1, -50);
    variation(5, QStringLiteral("E CENTO"), 1, 2, 100);
    art08* w = open();

    // Answering No still sets the mode to "+" but prints nothing. The question uses the
    // Information icon with No as default.
    press(w, "Command1", dialogs::Answer::No);
    EXPECT_EQ(M().modo_stampa, "+");
    EXPECT_TRUE(printer::current().recorded().isEmpty());
    const dialogs::Message q = t.dialogs().messages.last();
    EXPECT_EQ(q.text, QStringLiteral("Attenzione  !!  Sei sicuro di voler Stampare solo i prodotti aumentati di prezzo ?"));
    EXPECT_EQ(q.title, QStringLiteral("Stampa Articoli variati"));
    EXPECT_EQ(q.icon, dialogs::Icon::Information);
    EXPECT_EQ(q.defaultButton, dialogs::Answer::No);

    // An empty threshold shows as "0" after the print.
    press(w, "Command1");
    EXPECT_EQ(edit(w, "sogliaw")->text(), QStringLiteral("0"));
    press(w, "Command2");
    press(w, "Command3");
    // `docs` refers to the recorded list itself, so `docs.last()` follows each later print.
    const auto& docs = printer::current().recorded();
    ASSERT_EQ(docs.size(), 3);
    // Rows 2 and 3 are risen (row 5's 100 and row 1's new price are left out), rows 3 and 4 are
    // fallen, and row 1 is new.
    EXPECT_EQ(printedCodes(docs[0]), (QStringList{"2", "3"}));
    EXPECT_EQ(printedCodes(docs[1]), (QStringList{"3", "4"}));
    EXPECT_EQ(printedCodes(docs[2]), (QStringList{"1"}));
    EXPECT_TRUE(docs[0].texts().contains(QStringLiteral("LISTA ARTICOLI AUMENTATI")));
    EXPECT_TRUE(docs[1].texts().contains(QStringLiteral("LISTA ARTICOLI DIMINUITI")));
    EXPECT_TRUE(docs[2].texts().contains(QStringLiteral("LISTA ARTICOLI NUOVI")));

    // With a threshold of -5 only rows at -5 or below fall; with 5 every non-positive row does.
    edit(w, "sogliaw")->setText(QStringLiteral("-5"));
    press(w, "Command2");
    EXPECT_EQ(printedCodes(docs.last()), (QStringList{"4"}));
    edit(w, "sogliaw")->setText(QStringLiteral("60"));
    // With threshold 60 no row qualifies as risen, yet one page with its header still prints.
    press(w, "Command1");
    EXPECT_EQ(printedCodes(docs.last()), QStringList{});
    EXPECT_EQ(docs.last().pages, 1);  // the page header only

    // The print follows the list's filter and order.
    edit(w, "ricw")->setText(QStringLiteral("C"));
    edit(w, "sogliaw")->setText(QString());
    press(w, "Command1");
    EXPECT_EQ(printedCodes(docs.last()), (QStringList{"3"}));
}

TEST_F(VariationsTest, RowsAreBoxedCellsThirtySevenToAPage) {
    // 38 rows, one more than a page holds.
    for (int i = 1; i <= 38; ++i)
        variation(i, QStringLiteral("ART %1").arg(i, 3, 10, QLatin1Char('0')), 2, 2.5, 25, QStringLiteral("800000000%1").arg(i, 4, 10, QLatin1Char('0')),
                  QStringLiteral("FORN"), QStringLiteral("GRUPPO"));
    art08* w = open();
    press(w, "Command1");
    const printer::Document& d = printer::current().recorded().last();
    EXPECT_EQ(d.pages, 2);
    const QStringList codes = printedCodes(d);
    ASSERT_EQ(codes.size(), 38);
    int onFirst = 0;
    for (const Op& op : d.ofKind(Op::Text))
        if (op.x == 12 && !op.bold && op.text.startsWith(QLatin1Char(' ')) && op.page == 1)
            ++onFirst;
    EXPECT_EQ(onFirst, 37);
    // Every page begins with its header.
    int titles = 0;
    for (const Op& op : d.ofKind(Op::Text))
        if (op.text == QLatin1String("LISTA ARTICOLI AUMENTATI")) {
            ++titles;
            EXPECT_EQ(op.fontSize, 14);
            EXPECT_TRUE(op.bold);
            EXPECT_EQ(op.x, 125);
            EXPECT_EQ(op.y, 30);
        }
    EXPECT_EQ(titles, 2);

    // One row's cells: boxes from the cell edges, 15 high, texts 2 in from the corner, line width 1.
    QList<Op> rowBoxes, rowTexts;
    // Row boxes are drawn with line width 1. Eight per row on page 1 gives 37 × 8.
    for (const Op& op : d.ops)
        if (op.page == 1 && op.kind == Op::Box && op.drawWidth == 1)
            rowBoxes << op;
    ASSERT_EQ(rowBoxes.size(), 37 * 8);
    const double edges[9] = {10, 40, 150, 200, 235, 270, 290, 350, 450};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rowBoxes[i].x, edges[i]);
        EXPECT_EQ(rowBoxes[i].x2, edges[i + 1]);
        EXPECT_EQ(rowBoxes[i].y2 - rowBoxes[i].y, 15);
    }
    // The next row starts 15 below, so rows are stacked with no gap.
    EXPECT_EQ(rowBoxes[8].y, rowBoxes[0].y + 15);
    // A row's texts sit 2 below its box top. The prices have four decimals and the percent two.
    for (const Op& op : d.ofKind(Op::Text))
        if (op.page == 1 && op.y == rowBoxes[0].y + 2)
            rowTexts << op;
    QStringList cells;
    for (const Op& op : rowTexts)
        cells << op.text;
    EXPECT_EQ(cells, (QStringList{" 1", "ART 001", "8000000000001", "2,0000", "2,5000", "25,00", "GRUPPO", "FORN"}));
    EXPECT_EQ(rowTexts.first().fontName, QStringLiteral("times new roman"));
    EXPECT_EQ(rowTexts.first().fontSize, 8);
    // The header boxes are drawn with line width 3.
    EXPECT_EQ(d.ops.first().kind, Op::Box);
    EXPECT_EQ(d.ops.first().drawWidth, 3);
}

TEST_F(VariationsTest, ExactlyThirtySevenRowsGiveASecondPageWithItsHeaderAndAnEmptyListPrintsNothing) {
    art08* w = open();
    // An empty list prints nothing on `Command3`.
    press(w, "Command3");
    EXPECT_TRUE(printer::current().recorded().isEmpty());
    // The form is unloaded so that reopening it reads the 37 rows inserted next.
    forms::unload(QStringLiteral("art08"));

    for (int i = 1; i <= 37; ++i)
        variation(i, QStringLiteral("N%1").arg(i), 0, 1, 100);
    w = open();
    press(w, "Command3");
    const printer::Document& d = printer::current().recorded().last();
    // Exactly 37 rows still give a second page, which holds only its header.
    EXPECT_EQ(d.pages, 2);
    EXPECT_EQ(printedCodes(d).size(), 37);
}

TEST_F(VariationsTest, TheListPrintsToAReadablePdf) {
    variation(77, QStringLiteral("OLIO EXTRAVERGINE"), 4, 5, 25, QStringLiteral("8001111111118"), QStringLiteral("OLEARIA"),
              QStringLiteral("CONDIMENTI"));
    // In PDF mode the printer writes a file whose path `lastPdfPath` returns, so the page text can
    // be searched.
    printer::current().setMode(printer::Printer::Mode::Pdf);
    art08* w = open();
    press(w, "Command1");
    const QString path = printer::current().lastPdfPath();
    ASSERT_FALSE(path.isEmpty());
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("LISTA ARTICOLI AUMENTATI"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("OLIO EXTRAVERGINE")));
    EXPECT_TRUE(text.contains(QStringLiteral("5,0000")));
    // The header carries the shop name and today's date.
    EXPECT_TRUE(text.contains(QStringLiteral("sorvel CASH")));
    EXPECT_TRUE(text.contains(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
}

TEST_F(VariationsTest, TheBarRunsAgainOverThePagesWhileTheFileIsWritten) {
    // 80 new rows make a three-page PDF.
    for (int i = 1; i <= 80; ++i)
        variation(i, QStringLiteral("N%1").arg(i), 0, 1, 100);
    printer::current().setMode(printer::Printer::Mode::Pdf);
    art08* w = open();
    auto* bar = w->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    ASSERT_NE(bar, nullptr);
    QList<int> values;
    // Records every value the progress bar takes during the print.
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&values](int v) { values << v; });
    press(w, "Command3");
    ASSERT_FALSE(printer::current().lastPdfPath().isEmpty());
    EXPECT_EQ(printer::current().lastDocument().pages, 3);
    // Over the rows up to the end, back to the start for the pages, and up to the end again.
    const qsizetype firstFull = values.indexOf(bar->maximum());
    ASSERT_GE(firstFull, 0);
    const qsizetype restart = values.indexOf(bar->minimum(), firstFull);
    ASSERT_GT(restart, firstFull);
    EXPECT_EQ(values.last(), bar->maximum());
    EXPECT_GT(values.size() - restart, 1);
}

// --- The article variation file listing ---

namespace {

// A variation-file record of 63 characters: code (6), description (30), unit, pack "  6", VAT
// "22", a seven-digit price and the EAN (13).
QString record(const QString& code, const QString& desc, const QString& price, const QString& ean) {
    return code.leftJustified(6) + desc.leftJustified(30) + QStringLiteral("PZ") + QStringLiteral("  6") +
           QStringLiteral("22") + price + ean.leftJustified(13);
}

}  // namespace

TEST(VariationListing, RecordLinesKeepTheirColumns) {
    const QString line = stampavar::rigaStampata(record(QStringLiteral("123456"), QStringLiteral("PASTA DI SEMOLA"),
                                                        QStringLiteral("0012500"), QStringLiteral("8001234567890")));
    // Every printed line is 130 characters. Fields move to fixed offsets (0, 7, 45, 50, 56, 63,
    // 74), and the price "0012500" is shown as " 12.500".
    EXPECT_EQ(line.size(), 130);
    EXPECT_EQ(line.mid(0, 6), QStringLiteral("123456"));
    EXPECT_EQ(line.mid(7, 30), QStringLiteral("PASTA DI SEMOLA").leftJustified(30));
    EXPECT_EQ(line.mid(45, 2), QStringLiteral("PZ"));
    EXPECT_EQ(line.mid(50, 3), QStringLiteral("  6"));
    EXPECT_EQ(line.mid(56, 2), QStringLiteral("22"));
    EXPECT_EQ(line.mid(63, 7), QStringLiteral(" 12.500"));
    EXPECT_EQ(line.mid(74, 13), QStringLiteral("8001234567890"));
    EXPECT_EQ(line.mid(87).trimmed(), QString());

    // A zero price prints as seven blanks.
    const QString zero = stampavar::rigaStampata(record(QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("0000000"), {}));
    EXPECT_EQ(zero.mid(63, 7), QString(7, QLatin1Char(' ')));
    // A short line reads as if filled with blanks.
    EXPECT_EQ(stampavar::rigaStampata(QStringLiteral("42")), QStringLiteral("42").leftJustified(130));
}

// The variation file is printed line by line as it stands: a record a CR cut, wherever the CR stands, would
// print as two records of wrong columns, so nothing is printed and the message names both pieces with their
// text. The records with honest line ends read as before.
TEST(VariationListing, ARecordACrCutsPrintsNothingAndHonestLineEndsReadAsBefore) {
    TestRoot t;
    t.makeDataFolder();
    const QList<QByteArray> righe{record(QStringLiteral("12"), QStringLiteral("PASTA"), QStringLiteral("0012500"), QStringLiteral("8000000000121")).toLatin1(),
                                  record(QStringLiteral("14"), QStringLiteral("OLIO"), QStringLiteral("0045000"), QStringLiteral("8000000000141")).toLatin1(),
                                  record(QStringLiteral("13"), QStringLiteral("RISO"), QStringLiteral("0023000"), QStringLiteral("8000000000131")).toLatin1()};
    const QString file = QStringLiteral("c:\\sorvel\\artvar.txt");
    for (const CutRecord& c : cutAtEveryPlace(righe.at(1))) {
        SCOPED_TRACE("a CR before character " + std::to_string(c.place + 1));
        t.writeFile(file, righe.at(0) + "\r\n" + c.line + "\r\n" + righe.at(2) + "\r\n");
        QString error;
        EXPECT_FALSE(stampavar::leggoFile(file, &error));
        EXPECT_EQ(error, QStringLiteral("Il file %1 contiene record spezzati da un ritorno a capo (CR): la stampa non è stata fatta.\n").arg(file) +
                             c.messages(file, 2).join(QLatin1Char('\n')));
    }
    // Every honest line-end style reads back as exactly the three records.
    for (const HonestFile& f : honestFiles(righe)) {
        SCOPED_TRACE(f.kind);
        t.writeFile(file, f.data);
        QString error;
        EXPECT_EQ(stampavar::leggoFile(file, &error),
                  std::optional<QStringList>({QString::fromLatin1(righe.at(0)), QString::fromLatin1(righe.at(1)), QString::fromLatin1(righe.at(2))}))
            << error.toStdString();
    }
}

TEST(VariationListing, PagesHoldSixtyFiveRecordsUnderTheirHeaders) {
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    // 0, 65 and 130 records. Pages are n / 65 + 1, so a full 65 opens a further page.
    for (int n : {0, 65, 130}) {
        printer::Printer p;
        p.setMode(printer::Printer::Mode::Recording);
        QStringList records;
        for (int i = 0; i < n; ++i)
            records << record(QString::number(i + 1), QStringLiteral("ART"), QStringLiteral("0001000"), {});
        stampavar::stampa(p, records);
        ASSERT_EQ(p.recorded().size(), 1);
        const printer::Document& d = p.recorded().first();
        EXPECT_EQ(d.pages, n / 65 + 1) << n;
        const QList<Op> texts = d.ofKind(Op::Text);
        // Page 1's title puts a blank after "del". Later pages join the date to "del" and use
        // fewer blanks before the page number.
        EXPECT_EQ(texts[0].text, QStringLiteral(" Stampa Variazioni Articoli    del ") + today +
                                     QStringLiteral("                              Pag. 1"));
        EXPECT_EQ(texts[0].fontName, QStringLiteral("Courier"));
        EXPECT_EQ(texts[0].fontSize, 10);  // 12 would not fit an A4 sheet
        EXPECT_EQ(texts[1].text, QStringLiteral(" Codice            Descrizione              U.M.  Imb.  Iva     Prezzo     Codice Ean"));
        const QList<Op> rules = d.ofKind(Op::Line);
        // One rule under each page's header plus a closing rule. The first and last run to x
        // 14000, and the rule on page 2 runs to `scaleWidth()`.
        EXPECT_EQ(rules.size(), n / 65 + 2) << n;  // one under each header and the closing one
        EXPECT_EQ(rules.first().x2, 14000);
        EXPECT_EQ(rules.last().x2, 14000);
        EXPECT_EQ(rules.last().page, n / 65 + 1);
        if (n >= 65) {
            // The following pages' title runs the date on to "del".
            QString second;
            for (const Op& op : texts)
                if (op.page == 2 && second.isEmpty())
                    second = op.text;
            EXPECT_EQ(second, QStringLiteral(" Stampa Variazioni Articoli    del") + today + QStringLiteral("                Pag. 2"));
            EXPECT_NEAR(rules[1].x2, p.scaleWidth(), 1e-6);
            int onFirst = 0;
            // The 130-character record lines on page 1 number 65.
            for (const Op& op : texts)
                if (op.page == 1 && op.text.size() == 130)
                    ++onFirst;
            EXPECT_EQ(onFirst, 65);
        }
    }
}

TEST_F(VariationsTest, Prt05PrintsTheChosenFileAndUnloads) {
    t.writeFile(QStringLiteral("c:\\sorvel\\var.txt"),
                (record(QStringLiteral("1"), QStringLiteral("UNO"), QStringLiteral("0001500"), QStringLiteral("8000000000001")) +
                 QStringLiteral("\r\n") + record(QStringLiteral("2"), QStringLiteral("DUE"), QStringLiteral("0000000"), {}) +
                 QStringLiteral("\r\n"))
                    .toLatin1());
    // The queued file name answers the file dialog `Prt05` opens, and the form unloads once the
    // print is done.
    t.dialogs().files << t.real(QStringLiteral("c:\\sorvel\\var.txt"));
    Prt05* w = forms::show<Prt05>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Stampa Variazioni Articoli"));
    w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Prt05")));
    const printer::Document& d = printer::current().recorded().last();
    const QStringList texts = d.texts();
    // Title, column headings and the two records. The price "0001500" prints as "  1.500".
    ASSERT_EQ(texts.size(), 4);
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("1      UNO")));
    EXPECT_EQ(texts[2].mid(63, 7), QStringLiteral("  1.500"));
    EXPECT_TRUE(texts[3].startsWith(QStringLiteral("2      DUE")));
}

TEST_F(VariationsTest, Prt05WithoutAFileSaysSo) {
    Prt05* w = forms::show<Prt05>();
    // With no file queued the form says so, prints nothing and stays loaded.
    w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("Nessun file delle variazioni articoli scelto"));
    EXPECT_TRUE(printer::current().recorded().isEmpty());
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("Prt05")));
}

TEST_F(VariationsTest, EveryRecordOfFullPagesStaysOnThePaper) {
    // Two full pages: every code, price and EAN must be readable in the PDF, none cut at the right edge
    // or past the bottom of the page.
    printer::current().setMode(printer::Printer::Mode::Pdf);
    QStringList records;
    // 130 records fill two pages exactly. Each code and description, each EAN and each "12.500"
    // must be found in the PDF's text.
    for (int i = 1; i <= 130; ++i)
        records << record(QStringLiteral("%1").arg(100000 + i), QStringLiteral("ARTICOLO %1").arg(i), QStringLiteral("0012500"),
                          QStringLiteral("80012345%1").arg(i, 5, 10, QLatin1Char('0')));
    const printer::EndResult r = stampavar::stampa(printer::current(), records);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QString text = pdfText(r.pdfPath);
    EXPECT_TRUE(text.contains(QStringLiteral("Codice Ean"))) << text.toStdString();
    for (int i = 1; i <= 130; ++i) {
        const QString line = QStringLiteral("%1 ARTICOLO %2").arg(100000 + i).arg(i);
        const QString ean = QStringLiteral("80012345%1").arg(i, 5, 10, QLatin1Char('0'));
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
        EXPECT_TRUE(text.contains(ean)) << ean.toStdString();
    }
    EXPECT_EQ(text.count(QStringLiteral("12.500")), 130);
}

TEST_F(VariationsTest, ThePageHeaderCarriesDateTitleNameAndBoldColumnHeadings) {
    variation(1, QStringLiteral("A"), 1, 2, 50);
    art08* w = open();
    press(w, "Command1");
    const printer::Document& d = printer::current().recorded().last();
    const QList<Op> texts = d.ofKind(Op::Text);
    ASSERT_GE(texts.size(), 11);
    // The date at (35, 30) in size 10 plain. The shop name is the third text, bold at x 305.
    EXPECT_EQ(texts[0].text, conv::formatDate(QDate::currentDate()));
    EXPECT_EQ(texts[0].x, 35);
    EXPECT_EQ(texts[0].y, 30);
    EXPECT_EQ(texts[0].fontSize, 10);
    EXPECT_FALSE(texts[0].bold);
    EXPECT_EQ(texts[2].text, QStringLiteral("sorvel CASH"));
    EXPECT_EQ(texts[2].x, 305);
    EXPECT_TRUE(texts[2].bold);
    QStringList headings;
    QList<double> xs;
    // The eight column headings are bold, size 8, and sit at their cell edges plus 2. The first
    // row's code " 1" follows them, not bold.
    for (int i = 3; i < 11; ++i) {
        headings << texts[i].text;
        xs << texts[i].x;
        EXPECT_TRUE(texts[i].bold);
        EXPECT_EQ(texts[i].fontSize, 8);
        EXPECT_EQ(texts[i].fontName, QStringLiteral("times new roman"));
    }
    EXPECT_EQ(headings, (QStringList{"Codice", " Descrizione", " Barcode", "Prezzo V.", "Prezzo N.", "% Var.", "Gruppo", "Fornitore"}));
    EXPECT_EQ(xs, (QList<double>{12, 42, 152, 202, 237, 272, 292, 352}));
    EXPECT_EQ(texts[11].text, QStringLiteral(" 1"));
    EXPECT_FALSE(texts[11].bold);
}
