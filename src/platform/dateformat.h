#pragma once
// How a number format shows a date or a time: one reading of a format's code for every workbook read,
// whatever holds the code (an .xlsx's styles, an .xls's records read by sorvel-xls, which has no Qt).
// It says whether a number is a date (isDateCode), and hands the pieces of a section to what writes the
// text the sheet shows (workbook_cells.cpp), so that the two never read a code apart.
#include <cstddef>
#include <string_view>

namespace workbook {

// A piece of a format's section. The letters are counted as written, capital or not.
enum class DatePart : unsigned char {
    Text,     // shown as written: the characters [from, from + count) of the code
    Year,     // y: count letters
    Month,    // m: a month, or the minutes where an hour is before it or a second after it
    Day,      // d
    Hour,     // h
    Second,   // s
    Hours,    // [h]: the hours gone by, days and all
    Minutes,  // [m]
    Seconds,  // [s]
    Fraction, // the tenths, hundredths or thousandths of a second after a second's decimal point: count digits
    AmPm,     // AM/PM (count 5) or A/P (count 3), at from: a 12-hour clock
};

struct DatePiece {
    DatePart part;
    size_t from;
    size_t count;
};

namespace dateformat {

inline char16_t lower(char16_t ch) { return ch >= u'A' && ch <= u'Z' ? char16_t(ch - u'A' + u'a') : ch; }

// Whether the code holds at `at` the letters of `word` (small letters), capital or not.
inline bool holds(std::u16string_view code, size_t at, std::u16string_view word)
{
    if (code.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (lower(code[at + i]) != word[i])
            return false;
    return true;
}

}  // namespace dateformat

// The pieces of the section of a code that begins at `from`, each handed to take(DatePiece) in order;
// returns where the next section begins (past its ';'), or npos where none follows. Quoted text
// ("0\" misure\"") and a character after a backslash are text; a character after _ (a blank as wide) or
// * (a fill) shows nothing here; what brackets hold is a colour, a condition or a locale ("[Red]",
// "[<1]", "[$-410]": a currency's sign in "[$€-410]" is text) but for the hours, minutes or seconds gone
// by ("[h]", "[mm]", "[ss]").
template <class Take>
size_t dateSection(std::u16string_view code, size_t from, Take&& take)
{
    using dateformat::holds;
    using dateformat::lower;
    DatePart last = DatePart::Text;  // the last piece of a date or a time
    size_t i = from;
    while (i < code.size()) {
        const char16_t ch = code[i];
        const char16_t l = lower(ch);
        if (ch == u';')
            return i + 1;
        if (ch == u'"') {
            const size_t end = code.find(u'"', i + 1);
            const size_t stop = end == std::u16string_view::npos ? code.size() : end;
            if (stop > i + 1)
                take(DatePiece{DatePart::Text, i + 1, stop - i - 1});
            i = stop + 1;
        } else if (ch == u'\\') {
            if (i + 1 < code.size())
                take(DatePiece{DatePart::Text, i + 1, 1});
            i += 2;
        } else if (ch == u'_' || ch == u'*') {
            i += 2;
        } else if (ch == u'[') {
            const size_t end = code.find(u']', i + 1);
            const size_t stop = end == std::u16string_view::npos ? code.size() : end;
            const std::u16string_view inside = code.substr(i + 1, stop - i - 1);
            const char16_t first = inside.empty() ? u'\0' : lower(inside[0]);
            bool same = first == u'h' || first == u'm' || first == u's';
            for (const char16_t c : inside)
                same = same && lower(c) == first;
            if (same) {
                last = first == u'h' ? DatePart::Hours : first == u'm' ? DatePart::Minutes : DatePart::Seconds;
                take(DatePiece{last, i + 1, inside.size()});
            } else if (first == u'$' && inside.size() > 1) {
                const size_t sign = inside.find(u'-');
                const size_t n = (sign == std::u16string_view::npos ? inside.size() : sign) - 1;
                if (n > 0)
                    take(DatePiece{DatePart::Text, i + 2, n});
            }
            i = stop + 1;
        } else if (holds(code, i, u"am/pm") || holds(code, i, u"a/p")) {
            const size_t n = holds(code, i, u"am/pm") ? 5 : 3;
            last = DatePart::AmPm;
            take(DatePiece{DatePart::AmPm, i, n});
            i += n;
        } else if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's') {
            size_t n = 1;
            while (i + n < code.size() && lower(code[i + n]) == l)
                ++n;
            last = l == u'y' ? DatePart::Year : l == u'm' ? DatePart::Month : l == u'd' ? DatePart::Day : l == u'h' ? DatePart::Hour : DatePart::Second;
            take(DatePiece{last, i, n});
            i += n;
        } else if (ch == u'.' && (last == DatePart::Second || last == DatePart::Seconds) && i + 1 < code.size() && code[i + 1] == u'0') {
            size_t n = 0;
            while (i + 1 + n < code.size() && code[i + 1 + n] == u'0')
                ++n;
            take(DatePiece{DatePart::Fraction, i + 1, n});
            last = DatePart::Fraction;
            i += 1 + n;
        } else {
            take(DatePiece{DatePart::Text, i, 1});
            ++i;
        }
    }
    return std::u16string_view::npos;
}

// Whether a built-in format shows a date or a time: the day, month and time formats (14 to 22, 45 to
// 47), and those an office program in Japanese, Chinese or Korean writes with no code of its own (27 to
// 36, 50 to 58), which show a date or a time in that language's writing.
inline bool isBuiltinDate(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// id: the format's number when it is one of the built-in ones (its code need not be given then); -1
// for a format the workbook writes out. A letter of a year, month, day, hour or second, the hours,
// minutes or seconds gone by, or a 12-hour clock make a date, but within quoted text, after a backslash,
// _ or *, or within brackets (dateSection); the first section alone decides.
inline bool isDateCode(int id, std::u16string_view code)
{
    if (isBuiltinDate(id))
        return true;
    bool dated = false;
    dateSection(code, 0, [&](const DatePiece& p) { dated = dated || p.part != DatePart::Text; });
    return dated;
}

}  // namespace workbook
