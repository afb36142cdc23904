// sorvel-xls FILE: writes the sheets and cells of an .xls workbook on standard output, as xlsframes.h
// describes, and exits with 0; with 1 when the file cannot be read whole. The program reads .xls
// files through it rather than in its own memory.
#include "xlsreader/xlsframes.h"
#include "xlsreader/xlsrecords.h"

#include <freexl.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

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

// The kind of frame a cell is written as; 0 for a cell that holds nothing.
char kindOf(const FreeXL_CellValue& v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
    case FREEXL_CELL_DOUBLE: return xlsframes::kNumber;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: return xlsframes::kText;
    case FREEXL_CELL_DATE: return xlsframes::kDate;
    case FREEXL_CELL_DATETIME: return xlsframes::kDateTime;
    case FREEXL_CELL_TIME: return xlsframes::kTime;
    default: return 0;
    }
}

// A TRUE, FALSE or error cell as its frame: its truth, or its error's text.
void putLogical(const xlsrecords::Logical& l)
{
    if (l.error) {
        putByte(xlsframes::kError);
        putText(xlsrecords::errorText(l.code));
    } else {
        putByte(xlsframes::kBool);
        putByte(l.code ? 1 : 0);
    }
}

int readBook(const void* handle, const xlsrecords::Sheets& logicals)
{
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0)
        return 1;
    put(xlsframes::kMagic, sizeof xlsframes::kMagic);
    const std::map<uint64_t, xlsrecords::Logical> none;
    for (unsigned short i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, i, &name) != FREEXL_OK || freexl_select_active_worksheet(handle, i) != FREEXL_OK)
            return 1;
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK)
            return 1;
        // The library's own reading of a TRUE, FALSE or error cell (a number), or of a formula that gives
        // one (nothing), gives way to the records'.
        const std::map<uint64_t, xlsrecords::Logical>& sheetLogicals = i < logicals.size() ? logicals[i] : none;
        const auto logicalAt = [&](unsigned int r, unsigned short c) -> const xlsrecords::Logical* {
            if (sheetLogicals.empty())
                return nullptr;
            const auto at = sheetLogicals.find(xlsrecords::key(r, c));
            return at == sheetLogicals.end() ? nullptr : &at->second;
        };
        // The sheet's bounds go first, so that a reader that takes the cells as they come knows how far
        // the rows reach before it has them all: a look at every cell, which the library holds already.
        uint32_t lastRow = 0, lastCol = 0;
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if ((freexl_get_cell_value(handle, r, c, &v) == FREEXL_OK && kindOf(v)) || logicalAt(r, c)) {
                    lastRow = r + 1;
                    if (uint32_t(c) + 1 > lastCol)
                        lastCol = uint32_t(c) + 1;
                }
            }
        }
        putByte(xlsframes::kSheet);
        putText(name);
        put(&lastRow, sizeof lastRow);
        put(&lastCol, sizeof lastCol);
        for (unsigned int r = 0; r < lastRow; ++r) {
            for (unsigned short c = 0; c < lastCol; ++c) {
                const xlsrecords::Logical* logical = logicalAt(r, c);
                FreeXL_CellValue v;
                char kind = 0;
                if (!logical) {
                    if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                        continue;
                    kind = kindOf(v);
                    if (!kind)
                        continue;
                }
                putByte(xlsframes::kCell);
                const uint32_t row = r;
                const uint16_t col = c;
                put(&row, sizeof row);
                put(&col, sizeof col);
                if (logical) {
                    putLogical(*logical);
                    continue;
                }
                putByte(kind);
                if (kind == xlsframes::kNumber) {
                    const double d = v.type == FREEXL_CELL_INT ? double(v.value.int_value) : v.value.double_value;
                    put(&d, sizeof d);
                } else {
                    putText(v.value.text_value);
                }
            }
            if (out.size() > (1u << 16) && !flush())
                return 1;
        }
    }
    putByte(xlsframes::kEnd);
    return flush() && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "uso: sorvel-xls FILE.xls\n");
        return 2;
    }
    const void* handle = nullptr;
    if (freexl_open(argv[1], &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        return 1;
    }
    // A workbook whose records cannot be followed cannot say which of its cells are TRUE, FALSE or an
    // error rather than the figures the library makes of them: it is not read.
    xlsrecords::Sheets logicals;
    const int result = xlsrecords::read(argv[1], &logicals) ? readBook(handle, logicals) : 1;
    freexl_close(handle);
    return result;
}
