/*
 * Checks the promotion import: reading fixed-column promotion and assignment records, the margin
 * formula, and full runs of importa against a new data folder. The fixture opens the database and
 * seeds a customer whose codfat is '123', a set of articles and an old locte header. Before each
 * run it writes the promotion and assignment files into the sorvel folder. Tests read back locte,
 * locmo, articolo and codean one value at a time. They compare whole-database snapshots to show
 * that failed, cancelled or unreadable input leaves every table as it was. Each rejected line is
 * checked by its line number, field and reason.
 */
#include "promotions/promozioni.h"

#include "app/modulo1.h"
#include "downloads/listino_fixture.h"
#include "platform/database.h"
#include "promotions/promo_fixture.h"
#include "support/testenv.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using promofix::Riga;

// The default Riga gives year 2026, promotion 31, code 1, cost 10 and public price 12.5. Text
// fields keep their padding, so nota is 15 wide and descrizionePromo is 50 wide. The later blocks
// shorten the record to see which trailing fields survive truncation.
TEST(PromotionRecord, FieldsByColumnAndShortLines) {
    const auto r = promozioni::parse(promofix::riga(Riga{}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->anno, 2026);
    EXPECT_EQ(r->numero, 31);
    EXPECT_EQ(r->codice, 1);
    EXPECT_EQ(r->codiceTesto, QStringLiteral("000000001"));
    EXPECT_DOUBLE_EQ(r->costo, 10);
    EXPECT_DOUBLE_EQ(r->pubblico, 12.5);
    EXPECT_EQ(r->nota, QStringLiteral("NOTA").leftJustified(15));
    EXPECT_EQ(r->reparto, 7);
    EXPECT_EQ(r->descrizionePromo, QStringLiteral("VOLANTINO DICEMBRE").leftJustified(50));

    // At 250 characters the record is still accepted. Only descrizioneLunga is shortened, to 32
    // characters, while nota and reparto, which sit before the cut, stay whole.
    Riga corta;
    corta.lunghezza = 250;
    const auto c = promozioni::parse(promofix::riga(corta));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->descrizioneLunga.size(), 32);
    EXPECT_EQ(c->nota.size(), 15);
    EXPECT_EQ(c->reparto, 7);

    // At 202 characters nota reads as "." and rifatturazione reads as empty. A field cut off by
    // the line's end takes that value and does not reject the record.
    corta.lunghezza = 202;
    const auto d = promozioni::parse(promofix::riga(corta));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->nota, QStringLiteral("."));
    EXPECT_EQ(d->rifatturazione, QString());

    // A pointer-to-member loop sets codice, costo and pubblico to "12X" in turn. Any one of them
    // being non-numeric must make parse return nothing.
    for (auto bad : {&Riga::codice, &Riga::costo, &Riga::pubblico}) {
        Riga b;
        b.*bad = QStringLiteral("12X");
        EXPECT_FALSE(promozioni::parse(promofix::riga(b))) << (b.*bad).toStdString();
    }
    // Letters in the year do not reject the record; the year reads as 0.
    Riga lettere;
    lettere.anno = QStringLiteral("ABCD");
    EXPECT_EQ(promozioni::parse(promofix::riga(lettere))->anno, 0);

    // "202600031 00123" is read as customer 123 with no S flag. A non-numeric customer field
    // leaves cliente empty even when the flag is S.
    const promozioni::Assegnazione a = promozioni::parseAssegnazione(QStringLiteral("202600031 00123"));
    EXPECT_EQ(a.cliente.value_or(-1), 123);
    EXPECT_FALSE(a.flagS);
    EXPECT_FALSE(promozioni::parseAssegnazione(QStringLiteral("202600031ABC   S")).cliente);
    // The expected 2.4 equals (1 − 10 × 1.22 / 12.5) × 100 = (1 − 0.976) × 100. A public price of
    // 0 gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(promozioni::margine(10, QStringLiteral("22"), 12.5), 2.4);
    EXPECT_DOUBLE_EQ(promozioni::margine(10, QStringLiteral("22"), 0), 0);
}

