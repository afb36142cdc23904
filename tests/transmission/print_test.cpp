/*
 * Tests the printed order and the printed delivery list. RecordingPrinter runs
 * trasmissione::stampoOrdine or stampoConsegna on a form's datiStampa() and keeps each finished
 * document, so tests can check its texts, positions, fonts, rules and page numbers. orderWithLines
 * and deliverySite fill the database and the shared M() record, and the form is opened only after
 * that. Other tests call the form's own unico_PDF and unico_2. They then check the written PDF,
 * the form's log, dialogs, buttons and which forms stay loaded.
 */
#include "platform/printer.h"
#include "transmission/forms/trxord.h"
#include "transmission/forms/trxord2.h"
#include "transmission/stampa_ordine.h"

#include "support.h"

#include <QCoreApplication>
#include <QFile>

using namespace tx;

namespace {

// A printer that keeps what it is given.
struct RecordingPrinter {
    // The printer is switched to recording so every finished document can be read back through
    // recorded().
    RecordingPrinter() { p.setMode(printer::Printer::Mode::Recording); }
    // Prints the order as the form's print would, from what the form shows.
    int ordine(trxord* f) {
        // Each progress message from the print routine is appended to log. The routine's return
        // value is passed on, and the tests expect it to equal the number of order lines.
        const int n = trasmissione::stampoOrdine(p, db(), f->datiStampa(), [this](const QString& s) { log << s; });
        // Closing the document here makes one print call leave one finished document; the first
        // order test expects exactly one.
        p.endDoc();
        return n;
    }
    int consegna(trxord* f) {
        // Same as ordine, but for the delivery list, read from the same form data.
        const int n = trasmissione::stampoConsegna(p, db(), f->datiStampa(), [this](const QString& s) { log << s; });
        p.endDoc();
        return n;
    }
    // Only meaningful after at least one print call has recorded a document.
    const printer::Document& last() const { return p.recorded().last(); }
    int count() const { return int(p.recorded().size()); }
    printer::Printer p;
    QStringList log;
};

// The current order 2026/7 with n lines; line 1 is a known article, line 2 has unit "PL" and a note,
// line 3 has no packages.
void orderWithLines(int n) {
    // Order 2026/7 is created with state "I"; the send test later checks that this state is
    // unchanged.
    outlet();
    order(2026, 7, QStringLiteral("I"), QStringLiteral("SETTIMANALE"));
    for (int i = 1; i <= n; ++i)
        line(2026, 7, i, 5000 + i, QStringLiteral("RIGA %1").arg(i), QStringLiteral("8000000000000"), 1, 4, 6,
             i == 3 ? 0 : i, i == 2 ? QStringLiteral("PL") : QStringLiteral("CT"),
             i == 2 ? QVariant(QStringLiteral("consegnare al mattino")) : QVariant());
    run(QStringLiteral("INSERT INTO articolo (codart, desart) VALUES (5001, 'DESCRIZIONE DAL LISTINO')"));
    // No row for PL is inserted. The order test expects one labelled "Platò" to exist after
    // printing, and the delivery-list test expects none.
    run(QStringLiteral("INSERT INTO unita (codice, descrizione) VALUES ('CT', 'Cartone')"));
    // The print reads the heading from this shared record. Type "O" selects the ORTOFRUTTA label,
    // and 1234.5 prints as "1.234,50".
    auto& m = M();
    m.anno_ord = 2026;
    m.numero_ord = 7;
    m.data_ord = QDateTime(QDate(2026, 12, 10), QTime());
    m.totale_ord = Currency::fromDouble(1234.5);
    m.tipo_ord = QStringLiteral("O");
    m.tipo_file_ord = 1;
    m.modo_invio = 0;
}

// A delivery site with its own customer code and town, but no postal code.
void deliverySite() {
    // With cap NULL, the test still expects "20100 Torino TO", so the postal code is not taken
    // from this row. codfat 7 prints as customer 000007.
    run(QStringLiteral("INSERT INTO sedi (codcliente, codsede, dscsede, indirizzo, cap, citta, provincia, codfat) "
                       "VALUES (1, 2, 'Magazzino Nord', 'Via Po 3', NULL, 'Torino', 'TO', 7)"));
    // cod_sede picks the site; desc_sede becomes the "Cliente : Magazzino Nord" footer line.
    M().cod_sede = 2;
    M().desc_sede = QStringLiteral("Magazzino Nord");
}

trxord* openForm() {
    // Activation is called explicitly after the form is shown.
    trxord* f = forms::show<trxord>();
    f->Form_Activate();
    return f;
}

QString unitLabel(const QString& code) {
    // Reads straight from the table, so it shows whether printing added a unit row; the result is
    // empty when there is no row.
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT descrizione FROM unita WHERE codice = ?"), {code});
    return q.next() ? q.value(0).toString() : QString();
}

bool holds(const QStringList& texts, const QString& t) { return texts.contains(t); }

}  // namespace

