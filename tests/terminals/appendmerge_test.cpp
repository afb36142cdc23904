// The terminal append merges its records by EAN into the order's lines, whatever their unit, and holds each
// line to the most a line's quantity holds: the record that would take its line past it is refused and
// named, the line keeps what it had, the rest of the file goes in.
#include "orders/orderdocument.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"
#include "terminals_support.h"

#include <QFileInfo>

using tt::Ambiente;

namespace {

const QString kFile = QStringLiteral("c:\\sorvel\\ordine.txt");

QByteArray eacq(const char* codice, const char* quantita) {
    return QByteArray(codice).leftJustified(13, ' ') + QByteArray(22, '-') + QByteArray(quantita).rightJustified(5, ' ') + "\r\n";
}

// A line the order holds: this EAN, unit, pack and price.
void held(int anno, int numero, int bns, const QString& ean, const QString& unitam, double imballo, double quantita, double colli,
          double prezzo) {
    ASSERT_TRUE(database::exec(tt::db(),
                               QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns, articoli, eanrig, unitam, imballo, prezzo, "
                                              "quantita, colli, totrig) VALUES (?,?,?,777,?,?,?,?,?,?,?)"),
                               {anno, numero, bns, ean, unitam, imballo, prezzo, quantita, colli, colli * prezzo}));
}

// Open order 5 of the year holding a line of 9,999,990 packages of article 777, EAN 8001234567890, pack 1,
// price 1.
void nearlyFull(int anno) {
    tt::testa(anno, 5);
    tt::articolo(777, QStringLiteral("EAN INTERO"), 1, 1.0, 22);
    tt::ean(QStringLiteral("8001234567890"), 777);
    held(anno, 5, 1, QStringLiteral("8001234567890"), QStringLiteral("CT"), 1, 9999990, 9999990, 1);
}

// The order's lines as "bns articoli quantita colli totrig [eanrig]", the figures whole.
QStringList linesOf(int anno, int numero) {
    QStringList out;
    QSqlQuery q = database::select(tt::db(), QStringLiteral("SELECT bns, articoli, quantita, colli, totrig, eanrig FROM movimenti "
                                                            "WHERE bannoc = ? AND bnumer = ? ORDER BY bns"),
                                   {anno, numero});
    while (q.next())
        out << QStringLiteral("%1 %2 %3 %4 %5 [%6]")
                   .arg(q.value(0).toInt())
                   .arg(q.value(1).toLongLong())
                   .arg(q.value(2).toDouble(), 0, 'f', 0)
                   .arg(q.value(3).toDouble(), 0, 'f', 0)
                   .arg(q.value(4).toDouble(), 0, 'f', 0)
                   .arg(q.value(5).toString());
    return out;
}

terminali::Esito aggiungo(const orders::OrderKey& ordine) {
    terminali::Richiesta r;
    r.anno = ordine.anno;
    r.data = QDate(2026, 3, 1);
    r.file = kFile;
    return terminali::aggiungoOrdine(terminali::pdtxxx(), ordine, r);
}

}  // namespace

// A piece line of the order (as the order workbook import writes one) takes the records of its EAN, whatever
// the unit of the article they find: the append keys by EAN alone, so the order keeps one line of it.
TEST(AppendMerge, ARecordByEanMeetsAHeldPieceLineOfItsEanWhateverTheUnit) {
    for (const char* unit : {"PZ", "CT", "BS"}) {
        SCOPED_TRACE(unit);
        Ambiente a;
        const int anno = a.anno();
        tt::testa(anno, 5);
        tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 1.5, 22, QStringLiteral("1"), QString::fromLatin1(unit));
        tt::ean(QStringLiteral("8001234567890"), 777);
        held(anno, 5, 1, QStringLiteral("8001234567890"), QStringLiteral("PZ"), 6, 2, 2, 1.5);
        a.t.writeFile(kFile, eacq("8001234567890", "3") + eacq("8001234567890", "1"));
        const terminali::Esito e = aggiungo({anno, 5});
        ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
        EXPECT_EQ(e.righeNuove, 0);
        EXPECT_EQ(e.righeAggiornate, 1);
        EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti")), 1);
        QSqlQuery q = database::select(tt::db(), QStringLiteral("SELECT bns, unitam, quantita FROM movimenti"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("PZ"));
        EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 6);
    }
}

// A record that would take its line past 9,999,999 is refused and named with its file, line, field and
// record; the line keeps what it had, and the records before and after it go in.
TEST(AppendMerge, ARecordThatWouldTakeItsLinePastTheMostIsRefusedAndNamed) {
    Ambiente a;
    const int anno = a.anno();
    nearlyFull(anno);
    tt::articolo(456, QStringLiteral("ALTRO"), 1, 2.0, 22);
    tt::ean(QStringLiteral("8000000000001"), 456);
    a.t.writeFile(kFile, eacq("8001234567890", "9") + eacq("8000000000001", "2") + eacq("8001234567890", "1"));
    const terminali::Esito e = aggiungo({anno, 5});
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    EXPECT_EQ(linesOf(anno, 5), (QStringList{QStringLiteral("1 777 9999999 9999999 9999999 [8001234567890]"),
                                               QStringLiteral("2 456 2 2 4 [8000000000001]")}));
    ASSERT_EQ(e.report.rejections.size(), 1);
    const imports::Rejection& r = e.report.rejections.first();
    EXPECT_EQ(r.file, kFile);
    EXPECT_EQ(r.line, 3);
    EXPECT_EQ(r.field, QStringLiteral("quantita"));
    EXPECT_EQ(r.column, 36);
    EXPECT_EQ(r.text, QString::fromLatin1(eacq("8001234567890", "1").chopped(2)));
    EXPECT_EQ(r.message(), kFile + QStringLiteral(", riga 3, campo quantita: \"1\" porterebbe la riga dell'EAN 8001234567890 a "
                                                  "10.000.000, oltre il massimo di 9.999.999: la riga resta di 9.999.999"));
    EXPECT_FALSE(QFileInfo::exists(a.t.real(kFile)));
}

// A file whose only record is refused so adds nothing: the order stays as it was, and so does the file.
TEST(AppendMerge, AFileWhoseEveryRecordIsRefusedForTheMostChangesNothing) {
    Ambiente a;
    const int anno = a.anno();
    nearlyFull(anno);
    a.t.writeFile(kFile, eacq("8001234567890", "20"));
    const terminali::Esito e = aggiungo({anno, 5});
    EXPECT_FALSE(e.ok());
    EXPECT_TRUE(e.report.error.contains(QStringLiteral("riga 1, campo quantita: \"20\" porterebbe la riga dell'EAN 8001234567890")))
        << e.report.error.toStdString();
    EXPECT_EQ(linesOf(anno, 5), QStringList{QStringLiteral("1 777 9999990 9999990 9999990 [8001234567890]")});
    EXPECT_TRUE(QFileInfo::exists(a.t.real(kFile)));
}
