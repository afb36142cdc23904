#pragma once
// Value conversions of the old desktop runtime that the program's rules are written in.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <compare>

namespace conv {

// Numeric value of a text: blanks (and tabs) anywhere are skipped, then the leading number is read
// ("+"/"-", digits, one "." as decimal mark, an exponent "E" with digits). No number gives 0.
// "12abc" -> 12, " 1 2.5" -> 12.5, "abc" -> 0, "1,5" -> 1. number (when given) tells whether the text began
// with a number at all ("abc", ".", "-" did not).
double val(const QString& text, bool* number = nullptr);

// A number written so that val() reads it back as that very number: a full stop as decimal mark, no
// grouping, no exponent, the fewest digits that give it back ("1200", "-1500", "1.5", "0.001"). For a box
// the program fills that is read with val() afterwards: the regional forms ("1.200", "1,5") read back as
// other numbers.
QString valText(double v);

// A text that is a number as a whole, written as the Italian regional settings write it ("1.234,50",
// "2,5"), else with a decimal point ("1234.5"); blanks around it allowed. ok (when given) tells whether it
// was one; 0 when not.
double regionalNumber(const QString& text, bool* ok = nullptr);

// A number on its 15 significant digits, written as QString::number(v, 'g', 15) writes it, character for
// character ("2.675", "1e+20", "0.0001234"), at a fraction of its cost for nearly every number. Into buf,
// which holds 32; the length written.
int general15(double v, char* buf);
QString general15(double v);

// Rounding to a whole number with halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
int64_t roundHalfEven(double v);
// The whole part of a number (cut towards zero), as a cast would take it, but bounded to the type's range
// (NaN gives 0): a number read from outside never makes an integer out of range.
int32_t wholePart32(double v);
int64_t wholePart64(double v);
// 16-bit and 32-bit conversions that round halves to even; out of range sets ok=false (and clamps).
int16_t toInt16(double v, bool* ok = nullptr);
int32_t toInt32(double v, bool* ok = nullptr);

// Number formatting with a pattern of '0' (digit always), '#' (digit when significant), ',' (thousands
// grouping), '.' (decimal mark), '%' (value times 100); other characters, and text in double quotes, are
// copied. Output uses Italian separators: "." for thousands, "," for decimals. Halves round away from zero
// on the value's 15 significant digits (2.675 -> "2,68"); a value that rounds to zero shows no sign.
// format(1234.5, "#,###,###.00") == "1.234,50"; format(7, "000000") == "000007";
// format(0.5, "##0.00") == "0,50"; format(-3.14159, "###,##0.0000") == "-3,1416".
QString format(double v, const QString& pattern);

// Dates as typed or stored: "dd/mm/yyyy", "d/m/yy", ... A two-digit year follows the runtime's window:
// 00-29 are 2000-2029, 30-99 are 1930-1999. Invalid text gives an invalid QDate.
QDate parseDate(const QString& text);
int expandYear(int twoDigitYear);
// "dd/mm/yyyy"
QString formatDate(const QDate& d);
// Database storage: ISO "yyyy-MM-dd" (or with time "yyyy-MM-dd HH:mm:ss").
QString toIso(const QDate& d);
QDate fromIso(const QString& iso);
// A date read from the database (ISO text, dd/mm/yyyy text, QDate or QDateTime) as a QDate.
QDate dateOf(const QVariant& v);

// Text of a database value as the old runtime printed it with Italian regional settings: Null -> "",
// numbers with up to 15 significant digits (7 for float), a decimal comma and no trailing zeros ("2,5",
// "5"), dates as dd/mm/yyyy, booleans "Vero"/"Falso".
QString str(const QVariant& v);

// How a value is written where the user reads it, in every grid and box. Whatever the figure, Null
// shows empty and a value is never cut to fewer significant digits; text that is no number shows as it
// is. Separators are Italian: "." groups thousands, "," marks the decimals.
enum class Figure {
    Plain,     // as str(): every significant digit, no grouping ("8,504", "1748640", "12/12/2026")
    Money,     // two decimals, thousands grouped: "1.748.640,00", "0,50"
    Price,     // three decimals, a fourth when the price has one: "13,280", "8,5045"
    Quantity,  // no decimals when whole, else up to three; thousands grouped: "4", "1,5", "1.200"
    Date,      // dd/mm/yyyy; the zero date (30/12/1899) is the empty date and shows empty
};
QString display(const QVariant& v, Figure figure);

// The zero date the old runtime stored for "no date" (its day 0, 30/12/1899).
inline QDate zeroDate() { return QDate(1899, 12, 30); }

// A number as the user types it in a box: blanks around it, digits with at most one decimal mark ("," or
// "."), no sign, no grouping, no exponent. Partial is a start that more typing can still turn into a
// number ("" or a lone mark ","); NotANumber is anything else ("abc", "-2", "1,2,3", digits past a double).
struct Typed {
    enum State { Number, Partial, NotANumber } state = Partial;
    double value = 0;
    int decimals = 0;  // digits after the decimal mark
};
Typed readTyped(const QString& text);

}  // namespace conv

