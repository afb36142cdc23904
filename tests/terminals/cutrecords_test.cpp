// Records cut short (by a CR inside a record, or a line that ends early) and files past what an order
// holds: what every model's order import makes of them.
#include "import/batchreader.h"
#include "inventory/calvenzio.h"
#include "inventory/conteggio.h"
#include "inventory/inventario_support.h"
#include "orders/orderdocument.h"
#include "platform/drive.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"
#include "terminals/registry.h"
#include "support/cutrecord.h"
#include "terminals_support.h"

#include <QFileInfo>
#include <algorithm>
#include <functional>

using tt::Ambiente;
using tt::riga;

namespace {

void articoli() {
    tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22);
    tt::ean(QStringLiteral("8001234567890"), 777);
    tt::ean(QStringLiteral("0000080012345"), 777);
    // The article a cut code such as "0000001 00000" would name under the short-code rule.
    tt::articolo(1, QStringLiteral("ARTICOLO UNO"), 1, 1.0, 22);
    tt::articolo(456, QStringLiteral("CODICE BREVE"), 12, 1.0, 4);
}

// The order's lines as "articoli quantita".
QStringList righe() {
    QStringList out;
    QSqlQuery q = database::select(tt::db(), QStringLiteral("SELECT articoli, quantita FROM movimenti ORDER BY bnumer, bns"));
    while (q.next())
        out << QStringLiteral("%1 %2").arg(q.value(0).toLongLong()).arg(q.value(1).toDouble());
    return out;
}

terminali::Richiesta richiesta(const QString& file, int regola = 0) {
    terminali::Richiesta r;
    r.anno = QDate::currentDate().year();
    r.data = QDate(2026, 3, 7);
    r.file = file;
    r.regola = regola;
    return r;
}

const QByteArray kTesta6100(104, 'H');

struct Caso {
    const char* caso;
    std::function<const terminali::Profilo&()> profilo;
    int regola;
    QByteArray dati;
    QStringList righe;       // "articoli quantita" of the order
    QList<int> rifiutate{};  // the lines refused, in order
    const char* campo = "";  // the field named for the last of them
    const char* motivo = "riga troppo corta";  // how its reason begins
};

}  // namespace

