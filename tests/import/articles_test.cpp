// The terminal code rules and the article look-up chain.
#include "import/import.h"
#include "app/modulo1.h"
#include "platform/database.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

using namespace imports;

TEST(Codes, ZeroFillSignificantPartAndArticleCode) {
    struct Case {
        const char* code;
        const char* key;
        const char* significant;
        qint64 article;
        qint64 articleWithTen;
    };
    const QList<Case> cases = {
        {"456          ", "0000000000456", "456", 456, 456},
        {"8001234567890", "8001234567890", "8001234567890", 0, 0},
        {"20001234     ", "0000020001234", "20001234", 123, 123},  // in-store: characters 2 to 7
        {"80012345     ", "0000080012345", "80012345", 0, 0},
        {"1234567890   ", "0001234567890", "1234567890", 0, 123456789},
        {"12345A7890   ", "00012345A7890", "12345A7890", 0, 0},  // nine characters that are not a number
        {" 1234567     ", " 1234567     ", "1234567     ", 0, 0},  // a blank first: no fill, blanks count
        {"0000000000000", "0000000000000", "", 0, 0},
        {"", "             ", "", 0, 0},  // an empty line
        {"12 A", "0000000000012", "12", 12, 12},
        {"0000000000123", "0000000000123", "123", 123, 123},
    };
    const codes::ArticleCodeRules ten{.tenCharacters = true};
    for (const Case& c : cases) {
        const auto t = codes::normalise(QString::fromLatin1(c.code));
        EXPECT_EQ(t.key, QString::fromLatin1(c.key)) << c.code;
        EXPECT_EQ(t.significant, QString::fromLatin1(c.significant)) << c.code;
        EXPECT_EQ(t.articleCode, c.article) << c.code;
        EXPECT_EQ(codes::normalise(QString::fromLatin1(c.code), ten).articleCode, c.articleWithTen) << c.code;
    }
}

TEST(Codes, CheckDigits) {
    EXPECT_EQ(codes::checkDigit(u"800123456789"), 7);
    EXPECT_EQ(codes::checkDigit(u"400638133393"), 1);
    EXPECT_EQ(codes::checkDigit(u"9638507"), 4);
    EXPECT_EQ(codes::checkDigit(u"1234567"), 0);
    EXPECT_EQ(codes::checkDigit(u"12345"), -1);
    EXPECT_EQ(codes::checkDigit(u"80012345678A"), -1);
    EXPECT_TRUE(codes::hasValidCheckDigit(u"4006381333931"));
    EXPECT_TRUE(codes::hasValidCheckDigit(u"96385074"));
    EXPECT_FALSE(codes::hasValidCheckDigit(u"4006381333932"));
    EXPECT_FALSE(codes::hasValidCheckDigit(u"400638133393"));
}

namespace {

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.makeDataFolder();
        db = database::open(M().percorso_dati);
        auto article = [&](int code, const char* desc, double price, double vat) {
            ASSERT_TRUE(database::exec(
                db, QStringLiteral("INSERT INTO articolo (codart, desart, umart, imbart, przart, ivart, tipart) "
                                   "VALUES (?, ?, 'CT', 6, ?, ?, '2')"),
                {code, QString::fromLatin1(desc), price, vat}));
        };
        auto ean = [&](const char* e, int code) {
            ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?, ?)"),
                                       {QString::fromLatin1(e), code}));
        };
        article(123, "BISCOTTI", 2.345, 10.5);
        article(456, "PASTA", 1, 4);
        ean("8001234567890", 123);
        ean("8009999999990", 123);
        ean("0000080012345", 999);  // an EAN whose article is gone
        ean("8007777777777", 0);    // an EAN with no article code
    }
    TestRoot root;
    QSqlDatabase db;
};

}  // namespace

