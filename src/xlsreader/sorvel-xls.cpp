// sorvel-xls FILE [ROOM]: writes the sheets and cells of an .xls workbook on standard output, as
// xlsframes.h describes, and exits with 0; with 1 when the file cannot be read whole, or the .xls library
// and the workbook's own records do not read it alike: the same sheets, of the same names and sizes, and
// in each the same cells holding a value, and the same shared texts. ROOM (bytes; 256 MiB when not
// given) is the most the reading of the records may hold. The program reads .xls files through it rather
// than in its own memory. A workbook the library would read a sheet of as empty, or a stream of the
// mini stream's cutoff of, is given to it again as a copy it reads whole, written in the folder TMPDIR
// names (/tmp when none) as a file of no name, gone when the program ends.
#include "xlsreader/xlsframes.h"
#include "xlsreader/xlsrecords.h"

#include <freexl.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kRoom = size_t(256) << 20;

std::string out;

void put(const void* data, size_t size) { out.append(static_cast<const char*>(data), size); }
void putByte(char c) { out.push_back(c); }
void putText(const char* text)
{
    const uint32_t n = text ? uint32_t(std::strlen(text)) : 0;
    put(&n, sizeof n);
    if (n)
        put(text, n);
}

// Written out a piece at a time: a large workbook need not be held whole.
bool flush()
{
    const bool ok = out.empty() || std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    out.clear();
    return ok;
}

// The kind of frame a cell the library reads is written as; 0 for a cell that holds nothing. A number
// the library reads as a date or a time of day is written as the number its figure holds, and a
// number as a date where its figure's format shows one; a number in a date's kind with no figure is
// -1: the two readings part.
int kindOf(const FreeXL_CellValue& v, const xlsrecords::Figure* figure)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
    case FREEXL_CELL_DOUBLE:
        return figure && figure->format != xlsrecords::kNoDate ? xlsframes::kDated : xlsframes::kNumber;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        if (!figure)
            return -1;
        return figure->format != xlsrecords::kNoDate ? xlsframes::kDated : xlsframes::kNumber;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: return xlsframes::kText;
    default: return 0;
    }
}

// The frame of a cell: what its last record says where the library misreads it, else the library's
// reading. 0 for a cell that holds nothing; -1 where the two do not agree on what the cell holds (the
// library has no number 1 or 0 where the records hold a truth or an error, no text where they hold one
// typed after an apostrophe, a value where they hold none, or none where they hold one). listed: the
// cell is in the records' runs of cells holding a value, which speak for a cell of no mark.
int frameOf(const FreeXL_CellValue& v, bool read, const uint64_t* mark, bool listed, const xlsrecords::Figure* figure)
{
    const int kind = read ? kindOf(v, figure) : 0;
    if (kind < 0)
        return -1;
    if (!mark)
        return (kind != 0) == listed ? kind : -1;
    const uint8_t value = xlsrecords::valueOf(*mark);
    switch (xlsrecords::markOf(*mark)) {
    case xlsrecords::Mark::Plain: return kind ? kind : -1;
    case xlsrecords::Mark::Truth:
    case xlsrecords::Mark::Error:
        if (!read || v.type != FREEXL_CELL_INT || v.value.int_value != (value != 0 ? 1 : 0))
            return -1;
        return xlsrecords::markOf(*mark) == xlsrecords::Mark::Truth ? xlsframes::kBool : xlsframes::kError;
    case xlsrecords::Mark::FormulaTruth: return xlsframes::kBool;
    case xlsrecords::Mark::FormulaError: return xlsframes::kError;
    case xlsrecords::Mark::QuotedText:
        return kind == xlsframes::kText ? xlsframes::kQuotedText : -1;
    default: return 0;  // what the library holds there is an earlier record's
    }
}

// One sheet's cells, row by row, its marks and runs taken in the same order. False where the two
// readings part.
template <class Each>
bool eachCell(const void* handle, uint32_t rows, uint32_t cols, const xlsrecords::Sheet& sheet, Each&& each)
{
    size_t next = 0, run = 0, fig = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t col = 0; col < cols; ++col) {
            const unsigned short c = static_cast<unsigned short>(col);
            // A row past the 65,536 a record can name holds no record's cell.
            const bool named = r <= 0xFFFF;
            const uint32_t key = named ? uint32_t(r) << 16 | c : UINT32_MAX;
            while (next < sheet.marks.size() && xlsrecords::keyOf(sheet.marks[next]) < key)
                ++next;
            while (run < sheet.values.size() && xlsrecords::runEnd(sheet.values[run]) <= key)
                ++run;
            const xlsrecords::Figure* figure = nullptr;
            if (fig < sheet.figures.size()) {
                while (fig < sheet.figures.size() && sheet.figures[fig].key < key)
                    ++fig;
                if (named && fig < sheet.figures.size() && sheet.figures[fig].key == key)
                    figure = &sheet.figures[fig];
            }
            const uint64_t* mark = named && next < sheet.marks.size() && xlsrecords::keyOf(sheet.marks[next]) == key ? &sheet.marks[next] : nullptr;
            const bool listed = named && run < sheet.values.size() && xlsrecords::runStart(sheet.values[run]) <= key;
            FreeXL_CellValue v;
            const bool read = freexl_get_cell_value(handle, r, c, &v) == FREEXL_OK;
            const int kind = frameOf(v, read, mark, listed, figure);
            if (kind < 0 || !each(r, c, char(kind), v, mark, figure))
                return false;
        }
    }
    return true;
}

