/*
 * Checks the printed price-list catalogue. Each test builds fixed-column records from `Line`
 * values and writes them as the price-list file. It runs `catalogo::stampa` into a printer set to
 * record, then finds text and box operations by their exact coordinates and reads back the group
 * index table. Other tests drive the `prt02` window that writes the PDF, refuse files whose
 * records a CR cuts, and show that a failed index write leaves another connection's insert in
 * place. `SetUp` has to run before any print, and `doc()` only has a value after a print has been
 * recorded.
 */
#include "app/modulo1.h"
#include "articles/catalogo.h"
#include "articles/forms/prt02.h"
#include "common/pdf.h"
#include "platform/database.h"
#include "platform/printer.h"
#include "support/cutrecord.h"
#include "support/testenv.h"
#include "fixture.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

using printer::Op;

namespace {

// Opens the database at `M().percorso_dati` on every call, so the checks read what
// `catalogo::stampa` wrote through its own handle.
QSqlDatabase db() { return database::open(M().percorso_dati); }

// One article of the price list. The defaults give an article that is not on offer, in sector "1",
// with group code "001", subgroup code "1", price "0012500" and a fixed EAN. Tests set only the
// fields they vary.
struct Line {
    QString code, desc, group, subgroup = QStringLiteral("SOTTO"), groupCode = QStringLiteral("001"),
                                 subCode = QStringLiteral("1"), sector = QStringLiteral("1");
    QString price = QStringLiteral("0012500");
    bool offer = false;
    QString ean = QStringLiteral("8000000000001");
};

// Writes `text` into `s` from the 1-based column `start`. For example, `put(s, 47, "0012500")`
// replaces indices 46 to 52.
void put(QString& s, int start, const QString& text) {
    // If `s` ends before the text's last column, it is first padded with blanks, so `replace`
    // never writes past the end.
    if (s.size() < start - 1 + text.size())
        s = s.leftJustified(start - 1 + text.size());
    s.replace(start - 1, text.size(), text);
}

// A price-list record with its fields in their columns.
QString record(const Line& l) {
    // 202 blanks, so the offer flag at column 202 is the last character and every column no field
    // sets stays blank.
    QString s(202, QLatin1Char(' '));
    // The code is zero-padded to nine digits ("101" becomes "000000101"), which is the text the
    // tests look for in the printed code cells.
    put(s, 1, l.code.rightJustified(9, QLatin1Char('0')));
    put(s, 10, l.desc.leftJustified(30));
    put(s, 40, QStringLiteral("PZ"));
    put(s, 42, QStringLiteral("  6"));
    put(s, 45, QStringLiteral("22"));
    // Seven digits with four implied decimals: "0012500" prints as "€1,2500" and "0123456" as
    // "€12,3456".
    put(s, 47, l.price);
    put(s, 54, l.ean);
    put(s, 67, l.group.leftJustified(20));
    put(s, 87, l.subgroup.leftJustified(20));
    // The group code fills columns 148 to 150 and the subgroup code starts at 151. Because the
    // subgroup is read from column 150 on, "005" with "7" is stored as subgroup "57".
    put(s, 148, l.groupCode);
    put(s, 151, l.subCode.leftJustified(2));
    // The validity dates at columns 154 and 164 are the two dates the page title quotes after
    // "valido dal" and "al".
    put(s, 154, QStringLiteral("01/12/2026"));
    put(s, 164, QStringLiteral("31/12/2026"));
    // `stampa` prints only the records whose sector column matches the sector it is asked for.
    put(s, 182, l.sector);
    // An asterisk marks an offer row, which is printed bold with the note under it.
    put(s, 202, l.offer ? QStringLiteral("*") : QStringLiteral(" "));
    return s;
}

// Joins the records with CRLF line ends as Latin-1 bytes, the plain form of the file.
QByteArray file(const QList<Line>& lines) {
    QByteArray out;
    for (const Line& l : lines)
        out += record(l).toLatin1() + "\r\n";
    return out;
}

// Reads the index table in insertion order (`rowid`) as "gruppo|sottogruppo|descrizione|pagine",
// with the description trimmed, so a test can compare both the rows and their order.
QStringList indice() {
    QStringList out;
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT gruppo, sottogruppo, descrizione, pagine FROM indice ORDER BY rowid"));
    while (q.next())
        out << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString().trimmed(),
                                                 q.value(3).toString());
    return out;
}

