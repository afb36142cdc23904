#include "platform/convert.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace conv {

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// A non-negative number as decimal digits, taken from its 15 significant digits the way the old runtime
// printed doubles, so that 2.675 is "2.675" and not the binary value just below it.
struct Decimal {
    QString digits;  // no sign, no point
    int intLen = 0;  // how many of `digits` are before the decimal point
};

Decimal toDecimal(double a) {
    Decimal d;
    if (a == 0.0) {
        d.digits = QStringLiteral("0");
        d.intLen = 1;
        return d;
    }
    const QString e = QString::number(a, 'e', 14);  // d.dddddddddddddde+XX
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    d.digits = e.left(ePos);
    d.digits.remove(QLatin1Char('.'));
    d.intLen = e.mid(ePos + 1).toInt() + 1;
    if (d.intLen < 0) {
        d.digits.prepend(QString(-d.intLen, QLatin1Char('0')));
        d.intLen = 0;
    }
    if (d.intLen > d.digits.size())
        d.digits.append(QString(d.intLen - d.digits.size(), QLatin1Char('0')));
    return d;
}

enum class Halves { AwayFromZero, ToEven };

// Rounds to `places` decimals. Returns the whole part (without leading zeros, empty for zero) and
// exactly `places` decimal digits.
void roundDecimal(double a, int places, Halves mode, QString* whole, QString* frac) {
    Decimal d = toDecimal(a);
    const qsizetype keep = d.intLen + places;
    QString all = d.digits;
    if (keep >= all.size()) {
        all.append(QString(keep - all.size(), QLatin1Char('0')));
    } else {
        const int next = all.at(keep).digitValue();
        bool up;
        if (mode == Halves::AwayFromZero) {
            up = next >= 5;
        } else if (next != 5) {
            up = next > 5;
        } else {
            bool rest = false;
            for (qsizetype i = keep + 1; i < all.size(); ++i)
                rest = rest || all.at(i) != QLatin1Char('0');
            const int last = keep > 0 ? all.at(keep - 1).digitValue() : 0;
            up = rest || (last % 2 == 1);
        }
        all.truncate(keep);
        if (up) {
            qsizetype i = keep - 1;
            while (i >= 0 && all.at(i) == QLatin1Char('9')) {
                all[i] = QLatin1Char('0');
                --i;
            }
            if (i >= 0) {
                all[i] = QChar(all.at(i).unicode() + 1);
            } else {
                all.prepend(QLatin1Char('1'));
                ++d.intLen;
            }
        }
    }
    QString w = all.left(d.intLen);
    qsizetype z = 0;
    while (z < w.size() && w.at(z) == QLatin1Char('0'))
        ++z;
    *whole = w.mid(z);
    *frac = all.mid(d.intLen, places);
}

struct Elem {
    enum Kind { Zero, Hash, Literal } kind;
    QString text;
};

bool isPlaceholder(const Elem& e) { return e.kind != Elem::Literal; }

}  // namespace

double val(const QString& text, bool* number) {
    QByteArray num;
    num.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skip = [&] {
        while (i < n && isBlank(text.at(i)))
            ++i;
    };
    auto digitAt = [&](qsizetype k) { return k < n && text.at(k) >= QLatin1Char('0') && text.at(k) <= QLatin1Char('9'); };

    skip();
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        if (text.at(i) == QLatin1Char('-'))
            num.append('-');
        ++i;
    }
    bool digits = false;
    bool point = false;
    for (;;) {
        skip();
        if (digitAt(i)) {
            num.append(char(text.at(i).unicode()));
            digits = true;
            ++i;
        } else if (!point && i < n && text.at(i) == QLatin1Char('.')) {
            num.append('.');
            point = true;
            ++i;
        } else {
            break;
        }
    }
    if (number)
        *number = digits;
    if (!digits)
        return 0.0;
    // An exponent counts only when digits follow it.
    skip();
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype k = i + 1;
        QByteArray exp("e");
        while (k < n && isBlank(text.at(k)))
            ++k;
        if (k < n && (text.at(k) == QLatin1Char('+') || text.at(k) == QLatin1Char('-'))) {
            exp.append(char(text.at(k).unicode()));
            ++k;
        }
        bool expDigits = false;
        for (;;) {
            while (k < n && isBlank(text.at(k)))
                ++k;
            if (!digitAt(k))
                break;
            exp.append(char(text.at(k).unicode()));
            expDigits = true;
            ++k;
        }
        if (expDigits)
            num.append(exp);
    }
    bool ok = false;
    const double v = num.toDouble(&ok);
    return ok ? v : (num.startsWith('-') ? -std::numeric_limits<double>::infinity()
                                         : std::numeric_limits<double>::infinity());
}

