// A terminal file of which no line is taken (every record refused, left out for its quantity or not
// found, or none at all) changes nothing: no order and no header, no order number used, no line added to
// the order appended to, every file kept; the report says why, and the records not found are still
// gathered for their print.
#include "orders/orderdocument.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"
#include "terminals_support.h"

#include <QFileInfo>
#include <functional>

using tt::Ambiente;
using tt::riga;

namespace {

void articoli() {
    // Type 2: the free-text order would split it into an order of its own.
    tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22, QStringLiteral("2"));
    tt::ean(QStringLiteral("8001234567890"), 777);
}

terminali::Richiesta richiesta(const QString& file) {
    terminali::Richiesta r;
    r.anno = QDate::currentDate().year();
    r.data = QDate(2026, 3, 7);
    r.file = file;
    return r;
}

// Honeywell records: the quantity in columns 23-27, before the EACQ quantity begins.
const QByteArray kHoneywell = riga({{1, "8001234567890"}, {23, "00002"}}) + riga({{1, "8007777777777"}, {23, "00001"}});
const QByteArray kTesta6100(104, 'H');

}  // namespace

TEST(NothingTaken, ANewOrderOfNoLineWritesNoHeaderUsesNoNumberAndDeletesNothing) {
    struct Caso {
        const char* caso;
        std::function<const terminali::Profilo&()> profilo;
        const char* file;
        QByteArray dati;
        QString perche;
        int nonTrovati;
    };
    const Caso casi[] = {
        {"every record refused", terminali::meteorEacq, "c:\\meteor\\eacq.dat", kHoneywell,
         QStringLiteral("2 righe scartate (la prima, riga 1, campo quantita: riga troppo corta (27 caratteri, ne servono almeno 36))"), 0},
        {"every code unknown, in an order split by article type", terminali::pdtxxx, "c:\\sorvel\\ordine.txt",
         "8007777777777000001\r\n8006666666666000002\r\n", QStringLiteral("2 codici non trovati in archivio"), 2},
        {"one record refused, one not found, one left out for its quantity", terminali::pdt6100, "c:\\sorvel\\filedati.001",
         kTesta6100 + "8007777777777" + "0000001" + "XX" + "8001234567890" + "0000000" + "YY" + "8001234567890" + "\r\n",
         QStringLiteral("1 riga scartata (riga 1, campo quantita: riga troppo corta (13 caratteri, ne servono almeno 14)); 1 codice non "
                        "trovato in archivio; 1 riga con quantità zero"),
         1},
        // Known codes whose lines end inside their quantity with nothing of it: no line of 0 packages.
        {"every record ends inside its quantity", terminali::falcon, "c:\\KVTerminal\\ordini.txt", QByteArray("8001234567890   \r\n").repeated(3),
         QStringLiteral("3 righe scartate (la prima, riga 1, campo quantita: riga troppo corta (16 caratteri, ne servono almeno 22))"), 0},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.caso);
        Ambiente a;
        articoli();
        const int anno = a.anno();
        tt::testa(anno, 4);
        const QString file = QString::fromLatin1(c.file);
        a.t.writeFile(file, c.dati);
        // A file the model deletes with the one it read (METEOR: its folder's EACQ files).
        a.t.writeFile(QStringLiteral("c:\\meteor\\eacq2.dat"), "x");

        const terminali::Esito e = terminali::creaOrdine(c.profilo(), richiesta(file));
        EXPECT_FALSE(e.ok());
        EXPECT_TRUE(e.nienteAcquisito);
        EXPECT_EQ(e.report.errorKind, imports::ErrorKind::Input);
        EXPECT_EQ(e.report.error, QStringLiteral("Nessuna riga del file %1 è stata acquisita: %2. Il file non è stato cancellato.").arg(file, c.perche));
        EXPECT_TRUE(e.ordini.isEmpty());
        EXPECT_EQ(e.nonTrovati.size(), c.nonTrovati);
        EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 1);
        EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), 0);
        EXPECT_TRUE(QFileInfo::exists(a.t.real(file)));
        EXPECT_TRUE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\meteor\\eacq2.dat"))));

        // The next order takes the number this one would have had.
        a.t.writeFile(QStringLiteral("c:\\sorvel\\ordine.txt"), "8001234567890000001\r\n");
        const terminali::Esito poi = terminali::creaOrdine(terminali::pdtxxx(), richiesta(QStringLiteral("c:\\sorvel\\ordine.txt")));
        ASSERT_TRUE(poi.ok()) << poi.report.error.toStdString();
        EXPECT_EQ(poi.ordini.first().numero, 5);
    }
}

TEST(NothingTaken, AnAppendThatAddsNoLineLeavesTheOrderAndItsFilesAsTheyWere) {
    struct Caso {
        const char* caso;
        QByteArray dati;
        QString perche;
    };
    const QString file = QStringLiteral("c:\\sorvel\\ordine.txt");
    const Caso casi[] = {
        // A Honeywell file through the common append: no EACQ record in it.
        {"every record refused", kHoneywell,
         QStringLiteral("Nessuna riga del file %1 è stata acquisita: 2 righe scartate (la prima, riga 1, campo quantita: riga troppo "
                        "corta (27 caratteri, ne servono almeno 36))")
             .arg(file)},
        {"an empty file", QByteArray(), QStringLiteral("Il file %1 non contiene righe da acquisire").arg(file)},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.caso);
        Ambiente a;
        articoli();
        const int anno = a.anno();
        // An order without its header: an append that takes lines writes one.
        ASSERT_TRUE(database::exec(tt::db(),
                                   QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns, articoli, eanrig, imballo, prezzo, quantita, "
                                                  "colli, totrig) VALUES (?, 9, 1, 777, '8001234567890', 6, 2, 1, 6, 12)"),
                                   {anno}));
        a.t.writeFile(file, c.dati);
        a.t.writeFile(QStringLiteral("c:\\sorvel\\eacq1.dat"), "x");

        const terminali::Esito e = terminali::aggiungoOrdine(terminali::pdtxxx(), {anno, 9}, richiesta(file));
        EXPECT_FALSE(e.ok());
        EXPECT_TRUE(e.nienteAcquisito);
        EXPECT_EQ(e.report.error, c.perche + QStringLiteral(". Il file non è stato cancellato."));
        EXPECT_EQ(e.righeNuove + e.righeAggiornate, 0);
        EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM testa")), 0);
        EXPECT_EQ(tt::righe(anno, 9), QStringList{QStringLiteral("1 777 1 6 12 [8001234567890]")});
        EXPECT_TRUE(QFileInfo::exists(a.t.real(file)));
        EXPECT_TRUE(QFileInfo::exists(a.t.real(QStringLiteral("c:\\sorvel\\eacq1.dat"))));
    }
}
