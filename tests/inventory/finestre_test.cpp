/*
 * Drives the inventory windows and the main window's inventory menu the way a user would: fields
 * and buttons are found by object name, filled or clicked, and the test then checks the messages
 * the dialog recorder kept, the rows in the count database (through conta and righe), the
 * printer's recorded jobs and which windows stay loaded. Each test starts from a fresh
 * environment, usually a Finestre with one priced article, and writes its count files under the
 * fake drive first, because most windows read their file when they open or when Command1 is
 * clicked.
 */
#include "app/forms/Main.h"
#include "inventario_support.h"
#include "inventory/forms/Ord07.h"
#include "inventory/forms/Trxinvent.h"
#include "inventory/forms/prt01a.h"
#include "inventory/ricezione.h"
#include "support/refused.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

using namespace inv;

namespace {

// Each lookup goes by the object name the window gives its widget; a name that matches nothing
// gives a null pointer.
QPushButton* bottone(QWidget* w, const char* nome) { return w->findChild<QPushButton*>(QString::fromLatin1(nome)); }
QLineEdit* casella(QWidget* w, const char* nome) { return w->findChild<QLineEdit*>(QString::fromLatin1(nome)); }
QString etichetta(QWidget* w, const char* nome) { return w->findChild<QLabel*>(QString::fromLatin1(nome))->text(); }

// Builds one Telxon count line: the code is padded with blanks to 13 columns and the quantity is
// right-aligned in 4, so its last digit sits at column 17, which the Telxon import needs. For
// example, telxon("8001234567890", "4") gives the 13 digits, three blanks, "4" and CRLF: 19 bytes.
QByteArray telxon(const char* codice, const char* quantita) {
    return QByteArray(codice).leftJustified(13, ' ') + QByteArray(quantita).rightJustified(4, ' ') + "\r\n";
}

// Every window test that imports needs an article to price against: article 10, BISCOTTI, at 1.5,
// reached by EAN 8001234567890. The 10 that follows the price is what the stored rows show in
// their iva column.
struct Finestre : Ambiente {
    Finestre() {
        articolo(10, QStringLiteral("BISCOTTI"), 1.5, 10);
        ean(QStringLiteral("8001234567890"), 10);
    }
};

}  // namespace