namespace {

double roundHalfEvenDouble(double v) {
    const double f = std::floor(v);
    const double diff = v - f;
    if (diff > 0.5)
        return f + 1.0;
    if (diff < 0.5)
        return f;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

template <typename T>
T toIntChecked(double v, bool* ok) {
    constexpr double lo = double(std::numeric_limits<T>::min());
    constexpr double hi = double(std::numeric_limits<T>::max());
    if (std::isnan(v)) {
        if (ok)
            *ok = false;
        return 0;
    }
    const double r = roundHalfEvenDouble(v);
    if (r < lo || r > hi) {
        if (ok)
            *ok = false;
        return r < lo ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    }
    if (ok)
        *ok = true;
    return T(r);
}

}  // namespace

double regionalNumber(const QString& text, bool* ok) {
    const QString s = text.trimmed();
    bool good = false;
    double d = 0;
    if (!s.isEmpty()) {
        static const QLocale italiano(QLocale::Italian, QLocale::Italy);
        static const QLocale c = QLocale::c();
        d = italiano.toDouble(s, &good);
        if (!good)
            d = c.toDouble(s, &good);
    }
    if (ok)
        *ok = good;
    return good ? d : 0;
}

// A number's value cut to the type's range (NaN gives 0); what is left of it after the point is cut.
template <typename T>
T bounded(double v) {
    if (std::isnan(v))
        return 0;
    // double(max) of 64 bits is 2^63, one past the largest: ">=" catches it.
    if (v >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (v <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return T(v);
}

int general15(double v, char* buf) {
    if (v == 0.0) {
        buf[0] = '0';
        return 1;
    }
    // A whole number of fifteen digits at most is written as its digits, by every writer: most numbers a
    // file or a total gives are, and their digits cost a fraction of a rounding to fifteen.
    if (v > -1e15 && v < 1e15 && v == std::trunc(v))
        return int(std::to_chars(buf, buf + 32, static_cast<long long>(v)).ptr - buf);
    // std::to_chars rounds the exact value to 15 digits as Qt does, except on a tie at the sixteenth digit,
    // which it takes to even and Qt away from zero: a number whose digits from the sixteenth read "500000"
    // (a tie, or too near one to tell) is left to Qt, as are infinities and NaN.
    if (std::isfinite(v)) {
        char wide[48];
        const std::to_chars_result w = std::to_chars(std::begin(wide), std::end(wide), v, std::chars_format::scientific, 20);
        const int sign = wide[0] == '-' ? 1 : 0;
        if (w.ec == std::errc() && std::memcmp(wide + sign + 16, "500000", 6) != 0) {
            const std::to_chars_result r = std::to_chars(buf, buf + 32, v, std::chars_format::general, 15);
            if (r.ec == std::errc())
                return int(r.ptr - buf);
        }
    }
    const QByteArray qt = QString::number(v, 'g', 15).toLatin1();
    const int n = int(std::min<qsizetype>(qt.size(), 32));
    std::memcpy(buf, qt.constData(), size_t(n));
    return n;
}

QString general15(double v) {
    char buf[32];
    return QString::fromLatin1(buf, general15(v, buf));
}

QString valText(double v) { return QString::number(v, 'f', QLocale::FloatingPointShortest); }

int64_t roundHalfEven(double v) { return std::isnan(v) ? 0 : bounded<int64_t>(roundHalfEvenDouble(v)); }

int32_t wholePart32(double v) { return bounded<int32_t>(v); }

int64_t wholePart64(double v) { return bounded<int64_t>(v); }

int16_t toInt16(double v, bool* ok) { return toIntChecked<int16_t>(v, ok); }
int32_t toInt32(double v, bool* ok) { return toIntChecked<int32_t>(v, ok); }

QString format(double v, const QString& pattern) {
    if (pattern.isEmpty())
        return str(QVariant(v));
    if (!std::isfinite(v))
        return {};

    QList<Elem> intPart, decPart;
    bool hasPoint = false, grouping = false, percent = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        QList<Elem>& part = hasPoint ? decPart : intPart;
        if (c == QLatin1Char('0')) {
            part.append(Elem{Elem::Zero, QString()});
        } else if (c == QLatin1Char('#')) {
            part.append(Elem{Elem::Hash, QString()});
        } else if (c == QLatin1Char('.') && !hasPoint) {
            hasPoint = true;
        } else if (c == QLatin1Char(',')) {
            if (!hasPoint)
                grouping = true;
        } else if (c == QLatin1Char('"')) {
            const qsizetype end = pattern.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            part.append(Elem{Elem::Literal, pattern.mid(i + 1, stop - i - 1)});
            i = stop;
        } else if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            part.append(Elem{Elem::Literal, QString(pattern.at(++i))});
        } else {
            if (c == QLatin1Char('%'))
                percent = true;
            part.append(Elem{Elem::Literal, QString(c)});
        }
    }
    if (percent)
        v *= 100.0;

    int decPlaces = 0;
    for (const Elem& e : decPart)
        decPlaces += isPlaceholder(e) ? 1 : 0;
    QString whole, frac;
    roundDecimal(std::fabs(v), decPlaces, Halves::AwayFromZero, &whole, &frac);

    // Whole part: at least as many digits as placeholders from the first '0' on; digits that do not fit
    // go in front of the leftmost placeholder.
    int minDigits = 0;
    qsizetype leftmost = -1;
    bool seenZero = false;
    for (qsizetype i = 0; i < intPart.size(); ++i) {
        if (!isPlaceholder(intPart.at(i)))
            continue;
        if (leftmost < 0)
            leftmost = i;
        seenZero = seenZero || intPart.at(i).kind == Elem::Zero;
        if (seenZero)
            ++minDigits;
    }
    if (whole.size() < minDigits)
        whole.prepend(QString(minDigits - whole.size(), QLatin1Char('0')));

    QString intText;
    qsizetype next = whole.size() - 1;
    int emitted = 0;
    auto emitDigit = [&] {
        if (grouping && emitted > 0 && emitted % 3 == 0)
            intText.prepend(QLatin1Char('.'));
        intText.prepend(whole.at(next--));
        ++emitted;
    };
    for (qsizetype i = intPart.size() - 1; i >= 0; --i) {
        const Elem& e = intPart.at(i);
        if (!isPlaceholder(e)) {
            intText.prepend(e.text);
            continue;
        }
        if (next >= 0)
            emitDigit();
        if (i == leftmost)
            while (next >= 0)
                emitDigit();
    }
    if (leftmost < 0 && next >= 0) {
        // No whole-number placeholder at all: the digits still have to show.
        QString rest;
        while (next >= 0)
            rest.prepend(whole.at(next--));
        intText.prepend(rest);
    }

    QString decText;
    if (hasPoint) {
        // '#' decimals drop the trailing zeros they would show.
        qsizetype lastShown = -1;
        int k = 0;
        for (const Elem& e : decPart) {
            if (isPlaceholder(e)) {
                if (e.kind == Elem::Zero || frac.at(k) != QLatin1Char('0'))
                    lastShown = k;
                ++k;
            }
        }
        decText = QStringLiteral(",");
        k = 0;
        for (const Elem& e : decPart) {
            if (!isPlaceholder(e)) {
                decText += e.text;
                continue;
            }
            if (k <= lastShown)
                decText += frac.at(k);
            ++k;
        }
    }

    auto anyNonZero = [](const QString& digits) {
        for (const QChar c : digits)
            if (c != QLatin1Char('0'))
                return true;
        return false;
    };
    const bool nonZero = anyNonZero(whole) || anyNonZero(frac);
    QString out = intText + decText;
    if (v < 0 && nonZero)
        out.prepend(QLatin1Char('-'));
    return out;
}

int expandYear(int twoDigitYear) {
    if (twoDigitYear >= 0 && twoDigitYear <= 29)
        return 2000 + twoDigitYear;
    if (twoDigitYear >= 30 && twoDigitYear <= 99)
        return 1900 + twoDigitYear;
    return twoDigitYear;
}

QDate parseDate(const QString& text) {
    QString t = text.trimmed();
    // A time after the date does not change the day.
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank > 0)
        t.truncate(blank);
    QStringList parts;
    QString cur;
    for (const QChar c : t) {
        if (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.')) {
            parts.append(cur);
            cur.clear();
        } else if (c.isDigit() && c.unicode() < 128) {
            cur += c;
        } else {
            return {};
        }
    }
    parts.append(cur);
    if (parts.size() != 3)
        return {};
    const QString& d = parts.at(0);
    const QString& m = parts.at(1);
    const QString& y = parts.at(2);
    if (d.isEmpty() || d.size() > 2 || m.isEmpty() || m.size() > 2 || y.isEmpty() || y.size() > 4)
        return {};
    int year = y.toInt();
    if (y.size() <= 2)
        year = expandYear(year);
    else if (year < 100)
        return {};
    return QDate(year, m.toInt(), d.toInt());
}

