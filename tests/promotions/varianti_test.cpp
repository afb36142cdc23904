// The three other promotion imports: the grid file, the customer's file and the promotion articles.
#include "promotions/griglia.h"
#include "promotions/nuoviarticoli.h"
#include "promotions/promozioni.h"
#include "promotions/upra.h"

#include "app/modulo1.h"
#include "downloads/listino_fixture.h"
#include "import/batchreader.h"
#include "platform/database.h"
#include "promotions/promo_fixture.h"
#include "support/cutrecord.h"
#include "support/testenv.h"

#include <QFile>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kCartella = QStringLiteral("c:\\sorvel\\");

class PromotionVariants : public ::testing::Test {
protected:
    void SetUp() override {
        root.makeDataFolder();
        db = database::open(M().percorso_dati);
        ASSERT_TRUE(db.isOpen());
        exec(QStringLiteral("INSERT INTO clienti (codcliente, codfat) VALUES (1, '123')"));
        // Article 1 with its EAN and a row in the other program's list; article 2 with an EAN but no list row.
        exec(QStringLiteral("INSERT INTO articolo (codart, desart, umart, imbart, desgru, desfor) VALUES (1, 'UNO', 'CT', 6, 'GRUPPO UNO', 'FORN UNO')"));
        exec(QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8000000000001', 1)"));
        exec(QStringLiteral("INSERT INTO articolo (codart, desart, umart, imbart, desgru, desfor) VALUES (2, 'DUE', 'PZ', 4, 'GRUPPO DUE', 'FORN DUE')"));
        exec(QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8000000000002', 2)"));
        exec(QStringLiteral("INSERT INTO listi01 (codart, Desart, desgru, desfor, imbart, umart, ivart, cofart, cobart, cosmp, codafo, przpub)"
                            " VALUES (1, 'UNO DAL LISTINO', 'GRUPPO DEL LISTINO LUNGO', 'FORNITORE LISTINO', 12, 'BS', 4, 6, 5.5, 5.8, 'L00001', 12.2)"));
        exec(QStringLiteral("INSERT INTO listi01 (codart, Desart, desgru, desfor, imbart, umart, ivart, cofart, cobart, cosmp, codafo, przpub)"
                            " VALUES (9, 'NOVE DAL LISTINO', 'GRUPPO NOVE', 'FORNITORE NOVE', 24, '', 22, 6, 4, 4.5, '000900', 9.99)"));
        // Promotions already there: one of the wholesaler's with a line, one of an earlier grid import.
        exec(QStringLiteral("INSERT INTO locte (Anno, Numero, codutente, tipo) VALUES (2026, 31, 1, 'L'), (2025, 1, 1, 'G')"));
        exec(QStringLiteral("INSERT INTO locmo (bannoc, bnumer, bns, articoli) VALUES (2026, 31, 1, 1), (2025, 1, 1, 1)"));
    }

    void exec(const QString& sql) {
        QString err;
        ASSERT_TRUE(database::exec(db, sql, {}, &err)) << err.toStdString();
    }

    QVariant value(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = database::select(db, sql, params);
        return q.next() ? q.value(0) : QVariant();
    }

    // Every column of a locmo line, by name.
    QVariant riga(const QString& campo, int anno, int numero, int bns) {
        return value(QStringLiteral("SELECT %1 FROM locmo WHERE bannoc = ? AND bnumer = ? AND bns = ?").arg(campo), {anno, numero, bns});
    }

    void file(const QString& nome, const QStringList& righe) {
        root.writeFile(kCartella + nome, fixture::file(righe));
    }

    // A progress callback that asks to stop at its second call.
    static progress::Callback fermaAlSecondo(int* chiamate) {
        return [chiamate](qint64, qint64, const QString&) { return ++*chiamate < 2; };
    }

    TestRoot root;
    QSqlDatabase db;
};

TEST_F(PromotionVariants, GridFileReplacesTheGridPromotionsAndEveryLine) {
    using promofix::Griglia;
    Griglia dalListino;  // EAN of article 1, which the list has: the list's data
    Griglia nuovo;       // EAN not in codean: the record's data, no list field of the line before
    nuovo.ean = QStringLiteral("8000000000099");
    nuovo.descrizione = QStringLiteral("NUOVO DI GRIGLIA");
    Griglia senzaLista;  // EAN of article 2, which the list lacks: the record's data
    senzaLista.ean = QStringLiteral("8000000000002");
    senzaLista.descrizione = QStringLiteral("DUE DI GRIGLIA");
    senzaLista.unita = QStringLiteral("FR");
    Griglia altroTipo;
    altroTipo.tipo = QStringLiteral("V");
    Griglia altra;
    altra.numero = QStringLiteral("00051");
    Griglia rotta;
    rotta.costo = QStringLiteral("ABC");
    file(promozioni::kGriglia, {promofix::griglia(dalListino), promofix::griglia(nuovo), promofix::griglia(altroTipo),
                                promofix::griglia(rotta), promofix::griglia(altra), promofix::griglia(senzaLista)});

    const promozioni::Result r = promozioni::importaGriglia(db, kCartella);
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    EXPECT_EQ(r.accettate, 4);
    EXPECT_EQ(r.testate, 2);
    EXPECT_EQ(r.report.skipped, 2);
    ASSERT_EQ(r.report.rejections.size(), 1);
    EXPECT_EQ(r.report.rejections.at(0).field, QStringLiteral("costo"));
    EXPECT_EQ(r.report.rejections.at(0).line, 4);

    // The wholesaler's header stays without lines; the old grid promotion is gone.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(Anno || '/' || Numero || tipo) FROM (SELECT * FROM locte ORDER BY Numero)")).toString(),
              QStringLiteral("2026/31L,2026/50G,2026/51G"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo WHERE bnumer IN (1, 31)")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT dsccliente || '|' || cliente || '|' || Data1 || '|' || Data2 || '|' || dataor FROM locte WHERE Numero = 50")).toString(),
              QStringLiteral("SOC.VADU.BEXT |1|05/12/26|20/12/26|01/12/26"));

