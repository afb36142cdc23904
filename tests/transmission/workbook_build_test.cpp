/*
 * Tests the order-transmission form trxord. Load tests check that it shows the current order from
 * M(). Other tests check that it resets when closed and reopened, and that it locks sending after
 * the window is left. The build tests press Command1 to write a spreadsheet from every order still
 * in state "I", oldest first, and check each cell. Depending on tipo_file_ord, the build may first
 * sweep old files. Other tests cover a refused delivery date, the case with no open order,
 * pressing send with no file, and opening the form from the ord02 editor.
 */
#include "platform/workbook.h"
#include "transmission/forms/trxord.h"
#include "transmission/trasmissione.h"

#include "support.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>

using namespace tx;

namespace {

// Two open orders (the current one, 2026/7, and an older one, 2026/3) and one already sent.
void twoOpenOrders() {
    // Orders 3 and 7 are open ("I") and order 5 is already sent ("T"). The build must carry lines
    // from 3 and 7 only.
    outlet();
    order(2026, 3, QStringLiteral("I"));
    line(2026, 3, 1, 1001, QStringLiteral("PASTA DI SEMOLA 500G"), QStringLiteral("8001234567890"), 0.8, 4, 24, 2);
    order(2026, 7, QStringLiteral("I"), QStringLiteral("SETTIMANALE"));
    line(2026, 7, 1, 2002, QStringLiteral("OLIO EXTRAVERGINE 1L"), QStringLiteral("8009876543210"), 5.5, 22, 6, 5);
    line(2026, 7, 2, 3003, QStringLiteral("CAFFE' MACINATO 250G"), QStringLiteral("8000000000017"), 2.25, 10, 12, 1);
    order(2026, 5, QStringLiteral("T"));
    line(2026, 5, 1, 9009, QStringLiteral("GIA' INVIATO"), QStringLiteral("8000000000024"), 1, 4, 1, 9);
    auto& m = M();
    m.anno_ord = 2026;
    m.numero_ord = 7;
    m.data_ord = QDateTime(QDate(2026, 12, 10), QTime());
    // The total appears on the form as "1.234,50".
    m.totale_ord = Currency::fromDouble(1234.5);
}

trxord* openForm() {
    // Runs the activation handler once after showing the form, as the window would when it is
    // activated.
    trxord* f = forms::show<trxord>();
    EXPECT_NE(f, nullptr);
    f->Form_Activate();
    return f;
}

// The two open orders with the workbook built from them, the delivery date typed as given.
trxord* builtForm(const QString& consegna) {
    twoOpenOrders();
    // With tipo_file_ord = 1 no old files are swept, so the log starts at "INIZIO ELABORAZIONI
    // ORDINI".
    M().tipo_file_ord = 1;
    trxord* f = openForm();
    box(f, "datcow")->setText(consegna);
    button(f, "Command1")->click();
    return f;
}

}  // namespace

