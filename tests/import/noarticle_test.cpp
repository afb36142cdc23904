// A codean row that names no article (its codare 0, Null or empty) is no row of the article look-up: every
// import that finds an article through codean takes its EAN down its own path for a code not found, though
// an article 0 stands in articolo (an older supplier import left one for a code cell that held no number).
// Nor is a row of 0000000000000, the EAN of no EAN, whatever article it names (the price-list update gives
// it to the first article that carries it).
#include "import/articles.h"
#include "inventory/conteggio.h"
#include "inventory/inventario_support.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"
#include "terminals/terminals_support.h"

#include <QRegularExpression>

namespace {

// The EANs whose codean rows name no article, and one codean does not hold: each must read as the last.
const char* const kSenzaArticolo[] = {"8000000000100", "8000000000200", "8000000000300", "8000000000400", "8000000000500"};
const char* const kIgnoto = "8000000000999";
// No EAN at all, though codean names an article for it.
const char* const kNessunEan = "0000000000000";

// codean rows for the EANs above: codare 0, Null, empty, and two that an integer reading would make the
// article given (its code and a quarter, its code followed by letters).
void codean(QSqlDatabase db, qint64 articolo) {
    const QVariant nessuno[] = {0, QVariant(), QString(), articolo + 0.25, QStringLiteral("%1abc").arg(articolo)};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?, ?)"),
                                   {QString::fromLatin1(kSenzaArticolo[i]), nessuno[i]}));
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?, ?)"),
                               {QString::fromLatin1(kNessunEan), articolo}));
}

// Each line with its EAN written as "EAN": what is left must be the same for every code not found.
QStringList senzaEan(QStringList righe, const QStringList& ean) {
    for (QString& r : righe)
        for (const QString& e : ean)
            r.replace(e, QStringLiteral("EAN"));
    return righe;
}

QStringList tutti() {
    QStringList ean;
    for (const char* e : kSenzaArticolo)
        ean << QString::fromLatin1(e);
    return ean << QString::fromLatin1(kNessunEan) << QString::fromLatin1(kIgnoto);
}

}  // namespace

TEST(NoArticle, TheLookUpTakesACodeanRowOfNoArticleForNone) {
    TestRoot t;
    t.makeDataFolder();
    QSqlDatabase db = database::open(M().percorso_dati);
    tt::articolo(0, QStringLiteral("ARTICOLO ZERO"), 1, 9, 22);
    tt::articolo(123, QStringLiteral("BISCOTTI"), 6, 2, 10);
    codean(db, 123);
    // A row that names no article before one that does: the second is the EAN's.
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8000000000600', 0), "
                                                  "('8000000000600', 123)")));
    imports::ArticleLookup lookup(db);
    for (const QString& ean : tutti()) {
        SCOPED_TRACE(ean.toStdString());
        EXPECT_FALSE(lookup.codeOfEan(ean));
        EXPECT_FALSE(lookup.articleOfEan(ean));
        const imports::Resolved r = lookup.resolve(ean, false);
        EXPECT_FALSE(r.found());
        EXPECT_EQ(r.articleCode, 0);
        EXPECT_EQ(r.lineEan, QString(13, QLatin1Char(' ')));
        EXPECT_FALSE(lookup.firstEanContaining(ean));
        EXPECT_FALSE(lookup.firstEanStartingWith(ean.left(12)));
    }
    EXPECT_EQ(lookup.codeOfEan(QStringLiteral("8000000000600")), 123);
    EXPECT_EQ(lookup.firstEanStartingWith(QStringLiteral("80000000006"))->second, 123);
    EXPECT_EQ(lookup.firstEanContaining(QStringLiteral("800000000")), (std::pair{QStringLiteral("8000000000600"), qint64(123)}));
    // Article 0 is nobody's: neither its EANs nor its row in articolo are found by its code.
    EXPECT_FALSE(lookup.firstEanOf(0));
    EXPECT_FALSE(lookup.article(0));
    EXPECT_FALSE(lookup.exists(0));
    EXPECT_TRUE(lookup.article(123));
    // The rows are still the table's, for the imports that mend an EAN's row rather than add another.
    for (const char* ean : kSenzaArticolo)
        EXPECT_TRUE(lookup.eanKnown(QString::fromLatin1(ean))) << ean;
    EXPECT_TRUE(lookup.eanKnown(QString::fromLatin1(kNessunEan)));
    // Typed or scanned as a short number, the EAN of no EAN names no article either.
    for (const char* code : {"0", "00000000"}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(lookup.resolve(QString::fromLatin1(code)).found());
        EXPECT_FALSE(lookup.resolve(imports::codes::zeroFill(QString::fromLatin1(code)), false).found());
    }
    EXPECT_FALSE(lookup.firstEanStartingWith(QStringLiteral("0")));
    EXPECT_FALSE(lookup.eanKnown(QString::fromLatin1(kIgnoto)));
    // An empty EAN, or one of blanks, names no article, though a codean row of that EAN names one: every
    // EAN holds it and begins with it.
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('', 123), (?, 123)"),
                               {QString(13, QLatin1Char(' '))}));
    for (const QString& vuoto : {QString(), QString(QLatin1Char(' ')), QString(13, QLatin1Char(' '))}) {
        SCOPED_TRACE(vuoto.size());
        EXPECT_FALSE(lookup.codeOfEan(vuoto));
        EXPECT_FALSE(lookup.articleOfEan(vuoto));
        EXPECT_FALSE(lookup.resolve(vuoto, false).found());
        EXPECT_FALSE(lookup.firstEanContaining(vuoto));
        EXPECT_FALSE(lookup.firstEanStartingWith(vuoto));
    }
    EXPECT_TRUE(lookup.error().isEmpty());
}

