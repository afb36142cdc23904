// The order editor's export workbook read back by "Importa Ordine da file Excel": the same lines, each in its
// own unit with its pieces and total; and what the import takes from the unit column of any order workbook.
#include "spreadsheets/ordiniexcel.h"
#include "spreadsheets/support.h"

#include "orders/orderexport.h"

using ft::linee;

namespace {

const int kAnno = QDate::currentDate().year();

struct Linea {
    qint64 articolo;
    const char* ean;
    const char* unita;
    double imballo, quantita, colli, prezzo, totrig;
};

// The lines written into the order as they are given, through the order document.
void scrivo(const orders::OrderKey& ordine, const QList<Linea>& linee) {
    orders::LineWriter w(ft::db(), ordine);
    for (const Linea& l : linee) {
        orders::OrderLine o;
        o.articoli = l.articolo;
        o.eanrig = QString::fromLatin1(l.ean);
        o.unitam = QString::fromLatin1(l.unita);
        o.imballo = l.imballo;
        o.quantita = l.quantita;
        o.colli = l.colli;
        o.prezzo = l.prezzo;
        o.totrig = l.totrig;
        ASSERT_GT(w.add(o), 0);
    }
}

class Ritorno : public ::testing::Test {
protected:
    void SetUp() override {
        t.makeDataFolder();
        auto& m = M();
        m.cod_cliente = 1;
        m.desc_cliente = QStringLiteral("BOTTEGA ROSSI");
        m.codice_fat = 1234;
        ft::articolo(1001, QStringLiteral("CAFFE MOKA"), 6, 1.5, 22, QStringLiteral("8001234567890"));
        ft::articolo(1002, QStringLiteral("ACQUA"), 12, 0.25, 10, QStringLiteral("8000000000001"));
        ft::articolo(1003, QStringLiteral("OLIO SFUSO"), 4, 2, 4);
        ft::articolo(1004, QStringLiteral("PASTA"), 10, 0.8, 4, QStringLiteral("8000000000004"));
        ft::ean(QStringLiteral("8001234567890"), 1001);
        ft::ean(QStringLiteral("8000000000001"), 1002);
        ft::ean(QStringLiteral("8000000000004"), 1004);
    }

    fogli::EsitoOrdine importo(const QString& file, bool aggiunge = false) {
        fogli::RichiestaOrdine r;
        r.file = file;
        r.aggiunge = aggiunge;
        return fogli::importoOrdine(ft::db(), r);
    }

    TestRoot t;
};

}  // namespace

// An order of every unit, two units of one article (2 CT and 5 PZ, and pieces that fill whole packages of
// another line's unit), two package units of one article, a fraction and a line of no EAN, exported by the
// editor's export and imported again: the same lines. Imported once more onto that order, each row adds
// to the line of its own unit, which is priced again its own way.
TEST_F(Ritorno, TheExportComesBackAsTheSameLinesAndAddsOnlyWithinAUnit) {
    const orders::OrderKey esportato{kAnno - 1, 3};
    ft::testa(esportato.anno, esportato.numero);
    // "PZ" per piece, every other unit per package.
    const QList<Linea> ordine = {
        {1001, "8001234567890", "CT", 6, 2, 12, 1.5, 18},      {1001, "8001234567890", "PZ", 6, 5, 5, 1.5, 7.5},
        {1002, "8000000000001", "BS", 12, 3, 36, 0.25, 9},     {1002, "8000000000001", "CT", 12, 1.5, 18, 0.25, 4.5},
        {1003, "0000000000000", "FR", 4, 2, 8, 2, 16},         {1004, "8000000000004", "PD", 10, 1, 10, 0.8, 8},
        {1004, "8000000000004", "PZ", 10, 20, 20, 0.8, 16},
    };
    scrivo(esportato, ordine);
    const QStringList righe{
        QStringLiteral("1|1001|8001234567890|CT|6|2|12|1.5|18"),   QStringLiteral("2|1001|8001234567890|PZ|6|5|5|1.5|7.5"),
        QStringLiteral("3|1002|8000000000001|BS|12|3|36|0.25|9"),  QStringLiteral("4|1002|8000000000001|CT|12|1.5|18|0.25|4.5"),
        QStringLiteral("5|1003|0000000000000|FR|4|2|8|2|16"),      QStringLiteral("6|1004|8000000000004|PD|10|1|10|0.8|8"),
        QStringLiteral("7|1004|8000000000004|PZ|10|20|20|0.8|16"),
    };
    ASSERT_EQ(linee(esportato.anno, esportato.numero), righe);

    ASSERT_EQ(orders::ensureExportTemplate(), QString());
    int scritte = 0;
    ASSERT_EQ(orders::writeExportWorkbook(ft::db(), esportato, &scritte), QString());
    EXPECT_EQ(scritte, 7);

    const fogli::EsitoOrdine e = importo(orders::exportWorkbookPath());
    ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
    EXPECT_EQ(e.ordine, (orders::OrderKey{kAnno, 1}));
    EXPECT_TRUE(e.report.rejections.isEmpty()) << e.report.rejectionMessages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(linee(kAnno, 1), righe);
    const orders::Totals prima = orders::computeTotals(ft::db(), esportato), dopo = orders::computeTotals(ft::db(), e.ordine);
    EXPECT_DOUBLE_EQ(dopo.imponibile, prima.imponibile);
    EXPECT_DOUBLE_EQ(dopo.colli, prima.colli);

    // The same workbook onto that order, still open: every line twice its quantity, pieces and total.
    const fogli::EsitoOrdine ancora = importo(orders::exportWorkbookPath(), true);
    ASSERT_FALSE(ancora.report.failed()) << ancora.report.error.toStdString();
    EXPECT_EQ(ancora.ordine, e.ordine);
    EXPECT_EQ(ancora.righeNuove, 0);
    EXPECT_EQ(ancora.righeAggiornate, 7);
    EXPECT_EQ(linee(kAnno, 1), (QStringList{
                                   QStringLiteral("1|1001|8001234567890|CT|6|4|24|1.5|36"),
                                   QStringLiteral("2|1001|8001234567890|PZ|6|10|10|1.5|15"),
                                   QStringLiteral("3|1002|8000000000001|BS|12|6|72|0.25|18"),
                                   QStringLiteral("4|1002|8000000000001|CT|12|3|36|0.25|9"),
                                   QStringLiteral("5|1003|0000000000000|FR|4|4|16|2|32"),
                                   QStringLiteral("6|1004|8000000000004|PD|10|2|20|0.8|16"),
                                   QStringLiteral("7|1004|8000000000004|PZ|10|40|40|0.8|32"),
                               }));
}

