#include "app/modulo1.h"
#include "orders/orderdocument.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "support/testenv.h"

#include <QSqlQuery>
#include <cmath>
#include <iomanip>
#include <map>
#include <vector>

#include <gtest/gtest.h>

using orders::OrderKey;

namespace {

QSqlDatabase db() { return database::open(M().percorso_dati); }

void addHeader(int anno, int numero, const char* state = "I") {
    ASSERT_TRUE(database::exec(db(), QStringLiteral("INSERT INTO testa (Anno, Numero, fl3ts) VALUES (?, ?, ?)"),
                               {anno, numero, QString::fromLatin1(state)}));
}

QVariant field(const QString& sql, const QVariantList& params) {
    QSqlQuery q = database::select(db(), sql, params);
    return q.next() ? q.value(0) : QVariant();
}

QList<int> lineNumbers(const OrderKey& k) {
    QList<int> out;
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT bns FROM movimenti WHERE bannoc = ? AND bnumer = ? ORDER BY bns"),
                                   {k.anno, k.numero});
    while (q.next())
        out << q.value(0).toInt();
    return out;
}

// A line of an article in a unit: pieces ("PZ") or packages of the pack given, its total as given.
orders::OrderLine unitLine(qint64 articolo, const char* unita, double quantita, double imballo, double prezzo, double totrig) {
    orders::OrderLine l;
    l.articoli = articolo;
    l.unitam = QString::fromLatin1(unita);
    l.imballo = imballo;
    l.prezzo = prezzo;
    l.quantita = quantita;
    l.colli = QString::fromLatin1(unita) == QLatin1String("PZ") ? quantita : quantita * imballo;
    l.totrig = totrig;
    return l;
}

orders::OrderLine line(double totrig, int iva, double quantita) {
    orders::OrderLine l;
    l.articoli = 100;
    l.totrig = totrig;
    l.iva = iva;
    l.quantita = quantita;
    return l;
}

}  // namespace

TEST(OrderDocument, NumbersFollowTheHighestOfTheYear) {
    TestRoot t;
    t.makeDataFolder();
    // First order of a year is 1.
    OrderKey k = orders::createOrder(db(), 2026, orders::headerFromSettings());
    EXPECT_EQ(k, (OrderKey{2026, 1}));
    // Orders 1, 2 and 5: the next is 6, whatever the gaps; another year counts apart.
    addHeader(2026, 2);
    addHeader(2026, 5, "A");
    addHeader(2025, 40);
    EXPECT_EQ(orders::lastNumber(db(), 2026), 5);
    k = orders::createOrder(db(), 2026, orders::headerFromSettings());
    EXPECT_EQ(k.numero, 6);
    EXPECT_EQ(orders::createOrder(db(), 2024, orders::headerFromSettings()).numero, 1);
    // Order 6 left without lines and dropped: the next new order is 6 again.
    bool dropped = false;
    ASSERT_TRUE(orders::dropIfEmpty(db(), k, &dropped));
    EXPECT_TRUE(dropped);
    EXPECT_EQ(orders::createOrder(db(), 2026, orders::headerFromSettings()).numero, 6);
}

TEST(OrderDocument, NewHeaderCarriesTheGivenValuesCutToWidth) {
    TestRoot t;
    t.makeDataFolder();
    M().cod_cliente = 1;
    M().desc_cliente = QStringLiteral("Bottega");
    M().cod_listino = QStringLiteral("07");
    orders::OrderHeader h = orders::headerFromSettings();
    h.dscsede = QString(50, QLatin1Char('s'));
    h.fl1ts = 1;
    const OrderKey k = orders::createOrder(db(), 2026, h);
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT DataOr, cliente, dsccliente, dscsede, codlis, fl3ts, fl1ts, "
                                                        "ordine_tipo FROM testa WHERE Anno = ? AND Numero = ?"),
                                   {k.anno, k.numero});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(q.value(1).toInt(), 1);
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("Bottega").leftJustified(35));
    EXPECT_EQ(q.value(3).toString().size(), 35);
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("07"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("I"));
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("1"));
    EXPECT_TRUE(q.value(7).isNull());
}

TEST(OrderDocument, EnsureHeaderLeavesAnExistingHeaderAlone) {
    TestRoot t;
    t.makeDataFolder();
    addHeader(2026, 3, "T");
    bool created = true;
    orders::OrderHeader h = orders::headerFromSettings();
    h.dsccliente = QStringLiteral("Altro nome");
    ASSERT_TRUE(orders::ensureHeader(db(), {2026, 3}, h, &created));
    EXPECT_FALSE(created);
    EXPECT_EQ(field(QStringLiteral("SELECT fl3ts FROM testa WHERE Numero = 3"), {}).toString(), QStringLiteral("T"));
    EXPECT_TRUE(field(QStringLiteral("SELECT dsccliente FROM testa WHERE Numero = 3"), {}).isNull());
    ASSERT_TRUE(orders::ensureHeader(db(), {2026, 4}, h, &created));
    EXPECT_TRUE(created);
    EXPECT_TRUE(orders::headerExists(db(), {2026, 4}));
}

