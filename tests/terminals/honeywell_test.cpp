// The Honeywell, Dolphin, store, Allegro and PSC Falcon windows: what their rows in the models' table do
// not show.
#include "platform/settings.h"
#include "terminals/forms/trxpdtxxx.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"
#include "terminals_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using tt::Ambiente;

namespace {

QLineEdit* casella(QWidget* w, const char* nome) { return w->findChild<QLineEdit*>(QString::fromLatin1(nome)); }
QPushButton* bottone(QWidget* w, const char* nome) { return w->findChild<QPushButton*>(QString::fromLatin1(nome)); }

void articoli() {
    tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22, QStringLiteral("2"));
    tt::ean(QStringLiteral("8001234567890"), 777);
}

void cliente() {
    ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("INSERT INTO clienti (codcliente, dsccliente) VALUES (1, 'ALIMENTARI BIANCHI')")));
}

const char* kHoney = "c:\\users\\utente\\documents\\documenti su DEV42\\downloadscanning\\ordi.dat";
const QByteArray kRigaHoney = QByteArray("8001234567890").leftJustified(22, ' ') + "00002\r\n";

trxpdtxxx* apro(const char* finestra) { return qobject_cast<trxpdtxxx*>(forms::show(QString::fromLatin1(finestra))); }

// A line of a Dolphin or store file: the record type and the code.
QByteArray tipo(char t, const char* codice) { return QByteArray(1, t) + codice + "\r\n"; }

// The bar's positions during an import.
struct Barra {
    QList<qint64> posizioni;
    progress::Callback callback() {
        return [this](qint64 fatti, qint64, const QString&) {
            if (posizioni.isEmpty() || posizioni.last() != fatti)
                posizioni << fatti;
            return true;
        };
    }
};

terminali::Esito importo(const terminali::Profilo& p, const QString& file, Barra* barra = nullptr) {
    terminali::Richiesta r;
    r.anno = QDate::currentDate().year();
    r.data = QDate(2026, 3, 7);
    r.file = file;
    return terminali::creaOrdine(p, r, barra ? barra->callback() : progress::Callback{});
}

}  // namespace

TEST(ProfileWindows, CaptionsTheOutletsNameAndOnlyNewOrders) {
    struct Finestra {
        const char* nome;
        const char* file;
        const char* titolo;
        const char* etichetta;
    };
    const Finestra finestre[] = {
        {"trxhoney", kHoney, "Trasferimento Dati Honeywell", "Programma di acquisizione Dati da terminalino HONEYWELL"},
        {"trxhoney2", "c:\\kvordini\\ordini.txt", "Trasferimento Dati Honeywell", "Programma di acquisizione Dati da terminalino HONEYWELL"},
        {"trxhoney3", "c:\\cloud\\ordini.txt", "Trasferimento Dati Honeywell", "Programma di acquisizione Dati da terminalino HONEYWELL"},
        {"trxdolphin", "c:\\sorvel\\coe1.txt", "Trasferimento Dati da PDT3100", "Programma di acquisizione Dati da terminalino DOLPHIN"},
        {"tervallio", "c:\\pv\\batch\\dolphin7600\\salva\\a", "Trasferimento Dati Darve Tervallio",
         "Programma di acquisizione Dati da terminalino HONEYWELL"},
        {"trxallegro", "c:\\MC3000\\dati\\a.txt", "Trasferimento Dati da Allegro-Quem",
         "Programma di acquisizione Dati da terminalino Allegro-Quem"},
        {"trxfalcon", "c:\\KVTerminal\\ordini.txt", "Trasferimento Dati da PSC", "Programma di acquisizione Dati da terminalino PSC"},
    };
    for (const Finestra& f : finestre) {
        SCOPED_TRACE(f.nome);
        Ambiente a;
        cliente();
        tt::testa(a.anno(), 12, QStringLiteral("T"));
        settings::setValue(QStringLiteral("honey/dispositivo"), QStringLiteral("DEV42"));
        a.t.writeFile(QString::fromLatin1(f.file), "");
        trxpdtxxx* w = apro(f.nome);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QString::fromLatin1(f.titolo));
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("Label3"))->text(), QString::fromLatin1(f.etichetta));
        EXPECT_EQ(casella(w, "desclw")->text(), QStringLiteral("ALIMENTARI BIANCHI").leftJustified(35));
        EXPECT_EQ(M().file_terminale, QString::fromLatin1(f.file));
        EXPECT_EQ(casella(w, "numerow")->text(), QStringLiteral("13"));
        EXPECT_EQ(casella(w, "numulw")->text(), QStringLiteral("12"));
        EXPECT_TRUE(w->findChild<QCheckBox*>(QStringLiteral("Check2"))->isChecked());
        EXPECT_FALSE(w->findChild<QCheckBox*>(QStringLiteral("Check1"))->isEnabled());
        EXPECT_FALSE(bottone(w, "Command1")->isHidden());
        EXPECT_TRUE(bottone(w, "Command2")->isHidden());
        EXPECT_TRUE(bottone(w, "Command5")->isHidden());
    }
}