// The unit column of an order workbook: one of the program's units orders in it, in small letters or with
// blanks around it too; any other text, a figure, or nothing orders packages, as a workbook without the
// column always did.
TEST_F(Ritorno, TheUnitColumnTakesTheProgramsUnitsAndPackagesForAnythingElse) {
    struct Caso {
        QVariant d;
        const char* unita;
    };
    const Caso casi[] = {
        {QStringLiteral("CT"), "CT"},     {QStringLiteral("PZ"), "PZ"},       {QStringLiteral("BS"), "BS"},
        {QStringLiteral("FR"), "FR"},     {QStringLiteral("PD"), "PD"},       {QStringLiteral("pz"), "PZ"},
        {QStringLiteral(" bs "), "BS"},   {QStringLiteral("Fr"), "FR"},       {QStringLiteral("PZ "), "PZ"},
        {QStringLiteral("KG"), "CT"},     {QStringLiteral("PEZZI"), "CT"},    {QStringLiteral("P Z"), "CT"},
        {QStringLiteral("00"), "CT"},     {QStringLiteral("CTN"), "CT"},      {6.0, "CT"},
        {QStringLiteral("  "), "CT"},     {QVariant(), "CT"},
    };
    const QVariant v;
    int numero = 0;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.d.toString().toStdString());
        ft::cartella(t, QStringLiteral("C:\\sorvel\\ordine.xlsx"), QStringLiteral("foglio1"),
                     {{1001, v, QStringLiteral("CAFFE"), c.d, v, v, 2}});
        const fogli::EsitoOrdine e = importo(QStringLiteral("C:\\sorvel\\ordine.xlsx"));
        ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
        EXPECT_EQ(e.ordine.numero, ++numero);
        // 2 pieces at 1,50, or 2 packages of 6.
        const bool pezzi = QLatin1String(c.unita) == QLatin1String("PZ");
        EXPECT_EQ(linee(kAnno, numero), QStringList{QStringLiteral("1|1001|0000000000000|%1|6|2|%2|1.5|%3")
                                                        .arg(QLatin1String(c.unita), pezzi ? QStringLiteral("2") : QStringLiteral("12"),
                                                             pezzi ? QStringLiteral("3") : QStringLiteral("18"))});
    }
}

