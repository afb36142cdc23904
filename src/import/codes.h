#pragma once
// The code rules the terminal files share: how a code read from a terminal becomes the 13-character
// key under which codean keeps EANs, its significant part, and the article code that short codes and
// in-store barcodes carry; and the EAN check digit.
#include <QString>
#include <QStringView>

namespace imports::codes {

// Blank stop and zero fill: when a blank stands in positions 2 to 13, the characters before the first
// blank, with zeros in front of them, make 13 characters ("456" + blanks -> "0000000000456"). With no
// blank there, or a blank first, the 13 characters stay as they are. A code shorter than 13 characters
// is taken as filled with blanks.
QString zeroFill(QStringView code);

// The significant part: from the first digit 1 to 9 to the end; empty when there is none.
QString significant(QStringView key);

struct ArticleCodeRules {
    bool shortCodes = true;     // a significant part under 8 characters is an article code
    bool inStoreCodes = true;   // 8 characters beginning with "2": the article code is characters 2 to 7
    bool tenCharacters = false; // 10 characters: the first nine are the article code (when all digits)
};

// The article code a significant part carries under the rules; 0 when none.
qint64 articleCode(QStringView significantPart, const ArticleCodeRules& rules = {});

// A terminal code taken apart by the rules above.
struct TerminalCode {
    QString key;            // 13 characters, as codean keeps EANs
    QString significant;
    qint64 articleCode = 0; // 0: the key is looked up as an EAN
};
TerminalCode normalise(QStringView code, const ArticleCodeRules& rules = {});

// The whole number a field writes as digits followed by nothing but blanks ("1000234   " is 1000234), as
// fixed-column numbers are written; -1 for anything else (a blank first or among the digits, a letter, a
// sign, more than 18 digits, no digits).
qint64 digitsThenBlanks(QStringView field);

// The check digit of 7 (EAN-8) or 12 (EAN-13) digits; -1 for anything else.
int checkDigit(QStringView digits);
// True for 8 or 13 digits whose last is the right check digit.
bool hasValidCheckDigit(QStringView ean);

// Codes typed or scanned by hand at order entry: either the article code the code carries, or the
// 13-character key under which codean is searched.
struct TypedCode {
    qint64 articleCode = 0;  // meaningful when eanKey is empty
    QString eanKey;          // empty: the code carries the article code
};

// The code box: a number strictly between 999,999,999 and 99,999,999,999 (10 or 11 digits) is an
// in-store barcode whose article code is the number made by its 9 characters from the 3rd on; anything
// else is an EAN, keyed by its first 13 characters, or by a shorter text's number written with 13
// digits and leading zeros.
TypedCode typedCode(QStringView text);

// A click in the quantity box: 8 characters are a number written with 13 digits and leading zeros, 9
// or more give their first 13 (filled with blanks to 13); anything shorter is the article code itself.
TypedCode typedCodeOnClick(QStringView text);

}  // namespace imports::codes