QString formatDate(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString toIso(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

QDate fromIso(const QString& iso) {
    const QString t = iso.trimmed();
    if (t.size() < 10)
        return {};
    if (t.size() > 10 && t.at(10) != QLatin1Char(' ') && t.at(10) != QLatin1Char('T'))
        return {};
    return QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
}

QDate dateOf(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime().date();
    default:
        break;
    }
    const QString s = v.toString();
    const QDate iso = fromIso(s);
    return iso.isValid() ? iso : parseDate(s);
}

QString str(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("Vero") : QStringLiteral("Falso");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return QString::number(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return QString::number(v.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        // Up to 15 significant digits (7 for single precision), with the Italian decimal comma as the
        // regional settings write numbers.
        QString s = v.metaType().id() == QMetaType::Float ? QString::number(v.toDouble(), 'g', 7) : general15(v.toDouble());
        s.replace(QLatin1Char('.'), QLatin1Char(','));
        s.replace(QLatin1Char('e'), QLatin1Char('E'));
        return s;
    }
    case QMetaType::QDate:
        return formatDate(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return formatDate(dt.date());
        return formatDate(dt.date()) + QLatin1Char(' ') + dt.time().toString(QStringLiteral("HH:mm:ss"));
    }
    default:
        return v.toString();
    }
}

namespace {

enum class NumberKind { Whole, Fraction, None };

NumberKind kindOf(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return NumberKind::Whole;
    case QMetaType::Float:
    case QMetaType::Double:
        return NumberKind::Fraction;
    default:
        return NumberKind::None;
    }
}

// A database value as a number: numbers as they are, text that reads as a number with a decimal point
// (as SQLite hands back a number stored as text). False for anything else.
bool numberOf(const QVariant& v, double* out) {
    if (kindOf(v) != NumberKind::None) {
        *out = v.toDouble();
        return true;
    }
    if (v.metaType().id() != QMetaType::QString)
        return false;
    bool ok = false;
    *out = QLocale::c().toDouble(v.toString().trimmed(), &ok);
    return ok;
}

// The decimals a price needs beyond its three: the fourth of the stored ten-thousandths, when not 0.
bool hasFourthDecimal(double v) { return Currency::fromDouble(v).raw() % 10 != 0; }

}  // namespace

