#include "fixture.h"
#include "orders/forms/ord02.h"
#include "orders/orderexport.h"
#include "orders/orderprint.h"
#include "platform/drive.h"
#include "platform/forms/forms.h"
#include "platform/printer.h"
#include "platform/processes.h"
#include "platform/settings.h"
#include "platform/workbook.h"
#include "support/servers.h"
#include "support/testenv.h"
#include "transmission/trasmissione.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>

using namespace ordtest;

namespace {

struct Env : ordtest::DataFolder {
    Env() {
        M().desc_sede = QStringLiteral("Sede Centro");
        qputenv("SORVEL_NO_VIEWER", "1");
        printer::current().reset();
        printer::current().setMode(printer::Printer::Mode::Recording);
        printer::current().clearRecorded();
    }
    ~Env() { printer::current().reset(); }
};

ord02* openEditor(int anno, int numero, const QDate& listDate = QDate::currentDate()) {
    M().anno_ord = anno;
    M().numero_ord = numero;
    M().data_ord = QDateTime(listDate, QTime(0, 0));
    forms::unload(QStringLiteral("ord02"));
    settle();
    return forms::show<ord02>();
}

QList<printer::Op> textOps(const printer::Document& d) {
    QList<printer::Op> out;
    for (const printer::Op& op : d.ops)
        if (op.kind == printer::Op::Text && !op.text.trimmed().isEmpty())
            out << op;
    return out;
}

}  // namespace

TEST(OrderPrint, DetailLineColumns) {
    const QString l = orders::orderPrintLine(1234, QStringLiteral("PASTA DI SEMOLA GRANO DURO 500G EXTRA"), QStringLiteral("8001234567890"),
                                             6, QStringLiteral("CT"), 2, 12, 1.5, {}, 18, 4);
    EXPECT_EQ(l.size(), 117);
    EXPECT_EQ(l.mid(0, 9), QStringLiteral("     1234"));
    EXPECT_EQ(l.mid(10, 30), QStringLiteral("PASTA DI SEMOLA GRANO DURO 500"));
    EXPECT_EQ(l.mid(43, 13), QStringLiteral("8001234567890"));
    EXPECT_EQ(l.mid(58, 3), QStringLiteral("  6"));
    EXPECT_EQ(l.mid(64, 3), QStringLiteral(" CT"));
    EXPECT_EQ(l.mid(68, 9), QStringLiteral("        2"));
    EXPECT_EQ(l.mid(78, 9), QStringLiteral("       12"));
    EXPECT_EQ(l.mid(89, 9), QStringLiteral("   1,5000"));
    EXPECT_EQ(l.mid(101, 11), QStringLiteral("      18,00"));
    EXPECT_EQ(l.mid(114, 3), QStringLiteral("  4"));
    // A rise shifts amount and rate right; zero pieces print blank; amounts are never cut.
    const QString r = orders::orderPrintLine(1, QStringLiteral("X"), QString(), 1, QStringLiteral("PZ"), 1, 0, 123456.5, QStringLiteral("12"),
                                             1234567.5, 22);
    EXPECT_EQ(r.mid(78, 9), QString(9, QLatin1Char(' ')));
    EXPECT_TRUE(r.contains(QStringLiteral("123.456,5000")));
    EXPECT_TRUE(r.contains(QStringLiteral("12 1.234.567,50   22")));
    const QString h = orders::orderPrintHeading();
    EXPECT_EQ(h.size(), 120);
    EXPECT_EQ(h.indexOf(QStringLiteral("Descrizione")), 17);
    EXPECT_EQ(h.indexOf(QStringLiteral("Importo")), 104);
    EXPECT_EQ(h.indexOf(QStringLiteral("Iva")), 115);
}

