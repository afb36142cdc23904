// Every terminal model as a row: its file, the order lines it makes and the records it prints as not
// found. A new model is a new row.
#include "platform/codec.h"
#include "platform/drive.h"
#include "platform/settings.h"
#include "support/refused.h"
#include "terminals/forms/trxpdtxxx.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"
#include "terminals_support.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <optional>

using tt::Ambiente;
using tt::barcodes;
using tt::barre13;
using tt::barre8;
using tt::riga;

namespace {

// Articles the rows look for.
void articoli() {
    tt::articolo(456, QStringLiteral("CODICE BREVE"), 12, 1.0, 4);
    tt::ean(QStringLiteral("8000000004562"), 456);
    tt::articolo(123456, QStringLiteral("PESO VARIABILE"), 1, 5.0, 10);  // in-store "2123456x"
    tt::articolo(123456789, QStringLiteral("DIECI CIFRE"), 2, 1.5, 10);
    tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22);
    tt::ean(QStringLiteral("8001234567890"), 777);
    tt::ean(QStringLiteral("8009999999991"), 888);  // its article is missing
    tt::ean(QStringLiteral("0001234567891"), 777);
    tt::ean(QStringLiteral("0000050012345"), 888);  // an EAN-8 whose article is missing
}

// A PDT 3100 record: code field in 18-30 ("Tipo Vosk"), quantity in 31-36.
QByteArray vosk(const char* codice, const char* quantita) {
    return QByteArray(17, ' ') + QByteArray(codice).leftJustified(13, ' ') + QByteArray(quantita) + "\r\n";
}

// A Honeywell record: the code in 1-13, the quantity of five columns from the given column.
QByteArray honey(const char* codice, const char* quantita, int colonna) {
    return QByteArray(codice).leftJustified(colonna - 1, ' ') + QByteArray(quantita) + "\r\n";
}

// An Allegro line: 23 columns before the code, the code in 24-36, 7 columns, the quantity in 44-49 and what
// follows it.
QByteArray allegro(const char* codice, const char* quantita, const char* dopo = "") {
    return QByteArray(23, '#') + QByteArray(codice) + QByteArray(7, '#') + QByteArray(quantita) + QByteArray(dopo) + "\r\n";
}

// A PSC Falcon record of 25 columns: code 1-13, quantity 15-22.
QByteArray falcon(const char* codice, const char* quantita) {
    return QByteArray(codice).leftJustified(13, ' ') + "#" + QByteArray(quantita) + "###\r\n";
}

QString nonTrovato(const char* quantita) { return QStringLiteral("Articolo non Trovato !!!!!!!  ->>  ") + QString::fromLatin1(quantita); }

struct Modello {
    const char* caso;
    const char* finestra;
    const char* file;
    QByteArray dati;
    int stampaNonTrov = 0;
    std::function<void(QWidget*)> scelta;  // what the user chooses in the window before the import
    QStringList righe;                     // "bns articoli quantita colli totrig [eanrig]"
    bool stampa = true;                    // a print of the records not found is made
    QStringList testi;
    QStringList barre;
    QStringList messaggi{};                // what the window tells the user
    std::function<void()> prima = {};  // settings and tables before the window opens
    bool cancellato = true;            // the file read is gone afterwards
    std::optional<QStringList> registro = {};  // the not-found log, for the models that keep one
};

// The one message of an import that took no line of its file: no order, the file kept; then the records
// refused, when there were more than the one it names.
QStringList nessunaRiga(const char* file, const QString& perche, const QStringList& scartate = {}) {
    return {QStringLiteral("ATTENZIONE !!!! L'ordine non è stato creato.\nNessuna riga del file %1 è stata acquisita: %2. Il file non è "
                           "stato cancellato.")
                .arg(QLatin1String(file), perche) +
            (scartate.isEmpty() ? QString() : QLatin1Char('\n') + scartate.join(QLatin1Char('\n')))};
}

const QByteArray kTesta6100(104, 'H');


QString freccia(const char* codice) { return QStringLiteral("Articolo non Trovato !!!!!!!  ->>") + QString::fromLatin1(codice); }

// The METEOR windows read the file the main window chose.
std::function<void()> meteor(const char* file, int32_t codiceFat = 0) {
    return [file, codiceFat] {
        M().file_meteor = QString::fromLatin1(file);
        M().codice_fat = codiceFat;
        tt::articolo(123, QStringLiteral("CODICE METEOR"), 2, 3.0, 10);
        tt::ean(QStringLiteral("8000000001230"), 123);
        tt::articolo(1234567891, QStringLiteral("CODICE INTERNO"), 4, 1.0, 10);
        tt::ean(QStringLiteral("8005555555550"), 1234567891);
        tt::articolo(100023, QStringLiteral("SEI CIFRE"), 1, 2.0, 10);
        tt::ean(QStringLiteral("8000001000231"), 100023);
        tt::articolo(1000234, QStringLiteral("SETTE CIFRE"), 3, 1.0, 4);
        tt::ean(QStringLiteral("8000010002340"), 1000234);
        tt::ean(QStringLiteral("0000007654321"), 456);
    };
}

// The other store program's codean, with the description of a code the outlet's codean lacks.
void calve() {
    mdb::Table codean;
    codean.name = QStringLiteral("CODEAN");
    codean.columns = {QStringLiteral("eanare"), QStringLiteral("desart")};
    codean.rows.push_back({QStringLiteral("8007777777777"), QStringLiteral("BISCOTTI ALTRO")});
    tt::altroProgramma(QStringLiteral("C:\\programmi\\calve\\dati.mdb"), {codean});
}

// EAN-8 and short codes the Cipherlab and Datalogic rows find, and the outlet the Telxon file is named by.
void eanOtto() { tt::ean(QStringLiteral("0000080012345"), 456); }
void telxon() {
    ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("INSERT INTO clienti (codcliente, dsccliente, codfat) VALUES (1, 'BOTTEGA', '809')")));
    ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("UPDATE articolo SET ea1art = '8000000004562' WHERE codart = 456")));
    // An article 99999 must not take the codes nobody knows.
    tt::articolo(99999, QStringLiteral("NOVE NOVE"), 1, 9.0, 22);
}

