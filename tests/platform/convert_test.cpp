/*
 * Tests the number, date and text conversions. val reads a leading number and skips blanks;
 * rounding goes half to even, and the 16, 32 and 64-bit conversions saturate and report overflow.
 * Patterns and display figures use Italian separators, two-digit years follow a window, and
 * fixed-width text pads or cuts. Currency holds a count of ten-thousandths that saturates rather
 * than wraps. general15 is checked against QString::number with 'g' and 15 digits on fixed and
 * pseudo-random values.
 */
#include "platform/convert.h"

#include <QDate>
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <vector>

TEST(Convert, ValReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},         {"abc", 0},          {"12abc", 12},       {"  12 34", 1234},  {" 1 2.5", 12.5},
        {"1,5", 1},      {"-3.5e2x", -350},   {"+7", 7},           {"- 4", -4},        {".5", 0.5},
        {"1.2.3", 1.2},  {"1e", 1},           {"2E-2", 0.02},      {"1e+", 1},         {"0001250000", 1250000},
        {"\t9\t", 9},    {"-", 0},            {".", 0},            {"--1", 0},         {"12-3", 12},
        {"25,00", 25},   {"-18,75", -18},     {"0000000012500", 12500},
    };
    // Blanks between digits and after a sign are skipped ("  12 34" reads 1234, "- 4" reads -4). A
    // comma or a second sign ends the number, and an exponent with no digits is dropped, so "1e"
    // and "1e+" read 1.
    for (const Case& c : cases) {
        bool number = false;
        EXPECT_DOUBLE_EQ(conv::val(QString::fromUtf8(c.text), &number), c.value) << c.text;
        // Whether the text began with a number: every one of these but those that read as no number.
        const bool none = QByteArray(c.text).isEmpty() || c.value == 0;
        EXPECT_EQ(number, !none) << c.text;
    }
    // Digits that make 0 are a number all the same.
    for (const char* zero : {"0", " - 0", ".0", "0 pz"}) {
        bool number = false;
        EXPECT_DOUBLE_EQ(conv::val(QString::fromUtf8(zero), &number), 0) << zero;
        EXPECT_TRUE(number) << zero;
    }
}

TEST(Convert, RoundingHalvesGoToEven) {
    struct Case {
        double v;
        int64_t r;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2}, {2.4999, 2},
                 {2.5001, 3}, {-0.4, 0}, {166.666, 167}, {333.333, 333}, {0, 0}, {1e6 + 0.5, 1000000}};
    // Only exact halves go to even; 2.4999 and 2.5001 round to nearest, and 1e6 + 0.5 shows the
    // rule still holds at large magnitudes.
    for (const Case& c : cases)
        EXPECT_EQ(conv::roundHalfEven(c.v), c.r) << c.v;
}

TEST(Convert, SixteenAndThirtyTwoBitConversionsReportOverflow) {
    bool ok = false;
    EXPECT_EQ(conv::toInt16(32767.4, &ok), 32767);
    EXPECT_TRUE(ok);
    // 32767.5 rounds to the even 32768, one past the range, so the result saturates at 32767 and
    // ok is cleared.
    EXPECT_EQ(conv::toInt16(32767.5, &ok), 32767);
    EXPECT_FALSE(ok);
    EXPECT_EQ(conv::toInt16(-32768.5, &ok), -32768);  // the half goes to the even -32768
    EXPECT_TRUE(ok);
    // Below the range the result saturates at the minimum.
    EXPECT_EQ(conv::toInt16(-40000, &ok), -32768);
    EXPECT_FALSE(ok);
    // 1000 / 400 is exactly 2.5, which goes to the even 2.
    EXPECT_EQ(conv::toInt16(1000.0 / 400, &ok), 2);
    EXPECT_TRUE(ok);
    EXPECT_EQ(conv::toInt32(2147483647.0, &ok), 2147483647);
    EXPECT_TRUE(ok);
    EXPECT_EQ(conv::toInt32(3e9, &ok), 2147483647);
    EXPECT_FALSE(ok);
    // NaN has no integer value: it gives 0 with ok cleared.
    EXPECT_EQ(conv::toInt32(std::nan(""), &ok), 0);
    EXPECT_FALSE(ok);
    // The flag pointer may be left out; -6.5 goes to the even -6.
    EXPECT_EQ(conv::toInt32(-6.5), -6);
}