class CatalogueTest : public ::testing::Test {
protected:
    // Prepares a fresh data folder and puts the printer into recording mode before any print, so
    // `rec.recorded()` holds every document the test prints.
    void SetUp() override {
        qputenv("SORVEL_NO_VIEWER", "1");
        t.makeDataFolder();
        rec.setMode(printer::Printer::Mode::Recording);
    }
    // Writes the lines to the price-list path and prints the file named by
    // `catalogo::fileListino()`. The two must name the same file for the written lines to be read.
    // The returned `Esito` carries `ok`, `errore`, `righe` and `gruppi`.
    catalogo::Esito print(const QList<Line>& lines, const QString& sector = QStringLiteral("1")) {
        t.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), file(lines));
        return catalogo::stampa(rec, db(), catalogo::fileListino(), sector);
    }
    // The last recorded document. Call it only after a print has been recorded.
    const printer::Document& doc() { return rec.recorded().last(); }
    // Collects texts whose x equals the given value exactly, so a column is picked by its precise
    // left edge: 7 for codes and group headings, 105 for the title, 400 for page numbers, 10 for
    // index lines.
    QList<Op> textsAt(double x) {
        QList<Op> out;
        for (const Op& op : doc().ofKind(Op::Text))
            if (op.x == x)
                out << op;
        return out;
    }

    TestRoot t;
    printer::Printer rec;
};

}  // namespace