const QList<Modello>& modelli() {
    static const QList<Modello> righe = {
        // Short codes, in-store codes, ten-digit article codes and whole EANs; 12345 and 4444 are short
        // codes whose article is missing, 8009999999991 an EAN whose article is missing: all printed
        // with their barcodes.
        {"PDT 3100 Vosk", "trxpdt3100", "c:\\PDT3100\\dati.txt",
         vosk("456", "000003") + vosk("21234565", "000002") + vosk("1234567891", "000001") + vosk("8001234567890", "000012")
             + vosk("12345", "000004") + vosk("8009999999991", "000001") + vosk("4444", "000007"),
         0, [](QWidget* w) { w->findChild<QRadioButton*>(QStringLiteral("vosk"))->setChecked(true); },
         {QStringLiteral("1 456 3 36 36 [8000000004562]"), QStringLiteral("2 123456 2 2 10 [             ]"),
          QStringLiteral("3 123456789 1 2 3 [             ]"), QStringLiteral("4 777 12 72 144 [8001234567890]")},
         true, {nonTrovato("000004"), nonTrovato("000001"), nonTrovato("000007")},
         {barre13(QStringLiteral("000000001234")), barre13(QStringLiteral("800999999999")), barre13(QStringLiteral("000000000444"))}},
        // Thirteen digits not in codean, "Tipo Quem" (code in 20-32): no rule places it, so it is printed
        // as text unless the outlet asks for barcodes.
        // A file of codes the articles lack makes no order: the list is printed all the same, and the file
        // stays.
        {"PDT 3100 Quem, code as text", "trxpdt3100", "c:\\PDT3100\\dati.txt", QByteArray(19, ' ') + "8007777777777000002\r\n", 0, {}, {},
         true, {nonTrovato("000002"), QStringLiteral("  8007777777777")}, {},
         nessunaRiga("c:\\PDT3100\\dati.txt", QStringLiteral("1 codice non trovato in archivio")), {}, false},
        {"PDT 3100 Quem, barcodes asked", "trxpdt3100", "c:\\PDT3100\\dati.txt", QByteArray(19, ' ') + "8007777777777000002\r\n", 1, {},
         {}, true, {nonTrovato("000002")}, {barre13(QStringLiteral("800777777777"))},
         nessunaRiga("c:\\PDT3100\\dati.txt", QStringLiteral("1 codice non trovato in archivio")), {}, false},
        // Ten digits have no rule here and are sought as an EAN; a code that begins with a blank is not
        // zero-filled, and an empty line is a code of blanks: both printed without a barcode.
        {"PDT 3100 HY", "trxpdt3100HY", "c:\\PDT3100\\dati.txt", vosk("1234567891", "000005") + vosk(" 1234567", "000001") + "\r\n", 0,
         {}, {QStringLiteral("1 777 5 30 60 [0001234567891]")}, true, {nonTrovato("000001"), nonTrovato("000000")},
         {QString(), QString()}},
        // Records of 22 characters from column 105; quantities 0 are skipped.
        {"PDT 6100", "trxpdt6100", "c:\\sorvel\\filedati.001",
         kTesta6100 + "8001234567890" + "0000012" + "XX" + "8000000000017" + "0000000" + "YY" + "8005555555555" + "0000002" + "ZZ\r\n"
             + kTesta6100.left(80) + "\r\n",
         0, {}, {QStringLiteral("1 777 12 72 144 [8001234567890]")}, true, {nonTrovato("000002")},
         {barre13(QStringLiteral("800555555555"))}},
        {"PDT 6100, every quantity 0", "trxpdt6100", "c:\\sorvel\\filedati.001", kTesta6100 + "8001234567890" + "0000000" + "XX\r\n", 0,
         {}, {}, false, {}, {}, nessunaRiga("c:\\sorvel\\filedati.001", QStringLiteral("1 riga con quantità zero")), {}, false},
        // Printed only when the outlet asks; keys of five zeros print as EAN-8; a code no rule places is
        // printed only with a quantity; a found article with quantity 0 is written.
        {"PDT 630, no print", "trxpdt630", "c:\\archivio.txt",
         "456          3       \r\n80012345        2    \r\n8007777777777   0    \r\n12345           0    \r\n8001234567890   0    \r\n", 0,
         {}, {QStringLiteral("1 456 3 36 36 [8000000004562]"), QStringLiteral("2 777 0 0 0 [8001234567890]")}, false, {}, {}},
        {"PDT 630, print asked", "trxpdt630", "c:\\archivio.txt",
         "456          3       \r\n80012345        2    \r\n8007777777777   0    \r\n12345           0    \r\n8001234567890   0    \r\n", 1,
         {}, {QStringLiteral("1 456 3 36 36 [8000000004562]"), QStringLiteral("2 777 0 0 0 [8001234567890]")}, true,
         {nonTrovato("000002"), nonTrovato("000000")}, {barre8(QStringLiteral("8001234")), barre8(QStringLiteral("0001234"))}},
        // Short codes, in-store codes and EANs, quantities in 23-27. An EAN-8 that codean lacks prints as
        // EAN-8; an EAN-8 that codean holds for a missing article, a short code whose article is missing and
        // any other key print as EAN-13; a blank line is a code of blanks, printed without a barcode.
        {"HONEY", "trxhoney", "c:\\users\\utente\\documents\\documenti su DEV42\\downloadscanning\\ordi.dat",
         honey("456", "00003", 23) + honey("21234565", "00002", 23) + honey("8001234567890", "   12", 23)
             + honey("80012345", "00004", 23) + honey("50012345", "00001", 23) + honey("12345", "00005", 23) + "\r\n",
         0, {},
         {QStringLiteral("1 456 3 36 36 [8000000004562]"), QStringLiteral("2 123456 2 2 10 [             ]"),
          QStringLiteral("3 777 12 72 144 [8001234567890]")},
         true, {nonTrovato("000004"), nonTrovato("000001"), nonTrovato("000005"), nonTrovato("000000")},
         {barre8(QStringLiteral("8001234")), barre13(QStringLiteral("000005001234")), barre13(QStringLiteral("000000001234")),
          QString()}},
        // BHONEY's records end before HONEY's quantity begins: every one is refused, and nothing is taken.
        {"HONEY, a BHONEY file", "trxhoney", "c:\\users\\utente\\documents\\documenti su DEV42\\downloadscanning\\ordi.dat",
         honey("8001234567890", "00002", 18) + honey("456", "00007", 18), 0, {}, {}, false, {}, {},
         nessunaRiga("c:\\users\\utente\\documents\\documenti su DEV42\\downloadscanning\\ordi.dat",
                     QStringLiteral("2 righe scartate (la prima, riga 1, campo quantita: riga troppo corta (22 caratteri, ne servono almeno "
                                    "23))"),
                     {QStringLiteral("c:\\users\\utente\\documents\\documenti su DEV42\\downloadscanning\\ordi.dat, riga 1, campo "
                                     "quantita: riga troppo corta (22 caratteri, ne servono almeno 23)"),
                      QStringLiteral("c:\\users\\utente\\documents\\documenti su DEV42\\downloadscanning\\ordi.dat, riga 2, campo "
                                     "quantita: riga troppo corta (22 caratteri, ne servono almeno 23)")}),
         {}, false},
        // The quantity in 18-22: one where HONEY keeps it reads as 0.
        {"BHONEY", "trxhoney2", "c:\\kvordini\\ordini.txt",
         honey("8001234567890", "00002", 18) + honey("456", "00007", 23) + honey("8007777777777", "00001", 18), 0, {},
         {QStringLiteral("1 777 2 12 24 [8001234567890]"), QStringLiteral("2 456 0 0 0 [8000000004562]")}, true,
         {nonTrovato("000001")}, {barre13(QStringLiteral("800777777777"))}},
        // Codes read as numbers wherever they stand: never an article code, ten digits are an EAN; a code
        // that is no number, and a blank line, are records not found.
        {"HONEY3", "trxhoney3", "c:\\cloud\\ordini.txt",
         honey("     80012345", "00001", 18) + honey("8001234567890", "00003", 18) + honey("1234567891", "00001", 18)
             + honey("456", "00002", 18) + honey("12AB", "00002", 18) + "\r\n",
         0, {}, {QStringLiteral("1 777 3 18 36 [8001234567890]"), QStringLiteral("2 777 1 6 12 [0001234567891]")}, true,
         {nonTrovato("000001"), nonTrovato("000002"), nonTrovato("000002"), nonTrovato("000000")},
         {barre8(QStringLiteral("8001234")), barre8(QStringLiteral("0000045")), QString(), QString()}},
        // Article lines have "2" in column 1, one package each, never added up; the shared code rules;
        // every record not found prints as EAN-13.
        {"DOLPHIN", "trxdolphin", "c:\\sorvel\\COE0001.TXT",
         QByteArray("2456\r\n1TESTATA 8001234567890\r\n221234565\r\n28001234567890\r\n28001234567890   XYZ\r\n\r\n280012345\r\n"
                    " 8001234567890\r\n"),
         0, {},
         {QStringLiteral("1 456 1 12 12 [8000000004562]"), QStringLiteral("2 123456 1 1 5 [             ]"),
          QStringLiteral("3 777 1 6 12 [8001234567890]"), QStringLiteral("4 777 1 6 12 [8001234567890]")},
         true, {nonTrovato("000001")}, {barre13(QStringLiteral("000008001234"))}},
        // The code as read is the key: zero-filled it may print as EAN-8, with blanks it has no barcode, and
        // a key codean holds for a missing article prints as EAN-13 whatever its zeros.
        {"TERVA", "tervallio", "c:\\pv\\batch\\dolphin7600\\salva\\ordine.dat",
         QByteArray("28001234567890\r\n20000080012345\r\n280012345\r\n28009999999991\r\n20000050012345\r\n0TESTATA\r\n2456\r\n"), 0, {},
         {QStringLiteral("1 777 1 6 12 [8001234567890]")}, true,
         {nonTrovato("000001"), nonTrovato("000001"), nonTrovato("000001"), nonTrovato("000001"), nonTrovato("000001")},
         {barre8(QStringLiteral("8001234")), QString(), barre13(QStringLiteral("800999999999")), barre13(QStringLiteral("000005001234")),
          QString()}},
        // No article line at all: no order, nothing printed, the file kept.
        {"TERVA, no article line", "tervallio", "c:\\pv\\batch\\dolphin7600\\salva\\ordine.dat", "0TESTATA\r\n\r\n1456\r\n", 0, {}, {},
         false, {}, {},
         {QStringLiteral("ATTENZIONE !!!! L'ordine non è stato creato.\nIl file c:\\pv\\batch\\dolphin7600\\salva\\ordine.dat non contiene "
                         "righe da acquisire. Il file non è stato cancellato.")},
         {}, false},
        // Lines at their own length, quantity past column 40; quantities 0 and short lines are skipped;
        // codes read as numbers; every record not found prints as EAN-13.
        {"ALLEGRO", "trxallegro", "c:\\MC3000\\dati\\ordine.txt",
         allegro("8001234567890", "000012") + allegro("     80012345", "     0") + allegro("80012345     ", "    12")
             + allegro("   1234567891", "-3    ", "##########") + QByteArray(43, '#') + "\r\n" + allegro("ABCDEFGHIJKLM", "000002")
             + allegro("8009999999991", "1"),
         0, {}, {QStringLiteral("1 777 12 72 144 [8001234567890]"), QStringLiteral("2 777 -3 -18 -36 [0001234567891]")}, true,
         {nonTrovato("000012"), nonTrovato("000002"), nonTrovato("000001")},
         {barre13(QStringLiteral("000008001234")), QString(), barre13(QStringLiteral("800999999999"))}},
        // 25 columns, quantity in 15-22; records not found are printed only when the outlet asks, and the
        // user is told how many were left out when they are not.
        {"FALCON, no print", "trxfalcon", "c:\\KVTerminal\\ordini.txt",
         falcon("8001234567890", "      12") + falcon("456", "00000003") + falcon("80012345", "00000002") + falcon("4444", "00000001"), 0,
         {}, {QStringLiteral("1 777 12 72 144 [8001234567890]"), QStringLiteral("2 456 3 36 36 [8000000004562]")}, false, {}, {},
         {QStringLiteral("Attenzione !!! Nr. 2 righe del file hanno un articolo non trovato: non sono state inserite nell'ordine e, "
                         "come chiede l'impostazione del punto vendita, non sono state stampate.")}},
        {"FALCON, print asked", "trxfalcon", "c:\\KVTerminal\\ordini.txt",
         falcon("8001234567890", "      12") + falcon("456", "00000003") + falcon("80012345", "00000002") + falcon("4444", "00000001"), 1,
         {}, {QStringLiteral("1 777 12 72 144 [8001234567890]"), QStringLiteral("2 456 3 36 36 [8000000004562]")}, true,
         {nonTrovato("000002"), nonTrovato("000001")}, {barre13(QStringLiteral("000008001234")), barre13(QStringLiteral("000000000444"))}},
        // METEOR EACQ: a code beginning with "1" is an article code, the whole number its digits write
        // before the blanks (six, seven or ten of them), with its first EAN (one without an EAN is read as an
        // EAN, and so is one with a letter after its digits); an article not found still makes a line; only
        // an EAN that codean lacks is printed. The METEOR folder's EACQ files go.
        {"METEOR EACQ", "trxmetex", "c:\\meteor\\eacq.dat",
         riga({{1, "8001234567890"}, {36, "   12"}}) + riga({{1, "1234567891"}, {36, "    5"}}) + riga({{1, "1999999999"}, {36, "    2"}})
             + riga({{1, "8009999999991"}, {36, "    1"}}) + riga({{1, "7654321"}, {36, "00003"}})
             + riga({{1, "100023"}, {36, "    4"}}) + riga({{1, "1000234"}, {36, "    6"}}) + riga({{1, "100023A"}, {36, "    1"}}),
         0, {},
         {QStringLiteral("1 777 12 72 144 [8001234567890]"), QStringLiteral("2 1234567891 5 20 20 [8005555555550]"),
          QStringLiteral("3 999999 2 0 0 [0001999999999]"), QStringLiteral("4 999999 1 0 0 [8009999999991]"),
          QStringLiteral("5 456 3 36 36 [0000007654321]"), QStringLiteral("6 100023 4 4 8 [8000001000231]"),
          QStringLiteral("7 1000234 6 18 18 [8000010002340]"), QStringLiteral("8 999999 1 0 0 [000000100023A]")},
         true, {QStringLiteral("Articolo non trovato:  0001999999999"), QStringLiteral("Articolo non trovato:  000000100023A")}, {}, {},
         meteor("c:\\meteor\\eacq.dat")},
        // An article code whose only EAN is 0000000000000 has none: its code is read as an EAN, not found, and
        // printed as the record gave it, never as 0000000000000.
        {"METEOR EACQ, an article code whose only EAN is 0000000000000", "trxmetex", "c:\\meteor\\eacq.dat",
         riga({{1, "1000903"}, {36, "    2"}}), 0, {}, {QStringLiteral("1 999999 2 0 0 [0000001000903]")}, true,
         {QStringLiteral("Articolo non trovato:  0000001000903")}, {}, {},
         [] {
             meteor("c:\\meteor\\eacq.dat")();
             tt::articolo(1000903, QStringLiteral("TORRONE"), 1, 4.0, 10);
             tt::ean(QStringLiteral("0000000000000"), 1000903);
         }},
        // The outlet whose file belongs to another program reads it from drive C and leaves it there.
        {"METEOR EACQ, outlet 110917", "trxmetex", "C:\\acuclient\\eia\\dati.dat", riga({{1, "8001234567890"}, {36, "1"}}), 0, {},
         {QStringLiteral("1 777 1 6 12 [8001234567890]")}, false, {}, {}, {}, meteor("c:\\acuclient\\eia\\dati.dat", 110917), false},
        // METEOR dati1, code first: the article code, or the article of the EAN beside it; a short code is
        // zero-filled; a line whose article is missing keeps the code it carried.
        {"METEOR dati1", "trxmete2", "c:\\meteor\\dati1.dat",
         riga({{1, "000123"}, {7, "00003"}}) + riga({{1, "000456"}, {7, "00002"}, {12, "8001234567890"}})
             + riga({{1, "000999"}, {7, "00001"}, {12, "4321"}}) + riga({}),
         0, {},
         {QStringLiteral("1 123 3 6 18 [8000000001230]"), QStringLiteral("2 777 2 12 24 [8001234567890]"),
          QStringLiteral("3 999 1 0 0 [0000000004321]"), QStringLiteral("4 0 0 0 0 [             ]")},
         false, {}, {}, {}, meteor("c:\\meteor\\dati1.dat")},
        // Outlet 809 has the article layout: EAN first, quantity in 47-51, article code in 52-57.
        {"METEOR dati1, outlet 809", "trxmete2", "c:\\meteor\\dati1.dat",
         riga({{1, "8001234567890"}, {47, "00012"}, {52, "000123"}}) + riga({{47, "00003"}, {52, "000123"}})
             + riga({{1, "8007777777777"}, {47, "00001"}, {52, "000123"}}),
         0, {},
         {QStringLiteral("1 777 12 72 144 [8001234567890]"), QStringLiteral("2 123 3 6 18 [8000000001230]"),
          QStringLiteral("3 123 1 2 6 [8007777777777]")},
         false, {}, {}, {}, meteor("c:\\meteor\\dati1.dat", 809)},
        // Cipherlab 8000: code and quantity around a comma, an EAN-8 zero-filled; a code codean lacks is
        // printed with the other program's description, one whose article is missing without it.
        {"Cipherlab 8000", "trxc8000", "c:\\cipherlab\\dati.txt",
         "8001234567890,00012\r\n80012345,3\r\n8007777777777,2\r\n8009999999991,1\r\nsenza virgola\r\n", 0, {},
         {QStringLiteral("1 777 12 72 144 [8001234567890]"), QStringLiteral("2 456 3 36 36 [0000080012345]")}, true,
         {freccia("8007777777777 BISCOTTI ALTRO"), freccia("8009999999991"), freccia(" ")}, {}, {}, [] {
             eanOtto();
             calve();
         }},
        {"Cipherlab 8000, no other program", "trxc8000", "c:\\cipherlab\\dati.txt", "8007777777777,2\r\n", 0, {}, {}, true,
         {freccia("8007777777777 ")}, {}, nessunaRiga("c:\\cipherlab\\dati.txt", QStringLiteral("1 codice non trovato in archivio")), {},
         false},
        // Cipherlab 8001: "R" lines only; the code's first twelve digits are sought inside codean's EANs; a
        // code that is no number is not found.
        {"Cipherlab 8001", "trxc8001", "c:\\cipherlab\\8001\\prova.txt",
         riga({{1, "R8001234567899"}, {17, "  12"}}) + "HTESTATA\r\n" + riga({{1, "r8001234567890"}, {17, "   1"}})
             + riga({{1, "R12345678"}, {17, "   3"}}) + riga({{1, "R8007777777777"}, {17, "0001"}}) + riga({{1, "R12AB"}, {17, "   1"}}),
         0, {}, {QStringLiteral("1 777 12 72 144 [8001234567890]"), QStringLiteral("2 456 3 36 36 [0000012345670]")}, true,
         {freccia("8007777777777"), freccia("12AB         ")}, {}, {}, [] { tt::ean(QStringLiteral("0000012345670"), 456); }},
        // A code of zeros, the twelve digits sought for it zeros alone, finds no EAN, though 0000000000001
        // holds them: each is printed, as any code not found.
        {"Cipherlab 8001, codes of zeros", "trxc8001", "c:\\cipherlab\\8001\\prova.txt",
         riga({{1, "R0"}, {17, "   2"}}) + riga({{1, "R000000000000"}, {17, "   1"}}) + riga({{1, "R 00"}, {17, "   1"}})
             + riga({{1, "R8001234567899"}, {17, "   3"}}),
         0, {}, {QStringLiteral("1 777 3 18 36 [8001234567890]")}, true,
         {freccia("0000000000000"), freccia("0000000000000"), freccia("0000000000000")}, {}, {},
         [] { tt::ean(QStringLiteral("0000000000001"), 456); }},
        // velira: whole EANs, short article codes, in-store codes; a quantity of 0 or blank is 1.
        {"velira", "velira", "c:\\ordini\\ordine.txt",
         riga({{1, "8001234567890"}, {14, "   5 "}}) + riga({{1, "456"}}) + riga({{1, "21234565"}, {14, "  2.5"}})
             + riga({{1, "12345"}, {14, "    2"}}) + riga({{1, "8009999999991"}, {14, "    1"}}),
         0, {},
         {QStringLiteral("1 777 5 30 60 [8001234567890]"), QStringLiteral("2 456 1 12 12 [8000000004562]"),
          QStringLiteral("3 123456 2.5 2.5 12.5 [             ]")},
         true, {freccia("0000000012345"), freccia("8009999999991")}, {}},
        // Datalogic 764: fields found by their "|"; an EAN-8 is zero-filled like any short code; a line
        // without a quantity is one package.
        {"Datalogic 764", "trxdl764", "c:\\zidozoza\\dati.dat",
         riga({{16, "8001234567890"}, {30, "12"}, {32, "|"}}) + riga({{16, "80012345"}, {24, "|"}})
             + riga({{18, "|"}, {19, "8001234567890"}, {51, "|"}, {52, "00004"}})
             + riga({{16, "00012345"}, {24, "|"}, {30, "0"}, {31, "|"}}),
         0, {},
         {QStringLiteral("1 777 12 72 144 [8001234567890]"), QStringLiteral("2 456 1 12 12 [0000080012345]"),
          QStringLiteral("3 777 4 24 48 [8001234567890]")},
         true, {freccia("0000000012345")}, {}, {}, eanOtto},
        // Datalogic WCE: seven characters (column 8 blank) or twelve, sought literally inside codean's EANs.
        {"Datalogic WCE", "trxwce", "c:\\term\\movim.txt",
         riga({{1, "1234567"}, {21, "    12"}}) + riga({{1, "800123456789"}, {21, "3"}}) + riga({{1, "1_34567"}, {21, "1"}}) + riga({}),
         0, {}, {QStringLiteral("1 777 12 72 144 [8001234567890]"), QStringLiteral("2 777 3 18 36 [8001234567890]")}, true,
         {freccia("1_34567"), freccia("       ")}, {}},
        // Zeros alone, of seven characters or twelve, are no code: every EAN of an article holds the seven.
        {"Datalogic WCE, codes of zeros", "trxwce", "c:\\term\\movim.txt",
         riga({{1, "0000000"}, {21, "2"}}) + riga({{1, "000000000000"}, {21, "1"}}) + riga({{1, "1234567"}, {21, "3"}}), 0, {},
         {QStringLiteral("1 777 3 18 36 [8001234567890]")}, true, {freccia("0000000"), freccia("000000000000")}, {}},
        // Telxon: every record is a line, the ones not found under 999999 and in the not-found log; an
        // internal code takes its article's main EAN; the file stays.
        {"Telxon", "Trxtelex", "c:\\00809.DAT",
         riga({{1, "8001234567890"}, {14, "  12"}}) + riga({{1, "0000000000456"}, {14, "   3"}})
             + riga({{1, "8009999999991"}, {14, "   1"}}) + riga({{1, "12      00123"}, {14, "   1"}}),
         0, {},
         {QStringLiteral("1 777 12 72 144 [8001234567890]"), QStringLiteral("2 456 3 36 36 [8000000004562]"),
          QStringLiteral("3 999999 1 0 0 [8009999999991]"), QStringLiteral("4 999999 1 0 0 [12      00123]")},
         false, {}, {}, {}, telxon, false, QStringList{QStringLiteral("8009999999991   1"), QStringLiteral("12      00123   1")}},
        // A record not found is a line of its own: only a file of records refused takes nothing. Its file is
        // never deleted.
        {"Telxon, every record cut", "Trxtelex", "c:\\00809.DAT", "8001234567890\r\n", 0, {}, {}, false, {}, {},
         {QStringLiteral("ATTENZIONE !!!! L'ordine non è stato creato.\nNessuna riga del file 00809.DAT è stata acquisita: 1 riga scartata "
                         "(riga 1, campo quantita: riga troppo corta (13 caratteri, ne servono almeno 14)).")},
         telxon, false},
    };
    return righe;
}

}  // namespace