TEST(Convert, FormatPatternsUseItalianSeparators) {
    struct Case {
        double v;
        const char* pattern;
        const char* text;
    } cases[] = {
        {7, "000000", "000007"},
        {110917, "000000", "110917"},
        {1234567, "000000", "1234567"},
        {3, "00", "03"},
        {0, "0000", "0000"},
        {12, "0000", "0012"},
        {1234.5, "#,###,###.00", "1.234,50"},
        {0.5, "#,###,###.00", ",50"},
        {0, "#,###,###.00", ",00"},
        {1234567.891, "#,###,###.00", "1.234.567,89"},
        {0.5, "##0.00", "0,50"},
        {1234.5, "##0.00", "1234,50"},
        {2.675, "##0.00", "2,68"},
        {2.665, "0.00", "2,67"},
        {-2.675, "0.00", "-2,68"},
        {-0.001, "0.00", "0,00"},
        {-3.14159, "###,##0.0000", "-3,1416"},
        {1234.5, "###,##0.0000", "1.234,5000"},
        {1234.5, "#,##0.00", "1.234,50"},
        {999.999, "#,##0.00", "1.000,00"},
        {12500, "###,###", "12.500"},
        {0, "###,###", ""},
        {1234567, "###,###", "1.234.567"},
        {2.44, "###,##0.000", "2,440"},
        {15, "#0.00", "15,00"},
        {-15, "#0.00", "-15,00"},
        {0.2, "#0%", "20%"},
        {-0.155, "#0%", "-16%"},
        {1.5, "#.##", "1,5"},
        {2, "#.##", "2,"},
        {1234.5678, "#,###,##0.000", "1.234,568"},
        {42, "\"N. \"000", "N. 042"},
    };
    // In the results dots group thousands and the comma is the decimal mark. '#' places print
    // nothing when zero, so 0 with "###,###" is empty and 0.5 with "#,###,###.00" has no leading
    // digit; '0' places always print. Halves as written in decimal round away from zero (2.665
    // gives 2,67, -2.675 gives -2,68), unlike roundHalfEven, and -0.001 loses its sign once it
    // shows as 0,00. '%' multiplies by 100, and quoted text is copied as it stands.
    for (const Case& c : cases)
        EXPECT_EQ(conv::format(c.v, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.text))
            << c.v << " " << c.pattern;
}

TEST(Convert, TwoDigitYearsFollowTheWindow) {
    // Two-digit years 0 to 29 fall in the 2000s and 30 to 99 in the 1900s.
    EXPECT_EQ(conv::expandYear(0), 2000);
    EXPECT_EQ(conv::expandYear(29), 2029);
    EXPECT_EQ(conv::expandYear(30), 1930);
    EXPECT_EQ(conv::expandYear(99), 1999);
    struct Case {
        const char* text;
        QDate date;
    } cases[] = {
        {"01/02/2016", QDate(2016, 2, 1)},  {"1/2/16", QDate(2016, 2, 1)},    {"01/02/16  ", QDate(2016, 2, 1)},
        {"31/12/29", QDate(2029, 12, 31)},  {"01/01/30", QDate(1930, 1, 1)},  {"5/6/99", QDate(1999, 6, 5)},
        {"12/12/2026 10:30:00", QDate(2026, 12, 12)},                          {"12-12-2026", QDate(2026, 12, 12)},
        {"31/02/2016", QDate()},            {"2016-02-01", QDate()},          {"", QDate()},
        {"01/02", QDate()},                 {"aa/bb/cc", QDate()},            {"01/13/2016", QDate()},
    };
    // The day comes first, '/' or '-' separate the parts, and trailing blanks or a time are
    // ignored; an impossible day or month, year-first order, fewer than three parts or letters
    // give a null QDate.
    for (const Case& c : cases)
        EXPECT_EQ(conv::parseDate(QString::fromUtf8(c.text)), c.date) << c.text;
}

