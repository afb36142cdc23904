/*
 * Tests the terminal import end to end. Each test writes a data file through a fresh Ambiente,
 * whose files, dialogs and printer are recorded, and seeds articles and EANs with tt helpers. It
 * then either shows the free-text form trxpdtxxx and presses Command1, or calls
 * terminali::creaOrdine directly with a Richiesta and a record layout. The checks cover the
 * proposed order number, the headers in testa and lines in movimenti, the messages shown, the
 * printout of codes not found, whether the data file survives, and whether the form or the ord02
 * editor is left loaded. Every test builds its Ambiente before touching forms, files or the
 * database.
 */
#include "orders/orderdocument.h"
#include "terminals/forms/trxpdtxxx.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"
#include "terminals_support.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using tt::Ambiente;
using tt::barcodes;
using tt::barre13;
using tt::barre8;

namespace {

// Looks a button up by its object name; Qt's findChild gives nullptr when no child matches, so a
// renamed widget makes the caller crash rather than fail an expectation.
QPushButton* bottone(QWidget* w, const char* nome) { return w->findChild<QPushButton*>(QString::fromLatin1(nome)); }
QLineEdit* casella(QWidget* w, const char* nome) { return w->findChild<QLineEdit*>(QString::fromLatin1(nome)); }



// The path the free-text form reads its records from; tests write it through a.t and check the
// file on disk through a.t.real.
const char* kFileXxx = "c:\\sorvel\\ordine.txt";

// Three articles of types 1, 2 and 3 and their EANs.
void articoliTipi() {
    tt::articolo(100, QStringLiteral("PASTA DI SEMOLA"), 24, 0.85, 4, QStringLiteral("1"));
    tt::articolo(200, QStringLiteral("FRUTTA FRESCA"), 6, 2.5, 10, QStringLiteral("2"));
    // The fourth argument is the VAT figure that later shows up in movimenti.iva, as checked for
    // article 200, which gives 10.
    tt::articolo(300, QStringLiteral("SURGELATI"), 10, 3.2, 22, QStringLiteral("3"));
    tt::ean(QStringLiteral("8001234567890"), 100);
    tt::ean(QStringLiteral("8000000000200"), 200);
    tt::ean(QStringLiteral("8000000000300"), 300);
    // The EAN row exists but no article 300-style row backs code 999, so a line with this barcode
    // is reported as not found, like an unknown EAN.
    tt::ean(QStringLiteral("8000000000999"), 999);  // an EAN whose article is gone
}

}  // namespace

TEST(TerminalForm, LoadProposesTheNextNumberOfTheYearAndOffersOnlyNewOrders) {
    Ambiente a;
    // Orders 1, 7 and 41 this year and 99 last year: the proposed number must be the year's
    // highest plus one, 41 + 1 = 42, so last year's 99 must not count.
    for (int n : {1, 7, 41})
        tt::testa(a.anno(), n);
    tt::testa(a.anno() - 1, 99);
    // The form refuses to load without this file, as the second block of
    // FirstOrderOfTheYearAndAMissingFile shows, so even a tests-only-the-UI case writes one.
    a.t.writeFile(QString::fromLatin1(kFileXxx), "x\r\n");
    auto* w = forms::show<trxpdtxxx>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Trasferimento Dati "));
    // numerow is the number the next order will take; numulw is the last one already used this
    // year.
    EXPECT_EQ(casella(w, "numerow")->text(), QStringLiteral("42"));
    EXPECT_EQ(casella(w, "numulw")->text(), QStringLiteral("41"));
    EXPECT_EQ(casella(w, "annow")->text(), QString::number(a.anno()));
    EXPECT_EQ(casella(w, "datorw")->text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_EQ(M().numero_ord, 42);
    EXPECT_EQ(M().file_terminale, QString::fromLatin1(kFileXxx));
    // On load only Command1 is visible, with "Primo Libero" (Check2) ticked and Check1 greyed out;
    // the progress bar appears only while importing.
    EXPECT_FALSE(w->findChild<QCheckBox*>(QStringLiteral("Check1"))->isEnabled());
    EXPECT_TRUE(w->findChild<QCheckBox*>(QStringLiteral("Check2"))->isChecked());
    EXPECT_FALSE(bottone(w, "Command1")->isHidden());
    EXPECT_TRUE(bottone(w, "Command2")->isHidden());
    EXPECT_TRUE(bottone(w, "Command5")->isHidden());
    EXPECT_TRUE(w->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->isHidden());

    // Clearing "Primo Libero" keeps the new-order button.
    w->findChild<QCheckBox*>(QStringLiteral("Check2"))->click();
    EXPECT_FALSE(bottone(w, "Command1")->isHidden());
    EXPECT_EQ(M().numero_ord, 42);

    // Esc leaves the window and the file untouched.
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("trxpdtxxx")));
    EXPECT_EQ(a.t.readFile(QString::fromLatin1(kFileXxx)), QByteArray("x\r\n"));
}