// Lines `a` and `b` repeat code 101, `other` belongs to sector 3, `c` repeats 102 after the
// sector-3 line, and `d` keeps group code 005 under a new group text.
TEST_F(CatalogueTest, GroupsOpenOnEveryChangeOfTheGroupTextAndRepeatedCodesPrintOnce) {
    Line a{.code = "101", .desc = "PASTA", .group = "ALIMENTARI", .groupCode = "005"};
    Line b{.code = "101", .desc = "PASTA DOPPIA", .group = "ALIMENTARI", .groupCode = "005"};
    Line other{.code = "102", .desc = "DETERSIVO", .group = "CASA", .groupCode = "009", .sector = "3"};
    Line c{.code = "102", .desc = "SUGO", .group = "ALIMENTARI", .groupCode = "005"};  // after another sector's 102
    Line d{.code = "103", .desc = "RISO", .group = "CEREALI", .groupCode = "005", .subCode = "7"};
    Line e{.code = "104", .desc = "OLIO", .group = "CONDIMENTI", .groupCode = "012", .price = "0123456", .offer = true};
    // Starting from page number 4, the first printed page is numbered 5, and that is also the page
    // the index records.
    M().num_pagina = 4;
    const catalogo::Esito r = print({a, b, other, c, d, e});
    ASSERT_TRUE(r.ok) << r.errore.toStdString();
    // Only 101, 103 and 104 print. `b` repeats 101, and `c` repeats 102 even though the earlier
    // 102 was skipped for its sector. Three groups open because `d` changes the group text while
    // keeping the code.
    EXPECT_EQ(r.righe, 3);
    EXPECT_EQ(r.gruppi, 3);
    // The subgroup code is read from column 150 on, so it begins with the group code's last digit.
    EXPECT_EQ(indice(), (QStringList{"5|51|ALIMENTARI|5", "5|57|CEREALI|5", "12|21|CONDIMENTI|5"}));

    // At x 7, row codes are the texts in font size 8; the "Gruppo :" headings share that column.
    const QStringList codes = [&] {
        QStringList out;
        for (const Op& op : textsAt(7))
            if (op.fontSize == 8)
                out << op.text;
        return out;
    }();
    EXPECT_EQ(codes, (QStringList{"000000101", "000000103", "000000104"}));
    QStringList headings;
    for (const Op& op : textsAt(7))
        if (op.text.startsWith(QStringLiteral("Gruppo :")))
            headings << op.text.trimmed();
    EXPECT_EQ(headings, (QStringList{"Gruppo : 5 ALIMENTARI", "Gruppo : 5 CEREALI", "Gruppo : 12 CONDIMENTI"}));

    // The header: "Listino FOOD SECCHI valido dal ... al ..." and the page number that follows the last one.
    const QList<Op> title = textsAt(105);
    ASSERT_EQ(title.size(), 1);
    EXPECT_EQ(title[0].text, QStringLiteral("Listino FOOD SECCHI valido dal 01/12/2026 al 31/12/2026"));
    EXPECT_EQ(title[0].fontSize, 14);
    EXPECT_TRUE(title[0].bold);
    // The page number at x 400 follows on from `num_pagina`: 4 gives "Pag.5".
    EXPECT_EQ(textsAt(400).first().text, QStringLiteral("Pag.5"));

    // The offer row: bold from code to price, "Offerta Speciale" 17 below its top, the price with four
    // decimals right after the euro sign.
    QList<Op> offerRow;
    // A row's code text sits 3 below the row top, so the top is the code's y minus 3.
    double top = -1;
    for (const Op& op : doc().ofKind(Op::Text))
        if (op.text == QLatin1String("000000104"))
            top = op.y - 3;
    // Takes every text from the row top down to the note 17 below, right of x 5.
    for (const Op& op : doc().ofKind(Op::Text))
        if (op.y >= top && op.y <= top + 17 && op.x > 5)
            offerRow << op;
    QStringList cells;
    for (const Op& op : offerRow)
        cells << QStringLiteral("%1@%2,%3%4").arg(op.text.trimmed()).arg(op.x).arg(op.y - top).arg(op.bold ? "b" : "");
    // Everything from code to price is bold. The EAN at x 287 sits 2 down and is not bold, and the
    // note lies on the row's bottom edge at 17.
    EXPECT_EQ(cells, (QStringList{"000000104@7,3b", "OLIO@42,3b", "Offerta Speciale@237,17b", "PZ@187,5b", "6@202,5b",
                                  "22@222,5b", "€12,3456@237,5b", "8000000000001@287,2"}));

    // Thirteen boxes a row, 17 high.
    int rowBoxes = 0;
    // Counts the boxes whose top and bottom match the offer row's band exactly.
    for (const Op& op : doc().ofKind(Op::Box))
        if (op.y == top && op.y2 == top + 17)
            ++rowBoxes;
    EXPECT_EQ(rowBoxes, 13);

    // The index lists group 5 once, at the page of its first heading.
    const QList<Op> index = textsAt(10);
    QStringList lines;
    for (const Op& op : index)
        lines << op.text;
    EXPECT_EQ(lines, (QStringList{"Gruppo  5 ALIMENTARI          ", "Gruppo  12 CONDIMENTI          "}));
    // One catalogue page plus one index page, so the index starts on page 2.
    EXPECT_EQ(doc().pages, 2);
    EXPECT_EQ(index.first().page, 2);
    EXPECT_TRUE(textsAt(125).last().text == QLatin1String("INIDICE DEI GRUPPI E SOTTOGRUPPI"));
}