TEST(Convert, DatesForStorageAndDisplay) {
    const QDate d(2026, 3, 7);
    EXPECT_EQ(conv::formatDate(d), QStringLiteral("07/03/2026"));
    EXPECT_EQ(conv::toIso(d), QStringLiteral("2026-03-07"));
    EXPECT_EQ(conv::fromIso(QStringLiteral("2026-03-07")), d);
    EXPECT_EQ(conv::fromIso(QStringLiteral("2026-03-07 12:00:00")), d);
    // fromIso accepts only year-first text; a day-first date is null.
    EXPECT_EQ(conv::fromIso(QStringLiteral("07/03/2026")), QDate());
    EXPECT_EQ(conv::formatDate(QDate()), QString());
    EXPECT_EQ(conv::toIso(QDate()), QString());

    // dateOf takes a QDate, a QDateTime with its time dropped, ISO text with or without a time, or
    // day-first text with a two-digit year; anything else is null.
    EXPECT_EQ(conv::dateOf(QVariant(d)), d);
    EXPECT_EQ(conv::dateOf(QVariant(QDateTime(d, QTime(9, 5)))), d);
    EXPECT_EQ(conv::dateOf(QStringLiteral("2026-03-07")), d);
    EXPECT_EQ(conv::dateOf(QStringLiteral("2026-03-07T08:00:00")), d);
    EXPECT_EQ(conv::dateOf(QStringLiteral("7/3/26")), d);
    EXPECT_EQ(conv::dateOf(QVariant()), QDate());
    EXPECT_EQ(conv::dateOf(QStringLiteral("boh")), QDate());
}

TEST(Convert, StrOfDatabaseValues) {
    // A null variant and a null QString both give empty text.
    EXPECT_EQ(conv::str(QVariant()), QString());
    EXPECT_EQ(conv::str(QVariant(QMetaType(QMetaType::QString))), QString());
    EXPECT_EQ(conv::str(5), QStringLiteral("5"));
    EXPECT_EQ(conv::str(qlonglong(-1234567890123)), QStringLiteral("-1234567890123"));
    // Doubles drop a zero fraction and use a decimal comma; 0.1 + 0.2 prints 0,3 and 1.1f prints
    // 1,1, so the binary error never reaches the text.
    EXPECT_EQ(conv::str(5.0), QStringLiteral("5"));
    EXPECT_EQ(conv::str(2.5), QStringLiteral("2,5"));
    EXPECT_EQ(conv::str(0.1 + 0.2), QStringLiteral("0,3"));
    EXPECT_EQ(conv::str(1.1f), QStringLiteral("1,1"));
    EXPECT_EQ(conv::str(QStringLiteral(" testo ")), QStringLiteral(" testo "));
    EXPECT_EQ(conv::str(QDate(2026, 12, 12)), QStringLiteral("12/12/2026"));
}

// What the grids and boxes show: Qt's own display of a number keeps six significant digits
// ("1,74864E+06"); these figures never cut a value short.
TEST(Convert, DisplayFiguresWriteEveryDigitWithItalianSeparators) {
    using conv::Figure;
    struct Case {
        QVariant v;
        Figure figure;
        const char* text;
    } cases[] = {
        {1748640.0, Figure::Money, "1.748.640,00"},
        {198565.0, Figure::Money, "198.565,00"},
        {22739.8, Figure::Money, "22.739,80"},
        {35033.68, Figure::Money, "35.033,68"},
        {0.5, Figure::Money, "0,50"},
        {27.1008, Figure::Money, "27,10"},
        {-12.5, Figure::Money, "-12,50"},
        {qlonglong(1200), Figure::Money, "1.200,00"},
        {QStringLiteral("35033.68"), Figure::Money, "35.033,68"},  // a number stored as text
        {8.504, Figure::Price, "8,504"},
        {13.28, Figure::Price, "13,280"},
        {8.5045, Figure::Price, "8,5045"},
        {1234.5, Figure::Price, "1.234,500"},
        {4.0, Figure::Quantity, "4"},
        {1.5, Figure::Quantity, "1,5"},
        {0.125, Figure::Quantity, "0,125"},
        {1200.0, Figure::Quantity, "1.200"},
        {1.0001, Figure::Quantity, "1"},
        {1748640.0, Figure::Plain, "1748640"},
        {8.504, Figure::Plain, "8,504"},
        {QVariant(), Figure::Money, ""},
        {QStringLiteral("abc"), Figure::Money, "abc"},
        {QStringLiteral("2026-03-04"), Figure::Date, "04/03/2026"},
        {QStringLiteral("1899-12-30"), Figure::Date, ""},
        {QVariant(QDate(1899, 12, 30)), Figure::Date, ""},
        {QVariant(QDate(2026, 12, 12)), Figure::Date, "12/12/2026"},
        {QVariant(), Figure::Date, ""},
    };
    // Money always shows two decimals; Price shows at least three and keeps a fourth, and Quantity
    // at most three with no trailing zeros (1.0001 shows 1). Plain writes no thousands dots.
    // Numeric text is read as a number and other text passes through. The 1899-12-30 date shows
    // blank, as does an empty variant.
    for (const Case& c : cases)
        EXPECT_EQ(conv::display(c.v, c.figure), QString::fromUtf8(c.text)) << c.v.toString().toStdString();
}