// Telxon window: opening it reads the outlet record and sets the count file's name, and the window
// takes its year and month from today until they are typed.
TEST(TrxinventWindow, OpensOnTheCurrentMonthImportsOnceAndPrints) {
    Finestre a;
    a.t.writeFile(QStringLiteral("c:\\00809.DAT"), telxon("8001234567890", "4") + telxon("8009999999999", "2"));
    Trxinvent* w = forms::show<Trxinvent>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Trasferimento Dati inventario da Telxon "));
    EXPECT_EQ(etichetta(w, "Label3"), QStringLiteral("Programma di acquisizione Dati inventario da terminalino Telxon"));
    const QDate oggi = QDate::currentDate();
    EXPECT_EQ(casella(w, "annow")->text(), QString::number(oggi.year()));
    EXPECT_EQ(casella(w, "mesew")->text(), QString::number(oggi.month()));
    EXPECT_TRUE(bottone(w, "Command4")->isHidden());
    EXPECT_TRUE(bottone(w, "Command5")->isHidden());
    EXPECT_EQ(M().file_invent, QStringLiteral("00809.DAT"));
    EXPECT_EQ(M().rec_datiazi.nome.trimmed(), QStringLiteral("BOTTEGA ROSSI"));

    // An empty month: the message, and the window stays ready.
    casella(w, "mesew")->clear();
    // With an empty month the import does not run: one plain message with no icon.
    bottone(w, "Command1")->click();
    ASSERT_EQ(a.t.dialogs().messages.size(), 1);
    EXPECT_EQ(a.t.dialogs().messages[0].text, QStringLiteral(" Attenzione !!     Devi Inserire la data dell' Ordine "));
    EXPECT_EQ(a.t.dialogs().messages[0].icon, dialogs::Icon::None);
    // A month that is no month.
    casella(w, "mesew")->setText(QStringLiteral("13"));
    // A month outside 1 to 12 gives a critical message, and still no row is written and Command1
    // stays shown.
    bottone(w, "Command1")->click();
    EXPECT_EQ(a.t.dialogs().messages.last().icon, dialogs::Icon::Critical);
    EXPECT_EQ(conta(), 0);
    EXPECT_FALSE(bottone(w, "Command1")->isHidden());

    casella(w, "annow")->setText(QStringLiteral("2026"));
    casella(w, "mesew")->setText(QStringLiteral("3"));
    // A valid period imports both lines: the unknown code 8009999999999 is stored as an article
    // not found, so there are two rows. The window then hides Command1 and shows print and modify.
    bottone(w, "Command1")->click();
    EXPECT_EQ(a.t.dialogs().messages.size(), 2);
    EXPECT_EQ(conta(), 2);
    EXPECT_TRUE(bottone(w, "Command1")->isHidden());
    EXPECT_FALSE(bottone(w, "Command4")->isHidden());
    EXPECT_FALSE(bottone(w, "Command5")->isHidden());
    EXPECT_EQ(casella(w, "Text1")->text(), QStringLiteral(" File Terminato....."));

    // "Stampa Inventario" prints the month typed.
    bottone(w, "Command4")->click();
    // Exactly one print job: the report of the month typed in the fields, not of today's month.
    ASSERT_EQ(printer::current().recorded().size(), 1);
    const QStringList testi = printer::current().recorded().last().texts();
    EXPECT_TRUE(testi.join(QLatin1Char('\n')).contains(QStringLiteral("BISCOTTI"))) << testi.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(testi.contains(QStringLiteral("                Inventario     mese  3  Anno  2026                  Pag. 1")));

    // "Modifica Inventario" hands the year and month over; the editor is not part of the program.
    bottone(w, "Command5")->click();
    // The modify button stores the typed period in anno_sel and mese_sel before it says the
    // function is not available.
    EXPECT_EQ(M().anno_sel, 2026);
    EXPECT_EQ(M().mese_sel, 3);
    EXPECT_EQ(a.t.dialogs().lastText(), QStringLiteral("Funzione non disponibile in questa versione."));

    // Cancel unloads the window.
    bottone(w, "Annulla")->click();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Trxinvent")));
}

// Either a missing outlet record or a missing count file keeps the window from loading, each with
// its own message.
TEST(TrxinventWindow, AMissingOutletOrCountFileRefusesTheWindow) {
    {
        Finestre a;
        QFile::remove(a.t.real(M().file_datiazi));
        EXPECT_EQ(forms::show<Trxinvent>(), nullptr);
        EXPECT_FALSE(forms::isLoaded(QStringLiteral("Trxinvent")));
        ASSERT_EQ(a.t.dialogs().messages.size(), 1);
        EXPECT_EQ(a.t.dialogs().messages[0].icon, dialogs::Icon::Critical);
        EXPECT_EQ(a.t.dialogs().messages[0].text,
                  QStringLiteral("ATTENZIONE !!!! Il file dei dati del punto vendita c:\\sorvel\\datiazi.txt non esiste."));
    }
    {
        // The fixture writes no 00809.DAT here, so the window refuses on the count file.
        Finestre a;
        EXPECT_EQ(forms::show<Trxinvent>(), nullptr);
        ASSERT_EQ(a.t.dialogs().messages.size(), 1);
        EXPECT_EQ(a.t.dialogs().messages[0].text, QStringLiteral("File Dati Terminalino 00809.DAT non esiste ..."));
    }
}