// The offer note stands under its row; the next row starts below it, so nothing is printed over the
// next row's price.
TEST_F(CatalogueTest, TheRowAfterAnOfferStartsBelowItsNote) {
    Line offer{.code = "201", .desc = "OLIO", .group = "CONDIMENTI", .groupCode = "012", .price = "0123456", .offer = true};
    Line next{.code = "202", .desc = "ACETO", .group = "CONDIMENTI", .groupCode = "012", .price = "0020000"};
    const catalogo::Esito r = print({offer, next});
    ASSERT_TRUE(r.ok) << r.errore.toStdString();
    // Each row top is its code's y minus 3. The note's y is taken as it is.
    double offerTop = -1, nextTop = -1, note = -1;
    for (const Op& op : doc().ofKind(Op::Text)) {
        if (op.text == QLatin1String("000000201"))
            offerTop = op.y - 3;
        if (op.text == QLatin1String("000000202"))
            nextTop = op.y - 3;
        if (op.text == QLatin1String("Offerta Speciale"))
            note = op.y;
    }
    ASSERT_GE(offerTop, 0);
    EXPECT_EQ(note, offerTop + 17);
    // 27 is the row's 17 plus 10 more, so the next row's boxes start below the note.
    EXPECT_EQ(nextTop, offerTop + 27);
    int nextBoxes = 0;
    for (const Op& op : doc().ofKind(Op::Box))
        if (op.y == nextTop && op.y2 == nextTop + 17)
            ++nextBoxes;
    EXPECT_EQ(nextBoxes, 13);
}

TEST_F(CatalogueTest, ARowReachingTheBottomStartsANewPageWithTheNextNumber) {
    QList<Line> lines;
    // Forty articles in one group and one sector, enough to overflow the first page.
    for (int i = 1; i <= 40; ++i)
        lines << Line{.code = QString::number(i), .desc = QStringLiteral("ART %1").arg(i), .group = "UNICO"};
    M().num_pagina = 0;
    ASSERT_TRUE(print(lines).ok);
    const printer::Document& d = doc();
    // The index of the single group adds the third page.
    EXPECT_EQ(d.pages, 3);  // two catalogue pages and the index
    QStringList pages;
    for (const Op& op : textsAt(400))
        if (op.text.startsWith(QStringLiteral("Pag.")))
            pages << op.text;
    EXPECT_EQ(pages, (QStringList{"Pag.1", "Pag.2"}));
    // No row box reaches below 617 (a row starts above 600 and is 17 high).
    for (const Op& op : d.ofKind(Op::Box))
        EXPECT_LE(op.y2, 617 + 1e-9);
    // Every page starts with its header band and column titles.
    int titles = 0;
    // The "Prz.Vendita" column title is counted once per catalogue page. The index page is not
    // counted, so the total is 2.
    for (const Op& op : d.ofKind(Op::Text))
        if (op.text == QLatin1String("Prz.Vendita"))
            ++titles;
    EXPECT_EQ(titles, 2);
}

TEST_F(CatalogueTest, OnlyTheChosenSectorPrintsAndAnEmptySectorGivesOnePageWithoutIndex) {
    Line food{.code = "1", .desc = "PANE", .group = "FORNO"};
    Line nonFood{.code = "2", .desc = "SAPONE", .group = "IGIENE", .sector = "3"};
    // Asking for sector "3" keeps only the sector-3 line and changes the title to the non-food
    // form.
    ASSERT_TRUE(print({food, nonFood}, QStringLiteral("3")).ok);
    EXPECT_EQ(textsAt(105).first().text.left(16), QStringLiteral("Listino NON FOOD"));
    QStringList descriptions;
    for (const Op& op : textsAt(42))
        descriptions << op.text.trimmed();
    EXPECT_EQ(descriptions, (QStringList{"SAPONE"}));

    // The index is emptied first so the next check sees only what the empty print writes.
    catalogo::svuotoIndice(db());
    // No line belongs to sector "2", so a single page prints, no index page follows, and the index
    // table stays empty.
    ASSERT_TRUE(print({food}, QStringLiteral("2")).ok);
    EXPECT_EQ(doc().pages, 1);
    EXPECT_TRUE(indice().isEmpty());
}