TEST(Convert, TypedNumbersTakeEitherDecimalMark) {
    using conv::Typed;
    struct Case {
        const char* text;
        Typed::State state;
        double value;
        int decimals;
    } cases[] = {
        {"4", Typed::Number, 4, 0},         {" 12 ", Typed::Number, 12, 0},   {"1,5", Typed::Number, 1.5, 1},
        {"1.5", Typed::Number, 1.5, 1},     {"0,125", Typed::Number, 0.125, 3}, {",5", Typed::Number, 0.5, 1},
        {"2,", Typed::Number, 2, 0},        {"0", Typed::Number, 0, 0},       {"", Typed::Partial, 0, 0},
        {",", Typed::Partial, 0, 0},        {"abc", Typed::NotANumber, 0, 0}, {"1a", Typed::NotANumber, 0, 0},
        {"-2", Typed::NotANumber, 0, 0},    {"1,2,3", Typed::NotANumber, 0, 0}, {"1e5", Typed::NotANumber, 0, 0},
        {"1 000", Typed::NotANumber, 0, 0},
    };
    // Digits past what a double holds are no number, not an infinite one.
    EXPECT_EQ(conv::readTyped(QStringLiteral("1") + QString(400, QLatin1Char('0'))).state, Typed::NotANumber);
    // Either ',' or '.' may be the decimal mark, but only one. Signs, exponents, inner blanks and
    // letters give NotANumber. Empty text or a lone mark is Partial, as more typing may still make
    // a number. decimals counts the digits after the mark, so "2," has 0.
    for (const Case& c : cases) {
        const Typed t = conv::readTyped(QString::fromUtf8(c.text));
        EXPECT_EQ(t.state, c.state) << c.text;
        // value and decimals are checked only where the text read as a number.
        if (t.state == Typed::Number) {
            EXPECT_DOUBLE_EQ(t.value, c.value) << c.text;
            EXPECT_EQ(t.decimals, c.decimals) << c.text;
        }
    }
}

TEST(Convert, FixedTextPadsCutsAndStartsAsNuls) {
    // A default FixedText holds width NUL characters; assigning pads with blanks or cuts to the
    // width, and "" gives blanks, not NULs.
    FixedText<5> f;
    EXPECT_EQ(f.str(), QString(5, QChar(0)));
    f = "ab";
    EXPECT_EQ(f.str(), QStringLiteral("ab   "));
    f = QStringLiteral("abcdefg");
    EXPECT_EQ(f.str(), QStringLiteral("abcde"));
    f = "";
    EXPECT_EQ(f.str(), QStringLiteral("     "));
    EXPECT_EQ(FixedText<3>("xy").trimmed(), QStringLiteral("xy"));
    // Comparison is made against the padded content, so "xy " matches "xy" held in three places.
    EXPECT_TRUE(FixedText<3>("xy") == "xy ");
    static_assert(FixedText<13>::width == 13);
}

