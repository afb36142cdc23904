// What a cell shows: number formats, dates, the General format, and the fields of a text file as cells.
#include "platform/workbook_internal.h"

#include "platform/convert.h"
#include "platform/dateformat.h"
#include "platform/csv.h"

#include <QDate>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace workbook {

bool isDateFormat(int id, const QString& code)
{
    return isDateCode(id, std::u16string_view(reinterpret_cast<const char16_t*>(code.utf16()), size_t(code.size())));
}

// The code of a built-in format as an Italian system shows it. The day, month and time formats (14,
// 20 to 22) follow the system's settings, which write the day before the month and the hours with two
// figures. Those an office program in Japanese, Chinese or Korean writes with no code (27 to 36, 50 to
// 58) show a date or a time in that language's writing: they have no code here, and show the day and the
// time of day the cell holds (dateText).
QString builtinFormat(int id)
{
    switch (id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 14: return QStringLiteral("dd/mm/yyyy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("hh:mm");
    case 21: return QStringLiteral("hh:mm:ss");
    case 22: return QStringLiteral("dd/mm/yyyy hh:mm");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;(#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 49: return QStringLiteral("@");
    default: return isBuiltinDate(id) ? QString() : QStringLiteral("General");
    }
}

// A number as the General format shows it on an Italian system: whole numbers in full, others with
// up to 15 significant digits and a decimal comma.
QString generalText(double v)
{
    if (std::isnan(v) || std::isinf(v))
        return QStringLiteral("#NUM!");
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    QString s = conv::general15(v);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

namespace {

// Numbers through the digit part of a number format: "0", "0.00", "#,##0.00", "0000000000000", "0%".
QString formatNumber(double v, const QString& code)
{
    // Most cells carry the general format: no section to take apart.
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 || code == QLatin1String("@"))
        return generalText(v);
    QString section = code.section(QLatin1Char(';'), v < 0 && code.contains(QLatin1Char(';')) ? 1 : 0, v < 0 && code.contains(QLatin1Char(';')) ? 1 : 0);
    const bool ownSign = v < 0 && code.contains(QLatin1Char(';'));
    if (section.isEmpty() || section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 || section == QLatin1String("@"))
        return generalText(v);
    int intZeros = 0, decimals = 0;
    bool grouping = false, inDecimals = false, percent = false, any = false;
    QString prefix, suffix;
    bool quoted = false;
    for (int i = 0; i < section.size(); ++i) {
        const QChar ch = section[i];
        QString* literal = any ? &suffix : &prefix;
        if (ch == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
            *literal += ch;
        } else if (ch == QLatin1Char('\\') && i + 1 < section.size()) {
            *literal += section[++i];
        } else if (ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            ++i;
        } else if (ch == QLatin1Char('[')) {
            while (i < section.size() && section[i] != QLatin1Char(']'))
                ++i;
        } else if (ch == QLatin1Char('0') || ch == QLatin1Char('#') || ch == QLatin1Char('?')) {
            any = true;
            if (inDecimals)
                ++decimals;
            else if (ch == QLatin1Char('0'))
                ++intZeros;
        } else if (ch == QLatin1Char('.') && !inDecimals) {
            inDecimals = true;
            any = true;
        } else if (ch == QLatin1Char(',')) {
            if (!inDecimals)
                grouping = true;
        } else if (ch == QLatin1Char('%')) {
            percent = true;
            *literal += ch;
        } else if (ch == QLatin1Char('E') || ch == QLatin1Char('e') || ch == QLatin1Char('/')) {
            return generalText(v);
        } else {
            *literal += ch;
        }
    }
    if (!any)
        return prefix + suffix;
    double x = percent ? v * 100 : v;
    if (ownSign)
        x = std::fabs(x);
    QString digits = QString::number(std::fabs(x), 'f', decimals);
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    const QString decPart = digits.section(QLatin1Char('.'), 1, 1);
    if (intPart == QLatin1String("0") && intZeros == 0)
        intPart.clear();
    while (intPart.size() < intZeros)
        intPart.prepend(QLatin1Char('0'));
    if (grouping)
        for (int i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char('.'));
    QString out = intPart;
    if (decimals > 0)
        out += QLatin1Char(',') + decPart;
    const bool negative = x < 0 && std::any_of(out.cbegin(), out.cend(), [](QChar ch) { return ch >= QLatin1Char('1') && ch <= QLatin1Char('9'); });
    return (negative ? QStringLiteral("-") : QString()) + prefix + out + suffix;
}

// The day a serial number names, as the spreadsheet program counts them: in the 1900 system day 0 is
// "00/01/1900" and day 60 the 29 February 1900 it counts though no such day was, and each day's weekday
// follows on from the day before it (0: Sunday).
struct SerialDay {
    int year = 0, month = 0, day = 0, weekday = 0;
};

SerialDay serialDay(qint64 serial, bool date1904)
{
    if (date1904) {
        const QDate d = QDate(1904, 1, 1).addDays(serial);
        return {d.year(), d.month(), d.day(), d.dayOfWeek() % 7};
    }
    const int weekday = int((serial + 6) % 7);
    if (serial == 0)
        return {1900, 1, 0, weekday};
    if (serial == 60)
        return {1900, 2, 29, weekday};
    const QDate d = serial < 60 ? QDate(1899, 12, 31).addDays(serial) : QDate(1899, 12, 30).addDays(serial);
    return {d.year(), d.month(), d.day(), weekday};
}

// The names of the months and weekdays on an Italian system; a short name is the first three letters.
const char16_t* const kMonths[] = {u"gennaio", u"febbraio", u"marzo",     u"aprile",  u"maggio",   u"giugno",
                                   u"luglio",  u"agosto",   u"settembre", u"ottobre", u"novembre", u"dicembre"};
const char16_t* const kWeekdays[] = {u"domenica", u"lunedì", u"martedì", u"mercoledì", u"giovedì", u"venerdì", u"sabato"};

QString figures(qint64 v, int least) { return QStringLiteral("%1").arg(v, least, 10, QLatin1Char('0')); }

QString named(const char16_t* name, size_t letters)
{
    const QString whole = QString::fromUtf16(name);
    return letters == 3 ? whole.left(3) : letters == 5 ? whole.left(1) : whole;
}

// A number as a date or time format shows it on an Italian system, the number the spreadsheet program
// would show as "####" (a negative one, one past the last day it counts) as General shows it. The number
// is rounded to the second, or to the fraction of a second the code shows, before any piece is taken,
// as the spreadsheet program does: 0.9999999 in "dd/mm/yyyy hh:mm" is the next day at "00:00". A code of
// no date or time (none given, or General for a cell the workbook marks a date) shows the day and the
// time of day the number holds.
QString dateText(double v, const QString& format, bool date1904)
{
    const qint64 lastDay = date1904 ? 2957003 : 2958465;  // 31/12/9999
    if (!std::isfinite(v) || v < 0 || v >= double(lastDay + 1))
        return generalText(v);
    std::u16string_view code(reinterpret_cast<const char16_t*>(format.utf16()), size_t(format.size()));
    std::vector<DatePiece> pieces;
    const auto piecesOf = [&](size_t from) {
        pieces.clear();
        dateSection(code, from, [&](const DatePiece& p) { pieces.push_back(p); });
        return std::any_of(pieces.begin(), pieces.end(), [](const DatePiece& p) { return p.part != DatePart::Text; });
    };
    std::u16string ownCode;
    if (isDateCode(-1, code)) {
        // The first section shows a positive number, the third nought where there is one (a negative
        // one is shown as General, above): the third may be one of figures or text.
        std::vector<size_t> sections{0};
        for (size_t at = 0; (at = dateSection(code, at, [](const DatePiece&) {})) != std::u16string_view::npos;)
            sections.push_back(at);
        const size_t section = v == 0 && sections.size() >= 3 ? 2 : 0;
        if (!piecesOf(sections[section])) {
            const size_t end = section + 1 < sections.size() ? sections[section + 1] - 1 : code.size();
            return formatNumber(v, format.mid(qsizetype(sections[section]), qsizetype(end - sections[section])));
        }
    } else {
        const qint64 seconds = std::llround(v * 86400.0);
        ownCode = seconds >= 86400 ? u"dd/mm/yyyy" : u"";
        if (seconds % 86400 != 0 || ownCode.empty())
            ownCode += std::u16string(ownCode.empty() ? u"" : u" ") + (seconds % 60 ? u"hh:mm:ss" : u"hh:mm");
        code = ownCode;
        piecesOf(0);
    }

    int digits = 0;
    bool twelve = false;
    for (const DatePiece& p : pieces) {
        if (p.part == DatePart::Fraction)
            digits = std::max(digits, int(std::min<size_t>(p.count, 3)));
        twelve = twelve || p.part == DatePart::AmPm;
    }
    qint64 perSecond = 1;
    for (int i = 0; i < digits; ++i)
        perSecond *= 10;
    const qint64 units = std::llround(v * 86400.0 * double(perSecond));
    const qint64 seconds = units / perSecond, fraction = units % perSecond;
    const qint64 serial = seconds / 86400, ofDay = seconds % 86400;
    if (serial > lastDay)
        return generalText(v);
    const SerialDay day = serialDay(serial, date1904);
    const qint64 hour = ofDay / 3600;

    // An m or mm is the minutes where the piece of a date or time before it is an hour's, or the one
    // after it a second's; else the month.
    const auto minutes = [&](size_t k) {
        if (pieces[k].count > 2)
            return false;
        for (size_t i = k; i-- > 0;) {
            if (pieces[i].part != DatePart::Text) {
                if (pieces[i].part == DatePart::Hour || pieces[i].part == DatePart::Hours)
                    return true;
                break;
            }
        }
        for (size_t i = k + 1; i < pieces.size(); ++i) {
            if (pieces[i].part != DatePart::Text)
                return pieces[i].part == DatePart::Second || pieces[i].part == DatePart::Seconds;
        }
        return false;
    };
    QString out;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const DatePiece& p = pieces[k];
        const int two = p.count >= 2 ? 2 : 1;
        switch (p.part) {
        case DatePart::Text:
            out += QStringView(code.substr(p.from, p.count));
            break;
        case DatePart::Year:
            out += p.count <= 2 ? figures(day.year % 100, 2) : figures(day.year, 4);
            break;
        case DatePart::Month:
            if (minutes(k))
                out += figures(ofDay / 60 % 60, two);
            else
                out += p.count <= 2 ? figures(day.month, two) : named(kMonths[day.month - 1], p.count);
            break;
        case DatePart::Day:
            out += p.count <= 2 ? figures(day.day, two) : named(kWeekdays[day.weekday], p.count == 3 ? 3 : 4);
            break;
        case DatePart::Hour:
            out += figures(twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour, two);
            break;
        case DatePart::Second:
            out += figures(ofDay % 60, two);
            break;
        case DatePart::Hours:
            out += figures(seconds / 3600, int(p.count));
            break;
        case DatePart::Minutes:
            out += figures(seconds / 60, int(p.count));
            break;
        case DatePart::Seconds:
            out += figures(seconds, int(p.count));
            break;
        case DatePart::Fraction:
            out += QLatin1Char(',') + figures(fraction, digits).left(qsizetype(p.count));
            break;
        case DatePart::AmPm: {
            const bool small = code[p.from] >= u'a' && code[p.from] <= u'z';
            QString half = hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            if (p.count == 3)
                half.truncate(1);
            out += small ? half.toLower() : half;
            break;
        }
        }
    }
    return out;
}

// A field of the text as a cell: "12" and "-12,5" are numbers, anything else (digits past what a number
// holds too) the text it is.
CellData textCell(QStringView field)
{
    CellData cell;
    if (field.isEmpty())
        return cell;
    const qsizetype n = field.size();
    qsizetype i = field[0] == QLatin1Char('-') ? 1 : 0;
    const auto digitsFrom = [&](qsizetype from) {
        qsizetype at = from;
        while (at < n && field[at] >= QLatin1Char('0') && field[at] <= QLatin1Char('9'))
            ++at;
        return at;
    };
    qsizetype end = digitsFrom(i);
    bool number = end > i;
    if (number && end < n && field[end] == QLatin1Char(',')) {
        const qsizetype decimals = end + 1;
        end = digitsFrom(decimals);
        number = end > decimals;
    }
    if (number && end == n) {
        QByteArray latin = field.toLatin1();
        latin.replace(',', '.');
        double v = 0;
        const auto res = std::from_chars(latin.constData(), latin.constData() + latin.size(), v);
        if (res.ec == std::errc() && std::isfinite(v)) {
            cell.value = v;
            return cell;
        }
    }
    cell.value = field.toString();
    return cell;
}

}  // namespace

// The cells of a record's fields, by column; empty fields hold nothing.
void textCells(const std::vector<QStringView>& fields, std::vector<std::pair<int, CellData>>& out)
{
    out.clear();
    int col = 0;
    for (const QStringView field : fields) {
        if (++col > kMaxCols)
            break;
        if (!field.isEmpty())
            out.emplace_back(col, textCell(field));
    }
}

bool textRecordFits(const std::vector<QStringView>& fields, int record, PlaceFault* fault)
{
    const size_t from = record > kMaxRows ? 0 : size_t(kMaxCols);
    for (size_t i = from; i < fields.size(); ++i) {
        if (!fields[i].isEmpty()) {
            *fault = PlaceFault{record > kMaxRows ? PlaceFault::ValuePastRow : PlaceFault::ValuePastColumn, record, int(i + 1),
                                fields[i].toString()};
            return false;
        }
    }
    return true;
}

// The cells of a row of text, by column; empty fields hold nothing.
void textRowCells(const TextRows& t, int row, std::vector<std::pair<int, CellData>>& out)
{
    out.clear();
    if (row < 1 || size_t(row) > t.starts.size())
        return;
    csv::Reader reader(QStringView(t.text).mid(t.starts[size_t(row - 1)]));
    if (reader.next())
        textCells(reader.fields(), out);
}

// A cell's value as the spreadsheet program shows it (see Sheet::text).
QString shownText(const WorkbookData* book_, const CellData& cell)
{
    switch (cell.value.typeId()) {
    case QMetaType::Bool:
        return cell.value.toBool() ? QStringLiteral("VERO") : QStringLiteral("FALSO");
    case QMetaType::Double: {
        const double v = cell.value.toDouble();
        if (cell.date) {
            const bool styled = cell.style >= 0 && size_t(cell.style) < book_->styleFormats.size();
            return dateText(v, styled ? book_->styleFormats[size_t(cell.style)] : QString(), book_->date1904);
        }
        if (cell.style >= 0 && size_t(cell.style) < book_->styleFormats.size())
            return formatNumber(v, book_->styleFormats[size_t(cell.style)]);
        return generalText(v);
    }
    default:
        return cell.value.toString();
    }
}

}  // namespace workbook