// The order: a header even with "Primo Libero" cleared, no order type, lines dated as typed without an
// article type, and never a split.
TEST(ProfileWindows, TheNewOrderAlwaysHasItsHeaderAndTheTypedDate) {
    Ambiente a;
    cliente();
    articoli();
    settings::setValue(QStringLiteral("honey/dispositivo"), QStringLiteral("DEV42"));
    a.t.writeFile(QString::fromLatin1(kHoney), kRigaHoney);
    trxpdtxxx* w = apro("trxhoney");
    ASSERT_NE(w, nullptr);
    w->findChild<QCheckBox*>(QStringLiteral("Check2"))->click();
    casella(w, "datorw")->setText(QStringLiteral("07/03/2026"));
    w->Command1_Click();
    EXPECT_TRUE(a.t.dialogs().messages.isEmpty()) << a.t.dialogs().lastText().toStdString();
    QSqlQuery q = database::select(tt::db(), QStringLiteral("SELECT t.Numero, t.DataOr, t.dsccliente, t.fl3ts, t.fl1ts, m.bdator, m.bflag1 "
                                                             "FROM testa t JOIN movimenti m ON m.bannoc = t.Anno AND m.bnumer = t.Numero"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toString().left(10), QStringLiteral("2026-03-07"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("ALIMENTARI BIANCHI").leftJustified(35));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("I"));
    EXPECT_TRUE(q.value(4).isNull());
    EXPECT_EQ(q.value(5).toString().left(10), QStringLiteral("2026-03-07"));
    EXPECT_TRUE(q.value(6).isNull());
    EXPECT_FALSE(q.next());
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 1);
    EXPECT_EQ(M().numero_ord, 1);
    EXPECT_EQ(M().riga_ord, 1);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("ord02")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("trxhoney")));
}

// The number proposed at the load is taken by another window before the import writes: the order gets
// the next free number, and the other order is left as it was.
TEST(ProfileWindows, ANumberTakenMeanwhileIsNeverMergedInto) {
    Ambiente a;
    articoli();
    a.t.writeFile(QStringLiteral("c:\\kvordini\\ordini.txt"), QByteArray("8001234567890").leftJustified(17, ' ') + "00001\r\n");
    trxpdtxxx* w = apro("trxhoney2");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(casella(w, "numerow")->text(), QStringLiteral("1"));
    tt::testa(a.anno(), 1, QStringLiteral("T"));
    ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns, articoli, quantita) VALUES (?, 1, 1, 5, 9)"),
                               {a.anno()}));
    w->Command1_Click();
    EXPECT_TRUE(a.t.dialogs().messages.isEmpty()) << a.t.dialogs().lastText().toStdString();
    EXPECT_EQ(tt::righe(a.anno(), 1), QStringList{QStringLiteral("1 5 9 0 0 []")});
    EXPECT_EQ(tt::righe(a.anno(), 2), QStringList{QStringLiteral("1 777 1 6 12 [8001234567890]")});
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa WHERE Numero = 1 AND fl3ts = 'T'")), 1);
    EXPECT_EQ(M().numero_ord, 2);
}