TEST(Convert, CurrencyRoundsToFourDecimalsHalfEven) {
    struct Case {
        double v;
        int64_t raw;
    } cases[] = {{1.5, 15000},          {0.00005, 0},        {0.00015, 2},       {-0.00015, -2},
                 {0.00025, 2},          {2.12345, 21234},    {2.12355, 21236},   {-18.75, -187500},
                 {12.34567, 123457},    {0.1 + 0.2, 3000},   {1e10, 100000000000000}};
    // raw() is the value times 10000, rounded half to even: 0.00005 gives 0.5 and so 0, 0.00015
    // gives 1.5 and so 2, 0.00025 gives 2.5 and so 2. Ties are judged on the decimal digits
    // written, not the double's binary error: 2.12345 gives 21234 and 2.12355 gives 21236.
    for (const Case& c : cases)
        EXPECT_EQ(Currency::fromDouble(c.v).raw(), c.raw) << c.v;

    // Ten additions of 1000 ten-thousandths are exact, where ten doubles of 0.1 would not sum to
    // 1.
    Currency sum;
    for (int i = 0; i < 10; ++i)
        sum += Currency::fromDouble(0.1);
    EXPECT_EQ(sum, Currency::fromDouble(1.0));
    // The product is rounded back to ten-thousandths: 2 times 1.22 is 24400.
    EXPECT_EQ((Currency::fromDouble(2) * 1.22).raw(), 24400);

    // A null variant and empty text give 0. Text may use Italian grouping ("1.234,50") or a plain
    // point ("1234.5").
    EXPECT_EQ(Currency::fromVariant(QVariant()).raw(), 0);
    EXPECT_EQ(Currency::fromVariant(3).raw(), 30000);
    EXPECT_EQ(Currency::fromVariant(2.125).raw(), 21250);
    EXPECT_EQ(Currency::fromVariant(QStringLiteral("1.234,50")).raw(), 12345000);
    EXPECT_EQ(Currency::fromVariant(QStringLiteral("1234.5")).raw(), 12345000);
    EXPECT_EQ(Currency::fromVariant(QStringLiteral(",50")).raw(), 5000);
    EXPECT_EQ(Currency::fromVariant(QStringLiteral("")).raw(), 0);
}

// Values of at most four decimals, up to the largest the rounding holds whole, come back as their count of
// ten-thousandths, whatever the binary error of the double.
TEST(Convert, CurrencyOfFourDecimalsIsTheirCount) {
    // The listed counts reach fifteen digits either way; the loop below then covers every seventh
    // count from -2 to 2 units.
    for (int64_t k : {int64_t(1), int64_t(7), int64_t(12500), int64_t(-187500), int64_t(123456789), int64_t(999999999999999),
                      int64_t(-999999999999999), int64_t(1234567890123)})
        EXPECT_EQ(Currency::fromDouble(double(k) / 10000.0).raw(), k) << k;
    for (int64_t k = -20000; k <= 20000; k += 7)
        EXPECT_EQ(Currency::fromDouble(double(k) / 10000.0).raw(), k) << k;
    // 1.1 * 3 is not exactly 3.3 as a double, yet gives 33000.
    EXPECT_EQ(Currency::fromDouble(1.1 * 3).raw(), 33000);
    // A fifth decimal is dropped: 123456789.01234 keeps 0123 after the units.
    EXPECT_EQ(Currency::fromDouble(123456789.01234).raw(), 1234567890123);
}

