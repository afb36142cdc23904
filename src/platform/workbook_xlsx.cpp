// The .xlsx reader: a package's parts, shared texts and styles, and a worksheet read whole as a tree.
#include "platform/workbook_internal.h"

#include <QDateTime>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace workbook {

namespace {

const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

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

}  // namespace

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

namespace {

// A sheet held whole is a tree of pugixml's, parsed in its XML: some six times the XML for a sheet of
// numbers and texts, but as much as twenty-seven where text stands between empty elements (each piece a
// node of 64 bytes). No measure of the XML bounds the tree that closely: the tree is bounded as it is
// made instead. While a sheet is read whole, what pugixml asks for on that thread, the XML's buffer and
// the tree's pages, is counted against the room a sheet may take, less what the workbook's shared texts
// and its other sheets held whole take, and refused once it would pass it: the parse then stops, out of memory. What pugixml
// asks for elsewhere is not counted.
constexpr qint64 kHeldSheet = qint64(256) << 20;
qint64 heldBytes = kHeldSheet;

struct Room {
    qint64 left = 0;
    bool passed = false;
};
thread_local Room* heldRoom = nullptr;

void* countedAllocate(size_t size)
{
    if (Room* room = heldRoom) {
        if (room->passed || size > size_t(room->left)) {
            room->passed = true;
            return nullptr;
        }
        room->left -= qint64(size);
    }
    return std::malloc(size);
}

void countedDeallocate(void* p) { std::free(p); }

// Set before any tree is made. pugixml's own are malloc and free, which these call: what was taken before
// they were set is given back alike.
[[maybe_unused]] const bool kCounted = (pugi::set_memory_management_functions(countedAllocate, countedDeallocate), true);

// The room of a sheet read whole on this thread, while it lives.
class HeldRoom {
public:
    explicit HeldRoom(qint64 bytes) : room_{std::max<qint64>(bytes, 0), false}, given_(room_.left) { heldRoom = &room_; }
    ~HeldRoom() { heldRoom = nullptr; }
    HeldRoom(const HeldRoom&) = delete;
    HeldRoom& operator=(const HeldRoom&) = delete;
    bool passed() const { return room_.passed; }
    qint64 taken() const { return given_ - room_.left; }

private:
    Room room_;
    qint64 given_;
};

// The most one workbook has held whole at once since it was last asked.
std::atomic<qint64> mostHeld{0};

void noteHeld(qint64 bytes)
{
    qint64 was = mostHeld.load();
    while (bytes > was && !mostHeld.compare_exchange_weak(was, bytes)) {
    }
}

}  // namespace

qint64 heldSheetBytes() { return heldBytes; }
void setHeldSheetBytes(qint64 bytes) { heldBytes = bytes >= 0 ? bytes : kHeldSheet; }
qint64 takeMostHeld() { return mostHeld.exchange(0); }

void WorkbookData::release(SheetData& s)
{
    s.doc.reset();
    std::vector<std::pair<int, pugi::xml_node>>().swap(s.rows);
    std::vector<std::pair<int, CellData>>().swap(s.rowCells);
    s.rowMade = 0;
    s.loaded = false;
}

qint64 WorkbookData::heldBesides(const SheetData& s) const
{
    // The shared texts are held as long as the workbook is.
    qint64 held = sharedTexts.bytes();
    for (const auto& sheet : sheets)
        if (sheet.get() != &s && sheet->loaded)
            held += sheet->heldBytes;
    return held;
}

void WorkbookData::makeRoomFor(const SheetData& s, bool all)
{
    std::vector<SheetData*> held;
    for (auto& sheet : sheets)
        if (sheet.get() != &s && canRelease(*sheet))
            held.push_back(sheet.get());
    std::sort(held.begin(), held.end(), [](const SheetData* a, const SheetData* b) { return a->loadedAt < b->loadedAt; });
    qint64 besides = heldBesides(s);
    for (SheetData* sheet : held) {
        if (!all && s.heldBytes > 0 && besides + s.heldBytes <= room)
            break;
        besides -= sheet->heldBytes;
        release(*sheet);
    }
}