TEST_F(CatalogueTest, CreaPdfWritesListinoPdfWithItsOwnIndexAndPagesEveryTime) {
    t.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"),
                file({Line{.code = "11", .desc = "CAFFE MOKA", .group = "COLAZIONE", .groupCode = "003"},
                      Line{.code = "12", .desc = "TE VERDE", .group = "COLAZIONE", .groupCode = "003", .offer = true}}));
    M().num_pagina = 7;
    // The window opens with the default PDF path and the "fs" choice checked, and the status box
    // ends with the ready message.
    prt02* w = forms::show<prt02>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Stampa Listino Articoli"));
    auto* name = w->findChild<QLineEdit*>(QStringLiteral("nomefile"));
    EXPECT_EQ(name->text(), QStringLiteral("c:\\sorvel\\listino.pdf"));
    EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("fs"))->isChecked());
    auto* status = w->findChild<QPlainTextEdit*>(QStringLiteral("txtStatus"));
    EXPECT_TRUE(status->toPlainText().endsWith(QStringLiteral(": Programma pronto per eseguire le operazioni desiderate")));

    // Runs twice to show that a second run rebuilds the index and page numbers rather than adding
    // to them.
    for (int run = 0; run < 2; ++run) {
        // The spy is created before each click so that `wait` sees this run's `lavoroFinito`.
        QSignalSpy done(w->PDFCreator1(), &pdf::PdfHelpers::lavoroFinito);
        w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        ASSERT_TRUE(done.wait(10000));
        // `cntw` shows the two lines the file holds.
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("cntw"))->text(), QStringLiteral("2"));
        EXPECT_EQ(indice(), QStringList{"3|31|COLAZIONE|1"});
        const QString path = t.real(QStringLiteral("c:\\sorvel\\listino.pdf"));
        ASSERT_TRUE(QFileInfo::exists(path));
        const QString text = pdfText(path);
        EXPECT_TRUE(text.contains(QStringLiteral("Listino FOOD SECCHI valido dal 01/12/2026 al 31/12/2026"))) << text.toStdString();
        // Although `num_pagina` is 7, the PDF's page is numbered 1 and no second page exists.
        EXPECT_TRUE(text.contains(QStringLiteral("Pag.1")));
        EXPECT_FALSE(text.contains(QStringLiteral("Pag.2")));
        EXPECT_TRUE(text.contains(QStringLiteral("Gruppo : 3 COLAZIONE")));
        EXPECT_TRUE(text.contains(QStringLiteral("CAFFE MOKA")));
        EXPECT_TRUE(text.contains(QStringLiteral("Offerta Speciale")));
        EXPECT_TRUE(text.contains(QStringLiteral("€1,2500")));
        EXPECT_TRUE(text.contains(QStringLiteral("INIDICE DEI GRUPPI E SOTTOGRUPPI")));
        // The pattern allows any spacing between the index line's fields, and its count of one
        // proves the group is not listed twice.
        EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Gruppo\\s+3\\s+COLAZIONE\\s+Pag\\.\\s*1\\b"))), 1)
            << text.toStdString();
        const QStringList log = status->toPlainText().split(QLatin1Char('\n'));
        EXPECT_TRUE(log.last().contains(QStringLiteral("\"c:\\sorvel\\listino.pdf was created! ("))) << log.last().toStdString();
        EXPECT_TRUE(log[log.size() - 2].endsWith(QStringLiteral(": Inizio creazione pdf ...")));
        // Removing the file makes the next run's `exists` check prove the file was written again.
        QFile::remove(path);
    }

    // A path typed by the user is used in place of the default.
    name->setText(QStringLiteral("c:\\cataloghi\\freschi.pdf"));
    // Clicking "ff" sets `tipo_settore` to "2" before the print.
    w->findChild<QRadioButton*>(QStringLiteral("ff"))->click();
    EXPECT_EQ(w->tipo_settore, QStringLiteral("2"));
    QSignalSpy done(w->PDFCreator1(), &pdf::PdfHelpers::lavoroFinito);
    w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_TRUE(QFileInfo::exists(t.real(QStringLiteral("c:\\cataloghi\\freschi.pdf"))));
    // The typed path in another folder is written without raising any message box.
    EXPECT_TRUE(t.dialogs().messages.isEmpty());
}

