#include "platform/workbook.h"

#include "platform/convert.h"
#include "platform/settings.h"

#include "platform/csv.h"
#include "platform/codec.h"
#include "platform/safefile.h"

#include "xlsreader/xlsframes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTime>

#include <pugixml.hpp>
#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory_resource>
#include <optional>
#include <set>
#include <unordered_map>

namespace workbook {

namespace {

constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;
// An element's only text is kept in the element itself (<v>12</v> is one node, not two): a worksheet's
// tree takes a third less memory.
constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;

// What a row stream reads at a time: an .xlsx sheet's stretch of unpacked XML, a text file's block. A
// stretch's rows are walked as soon as it is parsed: a stretch of some hundred kilobytes is then still in
// the processor's cache, XML and tree, where one of megabytes is read from memory again.
// An .xlsx sheet whose XML is no larger than kKeptXml is kept as the first pass unpacked it, and read
// again from there: unpacking it again costs about as much as parsing it.
// A sheet the stream cannot read a row at a time is held whole as a tree, which takes some eight times
// its XML, and up to seventeen where its elements are of a few bytes (each is a node of 64): kHeldXml
// keeps the worst of them within some 220 MB.
struct StreamChunks {
    static constexpr qsizetype kStretch = qsizetype(256) << 10;
    static constexpr qsizetype kTextBlock = qsizetype(1) << 20;
    static constexpr qsizetype kKeptXml = qsizetype(4) << 20;
    static constexpr qsizetype kHeldXml = qsizetype(12) << 20;
    qsizetype stretch = kStretch;
    qsizetype textBlock = kTextBlock;
    qsizetype keptXml = kKeptXml;
    qsizetype heldXml = kHeldXml;
};
StreamChunks& streamChunks()
{
    static StreamChunks chunks;
    return chunks;
}

const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

quint64 cellKey(int row, int col) { return (quint64(row) << 16) | quint64(col); }

// Element and attribute names without their namespace prefix: some writers prefix the spreadsheet
// namespace ("x:row"), most do not.
const char* localName(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}
// Most names carry no prefix: one that is the local name itself is told at once.
bool isNamed(const char* name, const char* local)
{
    const char* n = name;
    const char* l = local;
    while (*l && *n == *l) {
        ++n;
        ++l;
    }
    return (*n == 0 && *l == 0) || std::strcmp(localName(name), local) == 0;
}
bool isNamed(const pugi::xml_node& n, const char* local) { return isNamed(n.name(), local); }

pugi::xml_node child(const pugi::xml_node& parent, const char* local)
{
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && isNamed(n, local))
            return n;
    return {};
}

pugi::xml_attribute attr(const pugi::xml_node& n, const char* local)
{
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(localName(a.name()), local) == 0)
            return a;
    return {};
}

// "AB12" -> column 28, row 12. False when the text is not a cell reference.
bool parseRef(const char* ref, int* row, int* col)
{
    int c = 0;
    const char* p = ref;
    while (*p >= 'A' && *p <= 'Z') {
        c = c * 26 + (*p - 'A' + 1);
        if (c > kMaxCols)
            return false;
        ++p;
    }
    int r = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') {
        r = r * 10 + (*p - '0');
        if (r > kMaxRows)
            return false;
        ++p;
    }
    if (*p != 0 || p == digits)
        return false;
    if (row)
        *row = r;
    if (col)
        *col = c;
    return true;
}

QByteArray cellRef(int row, int col) { return columnName(col).toLatin1() + QByteArray::number(row); }

bool isXmlSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// A number as XML writes one: white space around it and a leading "+" are part of it; anything else
// after the digits makes it no number.
double parseNumber(const char* text, bool* ok)
{
    const char* end = text + std::strlen(text);
    while (text < end && isXmlSpace(*text))
        ++text;
    while (end > text && isXmlSpace(end[-1]))
        --end;
    if (end - text > 1 && *text == '+' && text[1] != '-' && text[1] != '+')
        ++text;
    double v = 0;
    const auto res = std::from_chars(text, end, v);
    *ok = res.ec == std::errc() && res.ptr == end && res.ptr != text && std::isfinite(v);
    return v;
}

// All the character data of an element: plain text and CDATA sections may follow each other, and a
// reader that takes only the first piece cuts the text where a CDATA section begins. The text is in
// the tree when it is one piece, else in buffer.
const char* textOf(const pugi::xml_node& n, QByteArray& buffer)
{
    pugi::xml_node k = n.first_child();
    if (!k)
        return n.value();
    if (!*n.value() && !k.next_sibling() && (k.type() == pugi::node_pcdata || k.type() == pugi::node_cdata))
        return k.value();
    buffer = n.value();
    for (; k; k = k.next_sibling())
        if (k.type() == pugi::node_pcdata || k.type() == pugi::node_cdata)
            buffer += k.value();
    return buffer.constData();
}

QByteArray numberText(double v)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return QByteArray(buf, int(res.ptr - buf));
}

// Office Open XML escapes characters XML cannot carry as "_xHHHH_": exactly four hex digits between
// "_x" and "_". The character of the escape that begins at i, or -1 where none does: there the text is
// as written, as the spreadsheet programs keep it (no blank, sign or "0x" taken as part of a number).
int escapeAt(QStringView s, qsizetype i)
{
    if (i + 6 >= s.size() || s[i] != u'_' || s[i + 1] != u'x' || s[i + 6] != u'_')
        return -1;
    int code = 0;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        const char16_t ch = s[k].unicode();
        int digit = -1;
        if (ch >= u'0' && ch <= u'9')
            digit = ch - u'0';
        else if (ch >= u'a' && ch <= u'f')
            digit = ch - u'a' + 10;
        else if (ch >= u'A' && ch <= u'F')
            digit = ch - u'A' + 10;
        if (digit < 0)
            return -1;
        code = code * 16 + digit;
    }
    return code;
}

QString decodeEscapes(const QString& s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const int code = escapeAt(s, i);
        if (code >= 0) {
            out += QChar(char16_t(code));
            i += 6;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The text as a cell's <t> carries it. A CR is escaped too: XML reads a raw one, alone or before a line
// feed, as a line feed. A "_" that would begin an escape is escaped itself, so that it reads back as
// written.
QByteArray encodeEscapes(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t ch = s[i].unicode();
        const bool control = ch < 0x20 && ch != u'\t' && ch != u'\n';
        if (control || ch == 0xFFFE || ch == 0xFFFF || escapeAt(s, i) >= 0) {
            static const char digits[] = "0123456789ABCDEF";
            out += QLatin1String("_x");
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QLatin1Char(digits[(ch >> shift) & 0xF]);
            out += QLatin1Char('_');
        } else {
            out += s[i];
        }
    }
    return out.toUtf8();
}

// All the text of an <si> or <is>: its own <t> and the <t> of its rich-text runs, not the phonetic
// guides.
QString richText(const pugi::xml_node& n)
{
    // Most texts are one <t> and no runs: taken as they stand, escapes undone only where there are some.
    const pugi::xml_node first = n.first_child();
    QByteArray buffer;
    if (first && !first.next_sibling() && isNamed(first, "t")) {
        const char* t = textOf(first, buffer);
        const QString plain = QString::fromUtf8(t);
        return std::strstr(t, "_x") ? decodeEscapes(plain) : plain;
    }
    QByteArray text;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (isNamed(c, "t")) {
            text += textOf(c, buffer);
        } else if (isNamed(c, "r")) {
            if (pugi::xml_node t = child(c, "t"))
                text += textOf(t, buffer);
        }
    }
    return decodeEscapes(QString::fromUtf8(text));
}

bool isDateFormat(int id, const QString& code)
{
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47))
        return true;
    bool quoted = false;
    int bracket = 0;
    for (int i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (ch == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            ++i;
        } else if (ch == QLatin1Char('[')) {
            ++bracket;
        } else if (ch == QLatin1Char(']')) {
            --bracket;
        } else if (bracket == 0) {
            const QChar l = ch.toLower();
            if (l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y') || l == QLatin1Char('h')
                || l == QLatin1Char('s'))
                return true;
            if (ch == QLatin1Char(';'))
                return false;
        }
    }
    return false;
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

// One cell as read: the value and the style index (-1 for cells read from .xls or text).
struct CellData {
    QVariant value;
    int style = -1;
    bool date = false;
};

// A sheet read from text: the text, decoded once, and where each of its rows starts. A row's cells are
// made when the row is asked for, so a large file costs its text and not a cell for every field.
struct TextRows {
    QString text;
    std::vector<qsizetype> starts;  // row 1 first
    int lastRow = 0, lastCol = 0;
};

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

// The records of a text file read a block at a time, each as the one CSV reader makes it of the whole
// text: a record that a block cuts short is read again with the next block behind it.
class TextRecords {
public:
    bool open(const QString& realPath)
    {
        file_.setFileName(realPath);
        return file_.open(QIODevice::ReadOnly) && rewind();
    }
    bool rewind()
    {
        buf_.clear();
        reader_.reset();
        eof_ = bad_ = false;
        index_ = 0;
        return file_.seek(0);
    }
    // The next record; false at the end of the file, or when it cannot be read on (failed()).
    bool next()
    {
        for (;;) {
            if (reader_ && reader_->next()) {
                // A record that reaches the end of what is read may go on in the next block (a CR may have
                // its LF there): unless the file ends, it is read again with more text.
                const qsizetype end = reader_->offset() + reader_->record().size();
                if (eof_ || end + 1 < buf_.size()) {
                    ++index_;
                    return true;
                }
                if (!more(reader_->offset()))
                    return false;
            } else if (eof_ || !more(buf_.size())) {
                return false;
            }
        }
    }
    const std::vector<QStringView>& fields() const { return reader_->fields(); }
    int index() const { return index_; }  // the record's number, from 1
    // A byte no text holds (a NUL: the file is no text), or the file failing to be read.
    bool failed() const { return bad_; }
    // Reads the file to its end past the records taken, as a text read whole is read: false at a NUL
    // or a read error (failed()). rewind() reads the records again.
    bool readRest()
    {
        while (!eof_) {
            const QByteArray block = file_.read(streamChunks().textBlock);
            if (block.isEmpty()) {
                bad_ = bad_ || file_.error() != QFileDevice::NoError;
                eof_ = true;
            } else if (block.contains('\0')) {
                bad_ = eof_ = true;
            }
        }
        return !bad_;
    }

private:
    // The text from keep on, with the next block behind it; false at a NUL or a read error. A record
    // that outgrows a block has as much text again read behind it rather than a block more: each time
    // it is read again from its start it has doubled, so that however long it is, it costs a few
    // readings of itself, not one per block.
    bool more(qsizetype keep)
    {
        buf_.remove(0, keep);
        const QByteArray block = file_.read(std::max<qint64>(streamChunks().textBlock, buf_.size()));
        if (block.isEmpty()) {
            if (file_.error() != QFileDevice::NoError)
                bad_ = true;
            eof_ = true;
        } else if (block.contains('\0')) {
            bad_ = eof_ = true;
        } else {
            const qsizetype at = buf_.size();
            buf_.resize(at + block.size());
            char16_t* out = reinterpret_cast<char16_t*>(buf_.data()) + at;
            buf_.resize(codec::decodeInto(block, out) - reinterpret_cast<const char16_t*>(buf_.constData()));
        }
        reader_.emplace(QStringView(buf_));
        return !bad_;
    }

    QFile file_;
    QString buf_;
    std::optional<csv::Reader> reader_;
    bool eof_ = false;
    bool bad_ = false;
    int index_ = 0;
};

// Each cell element of a row with its column: its reference's, or the one after the cell before it.
// A cell whose reference is none is passed over, as is one past the last column (XFD) that follows
// the cells before it, as a row past the last one is.
template <class Visit>
void forEachCellOf(const pugi::xml_node& row, Visit visit)
{
    int colNumber = 0;
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
        if (!isNamed(c, "c"))
            continue;
        // The reference is the first attribute named "r", as pugixml's attribute("r") finds it.
        pugi::xml_attribute ref;
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            if (name[0] == 'r' && name[1] == 0) {
                ref = a;
                break;
            }
        }
        int col = colNumber + 1;
        if (ref ? !parseRef(ref.value(), nullptr, &col) : col > kMaxCols)
            continue;
        colNumber = col;
        visit(c, col);
    }
}

// What is said of each place of a row, in the order it is said, as what stands: in column order, one
// for each place, the later of two at one place counting.
template <class T>
void laterOfEachColumn(std::vector<std::pair<int, T>>& cells)
{
    std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto kept = cells.begin();
    for (auto next = cells.begin(); next != cells.end(); ++next) {
        if (next + 1 != cells.end() && (next + 1)->first == next->first)
            continue;
        if (kept != next)
            *kept = std::move(*next);
        ++kept;
    }
    cells.erase(kept, cells.end());
}

// The parts of a cell element that say what it holds.
struct CellParts {
    int style = 0;
    const char* type = "";
    pugi::xml_node v, is, f;
};

CellParts partsOf(const pugi::xml_node& c)
{
    CellParts p;
    for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (name[0] == 's' && name[1] == 0)
            p.style = a.as_int(0);
        else if (name[0] == 't' && name[1] == 0)
            p.type = a.value();
    }
    for (pugi::xml_node k = c.first_child(); k; k = k.next_sibling()) {
        const char* name = k.name();
        // Most names carry no prefix, and a name of one letter none.
        const char* ln = name[0] && name[1] == 0 ? name : localName(name);
        if (ln[0] == 'v' && ln[1] == 0)
            p.v = k;
        else if (ln[0] == 'i' && ln[1] == 's' && ln[2] == 0)
            p.is = k;
        else if (ln[0] == 'f' && ln[1] == 0)
            p.f = k;
    }
    return p;
}

// The shared text a t="s" cell names; -1 when its <v> is missing or blank: a cell that carries only
// its style, and is empty. An index that is negative comes back past every text.
long sharedIndex(const CellParts& p, QByteArray& buffer)
{
    if (!p.v)
        return -1;
    const char* t = textOf(p.v, buffer);
    while (isXmlSpace(*t))
        ++t;
    if (!*t)
        return -1;
    const long idx = std::strtol(t, nullptr, 10);
    return idx < 0 ? std::numeric_limits<long>::max() : idx;
}

// Whether a cell of a worksheet holds a value, as how far the values reach counts it. A text that points
// past the shared strings means a damaged workbook, not an empty cell: *broken is set.
bool cellHolds(const CellParts& parts, size_t sharedStrings, QByteArray& textBuffer, bool* broken)
{
    if (std::strcmp(parts.type, "s") == 0) {
        const long idx = sharedIndex(parts, textBuffer);
        if (idx >= 0 && size_t(idx) >= sharedStrings) {
            *broken = true;
            return false;
        }
        return idx >= 0;
    }
    if (std::strcmp(parts.type, "inlineStr") == 0)
        return bool(parts.is);
    if (std::strcmp(parts.type, "str") == 0 || std::strcmp(parts.type, "e") == 0 || std::strcmp(parts.type, "b") == 0 ||
        std::strcmp(parts.type, "d") == 0)
        return bool(parts.v);
    if (!parts.v)
        return false;
    // A number, or its text when no number holds it: nothing only when it is blank.
    const char* text = textOf(parts.v, textBuffer);
    for (const char* t = text; *t; ++t) {
        if (uchar(*t) >= 0x80)
            return !QString::fromUtf8(text).trimmed().isEmpty();
        if (!QChar::isSpace(uchar(*t)))
            return true;
    }
    return false;
}