TEST(TerminalForm, LoadTakesTheOutletsNameForTheHeader) {
    Ambiente a;
    articoliTipi();
    // Gives customer 1 a different name, so the header's dsccliente must come from clienti and not
    // from a fixed value.
    ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("INSERT INTO clienti (codcliente, dsccliente) VALUES (1, 'ALIMENTARI BIANCHI')")));
    a.t.writeFile(QString::fromLatin1(kFileXxx), "8001234567890000001\r\n");
    forms::show<trxpdtxxx>()->Command1_Click();
    // Customer names are padded with spaces to 35 characters, both in the model and in
    // testa.dsccliente.
    EXPECT_EQ(M().desc_cliente.str(), QStringLiteral("ALIMENTARI BIANCHI").leftJustified(35));
    QSqlQuery q = database::select(tt::db(), QStringLiteral("SELECT dsccliente FROM testa"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("ALIMENTARI BIANCHI").leftJustified(35));
}

TEST(TerminalForm, FirstOrderOfTheYearAndAMissingFile) {
    {
        Ambiente a;
        // An empty file still lets the form load; with no orders this year the proposal is 1 and
        // the last number 0.
        a.t.writeFile(QString::fromLatin1(kFileXxx), "");
        auto* w = forms::show<trxpdtxxx>();
        EXPECT_EQ(casella(w, "numerow")->text(), QStringLiteral("1"));
        EXPECT_EQ(casella(w, "numulw")->text(), QStringLiteral("0"));
    }
    {
        Ambiente a;
        // Without the data file show returns nullptr, nothing stays loaded, and a single critical
        // message names the problem.
        EXPECT_EQ(forms::show<trxpdtxxx>(), nullptr);
        EXPECT_FALSE(forms::isLoaded(QStringLiteral("trxpdtxxx")));
        ASSERT_EQ(a.t.dialogs().messages.size(), 1);
        EXPECT_EQ(a.t.dialogs().messages[0].text, QStringLiteral("File Dati Terminalino non esiste ..."));
        EXPECT_EQ(a.t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    }
}

TEST(TerminalForm, BadDateOrNumberChangesNothing) {
    Ambiente a;
    a.t.writeFile(QString::fromLatin1(kFileXxx), "8001234567890000001\r\n");
    auto* w = forms::show<trxpdtxxx>();
    // An empty date, an impossible day (31 February) and text all give the same warning, so each
    // must fail date parsing, not just an empty check.
    for (const char* data : {"", "31/02/2026", "abc"}) {
        casella(w, "datorw")->setText(QString::fromLatin1(data));
        w->Command1_Click();
        EXPECT_EQ(a.t.dialogs().lastText(), QStringLiteral(" Attenzione !!     Devi Inserire la data dell' Ordine "));
    }
    casella(w, "datorw")->setText(QStringLiteral("12/12/2026"));
    // Order number zero is refused as missing; after both refusals nothing is written, the button
    // is still shown and the file is untouched.
    casella(w, "numerow")->setText(QStringLiteral("0"));
    w->Command1_Click();
    EXPECT_EQ(a.t.dialogs().lastText(), QStringLiteral(" Attenzione !!     Devi Inserire il numero dell' Ordine "));
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 0);
    EXPECT_FALSE(bottone(w, "Command1")->isHidden());
    EXPECT_FALSE(a.t.readFile(QString::fromLatin1(kFileXxx)).isEmpty());
}