class PromotionImport : public ::testing::Test {
protected:
    // codfat '123' is the outlet code that assignment customers are matched against. Article 1 has
    // an EAN row, unit CT and pack 6. Article 2 has no EAN row. Header 2020/1 is there to show
    // that the import replaces the old headers.
    void SetUp() override {
        root.makeDataFolder();
        db = database::open(M().percorso_dati);
        ASSERT_TRUE(db.isOpen());
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO clienti (codcliente, codfat) VALUES (1, '123')")));
        // Article 1 with its EAN: gets the offer. Article 2 exists without EAN row. Article 3 is unknown.
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO articolo (codart, desart, umart, imbart, fl3art) VALUES (1, 'UNO', 'CT', 6, 'DD')")));
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8000000000001', 1)")));
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO articolo (codart, desart, fl3art) VALUES (2, 'DUE', 'DD')")));
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO locte (Anno, Numero) VALUES (2020, 1)")));
    }

    // Both files go to fixed names under the sorvel path, and each call overwrites the previous
    // run's files.
    void files(const QStringList& promo, const QStringList& ass) {
        root.writeFile(QStringLiteral("c:\\sorvel\\promorusel.txt"), fixture::file(promo));
        root.writeFile(QStringLiteral("c:\\sorvel\\abiprorusel.txt"), fixture::file(ass));
    }

    // The markup defaults to 0, and a 45-space string is passed as the last argument.
    promozioni::Result run(int ricarico = 0) {
        return promozioni::importa(db, QStringLiteral("c:\\sorvel\\"), ricarico, QString(45, QLatin1Char(' ')));
    }

    // Returns the first column of the first row, or an invalid QVariant when no row matches, so
    // isNull also covers a missing row.
    QVariant value(const QString& sql) {
        QSqlQuery q = database::select(db, sql);
        return q.next() ? q.value(0) : QVariant();
    }

    TestRoot root;
    QSqlDatabase db;
};