TEST(OrderDocument, LinesContinueAfterTheHighestNumberAndKeepGaps) {
    TestRoot t;
    t.makeDataFolder();
    const OrderKey k{2026, 7};
    {
        orders::LineWriter w(db(), k);
        ASSERT_TRUE(w.isValid()) << w.error().toStdString();
        EXPECT_EQ(w.lastLine(), 0);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(w.add(line(1, 4, 1)), i + 1);
    }
    ASSERT_TRUE(orders::removeLines(db(), k, {3, 12}));
    orders::LineWriter w(db(), k);
    EXPECT_EQ(w.lastLine(), 11);
    EXPECT_EQ(w.add(line(1, 4, 1)), 12);
    EXPECT_EQ(lineNumbers(k), (QList<int>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Rewriting a chosen line replaces it; a line beyond the last is added and moves the count on.
    orders::OrderLine changed = line(9, 10, 2);
    changed.descrizione = QStringLiteral("RISCRITTA");
    ASSERT_TRUE(w.put(5, changed));
    EXPECT_EQ(field(QStringLiteral("SELECT descrizione FROM movimenti WHERE bns = 5"), {}).toString(), QStringLiteral("RISCRITTA"));
    EXPECT_EQ(field(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE bns = 5"), {}).toInt(), 1);
    ASSERT_TRUE(w.put(20, changed));
    EXPECT_EQ(w.add(line(1, 4, 1)), 21);
}

TEST(OrderDocument, LineValuesDefaultsAndWidths) {
    TestRoot t;
    t.makeDataFolder();
    orders::LineWriter w(db(), {2026, 1});
    orders::OrderLine l;
    l.articoli = 123;
    l.eanrig = QStringLiteral("80012345678901234");
    l.descrizione = QString(40, QLatin1Char('d'));
    l.unitam = QStringLiteral("CT");
    l.prezzo = 2.5;
    ASSERT_EQ(w.add(l), 1);
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT eanrig, descrizione, bflag3, bdator, bflag1, note FROM movimenti"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("8001234567890"));
    EXPECT_EQ(q.value(1).toString(), QString(35, QLatin1Char('d')));
    EXPECT_EQ(q.value(2).toInt(), 0);  // not sent
    EXPECT_EQ(q.value(3).toString(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_TRUE(q.value(4).isNull());
    EXPECT_TRUE(q.value(5).isNull());
}

// Each kind of value a line field may hold, stored as the engine is given it: the kinds an import fills
// lines with are bound straight from the line, the rest through what the database layer makes of them;
// both must store what the value is, texts cut to their field.
TEST(OrderDocument, EveryKindOfLineValueIsStoredAsWhatItIs) {
    TestRoot t;
    t.makeDataFolder();
    const OrderKey k{2026, 3};
    const QVariant nullText(QMetaType::fromType<QString>()), nullWhole(QMetaType::fromType<qlonglong>()),
        nullReal(QMetaType::fromType<double>());
    struct Case {
        const char* what;
        QVariant orders::OrderLine::*field;
        const char* column;
        QVariant value;
        const char* type;  // typeof() of what is stored
        QVariant stored;
    };
    const Case cases[] = {
        {"a text longer than its field", &orders::OrderLine::descrizione, "descrizione", QString(40, QLatin1Char('d')), "text",
         QString(35, QLatin1Char('d'))},
        {"a text as long as its field", &orders::OrderLine::eanrig, "eanrig", QStringLiteral("8001234567890"), "text",
         QStringLiteral("8001234567890")},
        {"a text past the Latin letters", &orders::OrderLine::descrizione, "descrizione", QStringLiteral("caffè “forte” €"), "text",
         QStringLiteral("caffè “forte” €")},
        {"an empty text", &orders::OrderLine::desgru, "desgru", QStringLiteral(""), "text", QStringLiteral("")},
        {"a null text", &orders::OrderLine::unitam, "unitam", QString(), "text", QStringLiteral("")},
        {"a Null of text", &orders::OrderLine::unitam, "unitam", nullText, "null", QVariant()},
        {"no value", &orders::OrderLine::descrizione, "descrizione", QVariant(), "null", QVariant()},
        {"a whole number", &orders::OrderLine::articoli, "articoli", 123, "integer", 123},
        {"a long whole number", &orders::OrderLine::articoli, "articoli", qlonglong(1) << 40, "integer", qlonglong(1) << 40},
        {"a Null of a whole number", &orders::OrderLine::articoli, "articoli", nullWhole, "integer", 0},
        {"a Null of a whole number in a text field", &orders::OrderLine::eanrig, "eanrig", nullWhole, "null", QVariant()},
        // Not cut: only a text is; the field's text affinity makes it one, whole.
        {"a whole number in a text field", &orders::OrderLine::eanrig, "eanrig", qlonglong(8001234567890123), "text",
         QStringLiteral("8001234567890123")},
        {"a real", &orders::OrderLine::prezzo, "prezzo", 2.675, "real", 2.675},
        {"a real of single precision", &orders::OrderLine::iva, "iva", 22.5f, "real", 22.5},
        {"a truth", &orders::OrderLine::bflag1, "bflag1", true, "integer", 1},
        {"a date in a text field", &orders::OrderLine::note, "note", QDate(2026, 2, 3), "text", QStringLiteral("2026-02-03")},
        {"an unsent flag left empty", &orders::OrderLine::bflag3, "bflag3", QVariant(), "integer", 0},
        {"an unsent flag of Null", &orders::OrderLine::bflag3, "bflag3", nullWhole, "integer", 0},
        {"an unsent flag of a Null real", &orders::OrderLine::bflag3, "bflag3", nullReal, "integer", 0},
        {"a Null of a real", &orders::OrderLine::prezzo, "prezzo", nullReal, "real", 0},
        {"a Null of a real in a text field", &orders::OrderLine::desgru, "desgru", nullReal, "null", QVariant()},
        {"a Null of a whole number of Qt's own size", &orders::OrderLine::bflag1, "bflag1", QVariant(QMetaType::fromType<int>()),
         "integer", 0},
    };
    orders::LineWriter w(db(), k);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orders::OrderLine l;
        l.*(c.field) = c.value;
        const int bns = w.add(l);
        ASSERT_GT(bns, 0) << w.error().toStdString();
        QSqlQuery q = database::select(db(), QStringLiteral("SELECT typeof(%1), %1 FROM movimenti WHERE bannoc = ? AND bnumer = ? AND bns = ?")
                                                 .arg(QLatin1String(c.column)),
                                       {k.anno, k.numero, bns});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QLatin1String(c.type));
        if (c.stored.isValid()) {
            EXPECT_EQ(q.value(1).toString(), c.stored.toString());
        }
    }
}

TEST(OrderDocument, ARefusedLineSaysWhyInTheProgramsWords) {
    TestRoot t;
    t.makeDataFolder();
    const OrderKey k{2026, 7};
    orders::LineWriter w(db(), k);
    ASSERT_TRUE(w.isValid()) << w.error().toStdString();
    ASSERT_EQ(w.add(line(1, 4, 1)), 1);
    ASSERT_TRUE(database::exec(db(), QStringLiteral("PRAGMA query_only = 1")));
    EXPECT_EQ(w.add(line(1, 4, 1)), 0);
    EXPECT_EQ(w.error(), QStringLiteral("Impossibile scrivere la riga 2 dell'ordine 7/2026: il database è in sola lettura"));
    EXPECT_EQ(w.lastLine(), 1);
    ASSERT_TRUE(database::exec(db(), QStringLiteral("PRAGMA query_only = 0")));
    // The same writer goes on once the database takes writes again.
    EXPECT_EQ(w.add(line(1, 4, 1)), 2);
    EXPECT_EQ(lineNumbers(k), (QList<int>{1, 2}));
}

TEST(OrderDocument, WritesJoinTheCallersTransaction) {
    TestRoot t;
    t.makeDataFolder();
    {
        database::Transaction tx(db());
        const OrderKey k = orders::createOrder(db(), 2026, orders::headerFromSettings());
        ASSERT_TRUE(k.isValid());
        orders::LineWriter w(db(), k);
        for (int i = 0; i < 50; ++i)
            ASSERT_GT(w.add(line(1, 4, 1)), 0);
        // The caller gives up: nothing of the order stays.
    }
    EXPECT_EQ(field(QStringLiteral("SELECT COUNT(*) FROM testa"), {}).toInt(), 0);
    EXPECT_EQ(field(QStringLiteral("SELECT COUNT(*) FROM movimenti"), {}).toInt(), 0);
    {
        database::Transaction tx(db());
        const OrderKey k = orders::createOrder(db(), 2026, orders::headerFromSettings());
        orders::LineWriter w(db(), k);
        w.add(line(1, 4, 1));
        ASSERT_TRUE(tx.commit());
    }
    EXPECT_EQ(field(QStringLiteral("SELECT COUNT(*) FROM movimenti"), {}).toInt(), 1);
}

TEST(OrderDocument, TotalsAddUpLinesAndStoreRoundedValues) {
    TestRoot t;
    t.makeDataFolder();
    const OrderKey k{2026, 1};
    addHeader(2026, 1);
    EXPECT_FALSE(orders::computeTotals(db(), k).hasLines);
    orders::LineWriter w(db(), k);
    w.add(line(10, 4, 3));
    w.add(line(20, 22, 5));
    const orders::Totals tot = orders::computeTotals(db(), k);
    EXPECT_TRUE(tot.hasLines);
    EXPECT_DOUBLE_EQ(tot.imponibile, 30);
    EXPECT_NEAR(tot.imposta, 4.8, 1e-9);
    EXPECT_NEAR(tot.totale, 34.8, 1e-9);
    EXPECT_DOUBLE_EQ(tot.colli, 8);
    EXPECT_EQ(orders::formatAmount(tot.imponibile), QStringLiteral("30,00"));
    EXPECT_EQ(orders::formatAmount(tot.imposta), QStringLiteral("4,80"));
    EXPECT_EQ(orders::formatAmount(tot.totale), QStringLiteral("34,80"));
    EXPECT_EQ(orders::formatPackages(tot.colli), QStringLiteral("8"));
    ASSERT_TRUE(orders::storeTotals(db(), k, tot));
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT Impon, iva, Totale FROM testa"));
    ASSERT_TRUE(q.next());
    EXPECT_DOUBLE_EQ(q.value(0).toDouble(), 30);
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 4.8);
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 34.8);
}

TEST(OrderDocument, AmountFormatsAndRounding) {
    struct Case {
        double v;
        const char* amount;
    } cases[] = {{0.5, "0,50"}, {1234.5, "1.234,50"}, {0, "0,00"}, {1234567.891, "1.234.567,89"}};
    for (const Case& c : cases)
        EXPECT_EQ(orders::formatAmount(c.v), QString::fromLatin1(c.amount)) << c.v;
    // Packages as the line grid shows a quantity; zero left blank, as the print always had it.
    const struct {
        double v;
        const char* packages;
    } packages[] = {{1234, "1.234"}, {22.5, "22,5"}, {0.5, "0,5"}, {1234.25, "1.234,25"}, {2.3456, "2,346"}, {0, ""}};
    for (const auto& c : packages)
        EXPECT_EQ(orders::formatPackages(c.v), QString::fromLatin1(c.packages)) << c.v;
    EXPECT_DOUBLE_EQ(orders::round2(0.125), 0.12);
    EXPECT_DOUBLE_EQ(orders::round2(0.135), 0.14);
    EXPECT_DOUBLE_EQ(orders::round2(2.675), 2.68);
    EXPECT_DOUBLE_EQ(orders::round2(34.8), 34.8);
}

// Rounding to cents reads the amount on 15 significant digits, as the stored totals always were: the same
// cents over quantities times prices of every size, halves and negative amounts among them.
TEST(OrderDocument, CentsAreTakenFromFifteenDigits) {
    const auto fifteen = [](double v) {
        return double(conv::roundHalfEven(QString::number(v * 100.0, 'g', 15).toDouble())) / 100.0;
    };
    quint64 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(seed >> 11) / double(1ULL << 53);
    };
    for (int i = 0; i < 200000; ++i) {
        const double quantity = std::floor(next() * 100000.0) / 1000.0;
        const double price = std::floor(next() * 10000000.0) / 1000.0;
        const double v = (i % 7 == 0 ? -1 : 1) * quantity * price;
        ASSERT_EQ(orders::round2(v), fifteen(v)) << std::setprecision(17) << v;
    }
    for (const double v : {0.005, 1.005, 2.675, 1e13 + 0.125, -0.125, 0.0, 123456789.125})
        EXPECT_EQ(orders::round2(v), fifteen(v)) << std::setprecision(17) << v;
}

TEST(OrderDocument, StatesSentMarksAndRemoval) {
    TestRoot t;
    t.makeDataFolder();
    const OrderKey k{2026, 2};
    addHeader(2026, 2);
    {
        orders::LineWriter w(db(), k);
        w.add(line(1, 4, 1));
        w.add(line(1, 4, 1));
    }
    ASSERT_TRUE(orders::markSent(db(), k));
    EXPECT_EQ(field(QStringLiteral("SELECT fl3ts FROM testa"), {}).toString(), QStringLiteral("T"));
    EXPECT_EQ(field(QStringLiteral("SELECT MIN(bflag3) FROM movimenti"), {}).toInt(), 1);
    ASSERT_TRUE(orders::setState(db(), k, QStringLiteral("A")));
    EXPECT_EQ(field(QStringLiteral("SELECT fl3ts FROM testa"), {}).toString(), QStringLiteral("A"));
    QString err;
    EXPECT_FALSE(orders::setState(db(), {2026, 99}, QStringLiteral("I"), &err));
    EXPECT_FALSE(err.isEmpty());
    // An order with lines is not dropped by the empty-order rule; removal takes everything.
    bool dropped = true;
    ASSERT_TRUE(orders::dropIfEmpty(db(), k, &dropped));
    EXPECT_FALSE(dropped);
    ASSERT_TRUE(orders::removeOrder(db(), k));
    EXPECT_FALSE(orders::headerExists(db(), k));
    EXPECT_FALSE(orders::hasLines(db(), k));
}

TEST(OrderDocument, HandOverSetsTheCurrentOrder) {
    TestRoot t;
    M().data_ord = QDateTime();
    orders::setCurrentOrder({2026, 4});
    EXPECT_EQ(M().anno_ord, 2026);
    EXPECT_EQ(M().numero_ord, 4);
    EXPECT_EQ(M().data_ord.date(), QDate::currentDate());
    orders::setCurrentOrder({2025, 9}, QDate(2025, 3, 1));
    EXPECT_EQ(M().data_ord.date(), QDate(2025, 3, 1));
}

TEST(OrderDocument, MergeByUnitConvertsByThePackOrKeepsALineApart) {
    TestRoot t;
    t.makeDataFolder();
    const OrderKey k{2026, 1};
    addHeader(2026, 1);
    const auto riga = [](qint64 articolo, const char* unita, double quantita) { return unitLine(articolo, unita, quantita, 6, 0.335, 0); };
    {
        orders::LineWriter w(db(), k);
        w.add(riga(7, "CT", 2));
    }
    orders::OrderMerge::Rules regole;
    regole.byUnit = true;
    regole.rounding = orders::Rounding::Cents;
    orders::OrderMerge m(db(), k, orders::OrderMerge::Key::Article, regole);
    ASSERT_TRUE(m.isValid());
    EXPECT_TRUE(m.holds(riga(7, "PZ", 1)));
    ASSERT_TRUE(m.add(riga(7, "PZ", 12)));  // two whole packages: into the package line
    ASSERT_TRUE(m.add(riga(7, "PZ", 5)));   // no whole package: a piece line of its own
    ASSERT_TRUE(m.add(riga(7, "PZ", 1)));   // into that piece line
    ASSERT_TRUE(m.add(riga(7, "CT", 1)));   // into the package line
    ASSERT_TRUE(m.add(riga(8, "PZ", 3)));   // a new article
    ASSERT_TRUE(m.add(riga(8, "CT", 1)));   // packages into its piece line: six pieces
    ASSERT_TRUE(m.write());
    EXPECT_EQ(m.linesUpdated(), 1);
    EXPECT_EQ(m.linesAdded(), 2);
    QStringList lines;
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT bns, articoli, unitam, quantita, colli, totrig FROM movimenti ORDER BY bns"));
    while (q.next())
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(q.value(0).toInt())
                     .arg(q.value(1).toInt())
                     .arg(q.value(2).toString())
                     .arg(q.value(3).toDouble())
                     .arg(q.value(4).toDouble())
                     .arg(q.value(5).toDouble());
    // 30 x 0.335 = 10.05; 6 x 0.335 = 2.01; 9 x 0.335 = 3.015, halves to the even cent.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("1 7 CT 5 30 10.05"), QStringLiteral("2 7 PZ 6 6 2.01"),
                                  QStringLiteral("3 8 PZ 9 9 3.02")}));
}