TEST_F(CatalogueTest, AMissingPriceListIsLogged) {
    prt02* w = forms::show<prt02>();
    // No price-list file was written, so the click logs a line naming `lisrusel.txt` in the status
    // box rather than showing a dialog.
    w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    const QString log = w->findChild<QPlainTextEdit*>(QStringLiteral("txtStatus"))->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("lisrusel.txt"))) << log.toStdString();
    EXPECT_TRUE(t.dialogs().messages.isEmpty());
    // `Command2` unloads the form.
    w->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("prt02")));
}

// The catalogue prints the price list's lines as they stand: a record a CR cut, wherever the CR stands, would
// print its pieces as articles, so nothing is printed and the message names both pieces with their text. The
// records with honest line ends print as before, after a heading line too.
TEST_F(CatalogueTest, ARecordACrCutsPrintsNothingAndHonestLineEndsPrintAsBefore) {
    Line pasta{.code = QStringLiteral("1"), .desc = QStringLiteral("PASTA"), .group = QStringLiteral("ALIMENTARI")};
    Line olio{.code = QStringLiteral("2"), .desc = QStringLiteral("OLIO"), .group = QStringLiteral("CONDIMENTI")};
    olio.ean = QStringLiteral("8000000000002");
    Line riso{.code = QStringLiteral("3"), .desc = QStringLiteral("RISO"), .group = QStringLiteral("CONDIMENTI")};
    riso.ean = QStringLiteral("8000000000003");
    const QList<QByteArray> righe{record(pasta).toLatin1(), record(olio).toLatin1(), record(riso).toLatin1()};
    const QString file = catalogo::fileListino();
    // Each `CutRecord` holds the second record with a lone CR placed at `c.place`, and
    // `c.messages(file, 2)` gives the lines the error must list after its first sentence.
    for (const CutRecord& c : cutAtEveryPlace(righe.at(1))) {
        SCOPED_TRACE("a CR before character " + std::to_string(c.place + 1));
        t.writeFile(file, righe.at(0) + "\r\n" + c.line + "\r\n" + righe.at(2) + "\r\n");
        const catalogo::Esito e = catalogo::stampa(rec, db(), file, QStringLiteral("1"));
        EXPECT_FALSE(e.ok);
        EXPECT_EQ(e.errore, QStringLiteral("Il file %1 contiene record spezzati da un ritorno a capo (CR): il catalogo non è stato stampato.\n")
                                    .arg(file) +
                                c.messages(file, 2).join(QLatin1Char('\n')));
        // The refusal comes before any printing: no counted rows, no recorded document, no index
        // rows.
        EXPECT_EQ(e.righe, 0);
        EXPECT_TRUE(rec.recorded().isEmpty());
        EXPECT_TRUE(indice().isEmpty());
    }
    // The same records after a heading line, whose columns hold no article's fields, print the same.
    const QByteArray testata = "LISTINO PREZZI RUSEL 01 - AGGIORNAMENTO DEL 01/12/2026 ORE 06:00 - ARTICOLI ATTIVI";
    // `honestFiles` gives the same records under different line-end styles, each named by `kind`.
    // Every style is then repeated after the heading line.
    QList<HonestFile> onesti = honestFiles(righe);
    for (HonestFile f : honestFiles(QList<QByteArray>{testata} + righe)) {
        f.kind += ", after a heading";
        onesti << f;
    }
    QList<Op> attese;
    for (const HonestFile& f : onesti) {
        SCOPED_TRACE(f.kind);
        // The index is emptied and page numbering restarts on every run, so each file's texts can
        // be compared one for one.
        ASSERT_TRUE(catalogo::svuotoIndice(db()));
        M().num_pagina = 0;
        t.writeFile(file, f.data);
        const catalogo::Esito e = catalogo::stampa(rec, db(), file, QStringLiteral("1"));
        ASSERT_TRUE(e.ok) << e.errore.toStdString();
        EXPECT_EQ(e.righe, 3);
        EXPECT_EQ(e.gruppi, 2);
        QList<Op> testi = doc().ofKind(Op::Text);
        // The first file's texts become the reference that every other style must reproduce, text
        // by text and in order.
        if (attese.isEmpty())
            attese = testi;
        ASSERT_EQ(testi.size(), attese.size());
        for (qsizetype i = 0; i < testi.size(); ++i)
            EXPECT_EQ(testi.at(i).text, attese.at(i).text) << i;
    }
}