int readBook(const void* handle, const xlsrecords::Book& book)
{
    // The library's sheets are the records' own: as many, of the same names and sizes; else the two
    // did not read the workbook alike.
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0 || count != book.sheets.size())
        return 1;
    // The library's shared texts are the records' own, each the same, as far as it can name them
    // (65,536); past those the records hold, where the workbook counts more than it holds, it has empty
    // ones only.
    if (book.version == 8) {
        unsigned int texts = 0;
        if (freexl_get_info(handle, FREEXL_BIFF_STRING_COUNT, &texts) != FREEXL_OK || texts < book.texts.size())
            return 1;
        for (unsigned int i = 0; i < texts && i <= 0xFFFF; ++i) {
            const char* text = nullptr;
            if (freexl_get_SST_string(handle, static_cast<unsigned short>(i), &text) != FREEXL_OK)
                return 1;
            const size_t n = text ? std::strlen(text) : 0;
            if (i < book.texts.size() ? xlsrecords::hashOf(text, n) != book.texts[i] : n != 0)
                return 1;
        }
    }
    put(xlsframes::kMagic, sizeof xlsframes::kMagic);
    for (const auto& [id, code] : book.dateFormats) {
        putByte(xlsframes::kDateFormat);
        put(&id, sizeof id);
        putText(code.c_str());
    }
    for (unsigned int i = 0; i < count; ++i) {
        const xlsrecords::Sheet& sheet = book.sheets[i];
        const unsigned short index = static_cast<unsigned short>(i);  // fewer than 65,537 sheets: the records say so
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, index, &name) != FREEXL_OK || freexl_select_active_worksheet(handle, index) != FREEXL_OK)
            return 1;
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK || rows != sheet.rows || cols != sheet.columns ||
            (sheet.nameKnown && sheet.name != (name ? name : "")))
            return 1;
        // A cell the records say more of than the library lies within the sheet, as does every cell the
        // library reads a value from; but for a formula's, in a sheet that does not give its size (the
        // library sizes it by the cells it reads, and reads no formula), which widens it.
        uint32_t spanRows = rows, spanCols = cols;
        for (const uint64_t run : sheet.values) {
            const uint32_t start = xlsrecords::runStart(run);
            if (start >> 16 >= rows || (start & 0xFFFF) + uint32_t(run) > cols)
                return 1;
        }
        for (const uint64_t m : sheet.marks) {
            const xlsrecords::Mark mark = xlsrecords::markOf(m);
            if (mark == xlsrecords::Mark::Unread || (xlsrecords::rowOf(m) < rows && xlsrecords::columnOf(m) < cols))
                continue;
            if (sheet.sized || (mark != xlsrecords::Mark::FormulaTruth && mark != xlsrecords::Mark::FormulaError))
                return 1;
            spanRows = std::max(spanRows, xlsrecords::rowOf(m) + 1);
            spanCols = std::max(spanCols, uint32_t(xlsrecords::columnOf(m)) + 1);
        }
        // The sheet's bounds go first, so that a reader that takes the cells as they come knows how far
        // the rows reach before it has them all: a look at every cell, which the library holds already.
        uint32_t lastRow = 0, lastCol = 0;
        const bool agree = eachCell(handle, spanRows, spanCols, sheet,
                                    [&](unsigned int r, unsigned short c, char kind, const FreeXL_CellValue&, const uint64_t*, const xlsrecords::Figure*) {
            if (kind) {
                lastRow = r + 1;
                lastCol = std::max(lastCol, uint32_t(c) + 1);
            }
            return true;
        });
        if (!agree)
            return 1;
        putByte(xlsframes::kSheet);
        putText(name);
        put(&lastRow, sizeof lastRow);
        put(&lastCol, sizeof lastCol);
        const bool written = eachCell(handle, lastRow, lastCol, sheet,
                                      [&](unsigned int r, unsigned short c, char kind, const FreeXL_CellValue& v, const uint64_t* mark,
                                          const xlsrecords::Figure* figure) {
            if (kind) {
                putByte(xlsframes::kCell);
                const uint32_t row = r;
                const uint16_t col = c;
                put(&row, sizeof row);
                put(&col, sizeof col);
                putByte(kind);
                if (kind == xlsframes::kBool) {
                    putByte(xlsrecords::valueOf(*mark) ? 1 : 0);
                } else if (kind == xlsframes::kError) {
                    putText(xlsrecords::errorText(xlsrecords::valueOf(*mark)));
                } else if (kind == xlsframes::kNumber) {
                    // The library's number where it gives one, else the figure's.
                    const double d = v.type == FREEXL_CELL_INT ? double(v.value.int_value) : v.type == FREEXL_CELL_DOUBLE ? v.value.double_value : figure->value;
                    put(&d, sizeof d);
                } else if (kind == xlsframes::kDated) {
                    put(&figure->value, sizeof figure->value);
                    put(&figure->format, sizeof figure->format);
                } else {
                    putText(v.value.text_value);
                }
            }
            return uint32_t(c) + 1 < lastCol || out.size() <= (1u << 16) || flush();
        });
        if (!written)
            return 1;
    }
    putByte(xlsframes::kEnd);
    return flush() && std::fflush(stdout) == 0 ? 0 : 1;
}