// Every unit apart: a line takes the quantities of its own unit only (its text without the blanks around
// it, whatever its case), none converted by the pack, and is priced again its own way.
TEST(OrderDocument, MergeByEachUnitKeepsEveryUnitApart) {
    TestRoot t;
    t.makeDataFolder();
    const OrderKey k{2026, 1};
    addHeader(2026, 1);
    const auto riga = [](const char* unita, double quantita) { return unitLine(7, unita, quantita, 6, 0.335, 0); };
    {
        orders::LineWriter w(db(), k);
        w.add(riga("CT", 2));
    }
    orders::OrderMerge::Rules regole;
    regole.byUnit = true;
    regole.eachUnit = true;
    regole.rounding = orders::Rounding::Cents;
    orders::OrderMerge m(db(), k, orders::OrderMerge::Key::Article, regole);
    ASSERT_TRUE(m.isValid());
    EXPECT_TRUE(m.holds(riga("ct", 1)));
    EXPECT_FALSE(m.holds(riga("PZ", 12)));
    EXPECT_FALSE(m.holds(riga("BS", 1)));
    ASSERT_TRUE(m.add(riga("PZ", 12)));  // two whole packages, a piece line all the same
    ASSERT_TRUE(m.add(riga("BS", 1)));   // packages too, but another unit
    ASSERT_TRUE(m.add(riga(" ct", 1)));  // into the CT line
    ASSERT_TRUE(m.add(riga("bs", 2)));   // into the BS line
    ASSERT_TRUE(m.add(riga("CT", 1)));
    ASSERT_TRUE(m.write());
    EXPECT_EQ(m.linesUpdated(), 1);
    EXPECT_EQ(m.linesAdded(), 2);
    QStringList lines;
    QSqlQuery q = database::select(
        db(), QStringLiteral("SELECT bns || ' ' || unitam || ' ' || quantita || ' ' || colli || ' ' || totrig FROM movimenti ORDER BY bns"));
    while (q.next())
        lines << q.value(0).toString();
    // 24 x 0.335 = 8.04 and 18 x 0.335 = 6.03; the piece line took nothing and stays as it was given.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("1 CT 4.0 24.0 8.04"), QStringLiteral("2 PZ 12.0 12.0 0.0"),
                                  QStringLiteral("3 BS 3.0 18.0 6.03")}));
}

