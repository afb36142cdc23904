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
    RecordingPrinter() { p.setMode(printer::Printer::Mode::Recording); }
    // Prints the order as the form's print would, from what the form shows.
    int ordine(trxord* f) {
        const int n = trasmissione::stampoOrdine(p, db(), f->datiStampa(), [this](const QString& s) { log << s; });
        p.endDoc();
        return n;
    }
    int consegna(trxord* f) {
        const int n = trasmissione::stampoConsegna(p, db(), f->datiStampa(), [this](const QString& s) { log << s; });
        p.endDoc();
        return n;
    }
    const printer::Document& last() const { return p.recorded().last(); }
    int count() const { return int(p.recorded().size()); }
    printer::Printer p;
    QStringList log;
};

// The current order 2026/7 with n lines; line 1 is a known article, line 2 has unit "PL" and a note,
// line 3 has no packages.
void orderWithLines(int n) {
    outlet();
    order(2026, 7, QStringLiteral("I"), QStringLiteral("SETTIMANALE"));
    for (int i = 1; i <= n; ++i)
        line(2026, 7, i, 5000 + i, QStringLiteral("RIGA %1").arg(i), QStringLiteral("8000000000000"), 1, 4, 6,
             i == 3 ? 0 : i, i == 2 ? QStringLiteral("PL") : QStringLiteral("CT"),
             i == 2 ? QVariant(QStringLiteral("consegnare al mattino")) : QVariant());
    run(QStringLiteral("INSERT INTO articolo (codart, desart) VALUES (5001, 'DESCRIZIONE DAL LISTINO')"));
    run(QStringLiteral("INSERT INTO unita (codice, descrizione) VALUES ('CT', 'Cartone')"));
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
    run(QStringLiteral("INSERT INTO sedi (codcliente, codsede, dscsede, indirizzo, cap, citta, provincia, codfat) "
                       "VALUES (1, 2, 'Magazzino Nord', 'Via Po 3', NULL, 'Torino', 'TO', 7)"));
    M().cod_sede = 2;
    M().desc_sede = QStringLiteral("Magazzino Nord");
}

trxord* openForm() {
    trxord* f = forms::show<trxord>();
    f->Form_Activate();
    return f;
}

QString unitLabel(const QString& code) {
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT descrizione FROM unita WHERE codice = ?"), {code});
    return q.next() ? q.value(0).toString() : QString();
}

bool holds(const QStringList& texts, const QString& t) { return texts.contains(t); }

}  // namespace

TEST(OrderPrint, PageCountsAndTypeLabels) {
    const std::pair<int, int> counts[] = {{1, 1}, {26, 1}, {27, 2}, {56, 2}, {57, 3}, {86, 3}, {87, 4}};
    for (const auto& [lines, pages] : counts)
        EXPECT_EQ(trasmissione::pagine(lines), pages) << lines;
    const std::pair<const char*, const char*> labels[] = {
        {"O", "ORTOFRUTTA"}, {"1", "SECCHI"}, {"2", "FRESCHI"}, {"3", "NON FOOD"}, {"V", ""}, {" ", ""}};
    for (const auto& [code, label] : labels)
        EXPECT_EQ(trasmissione::etichettaTipo(QString::fromLatin1(code)), QString::fromUtf8(label)) << code;
}

TEST(OrderPrint, PrintsTheOrderWithItsHeadingLinesTotalsAndFooters) {
    TestRoot t;
    t.makeDataFolder();
    RecordingPrinter rec;
    orderWithLines(40);
    deliverySite();
    trxord* f = openForm();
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
    EXPECT_EQ(M().codice_fat, 1234) << "the outlet's own code is not overwritten by the site's";
    EXPECT_TRUE(holds(texts, QStringLiteral("Magazzino Nord").leftJustified(35)));
    EXPECT_TRUE(holds(texts, QStringLiteral("Via Po 3")));
    EXPECT_TRUE(holds(texts, QStringLiteral("20100 Torino TO")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Ordine")));
    EXPECT_TRUE(holds(texts, QStringLiteral("ORTOFRUTTA")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Numero Ordine  7")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Data Ordine  10/12/2026")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Data di consegna: 15/12/2026")));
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
    for (const printer::Op& op : doc.ops) {
        if (op.kind != printer::Op::Text || !op.text.startsWith(QLatin1String("50")))
            continue;
        if (op.page == 1)
            lastOnFirst = op.y;
        else if (firstOnSecond < 0)
            firstOnSecond = op.y;
    }
    EXPECT_DOUBLE_EQ(firstOnSecond, 40);
    // The page ends with the first line whose rule reaches 630.
    EXPECT_GE(lastOnFirst + 10, 630);
    EXPECT_LT(lastOnFirst - 20 + 10, 630);
    EXPECT_EQ(texts.count(QStringLiteral("Pagina   1  di  2 ")), 1);
    EXPECT_EQ(texts.count(QStringLiteral("Pagina   2  di  2 ")), 1);
    EXPECT_EQ(texts.count(QStringLiteral("Cliente : Magazzino Nord") + QString(21, QLatin1Char(' '))), 2);
    EXPECT_TRUE(holds(texts, QStringLiteral("TOTALE ORDINE €  1.234,50 (Imponibile + iva)")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Nota uno")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Nota due")));
    EXPECT_EQ(rec.log, QStringList{QStringLiteral("ho stampato gli articoli  ")});
}

TEST(OrderPrint, WritesTheFileTheFormWaitsForAndSends) {
    TestRoot t;
    t.makeDataFolder();
    orderWithLines(3);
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
    EXPECT_TRUE(button(f, "Command3")->isEnabled());
    EXPECT_FALSE(button(f, "Command1")->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(logLines(f).last().contains(QStringLiteral(" was created! ("))) << logLines(f).last().toStdString();
    EXPECT_EQ(state(2026, 7), QStringLiteral("I"));
}

TEST(OrderPrint, ABadDateStopsBeforePrinting) {
    TestRoot t;
    t.makeDataFolder();
    orderWithLines(3);
    trxord* f = openForm();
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
    EXPECT_TRUE(holds(texts, QStringLiteral("RIGA 1").leftJustified(50)));
    EXPECT_FALSE(holds(texts, QStringLiteral("5001")));
    EXPECT_TRUE(holds(texts, QStringLiteral("Pagina   1  di  1 ")));
    EXPECT_EQ(unitLabel(QStringLiteral("PL")), QString()) << "the delivery list adds no unit";

    // The form's print writes the file the second form sends, then hands over to it.
    f->unico_2();
    EXPECT_TRUE(t.readFile(QStringLiteral("c:\\sorvel\\ORDINE.PDF")).startsWith("%PDF"));
    EXPECT_TRUE(pdfText(t.real(QStringLiteral("c:\\sorvel\\ORDINE.PDF"))).contains(QStringLiteral("RIGA 3")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("trxord")));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxord2")));
}

TEST(DeliveryListPrint, TheAgentLineAndTheCasesThatPrintNothing) {
    {
        TestRoot t;
        t.makeDataFolder();
        RecordingPrinter rec;
        orderWithLines(2);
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
        box(f, "datcow")->setText(QStringLiteral("domani"));
        f->unico_2();
        EXPECT_FALSE(QFile::exists(t.real(QStringLiteral("c:\\sorvel\\ORDINE.PDF"))));
        EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("La data inserita non è corretta !!!"));
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxord2")));
        EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxord")));
    }
}
