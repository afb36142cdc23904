// The rules for codes typed or scanned by hand at order entry: in-store barcodes carry the article
// code, anything else is keyed as an EAN.
#include "import/codes.h"

#include <gtest/gtest.h>

using namespace imports;

TEST(TypedCodes, InStoreBarcodesAndEanKeys) {
    struct Case {
        const char* text;
        qint64 article;   // when key is empty
        const char* key;
    } cases[] = {
        {"2012345678", 12345678, ""},          // 10 digits: article from the 3rd character
        {"20123456789", 123456789, ""},        // 11 digits: at most 9 characters
        {"0080012345678", 800123456, ""},      // an EAN-13 whose value has 11 digits is a barcode
        {"1000000000", 0, ""},                 // a barcode carrying article 0
        {"999999999", 0, "0000999999999"},     // the limits themselves are EANs
        {"99999999999", 0, "0099999999999"},
        {"8001234567890", 0, "8001234567890"},
        {"80012345678901", 0, "8001234567890"}, // longer texts keep their first 13
        {"80012345", 0, "0000080012345"},       // shorter ones are zero-filled numbers
        {"12345", 0, "0000000012345"},
        {"", 0, "0000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const codes::TypedCode t = codes::typedCode(QString::fromLatin1(c.text));
        EXPECT_EQ(t.eanKey, QString::fromLatin1(c.key));
        if (t.eanKey.isEmpty()) {
            EXPECT_EQ(t.articleCode, c.article);
        }
    }
}

TEST(TypedCodes, QuantityBoxClickRule) {
    // 8 characters: a zero-filled number; 9 or more: the first 13, blank-filled; shorter: the article.
    EXPECT_EQ(codes::typedCodeOnClick(u"80012345").eanKey, QStringLiteral("0000080012345"));
    EXPECT_EQ(codes::typedCodeOnClick(u"800123456789").eanKey, QStringLiteral("800123456789 "));
    EXPECT_EQ(codes::typedCodeOnClick(u"80012345678901").eanKey, QStringLiteral("8001234567890"));
    const codes::TypedCode shortCode = codes::typedCodeOnClick(u"123");
    EXPECT_TRUE(shortCode.eanKey.isEmpty());
    EXPECT_EQ(shortCode.articleCode, 123);
    // Eight letters read as the number 0.
    EXPECT_EQ(codes::typedCodeOnClick(u"abcdefgh").eanKey, QStringLiteral("0000000000000"));
}