TEST(TerminalModels, EachModelsFileBecomesItsOrderAndItsPrint) {
    for (const Modello& c : modelli()) {
        SCOPED_TRACE(c.caso);
        Ambiente a;
        articoli();
        settings::setValue(QStringLiteral("honey/dispositivo"), QStringLiteral("DEV42"));
        M().stampa_non_trov = int16_t(c.stampaNonTrov);
        const QString file = QString::fromLatin1(c.file);
        a.t.writeFile(file, c.dati);
        if (c.prima)
            c.prima();
        QWidget* w = forms::show(QString::fromLatin1(c.finestra));
        ASSERT_NE(w, nullptr);
        if (c.scelta)
            c.scelta(w);
        w->findChild<QLineEdit*>(QStringLiteral("datorw"))->setText(QStringLiteral("07/03/2026"));
        w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();

        EXPECT_EQ(a.t.dialogs().texts(), c.messaggi);
        EXPECT_EQ(tt::righe(a.anno(), 1), c.righe);
        EXPECT_NE(QFileInfo::exists(a.t.real(file)), c.cancellato);
        if (c.registro) {
            EXPECT_EQ(tt::registro(a.t), *c.registro);
        }
        // A file that gives no line makes no order: the window stays, ready to take it again.
        const bool ordine = !c.righe.isEmpty();
        EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa")), ordine ? 1 : 0);
        EXPECT_EQ(forms::isLoaded(QStringLiteral("ord02")), ordine);
        EXPECT_EQ(forms::isLoaded(QString::fromLatin1(c.finestra)), !ordine);
        if (!ordine) {
            EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("Command1"))->isHidden());
            EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("ProgressBar1"))->isHidden());
        }
        const QList<printer::Document>& stampe = printer::current().recorded();
        if (!c.stampa) {
            EXPECT_TRUE(stampe.isEmpty());
            EXPECT_FALSE(printer::current().started());
            continue;
        }
        ASSERT_EQ(stampe.size(), 1);
        EXPECT_EQ(stampe[0].texts(), c.testi);
        EXPECT_EQ(barcodes(stampe[0]), c.barre);
    }
}