TEST(NewOrder, FreeTextFileMakesThreeOrdersBySplitPrintsTheMissingAndDeletesTheFile) {
    Ambiente a;
    articoliTipi();
    tt::testa(a.anno(), 41);
    // Lines may carry free text before a 13-digit code and a 6-digit quantity; the last two lines,
    // one empty and one too short, yield neither an order line nor a not-found entry.
    a.t.writeFile(QString::fromLatin1(kFileXxx),
                  "PASTA 500G 8001234567890000012\r\n"
                  "8000000000200000003\r\n"
                  "SURGELATI 8000000000300000001\r\n"
                  "NON C'E 8009999999999000005\r\n"
                  "ARTICOLO TOLTO 8000000000999000002\r\n"
                  "8001234567890000000\r\n"
                  "\r\n"
                  "CORTA\r\n");
    auto* w = forms::show<trxpdtxxx>();
    casella(w, "datorw")->setText(QStringLiteral("05/01/2026"));
    // Another window takes number 42 while this one is open: the import takes the next free one.
    tt::testa(a.anno(), 42);
    bottone(w, "Command1")->click();

    // Only one dialog is expected; codes not found go to the printer, not to message boxes.
    ASSERT_EQ(a.t.dialogs().messages.size(), 1) << a.t.dialogs().lastText().toStdString();
    EXPECT_EQ(a.t.dialogs().messages[0].text, QStringLiteral("Sono stati creati Nr. 3 Ordini dal Nr.43 al Nr.45"));
    EXPECT_EQ(a.t.dialogs().messages[0].icon, dialogs::Icon::Information);

    const int anno = a.anno();
    const QString oggi = QDate::currentDate().toString(Qt::ISODate);
    // The figures follow from the seeded article: 12 × 24 = 288 and 288 × 0.85 = 244.8; a zero
    // quantity still makes a line, with all figures zero.
    EXPECT_EQ(tt::righe(anno, 43), (QStringList{QStringLiteral("1 100 12 288 244.8 [8001234567890]"),
                                                QStringLiteral("2 100 0 0 0 [8001234567890]")}));
    // Same derivation for type 2 and 3: 3 × 6 = 18 and 18 × 2.5 = 45; 1 × 10 = 10 and 10 × 3.2 =
    // 32.
    EXPECT_EQ(tt::righe(anno, 44), QStringList{QStringLiteral("1 200 3 18 45 [8000000000200]")});
    EXPECT_EQ(tt::righe(anno, 45), QStringList{QStringLiteral("1 300 1 10 32 [8000000000300]")});
    for (int n : {43, 44, 45}) {
        // Every header gets the same fixed flags, customer 1 with its padded name, list "01" and
        // the date typed in the form rather than today.
        QSqlQuery q = database::select(tt::db(), QStringLiteral("SELECT fl3ts, fl1ts, dsccliente, cliente, codlis, DataOr FROM testa WHERE Anno = ? AND Numero = ?"),
                                       {anno, n});
        ASSERT_TRUE(q.next()) << n;
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("I"));
        EXPECT_EQ(q.value(1).toInt(), 1);
        EXPECT_EQ(q.value(2).toString(), QStringLiteral("BOTTEGA ROSSI").leftJustified(35));
        EXPECT_EQ(q.value(3).toInt(), 1);
        EXPECT_EQ(q.value(4).toString(), QStringLiteral("01"));
        EXPECT_EQ(q.value(5).toString(), QStringLiteral("2026-01-05"));
    }
    QSqlQuery r = database::select(tt::db(), QStringLiteral("SELECT bdator, descrizione, bflag1, unitam, iva, prezzo FROM movimenti WHERE bnumer = 44"));
    ASSERT_TRUE(r.next());
    // Only the date part is compared, so the time of the import does not matter.
    EXPECT_EQ(r.value(0).toString().left(10), oggi);  // the day of the import, not the order date
    EXPECT_EQ(r.value(1).toString(), QStringLiteral("FRUTTA FRESCA").leftJustified(35));
    // bflag1 carries the article's type, 2 here, and unitam defaults to PZ for a seeded article.
    EXPECT_EQ(r.value(2).toInt(), 2);
    EXPECT_EQ(r.value(3).toString(), QStringLiteral("PZ"));
    EXPECT_EQ(r.value(4).toInt(), 10);
    EXPECT_DOUBLE_EQ(r.value(5).toDouble(), 2.5);

    // The lines not found, each with its text, quantity and barcode.
    const QList<printer::Document>& stampe = printer::current().recorded();
    ASSERT_EQ(stampe.size(), 1);
    // Each printed line puts the six-digit quantity before the free text found ahead of the code,
    // with its trailing space kept.
    EXPECT_EQ(stampe[0].texts(), (QStringList{QStringLiteral("Articolo non Trovato !!!!!!!  ->>  000005NON C'E "),
                                              QStringLiteral("Articolo non Trovato !!!!!!!  ->>  000002ARTICOLO TOLTO ")}));
    // barre13 is given the first twelve digits of each missing code; the unknown EAN and the EAN
    // whose article is gone are both listed, in file order.
    EXPECT_EQ(barcodes(stampe[0]), (QStringList{barre13(QStringLiteral("800999999999")), barre13(QStringLiteral("800000000099"))}));
    // Pins the exact encoded barcode for the first missing code, so a change in barre13 itself
    // also shows up here.
    EXPECT_EQ(barcodes(stampe[0])[0], QStringLiteral("8AKJTTJ*jjjjjb+"));

    EXPECT_FALSE(QFileInfo::exists(a.t.real(QString::fromLatin1(kFileXxx))));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("trxpdtxxx")));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("ord02")));
    EXPECT_EQ(M().anno_ord, anno);
    EXPECT_EQ(M().numero_ord, 43);
    EXPECT_EQ(M().data_ord.date(), QDate(2026, 1, 5));
    EXPECT_EQ(M().riga_ord, 1);
}