    // Lines numbered in their promotion, in file order.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(bns) FROM (SELECT bns FROM locmo WHERE bnumer = 50 ORDER BY rowid)")).toString(),
              QStringLiteral("1,2,3"));
    EXPECT_EQ(riga(QStringLiteral("articoli"), 2026, 50, 1).toInt(), 1);
    EXPECT_EQ(riga(QStringLiteral("descrizione"), 2026, 50, 1).toString(), QStringLiteral("UNO DAL LISTINO").leftJustified(35));
    EXPECT_EQ(riga(QStringLiteral("iva || '|' || unitam || '|' || imballo || '|' || costof || '|' || cosmp || '|' || codafo || '|' || desgru"),
                   2026, 50, 1).toString(),
              QStringLiteral("4|BS|6.0|6.0|5.8|L00001|GRUPPO DEL LISTINO LUNGO"));
    EXPECT_DOUBLE_EQ(riga(QStringLiteral("przpro"), 2026, 50, 1).toDouble(), 5);
    EXPECT_DOUBLE_EQ(riga(QStringLiteral("przpub"), 2026, 50, 1).toDouble(), 10);
    EXPECT_EQ(riga(QStringLiteral("taglia || bflag2 || tipmov"), 2026, 50, 1).toString(), QStringLiteral(". AR"));
    // Cost price 5 with VAT 10 is 5.5: margin 45 on a public price of 10.
    EXPECT_DOUBLE_EQ(riga(QStringLiteral("marg"), 2026, 50, 2).toDouble(), 45);

    EXPECT_EQ(riga(QStringLiteral("articoli"), 2026, 50, 2).toInt(), 0);
    EXPECT_EQ(riga(QStringLiteral("descrizione"), 2026, 50, 2).toString(), QStringLiteral("NUOVO DI GRIGLIA").leftJustified(35));
    for (const char* campo : {"costof", "cosmp", "codafo", "desfor", "desgru"})
        EXPECT_TRUE(riga(QString::fromLatin1(campo), 2026, 50, 2).isNull()) << campo;

    EXPECT_EQ(riga(QStringLiteral("articoli"), 2026, 50, 3).toInt(), 2);
    EXPECT_EQ(riga(QStringLiteral("descrizione || unitam || iva"), 2026, 50, 3).toString(),
              QStringLiteral("DUE DI GRIGLIA").leftJustified(35) + QStringLiteral("FR10"));
    EXPECT_TRUE(riga(QStringLiteral("desgru"), 2026, 50, 3).isNull());
    EXPECT_EQ(riga(QStringLiteral("bns"), 2026, 51, 1).toInt(), 1);
    EXPECT_EQ(M().numero_ord, 0);
}

TEST_F(PromotionVariants, GridFileMissingEmptyOrStoppedLeavesWhatTheFileDoesNotReplace) {
    const QString prima = fixture::snapshot(db);
    promozioni::Result r = promozioni::importaGriglia(db, kCartella);
    EXPECT_TRUE(r.report.failed());
    EXPECT_TRUE(r.report.error.contains(promozioni::kGriglia)) << r.report.error.toStdString();
    EXPECT_EQ(fixture::snapshot(db), prima);

    file(promozioni::kGriglia, {promofix::griglia({}), promofix::griglia({}), promofix::griglia({})});
    int chiamate = 0;
    r = promozioni::importaGriglia(db, kCartella, fermaAlSecondo(&chiamate));
    EXPECT_TRUE(r.report.cancelled);
    EXPECT_GE(chiamate, 2);
    EXPECT_EQ(fixture::snapshot(db), prima);

    // An empty file: no grid promotion and no line is left, the other headers stay.
    file(promozioni::kGriglia, {});
    r = promozioni::importaGriglia(db, kCartella);
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(tipo) FROM locte")).toString(), QStringLiteral("L"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 0);
}