// The first page holds 26 lines and each later page 30: 1–26 give one page, 27–56 two, 57–86
// three, and 87 gives four.
TEST(OrderPrint, PageCountsAndTypeLabels) {
    const std::pair<int, int> counts[] = {{1, 1}, {26, 1}, {27, 2}, {56, 2}, {57, 3}, {86, 3}, {87, 4}};
    for (const auto& [lines, pages] : counts)
        EXPECT_EQ(trasmissione::pagine(lines), pages) << lines;
    // Only O, 1, 2 and 3 have labels; any other code, including a blank, gives an empty string.
    const std::pair<const char*, const char*> labels[] = {
        {"O", "ORTOFRUTTA"}, {"1", "SECCHI"}, {"2", "FRESCHI"}, {"3", "NON FOOD"}, {"V", ""}, {" ", ""}};
    for (const auto& [code, label] : labels)
        EXPECT_EQ(trasmissione::etichettaTipo(QString::fromLatin1(code)), QString::fromUtf8(label)) << code;
}

TEST(OrderPrint, PrintsTheOrderWithItsHeadingLinesTotalsAndFooters) {
    TestRoot t;
    t.makeDataFolder();
    RecordingPrinter rec;
    // 40 lines exceed the 26 of the first page, so two pages are expected.
    orderWithLines(40);
    deliverySite();
    trxord* f = openForm();
    // datcow is the delivery date; rigaw and riga2w are the two notes expected in the footer.
    box(f, "datcow")->setText(QStringLiteral("15/12/2026"));
    box(f, "rigaw")->setText(QStringLiteral("Nota uno"));
    box(f, "riga2w")->setText(QStringLiteral("Nota due"));
    ASSERT_EQ(rec.ordine(f), 40);

    ASSERT_EQ(rec.count(), 1);
    const printer::Document& doc = rec.last();
    EXPECT_EQ(doc.pages, 2);
    const QStringList texts = doc.texts();
    EXPECT_TRUE(holds(texts, QStringLiteral("SETTIMANALE")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Cliente: 000007 Ag. AG7")));
    // The site's codfat reaches the printed customer line, while the outlet's own code in M()
    // stays 1234.
    EXPECT_EQ(M().codice_fat, 1234) << "the outlet's own code is not overwritten by the site's";
    EXPECT_TRUE(holds(texts, QStringLiteral("Magazzino Nord").leftJustified(35)));
    EXPECT_TRUE(holds(texts, QStringLiteral("Via Po 3")));
    EXPECT_TRUE(holds(texts, QStringLiteral("20100 Torino TO")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Ordine")));
    EXPECT_TRUE(holds(texts, QStringLiteral("ORTOFRUTTA")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Numero Ordine  7")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Data Ordine  10/12/2026")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Data di consegna: 15/12/2026")));
    // The texts are joined so that a "Valido dal" inside any single text is also caught.
    EXPECT_FALSE(texts.join(QLatin1Char('|')).contains(QStringLiteral("Valido dal")));

    // The lines: the article master's description wins, units get their labels, 0 packages print nothing.
    EXPECT_TRUE(holds(texts, QStringLiteral("  DESCRIZIONE DAL LISTINO")));
    EXPECT_TRUE(holds(texts, QStringLiteral("  RIGA 2")));
    EXPECT_TRUE(holds(texts, QStringLiteral("        2")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Platò")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Cartone")));
    EXPECT_TRUE(holds(texts, QStringLiteral("consegnare al mattino")));
    EXPECT_TRUE(holds(texts, QStringLiteral("         ")));
    EXPECT_EQ(unitLabel(QStringLiteral("PL")), QStringLiteral("Platò"));

    // A full first page, then the lines go on at row 40 under the titles of the second.
    double firstOnSecond = -1, lastOnFirst = 0;
    // Texts starting with "50" are the article codes 5001–5040. The loop keeps the last row of
    // page 1 and the first row of page 2.
    for (const printer::Op& op : doc.ops) {
        if (op.kind != printer::Op::Text || !op.text.startsWith(QLatin1String("50")))
            continue;
        if (op.page == 1)
            lastOnFirst = op.y;
        else if (firstOnSecond < 0)
            firstOnSecond = op.y;
    }
    // Continuation lines start at row 40 on the second page.
    EXPECT_DOUBLE_EQ(firstOnSecond, 40);
    // The page ends with the first line whose rule reaches 630.
    EXPECT_GE(lastOnFirst + 10, 630);
    EXPECT_LT(lastOnFirst - 20 + 10, 630);
    EXPECT_EQ(texts.count(QStringLiteral("Pagina   1  di  2 ")), 1);
    EXPECT_EQ(texts.count(QStringLiteral("Pagina   2  di  2 ")), 1);
    // The footer's customer text is padded with 21 spaces and appears once on each of the two
    // pages.
    EXPECT_EQ(texts.count(QStringLiteral("Cliente : Magazzino Nord") + QString(21, QLatin1Char(' '))), 2);
    EXPECT_TRUE(holds(texts, QStringLiteral("TOTALE ORDINE €  1.234,50 (Imponibile + iva)")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Nota uno")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Nota due")));
    // Only one progress message is expected from the order print.
    EXPECT_EQ(rec.log, QStringList{QStringLiteral("ho stampato gli articoli  ")});
}

TEST(OrderPrint, WritesTheFileTheFormWaitsForAndSends) {
    TestRoot t;
    t.makeDataFolder();
    orderWithLines(3);
    // A stale file with the same name must be replaced, since the result has to start with "%PDF".
    t.writeFile(QStringLiteral("c:\\sorvel\\ORDINE.PDF"), "an old print");
    trxord* f = openForm();
    f->unico_PDF();
    const QString file = t.real(QStringLiteral("c:\\sorvel\\ORDINE.PDF"));
    ASSERT_TRUE(t.readFile(QStringLiteral("c:\\sorvel\\ORDINE.PDF")).startsWith("%PDF"));
    const QString text = pdfText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("Numero Ordine 7"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DESCRIZIONE DAL LISTINO")));
    EXPECT_EQ(box(f, "nomefile")->text(), QStringLiteral("c:\\sorvel\\ORDINE.PDF"));
    EXPECT_EQ(logLines(f), (QStringList{QStringLiteral("Programma pronto per eseguire le operazioni desiderate"),
                                        QStringLiteral("Start creazione  pdf ..."), QStringLiteral("Imposto il file  "),
                                        QStringLiteral("sono all'inizio  "), QStringLiteral("ho stampato gli articoli  "),
                                        QStringLiteral("La stampa è stata terminata.Sto chiudendo il pdf, Attendere prego ..."),
                                        QStringLiteral("File creato   e pronto per essere inviato ...")}));
    // After a successful PDF, Command3 is enabled and Command1 is hidden.
    EXPECT_TRUE(button(f, "Command3")->isEnabled());
    EXPECT_FALSE(button(f, "Command1")->isVisible());
    // The final " was created! (" log line is checked only after pending events have run; the
    // seven lines above are all present before that.
    QCoreApplication::processEvents();
    EXPECT_TRUE(logLines(f).last().contains(QStringLiteral(" was created! ("))) << logLines(f).last().toStdString();
    // Creating and sending the file leaves the order state at "I".
    EXPECT_EQ(state(2026, 7), QStringLiteral("I"));
}

TEST(OrderPrint, ABadDateStopsBeforePrinting) {
    TestRoot t;
    t.makeDataFolder();
    orderWithLines(3);
    trxord* f = openForm();
    // 31 February is not a valid date. The PDF must not be written, an error dialog is shown,
    // Command1 is disabled and Command2 stays enabled.
    box(f, "datcow")->setText(QStringLiteral("31/02/2024"));
    f->unico_PDF();
    EXPECT_FALSE(QFile::exists(t.real(QStringLiteral("c:\\sorvel\\ORDINE.PDF"))));
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("La data inserita non è corretta !!!"));
    EXPECT_FALSE(button(f, "Command1")->isEnabled());
    EXPECT_TRUE(button(f, "Command2")->isEnabled());
}

TEST(DeliveryListPrint, PrintsForTheFirmThenOpensTheSecondForm) {
    TestRoot t;
    t.makeDataFolder();
    RecordingPrinter rec;
    orderWithLines(3);
    deliverySite();
    // The distributor is set both in M() and in the customers table.
    M().distributore = QStringLiteral("pelsto");
    run(QStringLiteral("UPDATE clienti SET distri = 'pelsto'"));
    trxord* f = openForm();
    ASSERT_EQ(rec.consegna(f), 3);
    const QStringList texts = rec.last().texts();
    // Lower-case letters are not the agent: the firm's name and both address lines head the page.
    EXPECT_TRUE(holds(texts, trasmissione::rigaDitta()));
    EXPECT_TRUE(holds(texts, trasmissione::rigaViaDitta()));
    EXPECT_TRUE(holds(texts, trasmissione::rigaCittaDitta()));
    EXPECT_TRUE(holds(texts, QStringLiteral("Cliente: 000007 Ag. pelsto")));
    EXPECT_EQ(M().codice_fat, 1234);
    // In the delivery list, the description is padded to 50 characters and the article code 5001
    // is not printed.
    EXPECT_TRUE(holds(texts, QStringLiteral("RIGA 1").leftJustified(50)));
    EXPECT_FALSE(holds(texts, QStringLiteral("5001")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Pagina   1  di  1 ")));
    EXPECT_EQ(unitLabel(QStringLiteral("PL")), QString()) << "the delivery list adds no unit";

    // The form's print writes the file the second form sends, then hands over to it.
    f->unico_2();
    EXPECT_TRUE(t.readFile(QStringLiteral("c:\\sorvel\\ORDINE.PDF")).startsWith("%PDF"));
    EXPECT_TRUE(pdfText(t.real(QStringLiteral("c:\\sorvel\\ORDINE.PDF"))).contains(QStringLiteral("RIGA 3")));
    // After unico_2 succeeds, trxord is unloaded and trxord2 is loaded.
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("trxord")));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxord2")));
}

// Three independent cases, each with its own TestRoot and data.
TEST(DeliveryListPrint, TheAgentLineAndTheCasesThatPrintNothing) {
    {
        TestRoot t;
        t.makeDataFolder();
        RecordingPrinter rec;
        orderWithLines(2);
        // An upper-case distributor gives the agent line instead of the firm's address lines.
        M().distributore = QStringLiteral("PELSTO01");
        trxord* f = openForm();
        ASSERT_EQ(rec.consegna(f), 2);
        const QStringList texts = rec.last().texts();
        EXPECT_TRUE(holds(texts, trasmissione::rigaAgente()));
        EXPECT_FALSE(holds(texts, trasmissione::rigaViaDitta()));
    }
    {
        TestRoot t;
        t.makeDataFolder();
        RecordingPrinter rec;
        // With no lines, unico_2 writes no file, both forms stay loaded and Command2 stays
        // enabled. The recorded print then reports 0 lines.
        orderWithLines(0);
        trxord* f = openForm();
        f->unico_2();
        EXPECT_EQ(rec.consegna(f), 0);
        EXPECT_FALSE(QFile::exists(t.real(QStringLiteral("c:\\sorvel\\ORDINE.PDF"))));
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxord")));
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxord2")));
        EXPECT_TRUE(button(f, "Command2")->isEnabled());
    }
    {
        TestRoot t;
        t.makeDataFolder();
        orderWithLines(2);
        trxord* f = openForm();
        // A non-date string fails the same check as an impossible date, and trxord2 is still left
        // loaded.
        box(f, "datcow")->setText(QStringLiteral("domani"));
        f->unico_2();
        EXPECT_FALSE(QFile::exists(t.real(QStringLiteral("c:\\sorvel\\ORDINE.PDF"))));
        EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("La data inserita non è corretta !!!"));
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxord2")));
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxord")));
    }
}

namespace {

// Where and in which type a text was printed.
struct Placed {
    // A UTF-8 C string. Callers must keep its buffer alive while the Placed value is used.
    const char* text;
    double x, y;
    const char* font;
    double size;
    // endLine is compared against the recorded operation's flag of the same name.
    bool bold, italic, underline, endLine;
};

// Only the first match is returned, so a text printed on each page is checked where it first
// appears; nullptr means it was never printed.
const printer::Op* firstText(const printer::Document& doc, const QString& text) {
    for (const printer::Op& op : doc.ops)
        if (op.kind == printer::Op::Text && op.text == text)
            return &op;
    return nullptr;
}

void expectPlaced(const printer::Document& doc, const Placed& e) {
    const QString text = QString::fromUtf8(e.text);
    const printer::Op* op = firstText(doc, text);
    // This ASSERT returns from the helper only, so the calling test goes on with its next entry.
    ASSERT_NE(op, nullptr) << e.text;
    EXPECT_DOUBLE_EQ(op->x, e.x) << e.text;
    EXPECT_DOUBLE_EQ(op->y, e.y) << e.text;
    // Font names are compared without regard to case, so "tahoma" matches "TAHOMA".
    EXPECT_EQ(op->fontName.toUpper(), QString::fromLatin1(e.font).toUpper()) << e.text;
    EXPECT_DOUBLE_EQ(op->fontSize, e.size) << e.text;
    EXPECT_EQ(op->bold, e.bold) << e.text;
    EXPECT_EQ(op->italic, e.italic) << e.text;
    EXPECT_EQ(op->underline, e.underline) << e.text;
    EXPECT_EQ(op->endLine, e.endLine) << e.text;
}

// The rules under one order line at row y: from x1 to x2 at y + 10, in the colour value 5.
void expectRules(const printer::Document& doc, double y, std::initializer_list<std::pair<double, double>> spans) {
    // Each span must appear as a horizontal line exactly 10 below the row, with colour
    // rgbValue(5); every missing span is reported with its coordinates.
    for (const auto& [x1, x2] : spans) {
        bool found = false;
        for (const printer::Op& op : doc.ops)
            if (op.kind == printer::Op::Line && op.x == x1 && op.x2 == x2 && op.y == y + 10 && op.y2 == y + 10) {
                EXPECT_EQ(op.color, printer::rgbValue(5)) << x1;
                found = true;
                break;
            }
        EXPECT_TRUE(found) << "rule from " << x1 << " to " << x2 << " at " << y + 10;
    }
}

}  // namespace

TEST(OrderPrint, HeadingLinesAndFootersSitWhereTheyBelongInTheirType) {
    TestRoot t;
    t.makeDataFolder();
    RecordingPrinter rec;
    orderWithLines(30);
    deliverySite();
    trxord* f = openForm();
    box(f, "datcow")->setText(QStringLiteral("15/12/2026"));
    ASSERT_EQ(rec.ordine(f), 30);
    const printer::Document& doc = rec.last();

    // Each entry gives text, x, y, font, size, bold, italic, underline and endLine.
    const Placed heading[] = {
        {"CEDI", 10, 0, "ARIAL", 18, true, false, true, true},
        {"SETTIMANALE", 10, 50, "ARIAL", 15, true, false, true, false},
        {"Cliente: 000007 Ag. AG7", 200, 10, "ARIAL", 12, true, false, true, true},
        {"Via Po 3", 200, 50, "ARIAL", 12, true, true, true, true},
        {"Ordine", 400, 10, "ARIAL", 30, true, true, true, false},
        {"ORTOFRUTTA", 400, 35, "ARIAL", 15, true, true, true, false},
        {"Numero Ordine  7", 10, 85, "ARIAL", 10, false, false, false, true},
        {"Data Ordine  10/12/2026", 100, 85, "ARIAL", 10, false, false, false, true},
        {"Data di consegna: 15/12/2026", 250, 85, "ARIAL", 10, false, false, false, true},
        {"Codice", 10, 100, "ARIAL", 10, true, false, false, true},
        {"Descrizione", 80, 100, "ARIAL", 10, true, false, false, true},
        {"Quantità", 400, 100, "ARIAL", 10, true, false, false, true},
        {"Tipo", 450, 100, "ARIAL", 10, true, false, false, true},
    };
    for (const Placed& e : heading)
        expectPlaced(doc, e);
    // The filled box from (390,5) to (510,70) must be grey 0xE9E9E9; if several boxes match, the
    // last one decides.
    bool greyBox = false;
    for (const printer::Op& op : doc.ops)
        if (op.kind == printer::Op::Box && op.filled && op.x == 390 && op.y == 5 && op.x2 == 510 && op.y2 == 70)
            greyBox = op.color == printer::rgbValue(0xE9E9E9);
    EXPECT_TRUE(greyBox);

    // The lines: each row 20 below the one before, the code, the description and the packages on it,
    // the note in small type one row lower.
    const printer::Op* first = firstText(doc, QStringLiteral("5001"));
    const printer::Op* second = firstText(doc, QStringLiteral("5002"));
    ASSERT_TRUE(first && second);
    const double y = second->y;
    EXPECT_DOUBLE_EQ(y - first->y, 20);
    const Placed line[] = {
        {"5002", 10, y, "tahoma", 10, true, false, false, false},
        {"  RIGA 2", 60, y, "tahoma", 10, true, false, false, false},
        {"        2", 400, y, "tahoma", 10, true, false, false, false},
        {"Platò", 450, y, "tahoma", 10, true, false, false, true},
        {"consegnare al mattino", 220, y + 10, "tahoma", 7, true, false, false, false},
    };
    for (const Placed& e : line)
        expectPlaced(doc, e);
    // The order print draws three rules under each line: under code and description, under
    // quantity and under unit.
    expectRules(doc, y, {{10, 370}, {390, 440}, {450, 470}});

    // 30 lines: a full first page whose footer numbers in size 8, and a last footer at row 645.
    const printer::Op* footer1 = firstText(doc, QStringLiteral("Pagina   1  di  2 "));
    const printer::Op* footer2 = firstText(doc, QStringLiteral("Pagina   2  di  2 "));
    ASSERT_TRUE(footer1 && footer2);
    EXPECT_DOUBLE_EQ(footer1->x, 400);
    EXPECT_DOUBLE_EQ(footer1->fontSize, 8);
    EXPECT_EQ(footer1->page, 1);
    EXPECT_DOUBLE_EQ(footer2->x, 400);
    // The last page's footer is at row 645 in size 8; the delivery list prints the same footer in
    // size 10.
    EXPECT_DOUBLE_EQ(footer2->y, 645);
    EXPECT_DOUBLE_EQ(footer2->fontSize, 8);
    EXPECT_EQ(footer2->page, 2);
    const printer::Op* customer = firstText(doc, QStringLiteral("Cliente : Magazzino Nord") + QString(21, QLatin1Char(' ')));
    ASSERT_NE(customer, nullptr);
    // The customer footer is italic, size 13, at x 100.
    EXPECT_DOUBLE_EQ(customer->x, 100);
    EXPECT_DOUBLE_EQ(customer->fontSize, 13);
    EXPECT_TRUE(customer->italic);
}

TEST(DeliveryListPrint, HeadingAndLinesSitWhereTheyBelongInTheirType) {
    TestRoot t;
    t.makeDataFolder();
    RecordingPrinter rec;
    orderWithLines(3);
    trxord* f = openForm();
    box(f, "datcow")->setText(QStringLiteral("15/12/2026"));
    ASSERT_EQ(rec.consegna(f), 3);
    const printer::Document& doc = rec.last();

    // These arrays hold the UTF-8 bytes that heading points into, so they must outlive it.
    const QByteArray ditta = trasmissione::rigaDitta().toUtf8();
    const QByteArray via = trasmissione::rigaViaDitta().toUtf8();
    const Placed heading[] = {
        {ditta.constData(), 10, 0, "ARIAL", 18, true, false, true, true},
        {via.constData(), 10, 20, "ARIAL", 10, false, false, false, true},
        {"Cliente: 001234 Ag. AG7", 200, 10, "ARIAL", 12, false, false, false, true},
        {"Via Roma 1", 200, 50, "ARIAL", 12, false, false, false, true},
        {"Ordine", 130, 50, "ARIAL", 30, true, false, false, false},
        {"Numero Ordine  7", 10, 70, "ARIAL", 10, false, false, false, true},
        {"Data Ordine  10/12/2026", 10, 80, "ARIAL", 10, false, false, false, true},
        {"Data di consegna: 15/12/2026", 200, 85, "ARIAL", 10, false, false, false, true},
        {"Descrizione", 70, 100, "ARIAL", 10, true, false, false, true},
        {"Quantità", 400, 100, "ARIAL", 10, true, false, false, true},
    };
    for (const Placed& e : heading)
        expectPlaced(doc, e);
    // The delivery list has no "Codice" column title.
    EXPECT_EQ(firstText(doc, QStringLiteral("Codice")), nullptr);

    // The note shares its line's row; no article code is printed.
    const QByteArray riga2 = QStringLiteral("RIGA 2").leftJustified(50).toUtf8();
    const printer::Op* op = firstText(doc, QString::fromUtf8(riga2));
    ASSERT_NE(op, nullptr);
    const double y = op->y;
    const Placed line[] = {
        {riga2.constData(), 50, y, "tahoma", 10, true, false, false, false},
        {"        2", 400, y, "tahoma", 10, true, false, false, false},
        {"consegnare al mattino", 220, y, "tahoma", 7, true, false, false, false},
    };
    for (const Placed& e : line)
        expectPlaced(doc, e);
    // The first rule starts at 50 and ends at 350, matching the description column, since no code
    // column is printed.
    expectRules(doc, y, {{50, 350}, {390, 440}, {450, 470}});

    const printer::Op* footer = firstText(doc, QStringLiteral("Pagina   1  di  1 "));
    ASSERT_NE(footer, nullptr);
    EXPECT_DOUBLE_EQ(footer->y, 645);
    EXPECT_DOUBLE_EQ(footer->fontSize, 10);
}