TEST(OrderPrint, WholeOrderWithHeaderBoldRisesPageBreakAndTotals) {
    Env s;
    header(thisYear(), 9, QStringLiteral("I"), QStringLiteral("2026-02-03"));
    for (int n = 66; n >= 1; --n)  // written out of order: the print follows bns
        line(thisYear(), 9, {.bns = n, .articoli = n, .quantita = 1, .colli = 6, .prezzo = 1, .iva = n == 1 ? 10 : 0, .totrig = 1});
    exec(QStringLiteral("INSERT INTO variazioni (codart, perc) VALUES (2, 12.4), (3, -5)"));
    // The list chose another date: the print dates the order with its own.
    ord02* ed = openEditor(thisYear(), 9, QDate(2020, 1, 1));
    M().data_sel = QStringLiteral("01/01/2020");
    click(ed, "Command3");  // paged forward: the print still covers the whole order
    click(ed, "Command4");
    ASSERT_EQ(printer::current().recorded().size(), 1);
    const printer::Document& d = printer::current().recorded().first();
    EXPECT_EQ(d.pages, 2);
    const QList<printer::Op> texts = textOps(d);
    const QStringList all = d.texts();
    EXPECT_EQ(texts[0].text, QStringLiteral("                    ***   STAMPA ORDINE   ***"));
    EXPECT_EQ(texts[0].fontSize, 16);
    EXPECT_EQ(texts[0].family, printer::fontFamilyFor(QStringLiteral("courier new")));
    EXPECT_EQ(texts[1].text, QStringLiteral("Cliente:--1--") + QStringLiteral("Bottega").leftJustified(35) + QLatin1Char(' ') +
                                 QStringLiteral("Sede Centro").leftJustified(35));
    const QString orderLine = QStringLiteral("        Ordine numero 9 Anno %1 del 03/02/2026        Richiesta il %2         Pag. 1")
                                  .arg(thisYear())
                                  .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_EQ(texts[2].text, orderLine);
    EXPECT_EQ(texts[3].text, orders::orderPrintHeading());
    EXPECT_TRUE(texts[3].bold);
    // Detail lines 1..65 on page 1, line 66 on page 2, in bns order.
    QList<printer::Op> details;
    for (const printer::Op& op : texts)
        if (op.fontSize <= 8 && op.text != orders::orderPrintHeading())
            details << op;
    ASSERT_EQ(details.size(), 66);
    EXPECT_EQ(details[0].text.left(9), QStringLiteral("        1"));
    EXPECT_EQ(details[64].page, 1);
    EXPECT_EQ(details[65].page, 2);
    EXPECT_EQ(details[65].text.left(9), QStringLiteral("       66"));
    EXPECT_TRUE(details[1].bold);
    EXPECT_EQ(details[1].text.mid(100, 3), QStringLiteral("12 "));
    EXPECT_FALSE(details[2].bold);
    EXPECT_EQ(details[2].text.size(), 117);
    // The re-priced line (119 characters) is wider than the page holds at 8 points: every line and the
    // heading are printed at one size a little smaller, so that it ends within the page.
    for (const printer::Op& op : details)
        EXPECT_EQ(op.fontSize, details[0].fontSize);
    EXPECT_LT(details[0].fontSize, 8);
    EXPECT_EQ(texts[3].fontSize, details[0].fontSize);
    EXPECT_LE(details[1].tx2, printer::Printer::printableTwips().width());
    // Page 2 repeats the header in its later form, numbered 2.
    EXPECT_TRUE(all.contains(QStringLiteral("Cliente:  ") + QStringLiteral("Bottega").leftJustified(35) + QStringLiteral("  ") +
                             QStringLiteral("Sede Centro").leftJustified(35)));
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const QString& t) { return t.endsWith(QStringLiteral("Pag. 2")); }));
    EXPECT_EQ(all[all.size() - 2], QStringLiteral("   Totale Colli = 66         "));
    EXPECT_EQ(all.last(), QStringLiteral("   Totale Imponibile = 66,00   Totale Iva = 0,10   Totale generale = 66,10"));
    EXPECT_TRUE(texts.last().bold);
    EXPECT_EQ(texts.last().fontSize, 10);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("prt01")));
}

TEST(OrderPrint, SixtyFiveLinesEndAtAPageBreak) {
    Env s;
    header(thisYear(), 1);
    for (int n = 1; n <= 65; ++n)
        line(thisYear(), 1, {.bns = n, .iva = 0, .totrig = 0.5});
    orders::OrderPrintInfo info;
    info.key = {thisYear(), 1};
    info.dataOr = QDate::currentDate();
    orders::printOrder(printer::current(), db(), info);
    const printer::Document& d = printer::current().recorded().last();
    EXPECT_EQ(d.pages, 2);
    const QList<printer::Op> texts = textOps(d);
    // Page 2: its header, then straight to the totals.
    EXPECT_EQ(texts.last().page, 2);
    EXPECT_EQ(texts.last().text, QStringLiteral("   Totale Imponibile = 32,50   Totale Iva = 0,00   Totale generale = 32,50"));
    EXPECT_EQ(texts[texts.size() - 3].text, orders::orderPrintHeading());
}

