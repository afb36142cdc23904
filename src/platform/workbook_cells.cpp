// What a cell shows: number formats, dates, the General format, and the fields of a text file as cells.
#include "platform/workbook_internal.h"

#include "platform/convert.h"
#include "platform/dateformat.h"
#include "platform/csv.h"

#include <QDate>
#include <QTime>

#include <charconv>
#include <cmath>

namespace workbook {

bool isDateFormat(int id, const QString& code)
{
    return isDateCode(id, std::u16string_view(reinterpret_cast<const char16_t*>(code.utf16()), size_t(code.size())));
}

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
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("dd/mm/yyyy h:mm");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;(#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 49: return QStringLiteral("@");
    default: return QStringLiteral("General");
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
            const QDate d = book_->date1904 ? dateFromSerial(v, true) : dateFromSerial(v);
            const double fraction = v - std::floor(v);
            const QTime t = QTime::fromMSecsSinceStartOfDay(int(std::lround(fraction * 86400.0)) * 1000 % 86400000);
            QString code;
            if (cell.style >= 0 && size_t(cell.style) < book_->styleFormats.size())
                code = book_->styleFormats[size_t(cell.style)].toLower();
            const bool hasTime = code.contains(QLatin1Char('h')) || code.contains(QLatin1Char('s'));
            const bool hasDay = code.isEmpty() || code.contains(QLatin1Char('d')) || code.contains(QLatin1Char('y'));
            if (!hasDay)
                return t.toString(code.contains(QLatin1Char('s')) ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
            if (!d.isValid())
                return generalText(v);
            QString out = d.toString(QStringLiteral("dd/MM/yyyy"));
            if (hasTime)
                out += QLatin1Char(' ') + t.toString(code.contains(QLatin1Char('s')) ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
            return out;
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