// An empty file gives no line: no order (not even its header), the file kept, the window open, and one
// message that says so.
TEST(NewOrder, EmptyFileMakesNoOrderAndKeepsTheFile) {
    Ambiente a;
    a.t.writeFile(QString::fromLatin1(kFileXxx), "");
    auto* w = forms::show<trxpdtxxx>();
    // Clearing Check2 first shows that the empty-file refusal does not depend on that option.
    w->findChild<QCheckBox*>(QStringLiteral("Check2"))->click();
    w->Command1_Click();
    // The message names the data file and says it was kept; no header is written either, which
    // shows the file is read before testa gets a row.
    EXPECT_EQ(a.t.dialogs().texts(), QStringList{QStringLiteral("ATTENZIONE !!!! L'ordine non è stato creato.\nIl file c:\\sorvel\\ordine.txt "
                                                                "non contiene righe da acquisire. Il file non è stato cancellato.")});
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 0);
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), 0);
    EXPECT_TRUE(printer::current().recorded().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(a.t.real(QString::fromLatin1(kFileXxx))));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxpdtxxx")));
    EXPECT_FALSE(bottone(w, "Command1")->isHidden());
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("ord02")));
}

TEST(NewOrder, TypeThreeOnlyMakesTwoOrders) {
    Ambiente a;
    articoliTipi();
    // A type 1 and a type 3 line and no type 2 give two orders, numbered 1 and 2, with no empty
    // order between them; 4 × 10 = 40 and 40 × 3.2 = 128.
    a.t.writeFile(QString::fromLatin1(kFileXxx), "8001234567890000001\r\n8000000000300000004\r\n");
    forms::show<trxpdtxxx>()->Command1_Click();
    EXPECT_EQ(a.t.dialogs().lastText(), QStringLiteral("Sono stati creati Nr. 2 Ordini dal Nr.1 al Nr.2"));
    EXPECT_EQ(tt::righe(a.anno(), 2), QStringList{QStringLiteral("1 300 4 40 128 [8000000000300]")});
}

TEST(NewOrder, AFailureWritesNothingAndKeepsTheFile) {
    Ambiente a;
    articoliTipi();
    a.t.writeFile(QString::fromLatin1(kFileXxx), "8001234567890000001\r\n8000000000300000004\r\n");
    // The database refuses the second line.
    ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("CREATE TRIGGER rifiuto BEFORE INSERT ON movimenti WHEN NEW.articoli = 300 "
                                                         "BEGIN SELECT RAISE(ABORT, 'disco pieno'); END")));
    auto* w = forms::show<trxpdtxxx>();
    w->Command1_Click();
    ASSERT_EQ(a.t.dialogs().messages.size(), 1);
    EXPECT_EQ(a.t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    // The database's own error text reaches the critical message.
    EXPECT_TRUE(a.t.dialogs().messages[0].text.contains(QStringLiteral("disco pieno"))) << a.t.dialogs().lastText().toStdString();
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 0);
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), 0);
    EXPECT_FALSE(a.t.readFile(QString::fromLatin1(kFileXxx)).isEmpty());
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxpdtxxx")));
    EXPECT_FALSE(bottone(w, "Command1")->isHidden());
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("ord02")));
    // Nothing is printed either, even though no codes were missing: a failed import leaves no side
    // effect at all.
    EXPECT_TRUE(printer::current().recorded().isEmpty());
}