// An order of hundreds of lines, some held and most added, takes each row's quantity into the line of its
// article wherever that line lies among them, the first and the last, and a piece row converted into a
// package line; a line added late takes quantities as one read from the order does.
TEST(OrderDocument, RowsMergeIntoTheirLinesWhereverTheyLieInALargeOrder) {
    TestRoot t;
    t.makeDataFolder();
    const OrderKey k{2026, 1};
    addHeader(2026, 1);
    const auto riga = [](qint64 articolo, const char* unita, double quantita) {
        const double colli = QString::fromLatin1(unita) == QLatin1String("PZ") ? quantita : quantita * 4;
        return unitLine(articolo, unita, quantita, 4, 1.5, orders::round2(colli * 1.5));
    };
    constexpr int kHeld = 300, kAdded = 700;
    // Articles 1..300 are in the order; 1001..1700 come with the rows.
    {
        orders::LineWriter w(db(), k);
        for (int a = 1; a <= kHeld; ++a)
            ASSERT_GT(w.add(riga(a, "CT", 1)), 0);
    }
    orders::OrderMerge::Rules regole;
    regole.byUnit = true;
    regole.rounding = orders::Rounding::Cents;
    orders::OrderMerge m(db(), k, orders::OrderMerge::Key::Article, regole);
    ASSERT_TRUE(m.isValid());
    std::map<qint64, double> expected;  // packages by article
    for (int a = 1; a <= kHeld; ++a)
        expected[a] = 1;
    for (int i = 0; i < kAdded; ++i) {
        ASSERT_TRUE(m.add(riga(1001 + i, "CT", 1 + i % 3)));
        expected[1001 + i] = 1 + i % 3;
    }
    // Into lines at every edge of a few hundred: held ones and added ones.
    for (const int at : {0, 1, 127, 128, 255, 256, 257, 299, 300, 301, 511, 512, 513, 555, 767, 768, 999}) {
        const qint64 articolo = at < kHeld ? at + 1 : 1001 + (at - kHeld);
        ASSERT_TRUE(m.add(riga(articolo, "CT", 2)));
        ASSERT_TRUE(m.add(riga(articolo, "PZ", 8)));  // two packages
        expected[articolo] += 4;
    }
    ASSERT_TRUE(m.write());
    EXPECT_EQ(m.linesAdded(), kAdded);
    EXPECT_EQ(m.linesUpdated(), 8);
    std::map<qint64, double> got;
    int count = 0;
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT bns, articoli, unitam, quantita, colli, totrig FROM movimenti ORDER BY bns"));
    while (q.next()) {
        ++count;
        const qint64 articolo = q.value(1).toLongLong();
        // The held lines keep their numbers; the added ones follow in the order they came.
        EXPECT_EQ(q.value(0).toInt(), articolo <= kHeld ? articolo : kHeld + (articolo - 1000)) << articolo;
        EXPECT_EQ(q.value(2).toString(), QStringLiteral("CT")) << articolo;
        EXPECT_EQ(q.value(4).toDouble(), q.value(3).toDouble() * 4) << articolo;
        EXPECT_EQ(q.value(5).toDouble(), orders::round2(q.value(4).toDouble() * 1.5)) << articolo;
        got[articolo] = q.value(3).toDouble();
    }
    EXPECT_EQ(count, kHeld + kAdded);
    EXPECT_EQ(got, expected);
}