// A package read by the library from its file, as it needs each part: it is never held whole.
class ZipReader {
public:
    ZipReader() = default;
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    ~ZipReader() { close(); }
    // The package of a file open for reading, which it reads through a descriptor of its own: the file
    // may be closed, or its name given to another, and the package is still the one opened. False when
    // it is no package.
    bool open(const QFile& file)
    {
        close();
        const int fd = ::dup(file.handle());
        std::FILE* stream = fd >= 0 && ::lseek(fd, 0, SEEK_SET) == 0 ? ::fdopen(fd, "rb") : nullptr;
        if (!stream) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        // The library reads a compressed part a few kilobytes at a time: a larger buffer makes that
        // fewer reads of the file.
        buffer_ = std::make_unique<char[]>(kBuffer);
        std::setvbuf(stream, buffer_.get(), _IOFBF, kBuffer);
        zip_error_t err;
        zip_error_init(&err);
        struct stat st;
        zip_source_t* src = ::fstat(fd, &st) == 0 ? zip_source_filep_create(stream, 0, -1, &err) : nullptr;
        if (!src) {
            std::fclose(stream);
            buffer_.reset();
            zip_error_fini(&err);
            return false;
        }
        zip_ = zip_open_from_source(src, ZIP_RDONLY, &err);
        if (!zip_) {
            zip_source_free(src);  // closes the stream
            buffer_.reset();
        } else {
            fd_ = fd;
            size_ = qint64(st.st_size);
        }
        zip_error_fini(&err);
        return zip_ != nullptr;
    }
    void close()
    {
        if (zip_)
            zip_discard(zip_);  // closes the descriptor
        zip_ = nullptr;
        fd_ = -1;
        size_ = 0;
        buffer_.reset();
    }
    bool isOpen() const { return zip_ != nullptr; }
    bool has(const QString& name) const { return zip_ && zip_name_locate(zip_, name.toUtf8().constData(), 0) >= 0; }
    // nullopt when the entry is missing or cannot be read whole.
    std::optional<QByteArray> read(const QString& name) const
    {
        if (!zip_)
            return std::nullopt;
        const QByteArray utf8 = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(zip_, utf8.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > 1024u * 1024u * 1024u)
            return std::nullopt;
        zip_file_t* f = zip_fopen(zip_, utf8.constData(), 0);
        if (!f)
            return std::nullopt;
        QByteArray out(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t n = zip_fread(f, out.data(), st.size);
        const bool whole = n >= 0 && zip_uint64_t(n) == st.size && endsThere(f);
        zip_fclose(f);
        if (!whole)
            return std::nullopt;
        return out;
    }
    // An entry opened to be unpacked a stretch at a time (zip_fread, then zip_fclose), with the size the
    // directory gives it, which its reader holds it to; nullptr when it is missing or its size unknown.
    zip_file_t* openEntry(const QString& name, zip_uint64_t* size) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        const QByteArray utf8 = name.toUtf8();
        if (!zip_ || zip_stat(zip_, utf8.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return nullptr;
        *size = st.size;
        return zip_fopen(zip_, utf8.constData(), 0);
    }
    // An entry unpacked into a buffer that pugixml may own and parse in place; nullptr when the entry is
    // missing or cannot be read whole.
    char* readForParser(const QString& name, size_t* size) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        const QByteArray utf8 = name.toUtf8();
        if (!zip_ || zip_stat(zip_, utf8.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > 1024u * 1024u * 1024u)
            return nullptr;
        zip_file_t* f = zip_fopen(zip_, utf8.constData(), 0);
        if (!f)
            return nullptr;
        char* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(std::max<size_t>(size_t(st.size), 1)));
        const zip_int64_t n = buffer ? zip_fread(f, buffer, st.size) : -1;
        const bool whole = n >= 0 && zip_uint64_t(n) == st.size && endsThere(f);
        zip_fclose(f);
        if (!whole) {
            if (buffer)
                pugi::get_memory_deallocation_function()(buffer);
            return nullptr;
        }
        *size = size_t(st.size);
        return buffer;
    }
    // The package's bytes as they were when it was opened, read again from its file for a save that
    // rebuilds it; nullopt when they cannot be read. Read at their places, they leave the library's
    // reading where it was.
    std::optional<QByteArray> bytes() const
    {
        QByteArray out(size_, Qt::Uninitialized);
        for (qint64 done = 0; done < size_;) {
            const ssize_t n = ::pread(fd_, out.data() + done, size_t(size_ - done), off_t(done));
            if (n <= 0)
                return std::nullopt;
            done += n;
        }
        return out;
    }
    // What every entry holds once unpacked, by the package's own directory (reads are held to it).
    qint64 unpackedSize() const
    {
        qint64 total = 0;
        const zip_int64_t n = zip_ ? zip_get_num_entries(zip_, 0) : 0;
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(zip_, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
                if (st.size > zip_uint64_t(std::numeric_limits<qint64>::max() - total))
                    return std::numeric_limits<qint64>::max();
                total += qint64(st.size);
            }
        }
        return total;
    }

private:
    // Whether an entry read as far as its directory's size ends there. The limit is checked against
    // those sizes, and the library unpacks a compressed entry to its real end whatever they say: one
    // that holds more is refused, however much more. Reading on to the end also checks the entry's CRC.
    static bool endsThere(zip_file_t* f)
    {
        char more = 0;
        return zip_fread(f, &more, 1) == 0;
    }

    static constexpr size_t kBuffer = size_t(256) << 10;
    std::unique_ptr<char[]> buffer_;  // the stream's, freed after it is closed
    zip_t* zip_ = nullptr;
    int fd_ = -1;      // the library's, read at places for bytes()
    qint64 size_ = 0;  // the file's when it was opened
};

// Resolves a relationship target against the folder of the part that owns it.
QString resolvePart(const QString& baseFolder, const QString& target)
{
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : baseFolder + target;
    QStringList parts;
    for (const QString& p : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".."))
        {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (p != QLatin1String(".")) {
            parts << p;
        }
    }
    return parts.join(QLatin1Char('/'));
}

QByteArray saveXml(const pugi::xml_document& doc)
{
    struct Writer : pugi::xml_writer {
        QByteArray out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
    } writer;
    const bool hasDeclaration = doc.first_child().type() == pugi::node_declaration;
    unsigned flags = pugi::format_raw;
    if (hasDeclaration)
        flags |= pugi::format_no_declaration;
    doc.save(writer, "", flags, pugi::encoding_utf8);
    return writer.out;
}

// Ends an element's name in its tag.
bool isXmlNameEnd(char ch) { return isXmlSpace(ch) || ch == '/' || ch == '>'; }

// A start or end tag read whole, as it lies in the buffer read.
struct XmlTag {
    const char* d = nullptr;       // the buffer
    qsizetype at = 0, after = 0;   // its "<", and just past its ">"
    int depth = 0;                 // its element's, the root's 0; -1 for an end tag with no element open
    bool empty = false;            // a start tag written "<name/>"

    // Its element's name as the tag writes it.
    QByteArrayView name() const
    {
        const char* name = d + at + (d[at + 1] == '/' ? 2 : 1);
        qsizetype size = 0;
        while (!isXmlNameEnd(name[size]))
            ++size;
        return QByteArrayView(name, size);
    }
};

// The start and end tags of an XML text found as an XML reader finds them: markup is told from text,
// and comments, CDATA sections, processing instructions, a doctype and quoted attribute values are passed
// over whole, so that a tag inside them counts for nothing, and a tag may hold blanks before its ">". It
// reads a buffer that grows at its end and loses what lies before a cut, and looks at each byte once
// however the buffer is cut. Tags are only counted: whether they match is for the reader built on it to
// say. That reader derives from it and is handed each tag as it is read whole, by its startTagRead and
// endTagRead (const XmlTag&), which return false to stop the reading until read is called again. They
// are called as the reader's own members, not through a virtual call or a function object, so that the
// compiler builds them into the run over a sheet's tags, which a large sheet spends most of its scan in.
template <class Reader>
class XmlTagScanner {
public:
    // Reads on to the end of the bytes, or until the reader is told a tag it stops at.
    void read(const QByteArray& buffer)
    {
        const char* d = buffer.constData();
        const qsizetype n = buffer.size();
        stopped_ = false;
        while (pos_ < n && !stopped_) {
            switch (in_) {
            case In::Text:
                tags(d, n);
                break;
            case In::Markup:
                if (!classify(d, n))
                    return;
                break;
            case In::StartTag:
                startTag(d, n);
                break;
            case In::EndTag:
                if (reach(d, n, '>')) {
                    ++pos_;
                    in_ = In::Text;
                    ended(d);
                }
                break;
            case In::Passed:
                if (!markFound(d, n, close_))
                    return;
                in_ = In::Text;
                break;
            case In::Doctype:
                if (!doctype(d, n))
                    return;
                break;
            }
        }
    }
    // The first n bytes were taken off the buffer; none of the markup being read are.
    void shift(qsizetype n)
    {
        pos_ -= n;
        token_ -= n;
    }
    // The bytes read end between markup, none of it left open.
    bool betweenMarkup() const { return in_ == In::Text; }
    int depth() const { return depth_; }

private:
    // Passed: a comment, CDATA section or processing instruction, read to its closing mark.
    enum class In { Text, Markup, StartTag, EndTag, Passed, Doctype };
    static constexpr uchar kText = 1, kTag = 2, kEnd = 4;

    // The tag at token_, read to its ">" (pos_ just past it), handed to the reader.
    bool started(const char* d)
    {
        const bool empty = d[pos_ - 2] == '/';
        const bool more = static_cast<Reader*>(this)->startTagRead(XmlTag{d, token_, pos_, depth_, empty});
        if (!empty)
            ++depth_;
        stopped_ = !more;
        return more;
    }
    bool ended(const char* d)
    {
        const int depth = depth_ - 1;
        depth_ = std::max(depth, 0);
        const bool more = static_cast<Reader*>(this)->endTagRead(XmlTag{d, token_, pos_, depth, false});
        stopped_ = !more;
        return more;
    }

    // What the markup at token_ is; false until enough of it is read to tell.
    bool classify(const char* d, qsizetype n)
    {
        const qsizetype have = n - token_;
        if (have < 2)
            return false;
        const char second = d[token_ + 1];
        const auto opens = [&](const char* mark, qsizetype size) {
            const qsizetype k = std::min(have, size);
            return std::memcmp(d + token_, mark, size_t(k)) != 0 ? 0 : k == size ? 1 : -1;
        };
        const auto passed = [&](qsizetype open, const char* close) {
            in_ = In::Passed;
            pos_ = token_ + open;
            close_ = close;
        };
        if (second == '/') {
            in_ = In::EndTag;
            pos_ = token_ + 2;
        } else if (second == '?') {
            passed(2, "?>");
        } else if (second == '!') {
            const int comment = opens("<!--", 4), cdata = opens("<![CDATA[", 9);
            if (comment < 0 || cdata < 0)
                return false;
            if (comment > 0) {
                passed(4, "-->");
            } else if (cdata > 0) {
                passed(9, "]]>");
            } else {
                in_ = In::Doctype;
                pos_ = token_ + 2;
                groups_ = 1;
                quote_ = 0;
                inner_ = nullptr;
            }
        } else {
            in_ = In::StartTag;
            pos_ = token_ + 1;
            quote_ = 0;
        }
        return true;
    }

    // What a sheet is almost all made of, start and end tags with text between them, read in one run
    // of whole tags; it stops at other markup (in_ Markup), at a tag the buffer cuts, handed on to be
    // read step by step, and at a tag the reader stops at. The NUL a QByteArray always keeps past its
    // data stops every search at the buffer's end, so that a byte costs one look; a NUL within the data
    // is passed over as a byte.
    void tags(const char* d, qsizetype n)
    {
        // The bytes that end a stretch of text, of a start tag, of an end tag.
        static constexpr auto kStops = [] {
            std::array<uchar, 256> t{};
            t[0] = kText | kTag | kEnd;
            t[uchar('<')] = kText;
            t[uchar('>')] = kTag | kEnd;
            t[uchar('"')] = t[uchar('\'')] = kTag;
            return t;
        }();
        const auto upTo = [&](qsizetype at, uchar stop) {
            for (;;) {
                while (!(kStops[uchar(d[at])] & stop))
                    ++at;
                if (d[at] || at == n)
                    return at;
                ++at;
            }
        };
        while (pos_ < n) {
            pos_ = upTo(pos_, kText);
            if (pos_ == n)
                return;
            token_ = pos_;
            in_ = In::Markup;
            qsizetype at = pos_ + 1;
            if (d[at] == '/') {
                at = upTo(at, kEnd);
                if (at == n)
                    return;
                pos_ = at + 1;
                in_ = In::Text;
                if (!ended(d))
                    return;
            } else if (d[at] == '!' || d[at] == '?' || at == n) {
                return;
            } else {
                for (at = upTo(at, kTag); d[at] != '>'; at = upTo(at + 1, kTag)) {
                    if (at == n)
                        return;
                    const char quote = d[at];
                    while (d[++at] != quote)
                        if (at == n)
                            return;
                }
                pos_ = at + 1;
                in_ = In::Text;
                if (!started(d))
                    return;
            }
        }
    }

    // A start tag read on to its ">", past quoted values.
    void startTag(const char* d, qsizetype n)
    {
        while (pos_ < n) {
            if (quote_) {
                if (!reach(d, n, quote_))
                    return;
                ++pos_;
                quote_ = 0;
                continue;
            }
            const char ch = d[pos_++];
            if (ch == '"' || ch == '\'') {
                quote_ = ch;
            } else if (ch == '>') {
                in_ = In::Text;
                started(d);
                return;
            }
        }
    }

    // Moves to the next byte ch; false, at the buffer's end, when there is none.
    bool reach(const char* d, qsizetype n, char ch)
    {
        const void* at = std::memchr(d + pos_, ch, size_t(n - pos_));
        pos_ = at ? static_cast<const char*>(at) - d : n;
        return at != nullptr;
    }
    // Moves past the next mark; false, having looked at all but what may be the mark's start cut by the
    // buffer's end, when it is not read yet.
    bool markFound(const char* d, qsizetype n, const char* mark)
    {
        const qsizetype size = qsizetype(std::strlen(mark));
        const qsizetype at = QByteArrayView(d, n).indexOf(QByteArrayView(mark, size), pos_);
        if (at < 0) {
            pos_ = std::max(pos_, n - size + 1);
            return false;
        }
        pos_ = at + size;
        return true;
    }

    // Passes over a doctype, its declarations nested, past quoted strings, comments and processing
    // instructions; false until enough is read to go on.
    bool doctype(const char* d, qsizetype n)
    {
        while (pos_ < n) {
            if (inner_) {
                if (!markFound(d, n, inner_))
                    return false;
                inner_ = nullptr;
                continue;
            }
            const char ch = d[pos_];
            if (ch == '"' || ch == '\'') {
                const void* q = std::memchr(d + pos_ + 1, ch, size_t(n - pos_ - 1));
                if (!q)
                    return false;
                pos_ = static_cast<const char*>(q) - d + 1;
            } else if (ch == '<') {
                if (n - pos_ < 4)
                    return false;
                if (std::memcmp(d + pos_, "<!--", 4) == 0) {
                    inner_ = "-->";
                    pos_ += 4;
                } else if (d[pos_ + 1] == '?') {
                    inner_ = "?>";
                    pos_ += 2;
                } else {
                    ++groups_;
                    ++pos_;
                }
            } else {
                ++pos_;
                if (ch == '>' && --groups_ == 0) {
                    in_ = In::Text;
                    return true;
                }
            }
        }
        return true;
    }

    In in_ = In::Text;
    qsizetype pos_ = 0;    // the next byte to read
    qsizetype token_ = 0;  // where the markup being read starts
    int depth_ = 0;        // elements open
    bool stopped_ = false; // the reader stopped at the tag last read
    char quote_ = 0;       // inside a start tag's quoted value
    const char* close_ = nullptr;  // what ends the markup passed over
    int groups_ = 0;       // a doctype's declarations open
    const char* inner_ = nullptr;  // the mark that ends a comment or instruction inside a doctype
};

// An element of an XML text and where it lies: from its "<" to past its start tag's ">", and to past
// its end.
struct XmlSpan {
    QByteArray name;
    qsizetype start = 0, tagEnd = 0, end = 0;
    bool empty = false;  // written "<name/>"
};

// The root element of an XML text and its children, with where each lies, for a part changed in one
// place and kept to the byte elsewhere. False when the text is not XML as far as this reads it: markup
// left open at its end, a tag without a name, an end tag closing nothing, a second root.
bool topElements(const QByteArray& xml, XmlSpan* root, std::vector<XmlSpan>* children)
{
    struct Reader : XmlTagScanner<Reader> {
        XmlSpan* root = nullptr;
        std::vector<XmlSpan>* children = nullptr;
        bool rootSeen = false, sound = true;

        bool startTagRead(const XmlTag& t)
        {
            const QByteArrayView name = t.name();
            if (name.isEmpty() || (t.depth == 0 && rootSeen))
                return sound = false;
            if (t.depth > 1)
                return true;
            const XmlSpan e{name.toByteArray(), t.at, t.after, t.empty ? t.after : 0, t.empty};
            if (t.depth == 0) {
                rootSeen = true;
                *root = e;
            } else if (t.depth == 1) {
                children->push_back(e);
            }
            return true;
        }
        bool endTagRead(const XmlTag& t)
        {
            if (t.depth < 0)
                return sound = false;
            if (t.depth == 1)
                children->back().end = t.after;
            else if (t.depth == 0)
                root->end = t.after;
            return true;
        }
    } reader;
    reader.root = root;
    reader.children = children;
    reader.read(xml);
    return reader.sound && reader.betweenMarkup() && reader.rootSeen && reader.depth() == 0;
}

// Where the value of a start tag's attribute (by its local name) lies, between its quotes; false when
// the tag has none.
bool attributeValue(const QByteArray& xml, const XmlSpan& e, const char* local, qsizetype* from, qsizetype* to)
{
    const qsizetype end = e.tagEnd - (e.empty ? 2 : 1);
    for (qsizetype q = e.start + 1 + e.name.size(); q < end;) {
        while (q < end && isXmlSpace(xml[q]))
            ++q;
        const qsizetype nameStart = q;
        while (q < end && xml[q] != '=' && !isXmlSpace(xml[q]))
            ++q;
        const QByteArray name = xml.mid(nameStart, q - nameStart);
        while (q < end && xml[q] != '"' && xml[q] != '\'')
            ++q;
        if (q >= end)
            return false;
        const qsizetype valueEnd = xml.indexOf(xml[q], q + 1);
        if (valueEnd < 0 || valueEnd >= end)
            return false;
        if (std::strcmp(localName(name.constData()), local) == 0) {
            *from = q + 1;
            *to = valueEnd;
            return true;
        }
        q = valueEnd + 1;
    }
    return false;
}

// The workbook part with its formulas marked to be computed on opening: the mark set in its element, or
// the element added, and the rest of the part kept to the byte (a part written again through a tree
// loses its spacing, comments, quotes and character references). Nothing when the part is not XML.
std::optional<QByteArray> markedForRecalculation(const QByteArray& xml)
{
    XmlSpan root;
    std::vector<XmlSpan> children;
    if (!topElements(xml, &root, &children))
        return std::nullopt;
    const auto named = [](const XmlSpan& e, const char* local) { return std::strcmp(localName(e.name.constData()), local) == 0; };
    QByteArray out = xml;
    for (const XmlSpan& e : children) {
        if (!named(e, "calcPr"))
            continue;
        qsizetype from = 0, to = 0;
        if (!attributeValue(xml, e, "fullCalcOnLoad", &from, &to)) {
            out.insert(e.tagEnd - (e.empty ? 2 : 1), " fullCalcOnLoad=\"1\"");
        } else {
            const QByteArray value = xml.mid(from, to - from).trimmed();
            if (value != "1" && value != "true")
                out.replace(from, to - from, "1");
        }
        return out;
    }
    // Its place among the workbook's parts: after these, before the rest.
    qsizetype at = root.tagEnd;
    for (const XmlSpan& e : children)
        for (const char* name : {"fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets",
                                 "functionGroups", "externalReferences", "definedNames"})
            if (named(e, name))
                at = e.end;
    const char* colon = std::strchr(root.name.constData(), ':');
    const QByteArray prefix = colon ? root.name.left(colon - root.name.constData() + 1) : QByteArray();
    const QByteArray mark = "<" + prefix + "calcPr fullCalcOnLoad=\"1\"/>";
    if (root.empty)
        out.replace(root.tagEnd - 2, 2, ">" + mark + "</" + root.name + ">");
    else
        out.insert(at, mark);
    return out;
}

