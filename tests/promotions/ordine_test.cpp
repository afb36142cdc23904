// The order made from a promotion's chosen lines: each line's figures agree with one another, on the
// order and on its print, whatever decimals the promotion's cost carries.
#include "orders/fixture.h"
#include "orders/orderprint.h"
#include "platform/printer.h"
#include "promotions/ordine.h"

#include <algorithm>

using namespace ordtest;

namespace {

// A promotion line: its cost as the import or the grid left it, the packages chosen and the pack.
// What the order line must hold: the price in cents, the pieces, and the total those two give.
struct Caso {
    const char* cosa;
    double costof;
    double sel;
    double imballo;
    double prezzo;
    double colli;
    double totrig;
    const char* prezzoStampato;
    const char* importoStampato;
};

const Caso kCasi[] = {
    {"two decimals", 3.10, 3, 12, 3.10, 36, 111.60, "3,1000", "111,60"},
    {"two decimals, many packages", 0.99, 1000, 24, 0.99, 24000, 23760, "0,9900", "23.760,00"},
    {"three decimals, a half to the even cent below", 2.125, 2.5, 10, 2.12, 25, 53.00, "2,1200", "53,00"},
    {"three decimals, a half to the even cent above", 2.135, 7, 6, 2.14, 42, 89.88, "2,1400", "89,88"},
    {"three decimals stored just under the half", 2.675, 2, 4, 2.68, 8, 21.44, "2,6800", "21,44"},
    {"four decimals, up", 0.8765, 4, 24, 0.88, 96, 84.48, "0,8800", "84,48"},
    {"four decimals, down", 12.3444, 11, 3, 12.34, 33, 407.22, "12,3400", "407,22"},
    {"four decimals, to a whole price", 1.4999, 1, 1, 1.50, 1, 1.50, "1,5000", "1,50"},
};

QString ean(int n) { return QStringLiteral("80000000001%1").arg(n, 2, 10, QLatin1Char('0')); }

// The outlet, one promotion (kind "L") whose line n is case n of the table, each of its own article.
struct Promozione : DataFolder {
    Promozione() {
        exec(QStringLiteral("INSERT INTO locte (Anno, Numero, codutente, tipo) VALUES (2026, 31, 1, 'L')"));
        int n = 0;
        for (const Caso& c : kCasi) {
            ++n;
            article(100 + n, QStringLiteral("ARTICOLO %1").arg(n), ean(n), QStringLiteral("ALIMENTARI"), QStringLiteral("DOLCI"),
                    c.imballo);
            exec(QStringLiteral("INSERT INTO locmo (bnumer, bannoc, bns, articoli, imballo, Sel, iva, costof, unitam, eanrig, "
                                "descrizione) VALUES (31, 2026, ?, ?, ?, ?, '22', ?, 'CT', ?, ?)"),
                 {n, 100 + n, c.imballo, c.sel, c.costof, ean(n), QStringLiteral("ARTICOLO %1").arg(n)});
        }
    }
};

TEST(PromotionOrder, EachLinesTotalIsItsPiecesTimesItsStoredPrice) {
    Promozione p;
    const promozioni::OrdineCreato o = promozioni::creaOrdine(db(), {2026, 31}, QDate(2026, 12, 5), QDate(2026, 12, 20));
    ASSERT_TRUE(o.errore.isEmpty()) << o.errore.toStdString();
    ASSERT_TRUE(o.key.isValid());
    ASSERT_EQ(o.righe, int(std::size(kCasi)));

    QList<orders::StoredLine> righe;
    QString errore;
    ASSERT_TRUE(orders::readLines(db(), o.key, &righe, &errore)) << errore.toStdString();
    ASSERT_EQ(righe.size(), int(std::size(kCasi)));
    for (int i = 0; i < righe.size(); ++i) {
        const Caso& c = kCasi[i];
        SCOPED_TRACE(c.cosa);
        const orders::OrderLine& l = righe[i].line;
        EXPECT_DOUBLE_EQ(l.quantita.toDouble(), c.sel);
        EXPECT_DOUBLE_EQ(l.prezzo.toDouble(), c.prezzo);
        EXPECT_DOUBLE_EQ(l.colli.toDouble(), c.colli);
        EXPECT_NEAR(l.totrig.toDouble(), c.totrig, 1e-9);
        EXPECT_DOUBLE_EQ(l.totrig.toDouble(), l.colli.toDouble() * l.prezzo.toDouble());
    }

    // The print shows the same figures: pieces, price and amount agree on every line.
    printer::current().reset();
    printer::current().setMode(printer::Printer::Mode::Recording);
    printer::current().clearRecorded();
    orders::OrderPrintInfo info;
    info.key = o.key;
    info.dataOr = QDate::currentDate();
    orders::printOrder(printer::current(), db(), info);
    ASSERT_EQ(printer::current().recorded().size(), 1);
    const QStringList stampa = printer::current().recorded().first().texts();
    printer::current().reset();
    for (int n = 1; n <= int(std::size(kCasi)); ++n) {
        const Caso& c = kCasi[n - 1];
        SCOPED_TRACE(c.cosa);
        const auto riga = std::find_if(stampa.begin(), stampa.end(), [&](const QString& t) { return t.contains(ean(n)); });
        ASSERT_NE(riga, stampa.end());
        const QStringList campi = riga->mid(78).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(campi.size(), 3) << riga->toStdString();
        EXPECT_EQ(campi[0], orders::formatPackages(c.colli));
        EXPECT_EQ(campi[1], QString::fromLatin1(c.prezzoStampato));
        EXPECT_EQ(campi[2], QString::fromLatin1(c.importoStampato));
    }
}

}  // namespace