// A folder's listing gives the file: the first ordinary file by name, hidden files and folders left out;
// one import takes one file, the next opening the next.
TEST(ProfileWindows, TheFirstFileOfTheListingIsImportedAndOnlyIt) {
    Ambiente a;
    articoli();
    a.t.writeFile(QStringLiteral("c:\\sorvel\\COE0002.TXT"), tipo('2', "8001234567890"));
    a.t.writeFile(QStringLiteral("c:\\sorvel\\coe0001.dat"), tipo('2', "8001234567890") + tipo('2', "8001234567890"));
    a.t.writeFile(QStringLiteral("c:\\sorvel\\.coe0000"), tipo('2', "8001234567890"));
    ASSERT_TRUE(QDir().mkpath(a.t.real(QStringLiteral("c:\\sorvel\\coe0000.d"))));
    a.t.writeFile(QStringLiteral("c:\\sorvel\\ordine.txt"), "");

    trxpdtxxx* w = apro("trxdolphin");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(M().file_terminale, QStringLiteral("c:\\sorvel\\coe0001.dat"));
    w->Command1_Click();
    EXPECT_EQ(tt::righe(a.anno(), 1).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\sorvel\\coe0001.dat"))));
    EXPECT_TRUE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\sorvel\\COE0002.TXT"))));
    EXPECT_TRUE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\sorvel\\.coe0000"))));

    forms::unload(QStringLiteral("ord02"));
    w = apro("trxdolphin");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(M().file_terminale, QStringLiteral("c:\\sorvel\\COE0002.TXT"));
    w->Command1_Click();
    EXPECT_EQ(tt::righe(a.anno(), 2).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\sorvel\\COE0002.TXT"))));
}

// A file gone by the time the window loads: each window's message, and the window closes (the Allegro
// one too, rather than staying open with nothing to import).
TEST(ProfileWindows, AMissingFileGivesEachWindowsMessageAndClosesIt) {
    struct Caso {
        const char* finestra;
        const char* messaggio;
    };
    const Caso casi[] = {
        {"trxhoney",
         "File  c:\\users\\utente\\documents\\documenti su DEV42\\downloadscanning\\ordi.dat Dati Terminalino non esiste ..."},
        {"trxhoney2", "File  c:\\kvordini\\ordini.txt Dati Terminalino non esiste ..."},
        {"trxhoney3", "File  c:\\cloud\\ordini.txt Dati Terminalino non esiste ..."},
        {"tervallio", "File  c:\\pv\\batch\\dolphin7600\\salva\\*.* Dati Terminalino non esiste ..."},
        {"trxdolphin", "File Dati Terminalino non esiste ..."},
        {"trxallegro", " Attenzione !! File terminalino non esiste "},
        {"trxfalcon", "File Dati Terminalino non esiste ..."},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.finestra);
        Ambiente a;
        settings::setValue(QStringLiteral("honey/dispositivo"), QStringLiteral("DEV42"));
        // A folder where a file is looked for is no file.
        ASSERT_TRUE(QDir().mkpath(a.t.real(QStringLiteral("c:\\MC3000\\dati\\cartella.txt"))));
        EXPECT_EQ(apro(c.finestra), nullptr);
        EXPECT_FALSE(forms::isLoaded(QString::fromLatin1(c.finestra)));
        ASSERT_EQ(a.t.dialogs().messages.size(), 1);
        EXPECT_EQ(a.t.dialogs().messages[0].text, QString::fromLatin1(c.messaggio));
        EXPECT_EQ(a.t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    }
}

// The file is read when the import runs, by its path: what the terminal left since the load is taken,
// and a file that went away is reported with nothing written and the window still open.
TEST(ProfileWindows, TheFileIsReadWhenTheImportRuns) {
    Ambiente a;
    articoli();
    const QString file = QStringLiteral("c:\\pv\\batch\\dolphin7600\\salva\\0001.dat");
    a.t.writeFile(file, "");
    trxpdtxxx* w = apro("tervallio");
    ASSERT_NE(w, nullptr);
    a.t.writeFile(file, tipo('2', "8001234567890"));
    w->Command1_Click();
    EXPECT_EQ(tt::righe(a.anno(), 1), QStringList{QStringLiteral("1 777 1 6 12 [8001234567890]")});

    a.t.writeFile(file, tipo('2', "8001234567890"));
    w = apro("tervallio");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QFile::remove(a.t.real(file)));
    w->Command1_Click();
    ASSERT_EQ(a.t.dialogs().messages.size(), 1);
    EXPECT_EQ(a.t.dialogs().messages[0].icon, dialogs::Icon::Critical);
    EXPECT_TRUE(a.t.dialogs().messages[0].text.startsWith(QStringLiteral("ATTENZIONE !!!! L'ordine non è stato creato.")));
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 1);
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("tervallio")));
    EXPECT_FALSE(bottone(w, "Command1")->isHidden());
}