TEST_F(LookupTest, ByCodeAndByEan) {
    ArticleLookup lookup(db);
    const auto a = lookup.article(123);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->desart, QStringLiteral("BISCOTTI"));
    EXPECT_EQ(a->przart.raw(), 23450);
    EXPECT_EQ(a->ivart, 10);  // 10.5 rounds half to even
    EXPECT_EQ(a->imbart, 6);
    EXPECT_EQ(a->row.value(QStringLiteral("tipart")).toString(), QStringLiteral("2"));
    EXPECT_FALSE(lookup.article(1));
    EXPECT_EQ(lookup.codeOfEan(QStringLiteral("8009999999990")), 123);
    EXPECT_FALSE(lookup.codeOfEan(QStringLiteral("800999999999")));
    EXPECT_EQ(lookup.articleOfEan(QStringLiteral("8001234567890"))->codart, 123);
    EXPECT_FALSE(lookup.articleOfEan(QStringLiteral("0000080012345")));
    EXPECT_EQ(lookup.firstEanOf(123), QStringLiteral("8001234567890"));
    EXPECT_FALSE(lookup.firstEanOf(456));
    EXPECT_EQ(lookup.firstEanContaining(QStringLiteral("99999"))->first, QStringLiteral("8009999999990"));
    EXPECT_EQ(lookup.firstEanStartingWith(QStringLiteral("800123456789"))->second, 123);
    EXPECT_FALSE(lookup.firstEanStartingWith(QStringLiteral("123")));
    EXPECT_TRUE(lookup.error().isEmpty());
}

TEST_F(LookupTest, ALookUpAfterTheConnectionClosedSaysSo) {
    ArticleLookup lookup(db);
    ASSERT_TRUE(lookup.article(123));
    ASSERT_TRUE(lookup.codeOfEan(QStringLiteral("8001234567890")));
    db = QSqlDatabase();
    database::closeAll();
    EXPECT_FALSE(lookup.article(123));
    EXPECT_EQ(lookup.error(), QStringLiteral("database non aperto"));
    EXPECT_FALSE(lookup.codeOfEan(QStringLiteral("8001234567890")));
    EXPECT_FALSE(lookup.firstEanContaining(QStringLiteral("8001")));
    // A new look-up on the connection opened again finds the same rows.
    db = database::open(M().percorso_dati);
    ArticleLookup again(db);
    EXPECT_EQ(again.codeOfEan(QStringLiteral("8001234567890")), 123);
    EXPECT_TRUE(again.error().isEmpty());
}

TEST_F(LookupTest, TerminalCodesThroughTheChain) {
    struct Case {
        const char* code;
        bool normalise;
        const char* key;
        const char* lineEan;
        qint64 articleCode;
        bool found;
    };
    const QString blank13(13, QLatin1Char(' '));
    const QList<Case> cases = {
        // A short code takes its article's first EAN as key and line EAN.
        {"123          ", true, "8001234567890", "8001234567890", 123, true},
        // A short code whose article has no EAN: found, line EAN blank, key the zero-filled code.
        {"456", true, "0000000000456", "             ", 456, true},
        // An in-store code carries the article in its characters 2 to 7.
        {"20001230     ", true, "8001234567890", "8001234567890", 123, true},
        // A full EAN goes through codean.
        {"8009999999990", true, "8009999999990", "8009999999990", 123, true},
        // An EAN-8 zero-filled, in codean, whose article is gone.
        {"80012345     ", true, "0000080012345", "0000080012345", 999, false},
        // A codean row without an article code is no row: not found, the line keeps no EAN, as for an EAN
        // codean does not hold.
        {"8007777777777", true, "8007777777777", "             ", 0, false},
        // Looked up as read: a short code is not an article code.
        {"123", false, "123", "             ", 0, false},
        {"8001234567890", false, "8001234567890", "8001234567890", 123, true},
    };
    ArticleLookup lookup(db);
    for (const Case& c : cases) {
        const Resolved r = lookup.resolve(QString::fromLatin1(c.code), c.normalise);
        EXPECT_EQ(r.key, QString::fromLatin1(c.key)) << c.code;
        EXPECT_EQ(r.lineEan, QString::fromLatin1(c.lineEan)) << c.code;
        EXPECT_EQ(r.articleCode, c.articleCode) << c.code;
        EXPECT_EQ(r.found(), c.found) << c.code;
    }
}