// Zeros alone stand in nearly every EAN: sought inside the EANs, or at their start, they find none, whatever
// article the first EAN that holds them names. Any other digits keep finding the first EAN that holds them.
TEST(NoArticle, ACodeOfZerosIsFoundInsideNoEan) {
    tt::Ambiente a;
    tt::articolo(1, QStringLiteral("CODICE UNO"), 1, 1, 22);
    tt::ean(QStringLiteral("0000000000001"), 1);  // a short code zero-filled to 13
    tt::articolo(601, QStringLiteral("BISCOTTI"), 6, 2, 10);
    tt::ean(QStringLiteral("8000000000601"), 601);
    imports::ArticleLookup lookup(tt::db());
    for (const char* zeri : {"0", "00", "0000000", "000000000", "000000000000", "0000000000000", " 00 ", "0000000   "}) {
        SCOPED_TRACE(zeri);
        const QString codice = QString::fromLatin1(zeri);
        EXPECT_TRUE(imports::findsNoEan(codice));
        EXPECT_FALSE(lookup.firstEanContaining(codice));
        EXPECT_FALSE(lookup.firstEanStartingWith(codice));
    }
    EXPECT_EQ(lookup.firstEanContaining(QStringLiteral("601")), (std::pair{QStringLiteral("8000000000601"), qint64(601)}));
    EXPECT_EQ(lookup.firstEanContaining(QStringLiteral("0000001")), (std::pair{QStringLiteral("0000000000001"), qint64(1)}));
    EXPECT_EQ(lookup.firstEanStartingWith(QStringLiteral("800"))->second, 601);
    EXPECT_FALSE(imports::findsNoEan(QStringLiteral("0 0")));
    EXPECT_TRUE(lookup.error().isEmpty());
}