const char* const kNewContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";
const char* const kNewRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";
const char* const kNewWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<bookViews><workbookView activeTab="0"/></bookViews>)"
    R"(<sheets><sheet name="Foglio1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char* const kNewWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";
const char* const kNewStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";
const char* const kNewSheet =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<dimension ref="A1"/><sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/>)"
    R"(<sheetData/></worksheet>)";

}  // namespace

struct SheetData {
    QString name;
    QString part;  // the worksheet's entry in the package; empty for sheets read from .xls or text
    bool loaded = false;
    bool dirty = false;
    qint64 partBytes = 0;   // size of the worksheet XML as loaded
    quint64 loadedAt = 0;   // when it was last loaded, for keeping the most recent ones
    int lastRow = 0, lastCol = 0;
    bool boundsKnown = true;
    // Rows in rising order, each given once, its cells in rising order: what most writers make. A
    // sheet that is not is written back in order, one copy of each row and cell.
    bool ordered = true;
    bool hasFormulas = false;

    // Where the cells come from: a worksheet's XML, kept as read (a save writes it back with the
    // changed cells put in), with its rows by number; or text. A row's cells are made from them when
    // the row is asked for, and kept until another row is.
    pugi::xml_document doc;
    QByteArray prefix;  // namespace prefix of the worksheet's elements ("x:" or empty)
    std::vector<std::pair<int, pugi::xml_node>> rows;  // by row number
    std::unique_ptr<TextRows> textRows;                 // a sheet read from text, until it is changed or saved
    int rowMade = 0;
    std::vector<std::pair<int, CellData>> rowCells;     // the cells of row rowMade by column, styled empty ones too

    // The cells set since (and every cell of an .xls): these stand over the ones read. An emptied cell
    // stays, empty. They come from a pool of their own: one allocation for many cells, all given back
    // at once.
    std::pmr::unsynchronized_pool_resource cellPool;
    std::pmr::unordered_map<quint64, CellData> cells{&cellPool};
    std::vector<quint64> changed;  // their keys, each once
};

struct WorkbookData {
    QString path;
    bool readOnly = false;
    bool date1904 = false;
    int activeSheet = 0;
    ZipReader zip;                     // the package as opened (empty for a new workbook)
    std::map<QString, QByteArray> newParts;  // parts of a new workbook, not in zip
    QString workbookPart, workbookRelsPart, contentTypesPart = QStringLiteral("[Content_Types].xml");
    QString calcChainPart;
    bool formulaRemoved = false;
    std::vector<QString> sharedStrings;
    bool sharedStringsBroken = false;
    std::vector<QString> styleFormats;  // number format code per cell style
    std::vector<bool> dateStyles;
    std::vector<int> styleFormatIds;    // number format id per cell style
    QString stylesPart;
    std::vector<std::unique_ptr<SheetData>> sheets;
    // Worksheets read from the package stay loaded while together they hold no more than this many bytes
    // of XML; beyond it, unchanged ones are let go (oldest first) and read again when asked for.
    qint64 keepLoadedBytes = 32 * 1024 * 1024;
    quint64 loads = 0;

    std::optional<QByteArray> part(const QString& name) const
    {
        const auto it = newParts.find(name);
        if (it != newParts.end())
            return it->second;
        return zip.read(name);
    }
    bool loadSheet(SheetData& s);
    CellData cellOf(const pugi::xml_node& c) const;
    void makeRow(SheetData& s, int row);
    // The cell as read from the sheet's XML or text, styled empty ones too; nullptr when there is none.
    const CellData* readCell(SheetData& s, int row, int col);
    // The cell as it stands (a changed one first), styled empty ones too.
    const CellData* cell(SheetData& s, int row, int col)
    {
        if (!s.cells.empty()) {
            const auto it = s.cells.find(cellKey(row, col));
            if (it != s.cells.end())
                return &it->second;
        }
        return readCell(s, row, col);
    }
    // The cell when it holds a value.
    const CellData* find(SheetData& s, int row, int col)
    {
        const CellData* c = cell(s, row, col);
        return c && c->value.isValid() ? c : nullptr;
    }
    // Every cell that holds a value, in no set order.
    void forEachValue(SheetData& s, const std::function<void(quint64, const CellData&)>& visit);
    // How far the values of a sheet read from XML reach, when a cell given again may have emptied a place.
    void findBounds(SheetData& s);
    bool canRelease(const SheetData& s) const
    {
        return s.loaded && !s.dirty && !s.part.isEmpty() && !newParts.count(s.part);
    }
    void release(SheetData& s);
    void keepWithinBudget(const SheetData& justLoaded);
    int shortDateStyle();
};

namespace {

void noteBounds(SheetData& s, int row, int col)
{
    if (row > s.lastRow)
        s.lastRow = row;
    if (col > s.lastCol)
        s.lastCol = col;
}

}  // namespace

void WorkbookData::release(SheetData& s)
{
    s.doc.reset();
    std::vector<std::pair<int, pugi::xml_node>>().swap(s.rows);
    std::vector<std::pair<int, CellData>>().swap(s.rowCells);
    s.rowMade = 0;
    {
        std::pmr::unordered_map<quint64, CellData> none(&s.cellPool);
        s.cells.swap(none);
    }
    s.cellPool.release();
    std::vector<quint64>().swap(s.changed);
    s.lastRow = s.lastCol = 0;
    s.boundsKnown = true;
    s.loaded = false;
}

void WorkbookData::keepWithinBudget(const SheetData& justLoaded)
{
    qint64 kept = 0;
    std::vector<SheetData*> releasable;
    for (auto& sheet : sheets) {
        if (!sheet->loaded)
            continue;
        kept += sheet->partBytes;
        if (sheet.get() != &justLoaded && canRelease(*sheet))
            releasable.push_back(sheet.get());
    }
    std::sort(releasable.begin(), releasable.end(), [](const SheetData* a, const SheetData* b) { return a->loadedAt < b->loadedAt; });
    for (SheetData* sheet : releasable) {
        if (kept <= keepLoadedBytes)
            break;
        kept -= sheet->partBytes;
        release(*sheet);
    }
}

bool WorkbookData::loadSheet(SheetData& s)
{
    if (s.loaded)
        return true;
    s.loaded = true;
    s.loadedAt = ++loads;
    // The worksheet is unpacked into a buffer the tree then owns and is parsed in place: no copy of it.
    size_t size = 0;
    char* buffer = nullptr;
    const auto made = newParts.find(s.part);
    if (made != newParts.end()) {
        size = size_t(made->second.size());
        buffer = static_cast<char*>(pugi::get_memory_allocation_function()(std::max<size_t>(size, 1)));
        if (buffer)
            std::memcpy(buffer, made->second.constData(), size);
    } else {
        buffer = zip.readForParser(s.part, &size);
    }
    if (!buffer || !s.doc.load_buffer_inplace_own(buffer, size, kParseFlags, pugi::encoding_utf8))
        return false;
    s.partBytes = qint64(size);
    pugi::xml_node root = s.doc.document_element();
    if (const char* colon = std::strchr(root.name(), ':'))
        s.prefix = QByteArray(root.name(), int(colon - root.name()) + 1);
    // The rows are found and every cell is checked now; what a cell holds is read when its row is.
    pugi::xml_node sheetData = child(root, "sheetData");
    int rowNumber = 0;
    bool inOrder = true;
    s.ordered = true;
    s.hasFormulas = false;
    QByteArray textBuffer;
    for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
        if (!isNamed(row, "row"))
            continue;
        const pugi::xml_attribute rAttr = row.attribute("r");
        rowNumber = rAttr ? rAttr.as_int() : rowNumber + 1;
        if (rowNumber < 1 || rowNumber > kMaxRows)
            continue;
        if (!s.rows.empty() && s.rows.back().first >= rowNumber) {
            s.ordered = false;
            inOrder = inOrder && s.rows.back().first == rowNumber;
        }
        s.rows.emplace_back(rowNumber, row);
        bool broken = false;
        int colNumber = 0;
        forEachCellOf(row, [&](const pugi::xml_node& c, int col) {
            if (col <= colNumber)
                s.ordered = false;
            colNumber = col;
            const CellParts parts = partsOf(c);
            if (parts.f)
                s.hasFormulas = true;
            if (cellHolds(parts, sharedStrings.size(), textBuffer, &broken))
                noteBounds(s, rowNumber, col);
        });
        if (broken) {
            sharedStringsBroken = true;
            return false;
        }
    }
    if (!inOrder)
        std::stable_sort(s.rows.begin(), s.rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A cell given again may empty the one before it: how far the values reach is found from the
    // cells that count.
    if (!s.ordered)
        s.boundsKnown = false;
    keepWithinBudget(s);
    return true;
}

CellData WorkbookData::cellOf(const pugi::xml_node& c) const
{
    const CellParts parts = partsOf(c);
    const pugi::xml_node v = parts.v;
    const char* type = parts.type;
    CellData cell;
    cell.style = parts.style;
    QByteArray buffer;
    const char* vText = v ? textOf(v, buffer) : "";
    if (std::strcmp(type, "s") == 0) {
        const long idx = sharedIndex(parts, buffer);
        if (idx >= 0 && size_t(idx) < sharedStrings.size())
            cell.value = sharedStrings[size_t(idx)];
    } else if (std::strcmp(type, "inlineStr") == 0) {
        if (parts.is)
            cell.value = richText(parts.is);
    } else if (std::strcmp(type, "str") == 0 || std::strcmp(type, "e") == 0) {
        if (v)
            cell.value = decodeEscapes(QString::fromUtf8(vText));
    } else if (std::strcmp(type, "b") == 0) {
        if (v)
            cell.value = std::strcmp(vText, "1") == 0 || std::strcmp(vText, "true") == 0;
    } else if (std::strcmp(type, "d") == 0) {
        if (v) {
            const QDateTime dt = QDateTime::fromString(QString::fromUtf8(vText), Qt::ISODate);
            if (dt.isValid()) {
                const double day = serialFromDate(dt.date(), date1904);
                cell.value = day + dt.time().msecsSinceStartOfDay() / 86400000.0;
                cell.date = true;
            } else {
                cell.value = QString::fromUtf8(vText);
            }
        }
    } else if (v) {
        bool ok = false;
        const double d = parseNumber(vText, &ok);
        if (ok) {
            cell.value = d;
            cell.date = cell.style >= 0 && size_t(cell.style) < dateStyles.size() && dateStyles[size_t(cell.style)];
        } else {
            // A number no cell can hold ("1e9999", "inf") is handed on as written, for a reader to
            // refuse, rather than read as an empty cell and its row passed over.
            const QString written = QString::fromUtf8(vText).trimmed();
            if (!written.isEmpty())
                cell.value = written;
        }
    }
    return cell;
}

void WorkbookData::makeRow(SheetData& s, int row)
{
    if (s.rowMade == row)
        return;
    s.rowMade = row;
    if (s.textRows) {
        textRowCells(*s.textRows, row, s.rowCells);
        return;
    }
    s.rowCells.clear();
    bool inOrder = true;
    auto it = std::lower_bound(s.rows.begin(), s.rows.end(), row, [](const auto& e, int r) { return e.first < r; });
    for (; it != s.rows.end() && it->first == row; ++it) {
        forEachCellOf(it->second, [&](const pugi::xml_node& c, int col) {
            CellData cell = cellOf(c);
            // An empty cell is passed over, unless the sheet may give its place again: there the
            // later copy counts, empty or not.
            if (!cell.value.isValid() && cell.style <= 0 && s.ordered)
                return;
            if (!s.rowCells.empty() && s.rowCells.back().first >= col)
                inOrder = false;
            s.rowCells.emplace_back(col, std::move(cell));
        });
    }
    if (!inOrder)
        laterOfEachColumn(s.rowCells);
}

const CellData* WorkbookData::readCell(SheetData& s, int row, int col)
{
    if (s.rows.empty() && !s.textRows)
        return nullptr;
    makeRow(s, row);
    // Of two cells at one place, the later one counts.
    auto it = std::upper_bound(s.rowCells.begin(), s.rowCells.end(), col, [](int c, const auto& e) { return c < e.first; });
    if (it == s.rowCells.begin())
        return nullptr;
    --it;
    return it->first == col ? &it->second : nullptr;
}

void WorkbookData::findBounds(SheetData& s)
{
    if (s.boundsKnown)
        return;
    s.lastRow = s.lastCol = 0;
    forEachValue(s, [&s](quint64 key, const CellData&) { noteBounds(s, int(key >> 16), int(key & 0xFFFF)); });
    s.boundsKnown = true;
}

void WorkbookData::forEachValue(SheetData& s, const std::function<void(quint64, const CellData&)>& visit)
{
    const auto fromRow = [&](int row) {
        makeRow(s, row);
        for (size_t i = 0; i < s.rowCells.size(); ++i) {
            const auto& [col, cell] = s.rowCells[i];
            const quint64 key = cellKey(row, col);
            const bool later = i + 1 < s.rowCells.size() && s.rowCells[i + 1].first == col;
            if (cell.value.isValid() && !later && !s.cells.count(key))
                visit(key, cell);
        }
    };
    if (s.textRows) {
        for (int row = 1; row <= int(s.textRows->starts.size()); ++row)
            fromRow(row);
    }
    for (size_t i = 0; i < s.rows.size(); ++i)
        if (i == 0 || s.rows[i].first != s.rows[i - 1].first)
            fromRow(s.rows[i].first);
    for (const auto& [key, cell] : s.cells)
        if (cell.value.isValid())
            visit(key, cell);
}

// ---- Sheet ----

SheetData& Sheet::data() const
{
    SheetData& s = *book_->sheets[size_t(index_)];
    if (!s.loaded)
        book_->loadSheet(s);
    return s;
}

QString Sheet::name() const { return book_->sheets[size_t(index_)]->name; }

QVariant Sheet::value(int row, int col) const
{
    const CellData* c = book_->find(data(), row, col);
    return c ? c->value : QVariant();
}

bool Sheet::isDate(int row, int col) const
{
    const CellData* c = book_->find(data(), row, col);
    return c && c->date && c->value.typeId() == QMetaType::Double;
}

namespace {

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


}  // namespace

QString Sheet::text(int row, int col) const
{
    const CellData* c = book_->find(data(), row, col);
    return c ? shownText(book_, *c) : QString();
}

bool Sheet::cell(int row, int col, QVariant* value, QString* text, bool* date) const
{
    const CellData* c = book_->find(data(), row, col);
    if (!c)
        return false;
    *value = c->value;
    *text = shownText(book_, *c);
    *date = c->date && c->value.typeId() == QMetaType::Double;
    return true;
}

void Sheet::takeTextRows()
{
    SheetData& s = data();
    if (!s.textRows)
        return;
    const std::unique_ptr<TextRows> rows = std::move(s.textRows);
    s.rowMade = 0;
    s.rowCells.clear();
    std::vector<std::pair<int, CellData>> cells;
    for (int r = 1; r <= rows->lastRow; ++r) {
        textRowCells(*rows, r, cells);
        for (const auto& [c, cell] : cells)
            setValue(r, c, cell.value);
    }
}

int Sheet::lastRow() const
{
    SheetData& s = data();
    if (s.textRows)
        return s.textRows->lastRow;
    book_->findBounds(s);
    return s.lastRow;
}

int Sheet::lastColumn() const
{
    lastRow();
    const SheetData& s = *book_->sheets[size_t(index_)];
    return s.textRows ? s.textRows->lastCol : s.lastCol;
}

namespace {
bool loadXml(pugi::xml_document& doc, const std::optional<QByteArray>& bytes);
}

// The cell style of the short date format (built-in 14, the user's short date), added to the
// workbook's styles when it has none; -1 when the workbook has no styles to add it to.
int WorkbookData::shortDateStyle()
{
    for (size_t i = 0; i < styleFormatIds.size(); ++i)
        if (styleFormatIds[i] == 14)
            return int(i);
    pugi::xml_document doc;
    if (stylesPart.isEmpty() || !loadXml(doc, part(stylesPart)))
        return -1;
    pugi::xml_node xfs = child(doc.document_element(), "cellXfs");
    pugi::xml_node first = child(xfs, "xf");
    if (!first)
        return -1;
    pugi::xml_node xf = xfs.append_copy(first);
    xf.remove_attribute("numFmtId");
    xf.remove_attribute("applyNumberFormat");
    xf.append_attribute("numFmtId") = 14;
    xf.append_attribute("applyNumberFormat") = 1;
    int count = 0;
    for (pugi::xml_node n = child(xfs, "xf"); n; n = n.next_sibling())
        if (isNamed(n, "xf"))
            ++count;
    xfs.remove_attribute("count");
    xfs.append_attribute("count") = count;
    newParts[stylesPart] = saveXml(doc);
    styleFormats.push_back(builtinFormat(14));
    dateStyles.push_back(true);
    styleFormatIds.push_back(14);
    return count - 1;
}

