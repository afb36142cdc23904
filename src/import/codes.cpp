#include "import/codes.h"

#include "common/ean.h"
#include "import/records.h"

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
    for (qsizetype i = 0; i < key.size(); ++i)
        if (key[i].unicode() >= '1' && key[i].unicode() <= '9')
            return key.mid(i).toString();
    return QString();
}

qint64 articleCode(QStringView s, const ArticleCodeRules& rules) {
    if (rules.shortCodes && s.size() < 8)
        return s.isEmpty() ? 0 : qint64(numericValue(s));
    if (rules.inStoreCodes && s.size() == 8 && s[0] == QLatin1Char('2'))
        return qint64(numericValue(s.mid(1, 6)));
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

}  // namespace imports::codes