// A record that ends before its quantity ends, or that a CR split in two, is refused and named, never
// ordered with the quantity or the code it lost. Only where the model writes its quantity digits first
// and blanks after (EACQ, WCE, PDT 630) can a line that ends inside it be one an editor trimmed: it is
// read as filled with blanks when what it holds of the quantity begins with a digit from 1 to 9; blanks
// alone, or a zero first, were cut. The models whose records end where their data ends keep their
// reading, and so do velira and the Datalogic 764, whose records without a quantity are one package; a
// blank line is still a record of blanks.
TEST(TerminalRecordsCutShort, EachModelRefusesARecordShorterThanItsFields) {
    const Caso casi[] = {
        // "8000000000001 00000002" split after its sixth character: neither piece is a record; the tail,
        // which holds a quantity, would be article 1 under the short-code rule, with 2 packages.
        {"PSC Falcon, a record split by a CR", terminali::falcon, 0,
         "8001234567890 00000002###\r\n800000\r0000001 00000002\r\n", {QStringLiteral("777 2")}, {2, 3}, "", "riga spezzata"},
        // A file whose lines end with a CR alone has no record split: each line is read.
        {"PSC Falcon, lines ended by a CR alone", terminali::falcon, 0, "8001234567890 00000002\r8001234567890 00000003\r",
         {QStringLiteral("777 2"), QStringLiteral("777 3")}},
        // CRs doubled before the line end split nothing.
        {"Cipherlab 8001, a CR doubled before the line end", terminali::cipherlab8001, 0,
         riga({{1, "R8001234567890"}, {17, "   2"}}).chopped(2) + "\r\r\n", {QStringLiteral("777 2")}},
        {"Honeywell, cut before its quantity", terminali::honey, 0,
         riga({{1, "8001234567890"}, {23, "00002"}}) + "8001234567890\r\n", {QStringLiteral("777 2")}, {2}, "quantita"},
        {"PDT 3100 Vosk, cut before its quantity", terminali::pdt3100HY, 0,
         riga({{18, "8001234567890"}, {31, "000002"}}) + riga({{18, "8001234567890"}}), {QStringLiteral("777 2")}, {2}, "quantita"},
        {"PDT 630, cut inside its quantity", terminali::pdt630, 0,
         "8001234567890 0000002   \r\n8001234567890 00000\r\n", {QStringLiteral("777 2")}, {2}, "quantita"},
        // Its quantity is read with the blanks around it trimmed: a line may end after its digits.
        {"PDT 630, a line that ends after its quantity's digits", terminali::pdt630, 0, "8001234567890 12\r\n",
         {QStringLiteral("777 12")}},
        {"PDT 630, ends before its quantity", terminali::pdt630, 0, "8001234567890 0000002   \r\n8001234567890\r\n",
         {QStringLiteral("777 2")}, {2}, "quantita"},
        // The last record of a line of records cut inside its quantity ("0000012" read as 1).
        {"PDT 6100, a record cut inside its quantity", terminali::pdt6100, 0,
         kTesta6100 + "8001234567890" + "0000002" + "XX" + "8001234567890" + "000001" + "\r\n", {QStringLiteral("777 2")}, {1},
         "quantita"},
        {"PDT 6100, a record that ends before its quantity", terminali::pdt6100, 0,
         kTesta6100 + "8001234567890" + "0000002" + "XX" + "8001234567890" + "\r\n", {QStringLiteral("777 2")}, {1}, "quantita"},
        // A CR inside the second record of a line: each piece is refused once, the records along it with it,
        // the first whole record too.
        {"PDT 6100, a line of records split inside its second", terminali::pdt6100, 0,
         kTesta6100 + "8001234567890" + "0000002" + "XX" + "80012345" + "\r" + "67890" + "0000001" + "XX" + "\r\n" + kTesta6100 +
             "8001234567890" + "0000003" + "XX" + "\r\n",
         {QStringLiteral("777 3")}, {1, 2}, "", "riga spezzata"},
        {"Telxon, cut before its quantity", terminali::telxon, 0, "8001234567890   2\r\n8001234567890\r\n", {QStringLiteral("777 2")}, {2},
         "quantita"},
        // Its quantity has blanks in front: a digit where the line ends is no quantity's last one.
        {"Telxon, cut inside its quantity", terminali::telxon, 0, "8001234567890   2\r\n8001234567890  1\r\n", {QStringLiteral("777 2")},
         {2}, "quantita"},
        // Nothing of a quantity is left.
        {"PSC Falcon, ends inside its quantity with blanks alone", terminali::falcon, 0,
         "8001234567890 00000002###\r\n8001234567890   \r\n", {QStringLiteral("777 2")}, {2}, "quantita"},
        {"METEOR EACQ, cut before its quantity", terminali::meteorEacq, 0,
         riga({{1, "8001234567890"}, {36, "00002"}}) + riga({{1, "8001234567890"}, {30, "X"}}), {QStringLiteral("777 2")}, {2},
         "quantita"},
        // A line an editor trimmed after its last digit: 37 characters, the quantity 12.
        {"METEOR EACQ, a line that ends after its quantity's last digit", terminali::meteorEacq, 0,
         riga({{1, "8001234567890"}, {36, "12"}}), {QStringLiteral("777 12")}},
        // Digits that begin with a zero were written zero-filled, with no blanks to trim.
        {"METEOR EACQ, a zero-filled quantity cut", terminali::meteorEacq, 0,
         riga({{1, "8001234567890"}, {36, "2"}}) + riga({{1, "8001234567890"}, {36, "001"}}), {QStringLiteral("777 2")}, {2},
         "quantita"},
        {"METEOR EACQ, ends inside its quantity with blanks alone", terminali::meteorEacq, 0,
         riga({{1, "8001234567890"}, {36, "2"}}) + riga({{1, "8001234567890"}, {36, "   "}}), {QStringLiteral("777 2")}, {2},
         "quantita"},
        {"METEOR dati1, code first, cut inside its quantity", terminali::meteorDati1, 0, "00077700002\r\n000777000\r\n",
         {QStringLiteral("777 2")}, {2}, "quantita"},
        {"METEOR dati1, code first, ends before its quantity", terminali::meteorDati1, 0, "00077700002\r\n000777\r\n",
         {QStringLiteral("777 2")}, {2}, "quantita"},
        // Its article code comes after the quantity: a line without it has only its blanks missing.
        {"METEOR dati1, article layout, ends before its article code", terminali::meteorDati1, 1,
         riga({{1, "8001234567890"}, {47, "00002"}, {52, "000777"}}) + riga({{1, "8001234567890"}, {47, "00003"}}),
         {QStringLiteral("777 2"), QStringLiteral("777 3")}},
        {"Cipherlab 8001, cut before its quantity", terminali::cipherlab8001, 0,
         riga({{1, "R8001234567890"}, {17, "   2"}}) + "HTESTATA\r\nR8001234567890\r\n", {QStringLiteral("777 2")}, {3}, "quantita"},
        {"Datalogic WCE, cut before its quantity", terminali::datalogicWce, 0,
         riga({{1, "1234567"}, {21, "     2"}}) + "1234567\r\n", {QStringLiteral("777 2")}, {2}, "quantita"},
        {"Datalogic WCE, a line that ends after its quantity's digit", terminali::datalogicWce, 0, riga({{1, "1234567"}, {21, "2"}}),
         {QStringLiteral("777 2")}},
        // A quantity between blanks that lost those after it.
        {"Datalogic WCE, blanks before its quantity's digit", terminali::datalogicWce, 0, riga({{1, "1234567"}, {21, "  3"}}),
         {QStringLiteral("777 3")}},
        {"Datalogic WCE, a zero-filled quantity cut", terminali::datalogicWce, 0,
         riga({{1, "1234567"}, {21, "2"}}) + riga({{1, "1234567"}, {21, "00"}}), {QStringLiteral("777 2")}, {2}, "quantita"},

        // What these models have always read stays read.
        {"velira: no quantity is one package", terminali::velira, 0, "456\r\n8001234567890    2\r\n",
         {QStringLiteral("456 1"), QStringLiteral("777 2")}},
        {"Datalogic 764: no quantity is one package", terminali::datalogic764, 0, riga({{16, "8001234567890"}}),
         {QStringLiteral("777 1")}},
        {"Dolphin: a record of a code alone", terminali::dolphin, 0, "2456\r\n28001234567890\r\n",
         {QStringLiteral("456 1"), QStringLiteral("777 1")}},
        {"Allegro: a line at its own length, short of a quantity, is skipped", terminali::allegro, 0,
         QByteArray(23, '#') + "8001234567890" + QByteArray(7, '#') + "000002\r\n" + QByteArray(23, '#') + "8001234567890\r\n",
         {QStringLiteral("777 2")}},
        {"Cipherlab 8000: a code and a quantity around a comma", terminali::cipherlab8000, 0, "80012345,3\r\n",
         {QStringLiteral("777 3")}},
        {"METEOR EACQ: a blank line is a record of blanks", terminali::meteorEacq, 0,
         riga({{1, "8001234567890"}, {36, "00002"}}) + "\r\n", {QStringLiteral("777 2"), QStringLiteral("999999 0")}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.caso);
        Ambiente a;
        articoli();
        const QString file = QStringLiteral("c:\\sorvel\\terminale.txt");
        a.t.writeFile(file, c.dati);
        const terminali::Esito e = terminali::creaOrdine(c.profilo(), richiesta(file, c.regola));
        ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
        EXPECT_EQ(righe(), c.righe);
        QList<int> rifiutate;
        for (const imports::Rejection& r : e.report.rejections)
            rifiutate << r.line;
        EXPECT_EQ(rifiutate, c.rifiutate);
        EXPECT_EQ(e.report.rejected, c.rifiutate.size());
        if (!c.rifiutate.isEmpty() && !e.report.rejections.isEmpty()) {
            const imports::Rejection& ultima = e.report.rejections.last();
            EXPECT_EQ(ultima.field, QString::fromLatin1(c.campo));
            EXPECT_TRUE(ultima.reason.startsWith(QString::fromLatin1(c.motivo))) << ultima.reason.toStdString();
            EXPECT_TRUE(ultima.message().contains(QStringLiteral("terminale.txt"))) << ultima.message().toStdString();
        }
    }
}