// A line whose code is too long to be read back as a code (ten digits or more) and that has no EAN names no
// article in the exported workbook: it comes back refused and named, whatever codean keeps under the EAN of no
// EAN, while the other lines come back as they went. A row with neither code nor EAN is refused the same way,
// in the wholesaler's list too, where a nine-character code that reads as 0 leaves no EAN to look up: none is
// sought, whatever codean keeps under an empty EAN.
TEST_F(Ritorno, ARowOfNoUsableCodeAndNoEanIsRefusedAndNamed) {
    ft::articolo(1234567891, QStringLiteral("FARINA"), 3, 3, 4);
    ft::articolo(950, QStringLiteral("SOLO CODICE"), 12, 0.35, 4, QStringLiteral("0000000000000"));
    ft::ean(QStringLiteral("0000000000000"), 950);
    const orders::OrderKey esportato{kAnno - 1, 3};
    ft::testa(esportato.anno, esportato.numero);
    scrivo(esportato, {{1001, "8001234567890", "CT", 3, 3, 9, 1.5, 13.5}, {1234567891, "0000000000000", "CT", 3, 3, 9, 3, 27}});
    ASSERT_EQ(orders::ensureExportTemplate(), QString());
    int scritte = 0;
    ASSERT_EQ(orders::writeExportWorkbook(ft::db(), esportato, &scritte), QString());
    ASSERT_EQ(scritte, 2);
    const fogli::EsitoOrdine e = importo(orders::exportWorkbookPath());
    ASSERT_FALSE(e.report.failed()) << e.report.error.toStdString();
    EXPECT_EQ(linee(kAnno, e.ordine.numero), QStringList{QStringLiteral("1|1001|8001234567890|CT|6|3|18|1.5|27")});
    ASSERT_EQ(e.report.rejections.size(), 1);
    const imports::Rejection& r = e.report.rejections.first();
    EXPECT_EQ(r.line, 2);
    EXPECT_EQ(r.column, 2);
    EXPECT_TRUE(r.message().contains(QStringLiteral("né un codice articolo né un codice EAN"))) << r.message().toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("1234567891"))) << r.text.toStdString();
    EXPECT_TRUE(e.eanMancanti.isEmpty());
    EXPECT_FALSE(e.report.fullSuccess());

    // A row of no code and no EAN at all, and one whose code and EAN are 0; in the wholesaler's list an empty
    // code cell, 0, and nine characters that read as 0.
    ft::ean(QStringLiteral(""), 950);
    const QVariant v;
    const auto listino = [v](const QVariant& b, const QVariant& n) {
        return QVariantList{v, b, QStringLiteral("descrizione"), v, v, v, QStringLiteral("cf"), v, v, v, v, v, v, n};
    };
    struct Caso {
        fogli::Tracciato tracciato;
        QString file, foglio;
        QList<QVariantList> righe;
        QString linea;
    };
    const Caso casi[] = {
        {fogli::Tracciato::Ordine, QStringLiteral("C:\\sorvel\\ordine.xlsx"), QStringLiteral("foglio1"),
         {{1001, v, v, QStringLiteral("CT"), v, v, 1}, {v, v, v, QStringLiteral("CT"), v, v, 2}, {0, 0, v, QStringLiteral("CT"), v, v, 4}},
         QStringLiteral("1|1001|0000000000000|CT|6|1|6|1.5|9")},
        {fogli::Tracciato::ListinoL3, QStringLiteral("C:\\sorvel\\listino.xlsx"), QStringLiteral("RUSL"),
         {listino(8001234567890.0, 1), listino(v, 2), listino(0, 3), listino(QStringLiteral("000000000"), 4),
          listino(QStringLiteral("0        "), 5)},
         QStringLiteral("1|1001|8001234567890|CT|6|1|6|1.5|9")},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.file.toStdString());
        ft::cartella(t, c.file, c.foglio, c.righe);
        fogli::RichiestaOrdine ric;
        ric.tracciato = c.tracciato;
        ric.file = c.file;
        const fogli::EsitoOrdine f = fogli::importoOrdine(ft::db(), ric);
        ASSERT_FALSE(f.report.failed()) << f.report.error.toStdString();
        EXPECT_EQ(linee(kAnno, f.ordine.numero), QStringList{c.linea});
        ASSERT_EQ(f.report.rejections.size(), c.righe.size() - 1);
        for (int i = 0; i < f.report.rejections.size(); ++i) {
            const imports::Rejection& r = f.report.rejections.at(i);
            EXPECT_EQ(r.line, i + 2);
            EXPECT_EQ(r.column, 2);
            EXPECT_TRUE(r.message().contains(QStringLiteral("né un codice articolo né un codice EAN"))) << r.message().toStdString();
        }
        EXPECT_TRUE(f.eanMancanti.isEmpty()) << f.eanMancanti.join(QLatin1Char(',')).toStdString();
    }
    EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE articoli = 950")), 0);
}