// For outlet 809 the METEOR window reads dati1.dat in the article layout: 13 code columns plus 33
// blanks put the quantity in columns 47 to 51. The second line's quantity is 00000, so it is left
// out and only one row remains.
TEST(TrxinvmetWindow, TheOutlet809ReadsDati1InTheArticleLayout) {
    Finestre a;
    M().codice_fat = 809;
    a.t.writeFile(QStringLiteral("c:\\meteor\\dati1.dat"), "8001234567890" + QByteArray(33, ' ') + "00005000010\r\n" + "8001234567890" +
                                                              QByteArray(33, ' ') + "00000000010\r\n");
    Trxinvmet* w = forms::show<Trxinvmet>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(etichetta(w, "Label3"), QStringLiteral("Programma di acquisizione Dati inventario da terminalino METEOR"));
    EXPECT_EQ(M().file_invmet, QStringLiteral("c:\\meteor\\dati1.dat"));
    casella(w, "annow")->setText(QStringLiteral("2026"));
    casella(w, "mesew")->setText(QStringLiteral("1"));
    // The slot is called directly instead of through a button click.
    w->Command1_Click();
    EXPECT_EQ(righe(), QStringList{QStringLiteral("2026 1 0 [8001234567890] 1 1.5 5 5 [%1] 10 [PZ] 7.5 0").arg(QStringLiteral("BISCOTTI").leftJustified(30))});
    // The window stays after its import.
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("Trxinvmet")));
}

// EACQ window: it opens with no message even though eacq.dat is missing, and its progress bar
// stays hidden until an import starts.
TEST(Trxinvme2Window, OpensWithoutItsFileThenImportsAndHandsTheMonthOver) {
    Finestre a;
    Trxinvme2* w = forms::show<Trxinvme2>();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(a.t.dialogs().messages.isEmpty());
    EXPECT_EQ(M().file_terminale, QStringLiteral("c:\\sorvel\\eacq.dat"));
    EXPECT_TRUE(w->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->isHidden());
    casella(w, "annow")->setText(QStringLiteral("2026"));
    casella(w, "mesew")->setText(QStringLiteral("2"));
    // Without the file the import says so and the window stays.
    bottone(w, "Command1")->click();
    ASSERT_EQ(a.t.dialogs().messages.size(), 1);
    EXPECT_EQ(a.t.dialogs().messages[0].text, QStringLiteral("File Dati Terminalino c:\\sorvel\\eacq.dat non esiste ..."));
    EXPECT_FALSE(bottone(w, "Command1")->isHidden());

    // Four lines, one of them with quantity 0: the bar moves 250 (1000 split over four lines) for
    // each line taken, so it ends at 750. The QPointer lets the test see whether the bar still
    // exists once the window has closed.
    const QByteArray mezzo(22, ' ');
    a.t.writeFile(QStringLiteral("c:\\sorvel\\eacq.dat"), "8001234567890" + mezzo + "    1\r\n" + "8001234567890" + mezzo + "    0\r\n" +
                                                            "8001234567890" + mezzo + "    2\r\n" + "8001234567890" + mezzo + "    3\r\n");
    QPointer<QProgressBar> barra = w->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    bottone(w, "Command1")->click();
    EXPECT_EQ(conta(), 3);
    ASSERT_TRUE(barra);
    EXPECT_EQ(barra->value(), 750);
    // A successful EACQ import closes the window and hands over its year and month.
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Trxinvme2")));
    EXPECT_EQ(M().anno_sel, 2026);
    EXPECT_EQ(M().mese_sel, 2);
    // EACQ stores the article code it found (10), where the Telxon rows carry 0.
    EXPECT_EQ(righe().first(), QStringLiteral("2026 2 10 [8001234567890] 1 1.5 1 1 [%1] 10 [PZ] 1.5 0").arg(QStringLiteral("BISCOTTI").leftJustified(30)));
}

// A count file that gives no row makes no count: the window says why once, and stays for another try.
TEST(Trxinvme2Window, AFileOfNoRowIsSaidAndTheWindowStays) {
    // The file's only line has quantity 0, so no row comes from it.
    Finestre a;
    a.t.writeFile(QStringLiteral("c:\\sorvel\\eacq.dat"), "8001234567890" + QByteArray(22, ' ') + "    0\r\n");
    Trxinvme2* w = forms::show<Trxinvme2>();
    ASSERT_NE(w, nullptr);
    bottone(w, "Command1")->click();
    // The no-count message is shown once, as critical, and the window goes back to where it was
    // before the click: file kept, print hidden, bar hidden, status box empty.
    ASSERT_EQ(a.t.dialogs().messages.size(), 1);
    EXPECT_EQ(a.t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    EXPECT_EQ(a.t.dialogs().messages[0].text,
              QStringLiteral("ATTENZIONE !!!! L'inventario non è stato acquisito.\nNessuna riga del file c:\\sorvel\\eacq.dat è stata "
                             "acquisita: 1 riga con quantità zero."));
    EXPECT_EQ(conta(), 0);
    EXPECT_TRUE(QFile::exists(a.t.real(QStringLiteral("c:\\sorvel\\eacq.dat"))));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("Trxinvme2")));
    EXPECT_FALSE(bottone(w, "Command1")->isHidden());
    EXPECT_TRUE(bottone(w, "Command4")->isHidden());
    EXPECT_TRUE(w->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->isHidden());
    EXPECT_TRUE(casella(w, "Text1")->text().isEmpty());
}

