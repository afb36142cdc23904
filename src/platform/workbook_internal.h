#pragma once
// What the files of the workbook layer share: the data of a workbook and of its sheets as read, a cell,
// the package reader, and the helpers that walk a sheet's tree. Not for use outside the layer.
#include "platform/workbook.h"
#include "platform/xmltags.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace workbook {

constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;
// An element's only text is kept in the element itself (<v>12</v> is one node, not two): a worksheet's
// tree takes a third less memory.
constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;

inline quint64 cellKey(int row, int col) { return (quint64(row) << 16) | quint64(col); }

// Element and attribute names without their namespace prefix: some writers prefix the spreadsheet
// namespace ("x:row"), most do not.
inline const char* localName(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}
// Most names carry no prefix: one that is the local name itself is told at once.
inline bool isNamed(const char* name, const char* local)
{
    const char* n = name;
    const char* l = local;
    while (*l && *n == *l) {
        ++n;
        ++l;
    }
    return (*n == 0 && *l == 0) || std::strcmp(localName(name), local) == 0;
}
inline bool isNamed(const pugi::xml_node& n, const char* local) { return isNamed(n.name(), local); }

inline pugi::xml_node child(const pugi::xml_node& parent, const char* local)
{
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && isNamed(n, local))
            return n;
    return {};
}

inline pugi::xml_attribute attr(const pugi::xml_node& n, const char* local)
{
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(localName(a.name()), local) == 0)
            return a;
    return {};
}

// What a cell reference says: a cell of a sheet, or a place past its last column (XFD) or row (1,048,576),
// or no cell at all ("12", "a1", "A0", "A1:B2").
enum class RefRead { Cell, PastLastColumn, PastLastRow, NoCell };

// The decimal digits from p on as a row's number, held just past the last row once past it; where they end.
inline const char* rowDigits(const char* p, int* n)
{
    *n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (*n <= kMaxRows)
            *n = *n * 10 + (*p - '0');
    return p;
}

// "AB12" -> column 28, row 12: capital letters and then a number from 1, as a sheet names its cells.
inline RefRead readRef(const char* ref, int* row, int* col)
{
    int c = 0;
    const char* p = ref;
    while (*p >= 'A' && *p <= 'Z') {
        if (c <= kMaxCols)
            c = c * 26 + (*p - 'A' + 1);
        ++p;
    }
    int r = 0;
    const char* digits = p;
    p = rowDigits(p, &r);
    if (*p != 0 || digits == ref || p == digits || r == 0)
        return RefRead::NoCell;
    if (c > kMaxCols)
        return RefRead::PastLastColumn;
    if (r > kMaxRows)
        return RefRead::PastLastRow;
    if (row)
        *row = r;
    if (col)
        *col = c;
    return RefRead::Cell;
}

// "AB12" -> column 28, row 12. False when the text is not the reference of a cell of a sheet.
inline bool parseRef(const char* ref, int* row, int* col) { return readRef(ref, row, col) == RefRead::Cell; }

// Where a sheet puts a row or a cell where no sheet has one, or says of one where it is in words that
// name no place: the sheet is refused for it (placeRefusal), never read without it.
struct PlaceFault {
    enum Kind {
        None,
        RowPast,          // a row numbered past the last (text: its number), or unnumbered after the last
        RowNumber,        // a row numbered with what is no row's number (text: what it says)
        CellPastColumn,   // a cell whose reference lies past the last column (text), or unreferenced after it
        CellPastRow,      // a cell whose reference lies past the last row (text)
        CellReference,    // a cell whose reference names no cell (text)
        ValuePastRow,     // a text file's value in a record past the last row (text: the value; col its field)
        ValuePastColumn,  // a text file's value in a field past the last column (text: the value; col its field)
    };
    Kind kind = None;
    int row = 0;  // the row it lies in; for a row, the row before it (0: none)
    int col = 0;
    QString text;
    bool found() const { return kind != None; }
};

