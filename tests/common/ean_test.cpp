/*
 * Checks ean13 and ean8, which take the digits by reference and return a glyph string. When the
 * input is accepted, the call appends the check digit to its argument and stores the returned
 * string in M().barre_ean. When it is refused, the call returns an empty string, leaves the
 * argument as given and empties M().barre_ean. Each test builds its own TestRoot before touching
 * M().
 */
#include "app/modulo1.h"
#include "common/ean.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace {

// The digits passed in, the glyph string expected back, and the argument's expected value after
// the call.
struct Case {
    const char* input;
    const char* glyphs;
    const char* completed;  // the argument afterwards
};

}  // namespace

TEST(BarcodeEncoder, Ean13BuildsTheGlyphStringAndCompletesTheCode) {
    TestRoot t;
    // Check digit trace for 400638133393: the digits in odd places sum to 20 and those in even
    // places to 23. 20 + 3×23 = 89, so 1 is appended.
    const Case cases[] = {
        {"400638133393", "4AKGDSL*dddjdb+", "4006381333931"},
        {"000000000000", "0AAAAAA*aaaaaa+", "0000000000000"},
        // Leading 9: positions 3 to 7 take the sets B, B, A, B, A (the standard's GGLGL).
        {"978020137962", "9HSKCKB*dhjgce+", "9780201379624"},
        // Leading 1: A, B, A, B, B.
        {"123456789012", "1CDOFQR*ijabci+", "1234567890128"},
    };
    for (const Case& c : cases) {
        QString arg = QString::fromLatin1(c.input);
        const QString out = ean13(arg);
        EXPECT_EQ(out, QString::fromLatin1(c.glyphs)) << c.input;
        EXPECT_EQ(arg, QString::fromLatin1(c.completed)) << c.input;
        EXPECT_EQ(M().barre_ean, out);
    }
}

TEST(BarcodeEncoder, Ean8BuildsTheGlyphStringAndCompletesTheCode) {
    TestRoot t;
    QString arg = QStringLiteral("9638507");
    EXPECT_EQ(ean8(arg), QStringLiteral(":JGDI*fahe+"));
    EXPECT_EQ(arg, QStringLiteral("96385074"));
    EXPECT_EQ(M().barre_ean, QStringLiteral(":JGDI*fahe+"));

    QString zeros = QStringLiteral("0000000");
    EXPECT_EQ(ean8(zeros), QStringLiteral(":AAAA*aaaa+"));
    EXPECT_EQ(zeros, QStringLiteral("00000000"));
}

TEST(BarcodeEncoder, RefusedInputGivesNothingAndLeavesTheArgument) {
    TestRoot t;
    // Only twelve plain digits pass. The refused inputs are a full code, eleven digits, a trailing
    // or leading space, a letter, empty text and a full-width digit.
    const char* refused13[] = {"4006381333931", "40063813339", "40063813339 ", "4006381333a3", "", " 400638133393",
                               "４00638133393"};
    for (const char* in : refused13) {
        // Seeding a value lets the check below tell a cleared field from a left-over result.
        M().barre_ean = QStringLiteral("stale");
        QString arg = QString::fromUtf8(in);
        EXPECT_EQ(ean13(arg), QString()) << in;
        EXPECT_EQ(arg, QString::fromUtf8(in));
        EXPECT_EQ(M().barre_ean, QString());
    }
    const char* refused8[] = {"96385074", "963850", "963850x", "", "9638 07"};
    for (const char* in : refused8) {
        M().barre_ean = QStringLiteral("stale");
        QString arg = QString::fromLatin1(in);
        EXPECT_EQ(ean8(arg), QString()) << in;
        EXPECT_EQ(arg, QString::fromLatin1(in));
        EXPECT_EQ(M().barre_ean, QString());
    }
}

// M().barre_ean holds a single result, so the later call replaces the earlier one.
TEST(BarcodeEncoder, TheLastCallLeavesItsResult) {
    TestRoot t;
    QString a = QStringLiteral("9638507");
    QString b = QStringLiteral("400638133393");
    ean8(a);
    ean13(b);
    EXPECT_EQ(M().barre_ean, QStringLiteral("4AKGDSL*dddjdb+"));
}