// The order imports of the terminals, by a model that looks the code up in codean itself (Telxon) and by
// the shared code rules (PSC Falcon): the same line and the same not-found record as an unknown EAN.
TEST(NoArticle, ATerminalOrderTakesACodeanRowOfNoArticleAsACodeNotFound) {
    struct Caso {
        const char* modello;
        const terminali::Profilo& (*profilo)();
        QByteArray (*record)(const QString& ean);
    };
    const Caso casi[] = {
        {"Telxon", terminali::telxon, [](const QString& ean) { return ean.toLatin1() + "   2\r\n"; }},
        {"PSC Falcon", terminali::falcon, [](const QString& ean) { return ean.toLatin1() + " 00000002\r\n"; }},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.modello);
        tt::Ambiente a;
        tt::articolo(0, QStringLiteral("ARTICOLO ZERO"), 1, 9, 22);
        tt::articolo(777, QStringLiteral("EAN INTERO"), 6, 2.0, 22);
        tt::ean(QStringLiteral("8001234567890"), 777);
        codean(tt::db(), 777);
        QByteArray dati = c.record(QStringLiteral("8001234567890"));
        for (const QString& ean : tutti())
            dati += c.record(ean);
        const QString file = QStringLiteral("c:\\sorvel\\terminale.txt");
        a.t.writeFile(file, dati);
        terminali::Richiesta r;
        r.anno = a.anno();
        r.data = QDate(2026, 3, 7);
        r.file = file;
        const terminali::Esito e = terminali::creaOrdine(c.profilo(), r);
        ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
        ASSERT_FALSE(e.ordini.isEmpty());
        QStringList righe;
        for (const orders::OrderKey& o : e.ordini)
            righe += tt::righe(o.anno, o.numero);
        // The lines without their numbers: the found one first, then one alike for each code not found.
        righe.replaceInStrings(QRegularExpression(QStringLiteral("^\\d+ ")), QString());
        ASSERT_FALSE(righe.isEmpty());
        EXPECT_TRUE(righe.first().startsWith(QStringLiteral("777 2 "))) << righe.first().toStdString();
        const QStringList nonTrovate = senzaEan(righe.mid(1), tutti());
        for (const QString& riga : nonTrovate)
            EXPECT_EQ(riga, nonTrovate.last());
        EXPECT_FALSE(righe.join(QLatin1Char('\n')).contains(QStringLiteral("\n0 "))) << righe.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(tt::conta(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE articoli = 0")), 0);
        ASSERT_EQ(e.nonTrovati.size(), 7);
        for (const terminali::NonTrovato& n : e.nonTrovati) {
            EXPECT_FALSE(n.eanNoto) << n.sorgente.toStdString();
            EXPECT_FALSE(n.codiceArticolo) << n.sorgente.toStdString();
        }
    }
}

// An inventory count: the row of a code not found, as for an EAN codean does not hold.
TEST(NoArticle, ACountTakesACodeanRowOfNoArticleAsACodeNotFound) {
    inv::Ambiente a;
    inv::articolo(0, QStringLiteral("ARTICOLO ZERO"), 9, 22);
    inv::articolo(10, QStringLiteral("PANE"), 0.8, 4);
    inv::ean(QStringLiteral("8001234567890"), 10);
    codean(inv::dati(), 10);
    QByteArray dati = "8001234567890   4\r\n";
    for (const QString& ean : tutti())
        dati += ean.toLatin1() + "   3\r\n";
    a.t.writeFile(QStringLiteral("c:\\00809.DAT"), dati);
    const terminali::Esito e = inventario::importa(inventario::telxon(), QStringLiteral("00809.DAT"), 2026, 3);
    ASSERT_TRUE(e.ok()) << e.report.error.toStdString();
    const QStringList righe = inv::righe();
    ASSERT_EQ(righe.size(), 8);
    EXPECT_TRUE(righe.first().contains(QStringLiteral("[8001234567890] 1 0.8 4 4 [PANE"))) << righe.first().toStdString();
    const QStringList nonTrovate = senzaEan(righe.mid(1), tutti());
    for (const QString& riga : nonTrovate) {
        EXPECT_EQ(riga, nonTrovate.last());
        EXPECT_TRUE(riga.contains(inv::nonTrovato())) << riga.toStdString();
    }
}