TEST(OrderExport, WorkbookCellsFollowTheWholeOrderInLineOrder) {
    Env s;
    header(thisYear(), 2);
    line(thisYear(), 2, {.bns = 2, .articoli = 22, .ean = QStringLiteral("0000000000022"), .descr = QStringLiteral("SECONDA"),
                         .um = QStringLiteral("CT"), .imballo = 12, .quantita = 3, .prezzo = 2.25, .iva = 10});
    line(thisYear(), 2, {.bns = 1, .articoli = 11, .ean = QStringLiteral("8000000000011"), .descr = QStringLiteral("PRIMA")});
    // No template yet: the program installs its own.
    EXPECT_FALSE(QFile::exists(s.t.real(QStringLiteral("C:\\sorvel\\origine.xlsx"))));
    EXPECT_TRUE(orders::ensureExportTemplate().isEmpty());
    EXPECT_TRUE(QFile::exists(s.t.real(QStringLiteral("C:\\sorvel\\origine.xlsx"))));
    int rows = 0;
    ASSERT_EQ(orders::writeExportWorkbook(db(), {thisYear(), 2}, &rows), QString());
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(orders::exportFileName(), QStringLiteral("000052ordexc.xlsx"));
    auto book = workbook::Workbook::open(s.t.real(QStringLiteral("C:\\sorvel\\000052ordexc.xlsx")));
    ASSERT_TRUE(book);
    workbook::Sheet* sh = book->sheet(QStringLiteral("Foglio1"));
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(sh->value(1, 1).toInt(), 11);
    EXPECT_EQ(sh->value(1, 2).toString(), QStringLiteral("8000000000011"));
    EXPECT_EQ(sh->value(1, 3).toString(), QStringLiteral("PRIMA"));
    EXPECT_EQ(sh->value(2, 1).toInt(), 22);
    EXPECT_EQ(sh->value(2, 2).toString(), QStringLiteral("0000000000022"));
    EXPECT_EQ(sh->value(2, 4).toString(), QStringLiteral("CT"));
    EXPECT_DOUBLE_EQ(sh->value(2, 5).toDouble(), 12);
    EXPECT_DOUBLE_EQ(sh->value(2, 6).toDouble(), 2.25);
    EXPECT_DOUBLE_EQ(sh->value(2, 7).toDouble(), 3);
    EXPECT_DOUBLE_EQ(sh->value(2, 8).toDouble(), 10);
    EXPECT_EQ(sh->lastRow(), 2);
}

TEST(OrderExport, AnOrderWithoutLinesGivesTheTemplateAsItIs) {
    Env s;
    header(thisYear(), 2);
    ASSERT_TRUE(orders::ensureExportTemplate().isEmpty());
    int rows = -1;
    ASSERT_EQ(orders::writeExportWorkbook(db(), {thisYear(), 2}, &rows), QString());
    EXPECT_EQ(rows, 0);
    auto book = workbook::Workbook::open(s.t.real(QStringLiteral("C:\\sorvel\\000052ordexc.xlsx")));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->sheet(QStringLiteral("Foglio1"))->lastRow(), 0);
}

TEST(OrderExport, TemplateCellsBeyondTheLinesStay) {
    Env s;
    header(thisYear(), 2);
    line(thisYear(), 2, {.bns = 1, .articoli = 11});
    auto t = workbook::Workbook::create();
    t->sheet(QStringLiteral("Foglio1"))->setValue(1, 1, QStringLiteral("intestazione"));
    t->sheet(QStringLiteral("Foglio1"))->setValue(5, 9, QStringLiteral("nota del modello"));
    QDir().mkpath(s.t.real(QStringLiteral("C:\\sorvel")));
    ASSERT_EQ(t->saveAs(s.t.real(QStringLiteral("C:\\sorvel\\origine.xlsx"))), QString());
    ASSERT_EQ(orders::writeExportWorkbook(db(), {thisYear(), 2}), QString());
    auto book = workbook::Workbook::open(s.t.real(QStringLiteral("C:\\sorvel\\000052ordexc.xlsx")));
    EXPECT_EQ(book->sheet(QStringLiteral("Foglio1"))->value(1, 1).toInt(), 11);
    EXPECT_EQ(book->sheet(QStringLiteral("Foglio1"))->value(5, 9).toString(), QStringLiteral("nota del modello"));
}