TEST_F(PromotionImport, BuildsHeadersLinesOffersAndNewCodes) {
    Riga known;  // EAN and article known: the offer is set
    Riga newEan;  // article known, EAN new: only the EAN row
    newEan.codice = QStringLiteral("000000002");
    newEan.ean = QStringLiteral("8000000000002");
    Riga unknown;  // both new: EAN row and article row
    unknown.codice = QStringLiteral("000000003");
    unknown.ean = QStringLiteral("8000000000003");
    unknown.nota = QStringLiteral("Rifatturazione");
    Riga noEan;  // no EAN: only the line
    noEan.codice = QStringLiteral("000000004");
    noEan.ean = QStringLiteral("0000000000000");
    Riga other;  // not assigned to the outlet
    other.numero = QStringLiteral("00040");
    Riga small;  // number 29 needs the flag "S"
    small.numero = QStringLiteral("00029");
    Riga bad;
    bad.costo = QStringLiteral("ABC");
    // The bad record sits third, between good ones, to show that it uses no line number and does
    // not stop the records after it.
    files({promofix::riga(known), promofix::riga(newEan), promofix::riga(bad), promofix::riga(unknown), promofix::riga(noEan),
           promofix::riga(other), promofix::riga(small)},
          {promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("000123")),
           promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("40"), QStringLiteral("000999")),
           promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("29"), QStringLiteral(" 123  "), QStringLiteral("S"))});
    // The order editor's variables are set before the run, so the checks below prove the import
    // leaves them alone and only sets indicatore_promo.
    M().numero_ord = 77;
    M().riga_ord = 5;
    M().cod_cliente = 9;
    M().ricarico = 0;

    const promozioni::Result r = run();
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    // Five records are accepted: known, newEan, unknown, noEan and small. other is excluded
    // because promotion 40 is assigned to customer 999. bad is rejected on costo.
    EXPECT_EQ(r.accettate, 5);
    EXPECT_EQ(r.escluse, 1);
    EXPECT_EQ(r.report.rejections.size(), 1);
    EXPECT_EQ(r.report.rejections.at(0).field, QStringLiteral("costo"));

    // The order open in the editor keeps its variables.
    EXPECT_EQ(M().numero_ord, 77);
    EXPECT_EQ(M().riga_ord, 5);
    EXPECT_EQ(M().cod_cliente, 9);
    EXPECT_EQ(M().ricarico, 0);
    EXPECT_EQ(M().indicatore_promo, 1);

    // Two headers remain, for promotions 31 and 29. The seeded 2020/1 header is gone, and
    // promotion 40 got none.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locte")).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT dsccliente FROM locte WHERE Numero = 31")).toString(), QStringLiteral("VOLANTINO DICEMBRE").leftJustified(45));
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(bns) FROM (SELECT bns FROM locmo WHERE bnumer = 31 ORDER BY rowid)")).toString(), QStringLiteral("1,2,3,4"));
    // With markup 0 passed, ric 25 matches (12.5 − 10) / 10 × 100 from the record's own prices.
    EXPECT_EQ(value(QStringLiteral("SELECT ric FROM locmo LIMIT 1")).toInt(), 25);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT marg FROM locmo LIMIT 1")).toDouble(), 2.4);

    // Known EAN and article: the offer and the article's package and unit on the line.
    QSqlQuery a = database::select(db, QStringLiteral("SELECT przoff, data1, data2, fl1art, fl3art FROM articolo WHERE codart = 1"));
    ASSERT_TRUE(a.next());
    EXPECT_DOUBLE_EQ(a.value(0).toDouble(), 10);
    EXPECT_EQ(a.value(1).toString(), QStringLiteral("2026-12-05"));
    EXPECT_EQ(a.value(2).toString(), QStringLiteral("2026-12-20"));
    EXPECT_EQ(a.value(3).toInt(), 1);
    EXPECT_EQ(a.value(4).toString(), QStringLiteral("DD"));  // existing rows keep their fl3art
    // The line takes unit and pack from the article row (CT, 6), not from the record.
    EXPECT_EQ(value(QStringLiteral("SELECT unitam || '/' || imballo FROM locmo WHERE articoli = 1")).toString(), QStringLiteral("CT/6.0"));

    // New EAN of a known article: EAN row, marker, no offer.
    EXPECT_EQ(value(QStringLiteral("SELECT statoe FROM codean WHERE eanare = '8000000000002'")).toString(), QStringLiteral("PROM"));
    EXPECT_EQ(value(QStringLiteral("SELECT dsccolore FROM locmo WHERE articoli = 2")).toString(), QStringLiteral("* NUOVO EAN *"));
    EXPECT_TRUE(value(QStringLiteral("SELECT przoff FROM articolo WHERE codart = 2")).isNull());

    // Unknown article: a promotion article row.
    QSqlQuery n = database::select(db, QStringLiteral("SELECT stato, fl3art, desgru, tipges, tipart, przart FROM articolo WHERE codart = 3"));
    ASSERT_TRUE(n.next());
    EXPECT_EQ(n.value(0).toString(), QStringLiteral("PROM"));
    EXPECT_EQ(n.value(1).toString(), QStringLiteral("Si"));
    EXPECT_EQ(n.value(2).toString(), QStringLiteral("PROMOZIONI"));
    EXPECT_EQ(n.value(3).toString(), QStringLiteral("D"));
    EXPECT_EQ(n.value(4).toString(), QStringLiteral("S"));
    EXPECT_DOUBLE_EQ(n.value(5).toDouble(), 10);

    // No EAN: the line only, with the record's package.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM codean WHERE eanare = '0000000000000'")).toInt(), 0);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT imballo FROM locmo WHERE articoli = 4")).toDouble(), 12);
    // The record's nota text ends up in locmo.taglia, padded to 15 characters.
    EXPECT_EQ(value(QStringLiteral("SELECT taglia FROM locmo WHERE articoli = 3")).toString(), QStringLiteral("Rifatturazione "));
}

// The records alternate a, b, a, b, a across promotions 31 and 32. Each promotion must count its
// own lines (1,2,3 and 1,2), so the counter is kept per promotion and not for the whole file.
TEST_F(PromotionImport, InterleavedPromotionsNumberTheirOwnLines) {
    Riga a, b;
    b.numero = QStringLiteral("00032");
    files({promofix::riga(a), promofix::riga(b), promofix::riga(a), promofix::riga(b), promofix::riga(a)},
          {promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("123")),
           promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("32"), QStringLiteral("123"))});
    ASSERT_FALSE(run(10).report.failed());
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(bns) FROM (SELECT bns FROM locmo WHERE bnumer = 31 ORDER BY rowid)")).toString(), QStringLiteral("1,2,3"));
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(bns) FROM (SELECT bns FROM locmo WHERE bnumer = 32 ORDER BY rowid)")).toString(), QStringLiteral("1,2"));
    // The run is made with markup 10, and no line's ric may fall below 10.
    EXPECT_EQ(value(QStringLiteral("SELECT MIN(ric) FROM locmo")).toInt(), 10);
}