// What the windows show, and what the PDT family leaves out of the order that the free-text frame writes.
TEST(TerminalModels, CaptionsAndThePdtOrdersChoices) {
    struct Finestra {
        const char* nome;
        const char* titolo;
        const char* etichetta;
    };
    const Finestra finestre[] = {
        {"trxpdtxxx", "Trasferimento Dati ", "Programma di acquisizione Dati da terminalino"},
        {"trxpdt3100", "Trasferimento Dati da PDT3100", "Programma di acquisizione Dati da terminalino SYMBOL  PDT3100"},
        {"trxpdt3100HY", "Trasferimento Dati da PDT3100",
         "Programma di acquisizione Dati da terminalino SYMBOL  PDT3100  con Hyperterminal"},
        // The caption is the PDT 3100's, as the users have always seen it.
        {"trxpdt6100", "Trasferimento Dati da PDT3100", "Programma di acquisizione Dati da terminalino SYMBOL  PDT6100"},
        {"trxpdt630", "Trasferimento Dati da PDT630", "Programma di acquisizione Dati da terminalino GENERAL CODE  PDT630"},
    };
    for (const Finestra& f : finestre) {
        SCOPED_TRACE(f.nome);
        Ambiente a;
        a.t.writeFile(QStringLiteral("c:\\PDT3100\\dati.txt"), "");
        a.t.writeFile(QStringLiteral("c:\\sorvel\\ordine.txt"), "");
        a.t.writeFile(QStringLiteral("c:\\sorvel\\filedati.001"), "");
        a.t.writeFile(QStringLiteral("c:\\archivio.txt"), "");
        QWidget* w = forms::show(QString::fromLatin1(f.nome));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QString::fromLatin1(f.titolo));
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("Label3"))->text(), QString::fromLatin1(f.etichetta));
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("desclw"))->text(), QStringLiteral("ZORNIA SNC").leftJustified(35));
    }

    // The PDT windows write no order type, no article type, and date the lines as typed.
    Ambiente a;
    articoli();
    a.t.writeFile(QStringLiteral("c:\\PDT3100\\dati.txt"), vosk("8001234567890", "000001"));
    auto* w = qobject_cast<trxpdtxxx*>(forms::show(QStringLiteral("trxpdt3100HY")));
    ASSERT_NE(w, nullptr);
    w->findChild<QLineEdit*>(QStringLiteral("datorw"))->setText(QStringLiteral("07/03/2026"));
    w->Command1_Click();
    QSqlQuery q = database::select(tt::db(), QStringLiteral("SELECT t.fl1ts, m.bdator, m.bflag1 FROM testa t JOIN movimenti m "
                                                             "ON m.bannoc = t.Anno AND m.bnumer = t.Numero"));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(0).isNull());
    EXPECT_EQ(q.value(1).toString().left(10), QStringLiteral("2026-03-07"));
    EXPECT_TRUE(q.value(2).isNull());
}