// The folder a copy is made in.
std::string tempFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// A file for a copy, open for reading and writing: of no name from its making where the folder's file
// system allows it, else named only until it is unlinked at once. -1, errno set, where the folder
// cannot hold one.
int fileOfNoName(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    std::string name = folder + "/sorvel-xls-XXXXXX";
    const int named = mkstemp(name.data());
    if (named >= 0)
        unlink(name.c_str());
    return named;
}

// A copy of the workbook that the library reads with every sheet's cells (xlsrecords::mend), in a file
// of no name; null when it cannot be made, with *trouble the errno of a temporary folder that cannot
// hold it (0 where the workbook is no such workbook).
FILE* mendedCopy(const char* path, const xlsrecords::Book& book, const std::string& folder, int* trouble)
{
    *trouble = 0;
    const int fd = fileOfNoName(folder);
    if (fd < 0) {
        *trouble = errno;
        return nullptr;
    }
    FILE* f = fdopen(fd, "w+b");
    if (!f) {
        *trouble = errno;
        close(fd);
        return nullptr;
    }
    errno = 0;
    const bool mended = xlsrecords::mend(path, book, f);
    if (!mended || std::fflush(f) != 0) {
        if (std::ferror(f) || mended)
            *trouble = errno ? errno : EIO;
        std::fclose(f);
        return nullptr;
    }
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    size_t room = kRoom;
    if (argc == 3) {
        char* end = nullptr;
        room = std::strtoull(argv[2], &end, 10);
        if (!*argv[2] || *end)
            argc = 0;
    }
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "uso: sorvel-xls FILE.xls [BYTE]\n");
        return 2;
    }
    // The records first: a workbook whose records cannot be followed, or would take more than the room,
    // cannot say which of its cells are TRUE, FALSE or an error rather than the figures the library makes
    // of them, and is not read; the library is not given it.
    xlsrecords::Book book;
    if (!xlsrecords::read(argv[1], room, &book))
        return 1;
    // Where the library would empty a sheet, or look for the stream where it does not lie, it is given a
    // copy of the workbook it reads whole, made for it; where the workbook allows no such copy, the
    // workbook itself, which the records then refuse.
    std::string path = argv[1];
    FILE* copy = nullptr;
    if (xlsrecords::needsCopy(book)) {
        const std::string folder = tempFolder();
        int trouble = 0;
        copy = mendedCopy(argv[1], book, folder, &trouble);
        if (trouble) {
            // The workbook is readable, the folder is not usable: the reader says which and why.
            put(xlsframes::kMagic, sizeof xlsframes::kMagic);
            putByte(xlsframes::kNoCopy);
            putText(folder.c_str());
            const int32_t why = trouble;
            put(&why, sizeof why);
            flush();
            std::fflush(stdout);
            return 1;
        }
        if (copy)
            path = "/proc/self/fd/" + std::to_string(fileno(copy));
    }
    const void* handle = nullptr;
    const int opened = freexl_open(path.c_str(), &handle);
    if (copy)
        std::fclose(copy);  // the library holds the copy open on its own
    if (opened != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        return 1;
    }
    const int result = readBook(handle, book);
    freexl_close(handle);
    return result;
}