// The number of a row element: its "r", an unsigned whole number as XML writes one (blanks around it, a
// "+" before it), or else the one after the row before it (previous). False, with the fault when one is
// asked for, where "r" is no row's number or the row lies past the last one.
inline bool rowNumberOf(const pugi::xml_node& row, int previous, int* number, PlaceFault* fault)
{
    const pugi::xml_attribute r = row.attribute("r");
    const auto refuse = [&](PlaceFault::Kind kind) {
        if (fault)
            *fault = PlaceFault{kind, previous, 0, r ? QString::fromUtf8(r.value()) : QString()};
        return false;
    };
    if (!r)
        return previous < kMaxRows ? (*number = previous + 1, true) : refuse(PlaceFault::RowPast);
    const char* p = r.value();
    while (isXmlSpace(*p))
        ++p;
    if (*p == '+')
        ++p;
    int n = 0;
    const char* digits = p;
    p = rowDigits(p, &n);
    const bool none = p == digits;
    while (isXmlSpace(*p))
        ++p;
    if (none || *p != 0 || n == 0)
        return refuse(PlaceFault::RowNumber);
    if (n > kMaxRows)
        return refuse(PlaceFault::RowPast);
    *number = n;
    return true;
}

// The column of a cell element: its reference's, or the one after the cell before it (previous). 0, with
// the fault when one is asked for, where its reference names no cell of a sheet, or it lies past the last
// column.
inline int columnOf(const pugi::xml_node& c, int previous, PlaceFault* fault)
{
    // The reference is the first attribute named "r", as pugixml's attribute("r") finds it.
    pugi::xml_attribute ref;
    for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (name[0] == 'r' && name[1] == 0) {
            ref = a;
            break;
        }
    }
    if (!ref) {
        if (previous < kMaxCols)
            return previous + 1;
        if (fault)
            *fault = PlaceFault{PlaceFault::CellPastColumn, 0, 0, QString()};
        return 0;
    }
    int col = 0;
    const RefRead read = readRef(ref.value(), nullptr, &col);
    if (read == RefRead::Cell)
        return col;
    if (fault) {
        const PlaceFault::Kind kind = read == RefRead::PastLastColumn ? PlaceFault::CellPastColumn
                                      : read == RefRead::PastLastRow  ? PlaceFault::CellPastRow
                                                                      : PlaceFault::CellReference;
        *fault = PlaceFault{kind, 0, 0, QString::fromUtf8(ref.value())};
    }
    return 0;
}

// All the character data of an element: plain text and CDATA sections may follow each other, and a
// reader that takes only the first piece cuts the text where a CDATA section begins. The text is in
// the tree when it is one piece, else in buffer.
inline const char* textOf(const pugi::xml_node& n, QByteArray& buffer)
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

// One cell as read: the value and the style index (-1 for cells read from .xls or text). A text typed
// after an apostrophe ('8001234567890) is quoted: the spreadsheet program keeps the apostrophe out of the
// text and marks the cell's format instead (quotePrefix in an .xlsx, the cell format's prefix in an .xls).
struct CellData {
    QVariant value;
    int style = -1;
    bool date = false;
    bool quoted = false;
};

// A sheet read from text: the text, decoded once, and where each of its rows starts. A row's cells are
// made when the row is asked for, so a large file costs its text and not a cell for every field.
struct TextRows {
    QString text;
    std::vector<qsizetype> starts;  // row 1 first
    int lastRow = 0, lastCol = 0;
};

// Each cell element of a row with its column: its reference's, or the one after the cell before it.
// False, with the fault when one is asked for, at a cell placed where no sheet has one: the cells after it
// are not visited. A sheet is refused for such a cell when it is read, so that once read, every cell of it
// is visited.
template <class Visit>
bool forEachCellOf(const pugi::xml_node& row, Visit visit, PlaceFault* fault = nullptr)
{
    int colNumber = 0;
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
        if (!isNamed(c, "c"))
            continue;
        colNumber = columnOf(c, colNumber, fault);
        if (!colNumber)
            return false;
        visit(c, colNumber);
    }
    return true;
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

inline CellParts partsOf(const pugi::xml_node& c)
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
inline long sharedIndex(const CellParts& p, QByteArray& buffer)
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
inline bool cellHolds(const CellParts& parts, size_t sharedStrings, QByteArray& textBuffer, bool* broken)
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
    bool open(const QFile& file);
    void close();
    bool isOpen() const { return zip_ != nullptr; }
    bool has(const QString& name) const { return zip_ && zip_name_locate(zip_, name.toUtf8().constData(), 0) >= 0; }
    // nullopt when the entry is missing or cannot be read whole.
    std::optional<QByteArray> read(const QString& name) const;
    // An entry opened to be unpacked a stretch at a time (zip_fread, then zip_fclose), with the size the
    // directory gives it, which its reader holds it to; nullptr when it is missing or its size unknown.
    zip_file_t* openEntry(const QString& name, zip_uint64_t* size) const;
    // An entry unpacked into a buffer that pugixml may own and parse in place; nullptr when the entry is
    // missing or cannot be read whole. *size is the size the directory gives it, once it is found.
    char* readForParser(const QString& name, size_t* size) const;
    // The package's bytes as they were when it was opened, read again from its file for a save that
    // rebuilds it; nullopt when they cannot be read. Read at their places, they leave the library's
    // reading where it was.
    std::optional<QByteArray> bytes() const;
    // What every entry holds once unpacked, by the package's own directory (reads are held to it).
    qint64 unpackedSize() const;

