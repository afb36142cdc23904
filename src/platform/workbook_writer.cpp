// Writing: a new workbook's parts, a worksheet's XML with its changed cells put in, and the package or
// text file saved.
#include "platform/workbook_internal.h"

#include "platform/codec.h"
#include "platform/csv.h"
#include "platform/safefile.h"

#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

namespace workbook {

namespace {

QByteArray cellRef(int row, int col) { return columnName(col).toLatin1() + QByteArray::number(row); }

QByteArray numberText(double v)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return QByteArray(buf, int(res.ptr - buf));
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
    // A date is no text typed after an apostrophe, whatever the style it is copied from says.
    xf.remove_attribute("quotePrefix");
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
    quotedStyles.push_back(false);
    return count - 1;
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
            // Every row was found numbered within the sheet when it was read.
            rowNumberOf(row, rowNumber, &rowNumber, nullptr);
            while (pendingRow() < rowNumber)
                newRow(pendingRow());
            if (pendingRow() == rowNumber)
                changedRow(row, rowNumber, !row.attribute("r"));
            else
                row.print(writer_, "", pugi::format_raw);
        }
        while (pendingRow() != std::numeric_limits<int>::max())
            newRow(pendingRow());
        closeTag(data);
    }

    // A sheet whose rows or cells come out of order or twice: readers take the later copy of a row's
    // cell, and a changed cell written in place of the first copy would not be read. The sheet is
    // written as readers see it: rows in order, one copy of each row and cell.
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
            // Every cell was found placed within the sheet when it was read: none is written past the last
            // column, or where no reader would place it.
            const int col = columnOf(c, colNumber, nullptr);
            if (!col)
                continue;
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
        // Its tree may have been let go for another sheet's room: it is read again, alone, to be written.
        sheets_[i]->data();
        pugi::xml_node root = s->doc.document_element();
        if (pugi::xml_node dim = child(root, "dimension")) {
            Sheet* view = sheets_[i].get();
            const int rows = view->lastRow(), cols = view->lastColumn();
            dim.attribute("ref").set_value(rows && cols ? (QByteArray("A1:") + cellRef(rows, cols)).constData() : "A1");
        }
        QByteArray xml;
        xml.reserve(s->xmlBytes + qsizetype(s->changed.size()) * 48);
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

}  // namespace workbook