// The common append takes no record cut short either.
TEST(TerminalRecordsCutShort, TheAppendRefusesThemToo) {
    Ambiente a;
    articoli();
    tt::testa(a.anno(), 5);
    const QString file = QStringLiteral("c:\\sorvel\\terminale.txt");
    a.t.writeFile(file, riga({{1, "8001234567890"}, {36, "00002"}}) + "8001234567890\r\n");
    const terminali::Esito e = terminali::aggiungoOrdine(terminali::pdtxxx(), {a.anno(), 5}, richiesta(file));
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    EXPECT_EQ(righe(), QStringList{QStringLiteral("777 2")});
    ASSERT_EQ(e.report.rejections.size(), 1);
    EXPECT_EQ(e.report.rejections.at(0).line, 2);
}

// A file of more records than an order has lines is refused before any record is looked up, found or not:
// nothing is written, nothing gathered as not found, and the file stays for the user to look at.
TEST(TerminalFileLimit, AFileOfMoreRecordsThanAnOrderHoldsIsRefusedBeforeAnyLookUp) {
    Ambiente a;
    articoli();
    const QString file = QStringLiteral("c:\\sorvel\\COE0001.TXT");
    // Dolphin records are short: "2" and a code nobody has.
    const QByteArray ignoto = "29\r\n";

    // As many records as an order holds: every one is looked up (and, none found, nothing is taken).
    a.t.writeFile(file, ignoto.repeated(orders::kMaxLine));
    const terminali::Esito pieno = terminali::creaOrdine(terminali::dolphin(), richiesta(file));
    EXPECT_TRUE(pieno.nienteAcquisito) << pieno.report.error.toStdString();
    EXPECT_EQ(pieno.nonTrovati.size(), orders::kMaxLine);

    const int testate = tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa"));
    struct Troppo {
        const char* caso;
        QByteArray dati;
    } troppi[] = {
        {"unknown codes", ignoto.repeated(orders::kMaxLine + 1)},
        {"known codes", QByteArray("28001234567890\r\n").repeated(orders::kMaxLine + 1)},
        // Lines of another record type are no records: only the article lines count.
        {"known codes among headers", QByteArray("1TESTATA\r\n") + QByteArray("28001234567890\r\n").repeated(orders::kMaxLine + 1)},
    };
    for (const Troppo& c : troppi) {
        SCOPED_TRACE(c.caso);
        a.t.writeFile(file, c.dati);
        qint64 mosso = 0;
        const terminali::Esito e = terminali::creaOrdine(terminali::dolphin(), richiesta(file), [&](qint64 fatti, qint64, const QString&) {
            mosso = qMax(mosso, fatti);
            return true;
        });
        EXPECT_FALSE(e.ok());
        EXPECT_EQ(e.report.errorKind, imports::ErrorKind::Input);
        EXPECT_TRUE(e.report.error.contains(file)) << e.report.error.toStdString();
        EXPECT_TRUE(e.report.error.contains(QString::number(orders::kMaxLine))) << e.report.error.toStdString();
        EXPECT_TRUE(e.nonTrovati.isEmpty());
        EXPECT_TRUE(e.ordini.isEmpty());
        EXPECT_EQ(mosso, 0);
        EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa")), testate);
        EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), 0);
        EXPECT_TRUE(QFileInfo::exists(a.t.real(file)));
    }

    // The append is refused alike, before the order is touched.
    tt::testa(a.anno(), 90);
    a.t.writeFile(file, QByteArray("\r\n").repeated(orders::kMaxLine + 1));
    const terminali::Esito aggiunta = terminali::aggiungoOrdine(terminali::dolphin(), {a.anno(), 90}, richiesta(file));
    EXPECT_FALSE(aggiunta.ok());
    EXPECT_TRUE(aggiunta.report.error.contains(QString::number(orders::kMaxLine))) << aggiunta.report.error.toStdString();
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), 0);
    EXPECT_TRUE(QFileInfo::exists(a.t.real(file)));
}