// Fixed-width text: always exactly N characters; shorter values are padded with blanks on the right,
// longer ones keep their first N characters. Before its first assignment it holds N NUL characters.
template <int N>
class FixedText {
public:
    FixedText() : text_(N, QChar(0)) {}
    FixedText(const QString& s) { assign(s); }  // NOLINT: assignment from text is the point
    FixedText(const char* s) { assign(QString::fromUtf8(s)); }
    FixedText& operator=(const QString& s) { assign(s); return *this; }
    FixedText& operator=(const char* s) { assign(QString::fromUtf8(s)); return *this; }
    const QString& str() const { return text_; }
    operator const QString&() const { return text_; }  // NOLINT
    QString trimmed() const { return text_.trimmed(); }
    static constexpr int width = N;
    bool operator==(const QString& s) const { return text_ == s; }
    bool operator==(const char* s) const { return text_ == QString::fromUtf8(s); }
    bool operator==(const FixedText& o) const { return text_ == o.text_; }

private:
    void assign(const QString& s) { text_ = s.left(N).leftJustified(N, QLatin1Char(' ')); }
    QString text_;
};

// Money: a 64-bit count of ten-thousandths, added up exactly.
class Currency {
public:
    constexpr Currency() = default;
    static constexpr Currency fromRaw(int64_t tenThousandths) { Currency c; c.raw_ = tenThousandths; return c; }
    // Rounds to four decimals, halves to even (on the value's 15 significant digits).
    static Currency fromDouble(double v);
    // Numbers as they are; text as the Italian regional settings write it ("1.234,50"), else with a
    // decimal point ("1234.5"); Null, empty or unreadable text give 0.
    static Currency fromVariant(const QVariant& v);
    int64_t raw() const { return raw_; }
    double toDouble() const { return double(raw_) / 10000.0; }
    // Sums past the range stay at its end rather than wrap around.
    Currency operator+(Currency o) const { return fromRaw(saturated(raw_, o.raw_)); }
    Currency operator-(Currency o) const { return fromRaw(saturated(raw_, o.raw_ == INT64_MIN ? INT64_MAX : -o.raw_)); }
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    Currency operator*(double f) const { return fromDouble(toDouble() * f); }
    auto operator<=>(const Currency&) const = default;

    // The largest whole amount held (fromDouble saturates from there on).
    static constexpr double kMostUnits = 922337203685477.0;

private:
    static int64_t saturated(int64_t a, int64_t b) {
        int64_t sum = 0;
        if (__builtin_add_overflow(a, b, &sum))
            return a < 0 ? INT64_MIN : INT64_MAX;
        return sum;
    }
    int64_t raw_ = 0;
};