private:
    // Whether an entry read as far as its directory's size ends there. The limit is checked against
    // those sizes, and the library unpacks a compressed entry to its real end whatever they say: one
    // that holds more is refused, however much more. Reading on to the end also checks the entry's CRC.
    static bool endsThere(zip_file_t* f);

    static constexpr size_t kBuffer = size_t(256) << 10;
    std::unique_ptr<char[]> buffer_;  // the stream's, freed after it is closed
    zip_t* zip_ = nullptr;
    int fd_ = -1;      // the library's, read at places for bytes()
    qint64 size_ = 0;  // the file's when it was opened
};

// How much the sheets a workbook holds whole may take at once, their XML and trees together; a negative
// size puts the default back (workbook_xlsx.cpp).
qint64 heldSheetBytes();
void setHeldSheetBytes(qint64 bytes);

// How much unpacked XML a reader of a part a stretch at a time parses at once (rowstream.cpp).
qsizetype xlsxStretch();

// The shared texts of an .xlsx, held in a few large allocations: their UTF-8 one after another in blocks,
// and where each starts, a text being made when a cell asks for it. A string of its own for each would
// take some seventy bytes for a text of one letter, where this takes five. What they take counts in the
// room of what a workbook holds (WorkbookData::room), and a text that would pass it is not added
// (workbook_texts.cpp).
class SharedTexts {
public:
    SharedTexts() = default;
    SharedTexts(const SharedTexts&) = delete;
    SharedTexts& operator=(const SharedTexts&) = delete;
    ~SharedTexts();

    size_t size() const { return count_; }
    QString at(size_t i) const;
    // Adds a text, the texts taking no more than room in all; more: how much text may yet come at most,
    // for a block to be no larger than it needs. False, and nothing added, past the room.
    bool add(const char* utf8, size_t n, qint64 room, qint64 more);
    // What the blocks and the index take, as allocated.
    qint64 bytes() const;

private:
    struct Block {
        char* bytes = nullptr;
        size_t size = 0, used = 0;
        size_t first = 0;  // the first text it holds
    };
    static constexpr size_t kBlock = size_t(1) << 20;  // a longer text has a block of its own
    static constexpr size_t kIndexChunk = size_t(1) << 12;
    quint32 start(size_t i) const { return index_[i / kIndexChunk][i % kIndexChunk]; }
    bool fits(qint64 more, qint64 room) const;

    std::vector<Block> blocks_;
    // Where each text starts in its block, kIndexChunk to a chunk; the first chunk grows to that as texts
    // come, so that a workbook of a few texts takes a few bytes for them.
    std::vector<quint32*> index_;
    size_t firstChunk_ = 0;  // the texts the first chunk has room for
    size_t count_ = 0;
    qint64 blockBytes_ = 0;
};

struct SheetData {
    QString name;
    QString part;  // the worksheet's entry in the package; empty for sheets read from .xls or text
    bool loaded = false;
    bool dirty = false;
    quint64 loadedAt = 0;   // when it was last loaded, for keeping the most recent ones
    // What its XML and tree took when it was last read whole, as the parser asked for it; 0 before it
    // ever was. A sheet read again takes as much again.
    qint64 heldBytes = 0;
    int lastRow = 0, lastCol = 0;
    bool boundsKnown = true;
    // Rows in rising order, each given once, its cells in rising order: what most writers make. A
    // sheet that is not is written back in order, one copy of each row and cell.
    bool ordered = true;
    bool hasFormulas = false;
    // Why it could not be read, when it could not: its tree would take more than a sheet held whole may
    // (its XML, by the package's directory, was xmlBytes), or it places a row or cell where none can be.
    bool tooLarge = false;
    qint64 xmlBytes = 0;
    PlaceFault fault;