QString display(const QVariant& v, Figure figure) {
    if (!v.isValid() || v.isNull())
        return {};
    if (figure == Figure::Date) {
        const QDate d = dateOf(v);
        if (!d.isValid())
            return v.metaType().id() == QMetaType::QString ? v.toString() : str(v);
        return d == zeroDate() ? QString() : formatDate(d);
    }
    double n = 0;
    if (figure == Figure::Plain || !numberOf(v, &n) || !std::isfinite(n))
        return str(v);
    switch (figure) {
    case Figure::Money:
        return format(n, QStringLiteral("#,###,##0.00"));
    case Figure::Price:
        return format(n, hasFourthDecimal(n) ? QStringLiteral("#,###,##0.0000") : QStringLiteral("#,###,##0.000"));
    case Figure::Quantity:
    {
        // Whole numbers keep no decimal mark; others show the decimals they have, up to three.
        QString q = format(n, QStringLiteral("#,###,##0.###"));
        if (q.endsWith(QLatin1Char(',')))
            q.chop(1);
        return q;
    }
    default:
        return str(v);
    }
}

Typed readTyped(const QString& text) {
    Typed t;
    const QString s = text.trimmed();
    bool mark = false;
    int whole = 0;
    for (const QChar c : s) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            (mark ? t.decimals : whole)++;
        } else if ((c == QLatin1Char(',') || c == QLatin1Char('.')) && !mark) {
            mark = true;
        } else {
            t.state = Typed::NotANumber;
            return t;
        }
    }
    if (whole + t.decimals == 0)
        return t;  // nothing typed yet, or the decimal mark alone
    QString digits = s;
    digits.replace(QLatin1Char(','), QLatin1Char('.'));
    if (digits.endsWith(QLatin1Char('.')))
        digits.chop(1);
    t.value = QLocale::c().toDouble(digits.startsWith(QLatin1Char('.')) ? QLatin1Char('0') + digits : digits);
    // Hundreds of digits overflow a double: no number a box can take.
    t.state = std::isfinite(t.value) ? Typed::Number : Typed::NotANumber;
    if (t.state == Typed::NotANumber)
        t.value = 0;
    return t;
}

}  // namespace conv