class OrderUpload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        account(server.port());
        server.put(QStringLiteral("www.sito.it/.keep"), "");
        header(thisYear(), 3);
        line(thisYear(), 3, {.bns = 1, .articoli = 5});
    }
    void account(int port) {
        settings::setValue(QStringLiteral("distribuzione/host"), QStringLiteral("127.0.0.1"));
        settings::setValue(QStringLiteral("distribuzione/port"), port);
        settings::setValue(QStringLiteral("distribuzione/user"), server.user());
        settings::setValue(QStringLiteral("distribuzione/password"), server.password());
        settings::setValue(QStringLiteral("distribuzione/cartella"), QStringLiteral("www.sito.it"));
    }
    Env env;
    FtpTestServer server;
};

TEST_F(OrderUpload, SavedWorkbookIsUploadedAfterTheQuestion) {
    ord02* ed = openEditor(thisYear(), 3);
    env.t.dialogs().answers = {dialogs::Answer::No};
    click(ed, "Command9");
    // Saved before the question; No sends nothing and keeps the editor.
    EXPECT_EQ(env.t.dialogs().messages.last().text, QStringLiteral("Sei sicuro di voler trasmettere l'ordine ?"));
    EXPECT_EQ(env.t.dialogs().messages.last().title, QStringLiteral("sorvel"));
    EXPECT_TRUE(QFile::exists(env.t.real(QStringLiteral("C:\\sorvel\\000052ordexc.xlsx"))));
    EXPECT_FALSE(server.exists(QStringLiteral("www.sito.it/000052ordexc.xlsx")));
    env.t.dialogs().answers = {dialogs::Answer::Yes};
    click(ed, "Command9");
    settle();
    EXPECT_EQ(env.t.dialogs().lastText(), QStringLiteral("FILE INVIATO CON SUCCESSO"));
    const QByteArray sent = server.read(QStringLiteral("www.sito.it/000052ordexc.xlsx"));
    EXPECT_EQ(sent, env.t.readFile(QStringLiteral("C:\\sorvel\\000052ordexc.xlsx")));
    EXPECT_FALSE(sent.isEmpty());
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("ord02")));
    EXPECT_NE(M().esito_ftp, 0);
}

TEST_F(OrderUpload, RefusedConnectionAndFailedPutKeepTheEditorOpen) {
    account(unusedPort());
    ord02* ed = openEditor(thisYear(), 3);
    env.t.dialogs().answers = {dialogs::Answer::Yes};
    click(ed, "Command9");
    EXPECT_EQ(env.t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!! CONNESSIONE NON DISPONIBILE ...."));
    EXPECT_EQ(env.t.dialogs().messages.last().title, QStringLiteral("Calve"));
    EXPECT_EQ(M().esito_ftp, 0);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("ord02")));
    // A folder where the file should go makes the put fail.
    account(server.port());
    QDir().mkpath(server.home() + QStringLiteral("/www.sito.it/000052ordexc.xlsx"));
    env.t.dialogs().answers = {dialogs::Answer::Yes};
    click(ed, "Command9");
    EXPECT_EQ(env.t.dialogs().lastText(), QStringLiteral("ATTENZIONE !!! Invio file non riuscito ...."));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("ord02")));
}