bool Sheet::setValue(int row, int col, const QVariant& value)
{
    if (book_->readOnly || row < 1 || row > kMaxRows || col < 1 || col > kMaxCols)
        return false;
    // No spreadsheet program reads "inf" or "nan" as a number: such a value is never written.
    if ((value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) && !std::isfinite(value.toDouble()))
        return false;
    takeTextRows();
    SheetData& s = data();
    // The cell keeps its style; the worksheet's XML takes the new value when the workbook is saved.
    const quint64 key = cellKey(row, col);
    auto it = s.cells.find(key);
    if (it == s.cells.end()) {
        CellData fresh;
        if (const CellData* was = book_->readCell(s, row, col))
            fresh.style = was->style;
        it = s.cells.emplace(key, std::move(fresh)).first;
        s.changed.push_back(key);
    }
    CellData& cell = it->second;
    cell.date = false;
    const auto dateStyled = [&] { return cell.style >= 0 && size_t(cell.style) < book_->dateStyles.size() && book_->dateStyles[size_t(cell.style)]; };
    const int type = value.typeId();
    if (!value.isValid() || value.isNull() || (type == QMetaType::QString && value.toString().isEmpty())) {
        cell.value = QVariant();
    } else if (type == QMetaType::Bool) {
        cell.value = value.toBool();
    } else if (type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
               || type == QMetaType::ULongLong || type == QMetaType::Double || type == QMetaType::Float
               || type == QMetaType::Short || type == QMetaType::UShort || type == QMetaType::Long
               || type == QMetaType::ULong || type == QMetaType::QDate) {
        // A date without a date format would show as its serial number in a spreadsheet program.
        if (type == QMetaType::QDate && !dateStyled()) {
            const int style = book_->shortDateStyle();
            if (style > 0)
                cell.style = style;
        }
        cell.value = type == QMetaType::QDate ? serialFromDate(value.toDate(), book_->date1904) : value.toDouble();
        cell.date = type == QMetaType::QDate || dateStyled();
    } else {
        cell.value = value.toString();
    }
    if (cell.value.isValid())
        noteBounds(s, row, col);
    else if (row >= s.lastRow || col >= s.lastCol)
        s.boundsKnown = false;
    s.dirty = true;
    return true;
}

namespace {

// ---- writing a worksheet ----

void appendEscaped(QByteArray& out, const char* text, bool attribute)
{
    for (const char* p = text; *p; ++p) {
        const char ch = *p;
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (attribute)
                out += "&quot;";
            else
                out += ch;
            break;
        default:
            if (attribute && uchar(ch) < 0x20)
                out += "&#" + QByteArray::number(int(uchar(ch))) + ';';
            else
                out += ch;
        }
    }
}

// pugixml's writer into a byte array, for the parts of a worksheet that are written as they were read.
struct ByteWriter : pugi::xml_writer {
    explicit ByteWriter(QByteArray& target) : out(target) {}
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
    QByteArray& out;
};

// One part of a cell reference as a formula writes it: "$B$3", "B3", a whole column "B" or a whole
// row "3", each part fixed by a "$" or relative.
struct RefWord {
    int col = 0, row = 0;  // 0: the part is not given
    bool colFixed = false, rowFixed = false;
};

bool readRefWord(const char* p, const char* end, RefWord* ref)
{
    RefWord w;
    if (p < end && *p == '$') {
        w.colFixed = true;
        ++p;
    }
    const char* letters = p;
    while (p < end && p - letters < 4 && std::isalpha(uchar(*p))) {
        w.col = w.col * 26 + (std::toupper(uchar(*p)) - 'A' + 1);
        ++p;
    }
    if (p - letters > 3 || w.col > kMaxCols)
        return false;
    if (p == letters && w.colFixed) {
        // "$3": the "$" was the row's
        w.colFixed = false;
        w.rowFixed = true;
    } else if (p < end && *p == '$') {
        if (p == letters)
            return false;
        w.rowFixed = true;
        ++p;
    }
    const char* digits = p;
    while (p < end && std::isdigit(uchar(*p)) && p - digits < 8)
        w.row = w.row * 10 + (*p++ - '0');
    if (p != end || w.row > kMaxRows || (p == digits && (w.rowFixed || w.col == 0)) || (p > digits && w.row == 0))
        return false;
    if (p == letters)
        return false;
    *ref = w;
    return true;
}

// The text of a reference part moved by rows and cols; false when it falls off the sheet.
bool appendMovedRef(QByteArray& out, RefWord w, int rows, int cols)
{
    if (w.col && !w.colFixed)
        w.col += cols;
    if (w.row && !w.rowFixed)
        w.row += rows;
    if ((w.col && (w.col < 1 || w.col > kMaxCols)) || (w.row && (w.row < 1 || w.row > kMaxRows)))
        return false;
    if (w.col) {
        if (w.colFixed)
            out += '$';
        out += columnName(w.col).toLatin1();
    }
    if (w.row) {
        if (w.rowFixed)
            out += '$';
        out += QByteArray::number(w.row);
    }
    return true;
}

// A formula copied to a cell rows down and cols across, as a spreadsheet program copies one: relative
// references move with it, "$" parts stay, one that falls off the sheet becomes #REF!. Texts, quoted
// sheet names, bracketed parts (tables, other workbooks), names and function names are left as they are.
QByteArray movedFormula(const QByteArray& formula, int rows, int cols)
{
    const char* p = formula.constData();
    const char* const end = p + formula.size();
    const auto wordChar = [](char ch) {
        return std::isalnum(uchar(ch)) || ch == '_' || ch == '.' || ch == '$' || ch == '\\' || ch == '?' || uchar(ch) >= 0x80;
    };
    const auto wordEnd = [&](const char* from) {
        while (from < end && wordChar(*from))
            ++from;
        return from;
    };
    QByteArray out;
    out.reserve(formula.size() + 8);
    while (p < end) {
        const char ch = *p;
        if (ch == '"' || ch == '\'') {
            // A doubled quote stands for the quote itself.
            const char* q = p + 1;
            while (q < end && !(*q == ch && (q + 1 == end || q[1] != ch)))
                q += *q == ch ? 2 : 1;
            q = std::min(q + 1, end);
            out.append(p, q - p);
            p = q;
            continue;
        }
        if (ch == '[') {
            int depth = 0;
            const char* q = p;
            for (; q < end; ++q) {
                if (*q == '\'' && q + 1 < end)
                    ++q;  // a quote makes the next bracket part of a column's name
                else if (*q == '[')
                    ++depth;
                else if (*q == ']' && --depth == 0)
                    break;
            }
            q = std::min(q + 1, end);
            out.append(p, q - p);
            p = q;
            continue;
        }
        if (!wordChar(ch)) {
            out += ch;
            ++p;
            continue;
        }
        const char* q = wordEnd(p);
        const char next = q < end ? *q : 0;
        RefWord first;
        // A function's name, a sheet's or a table's is no reference, nor is a number.
        if (next == '(' || next == '!' || next == '[' || !readRefWord(p, q, &first)) {
            out.append(p, q - p);
            p = q;
            continue;
        }
        if (!first.col || !first.row) {
            // A whole column or row is one only as a range: "B:D", "$3:5".
            RefWord second;
            const char* secondEnd = next == ':' ? wordEnd(q + 1) : q;
            if (next != ':' || !readRefWord(q + 1, secondEnd, &second) || bool(second.col) != bool(first.col)
                || bool(second.row) != bool(first.row)) {
                out.append(p, q - p);
                p = q;
                continue;
            }
            QByteArray range;
            bool onSheet = appendMovedRef(range, first, rows, cols);
            range += ':';
            onSheet = appendMovedRef(range, second, rows, cols) && onSheet;
            out += onSheet ? range : QByteArray("#REF!");
            p = secondEnd;
            continue;
        }
        if (!appendMovedRef(out, first, rows, cols))
            out += "#REF!";
        p = q;
    }
    return out;
}

// A worksheet's XML as read, with its changed cells put in place: rows and cells that did not change
// are written as they were, a changed cell keeps its other attributes and extensions, and new rows and
// cells go where their numbers put them. The cells' values never pass through the XML tree.
class SheetWriter {
public:
    SheetWriter(SheetData& sheet, QByteArray& out) : s_(sheet), out_(out), writer_(out)
    {
        keys_ = s_.changed;
        if (s_.hasFormulas)
            expandSharedFormulas();
        std::sort(keys_.begin(), keys_.end());
    }
    // True when a changed cell had a formula (the calculation chain no longer holds).
    bool formulaRemoved() const { return formulaRemoved_; }

    void write()
    {
        pugi::xml_node root = s_.doc.document_element();
        if (!child(root, "sheetData") && !keys_.empty()) {
            // A worksheet always has sheetData; one without it gets it before anything that must follow.
            pugi::xml_node after;
            for (const char* name : {"sheetFormatPr", "cols", "sheetViews", "dimension", "sheetPr"})
                if ((after = child(root, name)))
                    break;
            const QByteArray name = s_.prefix + "sheetData";
            after ? root.insert_child_after(name.constData(), after) : root.prepend_child(name.constData());
        }
        if (s_.doc.first_child().type() != pugi::node_declaration)
            out_ += "<?xml version=\"1.0\"?>";
        for (pugi::xml_node n = s_.doc.first_child(); n; n = n.next_sibling()) {
            if (n != root) {
                n.print(writer_, "", pugi::format_raw);
                continue;
            }
            openTag(n);
            if (!n.first_child()) {
                out_ += "/>";
                continue;
            }
            out_ += '>';
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
                if (c.type() == pugi::node_element && isNamed(c, "sheetData"))
                    sheetData(c);
                else
                    c.print(writer_, "", pugi::format_raw);
            }
            closeTag(n);
        }
    }

private:
    void openTag(const pugi::xml_node& n, const char* skip = nullptr)
    {
        out_ += '<';
        out_ += n.name();
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            if (!skip || std::strcmp(a.name(), skip) != 0)
                attribute(a.name(), a.value());
    }
    void closeTag(const pugi::xml_node& n)
    {
        out_ += "</";
        out_ += n.name();
        out_ += '>';
    }
    void attribute(const char* name, const char* value)
    {
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        appendEscaped(out_, value, true);
        out_ += '"';
    }
    void element(const char* local) { out_.append(s_.prefix).append(local); }
    int pendingRow() const { return next_ < keys_.size() ? int(keys_[next_] >> 16) : std::numeric_limits<int>::max(); }
    int pendingColumn(int row) const
    {
        return next_ < keys_.size() && int(keys_[next_] >> 16) == row ? int(keys_[next_] & 0xFFFF) : std::numeric_limits<int>::max();
    }

    // The last copy of a cell in the XML, the one a reader takes; null when there is none.
    pugi::xml_node cellNode(int row, int col) const
    {
        pugi::xml_node found;
        auto it = std::lower_bound(s_.rows.begin(), s_.rows.end(), row, [](const auto& e, int r) { return e.first < r; });
        for (; it != s_.rows.end() && it->first == row; ++it)
            forEachCellOf(it->second, [&](const pugi::xml_node& c, int col2) {
                if (col2 == col)
                    found = c;
            });
        return found;
    }

    // A shared formula's text is written in its first cell only, the others naming it by number: once
    // that cell is overwritten, every other cell of it gets the formula as its own, moved to where the
    // cell is, or it would be left without one.
    void expandSharedFormulas()
    {
        struct Shared {
            int row, col;  // of the cell that holds the text
            int top, left, bottom, right;
            QByteArray text;
        };
        std::map<QByteArray, Shared> shared;  // by its number
        QByteArray buffer;
        for (const quint64 key : s_.changed) {
            const int row = int(key >> 16), col = int(key & 0xFFFF);
            const pugi::xml_node f = child(cellNode(row, col), "f");
            const pugi::xml_attribute si = f.attribute("si"), ref = f.attribute("ref");
            if (!f || std::strcmp(f.attribute("t").value(), "shared") != 0 || !si || !ref)
                continue;
            Shared sh{row, col, 0, 0, 0, 0, textOf(f, buffer)};
            const QByteArray range = ref.value();
            const qsizetype colon = range.indexOf(':');
            const QByteArray first = colon < 0 ? range : range.left(colon), second = colon < 0 ? range : range.mid(colon + 1);
            if (sh.text.trimmed().isEmpty() || !parseRef(first.constData(), &sh.top, &sh.left)
                || !parseRef(second.constData(), &sh.bottom, &sh.right))
                continue;
            shared.insert_or_assign(QByteArray(si.value()), std::move(sh));
        }
        for (const auto& [number, sh] : shared) {
            auto it = std::lower_bound(s_.rows.begin(), s_.rows.end(), sh.top, [](const auto& e, int r) { return e.first < r; });
            for (; it != s_.rows.end() && it->first <= sh.bottom; ++it) {
                const int row = it->first;
                forEachCellOf(it->second, [&](const pugi::xml_node& c, int col) {
                    const quint64 key = cellKey(row, col);
                    const pugi::xml_node f = child(c, "f");
                    if (col < sh.left || col > sh.right || s_.cells.count(key) || !f || f.attribute("ref")
                        || std::strcmp(f.attribute("t").value(), "shared") != 0 || number != f.attribute("si").value())
                        return;
                    if (formulas_.insert_or_assign(key, movedFormula(sh.text, row - sh.row, col - sh.col)).second)
                        keys_.push_back(key);
                });
            }
        }
    }

    // A cell that did not change, with its formula as its own when the cell that held it shared is
    // overwritten. One without its reference gets it, unless it is known to follow the cell written
    // before it: readers place it after that cell, which may not be the one it followed.
    void copyCell(const pugi::xml_node& c, quint64 key, bool followsWritten = false)
    {
        const auto formula = formulas_.empty() ? formulas_.end() : formulas_.find(key);
        const bool toNumber = !c.attribute("r") && !followsWritten;
        if (!toNumber && formula == formulas_.end()) {
            c.print(writer_, "", pugi::format_raw);
            return;
        }
        out_ += '<';
        out_ += c.name();
        if (toNumber) {
            out_ += " r=\"";
            appendRef(int(key >> 16), int(key & 0xFFFF));
            out_ += '"';
        }
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute())
            attribute(a.name(), a.value());
        if (!c.first_child() && !*c.value()) {
            out_ += "/>";
            return;
        }
        out_ += '>';
        appendEscaped(out_, c.value(), false);
        for (pugi::xml_node k = c.first_child(); k; k = k.next_sibling()) {
            if (formula == formulas_.end() || k.type() != pugi::node_element || !isNamed(k, "f")
                || std::strcmp(k.attribute("t").value(), "shared") != 0) {
                k.print(writer_, "", pugi::format_raw);
                continue;
            }
            out_ += '<';
            out_ += k.name();
            for (pugi::xml_attribute a = k.first_attribute(); a; a = a.next_attribute())
                if (std::strcmp(a.name(), "t") != 0 && std::strcmp(a.name(), "si") != 0 && std::strcmp(a.name(), "ref") != 0)
                    attribute(a.name(), a.value());
            out_ += '>';
            appendEscaped(out_, formula->second.constData(), false);
            closeTag(k);
        }
        closeTag(c);
    }

    // The cell at key: changed, or one whose formula is rewritten. False when nothing is written.
    bool cellAt(const pugi::xml_node& old, quint64 key)
    {
        const auto changed = s_.cells.find(key);
        if (changed != s_.cells.end())
            return changedCell(old, key, changed->second);
        if (old)
            copyCell(old, key);
        return bool(old);
    }

    void sheetData(const pugi::xml_node& data)
    {
        if (!s_.ordered) {
            sortedSheetData(data);
            return;
        }
        openTag(data);
        if (!data.first_child() && keys_.empty()) {
            out_ += "/>";
            return;
        }
        out_ += '>';
        int rowNumber = 0;
        for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
            if (row.type() != pugi::node_element || !isNamed(row, "row")) {
                row.print(writer_, "", pugi::format_raw);
                continue;
            }
            const pugi::xml_attribute rAttr = row.attribute("r");
            rowNumber = rAttr ? rAttr.as_int() : rowNumber + 1;
            while (pendingRow() < rowNumber)
                newRow(pendingRow());
            if (pendingRow() == rowNumber)
                changedRow(row, rowNumber, !rAttr);
            else
                row.print(writer_, "", pugi::format_raw);
        }
        while (pendingRow() != std::numeric_limits<int>::max())
            newRow(pendingRow());
        closeTag(data);
    }

    // A sheet whose rows or cells come out of order or twice: readers take the later copy of a row's
    // cell, and a changed cell written in place of the first copy would not be read. The sheet is
    // written as readers see it: rows in order, one copy of each row and cell. Rows and cells whose
    // number no reader can place go.
    void sortedSheetData(const pugi::xml_node& data)
    {
        openTag(data);
        out_ += '>';
        const auto& rows = s_.rows;
        size_t i = 0;
        for (;;) {
            const int number = i < rows.size() ? rows[i].first : std::numeric_limits<int>::max();
            if (pendingRow() < number) {
                newRow(pendingRow());
                continue;
            }
            if (i == rows.size())
                break;
            size_t j = i + 1;
            while (j < rows.size() && rows[j].first == number)
                ++j;
            mergedRow(i, j);
            i = j;
        }
        for (pugi::xml_node n = data.first_child(); n; n = n.next_sibling())
            if (n.type() != pugi::node_element || !isNamed(n, "row"))
                n.print(writer_, "", pugi::format_raw);
        closeTag(data);
    }

    // The copies rows[from, to) of one row as one row: the attributes and extensions of the last copy,
    // the cells of all, the later copy of a cell counting.
    void mergedRow(size_t from, size_t to)
    {
        const int number = s_.rows[from].first;
        const pugi::xml_node last = s_.rows[to - 1].second;
        std::vector<std::pair<int, pugi::xml_node>> cells;
        bool inOrder = true;
        for (size_t k = from; k < to; ++k)
            forEachCellOf(s_.rows[k].second, [&](const pugi::xml_node& c, int col) {
                if (!cells.empty() && cells.back().first >= col)
                    inOrder = false;
                cells.emplace_back(col, c);
            });
        if (to - from == 1 && inOrder && last.attribute("r") && pendingRow() != number) {
            last.print(writer_, "", pugi::format_raw);
            return;
        }
        std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        openTag(last, "spans");
        if (!last.attribute("r"))
            attribute("r", QByteArray::number(number).constData());
        out_ += '>';
        for (size_t k = 0; k < cells.size(); ++k) {
            const auto& [col, c] = cells[k];
            if (k + 1 < cells.size() && cells[k + 1].first == col) {
                if (child(c, "f"))
                    formulaRemoved_ = true;
                continue;
            }
            while (pendingColumn(number) < col)
                cellAt(pugi::xml_node(), keys_[next_++]);
            if (pendingColumn(number) == col)
                cellAt(c, keys_[next_++]);
            else
                copyCell(c, cellKey(number, col));
        }
        while (pendingColumn(number) != std::numeric_limits<int>::max())
            cellAt(pugi::xml_node(), keys_[next_++]);
        for (pugi::xml_node k = last.first_child(); k; k = k.next_sibling())
            if (k.type() != pugi::node_element || !isNamed(k, "c"))
                k.print(writer_, "", pugi::format_raw);
        closeTag(last);
    }

    void newRow(int row)
    {
        const qsizetype start = out_.size();
        out_ += '<';
        element("row");
        attribute("r", QByteArray::number(row).constData());
        out_ += '>';
        bool any = false;
        while (pendingColumn(row) != std::numeric_limits<int>::max())
            any = cellAt(pugi::xml_node(), keys_[next_++]) || any;
        if (!any) {
            out_.truncate(start);  // every cell of it was emptied again
            return;
        }
        out_ += "</";
        element("row");
        out_ += '>';
    }

    void changedRow(const pugi::xml_node& row, int rowNumber, bool unnumbered)
    {
        // The row's column span hint would no longer hold once a cell is added outside it.
        openTag(row, "spans");
        if (unnumbered)
            attribute("r", QByteArray::number(rowNumber).constData());
        out_ += '>';
        // The column of the last cell read, and of the last one written: an emptied cell that goes
        // leaves a gap an unnumbered cell after it must not close.
        int colNumber = 0, written = 0;
        const auto pending = [&](const pugi::xml_node& old) {
            const quint64 key = keys_[next_++];
            if (cellAt(old, key))
                written = int(key & 0xFFFF);
        };
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || !isNamed(c, "c")) {
                while (pendingColumn(rowNumber) != std::numeric_limits<int>::max())
                    pending(pugi::xml_node());
                c.print(writer_, "", pugi::format_raw);
                continue;
            }
            int r = rowNumber, col = colNumber + 1;
            if (const pugi::xml_attribute ref = c.attribute("r")) {
                if (!parseRef(ref.value(), &r, &col)) {
                    c.print(writer_, "", pugi::format_raw);
                    continue;
                }
            } else if (col > kMaxCols) {
                // Past the last column no reader places it; written as it was, a cell emptied before it
                // would bring it onto the sheet.
                continue;
            }
            colNumber = col;
            while (pendingColumn(rowNumber) < col)
                pending(pugi::xml_node());
            if (pendingColumn(rowNumber) == col) {
                pending(c);
            } else {
                copyCell(c, cellKey(rowNumber, col), written + 1 == col);
                written = col;
            }
        }
        while (pendingColumn(rowNumber) != std::numeric_limits<int>::max())
            pending(pugi::xml_node());
        closeTag(row);
    }

    // A changed cell, in place of its old element when there was one. False when nothing is written:
    // an emptied cell without a style goes.
    bool changedCell(const pugi::xml_node& old, quint64 key, const CellData& cell)
    {
        const pugi::xml_attribute oldStyle = old.attribute("s");
        const bool restyled = cell.style > 0 && (!oldStyle || oldStyle.as_int() != cell.style);
        if (!cell.value.isValid() && !oldStyle && !restyled)
            return false;
        out_ += '<';
        if (old) {
            out_ += old.name();
            if (!old.attribute("r"))
                attribute("r", cellRef(int(key >> 16), int(key & 0xFFFF)).constData());
            for (pugi::xml_attribute a = old.first_attribute(); a; a = a.next_attribute()) {
                const char* name = a.name();
                if (std::strcmp(name, "t") == 0 || std::strcmp(name, "cm") == 0 || std::strcmp(name, "vm") == 0)
                    continue;
                if (restyled && std::strcmp(name, "s") == 0)
                    attribute("s", QByteArray::number(cell.style).constData());
                else
                    attribute(name, a.value());
            }
            if (restyled && !oldStyle)
                attribute("s", QByteArray::number(cell.style).constData());
            if (child(old, "f"))
                formulaRemoved_ = true;
        } else {
            element("c");
            out_ += " r=\"";
            appendRef(int(key >> 16), int(key & 0xFFFF));
            out_ += '"';
            if (cell.style > 0)
                attribute("s", QByteArray::number(cell.style).constData());
        }
        bool open = false;
        const auto body = [&] {
            if (!open)
                out_ += '>';
            open = true;
        };
        switch (cell.value.typeId()) {
        case QMetaType::Bool:
            out_ += " t=\"b\"";
            body();
            valueElement(cell.value.toBool() ? "1" : "0");
            break;
        case QMetaType::Double: {
            body();
            valueElement(numberText(cell.value.toDouble()));
            break;
        }
        case QMetaType::QString: {
            const QString text = cell.value.toString();
            out_ += " t=\"inlineStr\"";
            body();
            out_ += '<';
            element("is");
            out_ += "><";
            element("t");
            if (text.front().isSpace() || text.back().isSpace() || text.contains(QLatin1Char('\n')))
                out_ += " xml:space=\"preserve\"";
            out_ += '>';
            appendEscaped(out_, encodeEscapes(text).constData(), false);
            out_ += "</";
            element("t");
            out_ += "></";
            element("is");
            out_ += '>';
            break;
        }
        default:
            break;
        }
        for (pugi::xml_node k = old.first_child(); k; k = k.next_sibling()) {
            if (isNamed(k, "extLst")) {
                body();
                k.print(writer_, "", pugi::format_raw);
            }
        }
        if (!open) {
            out_ += "/>";
        } else {
            out_ += "</";
            if (old)
                out_ += old.name();
            else
                element("c");
            out_ += '>';
        }
        return true;
    }
    void valueElement(const QByteArray& text)
    {
        out_ += '<';
        element("v");
        out_ += '>';
        out_ += text;
        out_ += "</";
        element("v");
        out_ += '>';
    }
    void appendRef(int row, int col)
    {
        char letters[4];
        int n = 0;
        for (int c = col; c > 0; c = (c - 1) / 26)
            letters[n++] = char('A' + (c - 1) % 26);
        while (n > 0)
            out_ += letters[--n];
        char digits[16];
        const auto res = std::to_chars(digits, digits + sizeof digits, row);
        out_.append(digits, res.ptr - digits);
    }

    SheetData& s_;
    QByteArray& out_;
    ByteWriter writer_;
    std::vector<quint64> keys_;  // the changed cells and those whose formula is rewritten, in order
    size_t next_ = 0;
    bool formulaRemoved_ = false;
    std::unordered_map<quint64, QByteArray> formulas_;  // a cell's own formula, in place of a shared one
};

}  // namespace