namespace {

// Makes a file impossible to delete: its folder read-only, or, where the rights ignore that, the file
// marked immutable. Returns the undo, or nothing when neither works here.
std::function<void()> bloccoCancellazione(const QString& reale) {
    // Works on the folder because deleting a file needs write rights on its folder, not on the
    // file.
    const QString cartella = QFileInfo(reale).absolutePath();
    const QFileDevice::Permissions prima = QFile::permissions(cartella);
    QFile::setPermissions(cartella, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString prova = cartella + QStringLiteral("/.prova");
    // If a probe file cannot be created, the read-only folder really blocks deletion and the undo
    // restores the old rights.
    if (!QFile(prova).open(QIODevice::WriteOnly))
        return [cartella, prima] { QFile::setPermissions(cartella, prima); };
    // The probe was created, so the rights are ignored here: the probe is removed and the folder
    // restored before trying the immutable flag.
    QFile::remove(prova);
    QFile::setPermissions(cartella, prima);
    // The flag counts only if chattr succeeds and a real remove then fails; otherwise an empty
    // function tells the caller to skip.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), reale}) == 0 && !QFile(reale).remove())
        return [reale] { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), reale}); };
    return {};
}

}  // namespace

TEST(NewOrder, AFileThatCannotBeDeletedIsReported) {
    struct Caso {
        const char* finestra;
        const char* file;
        QByteArray dati;
        // True when the editor opens on the order and the terminal window closes; false when the
        // window stays open and no editor appears.
        bool editorAperto;  // the free-text window goes on; the PDT 3100 one stops, as its users expect
    };
    const Caso casi[] = {
        {"trxpdtxxx", kFileXxx, "8001234567890000001\r\n", true},
        {"trxpdt3100HY", "c:\\PDT3100\\dati.txt", QByteArray(17, ' ') + "8001234567890000001\r\n", false},
        // Allegro's window stays open on the file left behind; the PSC Falcon one goes on to the editor.
        {"trxallegro", "c:\\MC3000\\dati\\ordine.txt", QByteArray(23, ' ') + "8001234567890       000001\r\n", false},
        {"trxfalcon", "c:\\KVTerminal\\ordini.txt", "8001234567890 00000001   \r\n", true},
        // The editor opens on the order written, whatever the file's own window used to do.
        {"velira", "c:\\ordini\\ordine.txt", "8001234567890    1\r\n", true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.finestra);
        Ambiente a;
        articoliTipi();
        a.t.writeFile(QString::fromLatin1(c.file), c.dati);
        // Set up before the window opens, so the delete at the end of the import is the one that
        // fails.
        const std::function<void()> sblocco = bloccoCancellazione(a.t.real(QString::fromLatin1(c.file)));
        if (!sblocco)
            GTEST_SKIP() << "no way to make a file undeletable here";
        forms::Form* w = forms::show(QString::fromLatin1(c.finestra));
        ASSERT_NE(w, nullptr);
        bottone(w, "Command1")->click();
        // Undone right after the click and before any assertion, so a failing ASSERT cannot leave
        // the folder or file locked for the next case.
        sblocco();
        // The order is written all the same, and the user is told to remove the file.
        EXPECT_EQ(tt::righe(a.anno(), 1), QStringList{QStringLiteral("1 100 1 24 20.4 [8001234567890]")});
        ASSERT_FALSE(a.t.dialogs().messages.isEmpty());
        EXPECT_EQ(a.t.dialogs().messages[0].icon, dialogs::Icon::Critical);
        EXPECT_TRUE(a.t.dialogs().messages[0].text.contains(QString::fromLatin1(c.file))) << a.t.dialogs().messages[0].text.toStdString();
        EXPECT_TRUE(QFileInfo::exists(a.t.real(QString::fromLatin1(c.file))));
        EXPECT_EQ(forms::isLoaded(QStringLiteral("ord02")), c.editorAperto);
        EXPECT_EQ(forms::isLoaded(QString::fromLatin1(c.finestra)), !c.editorAperto);
    }
}