    // Where the cells come from: a worksheet's XML, kept as read (a save writes it back with the
    // changed cells put in), with its rows by number; or text. A row's cells are made from them when
    // the row is asked for, and kept until another row is. The tree may be let go and read again from
    // the package: the cells set since are kept apart from it, and stand over it.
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
    SharedTexts sharedTexts;
    bool sharedStringsBroken = false;
    // The shared texts would take more than the room (their XML, by the package's directory, is
    // sharedTextsXml bytes).
    bool sharedTextsTooLarge = false;
    qint64 sharedTextsXml = 0;
    std::vector<QString> styleFormats;  // number format code per cell style
    std::vector<bool> dateStyles;
    std::vector<bool> quotedStyles;     // a text of the style was typed after an apostrophe
    std::vector<int> styleFormatIds;    // number format id per cell style
    QString stylesPart;
    std::vector<std::unique_ptr<SheetData>> sheets;
    quint64 loads = 0;
    // What the sheets it holds whole may take at once, with its shared texts: the room as it was when the
    // workbook was made, so that a sheet read at opening is always read again in the same room.
    qint64 room = heldSheetBytes();

    std::optional<QByteArray> part(const QString& name) const
    {
        const auto it = newParts.find(name);
        if (it != newParts.end())
            return it->second;
        return zip.read(name);
    }
    bool loadSheet(SheetData& s);
    bool quotedStyle(int style) const { return style >= 0 && size_t(style) < quotedStyles.size() && quotedStyles[size_t(style)]; }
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
    // The sheets held whole, their XML and trees, take together no more than the room the shared texts
    // leave (heldBesides counts them): before a sheet is
    // read, the others are let go, the least recently read first, as far as it needs the room it took when
    // last read, and all of them when it was never read. A sheet let go is read again from its part when
    // it is asked for; its changed cells stay.
    bool canRelease(const SheetData& s) const { return s.loaded && !s.part.isEmpty(); }
    void release(SheetData& s);
    qint64 heldBesides(const SheetData& s) const;
    void makeRoomFor(const SheetData& s, bool all);
    int shortDateStyle();
};

inline void noteBounds(SheetData& s, int row, int col)
{
    if (row > s.lastRow)
        s.lastRow = row;
    if (col > s.lastCol)
        s.lastCol = col;
}

// ---- shared between the files of the layer ----

// How a cell shows (workbook_cells.cpp).
bool isDateFormat(int id, const QString& code);
QString builtinFormat(int id);
QString generalText(double v);
QString shownText(const WorkbookData* book_, const CellData& cell);
void textCells(const std::vector<QStringView>& fields, std::vector<std::pair<int, CellData>>& out);
void textRowCells(const TextRows& t, int row, std::vector<std::pair<int, CellData>>& out);

// The .xlsx reader (workbook_xlsx.cpp).
int escapeAt(QStringView s, qsizetype i);
QString decodeEscapes(const QString& s);
QString richText(const pugi::xml_node& n);
bool loadXml(pugi::xml_document& doc, const std::optional<QByteArray>& bytes);
bool openXlsx(WorkbookData& d);
// The shared texts of a part read into d.sharedTexts a stretch at a time, never held whole as XML or as a
// tree: false when the part is missing or damaged (d.sharedStringsBroken) or its texts would take more
// than the room (d.sharedTextsTooLarge) (workbook_texts.cpp).
bool readSharedTexts(WorkbookData& d, const QString& part);

// Whether a record of a text file lies within a sheet: no value in a field past the last column, nor in a
// record (numbered from 1) past the last row. False with the fault where one does (workbook_cells.cpp).
bool textRecordFits(const std::vector<QStringView>& fields, int record, PlaceFault* fault);

// The limit and the refusals both readers share (workbook.cpp).
qint64 maxWorkbookBytes();
QString unreadable(const QString& path);
QString damagedTexts(const QString& path);
QString noSuchSheet(const QString& path, const QString& sheet);
QString tooLarge(const QString& path, qint64 cap);
QString fileTooLarge(const QString& path, qint64 cap);
QString tooLargeToHold(const QString& path, const QString& sheet, qint64 xmlBytes, qint64 room);
// Why an .xlsx could not be opened (openXlsx), in the words both readers refuse it with.
QString openingRefusal(const WorkbookData& d, const QString& path);
QString placeRefusal(const QString& path, const QString& sheet, const PlaceFault& fault);
// Why a sheet could not be read whole (loadSheet), in the words both readers refuse it with.
QString sheetRefusal(const WorkbookData& d, const SheetData& s, const QString& path);
std::vector<SheetData*> openingOrder(WorkbookData& d);

}  // namespace workbook