TEST_F(PromotionVariants, CustomerFileBecomesPromotionOneFollowingEachLinesPath) {
    using promofix::Cliente;
    Cliente senzaEan;          // no EAN: no look-up, the record's data, public price 0
    senzaEan.ean = QString();
    senzaEan.descrizione = QStringLiteral("SENZA CODICE A BARRE");
    Cliente nuovoInLista;      // EAN unknown, supplier code in the list: the list's article and markup
    nuovoInLista.ean = QStringLiteral("12345678");
    nuovoInLista.codafo = QStringLiteral("000900");
    nuovoInLista.tipo = QStringLiteral("N");
    Cliente noto;              // EAN of article 1, which the list has
    noto.tipo = QStringLiteral("H");
    Cliente altro;             // another type: skipped
    altro.tipo = QStringLiteral("X");
    Cliente inAnagrafica;      // EAN unknown, supplier code not in the list but an article code
    inAnagrafica.ean = QStringLiteral("8000000000555");
    inAnagrafica.codafo = QStringLiteral("000002");
    Cliente notoSenzaLista;    // EAN of article 2, which the list lacks: the record's data, no earlier group
    notoSenzaLista.ean = QStringLiteral("8000000000002");
    notoSenzaLista.descrizione = QStringLiteral("DUE DAL FILE");
    Cliente rotto;
    rotto.prezzo = QStringLiteral("12,20");
    file(promozioni::kCliente, {promofix::cliente(senzaEan), promofix::cliente(nuovoInLista), promofix::cliente(noto),
                                promofix::cliente(altro), promofix::cliente(rotto), promofix::cliente(inAnagrafica),
                                promofix::cliente(notoSenzaLista)});

    promozioni::OpzioniCliente o;
    o.anno = 2026;
    o.tipoOfferta = QStringLiteral("OFFERTE PROMOZIONALI DI MARZO");
    o.oggi = QDate(2026, 3, 5);
    o.ricarico = 10;
    M().ricarico = 10;
    const promozioni::Result r = promozioni::importaCliente(db, kCartella, o);
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    EXPECT_EQ(r.accettate, 5);
    EXPECT_EQ(r.report.skipped, 2);
    EXPECT_EQ(r.report.rejections.size(), 1);
    EXPECT_EQ(M().ricarico, 10);

    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locte")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT Anno || '/' || Numero || '|' || tipo || '|' || dataor || '|' || Data1 || '|' || Data2 || '|' || dsccliente FROM locte")).toString(),
              QStringLiteral("2026/1|P|05/03/26|15/03/16|31/03/16|OFFERTE PROMOZIONALI DI MARZO"));
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(bns) FROM (SELECT bns FROM locmo ORDER BY rowid)")).toString(), QStringLiteral("1,2,3,4,5"));

    // No EAN: the record's own line.
    EXPECT_EQ(riga(QStringLiteral("eanrig || '|' || articoli || '|' || przpub || '|' || ric || '|' || codrep"), 2026, 1, 1).toString(),
              QStringLiteral("0000000000000|0|0.0|10|12"));
    EXPECT_TRUE(riga(QStringLiteral("desgru"), 2026, 1, 1).isNull());
    // Price 12.20 with VAT 22 is 10 without it; cost 7.50: margin 25.
    EXPECT_DOUBLE_EQ(riga(QStringLiteral("marg"), 2026, 1, 1).toDouble(), 25);
    EXPECT_EQ(riga(QStringLiteral("taglia"), 2026, 1, 1).toString(), QStringLiteral("OFFERTE PROMOZIONALI DI M"));

    // A new EAN found through the supplier code: the list's article; 9.99 with VAT 22 is 8, cost 6: 25.
    EXPECT_EQ(riga(QStringLiteral("eanrig || '|' || articoli || '|' || dsccolore || '|' || ric || '|' || unitam || '|' || cosmp"), 2026, 1, 2).toString(),
              QStringLiteral("0000012345678|9|* NUOVO EAN *|25|PZ|4.0"));
    EXPECT_EQ(riga(QStringLiteral("descrizione"), 2026, 1, 2).toString(), QStringLiteral("NOVE DAL LISTINO").leftJustified(35));

    // A known EAN whose article the list has: 12.20 with VAT 4 is 12, cost 6: markup 50.
    EXPECT_EQ(riga(QStringLiteral("articoli || '|' || desgru || '|' || ric || '|' || dsccolore || '|' || imballo"), 2026, 1, 3).toString(),
              QStringLiteral("1|GRUPPO DEL LISTINO L|50||12.0"));

    // A new EAN whose supplier code is an article of the master: its data, markup 25.
    EXPECT_EQ(riga(QStringLiteral("articoli || '|' || trim(descrizione) || '|' || unitam || '|' || desgru || '|' || ric || '|' || cosmp"), 2026, 1, 4).toString(),
              QStringLiteral("0|DUE|PZ|GRUPPO DUE|25|0.0"));
    EXPECT_EQ(riga(QStringLiteral("trim(desfor)"), 2026, 1, 4).toString(), QStringLiteral("FORN DUE"));

    // A known EAN the list lacks: the record's data; nothing of the lines before it.
    EXPECT_EQ(riga(QStringLiteral("articoli || '|' || trim(descrizione) || '|' || ric || '|' || przpub"), 2026, 1, 5).toString(),
              QStringLiteral("2|DUE DAL FILE|10|0.0"));
    EXPECT_TRUE(riga(QStringLiteral("desgru"), 2026, 1, 5).isNull());
    EXPECT_TRUE(riga(QStringLiteral("cosmp"), 2026, 1, 5).isNull());
    EXPECT_EQ(riga(QStringLiteral("desfor"), 2026, 1, 5).toString().trimmed(), QString());
}