// Only the promotion file exists here, so the run stops with kMancanti as an input error and
// changes nothing.
TEST_F(PromotionImport, MissingFileOrStopChangesNothing) {
    const QString before = fixture::snapshot(db);
    root.writeFile(QStringLiteral("c:\\sorvel\\promorusel.txt"), fixture::file({promofix::riga(Riga{})}));
    promozioni::Result r = run();
    EXPECT_EQ(r.report.error, promozioni::kMancanti);
    EXPECT_EQ(r.report.errorKind, imports::ErrorKind::Input);
    EXPECT_EQ(fixture::snapshot(db), before);

    files({promofix::riga(Riga{}), promofix::riga(Riga{})}, {promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("123"))});
    int calls = 0;
    // The callback returns false on its second call. The cancelled run must leave the snapshot
    // unchanged, with nothing kept from the record read before the stop.
    r = promozioni::importa(db, QStringLiteral("c:\\sorvel\\"), 0, QString(), [&](qint64, qint64, const QString&) { return ++calls < 2; });
    EXPECT_TRUE(r.report.failed());
    EXPECT_TRUE(r.report.cancelled);
    EXPECT_EQ(fixture::snapshot(db), before);
}

// A title line plus one record with a non-numeric code gives no readable record. The whole run
// fails as an input error and the tables are not touched.
TEST_F(PromotionImport, AFileWithoutOneReadableRecordChangesNothing) {
    const QString before = fixture::snapshot(db);
    Riga bad;
    bad.codice = QStringLiteral("ABC");
    files({QStringLiteral("PROMOZIONI DI DICEMBRE"), promofix::riga(bad)},
          {promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("123"))});
    const promozioni::Result r = run();
    EXPECT_TRUE(r.report.failed());
    EXPECT_EQ(r.report.errorKind, imports::ErrorKind::Input);
    EXPECT_TRUE(r.report.error.contains(QStringLiteral("non contiene promozioni leggibili")));
    EXPECT_EQ(fixture::snapshot(db), before);

    // One readable record among unreadable ones is enough.
    files({QStringLiteral("PROMOZIONI DI DICEMBRE"), promofix::riga(Riga{})},
          {promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("123"))});
    // Once one record is readable the same title line is only a rejection, and the run imports
    // that one line.
    EXPECT_FALSE(run().report.failed());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 1);
}

// Empty files are a success that empties locte, removing the seeded 2020/1 header.
TEST_F(PromotionImport, EmptyPromotionFileEmptiesTheTablesAndAnOutletCodeZeroTakesEverything) {
    files({}, {});
    ASSERT_FALSE(run().report.failed());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locte")).toInt(), 0);

    // With codfat '0' no assignment is needed: promotion 2, which appears in no assignment, is
    // still imported from an empty assignment file.
    ASSERT_TRUE(database::exec(db, QStringLiteral("UPDATE clienti SET codfat = '0'")));
    Riga other;
    other.numero = QStringLiteral("00002");
    files({promofix::riga(other)}, {});
    ASSERT_FALSE(run().report.failed());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 1);
}

}  // namespace