TEST(TransmissionForm, LoadShowsTheOrderItsTypeAndTotal) {
    TestRoot t;
    t.makeDataFolder();
    twoOpenOrders();
    // Codes O and V have their own words. A blank code and an unknown one both give GENERICO.
    const std::pair<const char*, const char*> types[] = {{"O", "ORTOFRUTTA"}, {"V", "VOLANTINO"}, {" ", "GENERICO"}, {"X", "GENERICO"}};
    for (const auto& [code, word] : types) {
        M().tipo_ord = QString::fromLatin1(code);
        trxord* f = openForm();
        EXPECT_EQ(child<QLabel>(f, "Label9")->text(), QString::fromLatin1(word));
        EXPECT_EQ(box(f, "totordw")->text(), QStringLiteral("1.234,50"));
        // The order type comes from order 7's ordine_tipo. data1w stays empty because data1 is
        // NULL.
        EXPECT_EQ(box(f, "tipoordinew")->text(), QStringLiteral("SETTIMANALE"));
        EXPECT_TRUE(box(f, "data1w")->text().isEmpty());
        EXPECT_EQ(box(f, "numerw")->text(), QStringLiteral("7"));
        EXPECT_EQ(box(f, "annow")->text(), QStringLiteral("2026"));
        EXPECT_EQ(box(f, "dataw")->text(), QStringLiteral("10/12/2026"));
        EXPECT_EQ(box(f, "datcow")->text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        EXPECT_TRUE(button(f, "Command1")->isEnabled());
        EXPECT_FALSE(button(f, "Command3")->isEnabled());
        EXPECT_EQ(box(f, "rigaw")->maxLength(), 50);
        // Unloading the form on each pass makes the next show build a new form.
        forms::unload<trxord>();
    }
}

TEST(TransmissionForm, LeavingAndComingBackStartsAfresh) {
    TestRoot t;
    t.makeDataFolder();
    // A two-digit year is accepted as a delivery date.
    trxord* f = builtForm(QStringLiteral("15/06/24"));
    ASSERT_FALSE(logLines(f).isEmpty());
    button(f, "Command2")->click();
    // The close is carried out by a posted deletion, so deferred deletes are flushed before
    // checking isLoaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("trxord")));

    f = forms::show<trxord>();
    ASSERT_NE(f, nullptr);
    // The reopened form has an empty log, today's date and no file name, all three buttons are
    // enabled and no orders are recorded as carried.
    EXPECT_TRUE(logLines(f).isEmpty());
    EXPECT_EQ(box(f, "datcow")->text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_TRUE(box(f, "nomefile")->text().isEmpty());
    for (const char* name : {"Command1", "Command3", "Command2"})
        EXPECT_TRUE(button(f, name)->isEnabled()) << name;
    EXPECT_TRUE(f->ordiniInviati().isEmpty());
}

TEST(TransmissionForm, ComingBackFromAnotherWindowAsksForANewOpening) {
    TestRoot t;
    t.makeDataFolder();
    trxord* f = builtForm(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    ASSERT_TRUE(button(f, "Command3")->isEnabled());

    // The user goes to another window and comes back: the built workbook can only be sent after
    // closing and opening the form again, and the build stays hidden.
    QEvent away(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(f, &away);
    QEvent back(QEvent::WindowActivate);
    QCoreApplication::sendEvent(f, &back);
    // After the window is left and reactivated, sending is disabled. Command1 is enabled again but
    // still hidden.
    EXPECT_FALSE(button(f, "Command3")->isEnabled());
    EXPECT_TRUE(button(f, "Command1")->isEnabled());
    EXPECT_FALSE(button(f, "Command1")->isVisible());
}

TEST(TransmissionWorkbook, CarriesEveryOpenOrderCellByCell) {
    TestRoot t;
    t.makeDataFolder();
    trxord* f = builtForm(QStringLiteral("15/06/24"));

    // The file name box shows the path with an upper-case extension.
    EXPECT_EQ(box(f, "nomefile")->text(), QStringLiteral("C:\\sorvel\\ordine.CSV"));
    EXPECT_FALSE(button(f, "Command1")->isVisible());
    EXPECT_FALSE(button(f, "Command1")->isEnabled());
    EXPECT_TRUE(button(f, "Command3")->isEnabled());
    const QStringList log = logLines(f);
    // Order 5 is missing from the carried list. Orders are listed oldest number first.
    EXPECT_EQ(log, (QStringList{QStringLiteral("INIZIO ELABORAZIONI ORDINI  "), QStringLiteral("ho stampato gli articoli  "),
                                QStringLiteral("Il file contiene gli ordini Nr. 3/2026, Nr. 7/2026"),
                                QStringLiteral("La stampa è stata terminata.Sto chiudendo il pdf, Attendere prego ..."),
                                QStringLiteral("File creato   e pronto per essere inviato ...")}));
    // Only the first log line is checked for the time stamp pattern.
    EXPECT_TRUE(child<QPlainTextEdit>(f, "txtStatus")->toPlainText().left(10).contains(QRegularExpression(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: $"))));

    // The spreadsheet's own format, whatever the name says.
    const QByteArray raw = t.readFile(QStringLiteral("c:\\sorvel\\ordine.CSV"));
    // "PK" is the zip signature that an xlsx container starts with, so the .CSV name does not
    // match its content.
    ASSERT_TRUE(raw.startsWith("PK"));
    QString err;
    auto book = workbook::Workbook::open(t.real(QStringLiteral("c:\\sorvel\\ordine.CSV")), &err);
    ASSERT_TRUE(book) << err.toStdString();
    workbook::Sheet* s = book->sheet(QStringLiteral("Foglio1"));
    ASSERT_NE(s, nullptr);
    // The title shows the delivery date exactly as it was typed.
    EXPECT_EQ(s->value(1, 1).toString(), QStringLiteral("ORDINE NORMALE DEL  15/06/24"));
    // The billing code 1234 is zero-padded to six digits, and the outlet name is padded to 35
    // characters.
    EXPECT_EQ(s->value(2, 1).toString(),
              QStringLiteral("CLIENTE : 001234 ") + QStringLiteral("Bottega Rossi").leftJustified(35) + QStringLiteral(" Agente: AG7"));
    const QStringList header{"CODICE", "DESCRIZIONE", "EAN", "PREZZO", "IVA", "IMB", "OFFERTA", "QUANTITA"};
    for (int c = 1; c <= 8; ++c)
        EXPECT_EQ(s->value(3, c).toString(), header[c - 1]) << c;

    struct Expected {
        double code;
        const char* descr;
        const char* ean;
        double price, vat, pack, qty;
    };
    // Rows follow order 3 and then order 7 in line order; the OFFERTA column is left empty.
    const Expected rows[] = {{1001, "PASTA DI SEMOLA 500G", "8001234567890", 0.8, 4, 24, 2},
                             {2002, "OLIO EXTRAVERGINE 1L", "8009876543210", 5.5, 22, 6, 5},
                             {3003, "CAFFE' MACINATO 250G", "8000000000017", 2.25, 10, 12, 1}};
    int r = 4;
    for (const Expected& e : rows) {
        EXPECT_DOUBLE_EQ(s->value(r, 1).toDouble(), e.code) << r;
        // The code is stored as a number, while the EAN stays text, which keeps its digits exact.
        EXPECT_EQ(s->value(r, 1).typeId(), QMetaType::Double) << "numbers stay numbers";
        EXPECT_EQ(s->value(r, 2).toString(), QString::fromLatin1(e.descr));
        EXPECT_EQ(s->value(r, 3).toString(), QString::fromLatin1(e.ean));
        EXPECT_EQ(s->value(r, 3).typeId(), QMetaType::QString) << "an EAN keeps its text";
        EXPECT_DOUBLE_EQ(s->value(r, 4).toDouble(), e.price);
        EXPECT_DOUBLE_EQ(s->value(r, 5).toDouble(), e.vat);
        EXPECT_DOUBLE_EQ(s->value(r, 6).toDouble(), e.pack);
        EXPECT_TRUE(s->isEmpty(r, 7));
        EXPECT_DOUBLE_EQ(s->value(r, 8).toDouble(), e.qty);
        ++r;
    }
    // Rows 7 and 8 stay blank between the last line and the total.
    for (int c = 1; c <= 8; ++c) {
        EXPECT_TRUE(s->isEmpty(7, c));
        EXPECT_TRUE(s->isEmpty(8, c));
    }
    // The totals add up the lines carried: 38.4 * 1.04 + 165 * 1.22 + 27 * 1.10 = 270.936.
    EXPECT_EQ(s->value(9, 2).toString(), QStringLiteral("TOTALE IMPONIBILE ORDINE = €  270,94 TOTALE COLLI = 8"));
    EXPECT_EQ(s->lastRow(), 9);
    EXPECT_EQ(s->lastColumn(), 8);

    const QList<trasmissione::Ordine> carried{{2026, 3}, {2026, 7}};
    // ordiniInviati() records the carried orders in build order, ready for sending.
    EXPECT_EQ(f->ordiniInviati(), carried);
    // Building sends nothing and marks nothing.
    EXPECT_EQ(state(2026, 3), QStringLiteral("I"));
    EXPECT_EQ(state(2026, 7), QStringLiteral("I"));
}

TEST(TransmissionWorkbook, IsWrittenAfreshOverALargerOldOne) {
    TestRoot t;
    t.makeDataFolder();
    twoOpenOrders();
    M().tipo_file_ord = 1;  // the old file is not swept
    {
        auto old = workbook::Workbook::create();
        // The old workbook reaches row 600 and column 9. The rebuilt one ending at row 9 and
        // column 8 shows the file is replaced, not written over.
        for (int r = 1; r <= 600; ++r)
            old->sheet(0)->setValue(r, 9, QStringLiteral("vecchio"));
        ASSERT_TRUE(old->saveAs(t.real(QStringLiteral("c:\\sorvel\\ordine.CSV")), workbook::Workbook::Format::Xlsx).isEmpty());
    }
    trxord* f = openForm();
    button(f, "Command1")->click();
    auto book = workbook::Workbook::open(t.real(QStringLiteral("c:\\sorvel\\ordine.CSV")));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->sheet(QStringLiteral("Foglio1"))->lastRow(), 9);
    EXPECT_EQ(book->sheet(QStringLiteral("Foglio1"))->lastColumn(), 8);
    EXPECT_EQ(logLines(f).first(), QStringLiteral("INIZIO ELABORAZIONI ORDINI  "));
}

TEST(TransmissionWorkbook, TheSweepDeletesOnlyTheTransmissionsOwnFiles) {
    TestRoot t;
    t.makeDataFolder();
    twoOpenOrders();
    // tipo_file_ord = 0 turns the sweep on.
    M().tipo_file_ord = 0;
    t.writeFile(QStringLiteral("c:\\sorvel\\ordine.txt"), "terminal order waiting\r\n");
    t.writeFile(QStringLiteral("c:\\sorvel\\ord000123.txt"), "another outlet's order\r\n");
    t.writeFile(QStringLiteral("c:\\sorvel\\ordine.CSV"), "stale workbook");
    t.writeFile(QStringLiteral("c:\\sorvel\\Ordine.pdf"), "stale print");
    trxord* f = openForm();
    button(f, "Command1")->click();

    // Both text files match the logged pattern ord*.* and still survive. Only the old print is
    // deleted and the workbook is rewritten.
    EXPECT_EQ(t.readFile(QStringLiteral("c:\\sorvel\\ordine.txt")), QByteArray("terminal order waiting\r\n"));
    EXPECT_EQ(t.readFile(QStringLiteral("c:\\sorvel\\ord000123.txt")), QByteArray("another outlet's order\r\n"));
    EXPECT_FALSE(QFile::exists(t.real(QStringLiteral("c:\\sorvel\\Ordine.pdf"))));
    EXPECT_TRUE(t.readFile(QStringLiteral("c:\\sorvel\\ordine.CSV")).startsWith("PK"));
    const QStringList log = logLines(f);
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[0], QStringLiteral("Controllo cartella Ordini  c:\\sorvel\\ord*.*"));
    EXPECT_EQ(log[1], QStringLiteral("Cancello Ordine vecchio  c:\\sorvel\\ord*.*"));
    EXPECT_EQ(log[2], QStringLiteral("INIZIO ELABORAZIONI ORDINI  "));
}

TEST(TransmissionWorkbook, RefusesADeliveryDateThatIsNotADate) {
    // The inputs are an impossible day, a word and an empty box. Each gets a new TestRoot so files
    // and dialogs do not carry over.
    for (const char* typed : {"31/02/2024", "domani", ""}) {
        TestRoot t;
        t.makeDataFolder();
        twoOpenOrders();
        trxord* f = openForm();
        // Command2 is disabled first, so the check below shows that the refusal enables it again.
        button(f, "Command2")->setEnabled(false);
        box(f, "datcow")->setText(QString::fromLatin1(typed));
        button(f, "Command1")->click();
        EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("La data inserita non è corretta !!!")) << typed;
        EXPECT_EQ(t.dialogs().messages.last().icon, dialogs::Icon::Information);
        // After a refusal, Command1 stays disabled, and neither a file nor a log line is produced.
        EXPECT_FALSE(button(f, "Command1")->isEnabled());
        EXPECT_TRUE(button(f, "Command2")->isEnabled());
        EXPECT_FALSE(QFile::exists(t.real(QStringLiteral("c:\\sorvel\\ordine.CSV"))));
        EXPECT_TRUE(logLines(f).isEmpty());
    }
}

TEST(TransmissionWorkbook, NoOpenOrderStopsAfterTheFirstLine) {
    TestRoot t;
    t.makeDataFolder();
    outlet();
    order(2026, 5, QStringLiteral("T"));
    line(2026, 5, 1, 9009, QStringLiteral("GIA' INVIATO"), QStringLiteral("8000000000024"), 1, 4, 1, 9);
    M().anno_ord = 2026;
    M().numero_ord = 5;
    M().tipo_ord = QStringLiteral("O");
    M().tipo_file_ord = 1;
    trxord* f = openForm();
    button(f, "Command1")->click();
    // With only a sent order, the build logs its first line and stops, writing no file and
    // resetting tipo_ord to a blank.
    EXPECT_EQ(logLines(f), QStringList{QStringLiteral("INIZIO ELABORAZIONI ORDINI  ")});
    EXPECT_FALSE(button(f, "Command3")->isEnabled());
    EXPECT_FALSE(button(f, "Command1")->isVisible());
    EXPECT_EQ(M().tipo_ord, QStringLiteral(" "));
    EXPECT_FALSE(QFile::exists(t.real(QStringLiteral("c:\\sorvel\\ordine.CSV"))));
}

TEST(TransmissionForm, SendingWithoutAFileSaysSoAndEndsThePress) {
    TestRoot t;
    t.makeDataFolder();
    M().modo_invio = 0;
    // Command3 is clicked without any build, so no file exists to send.
    trxord* f = openForm();  // no current order: "Invia ordine" keeps its design state
    ASSERT_TRUE(button(f, "Command3")->isEnabled());
    button(f, "Command3")->click();
    EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("File PDF  non esiste e non si può inviare al CEDI !!!"));
    EXPECT_EQ(t.dialogs().messages.last().icon, dialogs::Icon::Critical);
    // The error dialog is critical, and afterwards only Command2 remains usable.
    EXPECT_FALSE(button(f, "Command3")->isEnabled());
    EXPECT_TRUE(button(f, "Command2")->isEnabled());
}

TEST(TransmissionForm, TheEditorsTrasmettiOrdineOpensItOnTheOrderShown) {
    TestRoot t;
    t.makeDataFolder();
    twoOpenOrders();
    M().numero_ord = 7;
    forms::show(QStringLiteral("ord02"));
    ASSERT_TRUE(forms::isLoaded(QStringLiteral("ord02")));
    // numero_ord changes after the editor opens, yet trxord shows order 7. This shows the editor
    // passes on the order it was showing.
    M().numero_ord = 3;  // another window moved on meanwhile
    button(forms::find(QStringLiteral("ord02")), "Command7")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("ord02")));
    trxord* f = forms::find<trxord>();
    ASSERT_NE(f, nullptr);
    f->Form_Activate();
    EXPECT_EQ(box(f, "numerw")->text(), QStringLiteral("7"));
    // The editor's total box (taxable amount plus VAT) comes over as the order total.
    EXPECT_EQ(box(f, "totordw")->text(), QStringLiteral("231,00"));
}