namespace {

// The models whose "Ultimo ordine" adds the file to the last order of the year, each with its own append.
struct Aggiunta {
    const char* caso;
    const char* finestra;
    const char* file;
    QByteArray dati;
    std::function<void()> prima;
    QList<QVariantList> ordine;  // the last order's lines: bns, articoli, eanrig, imballo, prezzo, quantita[, descrizione]
    QStringList righe;           // "bns articoli quantita colli totrig [eanrig]" afterwards
    QStringList testi;           // printed
    std::optional<QStringList> registro;
    QStringList messaggi{};      // what the window tells the user: an append that adds nothing says why
};

QString record(const QByteArray& riga) { return QString::fromLatin1(riga.chopped(2)); }
QString record(const QByteArray& riga, int larghezza) { return record(riga).leftJustified(larghezza); }

const QByteArray kEacqTrovato = riga({{1, "8001234567890"}, {36, "    2"}});
const QByteArray kEacqSconosciuto = riga({{1, "8007777777777"}, {36, "    1"}});
const QByteArray kEacqSenzaArticolo = riga({{1, "8009999999991"}, {36, "    3"}});
const QByteArray kDati1Senza1 = riga({{1, "000997"}, {7, "00001"}});
const QByteArray kDati1Senza2 = riga({{1, "000998"}, {7, "00002"}});
const QByteArray kEacqNessuno3 = riga({{1, "0000000000000"}, {36, "    3"}});
const QByteArray kEacqNessuno1 = riga({{1, "0000000000000"}, {36, "    1"}});

// PASTA has no EAN: ordered by its code, its line carries 0000000000000. The price-list update gave the codean
// row of 0000000000000 to CARAMELLE, the first article that carries it, and CARAMELLE has no other.
void senzaEan() {
    tt::articolo(901, QStringLiteral("PASTA"), 1, 19.2, 10);
    tt::articolo(902, QStringLiteral("CARAMELLE"), 1, 1.5, 10);
    tt::ean(QStringLiteral("0000000000000"), 902);
}
const QString kNessunEan = QStringLiteral("0000000000000");
// The line an earlier append wrote for a code not found.
const QString kRigaNonTrovato = QStringLiteral("Articolo non Trovato !!!!!!!").leftJustified(35);

const QList<Aggiunta>& aggiunte() {
    static const QList<Aggiunta> righe = {
        // The common append: merged by EAN into the order's line, new lines after the highest; an EAN
        // that codean lacks is printed; both records not found go to the log.
        {"METEOR EACQ", "trxmetex", "c:\\meteor\\eacq.dat",
         kEacqTrovato + kEacqSconosciuto + kEacqSenzaArticolo + riga({{1, "8001234567890"}, {36, "    1"}}),
         meteor("c:\\meteor\\eacq.dat"), {{7, 777, QStringLiteral("8001234567890"), 4, 1.5, 1}},
         {QStringLiteral("7 777 4 16 24 [8001234567890]"), QStringLiteral("8 999999 1 0 0 [8007777777777]"),
          QStringLiteral("9 999999 3 0 0 [8009999999991]")},
         {QStringLiteral("Articolo non trovato:  8007777777777")},
         QStringList{record(kEacqSconosciuto, 40), record(kEacqSenzaArticolo, 40)}},
        // The dati1 append finds articles by their code alone (the EAN field is not read) and merges by
        // the article's EAN; articles without one stay lines of their own.
        {"METEOR dati1", "trxmete2", "c:\\meteor\\dati1.dat",
         riga({{1, "000123"}, {7, "00002"}}) + riga({{1, "000123"}, {7, "00001"}, {12, "8001234567890"}}) + kDati1Senza1 + kDati1Senza2,
         meteor("c:\\meteor\\dati1.dat"), {{3, 123, QStringLiteral("8000000001230"), 2, 3.0, 1}},
         {QStringLiteral("3 123 4 8 24 [8000000001230]"), QStringLiteral("4 999999 1 0 0 [             ]"),
          QStringLiteral("5 999999 2 0 0 [             ]")},
         {}, QStringList{record(kDati1Senza1, 57), record(kDati1Senza2, 57)}},
        // The Cipherlab 8000 append looks for the EAN that holds the code, literally; a record without a
        // code is not found, and lines not found are never merged; each is printed as read.
        {"Cipherlab 8000", "trxc8000", "c:\\cipherlab\\dati.txt", "1234567890,2\r\nsenza virgola\r\n5555555,1\r\n%,1\r\n", {},
         {{2, 777, QStringLiteral("8001234567890"), 4, 1.5, 1}},
         {QStringLiteral("2 777 3 12 18 [8001234567890]"), QStringLiteral("3 999999 0 0 0 [             ]"),
          QStringLiteral("4 999999 1 0 0 [             ]"), QStringLiteral("5 999999 1 0 0 [             ]")},
         {QStringLiteral("senza virgola").leftJustified(40) + QStringLiteral(" Articolo non Trovato "),
          QStringLiteral("5555555,1").leftJustified(40) + QStringLiteral(" Articolo non Trovato "),
          QStringLiteral("%,1").leftJustified(40) + QStringLiteral(" Articolo non Trovato ")},
         std::nullopt},
        // Zeros alone, blanks around them or not, are in nearly every EAN and name no article: each such
        // record is a line not found of its own, printed as read, never added to the line of the article
        // whose EAN holds them. 601 stands inside 8000000000601 only: its record joins 601's line.
        {"Cipherlab 8000, codes of zeros", "trxc8000", "c:\\cipherlab\\dati.txt",
         "0,4\r\n00,1\r\n0000000,1\r\n000000000,1\r\n 00 ,1\r\n00000000,1\r\n601,2\r\n",
         [] {
             tt::articolo(601, QStringLiteral("BISCOTTI"), 6, 2.0, 10);
             tt::ean(QStringLiteral("8000000000601"), 601);
         },
         {{2, 601, QStringLiteral("8000000000601"), 6, 2.0, 1}},
         {QStringLiteral("2 601 3 18 36 [8000000000601]"), QStringLiteral("3 999999 4 0 0 [             ]"),
          QStringLiteral("4 999999 1 0 0 [             ]"), QStringLiteral("5 999999 1 0 0 [             ]"),
          QStringLiteral("6 999999 1 0 0 [             ]"), QStringLiteral("7 999999 1 0 0 [             ]"),
          QStringLiteral("8 999999 1 0 0 [             ]")},
         {QStringLiteral("0,4").leftJustified(40) + QStringLiteral(" Articolo non Trovato "),
          QStringLiteral("00,1").leftJustified(40) + QStringLiteral(" Articolo non Trovato "),
          QStringLiteral("0000000,1").leftJustified(40) + QStringLiteral(" Articolo non Trovato "),
          QStringLiteral("000000000,1").leftJustified(40) + QStringLiteral(" Articolo non Trovato "),
          QStringLiteral(" 00 ,1").leftJustified(40) + QStringLiteral(" Articolo non Trovato "),
          QStringLiteral("00000000,1").leftJustified(40) + QStringLiteral(" Articolo non Trovato ")},
         std::nullopt},
        // A quantity joins only a line of its own article. 0000000000000 names none: its records are a code
        // not found, printed and logged, in a line of their own, never PASTA's, whose line has no EAN. The
        // EAN's records go to a line of their own article, neither to the line an earlier append wrote for
        // the EAN when codean lacked it nor to the article's line without an EAN.
        {"METEOR EACQ, codes that name no article", "trxmetex", "c:\\meteor\\eacq.dat",
         kEacqNessuno3 + kEacqTrovato + kEacqNessuno1 + riga({{1, "8001234567890"}, {36, "    1"}}),
         [] {
             meteor("c:\\meteor\\eacq.dat")();
             senzaEan();
         },
         {{7, 901, kNessunEan, 1, 19.2, 2},
          {8, 999999, QStringLiteral("8001234567890"), 0, 0, 1, kRigaNonTrovato},
          {9, 777, kNessunEan, 6, 2.0, 1}},
         {QStringLiteral("7 901 2 2 38.4 [0000000000000]"), QStringLiteral("8 999999 1 0 0 [8001234567890]"),
          QStringLiteral("9 777 1 6 12 [0000000000000]"), QStringLiteral("10 999999 4 0 0 [0000000000000]"),
          QStringLiteral("11 777 3 18 36 [8001234567890]")},
         {QStringLiteral("Articolo non trovato:  0000000000000"), QStringLiteral("Articolo non trovato:  0000000000000")},
         QStringList{record(kEacqNessuno3, 40), record(kEacqNessuno1, 40)}},
        // CARAMELLE's first EAN is 0000000000000, which is none: its records make a line of CARAMELLE, never
        // PASTA's; PASTA's own record, of an article without an EAN, a line of its own.
        {"METEOR dati1, an article whose only EAN is 0000000000000", "trxmete2", "c:\\meteor\\dati1.dat",
         riga({{1, "000902"}, {7, "00003"}}) + riga({{1, "000901"}, {7, "00001"}}),
         [] {
             meteor("c:\\meteor\\dati1.dat")();
             senzaEan();
         },
         {{3, 901, kNessunEan, 1, 19.2, 2}},
         {QStringLiteral("3 901 2 2 38.4 [0000000000000]"), QStringLiteral("4 902 3 3 4.5 [0000000000000]"),
          QStringLiteral("5 901 1 1 19.2 [             ]")},
         {}, std::nullopt},
        // The EAN is article 777's now: its record goes neither to the line written for it when it was not
        // found nor to the line of article 456 that carried it before.
        {"Cipherlab 8000, lines of the EAN that are not its article's", "trxc8000", "c:\\cipherlab\\dati.txt", "1234567890,2\r\n", {},
         {{2, 999999, QStringLiteral("8001234567890"), 0, 0, 1, kRigaNonTrovato}, {3, 456, QStringLiteral("8001234567890"), 12, 1.0, 1}},
         {QStringLiteral("2 999999 1 0 0 [8001234567890]"), QStringLiteral("3 456 1 12 12 [8001234567890]"),
          QStringLiteral("4 777 2 12 24 [8001234567890]")},
         {}, std::nullopt},
        // A Honeywell file's records end before the EACQ quantity begins: every one is refused, the order
        // stays as it was, and so do the file and the log of the last append.
        {"METEOR EACQ, a Honeywell file", "trxmetex", "c:\\meteor\\eacq.dat",
         honey("8001234567890", "00002", 23) + honey("8007777777777", "00001", 23),
         [] {
             meteor("c:\\meteor\\eacq.dat")();
             codec::writeLines(drive::realPath(QStringLiteral("c:\\sorvel\\nontrovati.txt")), {QStringLiteral("8005555555555   1")});
         },
         {{7, 777, QStringLiteral("8001234567890"), 4, 1.5, 1}}, {QStringLiteral("7 777 1 4 6 [8001234567890]")}, {},
         QStringList{QStringLiteral("8005555555555   1")},
         {QStringLiteral("ATTENZIONE !!!! Nessuna riga è stata aggiunta all'ordine Nr. 5.\nNessuna riga del file c:\\meteor\\eacq.dat è "
                         "stata acquisita: 2 righe scartate (la prima, riga 1, campo quantita: riga troppo corta (27 caratteri, ne "
                         "servono almeno 36)). Il file non è stato cancellato.\n"
                         "c:\\meteor\\eacq.dat, riga 1, campo quantita: riga troppo corta (27 caratteri, ne servono almeno 36)\n"
                         "c:\\meteor\\eacq.dat, riga 2, campo quantita: riga troppo corta (27 caratteri, ne servono almeno 36)")}},
    };
    return righe;
}

}  // namespace