// ---- Workbook ----

Workbook::Workbook() : d_(std::make_unique<WorkbookData>()) {}
Workbook::~Workbook() = default;

void Workbook::makeSheets()
{
    sheets_.clear();
    for (size_t i = 0; i < d_->sheets.size(); ++i)
        sheets_.push_back(std::unique_ptr<Sheet>(new Sheet(d_.get(), int(i))));
}

std::unique_ptr<Workbook> Workbook::create(const QString& sheetName)
{
    std::unique_ptr<Workbook> wb(new Workbook());
    WorkbookData& d = *wb->d_;
    d.newParts[QStringLiteral("[Content_Types].xml")] = kNewContentTypes;
    d.newParts[QStringLiteral("_rels/.rels")] = kNewRootRels;
    d.newParts[QStringLiteral("xl/workbook.xml")] =
        QString::fromLatin1(kNewWorkbook)
            .replace(QStringLiteral("name=\"Foglio1\""), QStringLiteral("name=\"%1\"").arg(sheetName.toHtmlEscaped()))
            .toUtf8();
    d.newParts[QStringLiteral("xl/_rels/workbook.xml.rels")] = kNewWorkbookRels;
    d.newParts[QStringLiteral("xl/styles.xml")] = kNewStyles;
    d.newParts[QStringLiteral("xl/worksheets/sheet1.xml")] = kNewSheet;
    d.workbookPart = QStringLiteral("xl/workbook.xml");
    d.workbookRelsPart = QStringLiteral("xl/_rels/workbook.xml.rels");
    d.styleFormats = {QStringLiteral("General")};
    d.dateStyles = {false};
    d.styleFormatIds = {0};
    d.stylesPart = QStringLiteral("xl/styles.xml");
    auto sheet = std::make_unique<SheetData>();
    sheet->name = sheetName;
    sheet->part = QStringLiteral("xl/worksheets/sheet1.xml");
    d.sheets.push_back(std::move(sheet));
    wb->makeSheets();
    return wb;
}

namespace {

qint64 maxWorkbookBytes()
{
    // A sheet in memory takes about thirteen times its XML: 128 MiB (some 1.7 GB at the most) is five
    // times a price list of 100,000 articles in ten columns.
    constexpr qint64 kDefault = qint64(128) * 1024 * 1024;
    bool ok = false;
    const qint64 v = settings::value(QStringLiteral("limiti/cartella_byte"), kDefault).toLongLong(&ok);
    return ok && v > 0 ? v : kDefault;
}

// The words both readers refuse a file with: one that is no workbook they read, or is damaged; one whose
// cells name texts its shared texts do not hold.
QString unreadable(const QString& path) { return QStringLiteral("Il file %1 non è una cartella di lavoro leggibile").arg(path); }
QString damagedTexts(const QString& path)
{
    return QStringLiteral("La cartella di lavoro %1 è danneggiata (testi mancanti o non validi): non se ne può leggere nulla").arg(path);
}

QString noSuchSheet(const QString& path, const QString& sheet)
{
    return QStringLiteral("La cartella di lavoro %1 non contiene il foglio \"%2\"").arg(path, sheet);
}

QString tooLarge(const QString& path, qint64 cap)
{
    return QStringLiteral("La cartella di lavoro %1 è troppo grande: una volta aperta supera il limite di %2 byte "
                          "(limiti/cartella_byte in sorvel.ini)")
        .arg(path)
        .arg(cap);
}

bool loadXml(pugi::xml_document& doc, const std::optional<QByteArray>& bytes)
{
    return bytes && doc.load_buffer(bytes->constData(), size_t(bytes->size()), kParseFlags, pugi::encoding_utf8);
}

// Relationship id -> (type, resolved part name) of a .rels part.
std::map<QString, std::pair<QString, QString>> readRels(const WorkbookData& d, const QString& relsPart, const QString& baseFolder)
{
    std::map<QString, std::pair<QString, QString>> rels;
    pugi::xml_document doc;
    if (!loadXml(doc, d.part(relsPart)))
        return rels;
    for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
        if (!isNamed(r, "Relationship") || QByteArray(r.attribute("TargetMode").value()) == "External")
            continue;
        rels[QString::fromUtf8(r.attribute("Id").value())] = {QString::fromUtf8(r.attribute("Type").value()),
                                                               resolvePart(baseFolder, QString::fromUtf8(r.attribute("Target").value()))};
    }
    return rels;
}

bool openXlsx(WorkbookData& d)
{
    // The package's start part is named by the root relationships.
    for (const auto& [id, rel] : readRels(d, QStringLiteral("_rels/.rels"), QString())) {
        Q_UNUSED(id);
        if (rel.first.endsWith(QLatin1String("/officeDocument")))
            d.workbookPart = rel.second;
    }
    if (d.workbookPart.isEmpty())
        return false;
    const QString folder = d.workbookPart.contains(QLatin1Char('/')) ? d.workbookPart.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/') : QString();
    d.workbookRelsPart = folder + QStringLiteral("_rels/") + d.workbookPart.section(QLatin1Char('/'), -1) + QStringLiteral(".rels");

    pugi::xml_document wbDoc;
    if (!loadXml(wbDoc, d.part(d.workbookPart)))
        return false;
    const pugi::xml_node wb = wbDoc.document_element();
    if (!isNamed(wb, "workbook"))
        return false;
    const auto rels = readRels(d, d.workbookRelsPart, folder);
    if (pugi::xml_node pr = child(wb, "workbookPr"))
        d.date1904 = pr.attribute("date1904").as_bool();
    if (pugi::xml_node views = child(wb, "bookViews"))
        if (pugi::xml_node view = child(views, "workbookView"))
            d.activeSheet = view.attribute("activeTab").as_int(0);
    for (pugi::xml_node sh = child(child(wb, "sheets"), "sheet"); sh; sh = sh.next_sibling()) {
        if (!isNamed(sh, "sheet"))
            continue;
        const auto rel = rels.find(QString::fromUtf8(attr(sh, "id").value()));
        // Chart sheets and dialog sheets have no cells; only worksheets are offered.
        if (rel == rels.end() || !rel->second.first.endsWith(QLatin1String("/worksheet")))
            continue;
        auto s = std::make_unique<SheetData>();
        s->name = QString::fromUtf8(sh.attribute("name").value());
        s->part = rel->second.second;
        d.sheets.push_back(std::move(s));
    }
    if (d.sheets.empty())
        return false;
    if (d.activeSheet < 0 || size_t(d.activeSheet) >= d.sheets.size())
        d.activeSheet = 0;

    for (const auto& [id, rel] : rels) {
        Q_UNUSED(id);
        if (rel.first.endsWith(QLatin1String("/sharedStrings"))) {
            pugi::xml_document sst;
            if (!loadXml(sst, d.part(rel.second)) || !isNamed(sst.document_element(), "sst")) {
                d.sharedStringsBroken = true;
                return false;
            }
            for (pugi::xml_node si = sst.document_element().first_child(); si; si = si.next_sibling())
                if (isNamed(si, "si"))
                    d.sharedStrings.push_back(richText(si));
        } else if (rel.first.endsWith(QLatin1String("/styles"))) {
            d.stylesPart = rel.second;
            pugi::xml_document styles;
            if (loadXml(styles, d.part(rel.second))) {
                const pugi::xml_node root = styles.document_element();
                std::map<int, QString> custom;
                for (pugi::xml_node f = child(child(root, "numFmts"), "numFmt"); f; f = f.next_sibling())
                    custom[f.attribute("numFmtId").as_int()] = QString::fromUtf8(f.attribute("formatCode").value());
                for (pugi::xml_node xf = child(child(root, "cellXfs"), "xf"); xf; xf = xf.next_sibling()) {
                    if (!isNamed(xf, "xf"))
                        continue;
                    const int id = xf.attribute("numFmtId").as_int(0);
                    const auto c = custom.find(id);
                    const QString code = c != custom.end() ? c->second : builtinFormat(id);
                    d.styleFormats.push_back(code);
                    d.dateStyles.push_back(isDateFormat(c != custom.end() ? -1 : id, code));
                    d.styleFormatIds.push_back(id);
                }
            }
        } else if (rel.first.endsWith(QLatin1String("/calcChain"))) {
            d.calcChainPart = rel.second;
        }
    }
    return true;
}

// Where sorvel-xls is looked for, and how long it may take.
struct XlsReader {
    QString program;  // empty: sorvel-xls beside the running program
    int limitMsecs = 60000;
};
XlsReader& xlsReader()
{
    static XlsReader reader;
    return reader;
}

QString xlsReaderProgram()
{
    if (!xlsReader().program.isEmpty())
        return xlsReader().program;
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return QDir(folder).filePath(QStringLiteral("sorvel-xls"));
}

enum class XlsRead { Done, Unreadable, TooLarge, NoReader };

// The frames of xlsframes.h as a running sorvel-xls writes them, read as they come: a reader of the cells
// need not hold them all. The stream is held to the workbook limit, and the reader to a time limit on how
// long it leaves us waiting in all (the time the caller spends on the cells it was given does not count).
class XlsChild {
public:
    enum class Frame { Sheet, Cell, End, Failed };

    XlsChild() = default;
    XlsChild(const XlsChild&) = delete;
    XlsChild& operator=(const XlsChild&) = delete;
    ~XlsChild() { stop(); }

    // Starts the reader on the file and reads the stream's opening: Done, or why not.
    XlsRead start(const QString& path, qint64 cap)
    {
        stop();
        cap_ = cap;
        why_ = XlsRead::Done;
        buf_.clear();
        pos_ = 0;
        read_ = 0;
        waited_ = 0;
        child_ = std::make_unique<QProcess>();
        child_->setStandardInputFile(QProcess::nullDevice());
        child_->setStandardErrorFile(QProcess::nullDevice());
        child_->start(xlsReaderProgram(), {path});
        if (!child_->waitForStarted(10000))
            return why_ = XlsRead::NoReader;
        char magic[sizeof xlsframes::kMagic];
        if (!get(&magic) || std::memcmp(magic, xlsframes::kMagic, sizeof magic) != 0)
            failed();
        return why_;
    }

