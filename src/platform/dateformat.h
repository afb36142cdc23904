#pragma once
// Whether a number format shows a date or a time: one rule for every workbook read, whatever holds the
// format's code (an .xlsx's styles, an .xls's records read by sorvel-xls, which has no Qt).
#include <string_view>

namespace workbook {

// id: the format's number when it is one of the built-in ones (its code need not be given then); -1
// for a format the workbook writes out. A letter of a day, month, year, hour or second makes a date, but
// within quoted text ("0\" misure\""), after a backslash, _ or * (a letter shown or a width), or within
// brackets ("[Red]"); the first section alone decides.
inline bool isDateCode(int id, std::u16string_view code)
{
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47))
        return true;
    bool quoted = false;
    int bracket = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const char16_t ch = code[i];
        if (ch == u'"') {
            quoted = !quoted;
        } else if (quoted) {
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            ++i;
        } else if (ch == u'[') {
            ++bracket;
        } else if (ch == u']') {
            --bracket;
        } else if (bracket == 0) {
            const char16_t l = ch >= u'A' && ch <= u'Z' ? char16_t(ch - u'A' + u'a') : ch;
            if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's')
                return true;
            if (ch == u';')
                return false;
        }
    }
    return false;
}

}  // namespace workbook