namespace {

// A promotion line cut short, or with a required price blank or past its field is rejected with its line
// and field; it gives no line and no offer, and the good lines are imported.
TEST_F(PromotionImport, DamagedLinesGiveNoOffer) {
    Riga buona;
    Riga danno;
    danno.codice = QStringLiteral("000000002");
    danno.ean = QStringLiteral("8000000000002");
    // intera is the full damaged record. The con lambda copies danno with one field replaced, so
    // each case differs from a valid record in one field only.
    const QString intera = promofix::riga(danno);
    const auto con = [&](auto campo, const char* valore) {
        Riga r = danno;
        r.*campo = QString::fromLatin1(valore);
        return promofix::riga(r);
    };
    struct Case {
        const char* what;
        QString line;
        const char* field;
        const char* reason;
    } cases[] = {
        {"cut at 100 characters", intera.left(100), "costo", "riga troppo corta (100 caratteri, ne servono almeno 144)"},
        {"a blank cost", con(&Riga::costo, "         "), "costo", "campo vuoto"},
        {"a blank public price", con(&Riga::pubblico, "         "), "pubblico", "campo vuoto"},
        {"a cost of 1e9999", con(&Riga::costo, "1e9999"), "costo", "\"1e9999\" è fuori dai limiti del campo"},
        {"a public price of 9e99", con(&Riga::pubblico, "9e99"), "pubblico", "\"9e99\" è fuori dai limiti del campo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files({promofix::riga(buona), c.line},
              {promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("000123"))});
        const promozioni::Result r = run();
        ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
        EXPECT_EQ(r.accettate, 1);
        ASSERT_GE(r.report.rejections.size(), 1);
        const imports::Rejection& j = r.report.rejections.at(0);
        EXPECT_EQ(j.line, 2);
        EXPECT_EQ(j.field, QLatin1String(c.field));
        EXPECT_EQ(j.reason, QString::fromUtf8(c.reason));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM locmo")).toInt(), 1);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM codean WHERE eanare = '8000000000002'")).toInt(), 0);
        EXPECT_EQ(value(QStringLiteral("SELECT IFNULL(przoff, 0) FROM articolo WHERE codart = 2")).toDouble(), 0);
    }
}

// The year the promotion windows take is that of the last line read of the file: never the columns of a
// piece of a record a CR cut, even as the file's last line.
TEST_F(PromotionImport, TheYearTakenIsNeverReadFromAPieceOfACutRecord) {
    Riga prossimo;
    prossimo.anno = QStringLiteral("2027");
    // A CR at position 2, 3 or 20 splits the 2027 record into two pieces. Both are rejected
    // (rejected == 2), so the year must stay 2026 from the first record.
    for (const int posto : {2, 3, 20}) {
        SCOPED_TRACE(posto);
        files({promofix::riga(Riga{}), QString(promofix::riga(prossimo)).insert(posto, QLatin1Char('\r'))},
              {promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("000123"))});
        // anno_promo is reset so the 2026 checked below can only have come from this run.
        M().anno_promo = 0;
        const promozioni::Result r = run();
        ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
        EXPECT_EQ(r.report.rejected, 2);
        EXPECT_EQ(M().anno_promo, 2026);
    }
}

// A byte-order mark before the first promotion is passed over; a file of nothing but cut lines keeps
// the promotions the outlet had.
TEST_F(PromotionImport, AByteOrderMarkIsPassedOverAndAFileOfCutLinesChangesNothing) {
    // The three bytes EF BB BF before the first record must not cost it its place: one accepted,
    // none rejected.
    root.writeFile(QStringLiteral("c:\\sorvel\\promorusel.txt"), QByteArray("\xEF\xBB\xBF") + fixture::file({promofix::riga(Riga{})}));
    root.writeFile(QStringLiteral("c:\\sorvel\\abiprorusel.txt"),
                   fixture::file({promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("000123"))}));
    promozioni::Result r = run();
    ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
    EXPECT_EQ(r.accettate, 1);
    EXPECT_EQ(r.report.rejected, 0);

    const QString before = fixture::snapshot(db);
    // Lines cut at 100 and 120 characters are both rejected. With no readable record left, the run
    // fails as an input error and keeps the promotions imported above.
    files({promofix::riga(Riga{}).left(100), promofix::riga(Riga{}).left(120)},
          {promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("000123"))});
    r = run();
    EXPECT_TRUE(r.report.failed());
    EXPECT_EQ(r.report.errorKind, imports::ErrorKind::Input);
    EXPECT_EQ(r.report.rejected, 2);
    EXPECT_EQ(fixture::snapshot(db), before);
}

}  // namespace