    // The next frame: after Sheet, name() and the sheet's bounds; after Cell, row(), column() and cell().
    // Failed when the stream breaks off, makes no sense, or passes a limit (why()).
    Frame next()
    {
        char tag = 0;
        if (why_ != XlsRead::Done || !get(&tag))
            return failed();
        if (tag == xlsframes::kEnd)
            return Frame::End;
        if (tag == xlsframes::kSheet) {
            quint32 rows = 0, cols = 0;
            if (!text(&name_) || !get(&rows) || !get(&cols) || rows > quint32(kMaxRows) || cols > quint32(kMaxCols))
                return failed();
            lastRow_ = int(rows);
            lastCol_ = int(cols);
            return Frame::Sheet;
        }
        quint32 r = 0;
        quint16 c = 0;
        char kind = 0;
        if (tag != xlsframes::kCell || !get(&r) || !get(&c) || !get(&kind) || r >= quint32(kMaxRows) || c >= kMaxCols)
            return failed();
        row_ = int(r) + 1;
        col_ = int(c) + 1;
        cell_ = CellData();
        QString text;
        if (kind == xlsframes::kNumber) {
            double v = 0;
            if (!get(&v))
                return failed();
            // A number no cell can hold is handed on as C writes it ("inf", "nan"), as an .xlsx cell that
            // holds one is: a reader refuses it as the same text, rather than finding an error text it
            // reads as nought.
            cell_.value = std::isfinite(v) ? QVariant(v) : QVariant(QString::fromLatin1(std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf"));
        } else if (!this->text(&text)) {
            return failed();
        } else if (kind == xlsframes::kText) {
            cell_.value = text;
        } else if (kind == xlsframes::kDate || kind == xlsframes::kDateTime) {
            const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
            const QTime time = text.size() > 10 ? QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss")) : QTime(0, 0);
            if (date.isValid()) {
                cell_.value = serialFromDate(date) + (time.isValid() ? time.msecsSinceStartOfDay() / 86400000.0 : 0.0);
                cell_.date = true;
            } else {
                cell_.value = text;
            }
        } else if (kind == xlsframes::kTime) {
            const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
            cell_.value = time.isValid() ? time.msecsSinceStartOfDay() / 86400000.0 : 0.0;
        } else {
            return failed();
        }
        return Frame::Cell;
    }

    // After the end frame: Done when nothing follows it and the reader ends well.
    XlsRead finish()
    {
        if (why_ != XlsRead::Done)
            return why_;
        char more = 0;
        if (get(&more)) {
            failed();
            return why_;
        }
        if (why_ == XlsRead::TooLarge || !child_ || child_->state() != QProcess::NotRunning)
            return failedWhy();
        if (child_->exitStatus() != QProcess::NormalExit || child_->exitCode() != 0)
            return broken();
        why_ = XlsRead::Done;
        return why_;
    }

    XlsRead why() const { return why_; }
    const QString& name() const { return name_; }
    int lastRow() const { return lastRow_; }
    int lastColumn() const { return lastCol_; }
    int row() const { return row_; }
    int column() const { return col_; }
    CellData& cell() { return cell_; }

private:
    XlsRead broken() { return why_ = XlsRead::Unreadable; }
    // A stream that makes no sense is read to its end all the same: one that would pass the workbook
    // limit is refused as too large, whatever it holds.
    Frame failed()
    {
        while (why_ == XlsRead::Done) {
            buf_.clear();
            pos_ = 0;
            if (!fill(1) && why_ == XlsRead::Done)
                why_ = XlsRead::Unreadable;
        }
        return Frame::Failed;
    }
    XlsRead failedWhy() { return why_ == XlsRead::Done ? broken() : why_; }

    // At least n bytes ahead of pos_, read from the reader as it writes them; false when it ends first
    // or passes a limit (why_ says which).
    bool fill(size_t n)
    {
        while (size_t(buf_.size() - pos_) < n) {
            if (pos_ > 0) {
                buf_.remove(0, pos_);
                pos_ = 0;
            }
            if (child_->bytesAvailable() == 0) {
                if (child_->state() == QProcess::NotRunning)
                    return false;
                QElapsedTimer waiting;
                waiting.start();
                const qint64 left = xlsReader().limitMsecs - waited_;
                if (left <= 0) {
                    why_ = XlsRead::Unreadable;
                    return false;
                }
                if (!child_->waitForReadyRead(int(std::min<qint64>(left, 1000))) && child_->state() != QProcess::NotRunning)
                    child_->waitForFinished(50);
                waited_ += waiting.elapsed();
                continue;
            }
            const QByteArray more = child_->read(std::max<qint64>(child_->bytesAvailable(), 1));
            read_ += more.size();
            if (read_ > cap_) {
                why_ = XlsRead::TooLarge;
                return false;
            }
            buf_ += more;
        }
        return true;
    }
    template <class T>
    bool get(T* v)
    {
        if (!fill(sizeof(T)))
            return false;
        std::memcpy(v, buf_.constData() + pos_, sizeof(T));
        pos_ += qsizetype(sizeof(T));
        return true;
    }
    bool text(QString* out)
    {
        quint32 n = 0;
        // A text longer than the stream may be is no text: it is not waited for.
        if (!get(&n) || qint64(n) > cap_ || !fill(n))
            return false;
        *out = QString::fromUtf8(buf_.constData() + pos_, qsizetype(n));
        pos_ += qsizetype(n);
        return true;
    }
    void stop()
    {
        if (child_ && child_->state() != QProcess::NotRunning) {
            child_->kill();
            child_->waitForFinished(5000);
        }
        child_.reset();
    }

    std::unique_ptr<QProcess> child_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    qint64 read_ = 0;
    qint64 cap_ = 0;
    qint64 waited_ = 0;
    XlsRead why_ = XlsRead::Done;
    QString name_;
    int lastRow_ = 0, lastCol_ = 0;
    int row_ = 0, col_ = 0;
    CellData cell_;
};

// The .xls library runs in sorvel-xls, not here: a damaged file that makes it read or write where it
// should not ends that process, and this one reads the file as unreadable.
XlsRead openXls(WorkbookData& d, const QString& path, qint64 cap)
{
    XlsChild child;
    XlsRead result = child.start(path, cap);
    SheetData* s = nullptr;
    while (result == XlsRead::Done) {
        const XlsChild::Frame frame = child.next();
        if (frame == XlsChild::Frame::End) {
            result = d.sheets.empty() ? XlsRead::Unreadable : child.finish();
            break;
        }
        if (frame == XlsChild::Frame::Sheet) {
            auto sheet = std::make_unique<SheetData>();
            sheet->name = child.name();
            sheet->loaded = true;
            s = sheet.get();
            d.sheets.push_back(std::move(sheet));
        } else if (frame == XlsChild::Frame::Cell && s) {
            noteBounds(*s, child.row(), child.column());
            s->cells[cellKey(child.row(), child.column())] = std::move(child.cell());
        } else {
            result = frame == XlsChild::Frame::Failed ? child.why() : XlsRead::Unreadable;
        }
    }
    if (result != XlsRead::Done)
        d.sheets.clear();
    return result;
}

// Why an .xls cannot be read, in the words of Workbook::open.
QString xlsRefusal(XlsRead why, const QString& path, qint64 cap)
{
    switch (why) {
    case XlsRead::TooLarge:
        return tooLarge(path, cap);
    case XlsRead::NoReader:
        return QStringLiteral("Impossibile leggere la cartella di lavoro %1: il programma %2, che legge i file .xls, non si avvia")
            .arg(path, xlsReaderProgram());
    default:
        return unreadable(path);
    }
}

// A file larger than the workbook limit, refused before it is read.
QString fileTooLarge(const QString& path, qint64 cap)
{
    return QStringLiteral("Il file %1 è troppo grande: supera il limite di %2 byte (limiti/cartella_byte in sorvel.ini)").arg(path).arg(cap);
}

// The order the sheets of a workbook are read in at opening: the sheet the workbook opens on last, so
// that it stays loaded.
std::vector<SheetData*> openingOrder(WorkbookData& d)
{
    std::vector<SheetData*> order;
    for (size_t i = 0; i < d.sheets.size(); ++i)
        if (int(i) != d.activeSheet)
            order.push_back(d.sheets[i].get());
    order.push_back(d.sheets[size_t(d.activeSheet)].get());
    return order;
}

QString csvField(const QVariant& v)
{
    if (!v.isValid())
        return {};
    QString text;
    if (v.typeId() == QMetaType::Double)
        text = generalText(v.toDouble());
    else if (v.typeId() == QMetaType::Bool)
        text = v.toBool() ? QStringLiteral("VERO") : QStringLiteral("FALSO");
    else
        text = v.toString();
    return csv::field(text);
}

}  // namespace

std::unique_ptr<Workbook> Workbook::open(const QString& realPath, QString* error)
{
    auto fail = [&](const QString& message) -> std::unique_ptr<Workbook> {
        if (error)
            *error = message;
        return nullptr;
    };
    const QFileInfo info(realPath);
    if (!info.isFile())
        return fail(QStringLiteral("Il file %1 non esiste").arg(realPath));
    QFile file(realPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Impossibile aprire il file %1: %2").arg(realPath, safefile::errorText(file)));
    const QByteArray head = file.peek(8);
    const QString notWorkbook = unreadable(realPath);

    if (head.startsWith("PK")) {
        // The package is bounded before a byte of it is read, and then read from its file as it is needed.
        const qint64 cap = maxWorkbookBytes();
        if (file.size() > cap)
            return fail(fileTooLarge(realPath, cap));
        std::unique_ptr<Workbook> wb(new Workbook());
        if (!wb->d_->zip.open(file))
            return fail(notWorkbook);
        file.close();
        // The whole workbook is bounded, not each part: six large sheets are as much as one huge one.
        if (wb->d_->zip.unpackedSize() > cap)
            return fail(tooLarge(realPath, cap));
        wb->d_->keepLoadedBytes = std::max<qint64>(cap / 8, 1);
        const QString damagedWorkbook = damagedTexts(realPath);
        if (!openXlsx(*wb->d_))
            return fail(wb->d_->sharedStringsBroken ? damagedWorkbook : notWorkbook);
        // Every worksheet is read now, one at a time, so a damaged one is reported here rather than read
        // as empty.
        for (SheetData* sheet : openingOrder(*wb->d_))
            if (!wb->d_->loadSheet(*sheet))
                return fail(wb->d_->sharedStringsBroken ? damagedWorkbook : notWorkbook);
        wb->d_->path = realPath;
        wb->makeSheets();
        return wb;
    }
    if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
        file.close();
        std::unique_ptr<Workbook> wb(new Workbook());
        const qint64 cap = maxWorkbookBytes();
        const XlsRead read = openXls(*wb->d_, realPath, cap);
        if (read != XlsRead::Done)
            return fail(xlsRefusal(read, realPath, cap));
        wb->d_->path = realPath;
        wb->d_->readOnly = true;
        wb->makeSheets();
        return wb;
    }
    if (info.suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
        // Text is bounded by its own size, before a byte of it is read: every field becomes a cell.
        const qint64 cap = maxWorkbookBytes();
        if (file.size() > cap)
            return fail(fileTooLarge(realPath, cap));
        QByteArray bytes = file.readAll();
        file.close();
        if (bytes.contains('\0'))
            return fail(notWorkbook);
        std::unique_ptr<Workbook> wb = create();
        // One pass finds where each row starts and how far the rows reach; no cell is made here.
        auto rows = std::make_unique<TextRows>();
        rows->text = codec::decode(bytes);
        bytes = QByteArray();
        csv::Reader reader(rows->text);
        while (rows->starts.size() < size_t(kMaxRows) && reader.next()) {
            rows->starts.push_back(reader.offset());
            const auto& fields = reader.fields();
            for (int c = int(std::min<size_t>(fields.size(), size_t(kMaxCols))); c > 0; --c) {
                if (!fields[size_t(c - 1)].isEmpty()) {
                    rows->lastRow = int(rows->starts.size());
                    rows->lastCol = std::max(rows->lastCol, c);
                    break;
                }
            }
        }
        rows->starts.resize(size_t(rows->lastRow));
        wb->d_->sheets[0]->textRows = std::move(rows);
        wb->d_->path = realPath;
        return wb;
    }
    return fail(notWorkbook);
}

QString Workbook::path() const { return d_->path; }
bool Workbook::isReadOnly() const { return d_->readOnly; }

QStringList Workbook::sheetNames() const
{
    QStringList names;
    for (const auto& s : d_->sheets)
        names << s->name;
    return names;
}

int Workbook::sheetCount() const { return int(d_->sheets.size()); }

Sheet* Workbook::sheet(const QString& name)
{
    for (size_t i = 0; i < d_->sheets.size(); ++i)
        if (d_->sheets[i]->name.compare(name, Qt::CaseInsensitive) == 0)
            return sheets_[i].get();
    return nullptr;
}

Sheet* Workbook::sheet(int index)
{
    return index >= 0 && size_t(index) < sheets_.size() ? sheets_[size_t(index)].get() : nullptr;
}

Sheet* Workbook::activeSheet() { return sheet(d_->activeSheet); }

QDate Workbook::toDate(double serial) const { return dateFromSerial(serial, d_->date1904); }

QString Workbook::save()
{
    if (d_->path.isEmpty())
        return QStringLiteral("La cartella di lavoro non ha ancora un nome");
    return saveAs(d_->path);
}

QString Workbook::saveAs(const QString& realPath, Format format)
{
    for (const auto& sheet : sheets_)
        sheet->takeTextRows();
    const bool asText = format == Format::Csv ||
                        (format == Format::ByName &&
                         QFileInfo(realPath).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0);
    if (asText) {
        // Only the cells that hold something are visited: each row goes as far as its own last value, and
        // a lone cell far away costs its row and the empty lines before it, not the whole grid.
        Sheet* s = activeSheet();
        SheetData& data = s->data();
        std::vector<std::pair<quint64, QVariant>> values;
        d_->forEachValue(data, [&values](quint64 key, const CellData& cell) { values.emplace_back(key, cell.value); });
        std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QStringList lines;
        lines.reserve(values.empty() ? 0 : qsizetype(values.back().first >> 16));
        QString line;
        int lineRow = 1, lineCol = 0;
        for (const auto& [key, value] : values) {
            const int r = int(key >> 16), c = int(key & 0xFFFF);
            while (lineRow < r) {
                lines << line;
                line.clear();
                lineCol = 0;
                ++lineRow;
            }
            line += QString(c - lineCol - (lineCol == 0 ? 1 : 0), QLatin1Char(';'));
            line += csvField(value);
            lineCol = c;
        }
        if (!values.empty())
            lines << line;
        const QString err = codec::writeLines(realPath, lines);
        if (err.isEmpty())
            d_->path = realPath;
        return err;
    }
    if (d_->readOnly)
        return QStringLiteral("La cartella di lavoro %1 è aperta in sola lettura").arg(d_->path);

    // Parts that change: the edited worksheets, new parts of a created workbook, and, once a formula
    // has been overwritten, the calculation chain (dropped: the spreadsheet program rebuilds it, while
    // a chain naming a cell without formula makes it report the file as damaged).
    std::map<QString, QByteArray> changed = d_->newParts;
    std::set<QString> removed;
    bool anyChanged = false, anyFormulas = false;
    for (size_t i = 0; i < d_->sheets.size(); ++i) {
        SheetData* s = d_->sheets[i].get();
        anyFormulas = anyFormulas || s->hasFormulas;
        if (!s->dirty)
            continue;
        anyChanged = true;
        pugi::xml_node root = s->doc.document_element();
        if (pugi::xml_node dim = child(root, "dimension")) {
            Sheet* view = sheets_[i].get();
            const int rows = view->lastRow(), cols = view->lastColumn();
            dim.attribute("ref").set_value(rows && cols ? (QByteArray("A1:") + cellRef(rows, cols)).constData() : "A1");
        }
        QByteArray xml;
        xml.reserve(s->partBytes + qsizetype(s->changed.size()) * 48);
        SheetWriter writer(*s, xml);
        writer.write();
        if (writer.formulaRemoved())
            d_->formulaRemoved = true;
        changed[s->part] = std::move(xml);
    }
    if (anyChanged && anyFormulas) {
        // Formulas keep the results they had when last computed: a spreadsheet program is told to
        // compute them again on opening, or it would show results of the values before the change.
        if (const std::optional<QByteArray> part = d_->part(d_->workbookPart))
            if (std::optional<QByteArray> marked = markedForRecalculation(*part))
                changed[d_->workbookPart] = std::move(*marked);
    }
    if (d_->formulaRemoved && !d_->calcChainPart.isEmpty() && d_->zip.has(d_->calcChainPart)) {
        removed.insert(d_->calcChainPart);
        pugi::xml_document rels;
        if (loadXml(rels, d_->part(d_->workbookRelsPart))) {
            for (pugi::xml_node r = rels.document_element().first_child(); r;) {
                pugi::xml_node next = r.next_sibling();
                if (QByteArray(r.attribute("Type").value()).endsWith("/calcChain"))
                    r.parent().remove_child(r);
                r = next;
            }
            changed[d_->workbookRelsPart] = saveXml(rels);
        }
        pugi::xml_document types;
        if (loadXml(types, d_->part(d_->contentTypesPart))) {
            const QByteArray partName = "/" + d_->calcChainPart.toUtf8();
            for (pugi::xml_node o = types.document_element().first_child(); o;) {
                pugi::xml_node next = o.next_sibling();
                if (isNamed(o, "Override") && partName == o.attribute("PartName").value())
                    o.parent().remove_child(o);
                o = next;
            }
            changed[d_->contentTypesPart] = saveXml(types);
        }
    }

    // The package is rebuilt in memory from the one opened: untouched entries are copied as they are.
    const QString failure = QStringLiteral("Impossibile scrivere la cartella di lavoro %1").arg(realPath);
    QByteArray original;
    if (d_->zip.isOpen()) {
        std::optional<QByteArray> opened = d_->zip.bytes();
        if (!opened)
            return failure;
        original = std::move(*opened);
    }
    zip_error_t err;
    zip_error_init(&err);
    // The source gets its own copy of the package: libzip frees the buffer it was given once it has
    // written the new archive over it.
    void* copy = nullptr;
    if (!original.isEmpty()) {
        copy = std::malloc(size_t(original.size()));
        if (!copy)
            return failure;
        std::memcpy(copy, original.constData(), size_t(original.size()));
    }
    zip_source_t* src = zip_source_buffer_create(copy, zip_uint64_t(original.size()), 1, &err);
    if (!src) {
        std::free(copy);
        zip_error_fini(&err);
        return failure;
    }
    zip_t* za = zip_open_from_source(src, original.isEmpty() ? ZIP_TRUNCATE | ZIP_CREATE : 0, &err);
    zip_error_fini(&err);
    if (!za) {
        zip_source_free(src);
        return failure;
    }
    zip_source_keep(src);
    bool ok = true;
    for (const QString& name : removed) {
        const zip_int64_t idx = zip_name_locate(za, name.toUtf8().constData(), 0);
        if (idx >= 0)
            ok = ok && zip_delete(za, zip_uint64_t(idx)) == 0;
    }
    for (const auto& [name, bytes] : changed) {
        zip_source_t* s = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!s) {
            ok = false;
            break;
        }
        const QByteArray utf8 = name.toUtf8();
        const zip_int64_t idx = zip_name_locate(za, utf8.constData(), 0);
        if ((idx >= 0 ? zip_file_replace(za, zip_uint64_t(idx), s, ZIP_FL_ENC_UTF_8)
                      : zip_file_add(za, utf8.constData(), s, ZIP_FL_ENC_UTF_8)) < 0) {
            zip_source_free(s);
            ok = false;
            break;
        }
    }
    if (!ok || zip_close(za) != 0) {
        zip_discard(za);
        zip_source_free(src);
        return failure;
    }
    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(src, &st) == 0 && zip_source_open(src) == 0) {
        out.resize(qsizetype(st.size));
        const zip_int64_t n = zip_source_read(src, out.data(), st.size);
        zip_source_close(src);
        if (n < 0 || zip_uint64_t(n) != st.size)
            out.clear();
    }
    zip_source_free(src);
    if (out.isEmpty())
        return failure;
    const QString writeError = safefile::write(realPath, out);
    if (writeError.isEmpty())
        d_->path = realPath;
    return writeError;
}