TEST(NewOrder, AnArticleWithEmptyFieldsWritesBlanksAndZeros) {
    Ambiente a;
    // An article row with only its code, so every other field is null in the database.
    ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("INSERT INTO articolo (codart) VALUES (55)")));
    tt::ean(QStringLiteral("8000000000055"), 55);
    a.t.writeFile(QString::fromLatin1(kFileXxx), "8000000000055000004\r\n");
    forms::show<trxpdtxxx>()->Command1_Click();
    // Null pack size and price give zeros rather than failing the line, while the quantity 4 is
    // kept.
    EXPECT_EQ(tt::righe(a.anno(), 1), QStringList{QStringLiteral("1 55 4 0 0 [8000000000055]")});
    QSqlQuery q = database::select(tt::db(), QStringLiteral("SELECT descrizione, unitam, iva, bflag1, prezzo FROM movimenti"));
    ASSERT_TRUE(q.next());
    // A missing description becomes 35 spaces and a missing unit two spaces, matching the padding
    // of filled fields.
    EXPECT_EQ(q.value(0).toString(), QString(35, QLatin1Char(' ')));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("  "));
    EXPECT_EQ(q.value(2).toInt(), 0);
    EXPECT_EQ(q.value(3).toInt(), 0);
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 0);
    EXPECT_EQ(a.t.dialogs().lastText(), QStringLiteral("Sono stati creati Nr. 1 Ordini dal Nr.1 al Nr.1"));
}

TEST(NewOrder, TheWindowStaysOpenUntilTheImportEnds) {
    Ambiente a;
    articoliTipi();
    a.t.writeFile(QString::fromLatin1(kFileXxx), "8001234567890000001\r\n8001234567890000002\r\n");
    auto* w = forms::show<trxpdtxxx>();
    ASSERT_NE(w, nullptr);
    // The user tries every way out while the import is running.
    bool provato = false;
    bool apertaDurante = false;
    // A zero-delay timer runs only when the event loop spins, which happens inside the import, so
    // the lambda fires while Command1's work is under way; provato confirms it ran at all.
    QTimer::singleShot(0, w, [&] {
        provato = true;
        bottone(w, "Annulla")->click();
        QTest::keyClick(w, Qt::Key_Escape);
        w->close();
        // Recorded inside the lambda, after the cancel button, Esc and close() have all been
        // tried, so it shows the window survived every attempt mid-import.
        apertaDurante = forms::isLoaded(QStringLiteral("trxpdtxxx"));
    });
    bottone(w, "Command1")->click();
    ASSERT_TRUE(provato);
    EXPECT_TRUE(apertaDurante);
    // Both lines have the same type 1 article, so they form a single order with two lines.
    EXPECT_EQ(tt::righe(a.anno(), 1).size(), 2);
    EXPECT_EQ(a.t.dialogs().lastText(), QStringLiteral("Sono stati creati Nr. 1 Ordini dal Nr.1 al Nr.1"));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("trxpdtxxx")));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("ord02")));
}

TEST(NewOrder, ACodeWithAQuoteIsLookedUpAsAnyOther) {
    Ambiente a;
    articoliTipi();
    // A quote inside the code must not break the lookup query; the line is just not found, while
    // the next line still imports.
    a.t.writeFile(QString::fromLatin1(kFileXxx), "CODICE 80012345'7890000003\r\n8001234567890000001\r\n");
    forms::show<trxpdtxxx>()->Command1_Click();
    EXPECT_EQ(a.t.dialogs().lastText(), QStringLiteral("Sono stati creati Nr. 1 Ordini dal Nr.1 al Nr.1"));
    EXPECT_EQ(tt::righe(a.anno(), 1), QStringList{QStringLiteral("1 100 1 24 20.4 [8001234567890]")});
    const printer::Document& d = printer::current().recorded().at(0);
    EXPECT_EQ(d.texts(), QStringList{QStringLiteral("Articolo non Trovato !!!!!!!  ->>  000003CODICE ")});
    // A code that is not all digits gets an empty barcode entry in the printout instead of an
    // encoded one.
    EXPECT_EQ(barcodes(d), QStringList{QString()});
}

