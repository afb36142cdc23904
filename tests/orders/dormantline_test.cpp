/*
 * These tests cover orders::scrivo_riga. It takes a grid row (code, packages, EAN, line number)
 * and completes it from articolo, falling back on codean for the EAN. It then writes a movimenti
 * line of order 2026/8, the current order in M(). When a check fails it shows exactly one message,
 * writes nothing and may set cancel to -1. The first test traces a stored line, the EAN fallback
 * and a rewrite. The second test checks the order in which the checks run.
 */
#include "fixture.h"
#include "orders/dormantline.h"
#include "orders/forms/scrivo_riga.h"
#include "support/testenv.h"

using namespace ordtest;

namespace {

// Article 300 has no pack, and article 400 has neither a description nor a VAT code. Each trips
// one check below.
struct Env : ordtest::DataFolder {
    Env() {
        // 100: 12 per package at 0.50; 200 only reachable through an EAN of codean.
        article(100, QStringLiteral("ZUCCHERO"), QStringLiteral("8000000000100"), QStringLiteral("ALIMENTARI"), QStringLiteral("DOLCI"), 12, 0.5);
        article(200, QStringLiteral("ACETO"), QStringLiteral("8000000000200"), QStringLiteral("BEVANDE"), QStringLiteral("VARI"), 6, 1);
        // Code 77 is unknown, so article 200 can be reached only through this codean EAN.
        exec(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES ('8000000000999', 200, '1')"));
        article(300, QStringLiteral("SENZA IMBALLO"), QStringLiteral("8000000000300"), QStringLiteral("X"), QStringLiteral("Y"), 0, 1);
        article(400, QString(), QStringLiteral("8000000000400"), QStringLiteral("X"), QStringLiteral("Y"), 1, 1);
        exec(QStringLiteral("UPDATE articolo SET ivart = 0 WHERE codart = 400"));
        M().anno_ord = 2026;
        M().numero_ord = 8;
    }
};

}  // namespace

TEST(DormantLineWriter, CompletesAndStoresTheRow) {
    Env s;
    int16_t cancel = 0;
    // The row is passed as code, packages, EAN and line number. An empty line number means the
    // next one is taken.
    orders::scrivo_riga({QStringLiteral("100"), QStringLiteral("3"), QString(), QString()}, QStringLiteral("Bottega"), cancel);
    EXPECT_EQ(cancel, 0);
    EXPECT_TRUE(s.t.dialogs().messages.isEmpty());
    EXPECT_EQ(M().riga_ord, 1);
    QSqlQuery q = database::select(db(), QStringLiteral("SELECT articoli, colli, totrig, eanrig, desgru, quantita FROM movimenti "
                                                        "WHERE bannoc = 2026 AND bnumer = 8 AND bns = 1"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 100);
    // Colli holds pieces: 3 packages × 12 = 36. The total is 36 × 0.50 = 18.
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 36);
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 18);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("8000000000100"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("ALIMENTARI"));
    EXPECT_DOUBLE_EQ(q.value(5).toDouble(), 3);

    // Code unknown, EAN known: the article of the EAN, keeping the EAN typed; the next line number.
    orders::scrivo_riga({QStringLiteral("77"), QStringLiteral("2"), QStringLiteral("8000000000999"), QString()},
                        QStringLiteral("Bottega"), cancel);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT articoli FROM movimenti WHERE bns = 2")).toInt(), 200);
    EXPECT_EQ(value(QStringLiteral("SELECT eanrig FROM movimenti WHERE bns = 2")).toString(), QStringLiteral("8000000000999"));
    // A row carrying its line number keeps it: line 1 is written again, no third line.
    orders::scrivo_riga({QStringLiteral("100"), QStringLiteral("1"), QString(), QStringLiteral("1")}, QStringLiteral("Bottega"), cancel);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM movimenti")).toInt(), 2);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT totrig FROM movimenti WHERE bns = 1")).toDouble(), 6);
}

TEST(DormantLineWriter, ChecksInTheirOrder) {
    Env s;
    struct Case {
        orders::dormant::GridRow row;
        QString customer;
        QString message;
        bool cancel;
    };
    // Each case fails one check, in the order the code runs them. A missing customer still leaves
    // cancel at 0, and article 400 reports its missing description before its VAT code.
    const Case cases[] = {
        {{QStringLiteral("100"), QStringLiteral("3"), {}, {}}, QString(), orders::dormant::kNoCustomer, false},
        {{QStringLiteral("77"), QStringLiteral("3"), {}, {}}, QStringLiteral("B"), orders::dormant::kNoArticle, true},
        {{QStringLiteral("77"), QStringLiteral("3"), QStringLiteral("1234"), {}}, QStringLiteral("B"), orders::dormant::kNoArticle, true},
        {{QStringLiteral("400"), QStringLiteral("3"), {}, {}}, QStringLiteral("B"),
         QStringLiteral("Attenzione !!!   Inserire la Descrizione  nell' Articolo."), true},
        {{QStringLiteral("100"), QStringLiteral("0"), {}, {}}, QStringLiteral("B"), QStringLiteral("Attenzione !!!    Inserire la Quantità."), true},
        {{QStringLiteral("300"), QStringLiteral("1"), {}, {}}, QStringLiteral("B"),
         QStringLiteral("Attenzione !!!     Inserire l' Imballo  nell' Articolo."), true},
    };
    for (const Case& c : cases) {
        s.t.dialogs().messages.clear();
        int16_t cancel = 0;
        orders::scrivo_riga(c.row, c.customer, cancel);
        ASSERT_EQ(s.t.dialogs().messages.size(), 1) << c.message.toStdString();
        EXPECT_EQ(s.t.dialogs().messages[0].text, c.message);
        EXPECT_EQ(s.t.dialogs().messages[0].icon, dialogs::Icon::None);
        EXPECT_EQ(cancel, c.cancel ? -1 : 0) << c.message.toStdString();
    }
    // No case wrote a line.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM movimenti")).toInt(), 0);
    // VAT missing on an article with a description.
    exec(QStringLiteral("UPDATE articolo SET ivart = 0 WHERE codart = 100"));
    s.t.dialogs().messages.clear();
    int16_t cancel = 0;
    orders::scrivo_riga({QStringLiteral("100"), QStringLiteral("1"), {}, {}}, QStringLiteral("B"), cancel);
    EXPECT_EQ(s.t.dialogs().lastText(), QStringLiteral("Attenzione !!!  Codice Iva Articolo insesistente."));
}