// ---- RowStream ----

struct RowStream::Source {
    virtual ~Source() = default;
    // Moves to the row; false when the file cannot be read on (error set).
    bool seek(int row)
    {
        if (!error.isEmpty())
            return false;
        return row == at || moveTo(row);
    }
    // Moves to a row other than the one held.
    virtual bool moveTo(int row) = 0;
    virtual bool finish() { return error.isEmpty(); }
    virtual bool cell(int col, QVariant* value, QString* text, bool* date) const
    {
        // Of two cells at one place, the later one counts.
        auto it = std::upper_bound(cells.begin(), cells.end(), col, [](int c, const auto& e) { return c < e.first; });
        if (it == cells.begin())
            return false;
        --it;
        return it->first == col && shown(it->second, value, text, date);
    }
    // A cell as cell() gives it: false when it holds nothing.
    bool shown(const CellData& c, QVariant* value, QString* text, bool* date) const
    {
        if (!c.value.isValid())
            return false;
        *value = c.value;
        *text = shownText(&book, c);
        *date = c.date && c.value.typeId() == QMetaType::Double;
        return true;
    }
    virtual QDate toDate(double serial) const { return dateFromSerial(serial, book.date1904); }

    QString name;
    int lastRow = 0, lastCol = 0;
    int at = 0;  // the row whose cells are held
    QString error;
    // What shows a cell: text and .xls cells carry no formats of their own.
    WorkbookData book;
    std::vector<std::pair<int, CellData>> cells;  // the row's, by column
};

namespace {

// A file of no kind the stream reads: Workbook::open says what it is.
struct BookRows : RowStream::Source {
    std::unique_ptr<Workbook> wb;
    Sheet* sheet = nullptr;
    bool moveTo(int row) override
    {
        at = row;
        return true;
    }
    bool cell(int col, QVariant* value, QString* text, bool* date) const override { return sheet->cell(at, col, value, text, date); }
    QDate toDate(double serial) const override { return wb->toDate(serial); }
};

// Where a worksheet's rows start and end, and where each element among them ends, found by the tags an
// XmlTagScanner reads: a "<sheetData>" or a "</row>" in a comment, CDATA section or quoted value counts
// for nothing. Tags are only counted; whether they match is the parser's to say, stretch by stretch, but
// for the rows' end tag, which no stretch holds.
class RowsScanner : public XmlTagScanner<RowsScanner> {
public:
    // Found in the bytes read so far, as places in the buffer.
    bool rowsFound = false;
    qsizetype rowsAt = -1;       // the rows' element ("<sheetData"), the root's first of that name
    qsizetype rowsOpen = -1;     // just past its start tag
    bool rowsEnded = false;      // its end tag was read ("<sheetData/>" ends where it opens)
    qsizetype rowsEndAt = -1;    // where the end tag starts
    qsizetype rowsEndAfter = -1; // just past it
    qsizetype cut = 0;           // just past the last whole element among the rows; 0 for none
    bool endMismatch = false;    // the rows' end tag names another element
    QByteArray rootName;

    // Reads on to the end of the bytes, or until the rows' start or end is found.
    void scan(const QByteArray& buffer)
    {
        if (!rowsEnded)
            read(buffer);
    }
    // The first n bytes were taken off the buffer; none after a cut or the rows' start tag are.
    void shift(qsizetype n)
    {
        XmlTagScanner::shift(n);
        cut = std::max<qsizetype>(cut - n, 0);
        rowsAt -= n;
        rowsOpen -= n;
        rowsEndAt -= n;
        rowsEndAfter -= n;
    }

private:
    friend class XmlTagScanner<RowsScanner>;

    bool inRows() const { return rowsFound && !rowsEnded; }

    // False, to stop the scan, at the rows' start tag.
    bool startTagRead(const XmlTag& t)
    {
        if (t.depth <= 1) {
            const QByteArrayView name = t.name();
            if (t.depth == 0 && rootName.isEmpty())
                rootName = name.toByteArray();
            if (t.depth == 1 && !rowsFound && std::strcmp(localName(name.toByteArray().constData()), "sheetData") == 0) {
                rowsFound = true;
                rowsAt = t.at;
                rowsOpen = t.after;
                rowsName_ = name.toByteArray();
                if (t.empty) {
                    rowsEnded = true;
                    rowsEndAt = rowsEndAfter = t.after;
                }
                return false;
            }
        } else if (t.empty && t.depth == 2 && inRows()) {
            cut = t.after;
        }
        return true;
    }

    // False, to stop the scan, at the rows' end tag.
    bool endTagRead(const XmlTag& t)
    {
        if (!inRows())
            return true;
        if (t.depth == 2) {
            cut = t.after;
        } else if (t.depth == 1) {
            rowsEnded = true;
            rowsEndAt = t.at;
            rowsEndAfter = t.after;
            // "</" the name, blanks at the most, ">".
            const QByteArrayView name = t.name();
            bool blanksOnly = true;
            for (const char* p = name.end(); p < t.d + t.after - 1; ++p)
                blanksOnly = blanksOnly && isXmlSpace(*p);
            endMismatch = name != QByteArrayView(rowsName_) || !blanksOnly;
            return false;
        }
        return true;
    }

    QByteArray rowsName_;  // the rows' element's name as its start tag writes it
};

// Why a sheet that cannot be read a row at a time is not held whole either: its tree would pass what may
// be held.
QString tooLargeToHold(const QString& path, const QString& sheet, const QString& why, qint64 bytes)
{
    return QStringLiteral("Il foglio \"%1\" della cartella di lavoro %2 non si può leggere una riga alla volta (%3): "
                          "andrebbe tenuto intero in memoria, ma con %4 byte passa i %5 che vi si possono tenere. "
                          "Salvatelo di nuovo con il programma di fogli di calcolo, che scrive le righe in ordine")
        .arg(sheet, path, why)
        .arg(bytes)
        .arg(streamChunks().heldXml);
}

// An .xlsx sheet unpacked and parsed a stretch of whole rows at a time, so that neither its XML nor its
// tree is ever held whole. A first pass reads every row, as Workbook::open does: how far the values
// reach, a text past the shared ones, a damaged part; the rows are then read again as they are asked
// for. A sheet of one stretch is parsed once. A row given again right after itself, or whose cells come
// out of order, is read as Workbook::open reads it: its copies' cells together, the later copy of a cell
// standing over an earlier one. A sheet whose rows go back to an earlier one, or that has no rows'
// element, cannot be read a row at a time: it is held whole, as Workbook::open holds it, when its XML is
// small enough for its tree to be held (streamChunks().heldXml), and refused past that. The sheet's entry
// is held to the size the package's directory gives it, which the workbook's limit was checked against:
// one that unpacks to more, or less, is damaged, and is refused as soon as it passes that size.
//
// The workbook's other sheets are read through in the same way, in the order Workbook::open reads them:
// a damaged one refuses the workbook, whichever sheet is asked for.
struct XlsxRows : RowStream::Source {
    enum class Opened { Yes, Failed, NoRows };
    static constexpr QLatin1StringView kNoRows{"non vi sono le righe dove un foglio le tiene"};

    // The workbook's parts and texts: the stream's own, or those of the stream a sheet is checked for.
    WorkbookData* wb = &book;
    QString path, part;
    bool checking = false;  // the sheet is only read through, for the workbook to be refused if it is damaged
    zip_file_t* file = nullptr;
    zip_uint64_t declared = 0;  // the entry's size, by the package's directory
    zip_uint64_t unpackedBytes = 0;
    bool unpacked = false;  // the entry was read to its end
    bool rowsDone = false;  // every row was parsed
    RowsScanner scanner;    // over pending, on the first pass
    // Where the first pass cut the entry (each stretch's end) and found the rows' end tag: the passes
    // after it cut there, without looking at the bytes again.
    bool cutsKnown = false;
    std::vector<qint64> cuts;
    qint64 rowsEndAt = -1, rowsEndAfter = -1;
    QByteArray pending;     // unpacked and not yet parsed
    QByteArray parsed;      // the stretch the tree holds, parsed in place
    // The entry as the first pass unpacked it, when the directory gives it no more than the bytes kept
    // (streamChunks().keptXml): the passes after it read it from here.
    QByteArray kept;
    bool keeping = false;   // the first pass keeps what it unpacks
    bool keptWhole = false; // kept holds the entry, read to its end and found sound
    bool fromKept = false;  // the pass under way reads kept
    pugi::xml_document doc;
    pugi::xml_node nextNode;  // the stretch's next node
    int rowNumber = 0;        // of the row element last taken (a row without "r" follows it)
    int stretches = 0;
    pugi::xml_node held;      // a row taken from the stretch, later than the one asked for
    int heldNumber = 0;
    // The cells of the row moved to, as their elements in the stretch parsed, by column: a cell is read
    // when it is asked for (an import takes a few columns of a row), and they are all made cells before the
    // stretch is let go.
    std::vector<std::pair<int, pugi::xml_node>> elements;
    // A row is given again right after itself, or its cells out of order: each row's copies are made cells
    // and merged.
    bool merging = false;
    std::unique_ptr<SheetData> whole;  // a sheet held whole, as Workbook::open holds it

    ~XlsxRows() override { closeEntry(); }
    void closeEntry()
    {
        if (file)
            zip_fclose(file);
        file = nullptr;
    }
    // The sheet cannot be read on: no more rows come.
    bool refuse(const QString& why)
    {
        error = why;
        cells.clear();
        elements.clear();
        closeEntry();
        return false;
    }
    bool damaged() { return refuse(unreadable(path)); }
    // The tree holds every row: a sheet of one stretch (or none) is read again from it.
    bool allParsed() const { return rowsDone && stretches <= 1; }
    // Where pending starts in the entry.
    qint64 pendingAt() const { return qint64(unpackedBytes) - pending.size(); }
    // The first node of the stretch parsed, inside the element it is parsed in.
    pugi::xml_node firstOfStretch() const { return doc.first_child().first_child(); }

    bool open(const QString& realPath, const QString& wanted)
    {
        path = realPath;
        QFile f(realPath);
        if (!f.open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("Impossibile aprire il file %1: %2").arg(realPath, safefile::errorText(f)));
        const qint64 cap = maxWorkbookBytes();
        if (f.size() > cap)
            return refuse(fileTooLarge(realPath, cap));
        if (!book.zip.open(f))
            return damaged();
        if (book.zip.unpackedSize() > cap)
            return refuse(tooLarge(realPath, cap));
        if (!openXlsx(book))
            return refuse(book.sharedStringsBroken ? damagedTexts(path) : unreadable(path));
        const SheetData* asked = nullptr;
        for (const auto& sheet : book.sheets) {
            if (sheet->name.compare(wanted, Qt::CaseInsensitive) == 0) {
                asked = sheet.get();
                break;
            }
        }
        for (const SheetData* sheet : openingOrder(book)) {
            if (sheet == asked) {
                name = sheet->name;
                part = sheet->part;
                if (!readFirst())
                    return false;
            } else if (!check(*sheet)) {
                return false;
            }
        }
        return asked || refuse(noSuchSheet(realPath, wanted));
    }

    // Reads another sheet of the workbook through; false, with its refusal, when it is damaged.
    bool check(const SheetData& sheet)
    {
        XlsxRows other;
        other.wb = wb;
        other.path = path;
        other.name = sheet.name;
        other.part = sheet.part;
        other.checking = true;
        if (other.readFirst())
            return true;
        error = other.error;
        return false;
    }

    // The first pass over the sheet.
    bool readFirst()
    {
        const Opened rows = startRows();
        if (rows == Opened::NoRows)
            return holdWhole(kNoRows);
        return rows == Opened::Yes && scan();
    }

    // Unpacks a stretch more; false when the entry cannot be read on, or holds other than its size.
    bool unpackMore()
    {
        const qsizetype stretch = streamChunks().stretch;
        const qsizetype had = pending.size();
        pending.resize(had + stretch);
        zip_int64_t n = 0;
        if (fromKept) {
            n = std::min<zip_int64_t>(stretch, zip_int64_t(kept.size()) - zip_int64_t(unpackedBytes));
            std::memcpy(pending.data() + had, kept.constData() + unpackedBytes, size_t(n));
        } else {
            n = zip_fread(file, pending.data() + had, zip_uint64_t(stretch));
        }
        pending.resize(had + std::max<zip_int64_t>(n, 0));
        if (n < 0)
            return false;
        if (keeping)
            kept.append(pending.constData() + had, qsizetype(n));
        unpackedBytes += zip_uint64_t(n);
        unpacked = n == 0;
        return unpacked ? unpackedBytes == declared : unpackedBytes <= declared;
    }

    // Opens the entry and reads as far as its rows, checking what comes before them. NoRows when the sheet
    // has no rows' element (all of it then unpacked, within what may be held whole).
    Opened startRows()
    {
        closeEntry();
        doc.reset();
        pending.clear();
        parsed.clear();
        scanner = RowsScanner();
        nextNode = held = {};
        unpacked = rowsDone = false;
        unpackedBytes = 0;
        rowNumber = stretches = at = heldNumber = 0;
        cells.clear();
        elements.clear();
        // The first pass unpacks the entry, keeping it when it is small; a pass after it reads what was kept.
        fromKept = cutsKnown && keptWhole;
        if (!fromKept) {
            file = wb->zip.openEntry(part, &declared);
            if (!file)
                return damaged(), Opened::Failed;
            keeping = !checking && !cutsKnown && declared <= zip_uint64_t(streamChunks().keptXml);
            kept.clear();
            if (keeping)
                kept.reserve(qsizetype(declared));
        }
        for (;;) {
            scanner.scan(pending);
            if (scanner.rowsFound)
                break;
            if (unpacked)
                return Opened::NoRows;
            // Rows not found yet, past what a sheet held whole may be: it could be read neither way.
            if (pending.size() > streamChunks().heldXml)
                return refuse(tooLargeToHold(path, name, kNoRows, qint64(declared))), Opened::Failed;
            if (!unpackMore())
                return damaged(), Opened::Failed;
        }
        // What comes before the rows must be sound XML, as a sheet read whole is.
        pugi::xml_document head;
        const QByteArray before = pending.left(scanner.rowsAt) + "</" + scanner.rootName + ">";
        if (!head.load_buffer(before.constData(), size_t(before.size()), kParseFlags, pugi::encoding_utf8))
            return damaged(), Opened::Failed;
        const qsizetype open = scanner.rowsOpen;
        rowsDone = scanner.rowsEnded;
        pending.remove(0, open);
        scanner.shift(open);
        if (rowsDone)
            return checkTail() ? Opened::Yes : Opened::Failed;
        return Opened::Yes;
    }

    // After the rows: what is left of the entry must close the sheet soundly.
    bool checkTail()
    {
        while (!unpacked)
            if (!unpackMore())
                return damaged();
        keptWhole = keptWhole || keeping;
        keeping = fromKept = false;
        closeEntry();
        const QByteArray after = "<" + scanner.rootName + ">" + pending;
        pending.clear();
        pugi::xml_document tail;
        return tail.load_buffer(after.constData(), size_t(after.size()), kParseFlags, pugi::encoding_utf8) || damaged();
    }

