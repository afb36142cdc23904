/*
 * Turns a run of digits into the glyph string that a barcode font draws. Each function checks the
 * input, adds the check digit to the caller's string, maps each digit to a letter in the set for
 * its position, and puts in the guard glyphs. Every result, empty or not, passes through leave and
 * is also stored in M().barre_ean.
 */
#include "common/ean.h"

#include "app/modulo1.h"

namespace {

// Only ASCII 0 to 9 count as digits, and the length must match exactly.
bool allDigits(const QString& s, int length) {
    if (s.size() != length)
        return false;
    for (QChar c : s)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}

int digit(const QString& s, int i) { return s[i].unicode() - '0'; }

// Each set is the same digit moved by its own letter offset: setA(3) gives 'D', setB(3) gives 'N',
// setC(3) gives 'd'.
QChar setA(int d) { return QChar(char16_t('A' + d)); }
QChar setB(int d) { return QChar(char16_t('K' + d)); }
QChar setC(int d) { return QChar(char16_t('a' + d)); }

// Which of positions 3 to 7 use the G set, for each leading digit (the first digit is coded by the
// left half's parity; position 2 is always L).
constexpr const char* kParity[10] = {"AAAAA", "ABABB", "ABBAB", "ABBBA", "BAABB",
                                     "BBAAB", "BBBAA", "BABAB", "BABBA", "BBABA"};

QString leave(const QString& result) {
    M().barre_ean = result;
    return result;
}

}  // namespace

// Weights are applied from the right, starting at 3. For "1234567" the sum is 21+6+15+4+9+2+3 =
// 60, so the check digit is (10 - 0) % 10 = 0.
int eanCheckDigit(QStringView digits) {
    int sum = 0;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i)
        sum += (digits[n - 1 - i].unicode() - '0') * (i % 2 == 0 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

QString ean13(QString& chaine) {
    if (!allDigits(chaine, 12))
        return leave(QString());
    // The check digit is added to the caller's string in place, making it 13 digits long.
    chaine += QChar(char16_t('0' + eanCheckDigit(chaine)));
    const int first = digit(chaine, 0);
    QString out;
    out.reserve(15);
    out += chaine[0];
    // Position 2 is always from set A, and the row of kParity picked by the first digit decides
    // the next five. That gives 1 + 1 + 5 + guard + 6 + guard = 15 characters.
    out += setA(digit(chaine, 1));
    for (int i = 0; i < 5; ++i) {
        const int d = digit(chaine, 2 + i);
        out += kParity[first][i] == 'A' ? setA(d) : setB(d);
    }
    out += QLatin1Char('*');
    for (int i = 7; i < 13; ++i)
        out += setC(digit(chaine, i));
    out += QLatin1Char('+');
    return leave(out);
}

QString ean8(QString& chaine) {
    if (!allDigits(chaine, 7))
        return leave(QString());
    chaine += QChar(char16_t('0' + eanCheckDigit(chaine)));
    QString out;
    out.reserve(11);
    out += QLatin1Char(':');
    // The left half uses set A throughout: guard + 4 + guard + 4 + guard = 11 characters.
    for (int i = 0; i < 4; ++i)
        out += setA(digit(chaine, i));
    out += QLatin1Char('*');
    for (int i = 4; i < 8; ++i)
        out += setC(digit(chaine, i));
    out += QLatin1Char('+');
    return leave(out);
}