// A file is read a batch of lines at a time: a record a CR split where a batch ends is refused all the
// same, both its pieces.
TEST(TerminalRecordsCutShort, ARecordSplitWhereABatchEndsIsRefusedToo) {
    Ambiente a;
    articoli();
    const QString file = QStringLiteral("c:\\sorvel\\terminale.txt");
    const QByteArray intero = "8001234567890 00000001###\r\n";
    // The head of the split record, which reaches its quantity, would be the first batch's last line.
    const int prima = imports::BatchReader::kLines - 1;
    a.t.writeFile(file, intero.repeated(prima) + "8001234567890 0\r0000002###\r\n" + intero);
    const terminali::Esito e = terminali::creaOrdine(terminali::falcon(), richiesta(file));
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    EXPECT_EQ(e.report.rowsWritten, prima + 1);
    QList<int> rifiutate;
    for (const imports::Rejection& r : e.report.rejections)
        rifiutate << r.line;
    EXPECT_EQ(rifiutate, (QList<int>{prima + 1, prima + 2}));
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT SUM(quantita) FROM movimenti")), prima + 1);
}

namespace {

// Where a file's records go.
enum class Destino {
    Ordine,     // a new order, a line for each record
    Aggiunta,   // the last order, the records of one article merged into its line
    Conteggio,  // a count, a row for each record
};

// One way a terminal file is read: an order model of the registry under one of its record rules, an
// append or a count, with one record of it that holds 12 packages (a record without a quantity holds one)
// and where its quantity lies in it (the code, in a record that has no quantity).
struct Lettura {
    const char* caso;
    std::function<const terminali::Profilo&()> profilo;  // an order model: a new order under rule regola
    int regola;
    QByteArray record;  // without its line end
    int campo;          // 0-based
    int lunghezza;
    Destino destino = Destino::Ordine;
    std::function<terminali::Esito(const QString& file)> importa = {};  // an append or a count
    double quantita = 12;
};

const QByteArray kEan = "8001234567890";

// The append into an order of its own.
std::function<terminali::Esito(const QString& file)> aggiunta(std::function<const terminali::Profilo&()> profilo) {
    return [profilo](const QString& file) {
        const int anno = QDate::currentDate().year();
        const int numero = tt::conta(QStringLiteral("SELECT COALESCE(MAX(Numero), 0) + 1 FROM testa WHERE Anno = ?"), {anno});
        tt::testa(anno, numero);
        return terminali::aggiungoOrdine(profilo(), {anno, numero}, richiesta(file));
    };
}

std::function<terminali::Esito(const QString& file)> conteggio(const inventario::Variante& (*variante)()) {
    return [variante](const QString& file) { return inventario::importa(variante(), file, 2026, 3); };
}

// The count priced from the other program's articles, which holds the EAN's article.
terminali::Esito conteggioPrezzato(const QString& file) {
    mdb::Table t = inv::articoli();
    inv::riga(t, QString::fromLatin1(kEan), QStringLiteral("EAN INTERO"), 2.0, {}, 22, QStringLiteral("PZ"));
    mdb::Tables fonte;
    fonte.add(t);
    QString errore;
    const std::optional<inventario::ArticoliCalve> articoli =
        inventario::ArticoliCalve::leggi(fonte, QStringLiteral("C:\\programmi\\calve\\dati.mdb"), &errore);
    if (!articoli) {
        ADD_FAILURE() << errore.toStdString();
        return {};
    }
    return inventario::importa(inventario::calvenzio(*articoli), file, 2026, 3);
}

const inventario::Variante& conteggioMeteor() { return inventario::meteor(false); }
const inventario::Variante& conteggioMeteor809() { return inventario::meteor(true); }

const QList<Lettura>& letture() {
    const auto fisso = [](const QByteArray& testo, int larghezza) { return testo.leftJustified(larghezza, ' '); };
    static const QList<Lettura> righe = {
        {"free text", terminali::pdtxxx, 0, "BISCOTTI " + kEan + "000012", 22, 6},
        {"PDT 3100 Quem", terminali::pdt3100, 0, QByteArray(19, ' ') + kEan + "000012", 32, 6},
        {"PDT 3100 Vosk", terminali::pdt3100, 1, QByteArray(17, ' ') + kEan + "000012", 30, 6},
        {"PDT 3100 HY", terminali::pdt3100HY, 0, QByteArray(17, ' ') + kEan + "000012", 30, 6},
        {"PDT 6100", terminali::pdt6100, 0, QByteArray(104, 'H') + kEan + "0000012" + "XX", 117, 7},
        {"PDT 630", terminali::pdt630, 0, kEan + "12      " + "    ", 13, 8},
        {"HONEY", terminali::honey, 0, fisso(kEan, 22) + "00012", 22, 5},
        {"BHONEY", terminali::honey2, 0, fisso(kEan, 17) + "00012", 17, 5},
        {"HONEY3", terminali::honey3, 0, fisso(kEan, 17) + "00012", 17, 5},
        {"DOLPHIN", terminali::dolphin, 0, "2" + kEan, 1, 13, Destino::Ordine, {}, 1},
        {"TERVA", terminali::tervallio, 0, "2" + kEan, 1, 13, Destino::Ordine, {}, 1},
        {"ALLEGRO", terminali::allegro, 0, QByteArray(23, '#') + kEan + QByteArray(7, '#') + "000012", 43, 6},
        {"FALCON", terminali::falcon, 0, kEan + "#" + "00000012" + "###", 14, 8},
        {"METEOR EACQ", terminali::meteorEacq, 0, fisso(kEan, 35) + "12   ", 35, 5},
        {"METEOR dati1", terminali::meteorDati1, 0, "000777" + QByteArray("00012") + kEan, 6, 5},
        {"METEOR dati1, outlet 809", terminali::meteorDati1, 1, fisso(kEan, 46) + "00012" + "000777", 46, 5},
        {"Cipherlab 8000", terminali::cipherlab8000, 0, kEan + "," + "00012", 14, 5},
        {"Cipherlab 8001", terminali::cipherlab8001, 0, "R" + kEan + "  " + "0012", 16, 4},
        {"velira", terminali::velira, 0, kEan + "00012", 13, 5},
        {"Datalogic 764", terminali::datalogic764, 0, QByteArray(15, ' ') + kEan + QByteArray(22, ' ') + "|" + "00012", 51, 5},
        {"Datalogic WCE", terminali::datalogicWce, 0, fisso("1234567", 20) + "12    ", 20, 6},
        {"Telxon", terminali::telxon, 0, kEan + "  12", 13, 4},

        {"the METEOR EACQ append", {}, 0, fisso(kEan, 35) + "12   ", 35, 5, Destino::Aggiunta, aggiunta(terminali::meteorEacq)},
        {"the METEOR dati1 append", {}, 0, "000777" + QByteArray("00012") + kEan, 6, 5, Destino::Aggiunta, aggiunta(terminali::meteorDati1)},
        {"the Cipherlab 8000 append", {}, 0, kEan + "," + "00012", 14, 5, Destino::Aggiunta, aggiunta(terminali::cipherlab8000)},

        {"the Telxon count", {}, 0, kEan + "  12", 13, 4, Destino::Conteggio, conteggio(inventario::telxon)},
        {"the METEOR count", {}, 0, fisso(kEan, 43) + "00012", 43, 5, Destino::Conteggio, conteggio(conteggioMeteor)},
        {"the METEOR count of outlet 809", {}, 0, fisso(kEan, 46) + "00012" + "000777", 46, 5, Destino::Conteggio,
         conteggio(conteggioMeteor809)},
        {"the EACQ count", {}, 0, fisso(kEan, 35) + "12   ", 35, 5, Destino::Conteggio, conteggio(inventario::eacq)},
        {"the priced count", {}, 0, fisso(kEan, 46) + "00012" + "000777", 46, 5, Destino::Conteggio, conteggioPrezzato},
    };
    return righe;
}

// The last row of order lines, or of counts, so far.
qint64 ultima(Destino d) {
    if (d != Destino::Conteggio)
        return tt::conta(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM movimenti"));
    if (!QFileInfo::exists(drive::realPath(M().percorso_datinv)))
        return 0;
    QSqlQuery q = database::select(database::open(M().percorso_datinv), QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM Inventario"));
    return q.next() ? q.value(0).toLongLong() : -1;
}

// What the file gave, the rows after `dopo`: the quantity of each line or row, in order, "non trovato"
// before one whose article was not found.
QStringList presi(Destino d, qint64 dopo) {
    QStringList out;
    QSqlQuery q = d == Destino::Conteggio
                      ? database::select(database::open(M().percorso_datinv),
                                         QStringLiteral("SELECT trim(descrizione) = 'EAN INTERO', quantita FROM Inventario WHERE rowid > ? "
                                                        "ORDER BY rowid"),
                                         {dopo})
                      : database::select(tt::db(),
                                         QStringLiteral("SELECT articoli = 777, quantita FROM movimenti WHERE rowid > ? ORDER BY bnumer, bns"),
                                         {dopo});
    while (q.next())
        out << (q.value(0).toBool() ? QString() : QStringLiteral("non trovato ")) + QString::number(q.value(1).toDouble());
    return out;
}

terminali::Esito leggo(const Lettura& l, const QString& file) {
    return l.importa ? l.importa(file) : terminali::creaOrdine(l.profilo(), richiesta(file, l.regola));
}

}  // namespace

// A record that a lone CR split is refused on every model, append and count, wherever in its quantity the
// CR stands, in the last line of the file too (whether a Ctrl-Z, and a line end after it, end the file or
// nothing does), and when the CR stands first in its line: both pieces are named, the empty one too, nothing
// of the record is ordered or counted, and the rest of the file is taken. CRs doubled before the line end
// split nothing: the line is one record, and holds no other; CRs after the last line end, or doubled in a
// file of CR line ends, add no record.
TEST(TerminalRecordsSplit, EveryModelAppendAndCountRefusesARecordACrSplits) {
    const QString file = QStringLiteral("c:\\sorvel\\terminale.txt");
    for (const Lettura& l : letture()) {
        Ambiente a;
        articoli();
        const QString uno = QString::number(l.quantita);
        // The record split at each place of its field, then the record whole; the record whole, then the record
        // split as the file's last line; the record with CRs doubled before its line end, then the record again.
        struct File {
            std::string caso;
            QByteArray dati;
            QList<int> spezzate;  // the lines of the pieces of the record split; none: two records whole
            QList<QByteArray> pezzi{};  // the pieces, as the file holds them
        };
        QList<File> files;
        for (int posto = 0; posto < l.lunghezza; ++posto) {
            QByteArray spezzato = l.record;
            spezzato.insert(l.campo + posto, '\r');
            const QList<QByteArray> pezzi{l.record.left(l.campo + posto), l.record.mid(l.campo + posto)};
            files.append({"a CR before character " + std::to_string(posto + 1) + " of the field", spezzato + "\r\n" + l.record + "\r\n", {1, 2},
                          pezzi});
            files.append({"the last line, a CR before character " + std::to_string(posto + 1) + " of the field",
                          l.record + "\r\n" + spezzato, {2, 3}, pezzi});
        }
        QByteArray spezzato = l.record;
        spezzato.insert(l.campo + l.lunghezza / 2, '\r');
        const std::pair<const char*, QByteArray> fini[] = {{"a Ctrl-Z", "\x1A"}, {"a Ctrl-Z and CR LF", "\x1A\r\n"}, {"CRs and a Ctrl-Z", "\r\r\x1A"}};
        for (const auto& [caso, fine] : fini)
            files.append({std::string("the last line split, then ") + caso, l.record + "\r\n" + spezzato + fine, {2, 3},
                          {l.record.left(l.campo + l.lunghezza / 2), l.record.mid(l.campo + l.lunghezza / 2)}});
        files.append({"a CR first in the line", "\r" + l.record + "\r\n" + l.record + "\r\n", {1, 2}, {"", l.record}});
        files.append({"a CR first in the last line", l.record + "\r\n\r" + l.record, {2, 3}, {"", l.record}});
        for (const QByteArray& fine : {QByteArray("\r\r\n"), QByteArray("\r\r\r\n")})
            files.append({std::to_string(fine.size() - 1) + " CRs before the line end", l.record + fine + l.record + "\r\n", {}});
        files.append({"CRs after the last line end", l.record + "\r\n" + l.record + "\r\n\r\r", {}});
        files.append({"CRs ending the last line", l.record + "\r\n" + l.record + "\r\r", {}});
        files.append({"CRs after the last line end, a Ctrl-Z", l.record + "\r\n" + l.record + "\r\n\r\r\x1A\r\n", {}});
        files.append({"CR line ends doubled", "\r\r" + l.record + "\r\r\r" + l.record + "\r\r", {}});
        files.append({"CR line ends whose only LF follows the Ctrl-Z", l.record + "\r" + l.record + "\r\x1A\r\n", {}});
        for (const File& f : files) {
            SCOPED_TRACE(std::string(l.caso) + ", " + f.caso);
            const qint64 prima = ultima(l.destino);
            a.t.writeFile(file, f.dati);
            const terminali::Esito e = leggo(l, file);
            ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
            if (!f.spezzate.isEmpty()) {
                EXPECT_EQ(presi(l.destino, prima), QStringList{uno});
                QList<int> rifiutate;
                for (const imports::Rejection& r : e.report.rejections) {
                    rifiutate << r.line;
                    EXPECT_TRUE(r.reason.startsWith(QStringLiteral("riga spezzata"))) << r.message().toStdString();
                    // Each piece is named once with its text as the file holds it, on the models whose records
                    // follow each other along the line too.
                    const QByteArray pezzo = f.pezzi.value(rifiutate.size() - 1);
                    EXPECT_EQ(r.reason, cutPieceReason(pezzo));
                    EXPECT_EQ(r.text.toLatin1(), pezzo) << r.message().toStdString();
                    EXPECT_TRUE(r.message().startsWith(file)) << r.message().toStdString();
                }
                EXPECT_EQ(rifiutate, f.spezzate);
                EXPECT_EQ(e.report.rejected, 2);
            } else {
                // An append merges the two records of one article into its line.
                const QStringList due =
                    l.destino == Destino::Aggiunta ? QStringList{QString::number(2 * l.quantita)} : QStringList{uno, uno};
                EXPECT_EQ(presi(l.destino, prima), due);
                EXPECT_EQ(e.report.rejected, 0) << e.report.rejectionMessages().join(QLatin1Char('\n')).toStdString();
                EXPECT_EQ(e.report.skipped, 0);
                EXPECT_EQ(e.report.linesRead, 2);
            }
        }
    }
}

// Every order model of the registry is read above under each of its record rules.
TEST(TerminalRecordsSplit, TheTableHoldsEveryModelOfTheRegistry) {
    for (const terminali::Finestra& f : terminali::finestre()) {
        const terminali::Profilo& p = f.profilo();
        for (int regola = 0; regola < p.regole.size(); ++regola) {
            const bool letto = std::any_of(letture().cbegin(), letture().cend(),
                                           [&](const Lettura& l) { return l.profilo && &l.profilo() == &p && l.regola == regola; });
            EXPECT_TRUE(letto) << f.nome.toStdString() << ", rule " << regola;
        }
    }
}