    // Parses the next stretch of whole rows into the tree; false after the last (error set when the
    // sheet cannot be read on). The tree is let go only for a stretch that follows: when the rows end
    // where a stretch did, the one parsed last stays.
    bool nextStretch()
    {
        if (rowsDone || !error.isEmpty())
            return false;
        qsizetype cut = 0, after = 0;
        bool atEnd = false;
        if (!nextCut(&cut, &atEnd, &after))
            return damaged();
        if (!cutsKnown) {
            if (cut > 0)
                cuts.push_back(pendingAt() + cut);
            if (atEnd) {
                rowsEndAt = pendingAt() + cut;
                rowsEndAfter = pendingAt() + after;
            }
        }
        if (cut > 0) {
            doc.reset();
            nextNode = {};
            // The stretch is parsed inside an element, as its rows lie inside the sheet's: what the parser
            // takes only outside every element (a declaration, a doctype) is refused as the sheet's parse
            // refuses it, and a byte at which the parser stops short (a NUL) leaves the element open.
            static constexpr char kOpen[] = "<rows>", kClose[] = "</rows>";
            constexpr qsizetype kOpenSize = sizeof kOpen - 1, kCloseSize = sizeof kClose - 1;
            parsed.resize(kOpenSize + cut + kCloseSize);
            char* to = parsed.data();
            std::memcpy(to, kOpen, kOpenSize);
            std::memcpy(to + kOpenSize, pending.constData(), size_t(cut));
            std::memcpy(to + kOpenSize + cut, kClose, kCloseSize);
            if (!doc.load_buffer_inplace(parsed.data(), size_t(parsed.size()), kParseFlags, pugi::encoding_utf8)) {
                doc.reset();
                return damaged();
            }
            ++stretches;
            nextNode = firstOfStretch();
        }
        if (atEnd) {
            pending.remove(0, after);
            rowsDone = true;
            if (!checkTail())
                return false;
        } else {
            pending.remove(0, cut);
            scanner.shift(cut);
        }
        return cut > 0;
    }

    // Where the next stretch ends, as a place in pending, unpacking as far as it: *atEnd when the rows
    // end there, *after then just past their end tag. False when the entry ends first, cannot be read
    // on or closes the rows with another element's tag.
    bool nextCut(qsizetype* cut, bool* atEnd, qsizetype* after)
    {
        if (cutsKnown) {
            const qint64 from = pendingAt();
            const qint64 to = size_t(stretches) < cuts.size() ? cuts[size_t(stretches)] : rowsEndAt;
            *atEnd = to == rowsEndAt;
            while (from + pending.size() < (*atEnd ? rowsEndAfter : to))
                if (unpacked || !unpackMore())
                    return false;
            *cut = qsizetype(to - from);
            *after = qsizetype(rowsEndAfter - from);
            return true;
        }
        const qsizetype stretch = streamChunks().stretch;
        for (;;) {
            scanner.scan(pending);
            if (scanner.rowsEnded || (pending.size() >= stretch && scanner.cut > 0))
                break;
            // The entry ending inside the rows is a sheet cut short.
            if (unpacked || !unpackMore())
                return false;
        }
        *atEnd = scanner.rowsEnded;
        *cut = *atEnd ? scanner.rowsEndAt : scanner.cut;
        *after = scanner.rowsEndAfter;
        return !(*atEnd && scanner.endMismatch);
    }

    // The next row element of the sheet, within the rows a sheet may hold; false after the last.
    bool takeRow(pugi::xml_node* row, int* number)
    {
        for (;;) {
            while (!nextNode) {
                keepCells();
                if (!nextStretch())
                    return false;
            }
            const pugi::xml_node n = nextNode;
            nextNode = nextNode.next_sibling();
            if (n.type() != pugi::node_element || !isNamed(n, "row"))
                continue;
            const pugi::xml_attribute r = n.attribute("r");
            rowNumber = r ? r.as_int() : rowNumber + 1;
            if (rowNumber < 1 || rowNumber > kMaxRows)
                continue;
            *row = n;
            *number = rowNumber;
            return true;
        }
    }

    // The first pass: every row read, how far the values reach found, as the later copy of a cell says.
    bool scan()
    {
        QByteArray textBuffer;
        bool broken = false;
        int previous = 0;
        int backTo = 0, backFrom = 0;  // the first row that goes back, and the row it follows
        std::vector<std::pair<int, bool>> rowCells;  // each cell of the copies of row `previous`: its column, whether it holds a value
        bool rowInOrder = true;
        const auto noteRow = [&] {
            if (!rowInOrder)
                laterOfEachColumn(rowCells);
            for (const auto& [col, holds] : rowCells) {
                if (holds) {
                    lastRow = std::max(lastRow, previous);
                    lastCol = std::max(lastCol, col);
                }
            }
            rowCells.clear();
            rowInOrder = true;
        };
        pugi::xml_node row;
        int number = 0;
        while (takeRow(&row, &number)) {
            if (number != previous) {
                noteRow();
                if (number < previous && !backTo) {
                    backTo = number;
                    backFrom = previous;
                }
            } else {
                merging = true;
            }
            previous = number;
            forEachCellOf(row, [&](const pugi::xml_node& c, int col) {
                if (!rowCells.empty() && col <= rowCells.back().first) {
                    rowInOrder = false;
                    merging = true;
                }
                rowCells.emplace_back(col, cellHolds(partsOf(c), wb->sharedStrings.size(), textBuffer, &broken));
            });
            // A row given in many copies keeps what stands at each of its places, not every copy.
            if (rowCells.size() > size_t(4 * kMaxCols))
                laterOfEachColumn(rowCells);
            if (broken)
                return refuse(damagedTexts(path));
        }
        if (!error.isEmpty())
            return false;
        noteRow();
        if (backTo)
            return holdWhole(QStringLiteral("la riga %1 viene dopo la riga %2").arg(backTo).arg(backFrom));
        if (checking) {
            closeEntry();
            return true;
        }
        // A sheet of one stretch is kept as parsed; a longer one is read again from its start.
        if (allParsed()) {
            kept = QByteArray();
            keptWhole = false;
            nextNode = firstOfStretch();
            rowNumber = 0;
            return true;
        }
        cutsKnown = true;
        return startRows() == Opened::Yes;
    }

    // A sheet that cannot be read a row at a time, held whole as Workbook::open holds it; refused when its
    // XML is larger than a tree may be made of. One only checked was read through by its first pass,
    // unless it has no rows.
    bool holdWhole(const QString& why)
    {
        closeEntry();
        doc.reset();
        nextNode = held = {};
        pending = parsed = kept = QByteArray();
        if (checking && scanner.rowsFound)
            return true;
        if (qint64(declared) > streamChunks().heldXml)
            return refuse(tooLargeToHold(path, name, why, qint64(declared)));
        whole = std::make_unique<SheetData>();
        whole->name = name;
        whole->part = part;
        if (!wb->loadSheet(*whole))
            return refuse(wb->sharedStringsBroken ? damagedTexts(path) : unreadable(path));
        if (checking) {
            whole.reset();
            return true;
        }
        wb->findBounds(*whole);
        lastRow = whole->lastRow;
        lastCol = whole->lastCol;
        return true;
    }

    bool moveTo(int row) override
    {
        if (whole) {
            at = row;
            return true;
        }
        if (row < at) {
            if (allParsed()) {
                nextNode = firstOfStretch();
                rowNumber = 0;
                held = {};
                heldNumber = 0;
            } else if (startRows() != Opened::Yes) {
                return error.isEmpty() ? damaged() : false;
            }
        }
        cells.clear();
        elements.clear();
        at = row;
        for (;;) {
            if (!held && !takeRow(&held, &heldNumber))
                return error.isEmpty() && rowTaken();
            if (heldNumber > row)
                return rowTaken();
            if (heldNumber == row)
                forEachCellOf(held, [&](const pugi::xml_node& c, int col) { elements.emplace_back(col, c); });
            held = {};
        }
    }

    // The row moved to is taken whole: a row given in copies has its copies' cells made one row, each
    // place's later copy counting.
    bool rowTaken()
    {
        if (merging)
            keepCells();
        return true;
    }

    // The row's elements made cells, the tree about to go. Merging, an empty cell is kept too: a later
    // copy that empties a place stands over an earlier one; and a row given in copies over many stretches
    // keeps what stands at each place, not every copy.
    void keepCells()
    {
        for (const auto& [col, c] : elements) {
            CellData cell = wb->cellOf(c);
            if (merging || cell.value.isValid() || cell.style > 0)
                cells.emplace_back(col, std::move(cell));
        }
        elements.clear();
        if (merging)
            laterOfEachColumn(cells);
    }

    bool cell(int col, QVariant* value, QString* text, bool* date) const override
    {
        if (whole) {
            const CellData* c = wb->find(*whole, at, col);
            return c && shown(*c, value, text, date);
        }
        if (elements.empty())
            return Source::cell(col, value, text, date);
        // The rows streamed hold each column once (a sheet that gives one again is merged).
        const auto it = std::lower_bound(elements.begin(), elements.end(), col, [](const auto& e, int c) { return e.first < c; });
        if (it == elements.end() || it->first != col)
            return false;
        return shown(wb->cellOf(it->second), value, text, date);
    }
};

// A text file, a block at a time.
struct TextFileRows : RowStream::Source {
    TextRecords records;
    QString path;
    bool open(const QString& realPath)
    {
        path = realPath;
        if (!records.open(realPath))
            return fail();
        // One pass finds how far the rows reach, as Workbook::open does; the cells are made on the next.
        while (records.index() < kMaxRows && records.next()) {
            const auto& fields = records.fields();
            for (int c = int(std::min<size_t>(fields.size(), size_t(kMaxCols))); c > 0; --c) {
                if (!fields[size_t(c - 1)].isEmpty()) {
                    lastRow = records.index();
                    lastCol = std::max(lastCol, c);
                    break;
                }
            }
        }
        // Past the last row a sheet holds the text is still read, as a text read whole is: a NUL there
        // makes it no text for either reader.
        return records.readRest() && records.rewind() ? true : fail();
    }
    bool fail()
    {
        error = unreadable(path);
        cells.clear();
        return false;
    }
    bool moveTo(int row) override
    {
        if (row < at) {
            if (!records.rewind())
                return fail();
            at = 0;
        }
        cells.clear();
        while (at < row) {
            if (at >= kMaxRows || !records.next()) {
                if (records.failed())
                    return fail();
                at = row;
                return true;
            }
            at = records.index();
        }
        textCells(records.fields(), cells);
        return true;
    }
};

// An .xls, as sorvel-xls sends its cells: the rows before the one asked for are passed over, the cells
// of a later row wait for it.
struct XlsRows : RowStream::Source {
    XlsChild child;
    QString path, wanted;
    qint64 cap = 0;
    int lastSeen = 0;      // the row of the last cell sent
    bool waiting = false;  // the child's current cell, of a later row, is not taken yet
    bool sheetDone = false;
    bool ended = false;    // the end frame was read

    // Starts the reader and reads as far as the sheet; a workbook without it is said so.
    bool start()
    {
        at = lastSeen = 0;
        waiting = sheetDone = ended = false;
        cells.clear();
        XlsRead read = child.start(path, cap);
        while (read == XlsRead::Done) {
            const XlsChild::Frame f = child.next();
            if (f == XlsChild::Frame::Sheet && child.name().compare(wanted, Qt::CaseInsensitive) == 0) {
                name = child.name();
                lastRow = child.lastRow();
                lastCol = child.lastColumn();
                return true;
            }
            if (f == XlsChild::Frame::End) {
                read = child.finish();
                if (read == XlsRead::Done) {
                    error = noSuchSheet(path, wanted);
                    return false;
                }
            } else if (f == XlsChild::Frame::Failed) {
                read = child.why();
            }
        }
        error = xlsRefusal(read, path, cap);
        return false;
    }
    bool fail()
    {
        error = xlsRefusal(child.why() == XlsRead::Done ? XlsRead::Unreadable : child.why(), path, cap);
        cells.clear();
        return false;
    }
    // The next cell of the sheet into the child; false at the sheet's end or a failure (error set).
    bool nextCell()
    {
        if (sheetDone)
            return false;
        const XlsChild::Frame f = child.next();
        if (f == XlsChild::Frame::Cell) {
            // The cells come row by row: one of a row already passed makes no sense.
            if (child.row() < lastSeen)
                return !fail();
            lastSeen = child.row();
            return true;
        }
        sheetDone = true;
        ended = f == XlsChild::Frame::End;
        if (f == XlsChild::Frame::Failed)
            fail();
        return false;
    }
    bool moveTo(int row) override
    {
        if (row < at && !start())
            return false;
        cells.clear();
        at = row;
        for (;;) {
            if (!waiting) {
                if (!nextCell())
                    return error.isEmpty();
                waiting = true;
            }
            if (child.row() > row)
                return true;
            if (child.row() == row)
                cells.emplace_back(child.column(), std::move(child.cell()));
            waiting = false;
        }
    }
    bool finish() override
    {
        if (!error.isEmpty())
            return false;
        while (nextCell()) {
        }
        waiting = false;
        if (!error.isEmpty())
            return false;
        while (!ended) {
            const XlsChild::Frame f = child.next();
            if (f == XlsChild::Frame::Failed)
                return fail();
            ended = f == XlsChild::Frame::End;
        }
        return child.finish() == XlsRead::Done || fail();
    }
};

}  // namespace

RowStream::RowStream(std::unique_ptr<Source> source) : source_(std::move(source)) {}
RowStream::~RowStream() = default;

std::unique_ptr<RowStream> RowStream::open(const QString& realPath, const QString& sheetName, QString* error)
{
    auto fail = [&](const QString& message) -> std::unique_ptr<RowStream> {
        if (error)
            *error = message;
        return nullptr;
    };
    QFile file(realPath);
    if (QFileInfo(realPath).isFile() && file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.peek(8);
        const qint64 size = file.size();
        file.close();
        if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
            auto xls = std::make_unique<XlsRows>();
            xls->path = realPath;
            xls->wanted = sheetName;
            xls->cap = maxWorkbookBytes();
            if (!xls->start())
                return fail(xls->error);
            return std::unique_ptr<RowStream>(new RowStream(std::move(xls)));
        }
        if (head.startsWith("PK")) {
            auto xlsx = std::make_unique<XlsxRows>();
            if (!xlsx->open(realPath, sheetName))
                return fail(xlsx->error);
            return std::unique_ptr<RowStream>(new RowStream(std::move(xlsx)));
        }
        if (!head.startsWith("PK") && QFileInfo(realPath).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
            // A text file has one sheet, named as a new workbook's.
            const qint64 cap = maxWorkbookBytes();
            if (size > cap)
                return fail(fileTooLarge(realPath, cap));
            auto text = std::make_unique<TextFileRows>();
            text->name = QStringLiteral("Foglio1");
            if (!text->open(realPath))
                return fail(text->error);
            if (text->name.compare(sheetName, Qt::CaseInsensitive) != 0)
                return fail(noSuchSheet(realPath, sheetName));
            return std::unique_ptr<RowStream>(new RowStream(std::move(text)));
        }
    }
    auto book = std::make_unique<BookRows>();
    QString why;
    book->wb = Workbook::open(realPath, &why);
    if (!book->wb)
        return fail(why);
    book->sheet = book->wb->sheet(sheetName);
    if (!book->sheet)
        return fail(noSuchSheet(realPath, sheetName));
    book->name = book->sheet->name();
    book->lastRow = book->sheet->lastRow();
    book->lastCol = book->sheet->lastColumn();
    return std::unique_ptr<RowStream>(new RowStream(std::move(book)));
}

QString RowStream::sheetName() const { return source_->name; }
int RowStream::lastRow() const { return source_->lastRow; }
int RowStream::lastColumn() const { return source_->lastCol; }
bool RowStream::seek(int row) { return source_->seek(row); }
bool RowStream::cell(int col, QVariant* value, QString* text, bool* date) const { return source_->cell(col, value, text, date); }
bool RowStream::finish() { return source_->finish(); }
QString RowStream::error() const { return source_->error; }
QDate RowStream::toDate(double serial) const { return source_->toDate(serial); }

QString columnName(int col)
{
    QString letters;
    while (col > 0) {
        const int rem = (col - 1) % 26;
        letters.prepend(QChar(u'A' + rem));
        col = (col - 1) / 26;
    }
    return letters;
}

int columnNumber(QStringView name)
{
    const QStringView t = name.trimmed();
    if (t.isEmpty())
        return 0;
    bool digits = false;
    const int n = t.toInt(&digits);
    if (digits)
        return n >= 1 && n <= kMaxCols ? n : 0;
    int c = 0;
    for (const QChar ch : t) {
        const char16_t u = ch.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return 0;
        c = c * 26 + (u - u'A' + 1);
        if (c > kMaxCols)
            return 0;
    }
    return c;
}

QDate dateFromSerial(double serial, bool date1904)
{
    if (std::isnan(serial) || serial < (date1904 ? 0 : 1) || serial > 2958465)
        return {};
    const qint64 day = qint64(std::floor(serial));
    if (date1904)
        return QDate(1904, 1, 1).addDays(day);
    if (day == 60)
        return {};  // 29 February 1900, a day that never was
    return day < 60 ? QDate(1899, 12, 31).addDays(day) : QDate(1899, 12, 30).addDays(day);
}

double serialFromDate(const QDate& date, bool date1904)
{
    if (!date.isValid())
        return 0;
    if (date1904)
        return double(QDate(1904, 1, 1).daysTo(date));
    const qint64 days = QDate(1899, 12, 30).daysTo(date);
    return double(days < 61 ? days - 1 : days);
}

void setXlsReader(const QString& program, int limitMsecs)
{
    xlsReader() = XlsReader{program, limitMsecs};
}

void setStreamChunks(qsizetype xlsxStretch, qsizetype textBlock, qsizetype keptXml, qsizetype heldXml)
{
    streamChunks().stretch = xlsxStretch > 0 ? xlsxStretch : StreamChunks::kStretch;
    streamChunks().textBlock = textBlock > 0 ? textBlock : StreamChunks::kTextBlock;
    streamChunks().keptXml = keptXml >= 0 ? keptXml : StreamChunks::kKeptXml;
    streamChunks().heldXml = heldXml >= 0 ? heldXml : StreamChunks::kHeldXml;
}

}  // namespace workbook