TEST_F(PromotionVariants, CustomerFileMissingOrStoppedChangesNothing) {
    const QString prima = fixture::snapshot(db);
    promozioni::OpzioniCliente o;
    o.tipoOfferta = QStringLiteral("OFFERTE");
    promozioni::Result r = promozioni::importaCliente(db, kCartella, o);
    EXPECT_TRUE(r.report.failed());
    EXPECT_EQ(fixture::snapshot(db), prima);

    file(promozioni::kCliente, {promofix::cliente({}), promofix::cliente({}), promofix::cliente({})});
    int chiamate = 0;
    r = promozioni::importaCliente(db, kCartella, o, fermaAlSecondo(&chiamate));
    EXPECT_TRUE(r.report.cancelled);
    EXPECT_EQ(fixture::snapshot(db), prima);

    // Without a year the promotion is of the current one.
    ASSERT_FALSE(promozioni::importaCliente(db, kCartella, o).report.failed());
    EXPECT_EQ(value(QStringLiteral("SELECT Anno FROM locte")).toInt(), QDate::currentDate().year());
}

TEST(PromotionVariantRules, MarkupAndMargin) {
    EXPECT_EQ(promozioni::ricaricoListino(9.99, 22, 6), 25);
    EXPECT_EQ(promozioni::ricaricoListino(0, 22, 6), 0);
    EXPECT_DOUBLE_EQ(promozioni::margineCliente(12.2, QStringLiteral("22"), 7.5), 25);
    EXPECT_DOUBLE_EQ(promozioni::margineCliente(0, QStringLiteral("22"), 7.5), 0);
}

TEST_F(PromotionVariants, PromotionArticlesAddOnlyNewCodesAndArticles) {
    using promofix::Breve;
    Breve nuovo;             // new EAN, new article
    Breve eanNuovoDiUno;     // new EAN of article 1: the EAN only
    eanNuovoDiUno.codice = QStringLiteral("000001");
    eanNuovoDiUno.ean = QStringLiteral("8000000000011");
    Breve eanNoto;           // known EAN whose article is missing: nothing
    eanNoto.codice = QStringLiteral("000555");
    eanNoto.ean = QStringLiteral("8000000000002");
    Breve senzaEan;
    senzaEan.codice = QStringLiteral("000556");
    senzaEan.ean = QStringLiteral("0000000000000");
    Breve nonAssegnata;      // promotion 32 belongs to another outlet
    nonAssegnata.numero = QStringLiteral("00032");
    nonAssegnata.codice = QStringLiteral("000557");
    nonAssegnata.ean = QStringLiteral("8000000000557");
    Breve dopo;              // read after the unassigned line, as any other
    dopo.codice = QStringLiteral("000558");
    dopo.ean = QStringLiteral("8000000000558");
    dopo.rifatturazione = QString();
    Breve ripetuto = nuovo;  // the same new EAN again
    Breve rotto;
    rotto.costo = QStringLiteral("1,5");
    file(promozioni::kPromozioni, {promofix::breve(nuovo), promofix::breve(eanNuovoDiUno), promofix::breve(eanNoto),
                                   promofix::breve(senzaEan), promofix::breve(nonAssegnata), promofix::breve(dopo),
                                   promofix::breve(ripetuto), promofix::breve(rotto)});
    file(promozioni::kAssegnazioni, {promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("000123")),
                                     promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("32"), QStringLiteral("000999"))});
    const QString locali = value(QStringLiteral("SELECT COUNT(*) || '/' || (SELECT COUNT(*) FROM locmo) FROM locte")).toString();
    M().numero_ord = 12;

    const promozioni::Result r = promozioni::importaArticoli(db, kCartella);
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    EXPECT_EQ(r.nuoviEan, 3);
    EXPECT_EQ(r.nuoviArticoli, 2);
    EXPECT_EQ(r.escluse, 1);
    EXPECT_EQ(r.report.rejections.size(), 1);
    EXPECT_EQ(M().numero_ord, 12);

    QSqlQuery a = database::select(db, QStringLiteral("SELECT stato, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru, dessot, desfor, tipges, tipart, przoff, fl1art "
                                                      "FROM articolo WHERE codart = 777"));
    ASSERT_TRUE(a.next());
    EXPECT_EQ(a.value(0).toString(), QStringLiteral("PROM"));
    EXPECT_EQ(a.value(1).toString(), QStringLiteral("NUOVO IN PROMOZIONE").leftJustified(30));
    EXPECT_EQ(a.value(2).toString(), QStringLiteral("CT"));
    EXPECT_DOUBLE_EQ(a.value(3).toDouble(), 6);
    EXPECT_EQ(a.value(4).toInt(), 10);
    EXPECT_DOUBLE_EQ(a.value(5).toDouble(), 1.5);
    EXPECT_EQ(a.value(6).toString(), QStringLiteral("8000000000777"));
    EXPECT_EQ(a.value(7).toString(), QStringLiteral("Si"));
    EXPECT_EQ(a.value(8).toString(), QStringLiteral("PROMOZIONI"));
    EXPECT_EQ(a.value(9).toString(), QStringLiteral("ARTICOLI IN PROMOZ."));
    EXPECT_EQ(a.value(10).toString(), QStringLiteral(".."));
    EXPECT_EQ(a.value(11).toString(), QStringLiteral("D"));
    EXPECT_EQ(a.value(12).toString(), QStringLiteral("S"));
    EXPECT_TRUE(a.value(13).isNull());  // no offer
    EXPECT_TRUE(a.value(14).isNull());

    EXPECT_EQ(value(QStringLiteral("SELECT codare || statoe FROM codean WHERE eanare = '8000000000011'")).toString(), QStringLiteral("1PROM"));
    EXPECT_EQ(value(QStringLiteral("SELECT desart FROM articolo WHERE codart = 1")).toString(), QStringLiteral("UNO"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart IN (555, 556, 557)")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT tipges FROM articolo WHERE codart = 558")).toString(), QStringLiteral("M"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM codean WHERE eanare = '8000000000777'")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) || '/' || (SELECT COUNT(*) FROM locmo) FROM locte")).toString(), locali);
}