// Calvenzio window: it takes its file from file_meteor, which only the main window sets, so while
// that is empty the window refuses to open with the message for a nameless file.
TEST(AcqinvkreWindow, RefusesWithoutItsFileOrTheOtherProgramsArticles) {
    {
        // No METEOR file chosen by the main window since the start.
        Finestre a;
        EXPECT_EQ(forms::show<acqinvkre>(), nullptr);
        EXPECT_EQ(a.t.dialogs().lastText(), QStringLiteral("File Dati Terminalino non esiste ..."));
    }
    Finestre a;
    M().file_meteor = QStringLiteral("c:\\meteor\\dati1.dat");
    a.t.writeFile(M().file_meteor, "0000001234567" + QByteArray(33, ' ') + "00003000000\r\n");
    auto& m = M();
    // A current order is set here so that the end of the test can show the import left it
    // untouched.
    m.anno_ord = 2025;
    m.numero_ord = 9;
    acqinvkre* w = forms::show<acqinvkre>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Trasferimento Dati inventario Calvenzio "));
    EXPECT_EQ(etichetta(w, "Label3"), QStringLiteral("Programma di acquisizione Dati inventario da terminalino Meteor Calvenzio"));

    // An empty year opens nothing.
    casella(w, "annow")->clear();
    bottone(w, "Command1")->click();
    EXPECT_EQ(a.t.dialogs().lastText(), QStringLiteral(" Attenzione !!     Devi Inserire la data dell' Ordine "));
    casella(w, "annow")->setText(QStringLiteral("2026"));

    // The articles come from the other program's database. Each click fails one step further:
    // first the database file is missing, then the copied fixture has no articoli table. Each
    // failure comes before any row is written.
    bottone(w, "Command1")->click();
    EXPECT_EQ(a.t.dialogs().lastText(),
              QStringLiteral("ATTENZIONE !!!! Il database C:\\programmi\\calve\\dati.mdb non esiste: impossibile prezzare l'inventario."));
    ASSERT_TRUE(QDir().mkpath(a.t.real(QStringLiteral("c:\\programmi\\calve"))));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("nwind.mdb")), a.t.real(QStringLiteral("c:\\programmi\\calve\\dati.mdb"))));
    bottone(w, "Command1")->click();
    EXPECT_TRUE(a.t.dialogs().lastText().contains(QStringLiteral("la tabella articoli non esiste")));
    EXPECT_EQ(a.t.dialogs().messages.last().icon, dialogs::Icon::Critical);
    // Nothing written, nothing deleted, the window ready, the current order untouched.
    EXPECT_EQ(conta(), 0);
    EXPECT_TRUE(QFile::exists(a.t.real(M().file_meteor)));
    EXPECT_FALSE(bottone(w, "Command1")->isHidden());
    EXPECT_EQ(m.anno_ord, 2025);
    EXPECT_EQ(m.numero_ord, 9);
}