// The desktop may have no PDF viewer: xdg-open starts and gives up. The print is still written under
// stampe; the user is told where the file is and how to stop the viewer being asked for.
TEST(OrderPrint, APrintTheViewerCannotOpenSaysWhereItIs) {
    Env s;
    header(thisYear(), 1);
    line(thisYear(), 1, {.bns = 1, .descr = QStringLiteral("PASTA")});
    QTemporaryDir bin;
    {
        QFile viewer(bin.path() + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(viewer.open(QIODevice::WriteOnly));
        viewer.write("#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
        viewer.close();
        viewer.setPermissions(viewer.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + oldPath);
    qunsetenv("SORVEL_NO_VIEWER");
    printer::current().setMode(printer::Printer::Mode::Pdf);

    ord02* ed = openEditor(thisYear(), 1);
    click(ed, "Command4");  // Stampa
    qputenv("PATH", oldPath);
    qputenv("SORVEL_NO_VIEWER", "1");
    // The print does not wait for the opener; its failure is told once the opener has given up.
    processes::settleHandOvers(60000);

    const QString pdf = printer::current().lastPdfPath();
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(pdf));
    EXPECT_TRUE(pdf.startsWith(s.t.real(QStringLiteral("c:\\sorvel\\stampe")))) << pdf.toStdString();
    ASSERT_EQ(s.t.dialogs().messages.size(), 1);
    EXPECT_EQ(s.t.dialogs().messages.first().icon, dialogs::Icon::Critical);
    const QString said = s.t.dialogs().lastText();
    EXPECT_TRUE(said.startsWith(QStringLiteral("La stampa è nel file ") + pdf + QStringLiteral(", ma il visualizzatore PDF non si è aperto")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("apri_pdf=false nella sezione [stampa]"))) << said.toStdString();
    // What the opener wrote goes to the log, not into the message.
    EXPECT_FALSE(said.contains(QStringLiteral("no method available")));
}

// A line of two and a half packages: the editor, the print and the order transmission workbook show the
// same quantity and the same packages' total.
TEST(OrderPrint, AFractionalQuantityPrintsAsStoredWithTheEditorsPackagesTotal) {
    Env s;
    printer::current().setMode(printer::Printer::Mode::Pdf);
    header(thisYear(), 4);
    line(thisYear(), 4, {.bns = 1, .articoli = 7, .um = QStringLiteral("CT"), .imballo = 6, .quantita = 2.5, .colli = 15,
                         .prezzo = 1.5, .iva = 10, .totrig = 22.5});
    line(thisYear(), 4, {.bns = 2, .articoli = 8, .ean = QStringLiteral("8000000000002"), .um = QStringLiteral("CT"),
                         .imballo = 6, .quantita = 20, .colli = 120, .prezzo = 1, .iva = 10, .totrig = 120});
    ord02* ed = openEditor(thisYear(), 4);
    EXPECT_EQ(ed->cella(1, 2), QStringLiteral("2,5"));
    EXPECT_EQ(box(ed, "totcow")->text(), QStringLiteral("22,5"));

    click(ed, "Command4");  // Stampa
    const QString pdf = printer::current().lastPdfPath();
    ASSERT_FALSE(pdf.isEmpty()) << s.t.dialogs().lastText().toStdString();
    const QString text = pdfText(pdf);
    const auto has = [&text](const char* pattern) { return text.contains(QRegularExpression(QString::fromUtf8(pattern))); };
    EXPECT_TRUE(has(R"(8000000000001\s+6\s+CT\s+2,5\s+15\s+1,5000\s+22,50\s+10)")) << text.toStdString();
    EXPECT_TRUE(has(R"(8000000000002\s+6\s+CT\s+20\s+120\s+1,0000\s+120,00\s+10)"));
    EXPECT_TRUE(has(R"(Totale Colli = 22,5\s)"));

    // The transmission workbook of the same order carries the same total.
    QString err;
    const QList<trasmissione::Riga> righe = trasmissione::righeAperte(db(), &err);
    ASSERT_TRUE(err.isEmpty()) << err.toStdString();
    const trasmissione::EsitoFoglio built = trasmissione::scrivoFoglio(trasmissione::percorsoFoglio(), {}, righe);
    ASSERT_TRUE(built.errore.isEmpty()) << built.errore.toStdString();
    auto book = workbook::Workbook::open(s.t.real(trasmissione::percorsoFoglio()));
    ASSERT_TRUE(book);
    workbook::Sheet* sh = book->sheet(QStringLiteral("Foglio1"));
    EXPECT_DOUBLE_EQ(sh->value(4, 8).toDouble(), 2.5);
    EXPECT_TRUE(sh->value(sh->lastRow(), 2).toString().endsWith(QStringLiteral("TOTALE COLLI = 22,5")))
        << sh->value(sh->lastRow(), 2).toString().toStdString();
}

// Lines edited in the editor print the pieces their new total prices (packages x pack where the gesture
// priced the line per package, the quantity where per piece), as the editor's own grid shows them: the
// print never carries the pieces of before, nor 240 pieces for the price of 10.
TEST(OrderPrint, TheLinesEditedInTheEditorPrintTheirPiecesAnew) {
    Env s;
    printer::current().setMode(printer::Printer::Mode::Pdf);
    header(thisYear(), 5);
    struct Case {
        const char* ean;
        const char* um;
        double imballo, quantita, colli;  // as written
        const char* typed;                // into the quantity box; nullptr: the unit is cycled
        double pezzi;                     // stored afterwards
        const char* shown;                // in the grid's Pezzi column
        const char* printed;              // the line's EAN to its price on the print
    } cases[] = {
        {"8000000000001", "CT", 1, 3, 3, "5", 5, "5", R"(8000000000001\s+1\s+CT\s+5\s+5\s+1,0000)"},
        {"8000000000002", "CT", 6, 2, 12, "4", 24, "24", R"(8000000000002\s+6\s+CT\s+4\s+24\s+1,0000)"},
        // A piece line counted as the workbook import counts it; a unit change counts its pieces anew.
        {"8000000000003", "PZ", 6, 2, 2, nullptr, 12, "12", R"(8000000000003\s+6\s+BS\s+2\s+12\s+1,0000)"},
        // No pack: no pieces, printed blank.
        {"8000000000004", "CT", 0, 2, 5, "3", 0, "0", R"(8000000000004\s+0\s+CT\s+3\s+1,0000)"},
        // Priced per piece: by the quantity box on a piece line, by the unit cycle onto PZ.
        {"8000000000005", "PZ", 24, 2, 2, "10", 10, "10", R"(8000000000005\s+24\s+PZ\s+10\s+10\s+1,0000\s+10,00)"},
        {"8000000000006", "CT", 24, 10, 240, nullptr, 10, "10", R"(8000000000006\s+24\s+PZ\s+10\s+10\s+1,0000\s+10,00)"},
    };
    int bns = 0;
    for (const Case& c : cases) {
        ++bns;
        line(thisYear(), 5, {.bns = bns, .articoli = bns, .ean = QString::fromLatin1(c.ean), .um = QString::fromLatin1(c.um),
                             .imballo = c.imballo, .quantita = c.quantita, .colli = c.colli, .prezzo = 1, .totrig = 1});
    }
    ord02* ed = openEditor(thisYear(), 5);
    for (int r = 1; r <= bns; ++r) {
        const Case& c = cases[r - 1];
        SCOPED_TRACE(c.ean);
        if (c.typed) {
            clickCell(ed, r, 2);
            QTest::keyClicks(box(ed, "quanw"), QString::fromLatin1(c.typed));
        } else {
            clickCell(ed, r, 5, true);
        }
        EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT colli FROM movimenti WHERE bns = ?"), {r}).toDouble(), c.pezzi);
        EXPECT_EQ(ed->cella(r, 10), QString::fromLatin1(c.shown));
    }
    EXPECT_TRUE(s.t.dialogs().messages.isEmpty()) << s.t.dialogs().lastText().toStdString();

    const QString text = printedText(ed);
    ASSERT_FALSE(text.isEmpty()) << s.t.dialogs().lastText().toStdString();
    for (const Case& c : cases)
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(c.printed)))) << c.ean << "\n" << text.toStdString();
}