TEST_F(PromotionVariants, PromotionArticlesWithoutTheirFilesOrStoppedChangeNothing) {
    const QString prima = fixture::snapshot(db);
    promozioni::Result r = promozioni::importaArticoli(db, kCartella);
    EXPECT_EQ(r.report.error, promozioni::kMancanti);
    // The outlet has a customer code: the assignment file is needed too.
    file(promozioni::kPromozioni, {promofix::breve({}), promofix::breve({})});
    r = promozioni::importaArticoli(db, kCartella);
    EXPECT_EQ(r.report.error, promozioni::kMancanti);
    EXPECT_EQ(fixture::snapshot(db), prima);

    file(promozioni::kAssegnazioni, {promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("123"))});
    promofix::Breve secondo;
    secondo.codice = QStringLiteral("000778");
    secondo.ean = QStringLiteral("8000000000778");
    file(promozioni::kPromozioni, {promofix::breve({}), promofix::breve(secondo), promofix::breve({})});
    int chiamate = 0;
    r = promozioni::importaArticoli(db, kCartella, fermaAlSecondo(&chiamate));
    EXPECT_TRUE(r.report.cancelled);
    EXPECT_EQ(fixture::snapshot(db), prima);

    // Without a customer code every line passes and no assignment file is read.
    exec(QStringLiteral("UPDATE clienti SET codfat = '0'"));
    QFile::remove(root.real(kCartella + promozioni::kAssegnazioni));
    r = promozioni::importaArticoli(db, kCartella);
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    EXPECT_EQ(r.nuoviArticoli, 2);
}

// An EAN whose codean rows name no article (as an old workbook or another program left it) is still a
// known EAN: the promotion articles add neither a second row for it nor its article, and its row stays.
TEST_F(PromotionVariants, PromotionArticlesAddNothingForAnEanWhoseRowNamesNoArticle) {
    promofix::Breve riga;
    riga.codice = QStringLiteral("000555");
    riga.ean = QStringLiteral("8000000000555");
    file(promozioni::kPromozioni, {promofix::breve(riga)});
    file(promozioni::kAssegnazioni, {promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("000123"))});
    for (const char* nessuno : {"0", "-3", "NULL", "''", "' '", "1.5", "'dodici'"}) {
        SCOPED_TRACE(nessuno);
        exec(QStringLiteral("DELETE FROM codean WHERE eanare = '8000000000555'"));
        exec(QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8000000000555', %1)").arg(QLatin1String(nessuno)));
        const QString prima = fixture::snapshot(db);
        const promozioni::Result r = promozioni::importaArticoli(db, kCartella);
        ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
        EXPECT_EQ(r.accettate, 1);
        EXPECT_EQ(r.nuoviEan, 0);
        EXPECT_EQ(r.nuoviArticoli, 0);
        EXPECT_EQ(fixture::snapshot(db), prima);
    }
}

// A line whose article code is 0 or below names no article: it is refused and named, and its EAN goes to
// the article of the next line that carries it, whatever row of code 0 an older import left in articolo.
TEST_F(PromotionVariants, PromotionArticlesRefuseALineOfCodeZeroOrBelow) {
    exec(QStringLiteral("INSERT INTO articolo (codart, desart) VALUES (0, 'VECCHIO')"));
    file(promozioni::kAssegnazioni, {promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("000123"))});
    for (const char* codice : {"000000", "-00012"}) {
        SCOPED_TRACE(codice);
        exec(QStringLiteral("DELETE FROM codean WHERE eanare = '8000000000556'"));
        exec(QStringLiteral("DELETE FROM articolo WHERE codart = 556"));
        promofix::Breve nessuno;
        nessuno.codice = QString::fromLatin1(codice);
        nessuno.ean = QStringLiteral("8000000000556");
        promofix::Breve articolo = nessuno;
        articolo.codice = QStringLiteral("000556");
        file(promozioni::kPromozioni, {promofix::breve(nessuno), promofix::breve(articolo)});
        M().codart_lavoro = 0;
        const promozioni::Result r = promozioni::importaArticoli(db, kCartella);
        ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
        ASSERT_EQ(r.report.rejections.size(), 1);
        EXPECT_EQ(r.report.rejections.at(0).line, 1);
        EXPECT_EQ(r.report.rejections.at(0).field, QStringLiteral("codice"));
        EXPECT_EQ(r.report.rejections.at(0).reason,
                  QStringLiteral("\"%1\" non è un codice articolo (un numero intero maggiore di 0)").arg(QLatin1String(codice)));
        EXPECT_EQ(r.accettate, 1);
        EXPECT_EQ(r.nuoviEan, 1);
        EXPECT_EQ(r.nuoviArticoli, 1);
        EXPECT_EQ(M().codart_lavoro, 556);
        EXPECT_EQ(value(QStringLiteral("SELECT group_concat(quote(codare)) FROM codean WHERE eanare = '8000000000556'")).toString(),
                  QStringLiteral("556"));
        EXPECT_EQ(value(QStringLiteral("SELECT desart FROM articolo WHERE codart = 0")).toString(), QStringLiteral("VECCHIO"));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart <= 0")).toInt(), 1);
    }
}

}  // namespace