TEST_F(CatalogueTest, TheIndexGivesEachGroupThePageOfItsHeadingAndRunsOnToFurtherPages) {
    QList<Line> lines;
    // Seventy groups with codes 001 to 070, one article each, so the index runs past one page.
    for (int g = 1; g <= 70; ++g)
        lines << Line{.code = QString::number(g), .desc = QStringLiteral("ART %1").arg(g),
                      .group = QStringLiteral("GRUPPO %1").arg(g), .groupCode = QStringLiteral("%1").arg(g, 3, 10, QLatin1Char('0'))};
    M().num_pagina = 0;
    ASSERT_TRUE(print(lines).ok);
    const printer::Document& d = doc();

    // Maps the third space-separated field of "Gruppo : N TEXT" (the group code as printed) to the
    // page of that heading.
    QMap<QString, int> headingPage;  // group code -> page of its heading
    for (const Op& op : textsAt(7))
        if (op.text.startsWith(QStringLiteral("Gruppo : ")))
            headingPage[op.text.section(QLatin1Char(' '), 2, 2)] = op.page;
    ASSERT_EQ(headingPage.size(), 70);
    // Groups print in code order, so group 70's heading page is the last catalogue page and any
    // later page belongs to the index.
    const int catalogue = headingPage.value(QStringLiteral("70"));

    // Index lines: the group text at x 10, the page number at x 400 on the same line.
    QList<Op> entries, numbers;
    // On index pages, entries are taken at x 10 and numbers at x 400. `y > 30` keeps out texts at
    // x 400 in the page's top band.
    for (const Op& op : d.ofKind(Op::Text)) {
        if (op.page <= catalogue)
            continue;
        if (op.x == 10)
            entries << op;
        else if (op.x == 400 && op.y > 30)
            numbers << op;
    }
    ASSERT_EQ(entries.size(), 70);
    ASSERT_EQ(numbers.size(), 70);
    QSet<int> indexPages;
    for (int i = 0; i < 70; ++i) {
        const QString code = QString::number(i + 1);
        EXPECT_EQ(entries[i].text.trimmed(), QStringLiteral("Gruppo  %1 GRUPPO %1").arg(code));
        EXPECT_EQ(numbers[i].y, entries[i].y);
        EXPECT_EQ(numbers[i].text.trimmed(), QString::number(headingPage.value(code))) << code.toStdString();
        // Every entry lies above 612, and entries on the same page are exactly 20 apart.
        EXPECT_LT(entries[i].y, 612) << code.toStdString();
        indexPages.insert(entries[i].page);
        if (i > 0 && entries[i].page == entries[i - 1].page) {
            EXPECT_EQ(entries[i].y, entries[i - 1].y + 20);
        }
    }
    EXPECT_GE(indexPages.size(), 2);
    // The document ends with the index pages, one header each.
    EXPECT_EQ(d.pages, catalogue + indexPages.size());
    // Every index page opens with its own header.
    int headers = 0;
    for (const Op& op : textsAt(125))
        if (op.text == QLatin1String("INIDICE DEI GRUPPI E SOTTOGRUPPI"))
            ++headers;
    EXPECT_EQ(headers, indexPages.size());
}