namespace {

// Amounts and whole numbers made of figures from outside stay within their types: no wrap-around, no
// conversion of infinity to an integer.
TEST(ConvertLimits, AmountsAndWholePartsSaturate) {
    const int64_t most = std::numeric_limits<int64_t>::max();
    // fromDouble saturates at plus or minus the maximum, not at the minimum. 9.3e14 times 10000
    // already passes the int64 maximum.
    EXPECT_EQ(Currency::fromDouble(1e300).raw(), most);
    EXPECT_EQ(Currency::fromDouble(-1e300).raw(), -most);
    EXPECT_EQ(Currency::fromDouble(9.3e14).raw(), most);
    // Infinity gives 0 rather than a saturated value.
    EXPECT_EQ(Currency::fromDouble(std::numeric_limits<double>::infinity()).raw(), 0);
    EXPECT_EQ(Currency::fromDouble(123456789012.3456).raw(), 1234567890123460);  // on 15 significant digits
    // Addition saturates at the maximum, and subtraction may reach the true minimum; 5 minus the
    // minimum saturates at the maximum.
    EXPECT_EQ((Currency::fromRaw(most) + Currency::fromRaw(1)).raw(), most);
    EXPECT_EQ((Currency::fromRaw(-most) - Currency::fromRaw(10)).raw(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ((Currency::fromRaw(5) - Currency::fromRaw(std::numeric_limits<int64_t>::min())).raw(), most);
    Currency c = Currency::fromRaw(most);
    c += Currency::fromRaw(most);
    EXPECT_EQ(c.raw(), most);
    // Multiplying also saturates instead of wrapping.
    EXPECT_EQ((Currency::fromRaw(most) * 3.0).raw(), most);

    // wholePart truncates toward zero (-2.7 gives -2), saturates at the type's limits and gives 0
    // for NaN.
    EXPECT_EQ(conv::wholePart32(std::numeric_limits<double>::infinity()), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(conv::wholePart32(-1e300), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(conv::wholePart32(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(conv::wholePart32(-2.7), -2);
    EXPECT_EQ(conv::wholePart32(2026.9), 2026);
    // val reads "1e9999" as infinity, which wholePart64 saturates to the maximum.
    EXPECT_EQ(conv::wholePart64(conv::val(QStringLiteral("1e9999"))), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(conv::wholePart64(-1e300), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(conv::wholePart64(123456789012.9), 123456789012);
}

}  // namespace

// Fifteen digits are written as Qt writes them: on a tie at the sixteenth digit Qt rounds away from zero
// where the standard library rounds to even, and the two must never part.
TEST(Convert, FifteenDigitsAreWrittenAsQtWritesThem) {
    const double cases[] = {0.0, -0.0, 2.675, 1.005, 46.25, 0.1 + 0.2, 1e-5, 0.0001234, 1e15, 1e16, 1e20, -1e-300, 5e-324,
                            1.7976931348623157e308, 43697179382347.25, -475468210212868.5, 876289072284236.5, 7032185198368365.0,
                            99999999999999.95, 999999999999999.5, INFINITY, -INFINITY, NAN};
    for (const double v : cases)
        EXPECT_EQ(conv::general15(v), QString::number(v, 'g', 15)) << v;
    // Whole numbers of sixteen digits halved, their ties at every scale, and numbers of every size.
    quint64 x = 88172645463325252ULL;
    // A fixed-seed xorshift generator, so every run checks the same values.
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (int i = 0; i < 20000; ++i) {
        // Whole numbers below 2e16 divided by 1, 2, 4 or 8, giving exact halves, quarters and
        // eighths where a tie at the sixteenth digit can fall.
        const double tie = double(qint64(next() % 20000000000000000ULL)) / double(1 << (next() % 4));
        // Each tie is also checked negated and scaled down, together with a seventh-fraction
        // spread by ldexp over exponents from -100 to 99.
        for (const double v : {tie, -tie, tie * 1e-10, std::ldexp(double(qint64(next() % 2000000001) - 1000000000) / 7.0, int(next() % 200) - 100)})
            ASSERT_EQ(conv::general15(v), QString::number(v, 'g', 15)) << v;
    }
}

// A whole number of up to fifteen digits is written as its digits, as Qt writes it; from sixteen digits on,
// Qt's rounding to fifteen again.
TEST(Convert, WholeNumbersAreWrittenInFullUpToFifteenDigitsAsQtWritesThem) {
    std::vector<double> cases = {1, -1, 7, 10, 99, 100, 8001234567890, 123456789012345, 99999999999999, 100000000000000,
                                 999999999999999, -999999999999999, 1e15, -1e15, 1e15 + 1, 1e15 - 1, 4503599627370496.0,
                                 9007199254740993.0, -1234567890123456.0};
    // Every power of ten and its neighbours, of either sign.
    for (double p = 1; p <= 1e17; p *= 10)
        for (const double v : {p - 1, p, p + 1})
            for (const double s : {v, -v})
                cases.push_back(s);
    // A precision of 17 makes a failure print the exact double.
    for (const double v : cases)
        EXPECT_EQ(conv::general15(v), QString::number(v, 'g', 15)) << std::setprecision(17) << v;
}