TEST(TerminalModels, EachAppendMergesItsFileIntoTheLastOrder) {
    for (const Aggiunta& c : aggiunte()) {
        SCOPED_TRACE(c.caso);
        Ambiente a;
        articoli();
        if (c.prima)
            c.prima();
        const int anno = a.anno();
        ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("INSERT INTO testa (Anno, Numero, DataOr, fl3ts) VALUES (?, 5, '2026-02-01', 'I')"),
                                   {anno}));
        for (const QVariantList& l : c.ordine) {
            const double imballo = l[3].toDouble(), prezzo = l[4].toDouble(), quantita = l[5].toDouble();
            ASSERT_TRUE(database::exec(tt::db(),
                                       QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns, articoli, eanrig, imballo, prezzo, quantita, "
                                                      "colli, totrig, descrizione) VALUES (?, 5, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                       {anno, l[0], l[1], l[2], imballo, prezzo, quantita, imballo * quantita, imballo * quantita * prezzo,
                                        l.value(6)}));
        }
        const QString file = QString::fromLatin1(c.file);
        a.t.writeFile(file, c.dati);
        // The data folder's EACQ file may hold an inventory count: no append touches it.
        a.t.writeFile(QStringLiteral("c:\\sorvel\\eacq.dat"), "conteggio");

        QWidget* w = forms::show(QString::fromLatin1(c.finestra));
        ASSERT_NE(w, nullptr);
        auto* ultimo = w->findChild<QCheckBox*>(QStringLiteral("Check1"));
        ASSERT_TRUE(ultimo->isEnabled());
        ultimo->click();
        w->findChild<QPushButton*>(QStringLiteral("Command2"))->click();

        EXPECT_EQ(a.t.dialogs().texts(), c.messaggi);
        EXPECT_EQ(tt::righe(anno, 5), c.righe);
        // New lines carry the order's date.
        EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE substr(bdator, 1, 10) = '2026-02-01'")),
                  c.righe.size() - c.ordine.size());
        // An append that adds nothing keeps its file and its window, and opens no editor.
        const bool aggiunge = c.messaggi.isEmpty();
        EXPECT_NE(QFileInfo::exists(a.t.real(file)), aggiunge);
        EXPECT_TRUE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\sorvel\\eacq.dat"))));
        EXPECT_NE(forms::isLoaded(QString::fromLatin1(c.finestra)), aggiunge);
        EXPECT_EQ(forms::isLoaded(QStringLiteral("ord02")), aggiunge);
        if (!aggiunge) {
            EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("Command2"))->isHidden());
        }
        EXPECT_EQ(M().numero_ord, 5);
        const QList<printer::Document>& stampe = printer::current().recorded();
        if (c.testi.isEmpty()) {
            EXPECT_TRUE(stampe.isEmpty());
        } else {
            ASSERT_EQ(stampe.size(), 1);
            EXPECT_EQ(stampe[0].texts(), c.testi);
        }
        if (c.registro) {
            EXPECT_EQ(tt::registro(a.t), *c.registro);
        }
    }
}