// A line whose article carries a cost past its field is refused, and the window names it once the rest
// of the count is kept.
TEST(AcqinvkreWindow, NamesTheLinesItRefused) {
    // One article's cost (1e300) is past its field, so that line is refused while the other is
    // kept.
    Finestre a;
    mdb::Table t = inv::articoli();
    inv::riga(t, QStringLiteral("1234567"), QStringLiteral("BISCOTTI"), 10, {}, 22, QStringLiteral("PZ"));
    inv::riga(t, QStringLiteral("555"), QStringLiteral("ACQUA"), 1e300, {}, 4, QStringLiteral("B"));
    auto fonte = std::make_shared<mdb::Tables>();
    fonte->add(t);
    // The opener returns the in-memory table in place of a real database file. It is reset right
    // after the click so that later tests open real files again.
    mdb::setOpener([fonte](const QString&, QString*) -> std::shared_ptr<const mdb::Source> { return fonte; });
    M().file_meteor = QStringLiteral("c:\\meteor\\dati1.dat");
    // The count codes are zero-filled to 13 digits, and the import finds the articles 1234567 and
    // 555 from them.
    a.t.writeFile(M().file_meteor, "0000001234567" + QByteArray(33, ' ') + "00003000000\r\n" + "0000000000555" + QByteArray(33, ' ') +
                                       "00002000000\r\n");
    acqinvkre* w = forms::show<acqinvkre>();
    ASSERT_NE(w, nullptr);
    bottone(w, "Command1")->click();
    mdb::setOpener({});
    EXPECT_EQ(conta(), 1);
    ASSERT_EQ(a.t.dialogs().messages.size(), 1);
    const QString detto = a.t.dialogs().lastText();
    // A count kept with refused lines is a warning, not a failure: exclamation icon, print button
    // shown.
    EXPECT_EQ(a.t.dialogs().messages.last().icon, dialogs::Icon::Exclamation);
    EXPECT_TRUE(detto.startsWith(QStringLiteral("ATTENZIONE !!!! L'inventario è stato acquisito senza le righe scartate:"))) << detto.toStdString();
    EXPECT_TRUE(detto.contains(QStringLiteral("riga 2, campo costo: l'articolo \"555\" di C:\\programmi\\calve\\dati.mdb ha costo")))
        << detto.toStdString();
    EXPECT_FALSE(bottone(w, "Command4")->isHidden());
}