// Every figure of an order is whole on the page, however large the bounds let it be: the totals of the
// order of 320 million are written as money, in full, and those of the largest order (every line at the
// most a line's quantity and pack hold, at the most a price holds) take a line each; a figure column as
// wide as its widest figure keeps the lines in line, and a line too long for the page at 8 points is
// printed smaller rather than cut. A small order prints as ever.
TEST(OrderPrint, EveryFigureIsWholeOnThePageUpToTheLargestOrder) {
    const double room = printer::Printer::printableTwips().width();
    constexpr double kMostPrice = 922337203685477.5807;
    struct Case {
        const char* what;
        int numero;
        std::vector<Line> lines;
        int repeatLast;                 // the last line written again up to the order's last line number
        QStringList totals;             // the totals block, after "Totale Colli"
        bool smaller;                   // the lines printed below 8 points
    } cases[] = {
        {"320 million",
         12,
         {{.bns = 1, .um = QStringLiteral("CT"), .imballo = 1, .quantita = 9999999, .colli = 9999999, .prezzo = 26.2974648,
           .totrig = 262974647.95},
          {.bns = 2, .articoli = 7, .ean = QStringLiteral("8000000000007"), .quantita = 1, .colli = 1, .prezzo = 0.5, .iva = 0, .totrig = 0.5}},
         0,
         {QStringLiteral("   Totale Imponibile = 262.974.648,45"), QStringLiteral("   Totale Iva = 57.854.422,55"),
          QStringLiteral("   Totale generale = 320.829.071,00")},
         true},
        {"the largest",
         13,
         {{.bns = 1, .articoli = 8, .ean = QStringLiteral("8000000000008"), .um = QStringLiteral("CT"), .imballo = 9999999,
           .quantita = -9999999, .colli = -99999980000001.0, .prezzo = kMostPrice, .iva = 99,
           .totrig = -9999999 * (9999999 * kMostPrice)},
          {.bns = 2, .articoli = 999999999, .um = QStringLiteral("CT"), .imballo = 9999999, .quantita = 9999999,
           .colli = 99999980000001.0, .prezzo = kMostPrice, .iva = 99, .totrig = 9999999 * (9999999 * kMostPrice)}},
         orders::kMaxLine,
         {QStringLiteral("   Totale Imponibile = 3.022.037.243.467.900.000.000.000.000.000.000,00"),
          QStringLiteral("   Totale Iva = 2.991.816.871.033.220.000.000.000.000.000.000,00"),
          QStringLiteral("   Totale generale = 6.013.854.114.501.120.000.000.000.000.000.000,00")},
         true},
        {"a small order", 14, {{.bns = 1, .um = QStringLiteral("CT"), .quantita = 3, .colli = 18, .prezzo = 1.25, .totrig = 22.5}}, 0,
         {QStringLiteral("   Totale Imponibile = 22,50   Totale Iva = 4,95   Totale generale = 27,45")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Env s;
        exec(QStringLiteral("INSERT INTO variazioni (codart, perc) VALUES (7, 150)"));
        header(thisYear(), c.numero);
        {
            database::Transaction tx(db());
            for (const Line& l : c.lines)
                line(thisYear(), c.numero, l);
            for (int n = c.lines.back().bns + 1; n <= c.repeatLast; ++n) {
                Line more = c.lines.back();
                more.bns = n;
                line(thisYear(), c.numero, more);
            }
            ASSERT_TRUE(tx.commit());
        }
        orders::OrderPrintInfo info;
        info.key = {thisYear(), c.numero};
        info.dataOr = QDate::currentDate();
        info.descCliente = QStringLiteral("Bottega");
        info.descSede = QStringLiteral("Sede Centro");
        orders::printOrder(printer::current(), db(), info);
        ASSERT_EQ(printer::current().recorded().size(), 1);
        const printer::Document& d = printer::current().recorded().first();
        const QList<printer::Op> texts = textOps(d);
        // Nothing printed reaches past the page's edge (blanks at a text's end take no room; the font is of
        // fixed pitch).
        for (const printer::Op& op : texts) {
            qsizetype inked = op.text.size();
            while (op.text.at(inked - 1) == QLatin1Char(' '))
                --inked;
            ASSERT_LE(op.tx + (op.tx2 - op.tx) * double(inked) / double(op.text.size()), room) << op.text.toStdString();
        }
        // The totals, whole, as money.
        ASSERT_GT(texts.size(), c.totals.size());
        for (qsizetype i = 0; i < c.totals.size(); ++i)
            EXPECT_EQ(texts[texts.size() - c.totals.size() + i].text, c.totals[i]);
        // The lines: one size for all; the lines without a rise of one length, their VAT in one column.
        QList<printer::Op> details;
        for (const printer::Op& op : texts)
            if (op.fontSize <= 8 && !op.text.startsWith(QStringLiteral("Codice")))
                details << op;
        ASSERT_EQ(details.size(), std::max<qsizetype>(c.repeatLast, c.lines.size()));
        EXPECT_EQ(details[0].fontSize < 8, c.smaller);
        qsizetype plain = -1;
        for (const printer::Op& op : details) {
            EXPECT_EQ(op.fontSize, details[0].fontSize);
            if (op.bold)
                continue;
            if (plain < 0)
                plain = op.text.size();
            EXPECT_EQ(op.text.size(), plain) << op.text.toStdString();
        }
        // The heading's words stay over their columns.
        const QString heading = texts[3].text;
        EXPECT_EQ(heading.indexOf(QStringLiteral("Iva")), plain - 2);
        printer::current().clearRecorded();
    }
}