namespace {

// A model's record around a quantity field: where it stands and how the model writes it.
struct CampoQuantita {
    const char* caso;
    std::function<const terminali::Profilo&()> profilo;
    int regola;
    std::function<QByteArray(const QByteArray& quantita)> record;  // the record with this quantity, its line end included
    int larghezza;               // the quantity's columns
    bool bianchiInCoda = false;  // digits first, blanks after; otherwise up to the field's last column
};

const QByteArray kEan = "8001234567890";

QByteArray fine(const QByteArray& r) { return r + "\r\n"; }

const QList<CampoQuantita>& campiQuantita() {
    static const QList<CampoQuantita> campi = {
        {"PDT 3100 Quem", terminali::pdt3100, 0, [](const QByteArray& q) { return fine(QByteArray(19, ' ') + kEan + q); }, 6},
        {"PDT 3100 Vosk", terminali::pdt3100, 1, [](const QByteArray& q) { return fine(QByteArray(17, ' ') + kEan + q); }, 6},
        {"PDT 3100 HY", terminali::pdt3100HY, 0, [](const QByteArray& q) { return fine(QByteArray(17, ' ') + kEan + q); }, 6},
        {"PDT 6100", terminali::pdt6100, 0, [](const QByteArray& q) { return fine(QByteArray(104, 'H') + kEan + q + "XX"); }, 7},
        {"PDT 630", terminali::pdt630, 0, [](const QByteArray& q) { return fine(kEan + q + "    "); }, 8, true},
        {"HONEY", terminali::honey, 0, [](const QByteArray& q) { return fine(kEan.leftJustified(22) + q); }, 5},
        {"BHONEY", terminali::honey2, 0, [](const QByteArray& q) { return fine(kEan.leftJustified(17) + q); }, 5},
        {"HONEY3", terminali::honey3, 0, [](const QByteArray& q) { return fine(kEan.leftJustified(17) + q); }, 5},
        {"ALLEGRO", terminali::allegro, 0, [](const QByteArray& q) { return fine(QByteArray(23, '#') + kEan + QByteArray(7, '#') + q); }, 6},
        {"FALCON", terminali::falcon, 0, [](const QByteArray& q) { return fine(kEan + "#" + q + "###"); }, 8},
        {"METEOR EACQ", terminali::meteorEacq, 0, [](const QByteArray& q) { return fine(kEan.leftJustified(35) + q); }, 5, true},
        {"METEOR dati1", terminali::meteorDati1, 0, [](const QByteArray& q) { return fine("000777" + q + kEan); }, 5},
        {"METEOR dati1, outlet 809", terminali::meteorDati1, 1, [](const QByteArray& q) { return fine(kEan.leftJustified(46) + q + "000777"); }, 5},
        {"Cipherlab 8001", terminali::cipherlab8001, 0, [](const QByteArray& q) { return fine("R" + kEan + "  " + q); }, 4},
        {"velira", terminali::velira, 0, [](const QByteArray& q) { return fine(kEan + q); }, 5},
        {"Datalogic WCE", terminali::datalogicWce, 0, [](const QByteArray& q) { return fine(QByteArray("1234567").leftJustified(20) + q); }, 6, true},
        {"Telxon", terminali::telxon, 0, [](const QByteArray& q) { return fine(kEan + q); }, 4},
        // The three whose quantity is found inside the line: after the code, its comma or its separator.
        {"PDT free text", terminali::pdtxxx, 0, [](const QByteArray& q) { return fine("ACQUA " + kEan + q); }, 6},
        {"Cipherlab 8000", terminali::cipherlab8000, 0, [](const QByteArray& q) { return fine(kEan + "," + q); }, 5},
        {"Datalogic 764", terminali::datalogic764, 0,
         [](const QByteArray& q) { return fine(QByteArray(15, ' ') + kEan + QByteArray(22, ' ') + "|" + q); }, 5},
    };
    return campi;
}

// What a quantity field holds: its characters (written as the model writes a number, zeros or blanks in
// front, or blanks after) and what the order takes of it, none when the record is refused.
struct Contenuto {
    const char* caso;
    QByteArray testo;
    bool zeri;                  // filled with zeros in front where the model writes its quantity up to its last column
    std::optional<double> letta;
};

}  // namespace

// A quantity field that holds anything but its digits, the blanks that pad them and a sign in front refuses
// its record, named with its file, line, field and text, on every model: never an order line of the digits
// before the damage, never a record left out without a word. A file of nothing else gives no order and is
// kept. Blanks and a sign in front are read as ever.
TEST(TerminalModels, EachModelRefusesAQuantityThatIsNoNumber) {
    const Contenuto contenuti[] = {
        {"a NUL inside", QByteArray("1\0" "2", 3), true, std::nullopt},
        {"a letter inside", "1O2", true, std::nullopt},
        {"a stray byte inside", "1\xA0" "2", true, std::nullopt},  // a no-break space: no blank
        {"a sign inside", "1-2", true, std::nullopt},
        {"a word", "x12", false, std::nullopt},
        {"a sign in front", "-12", false, -12},
        {"blanks around", "12", false, 12},
    };
    for (const CampoQuantita& m : campiQuantita()) {
        Ambiente a;
        tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22);
        tt::ean(QString::fromLatin1(kEan), 777);
        const QString file = QStringLiteral("c:\\sorvel\\terminale.txt");
        for (const Contenuto& c : contenuti) {
            SCOPED_TRACE(std::string(m.caso) + ", " + c.caso);
            const QByteArray campo = m.bianchiInCoda ? c.testo.leftJustified(m.larghezza, ' ')
                                                     : c.testo.rightJustified(m.larghezza, c.zeri ? '0' : ' ');
            a.t.writeFile(file, m.record(campo));
            terminali::Richiesta r;
            r.anno = a.anno();
            r.data = QDate(2026, 3, 7);
            r.file = file;
            r.regola = m.regola;
            const terminali::Esito e = terminali::creaOrdine(m.profilo(), r);
            if (c.letta) {
                ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
                EXPECT_EQ(e.report.rejected, 0);
                EXPECT_EQ(tt::righe(e.ordini.first().anno, e.ordini.first().numero).size(), 1);
                QSqlQuery q = database::select(tt::db(), QStringLiteral("SELECT articoli, quantita FROM movimenti WHERE bannoc = ? AND bnumer = ?"),
                                               {e.ordini.first().anno, e.ordini.first().numero});
                ASSERT_TRUE(q.next());
                EXPECT_EQ(q.value(0).toLongLong(), 777);
                EXPECT_EQ(q.value(1).toDouble(), *c.letta);
                continue;
            }
            // The text as the file holds it, the blanks around it aside, a NUL shown by its name.
            QByteArray testo = campo;
            while (testo.startsWith(' '))
                testo.remove(0, 1);
            while (testo.endsWith(' '))
                testo.chop(1);
            const QString motivo = QLatin1Char('"') + codec::decode(testo).replace(QChar(0), QStringLiteral("<NUL>")) +
                                   QStringLiteral("\" non è un numero");
            EXPECT_FALSE(e.ok());
            EXPECT_TRUE(e.nienteAcquisito);
            ASSERT_EQ(e.report.rejections.size(), 1);
            EXPECT_EQ(e.report.rejected, 1);
            const imports::Rejection& rifiutata = e.report.rejections.first();
            EXPECT_EQ(rifiutata.message(), QStringLiteral("%1, riga 1, campo quantita: %2").arg(file, motivo));
            // (Telxon deletes no file, so its message does not say it kept it.)
            EXPECT_TRUE(e.report.error.startsWith(
                QStringLiteral("Nessuna riga del file %1 è stata acquisita: 1 riga scartata (riga 1, campo quantita: %2).").arg(file, motivo)))
                << e.report.error.toStdString();
            EXPECT_TRUE(e.ordini.isEmpty());
            EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE quantita <> 12 AND quantita <> -12")), 0);
            EXPECT_TRUE(QFileInfo::exists(a.t.real(file)));
        }
    }
}