// A change of a line's quantity, unit or pack gives it its pieces again: by the writers' rule, whatever its
// unit, from what the line then holds; or, for an editing gesture, the pieces it priced the line with (none
// given: as stored). Any other change leaves the pieces as stored.
TEST(OrderDocument, RewritingAQuantityUnitOrPackGivesTheLineItsPiecesAgain) {
    const QVariant empty(QMetaType::fromType<double>());
    using enum orders::RewrittenPieces;
    struct Case {
        const char* what;
        double imballo;  // as stored (NaN: empty)
        QVariant quantita, unitam, imballoNuovo, colli, note;
        double pezzi;
        orders::RewrittenPieces rule = FromPack;
    } cases[] = {
        {"packages of a CT line", 1, 5, {}, {}, {}, {}, 5},
        {"packages of a pack of 6", 6, 4, {}, {}, {}, {}, 24},
        {"unit only", 6, {}, QStringLiteral("PZ"), {}, {}, {}, 18},
        {"unit to one without packages", 6, 2, QStringLiteral("BS"), {}, {}, {}, 12},
        {"pack only", 6, {}, {}, 12, {}, {}, 36},
        {"pack and packages", 6, 2.5, {}, 4, {}, {}, 10},
        {"pieces given with the packages are the rule's", 6, 2, {}, {}, 99, {}, 12},
        {"a pack of 0", 0, 7, {}, {}, {}, {}, 0},
        {"an empty pack", std::nan(""), 7, {}, {}, {}, {}, 0},
        {"a pack emptied", 6, {}, {}, empty, {}, {}, 0},
        {"a note: pieces as stored", 6, {}, {}, {}, {}, QStringLiteral("urgente"), 7},
        {"packages priced per piece", 6, 2, {}, {}, 2, {}, 2, AsPriced},
        {"packages priced per package", 6, 2, {}, {}, 12, {}, 12, AsPriced},
        {"a unit priced per piece", 6, {}, QStringLiteral("PZ"), {}, 3, {}, 3, AsPriced},
        {"a unit that prices nothing: pieces as stored", 0, {}, QStringLiteral("PZ"), {}, {}, {}, 7, AsPriced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestRoot t;
        t.makeDataFolder();
        const OrderKey k{2026, 1};
        addHeader(2026, 1);
        // Stored with pieces no rule gives, so that a line left alone shows.
        ASSERT_TRUE(database::exec(db(),
                                   QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns, unitam, imballo, quantita, colli, prezzo) "
                                                  "VALUES (2026, 1, 1, 'CT', ?, 3, 7, 1)"),
                                   {std::isnan(c.imballo) ? empty : QVariant(c.imballo)}));
        orders::OrderLine change;
        change.quantita = c.quantita;
        change.unitam = c.unitam;
        change.imballo = c.imballoNuovo;
        change.colli = c.colli;
        change.note = c.note;
        QString err;
        ASSERT_TRUE(orders::rewriteLine(db(), k, 1, change, &err, c.rule)) << err.toStdString();
        EXPECT_DOUBLE_EQ(field(QStringLiteral("SELECT colli FROM movimenti"), {}).toDouble(), c.pezzi);
    }
}