Currency Currency::fromDouble(double v) {
    if (!std::isfinite(v))
        return {};
    // Past what 64 bits of ten-thousandths hold the amount stays at the largest one (no wrap-around).
    if (std::fabs(v) >= kMostUnits)
        return fromRaw(v < 0 ? -std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::max());
    // Most amounts have four decimals or fewer: such a value is the double nearest to its count of
    // ten-thousandths, and that count is what the rounding below gives, without writing the digits out
    // (under 1e11 the 15 significant digits it works on hold every ten-thousandth). Imports price every
    // line, so this is worth having.
    if (std::fabs(v) < 1e11) {
        const double decimi = std::nearbyint(v * 10000.0);
        if (decimi / 10000.0 == v)
            return fromRaw(int64_t(decimi));
    }
    QString whole, frac;
    conv::roundDecimal(std::fabs(v), 4, conv::Halves::ToEven, &whole, &frac);
    const int64_t raw = (whole.isEmpty() ? 0 : whole.toLongLong()) * 10000 + frac.toLongLong();
    return fromRaw(v < 0 ? -raw : raw);
}

Currency Currency::fromVariant(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    switch (conv::kindOf(v)) {
    case conv::NumberKind::Whole:
        return fromRaw(v.toLongLong() * 10000);
    case conv::NumberKind::Fraction:
        return fromDouble(v.toDouble());
    case conv::NumberKind::None:
        break;
    }
    bool ok = false;
    const double d = conv::regionalNumber(v.toString(), &ok);
    return ok ? fromDouble(d) : Currency();
}