namespace {

// One import of a table of cases: the file it reads, what the file holds, and the import run on it.
struct CasoFile {
    const char* quale;
    QString file;
    QByteArray dati;
    std::function<promozioni::Result()> importa;
};

// A file of three records of a promotion import, the middle one the one a CR cuts, with the other file the
// import reads.
struct TreRecord {
    const char* quale;
    QString file;
    QList<QByteArray> record;
    QString altro;  // the file beside it, and what it holds
    QByteArray altri;
    std::function<promozioni::Result()> importa;
};

// A record a CR cut, wherever the CR stands, in the promotion file, the assignment file, or the file of
// the promotion articles, grid or customer import, is refused whole: both pieces are named with their text,
// the import keeps what it keeps without that record (no line, offer, EAN row or article of its pieces; no
// promotion its assignment would give), and it does not end as a plain success. The three records with honest
// line ends are all taken.
TEST_F(PromotionVariants, ARecordACrCutsIsRefusedWholeInEveryPromotionFile) {
    const auto promo = [](const char* numero, const char* codice, const char* ean) {
        promofix::Riga r;
        r.numero = QString::fromLatin1(numero);
        r.codice = QString::fromLatin1(codice);
        r.ean = QString::fromLatin1(ean);
        return codec::encode(promofix::riga(r));
    };
    const auto assegnazione = [](const char* numero, const char* cliente) {
        return codec::encode(promofix::assegnazione(QStringLiteral("2026"), QString::fromLatin1(numero), QString::fromLatin1(cliente)));
    };
    const auto breve = [](const char* codice, const char* ean) {
        promofix::Breve b;
        b.codice = QString::fromLatin1(codice);
        b.ean = QString::fromLatin1(ean);
        return codec::encode(promofix::breve(b));
    };
    const auto griglia = [](const char* ean) {
        promofix::Griglia g;
        g.ean = QString::fromLatin1(ean);
        return codec::encode(promofix::griglia(g));
    };
    const auto cliente = [](const char* ean) {
        promofix::Cliente c;
        c.ean = QString::fromLatin1(ean);
        return codec::encode(promofix::cliente(c));
    };
    promozioni::OpzioniCliente opzioni;
    opzioni.anno = 2026;
    opzioni.tipoOfferta = QStringLiteral("OFFERTE");
    const QByteArray assegnata = fixture::file({promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("000123"))});
    const auto importa = [&] { return promozioni::importa(db, kCartella, 0, QString()); };
    const TreRecord casi[] = {
        // An article known by its EAN, an unknown one of a new EAN, one of no EAN.
        {"promotions", promozioni::kPromozioni,
         {promo("00031", "000000001", "8000000000001"), promo("00031", "000000005", "8100000000005"),
          promo("00031", "000000006", "0000000000000")},
         promozioni::kAssegnazioni, assegnata, importa},
        // The outlet's promotion 31, its promotion 32 (the assignment cut), another outlet's.
        {"assignments", promozioni::kAssegnazioni,
         {assegnazione("31", "000123"), assegnazione("32", "000123"), assegnazione("33", "000999")},
         promozioni::kPromozioni,
         fixture::file({promofix::riga(promofix::Riga{}), codec::decode(promo("00032", "000000005", "8100000000005")),
                        codec::decode(promo("00033", "000000006", "8100000000006"))}),
         importa},
        {"promotion articles", promozioni::kPromozioni,
         {breve("000777", "8000000000777"), breve("000778", "8000000000778"), breve("000779", "8000000000779")},
         promozioni::kAssegnazioni, assegnata, [&] { return promozioni::importaArticoli(db, kCartella); }},
        {"grid", promozioni::kGriglia, {griglia("8100000000001"), griglia("8100000000002"), griglia("8100000000003")}, QString(), {},
         [&] { return promozioni::importaGriglia(db, kCartella); }},
        {"customer", promozioni::kCliente, {cliente("8100000000001"), cliente("8100000000002"), cliente("8100000000003")}, QString(), {},
         [&] { return promozioni::importaCliente(db, kCartella, opzioni); }},
    };
    // What an import keeps: the lines of the promotions, the articles, the EAN rows, the offers.
    const auto esito = [&] {
        return value(QStringLiteral(
                         "SELECT IFNULL((SELECT group_concat(eanrig, ',') FROM (SELECT eanrig FROM locmo ORDER BY rowid)), '') || ' / ' ||"
                         " (SELECT group_concat(codart || ':' || IFNULL(przoff, ''), ',') FROM (SELECT * FROM articolo ORDER BY codart)) || ' / ' ||"
                         " (SELECT group_concat(eanare || '>' || codare, ',') FROM (SELECT * FROM codean ORDER BY eanare))"))
            .toString();
    };
    for (const TreRecord& t : casi) {
        SCOPED_TRACE(t.quale);
        if (!t.altro.isEmpty())
            root.writeFile(kCartella + t.altro, t.altri);
        // What the import keeps of the first and the last record alone.
        root.writeFile(kCartella + t.file, t.record.at(0) + "\r\n" + t.record.at(2) + "\r\n");
        ASSERT_FALSE(t.importa().report.failed());
        const QString senza = esito();
        for (const CutRecord& c : cutAtEveryPlace(t.record.at(1))) {
            SCOPED_TRACE("a CR before character " + std::to_string(c.place + 1));
            root.writeFile(kCartella + t.file, t.record.at(0) + "\r\n" + c.line + "\r\n" + t.record.at(2) + "\r\n");
            const promozioni::Result r = t.importa();
            ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
            EXPECT_EQ(r.report.rejectionMessages(), c.messages(kCartella + t.file, 2));
            EXPECT_EQ(r.report.status(), QStringLiteral("Importazione terminata con 2 righe scartate"));
            EXPECT_EQ(esito(), senza);
        }
        QString tutti;
        for (const HonestFile& f : honestFiles(t.record)) {
            SCOPED_TRACE(f.kind);
            root.writeFile(kCartella + t.file, f.data);
            const promozioni::Result r = t.importa();
            ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
            EXPECT_EQ(r.report.rejected, 0) << r.report.rejectionMessages().join(QLatin1Char('\n')).toStdString();
            if (tutti.isEmpty())
                tutti = esito();
            EXPECT_EQ(esito(), tutti);
            EXPECT_NE(tutti, senza);
        }
    }
}