TEST_F(CatalogueTest, WhatAnotherWindowSavesDuringThePrintStaysWhenTheIndexCannotBeWritten) {
    // indice refuses group 99; meanwhile another window saves a price list's name.
    ASSERT_TRUE(database::exec(db(), QStringLiteral("CREATE TRIGGER rifiuto BEFORE INSERT ON indice WHEN NEW.gruppo = 99 "
                                                    "BEGIN SELECT RAISE(ABORT, 'rifiutato'); END")));
    t.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"),
                file({Line{.code = "1", .desc = "PANE", .group = "FORNO", .groupCode = "001"},
                      Line{.code = "2", .desc = "LATTE", .group = "FRESCHI", .groupCode = "099"}}));
    bool saved = false;
    const catalogo::Esito r =
        catalogo::stampa(rec, db(), catalogo::fileListino(), QStringLiteral("1"), [&](qint64, qint64, const QString&) {
            if (!saved)
                saved = database::exec(db(), QStringLiteral("INSERT INTO listini (codlis, dsclistino) VALUES ('07', 'ESTATE')"));
            return true;
        });
    ASSERT_TRUE(saved);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.errore.startsWith(QStringLiteral("Impossibile scrivere l'indice dei gruppi: "))) << r.errore.toStdString();
    EXPECT_TRUE(r.errore.contains(QStringLiteral("rifiutato"))) << r.errore.toStdString();
    // The failure undoes the whole print, including group 1's index row, yet the price-list row
    // saved meanwhile stays.
    EXPECT_TRUE(rec.recorded().isEmpty());
    EXPECT_TRUE(indice().isEmpty());
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT dsclistino FROM listini WHERE codlis = '07'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("ESTATE"));
}

TEST_F(CatalogueTest, ThePageHeaderCarriesTheColumnTitlesInBoldBoxes) {
    ASSERT_TRUE(print({Line{.code = "1", .desc = "PANE", .group = "FORNO"}}).ok);
    const QStringList captions{"Codice", " Descrizione", "UM", "Imb.", "Iva", "Prz.Vendita", "Barcode",
                               "q.1", "q.2", "q.3", "q.4", "PV.Cons.", "Mar."};
    // Thirteen column boxes share these fourteen edges. Each caption sits 2 right of its box's
    // left edge and 2 below its top.
    const double edges[14] = {5, 35, 185, 200, 220, 235, 285, 330, 345, 360, 375, 390, 425, 445};
    QList<Op> titles;
    for (const Op& op : doc().ofKind(Op::Text))
        if (captions.contains(op.text) && op.page == 1)
            titles << op;
    ASSERT_EQ(titles.size(), 13);
    double top = titles.first().y - 2;
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(titles[i].text, captions[i]);
        EXPECT_EQ(titles[i].x, edges[i] + 2);
        EXPECT_EQ(titles[i].y, top + 2);
        EXPECT_TRUE(titles[i].bold);
        EXPECT_EQ(titles[i].fontSize, 10);
    }
    int boxes = 0;
    // Header boxes are 12 high with line width 3. They are matched to edges in drawing order.
    for (const Op& op : doc().ofKind(Op::Box))
        if (op.y == top && op.y2 == top + 12) {
            EXPECT_EQ(op.x, edges[boxes]);
            EXPECT_EQ(op.x2, edges[boxes + 1]);
            EXPECT_EQ(op.drawWidth, 3);
            ++boxes;
        }
    EXPECT_EQ(boxes, 13);
    // The header band: three boxes from 10 to 30 down, with line width 3.
    QList<double> band;
    // The three header-band boxes on page 1 run from 10 to 30 and meet at x 100 and 390.
    for (const Op& op : doc().ofKind(Op::Box))
        if (op.page == 1 && op.y == 10 && op.y2 == 30 && op.drawWidth == 3)
            band << op.x << op.x2;
    EXPECT_EQ(band, (QList<double>{5, 100, 100, 390, 390, 445}));
}
