/*
 * Checks a typed order range, returning the first refusing message in a fixed order, or empty when
 * the range passes.
 */
#include "orders/rangedeletion.h"

#include "platform/convert.h"

namespace orders::range {

QString checkRange(const QString& year, const QString& first, const QString& last) {
    const double a = conv::val(first), b = conv::val(last);
    if (a == 0)
        return kFirstZero;
    if (b == 0)
        return kLastZero;
    if (a > b)
        return kFirstAfterLast;
    const double y = conv::val(year);
    // A fractional year is refused: "2024.5" reads as 2024.5, which differs from its whole part.
    if (y < 1 || y > 9999 || y != double(qint64(y)))
        return kBadYear;
    return {};
}

}  // namespace orders::range