// Receive window: the command depends on the terminal model and its variant, compared exactly as
// written. Only METEOR with EACQ starts the RSFTer program, METEOR with any other variant (blanks
// or lowercase eacq) runs aggo.bat, and any other model, lowercase meteor included, runs tcom.bat.
TEST(Ord07Window, StartsTheDownloadProgramOfTheTerminalReferenceOnce) {
    Ambiente a;
    struct Caso {
        const char* modello;
        const char* variante;
        const char* comando;
    };
    const Caso casi[] = {
        {"METEOR", "EACQ", "C:\\programmi\\RSFTer~1\\RSFTer~1.exe"},
        {"METEOR", "    ", "C:\\sorvel\\aggo.bat"},
        {"METEOR", "eacq", "C:\\sorvel\\aggo.bat"},
        {"meteor", "EACQ", "C:\\Telxon\\dati\\tcom.bat"},
        {"TELXON", "EACQ", "C:\\Telxon\\dati\\tcom.bat"},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(inventario::comandoRicezione(QString::fromLatin1(c.modello), QString::fromLatin1(c.variante)), QString::fromLatin1(c.comando))
            << c.modello << "/" << c.variante;

    // An empty variant picks aggo.bat. The script written beside it at the fake path writes a
    // marker file, so the test can see that a program was started.
    M().riferi_modello = QStringLiteral("METEOR");
    M().riferi_variante = QStringLiteral("");
    const QString segno = a.t.root() + QStringLiteral("/avviato.txt");
    const QString script = a.t.real(QStringLiteral("c:\\sorvel\\aggo.sh"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\necho ok > '%1'\n").arg(segno).toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);

    Ord07* w = forms::show<Ord07>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ricezione Inventario"));
    EXPECT_EQ(etichetta(w, "Label3"), QStringLiteral("RICEZIONE INVENTARIO"));
    EXPECT_EQ(etichetta(w, "Label2"), QStringLiteral("Attenzione !!!"));
    EXPECT_EQ(etichetta(w, "Label1"), QStringLiteral("Premere OK per scaricare l' Inventario dal Terminalino METEOR "));
    // After the click Command1 hides, so the download starts only once.
    bottone(w, "Command1")->click();
    EXPECT_TRUE(bottone(w, "Command1")->isHidden());
    // The program runs on its own, so the test polls for the marker every 20 ms and gives up after
    // 10 seconds.
    QDeadlineTimer limite(10000);
    while (!limite.hasExpired() && QFileInfo(segno).size() == 0)
        QThread::msleep(20);
    EXPECT_GT(QFileInfo(segno).size(), 0);
    EXPECT_TRUE(a.t.dialogs().messages.isEmpty());
    bottone(w, "Command2")->click();
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("Ord07")));

    // A program that is not there is said, naming it.
    M().riferi_modello = QStringLiteral("TELXON");
    w = forms::show<Ord07>();
    // With TELXON the model selects tcom.bat, which the test never writes, so the message names
    // it.
    w->Command1_Click();
    EXPECT_TRUE(a.t.dialogs().lastText().contains(QStringLiteral("C:\\Telxon\\dati\\tcom.bat")));
}

// Print window: the row goes straight into the Inventario table, and printing goes to a PDF so its
// text can be read back.
TEST(Prt01aWindow, PrintsTheMonthToPdfAndCloses) {
    Finestre a;
    ASSERT_TRUE(database::exec(datinv(), QStringLiteral("INSERT INTO Inventario (anno, mese, articolo, ean, imballo, prezzo, quantita, Colli, "
                                                        "descrizione, iva, unitam, totrig) VALUES (2026, 3, 0, '8001234567890', 1, 1.5, 4, "
                                                        "4, 'BISCOTTI FROLLINI', 10, 'PZ', 6)")));
    printer::current().setMode(printer::Printer::Mode::Pdf);
    prt01a* w = forms::show<prt01a>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Stampanti"));
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("Label1"))->isHidden());
    // Opening the window sets the selected period to today's year and month. The typed fields then
    // choose 3/2026.
    EXPECT_EQ(M().anno_sel, QDate::currentDate().year());
    EXPECT_EQ(M().mese_sel, QDate::currentDate().month());
    casella(w, "annow")->setText(QStringLiteral("2026"));
    casella(w, "mesew")->setText(QStringLiteral("3"));

    // Without the outlet's record nothing prints and the window stays.
    QFile::remove(a.t.real(M().file_datiazi));
    bottone(w, "Command1")->click();
    EXPECT_EQ(a.t.dialogs().messages.size(), 1);
    EXPECT_TRUE(bottone(w, "Command1")->isEnabled());
    EXPECT_TRUE(printer::current().lastPdfPath().isEmpty());

    a.t.writeFile(M().file_datiazi, datiazi(QStringLiteral("809"), QStringLiteral("BOTTEGA ROSSI"), QStringLiteral("VIA ROMA 1")));
    // With the record back the print succeeds without any new message and the window closes.
    bottone(w, "Command1")->click();
    EXPECT_EQ(a.t.dialogs().messages.size(), 1);
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("prt01a")));
    EXPECT_EQ(M().mese_sel, 3);
    const QString pdf = printer::current().lastPdfPath();
    ASSERT_FALSE(pdf.isEmpty());
    // The text as pdftotext lays it out, its runs of blanks made one.
    const QString testo = pdfText(pdf).simplified();
    EXPECT_TRUE(testo.contains(QStringLiteral("*** STAMPA INVENTARIO ***"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("Cliente:809 BOTTEGA ROSSI")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Inventario mese 3 Anno 2026 Pag. 1")));
    EXPECT_TRUE(testo.contains(QStringLiteral("0 BISCOTTI FROLLINI 8001234567890 1 PZ 4 4 1,500 6,00 10")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Totale Colli = 4")));
    // The totals follow from the one row: 4 × 1.5 = 6.00 taxable, 10% of it gives 0.60 VAT, and
    // the total is 6.6.
    EXPECT_TRUE(testo.contains(QStringLiteral("Totale Imponibile = 6,00 Totale Iva = 0,60 Totale generale = 6,6")));
}

// Each menu handler opens its window, and the windows are still found after the main window has
// been deleted. The count file is written first because the Telxon window refuses to open without
// it.
TEST(MainWindowInventoryMenu, ItsEntriesNameTheInventoryWindows) {
    Finestre a;
    a.t.writeFile(QStringLiteral("c:\\00809.DAT"), telxon("8001234567890", "4"));
    auto* main = new Main;
    main->nmuruinr_Click();
    main->mnacqconinv_Click();
    main->mnuinvst_Click();
    delete main;
    EXPECT_NE(forms::find<Ord07>(), nullptr);
    EXPECT_NE(forms::find<Trxinvent>(), nullptr);
    EXPECT_NE(forms::find<prt01a>(), nullptr);
}

// More refused records than a message shows: it names the first ones and the data folder's list of them
// all, whether the rest of the file made the count or none of it did.
TEST(TrxinventWindow, RecordsRefusedPastWhatTheMessageShowsAreListed) {
    // Each case gives how many good lines and how many broken ones the file holds. Both counts of
    // broken lines are more than one message shows, so the message has to point to the data
    // folder's list.
    const RefusedRecords casi[] = {
        {"the count made", 1, 24, QStringLiteral("ATTENZIONE !!!! L'inventario è stato acquisito senza le righe scartate:\n")},
        {"no count", 0, 22, QStringLiteral("ATTENZIONE !!!! L'inventario non è stato acquisito.\nNessuna riga del file ")},
    };
    for (const RefusedRecords& c : casi) {
        SCOPED_TRACE(c.caso);
        Finestre a;
        // "1O2" holds a letter O, so it is no number and each such line is refused on its
        // quantity.
        a.t.writeFile(QStringLiteral("c:\\00809.DAT"), telxon("8001234567890", "1O2").repeated(c.rotti) + telxon("8001234567890", "4").repeated(c.buoni));
        Trxinvent* w = forms::show<Trxinvent>();
        ASSERT_NE(w, nullptr);
        bottone(w, "Command1")->click();
        ASSERT_EQ(a.t.dialogs().messages.size(), 1);
        const QString messaggio = a.t.dialogs().lastText();
        EXPECT_TRUE(messaggio.startsWith(c.inizio)) << messaggio.toStdString();
        QStringList righe;
        for (int n = 1; n <= c.rotti; ++n)
            righe << QStringLiteral("00809.DAT, riga %1, campo quantita: \"1O2\" non è un numero").arg(n);
        expectEveryRefusedRowListed(a.t, messaggio, righe);
        // Only the good lines become rows; with none the count is not made at all.
        EXPECT_EQ(conta(), c.buoni);
    }
}

// A database that fails keeps no count; the window says why and names the line the count had refused, the
// only one, which the words of the failure do not name.
TEST(TrxinventWindow, ACountTheDatabaseFailsStillNamesTheLineRefused) {
    Finestre a;
    // At 1e12 each, 1000 pieces give a line amount past its field, so that line is refused before
    // any insert.
    articolo(11, QStringLiteral("PREZZO FUORI MISURA"), 1e12, 10);
    ean(QStringLiteral("8000000000011"), 11);
    // The trigger aborts every insert, so the one good line fails in the database. The message
    // must carry both the database error and the refused line, which that error does not name.
    ASSERT_TRUE(database::exec(datinv(), QStringLiteral("CREATE TRIGGER rifiuto BEFORE INSERT ON Inventario "
                                                        "BEGIN SELECT RAISE(ABORT, 'disco pieno'); END")));
    a.t.writeFile(QStringLiteral("c:\\00809.DAT"), telxon("8000000000011", "1000") + telxon("8001234567890", "4"));
    Trxinvent* w = forms::show<Trxinvent>();
    ASSERT_NE(w, nullptr);
    bottone(w, "Command1")->click();
    ASSERT_EQ(a.t.dialogs().messages.size(), 1) << a.t.dialogs().texts().join(QStringLiteral("\n\n")).toStdString();
    const QString messaggio = a.t.dialogs().lastText();
    EXPECT_TRUE(messaggio.startsWith(QStringLiteral("ATTENZIONE !!!! L'inventario non è stato acquisito.\n"))) << messaggio.toStdString();
    EXPECT_TRUE(messaggio.contains(QStringLiteral("disco pieno"))) << messaggio.toStdString();
    EXPECT_TRUE(messaggio.endsWith(QStringLiteral("\n00809.DAT, riga 1, campo quantita: l'importo della riga (quantità per prezzo) è fuori "
                                                  "dai limiti del campo")))
        << messaggio.toStdString();
    EXPECT_EQ(conta(), 0);
}