bool WorkbookData::loadSheet(SheetData& s)
{
    if (s.loaded)
        return true;
    s.loaded = true;
    s.loadedAt = ++loads;
    s.tooLarge = false;
    s.fault = PlaceFault();
    // The worksheet is unpacked into a buffer the tree then owns and is parsed in place: no copy of it. The
    // two are held within the room the other sheets held leave. A sheet read before takes what it took
    // then; should it not fit all the same, it is read again once the others are let go, so that whether
    // a sheet can be held never hangs on which others were read before it.
    const auto parse = [&](qint64 besides) {
        const HeldRoom held(room - besides);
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
        s.xmlBytes = qint64(size);
        const bool parsed = buffer && s.doc.load_buffer_inplace_own(buffer, size, kParseFlags, pugi::encoding_utf8);
        s.tooLarge = !parsed && held.passed();
        s.heldBytes = parsed ? held.taken() : 0;
        noteHeld(besides + held.taken());
        if (!parsed)
            s.doc.reset();
        return parsed;
    };
    makeRoomFor(s, false);
    qint64 besides = heldBesides(s);
    bool parsed = parse(besides);
    if (!parsed && s.tooLarge && besides > 0) {
        makeRoomFor(s, true);
        besides = heldBesides(s);
        parsed = parse(besides);
    }
    if (!parsed)
        return false;
    pugi::xml_node root = s.doc.document_element();
    if (const char* colon = std::strchr(root.name(), ':'))
        s.prefix = QByteArray(root.name(), int(colon - root.name()) + 1);
    // The rows are found and every cell is checked now; what a cell holds is read when its row is. The
    // first row or cell placed where none can be, or naming a text past the shared ones, refuses the sheet.
    pugi::xml_node sheetData = child(root, "sheetData");
    int rowNumber = 0;
    bool inOrder = true;
    s.ordered = true;
    s.hasFormulas = false;
    QByteArray textBuffer;
    for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
        if (!isNamed(row, "row"))
            continue;
        if (!rowNumberOf(row, rowNumber, &rowNumber, &s.fault))
            return false;
        if (!s.rows.empty() && s.rows.back().first >= rowNumber) {
            s.ordered = false;
            inOrder = inOrder && s.rows.back().first == rowNumber;
        }
        s.rows.emplace_back(rowNumber, row);
        bool broken = false;
        int colNumber = 0;
        const bool placed = forEachCellOf(row, [&](const pugi::xml_node& c, int col) {
            if (col <= colNumber)
                s.ordered = false;
            colNumber = col;
            const CellParts parts = partsOf(c);
            if (parts.f)
                s.hasFormulas = true;
            if (cellHolds(parts, sharedTexts.size(), textBuffer, &broken))
                noteBounds(s, rowNumber, col);
        }, &s.fault);
        // The cells before the one misplaced were read: a text among them past the shared ones comes first.
        if (broken) {
            s.fault = PlaceFault();
            sharedStringsBroken = true;
            return false;
        }
        if (!placed) {
            s.fault.row = rowNumber;
            return false;
        }
    }
    if (!inOrder)
        std::stable_sort(s.rows.begin(), s.rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A cell given again may empty the one before it, and so may a cell set since on a sheet read again:
    // how far the values reach is found from the cells that count.
    if (!s.ordered || !s.cells.empty())
        s.boundsKnown = false;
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
        if (idx >= 0 && size_t(idx) < sharedTexts.size()) {
            cell.value = sharedTexts.at(size_t(idx));
            cell.quoted = quotedStyle(cell.style);
        }
    } else if (std::strcmp(type, "inlineStr") == 0) {
        if (parts.is) {
            cell.value = richText(parts.is);
            cell.quoted = quotedStyle(cell.style);
        }
    } else if (std::strcmp(type, "str") == 0 || std::strcmp(type, "e") == 0) {
        if (v) {
            cell.value = decodeEscapes(QString::fromUtf8(vText));
            cell.quoted = type[0] == 's' && quotedStyle(cell.style);
        }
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

bool loadXml(pugi::xml_document& doc, const std::optional<QByteArray>& bytes)
{
    return bytes && doc.load_buffer(bytes->constData(), size_t(bytes->size()), kParseFlags, pugi::encoding_utf8);
}

namespace {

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

}  // namespace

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
            if (!readSharedTexts(d, rel.second))
                return false;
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
                    d.quotedStyles.push_back(xf.attribute("quotePrefix").as_bool());
                }
            }
        } else if (rel.first.endsWith(QLatin1String("/calcChain"))) {
            d.calcChainPart = rel.second;
        }
    }
    return true;
}

}  // namespace workbook
