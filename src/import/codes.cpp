/*
 * Turns codes read from terminals, or typed at order entry, into a 13-character key, its
 * significant part and an article code, and checks EAN check digits. normalise runs zeroFill, then
 * significant, then articleCode, each on the result of the one before. typedCode and
 * typedCodeOnClick instead take the number a typed text writes, through conv::val, and build the
 * key with thirteenDigits.
 */
#include "import/codes.h"

#include "common/ean.h"
#include "import/records.h"
#include "platform/convert.h"

#include <cmath>

namespace imports::codes {

namespace {

bool allDigits(QStringView t) {
    if (t.isEmpty())
        return false;
    for (const QChar c : t)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}

}  // namespace

// Characters after the first blank are dropped: "12345678 9" is padded to 13, its first blank
// stands at index 8, and "12345678" with zeros in front gives "0000012345678".
QString zeroFill(QStringView code) {
    QString field = code.left(13).toString();
    if (field.size() < 13)
        field = field.leftJustified(13, QLatin1Char(' '));
    const qsizetype blank = field.indexOf(QLatin1Char(' '));
    if (blank <= 0)
        return field;
    return field.left(blank).rightJustified(13, QLatin1Char('0'));
}

QString significant(QStringView key) {
    // Any character other than 1 to 9 before it is skipped, letters and blanks as well as zeros.
    for (qsizetype i = 0; i < key.size(); ++i)
        if (key[i].unicode() >= '1' && key[i].unicode() <= '9')
            return key.mid(i).toString();
    return QString();
}

namespace {

// The article code a few characters write: a number no such field holds ("1e9999") names no article.
qint64 codeOf(QStringView digits) {
    const double n = numericValue(digits);
    return std::isfinite(n) && std::fabs(n) < 1e9 ? qint64(n) : 0;
}

}  // namespace

qint64 articleCode(QStringView s, const ArticleCodeRules& rules) {
    // The rules are tried in this order, so with shortCodes on a part under 8 characters is never
    // read another way; with inStoreCodes, "20012345" gives 1234 from "001234".
    if (rules.shortCodes && s.size() < 8)
        return s.isEmpty() ? 0 : codeOf(s);
    if (rules.inStoreCodes && s.size() == 8 && s[0] == QLatin1Char('2'))
        return codeOf(s.mid(1, 6));
    if (rules.tenCharacters && s.size() == 10 && allDigits(s.left(9)))
        return s.left(9).toLongLong();
    return 0;
}

TerminalCode normalise(QStringView code, const ArticleCodeRules& rules) {
    TerminalCode t;
    t.key = zeroFill(code);
    t.significant = significant(t.key);
    t.articleCode = articleCode(t.significant, rules);
    return t;
}

qint64 digitsThenBlanks(QStringView field) {
    qsizetype end = field.size();
    while (end > 0 && field[end - 1] == QLatin1Char(' '))
        --end;
    const QStringView digits = field.left(end);
    // The 18-digit limit keeps toLongLong within range; allDigits also refuses an empty field or
    // one that starts with a blank.
    if (digits.size() > 18 || !allDigits(digits))
        return -1;
    return digits.toLongLong();
}

int checkDigit(QStringView digits) {
    if ((digits.size() != 7 && digits.size() != 12) || !allDigits(digits))
        return -1;
    return eanCheckDigit(digits);
}

bool hasValidCheckDigit(QStringView ean) {
    if ((ean.size() != 8 && ean.size() != 13) || !allDigits(ean))
        return false;
    return checkDigit(ean.left(ean.size() - 1)) == ean.back().unicode() - '0';
}

namespace {

// A whole number written with 13 digits; a value that has no such form keeps the text as typed, which
// codean cannot hold.
QString thirteenDigits(double n, QStringView text) {
    const double r = double(conv::roundHalfEven(n));
    // 456 gives "0000000000456"; a negative value, or one past thirteen nines, keeps the text as
    // typed.
    if (r < 0 || r > 9999999999999.0)
        return text.left(13).toString();
    return QString::number(qint64(r)).rightJustified(13, QLatin1Char('0'));
}

// An article code as typed: anything past the 64-bit range names no article.
qint64 typedArticle(double n) {
    if (!std::isfinite(n) || std::abs(n) > 9e15)
        return 0;
    return qint64(conv::roundHalfEven(n));
}

}  // namespace

TypedCode typedCode(QStringView text) {
    const double n = conv::val(text.toString());
    // An 11-digit "20123456789" gives 123456789 from its characters 3 to 11; a 10-digit text has
    // only 8 characters there.
    if (n > 999999999.0 && n < 99999999999.0)
        return {typedArticle(conv::val(text.mid(2, 9).toString())), {}};
    return {0, text.size() >= 13 ? text.left(13).toString() : thirteenDigits(n, text)};
}

TypedCode typedCodeOnClick(QStringView text) {
    // Eight characters become a 13-digit key here even when they begin with "2".
    if (text.size() == 8)
        return {0, thirteenDigits(conv::val(text.toString()), text)};
    if (text.size() >= 9)
        return {0, text.left(13).toString().leftJustified(13, QLatin1Char(' '))};
    return {typedArticle(conv::val(text.toString())), {}};
}

}  // namespace imports::codes