namespace {

// A line whose article code is 0 or below names no article: it is refused and named, and it touches
// neither codean nor articolo, so that a later line of the same EAN gives it its article; the rest of the
// file imports.
TEST_F(PromotionImport, ALineWhoseCodeIsZeroOrBelowIsRefusedAndLeavesItsEanToTheNextLine) {
    struct Case {
        const char* what;
        const char* codice;
        const char* ean;
        bool articoloZero;  // an old article of code 0 is in the master
        int dopo;           // the code of the later line of the same EAN
        const char* righeEan;  // the articles the EAN's codean rows name afterwards
    } cases[] = {
        {"code 0, a new EAN", "000000000", "8000000000009", false, 2, "2"},
        {"a negative code, a new EAN", "-00000007", "8000000000009", false, 2, "2"},
        {"code 0, a new EAN, an old article 0", "000000000", "8000000000009", true, 2, "2"},
        {"code 0, a known EAN, an old article 0", "000000000", "8000000000001", true, 1, "1"},
        {"a negative code, a known EAN", "-00000001", "8000000000001", false, 1, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets between cases: removes every EAN row except article 1's, removes articles outside
        // 1 to 2, and clears offers. Each case then adds the old article 0 only when it asks for
        // it.
        ASSERT_TRUE(database::exec(db, QStringLiteral("DELETE FROM codean WHERE eanare <> '8000000000001'")));
        ASSERT_TRUE(database::exec(db, QStringLiteral("DELETE FROM articolo WHERE codart <= 0 OR codart > 2")));
        ASSERT_TRUE(database::exec(db, QStringLiteral("UPDATE articolo SET przoff = NULL, fl1art = NULL")));
        if (c.articoloZero) {
            ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO articolo (codart, desart) VALUES (0, 'VECCHIO')")));
        }
        Riga zero;
        zero.codice = QString::fromLatin1(c.codice);
        zero.ean = QString::fromLatin1(c.ean);
        Riga dopo;
        // Pads the later line's code to nine digits, for example 2 becomes "000000002".
        dopo.codice = QStringLiteral("%1").arg(c.dopo, 9, 10, QLatin1Char('0'));
        dopo.ean = QString::fromLatin1(c.ean);
        files({promofix::riga(zero), promofix::riga(dopo)},
              {promofix::assegnazione(QStringLiteral("2026"), QStringLiteral("31"), QStringLiteral("000123"))});

        const promozioni::Result r = run();
        ASSERT_FALSE(r.report.failed()) << r.report.error.toStdString();
        EXPECT_EQ(r.report.rejections.size(), 1);
        if (!r.report.rejections.isEmpty()) {
            const imports::Rejection& j = r.report.rejections.at(0);
            EXPECT_EQ(j.line, 1);
            EXPECT_EQ(j.field, QStringLiteral("codice"));
            EXPECT_EQ(j.reason, QStringLiteral("\"%1\" non è un codice articolo (un numero intero maggiore di 0)").arg(QString::fromLatin1(c.codice)));
        }
        EXPECT_EQ(r.accettate, 1);
        // Only the later line produced a locmo line, and it names that line's article.
        EXPECT_EQ(value(QStringLiteral("SELECT group_concat(articoli) FROM locmo")).toString(), QString::number(c.dopo));

        // No article of code 0 or below was added, nor given the offer.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart <= 0")).toInt(), c.articoloZero ? 1 : 0);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM articolo WHERE codart <= 0 AND (przoff IS NOT NULL OR fl1art IS NOT NULL)")).toInt(), 0);
        // The EAN has one row, naming the later line's article, which finds it.
        EXPECT_EQ(value(QStringLiteral("SELECT group_concat(codare) FROM codean WHERE eanare = '%1'").arg(QString::fromLatin1(c.ean))).toString(),
                  QString::fromLatin1(c.righeEan));
        // dopo 1 is article 1's known EAN, which receives the offer of 10. dopo 2 is a new EAN of
        // article 2, which gets the new-EAN marker and no offer.
        if (c.dopo == 1) {
            EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT przoff FROM articolo WHERE codart = 1")).toDouble(), 10);
        } else {
            EXPECT_EQ(value(QStringLiteral("SELECT dsccolore FROM locmo")).toString(), promozioni::kNuovoEan);
            EXPECT_TRUE(value(QStringLiteral("SELECT przoff FROM articolo WHERE codart = 2")).isNull());
        }
    }
}

}  // namespace