TEST(NewOrder, FilesPastThirtyTwoThousandLinesAndTheLimitOfAnOrder) {
    Ambiente a;
    articoliTipi();
    const QByteArray trovata = "8001234567890000001\r\n";
    const QByteArray mancante = "8009999999999000001\r\n";
    // A Richiesta gives creaOrdine the year, order date and file directly, without the form.
    terminali::Richiesta r;
    r.anno = a.anno();
    r.data = QDate(2026, 3, 1);
    r.file = QString::fromLatin1(kFileXxx);

    // As many lines as an order holds: every line is read, and the order takes the ones found.
    const int mancanti = 233;
    // Exactly kMaxLine lines, the last 233 of them with an unknown code, so the last not-found
    // entry sits on line kMaxLine.
    a.t.writeFile(r.file, trovata.repeated(orders::kMaxLine - mancanti) + mancante.repeated(mancanti));
    const terminali::Esito e = terminali::creaOrdine(terminali::pdtxxx(), r);
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    EXPECT_EQ(e.report.rowsWritten, orders::kMaxLine - mancanti);
    // All found lines share one article type, so a single order holds them and righeUltimo equals
    // rowsWritten.
    EXPECT_EQ(e.righeUltimo, orders::kMaxLine - mancanti);
    ASSERT_EQ(e.nonTrovati.size(), mancanti);
    EXPECT_EQ(e.nonTrovati.last().riga, orders::kMaxLine);

    // One line more than an order holds, found or not: the import is refused whole and the file kept.
    for (const QByteArray& riga : {trovata, mancante}) {
        // kMaxLine + 1 lines are refused whether the codes exist or not, so the count is checked
        // before any lookup.
        a.t.writeFile(r.file, riga.repeated(orders::kMaxLine + 1));
        const terminali::Esito troppe = terminali::creaOrdine(terminali::pdtxxx(), r);
        EXPECT_FALSE(troppe.ok());
        EXPECT_TRUE(troppe.report.error.contains(QString::number(orders::kMaxLine))) << troppe.report.error.toStdString();
        EXPECT_TRUE(troppe.nonTrovati.isEmpty());
        // The counts still match the first run: the refused imports added nothing, not even a
        // header.
        EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 1);
        EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), orders::kMaxLine - mancanti);
        EXPECT_TRUE(QFileInfo::exists(a.t.real(r.file)));
    }

    // Far more lines than an order holds: the file is read through once, to count its records, and no
    // record is looked up (the bar never moves).
    const int molte = orders::kMaxLine * 6;
    a.t.writeFile(r.file, trovata.repeated(molte));
    qint64 ultimo = 0;
    // The progress callback returns true, so it never asks to stop; it only records how many
    // records were reported done.
    const terminali::Esito ferma = terminali::creaOrdine(terminali::pdtxxx(), r, [&](qint64 fatti, qint64, const QString&) {
        ultimo = fatti;
        return true;
    });
    EXPECT_FALSE(ferma.ok());
    EXPECT_TRUE(ferma.report.error.contains(QString::number(orders::kMaxLine))) << ferma.report.error.toStdString();
    // Zero progress shows no record was looked up, while linesRead equal to molte shows the whole
    // file was still counted.
    EXPECT_EQ(ultimo, 0);
    EXPECT_EQ(ferma.report.linesRead, molte);
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), orders::kMaxLine - mancanti);
}

// A record with a number no terminal writes is left out of the order and named in the report; the order
// holds the other records, and no line holds a figure that is not finite.
TEST(NewOrder, ARecordWithANumberPastItsFieldIsRejectedNotWritten) {
    Ambiente a;
    articoliTipi();
    terminali::Richiesta r;
    r.anno = a.anno();
    r.data = QDate(2026, 3, 1);
    r.file = QStringLiteral("c:\\archivio.txt");
    // PDT 630: code 1-13, quantity 14-21.
    a.t.writeFile(r.file, "8001234567890" "00000002\r\n"
                          "8001234567890" "1e9999  \r\n"
                          "21e9999x     " "00000001\r\n"
                          "8000000000200" "00000003\r\n");
    const terminali::Esito e = terminali::creaOrdine(terminali::pdt630(), r);
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    ASSERT_EQ(e.report.rejections.size(), 2);
    EXPECT_EQ(e.report.rejections.at(0).line, 2);
    EXPECT_EQ(e.report.rejections.at(0).field, QStringLiteral("quantita"));
    EXPECT_EQ(e.report.rejections.at(1).line, 3);
    EXPECT_EQ(e.report.rejections.at(1).field, QStringLiteral("codice"));
    // The first and last records, types 1 and 2, are the two written lines.
    EXPECT_EQ(e.report.rowsWritten, 2);
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), 2);
    // No written line may hold an overflowed or null figure, so the rejected records did not leak
    // into movimenti in part.
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE quantita > 1e15 OR colli > 1e15 OR totrig > 1e15"
                                       " OR quantita IS NULL")),
              0);
}