// Among other records, the damaged one is left out of the order and named in the window's warning; the
// others are ordered. The PDT 6100 used to leave such a record out without a word.
TEST(TerminalModels, ARecordRefusedForItsQuantityIsNamedBesideTheOrder) {
    Ambiente a;
    tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22);
    tt::ean(QString::fromLatin1(kEan), 777);
    const QByteArray testa(104, 'H');
    a.t.writeFile(QStringLiteral("c:\\sorvel\\filedati.001"),
                  testa + kEan + "0000003" + "XX\r\n" + testa + kEan + QByteArray("0000\0" "12", 7) + "XX\r\n" + testa + kEan + "0000004\r\n");
    QWidget* w = forms::show(QStringLiteral("trxpdt6100"));
    ASSERT_NE(w, nullptr);
    w->findChild<QLineEdit*>(QStringLiteral("datorw"))->setText(QStringLiteral("07/03/2026"));
    w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    EXPECT_EQ(a.t.dialogs().texts(),
              QStringList{QStringLiteral("ATTENZIONE !!!! 1 righe del file non sono state acquisite:\n"
                                         "c:\\sorvel\\filedati.001, riga 2, campo quantita: \"0000<NUL>12\" non è un numero")});
    EXPECT_EQ(tt::righe(a.anno(), 1), (QStringList{QStringLiteral("1 777 3 18 36 [8001234567890]"),
                                                   QStringLiteral("2 777 4 24 48 [8001234567890]")}));
}

// More refused records than a message shows: it names the first ones and the data folder's list of them
// all, whether the rest of the file made the order or none of it did.
TEST(TerminalModels, RecordsRefusedPastWhatTheMessageShowsAreListed) {
    const QByteArray testa(104, 'H');
    const QByteArray buono = testa + kEan + "0000003" + "XX\r\n";
    const QByteArray rotto = testa + kEan + QByteArray("0000\0" "12", 7) + "XX\r\n";
    const RefusedRecords casi[] = {
        {"the order made", 1, 25, QStringLiteral("ATTENZIONE !!!! 25 righe del file non sono state acquisite:\n")},
        // The headline names the first refused record; the others follow it.
        {"no order", 0, 22,
         QStringLiteral("ATTENZIONE !!!! L'ordine non è stato creato.\nNessuna riga del file c:\\sorvel\\filedati.001 è stata acquisita: "
                        "22 righe scartate (la prima, riga 1, campo quantita: \"0000<NUL>12\" non è un numero). Il file non è stato "
                        "cancellato.\n")},
    };
    for (const RefusedRecords& c : casi) {
        SCOPED_TRACE(c.caso);
        Ambiente a;
        tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22);
        tt::ean(QString::fromLatin1(kEan), 777);
        QStringList righe;
        for (int n = 1; n <= c.rotti; ++n)
            righe << QStringLiteral("c:\\sorvel\\filedati.001, riga %1, campo quantita: \"0000<NUL>12\" non è un numero").arg(n);
        a.t.writeFile(QStringLiteral("c:\\sorvel\\filedati.001"), rotto.repeated(c.rotti) + buono.repeated(c.buoni));
        QWidget* w = forms::show(QStringLiteral("trxpdt6100"));
        ASSERT_NE(w, nullptr);
        w->findChild<QLineEdit*>(QStringLiteral("datorw"))->setText(QStringLiteral("07/03/2026"));
        w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        ASSERT_EQ(a.t.dialogs().messages.size(), 1);
        const QString messaggio = a.t.dialogs().lastText();
        EXPECT_TRUE(messaggio.startsWith(c.inizio + righe.first() + QLatin1Char('\n'))) << messaggio.toStdString();
        expectEveryRefusedRowListed(a.t, messaggio, righe);
        EXPECT_EQ(tt::righe(a.anno(), 1).size(), c.buoni);
    }
}

// A database that fails makes no order and adds nothing to one; the window says why and names the records
// the file refused after it: the only one, which its words do not name, or every one.
TEST(TerminalModels, AnOrderTheDatabaseFailsStillNamesTheRecordsRefused) {
    const auto eacq = [](const char* quantita) {
        return QByteArray(kEan).leftJustified(13, ' ') + QByteArray(22, '-') + QByteArray(quantita).rightJustified(5, ' ') + "\r\n";
    };
    const struct {
        const char* caso;
        const char* finestra;
        const char* bottone;
        QString file;
        QByteArray dati;
        QString inizio;
        QString riga;
    } casi[] = {
        {"a new order", "trxdolphin", "Command1", QStringLiteral("c:\\sorvel\\coe0001.dat"),
         QByteArray("21E99\r\n2") + kEan + "\r\n", QStringLiteral("ATTENZIONE !!!! L'ordine non è stato creato.\n"),
         QStringLiteral("c:\\sorvel\\coe0001.dat, riga 1, campo codice: \"1E99\" non è un codice valido")},
        {"an append", "trxpdt6100", "Command2", QStringLiteral("c:\\sorvel\\filedati.001"), eacq("x2") + eacq("3"), QString(),
         QStringLiteral("c:\\sorvel\\filedati.001, riga 1, campo quantita: \"x2\" non è un numero")},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        Ambiente a;
        tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22);
        tt::ean(QString::fromLatin1(kEan), 777);
        // The order added to, with a line of another article.
        tt::testa(a.anno(), 5);
        ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns, articoli, eanrig, quantita) "
                                                             "VALUES (?, 5, 1, 456, '8000000004562', 1)"),
                                   {a.anno()}));
        ASSERT_TRUE(database::exec(tt::db(), QStringLiteral("CREATE TRIGGER rifiuto BEFORE INSERT ON movimenti "
                                                             "BEGIN SELECT RAISE(ABORT, 'disco pieno'); END")));
        a.t.writeFile(c.file, c.dati);
        QWidget* w = forms::show(QString::fromLatin1(c.finestra));
        ASSERT_NE(w, nullptr);
        w->findChild<QLineEdit*>(QStringLiteral("datorw"))->setText(QStringLiteral("07/03/2026"));
        M().anno_ord = a.anno();
        M().numero_ord = 5;
        w->findChild<QPushButton*>(QString::fromLatin1(c.bottone))->click();
        ASSERT_EQ(a.t.dialogs().messages.size(), 1) << a.t.dialogs().texts().join(QStringLiteral("\n\n")).toStdString();
        const QString messaggio = a.t.dialogs().lastText();
        EXPECT_TRUE(messaggio.startsWith(c.inizio)) << messaggio.toStdString();
        EXPECT_TRUE(messaggio.contains(QStringLiteral("disco pieno"))) << messaggio.toStdString();
        const QStringList righe = messaggio.split(QLatin1Char('\n'));
        EXPECT_EQ(righe.last(), c.riga) << messaggio.toStdString();
        EXPECT_TRUE(righe.at(righe.size() - 2).startsWith(QStringLiteral("Righe lette: "))) << messaggio.toStdString();
        EXPECT_EQ(tt::righe(a.anno(), 5).size(), 1);
        EXPECT_EQ(tt::righe(a.anno(), 6).size(), 0);
        forms::unload(QString::fromLatin1(c.finestra));
    }
}