// Pieces that are no number are never stored: the change is refused, said, and the line stays as it was.
// Whether the rule counts them or a gesture priced them.
TEST(OrderDocument, ALineWhosePiecesWouldBeNoNumberIsNotChanged) {
    for (const orders::RewrittenPieces rule : {orders::RewrittenPieces::FromPack, orders::RewrittenPieces::AsPriced}) {
        SCOPED_TRACE(int(rule));
        TestRoot t;
        t.makeDataFolder();
        const OrderKey k{2026, 1};
        addHeader(2026, 1);
        ASSERT_TRUE(database::exec(db(), QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns, unitam, imballo, quantita, colli, totrig) "
                                                        "VALUES (2026, 1, 1, 'CT', 1e308, 1, 1e308, 3)")));
        orders::OrderLine change;
        change.quantita = 5;
        change.totrig = 15;
        if (rule == orders::RewrittenPieces::AsPriced)
            change.colli = orders::priceLine(5, 1e308, 1, orders::Pricing::PerPackage).colli;
        QString err;
        EXPECT_FALSE(orders::rewriteLine(db(), k, 1, change, &err, rule));
        EXPECT_TRUE(err.startsWith(QStringLiteral("La riga 1 dell'ordine 1/2026 non è stata cambiata"))) << err.toStdString();
        QSqlQuery q = database::select(db(), QStringLiteral("SELECT quantita, totrig, colli FROM movimenti"));
        ASSERT_TRUE(q.next());
        EXPECT_DOUBLE_EQ(q.value(0).toDouble(), 1);
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 3);
        EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 1e308);
    }
}

// A merge adds into the first line of its key when the order holds two, never the second, whichever key
// it merges by and under the unit rules or not.
TEST(OrderDocument, AMergeAddsIntoTheFirstOfTwoLinesOfOneKey) {
    for (const orders::OrderMerge::Key by : {orders::OrderMerge::Key::Article, orders::OrderMerge::Key::Ean}) {
        for (const bool byUnit : {false, true}) {
            SCOPED_TRACE(std::to_string(int(by)) + (byUnit ? " by unit" : ""));
            TestRoot t;
            t.makeDataFolder();
            const OrderKey k{2026, 1};
            addHeader(2026, 1);
            orders::OrderLine held = unitLine(7, "CT", 1, 6, 1, 6);
            held.eanrig = QStringLiteral("8000000000007");
            {
                orders::LineWriter w(db(), k);
                ASSERT_EQ(w.add(held), 1);
                ASSERT_EQ(w.add(unitLine(8, "CT", 1, 6, 1, 6)), 2);
                ASSERT_EQ(w.add(held), 3);
            }
            orders::OrderMerge::Rules rules;
            rules.byUnit = byUnit;
            orders::OrderMerge m(db(), k, by, rules);
            ASSERT_TRUE(m.isValid());
            orders::OrderLine more = held;
            more.quantita = 4;
            ASSERT_TRUE(m.add(more));
            ASSERT_TRUE(m.write());
            EXPECT_EQ(m.linesUpdated(), 1);
            EXPECT_EQ(m.linesAdded(), 0);
            QStringList lines;
            QSqlQuery q = database::select(db(), QStringLiteral("SELECT bns, articoli, quantita, colli FROM movimenti ORDER BY bns"));
            while (q.next())
                lines << QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toDouble()).arg(q.value(3).toDouble());
            EXPECT_EQ(lines, (QStringList{QStringLiteral("1 7 5 30"), QStringLiteral("2 8 1 6"), QStringLiteral("3 7 1 6")}));
        }
    }
}