// A pack no promotion file writes ("1e99" in its four columns) is refused with its line and field, and
// counted, in every import that reads one; the other lines go in, and no pack past four figures does.
TEST_F(PromotionVariants, APackPastItsFieldIsRefusedAndNamedInEveryPromotionFile) {
    const QString cartella = kCartella;
    const QString assegnata = promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("000123"));
    promofix::Riga riga;
    promofix::Riga rigaRotta;
    rigaRotta.codice = QStringLiteral("000000002");
    rigaRotta.pezzi = QStringLiteral("1e99");
    promofix::Breve breve;
    promofix::Breve breveRotta;
    breveRotta.codice = QStringLiteral("000778");
    breveRotta.ean = QStringLiteral("8000000000778");
    breveRotta.pezzi = QStringLiteral("1e99");
    promofix::Griglia griglia;
    promofix::Griglia grigliaRotta;
    grigliaRotta.pezzi = QStringLiteral("1e99");
    promofix::Cliente cliente;
    promofix::Cliente clienteRotta;
    clienteRotta.pezzi = QStringLiteral("9e99");
    promozioni::OpzioniCliente opzioni;
    opzioni.anno = 2026;
    opzioni.tipoOfferta = QStringLiteral("OFFERTE");
    const CasoFile casi[] = {
        {"promotions", promozioni::kPromozioni, fixture::file({promofix::riga(riga), promofix::riga(rigaRotta)}),
         [&] { return promozioni::importa(db, cartella, 0, QString()); }},
        {"promotion articles", promozioni::kPromozioni, fixture::file({promofix::breve(breve), promofix::breve(breveRotta)}),
         [&] { return promozioni::importaArticoli(db, cartella); }},
        {"grid", promozioni::kGriglia, fixture::file({promofix::griglia(griglia), promofix::griglia(grigliaRotta)}),
         [&] { return promozioni::importaGriglia(db, cartella); }},
        {"customer", promozioni::kCliente, fixture::file({promofix::cliente(cliente), promofix::cliente(clienteRotta)}),
         [&] { return promozioni::importaCliente(db, cartella, opzioni); }},
    };
    file(promozioni::kAssegnazioni, {assegnata});
    for (const CasoFile& c : casi) {
        SCOPED_TRACE(c.quale);
        root.writeFile(kCartella + c.file, c.dati);
        const promozioni::Result r = c.importa();
        ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
        EXPECT_EQ(r.report.rejected, 1);
        ASSERT_EQ(r.report.rejections.size(), 1);
        EXPECT_EQ(r.report.rejections.at(0).line, 2);
        EXPECT_EQ(r.report.rejections.at(0).field, QStringLiteral("pezzi"));
        EXPECT_TRUE(r.report.rejections.at(0).reason.contains(QStringLiteral("fuori dai limiti del campo")))
            << r.report.rejections.at(0).reason.toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo WHERE imballo >= 10000")).toInt(), 0);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE imbart >= 10000")).toInt(), 0);
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart = 778")).toInt(), 0);
}