// A date or number message leaves the Falcon window open, with nothing written and the file in place.
TEST(ProfileWindows, FalconStaysOpenAfterADateOrNumberMessage) {
    Ambiente a;
    articoli();
    const QString file = QStringLiteral("c:\\KVTerminal\\ordini.txt");
    a.t.writeFile(file, "8001234567890 00000001   \r\n");
    trxpdtxxx* w = apro("trxfalcon");
    ASSERT_NE(w, nullptr);
    casella(w, "datorw")->setText(QString());
    w->Command1_Click();
    casella(w, "datorw")->setText(QStringLiteral("07/03/2026"));
    casella(w, "numerow")->setText(QStringLiteral("0"));
    w->Command1_Click();
    EXPECT_EQ(a.t.dialogs().texts(), (QStringList{QStringLiteral(" Attenzione !!     Devi Inserire la data dell' Ordine "),
                                                  QStringLiteral(" Attenzione !!     Devi Inserire il numero dell' Ordine ")}));
    EXPECT_TRUE(forms::isLoaded(QStringLiteral("trxfalcon")));
    EXPECT_FALSE(forms::isLoaded(QStringLiteral("ord02")));
    EXPECT_FALSE(bottone(w, "Command1")->isHidden());
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 0);
    EXPECT_TRUE(QFileInfo::exists(a.t.real(file)));
}

// The bar: a whole step per line of the file, lines of another type weighing without moving it; one per
// Allegro line taken; never past its end.
TEST(ProfileWindows, TheBarOfEachManner) {
    Ambiente a;
    articoli();
    struct Caso {
        const terminali::Profilo& profilo;
        const char* file;
        QByteArray dati;
        qint64 fine;
    };
    const QByteArray allegroUno = QByteArray(23, ' ') + "8001234567890       000001\r\n";
    const QByteArray allegroZero = QByteArray(23, ' ') + "8001234567890       000000\r\n";
    const Caso casi[] = {
        {terminali::dolphin(), "c:\\sorvel\\coe.txt", (tipo('2', "8001234567890") + tipo('1', "")).repeated(5), 500},
        {terminali::honey2(), "c:\\kvordini\\ordini.txt", QByteArray("8001234567890    00001\r\n").repeated(3), 999},
        {terminali::allegro(), "c:\\MC3000\\dati\\a.txt", allegroUno.repeated(600) + allegroZero.repeated(400), 600},
        {terminali::allegro(), "c:\\MC3000\\dati\\a.txt", allegroUno.repeated(1300), 1200},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.file);
        a.t.writeFile(QString::fromLatin1(c.file), c.dati);
        Barra barra;
        const terminali::Esito e = importo(c.profilo, QString::fromLatin1(c.file), &barra);
        ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
        ASSERT_FALSE(barra.posizioni.isEmpty());
        EXPECT_EQ(barra.posizioni.last(), c.fine);
        EXPECT_LE(*std::max_element(barra.posizioni.cbegin(), barra.posizioni.cend()), 1200);
    }
}

// Files past 32,767 lines are read whole: line numbers and counts do not wrap.
TEST(ProfileWindows, FilesPastThirtyTwoThousandLines) {
    Ambiente a;
    articoli();
    const QString file = QStringLiteral("c:\\sorvel\\coe.txt");
    a.t.writeFile(file, tipo('1', "TESTATA").repeated(40000) + tipo('2', "8001234567890").repeated(3) + tipo('2', "8009999999999"));
    const terminali::Esito e = importo(terminali::dolphin(), file);
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    EXPECT_EQ(e.report.rowsWritten, 3);
    EXPECT_EQ(e.righeUltimo, 3);
    ASSERT_EQ(e.nonTrovati.size(), 1);
    EXPECT_EQ(e.nonTrovati[0].riga, 40004);
    EXPECT_FALSE(QFileInfo::exists(a.t.real(file)));
}

// The printed list as the PDF reads: the text line and, under the bars, the digits of the EAN-8 the key
// of five zeros makes with its fresh check digit.
TEST(ProfileWindows, TheListOfArticlesNotFoundReadsInItsPdf) {
    Ambiente a;
    articoli();
    ASSERT_TRUE(settings::setValue(QStringLiteral("stampa/apri_pdf"), false));
    printer::current().setMode(printer::Printer::Mode::Pdf);
    a.t.writeFile(QStringLiteral("c:\\cloud\\ordini.txt"),
                  QByteArray("     80012345    00004\r\n") + QByteArray("8007777777777    00012\r\n"));
    trxpdtxxx* w = apro("trxhoney3");
    ASSERT_NE(w, nullptr);
    w->Command1_Click();
    const QString path = printer::current().lastPdfPath();
    ASSERT_FALSE(path.isEmpty());
    // The layout spreads the fixed-width text; what is printed, in order, is the same.
    const QString testo = pdfText(path).simplified();
    EXPECT_EQ(testo, QStringLiteral("Articolo non Trovato !!!!!!! ->> 000004 8001 2344 Articolo non Trovato !!!!!!! ->> 000012 "
                                    "8 007777 777779"));
}