// A quantity joins only a line of its own article. By EAN: the same EAN of the same article, where blanks and
// 0000000000000 are both no EAN; a line written for a code not found (whatever article code it keeps) joins
// only such a line of the same code, and no article's line joins it. By article: never a line of a code not
// found. Lines of no EAN stay apart when asked.
TEST(OrderDocument, AMergeJoinsOnlyALineOfItsOwnArticle) {
    using Key = orders::OrderMerge::Key;
    struct Riga {
        qint64 articolo;
        const char* ean;
        bool nonTrovato = false;
    };
    const struct {
        const char* caso;
        Key by;
        Riga held, added;
        bool joins;
        bool blankApart = false;
    } cases[] = {
        {"same article, same EAN", Key::Ean, {7, "8000000000007"}, {7, "8000000000007"}, true},
        {"the EAN held by another article", Key::Ean, {8, "8000000000007"}, {7, "8000000000007"}, false},
        {"another EAN of the article", Key::Ean, {7, "8000000000014"}, {7, "8000000000007"}, false},
        {"the article's line without an EAN, an EAN", Key::Ean, {7, "0000000000000"}, {7, "8000000000007"}, false},
        {"the article without an EAN, 0000000000000 and blanks", Key::Ean, {7, "0000000000000"}, {7, "             "}, true},
        {"0000000000000 of another article", Key::Ean, {8, "0000000000000"}, {7, "0000000000000"}, false},
        {"0000000000000 of the article, kept apart", Key::Ean, {7, "0000000000000"}, {7, "0000000000000"}, false, true},
        {"a code not found onto an article's line of no EAN", Key::Ean, {8, "0000000000000"}, {999999, "0000000000000", true}, false},
        {"a code not found onto an article's line of its EAN", Key::Ean, {7, "8000000000007"}, {999999, "8000000000007", true}, false},
        {"an article onto the line of its EAN not found", Key::Ean, {999999, "8000000000007", true}, {7, "8000000000007"}, false},
        {"the same code not found, its article code kept", Key::Ean, {123, "8000000000007", true}, {999999, "8000000000007", true}, true},
        {"another code not found", Key::Ean, {999999, "8000000000007", true}, {999999, "8000000000014", true}, false},
        {"the same article", Key::Article, {7, "8000000000014"}, {7, "8000000000007"}, true},
        {"an article onto a line of its code not found", Key::Article, {7, "8000000000007", true}, {7, "8000000000007"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caso);
        TestRoot t;
        t.makeDataFolder();
        const OrderKey k{2026, 1};
        addHeader(2026, 1);
        const auto riga = [](const Riga& r, double quantita) {
            orders::OrderLine l = unitLine(r.articolo, r.nonTrovato ? "00" : "CT", quantita, 6, 1, 6 * quantita);
            l.eanrig = QString::fromLatin1(r.ean);
            if (r.nonTrovato)
                l.descrizione = QStringLiteral("Articolo non Trovato !!!!!!!").leftJustified(35);
            return l;
        };
        {
            orders::LineWriter w(db(), k);
            ASSERT_EQ(w.add(riga(c.held, 1)), 1);
        }
        orders::OrderMerge m(db(), k, c.by);
        ASSERT_TRUE(m.isValid());
        if (c.blankApart)
            m.keepBlankKeysApart();
        EXPECT_EQ(m.holds(riga(c.added, 2)), c.joins);
        ASSERT_TRUE(m.add(riga(c.added, 2)));
        // A second line of the record's own takes the next one whatever the first did.
        ASSERT_TRUE(m.add(riga(c.added, 4)));
        ASSERT_TRUE(m.write()) << m.error().toStdString();
        QStringList lines;
        QSqlQuery q = database::select(db(), QStringLiteral("SELECT bns, articoli, quantita FROM movimenti ORDER BY bns"));
        while (q.next())
            lines << QStringLiteral("%1 %2 %3").arg(q.value(0).toInt()).arg(q.value(1).toLongLong()).arg(q.value(2).toDouble());
        const QString first = QStringLiteral("1 %1 ").arg(c.held.articolo);
        if (c.joins)
            EXPECT_EQ(lines, QStringList{first + QStringLiteral("7")});
        else if (c.blankApart)
            EXPECT_EQ(lines, (QStringList{first + QStringLiteral("1"), QStringLiteral("2 %1 2").arg(c.added.articolo),
                                          QStringLiteral("3 %1 4").arg(c.added.articolo)}));
        else
            EXPECT_EQ(lines, (QStringList{first + QStringLiteral("1"), QStringLiteral("2 %1 6").arg(c.added.articolo)}));
    }
}

// No line merges past the most a line's quantity holds: the row that would take it there is refused, said
// with its quantity, the line it met keeps what it had, and the merge goes on with the next row.
TEST(OrderDocument, AMergeRefusesARowThatWouldTakeItsLinePastTheBound) {
    using Key = orders::OrderMerge::Key;
    struct Row {
        const char* unita;
        double quantita;
        bool taken;
    };
    struct Case {
        const char* what;
        Key by;
        bool byUnit;
        double held;  // packages of article 7's CT line in the order (0: none)
        std::vector<Row> rows;
        double after;  // article 7's CT line afterwards
    } cases[] = {
        {"two rows of the most", Key::Article, true, 0, {{"CT", 9999999, true}, {"CT", 9999999, false}}, 9999999},
        {"the most onto a line of 5", Key::Article, true, 5, {{"CT", 9999999, false}, {"CT", 9999995, false}, {"CT", 9999990, true}}, 9999995},
        {"up to the most exactly", Key::Article, true, 5, {{"CT", 9999994, true}, {"CT", 1, false}}, 9999999},
        {"pieces converted into packages past it", Key::Article, true, 9999998, {{"PZ", 12, false}, {"PZ", 6, true}}, 9999999},
        {"by EAN, whatever the unit", Key::Ean, false, 9999990, {{"PZ", 10, false}, {"CT", 9, true}, {"BS", 1, false}}, 9999999},
        {"a negative quantity past it", Key::Ean, false, -9999990, {{"CT", -10, false}, {"CT", 10, true}}, -9999980},
        {"a new line past it", Key::Article, true, 0, {{"CT", 10000000, false}, {"CT", 3, true}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestRoot t;
        t.makeDataFolder();
        const OrderKey k{2026, 1};
        addHeader(2026, 1);
        const auto riga = [](const char* unita, double quantita) {
            orders::OrderLine l = unitLine(7, unita, quantita, 6, 1, 0);
            l.eanrig = QStringLiteral("8000000000007");
            return l;
        };
        if (c.held != 0) {
            orders::LineWriter w(db(), k);
            ASSERT_EQ(w.add(riga("CT", c.held)), 1);
        }
        orders::OrderMerge::Rules rules;
        rules.byUnit = c.byUnit;
        orders::OrderMerge m(db(), k, c.by, rules);
        ASSERT_TRUE(m.isValid());
        for (const Row& r : c.rows) {
            SCOPED_TRACE(r.quantita);
            EXPECT_EQ(m.add(riga(r.unita, r.quantita)), r.taken);
            EXPECT_EQ(m.refused(), !r.taken);
            EXPECT_TRUE(m.isValid()) << m.error().toStdString();
        }
        // Another article goes on as ever.
        ASSERT_TRUE(m.add(unitLine(8, "CT", 2, 6, 1, 12)));
        EXPECT_FALSE(m.refused());
        ASSERT_TRUE(m.write()) << m.error().toStdString();
        EXPECT_DOUBLE_EQ(field(QStringLiteral("SELECT quantita FROM movimenti WHERE articoli = 7 AND unitam = 'CT'"), {}).toDouble(),
                         c.after);
        EXPECT_EQ(field(QStringLiteral("SELECT COUNT(*) FROM movimenti WHERE articoli = 7"), {}).toInt(), 1);
        EXPECT_DOUBLE_EQ(field(QStringLiteral("SELECT quantita FROM movimenti WHERE articoli = 8"), {}).toDouble(), 2);
    }
}

TEST(OrderDocument, ARowRefusedForTheBoundIsSaidWithItsQuantityAndItsLine) {
    TestRoot t;
    t.makeDataFolder();
    const OrderKey k{2026, 1};
    addHeader(2026, 1);
    orders::OrderMerge::Rules rules;
    rules.byUnit = true;
    orders::OrderMerge byArticle(db(), k, orders::OrderMerge::Key::Article, rules);
    ASSERT_TRUE(byArticle.add(unitLine(7, "CT", 9999999, 6, 1, 0)));
    EXPECT_FALSE(byArticle.add(unitLine(7, "CT", 9999999, 6, 1, 0)));
    EXPECT_EQ(byArticle.refusal(QStringLiteral(" 9999999 ")),
              QStringLiteral("\"9999999\" porterebbe la riga dell'articolo 7 (CT) a 19.999.998, oltre il massimo di 9.999.999: "
                             "la riga resta di 9.999.999"));
    orders::OrderMerge byEan(db(), k, orders::OrderMerge::Key::Ean);
    orders::OrderLine l = unitLine(7, "PZ", 10000000, 6, 1, 0);
    l.eanrig = QStringLiteral("8000000000007");
    EXPECT_FALSE(byEan.add(l));
    EXPECT_EQ(byEan.refusal(QStringLiteral("10000000")),
              QStringLiteral("\"10000000\" porterebbe la riga dell'EAN 8000000000007 a 10.000.000, oltre il massimo di 9.999.999"));
}

// The terminal append prices the line that takes a quantity per package, whatever its unit: the line holds
// the pieces that total prices (quantity x pack), whether it held packages x pack before or was a line
// priced per piece holding its quantity, as quick entry and the editor's gestures write them.
TEST(OrderDocument, ALineTheTerminalAppendAddsToHoldsThePiecesItsTotalPrices) {
    struct Case {
        const char* what;
        const char* unita;
        double quantita, imballo, colli, totrig;  // held
        double added;
        double pezzi, totale;  // afterwards
    } cases[] = {
        {"a package line", "CT", 2, 6, 12, 3, 3, 30, 7.5},
        {"a piece line priced per piece", "PZ", 2, 6, 2, 0.5, 3, 30, 7.5},
        {"a blister line priced per piece", "BS", 4, 24, 4, 1, 1, 120, 30},
        {"a line without a pack", "PZ", 2, 0, 2, 0.5, 3, 0, 0},
        {"a quantity taken back", "PZ", 5, 6, 5, 1.25, -2, 18, 4.5},
    };
    TestRoot t;
    t.makeDataFolder();
    int numero = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OrderKey k{2026, ++numero};
        addHeader(k.anno, k.numero);
        orders::OrderLine held = unitLine(7, c.unita, c.quantita, c.imballo, 0.25, c.totrig);
        held.colli = c.colli;
        held.eanrig = QStringLiteral("8000000000007");
        {
            orders::LineWriter w(db(), k);
            ASSERT_EQ(w.add(held), 1);
        }
        orders::OrderMerge m(db(), k, orders::OrderMerge::Key::Ean);
        ASSERT_TRUE(m.isValid());
        orders::OrderLine more = unitLine(7, "CT", c.added, c.imballo, 0.25, 0);
        more.eanrig = held.eanrig;
        ASSERT_TRUE(m.add(more));
        ASSERT_TRUE(m.write()) << m.error().toStdString();
        QSqlQuery q = database::select(db(), QStringLiteral("SELECT unitam, quantita, colli, totrig, prezzo FROM movimenti "
                                                            "WHERE bannoc = ? AND bnumer = ?"),
                                       {k.anno, k.numero});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QString::fromLatin1(c.unita));
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), c.quantita + c.added);
        EXPECT_DOUBLE_EQ(q.value(2).toDouble(), c.pezzi);
        EXPECT_DOUBLE_EQ(q.value(3).toDouble(), c.totale);
        EXPECT_DOUBLE_EQ(q.value(3).toDouble(), q.value(2).toDouble() * q.value(4).toDouble());
        EXPECT_FALSE(q.next());
    }
}