// A grid or customer file of which not one line is of its import's types (damaged bytes, a line cut before
// its fields end, a line split by a CR) is refused before anything is deleted: every table as it was.
TEST_F(PromotionVariants, AFileOfNoLineOfItsTypesIsRefusedBeforeAnythingIsDeleted) {
    QByteArray danneggiato;
    for (int i = 0; i < 700; ++i)
        danneggiato += char((i * 151 + 7) % 256);
    const QString griglia = promofix::griglia({});
    const QString cliente = promofix::cliente({});
    promozioni::OpzioniCliente o;
    o.tipoOfferta = QStringLiteral("OFFERTE");
    const CasoFile casi[] = {
        {"grid, damaged bytes", promozioni::kGriglia, danneggiato, [&] { return promozioni::importaGriglia(db, kCartella); }},
        {"grid, a line cut short", promozioni::kGriglia, fixture::file({griglia.left(100)}),
         [&] { return promozioni::importaGriglia(db, kCartella); }},
        {"grid, a line split by a CR", promozioni::kGriglia, fixture::file({QString(griglia).insert(90, QLatin1Char('\r'))}),
         [&] { return promozioni::importaGriglia(db, kCartella); }},
        {"customer, damaged bytes", promozioni::kCliente, danneggiato, [&] { return promozioni::importaCliente(db, kCartella, o); }},
        {"customer, a line cut short", promozioni::kCliente, fixture::file({cliente.left(120)}),
         [&] { return promozioni::importaCliente(db, kCartella, o); }},
        {"customer, a line split by a CR", promozioni::kCliente, fixture::file({QString(cliente).insert(140, QLatin1Char('\r'))}),
         [&] { return promozioni::importaCliente(db, kCartella, o); }},
    };
    const QString prima = fixture::snapshot(db);
    for (const CasoFile& c : casi) {
        SCOPED_TRACE(c.quale);
        root.writeFile(kCartella + c.file, c.dati);
        const promozioni::Result r = c.importa();
        EXPECT_TRUE(r.report.failed());
        EXPECT_EQ(r.report.errorKind, imports::ErrorKind::Input);
        EXPECT_TRUE(r.report.error.contains(c.file)) << r.report.error.toStdString();
        EXPECT_TRUE(r.report.error.contains(QStringLiteral("non contiene promozioni leggibili"))) << r.report.error.toStdString();
        EXPECT_EQ(fixture::snapshot(db), prima);
        QFile::remove(root.real(kCartella + c.file));
    }
}

// A grid file of more lines than a batch holds gives every line, in file order, numbered in its promotion;
// a line rejected past the first batch is named at its line in the file, and a line far longer than any
// record is not held whole but rejected, as the batch reader does.
TEST_F(PromotionVariants, AGridFileIsReadInBatchesWithTheSameResult) {
    const int righe = 2 * imports::BatchReader::kLines + 300;
    const int rotta = imports::BatchReader::kLines + 1000;
    const int lunga = imports::BatchReader::kLines + 2000;
    QStringList linee;
    QStringList attesi;
    for (int i = 1; i <= righe; ++i) {
        promofix::Griglia g;
        g.numero = QStringLiteral("%1").arg(50 + i % 3, 5, 10, QLatin1Char('0'));
        g.ean = QStringLiteral("81%1").arg(i, 11, 10, QLatin1Char('0'));
        g.descrizione = QStringLiteral("RIGA %1").arg(i);
        if (i == rotta)
            g.costo = QStringLiteral("ABC");
        QString l = promofix::griglia(g);
        if (i == lunga)
            l += QString(imports::Layout::kLongLine + 10, QLatin1Char('X'));
        linee << l;
        if (i != rotta && i != lunga)
            attesi << g.ean;
    }
    file(promozioni::kGriglia, linee);

    const promozioni::Result r = promozioni::importaGriglia(db, kCartella);
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    EXPECT_EQ(r.lette, righe);
    EXPECT_EQ(r.accettate, righe - 2);
    EXPECT_EQ(r.testate, 3);
    ASSERT_EQ(r.report.rejections.size(), 2);
    EXPECT_EQ(r.report.rejections.at(0).line, rotta);
    EXPECT_EQ(r.report.rejections.at(0).field, QStringLiteral("costo"));
    EXPECT_EQ(r.report.rejections.at(1).line, lunga);
    EXPECT_TRUE(r.report.rejections.at(1).reason.startsWith(QStringLiteral("riga troppo lunga"))) << r.report.rejections.at(1).reason.toStdString();

    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(eanrig, ',') FROM (SELECT eanrig FROM locmo ORDER BY rowid)")).toString(),
              attesi.join(QLatin1Char(',')));
    for (int numero = 50; numero <= 52; ++numero) {
        const QVariantList chiave{numero};
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) = MAX(bns) AND MIN(bns) = 1 FROM locmo WHERE bnumer = ?"), chiave).toInt(), 1)
            << numero;
    }
    EXPECT_EQ(value(QStringLiteral("SELECT trim(descrizione) FROM locmo ORDER BY rowid DESC LIMIT 1")).toString(),
              QStringLiteral("RIGA %1").arg(righe));
    EXPECT_EQ(M().ean_lavoro, attesi.constLast());
}

}  // namespace
