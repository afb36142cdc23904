/*
 * Builds the bytes of a one-sheet workbook, either as .xls records or as an .xlsx package, from
 * one list of cells. formatsOf gives both writers the same list of formats, with one entry for
 * each distinct built-in number or written code, and the list index of each cell's format. Each
 * writer then emits one style per list entry, in list order. So a cell's style is its list index
 * plus that writer's base: 17 in the .xls records, 1 in the .xlsx cellXfs after the default xf.
 * bytes picks the writer from the file name's ending.
 */
#include "support/formatbook.h"

#include "support/biffbook.h"
#include "support/xlsxpackage.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>
#include <vector>

namespace formatbook {

namespace {

// Each cell's format as the workbook numbers it: its built-in number, or 164 on for the codes written out.
std::vector<std::pair<int, QString>> formatsOf(const QList<Cell>& cells, std::vector<int>* ofCell)
{
    std::vector<std::pair<int, QString>> formats;
    for (const Cell& c : cells) {
        // A built-in format is keyed by its number with a null code; a written format is keyed by
        // -1 and its code text.
        const std::pair<int, QString> f = c.builtin >= 0 ? std::pair<int, QString>{c.builtin, {}} : std::pair<int, QString>{-1, c.code};
        auto at = std::find_if(formats.begin(), formats.end(), [&](const auto& x) {
            // Built-ins match by number; written codes match by text, and only against entries
            // that carry a code, so a built-in's null code never matches.
            return f.first >= 0 ? x.first == f.first : x.second == f.second && !x.second.isNull();
        });
        if (at == formats.end()) {
            int id = f.first;
            if (id < 0)
                id = 164 + int(std::count_if(formats.begin(), formats.end(), [](const auto& x) { return !x.second.isNull(); }));
            formats.emplace_back(id, f.second);
            at = formats.end() - 1;
        }
        // This stores the list index, not the format's id. For example, cells in builtin 14, code
        // "0.000" and builtin 14 give the formats (14) and (164, "0.000"), and ofCell becomes 0,
        // 1, 0.
        ofCell->push_back(int(at - formats.begin()));
    }
    return formats;
}

QByteArray xml(const QString& s)
{
    return s.toHtmlEscaped().toUtf8();
}

QByteArray xls(const QString& sheet, const QList<Cell>& cells)
{
    namespace bb = biffbook;
    std::vector<int> ofCell;
    const auto formats = formatsOf(cells, &ofCell);
    QByteArray extra;
    // FORMAT records are written only for codes; every entry, built-in or not, gets a style right
    // after, in list order, so 17 plus a list index reaches it.
    for (const auto& [id, code] : formats)
        if (!code.isNull())
            extra += bb::format(uint16_t(id), code);
    for (const auto& f : formats)
        extra += bb::style(uint16_t(f.first));
    QByteArray records;
    uint32_t rows = 0;
    uint16_t cols = 0;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        // Records take rows and columns from 0, while Cell counts from 1; rows and cols keep the
        // largest 1-based values as the sheet's extent.
        records += bb::number(uint16_t(c.row - 1), uint16_t(c.col - 1), c.value, uint16_t(17 + ofCell[size_t(i)]));
        rows = std::max<uint32_t>(rows, uint32_t(c.row));
        cols = std::max<uint16_t>(cols, uint16_t(c.col));
    }
    return bb::compound(bb::workbookStream({bb::Sheet{sheet.toLatin1(), records, rows, cols}}, {}, extra));
}

QByteArray xlsx(const QString& sheet, const QList<Cell>& cells)
{
    std::vector<int> ofCell;
    const auto formats = formatsOf(cells, &ofCell);
    // The default xf holds index 0, so a cell's s attribute is 1 plus its list index.
    QByteArray numFmts, xfs = "<xf numFmtId=\"0\"/>";
    for (const auto& [id, code] : formats) {
        if (!code.isNull())
            numFmts += "<numFmt numFmtId=\"" + QByteArray::number(id) + "\" formatCode=\"" + xml(code) + "\"/>";
        xfs += "<xf numFmtId=\"" + QByteArray::number(id) + "\" applyNumberFormat=\"1\"/>";
    }
    // Cells by row, each row's by column, as a worksheet holds them.
    std::vector<qsizetype> order(size_t(cells.size()));
    for (qsizetype i = 0; i < cells.size(); ++i)
        order[size_t(i)] = i;
    // Cells may come in any order; only the index order is sorted, so ofCell still lines up with
    // the original positions.
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return std::pair(cells[a].row, cells[a].col) < std::pair(cells[b].row, cells[b].col);
    });
    QByteArray rows;
    int row = 0;
    for (const qsizetype i : order) {
        const Cell& c = cells[i];
        // A row element opens whenever the row number changes and closes the one before it. 0
        // means none is open yet, which needs rows to start from 1.
        if (c.row != row) {
            rows += QByteArray(row ? "</row>" : "") + "<row r=\"" + QByteArray::number(c.row) + "\">";
            row = c.row;
        }
        QByteArray ref;
        // Column letters in base 26 without a zero digit. For column 28: (27)%26=1 gives 'B', n
        // becomes 27/26=1, which gives 'A', so the result is "AB". Column 26 gives just "Z".
        for (int n = c.col; n > 0; n = (n - 1) / 26)
            ref.prepend(char('A' + (n - 1) % 26));
        // 17 significant digits so that the double read back equals the one written.
        rows += "<c r=\"" + ref + QByteArray::number(c.row) + "\" s=\"" + QByteArray::number(1 + ofCell[size_t(i)]) + "\"><v>" +
                QByteArray::number(c.value, 'g', 17) + "</v></c>";
    }
    if (row)
        rows += "</row>";
    // The package is made in a folder of its own and read back.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("formati.xlsx"));
    xlsxpackage::writeXlsx(path,
                           "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                               rows + "</sheetData></worksheet>",
                           {}, false, {}, 0, "<numFmts>" + numFmts + "</numFmts><cellXfs>" + xfs + "</cellXfs>", sheet);
    QFile f(path);
    // An unreadable package gives an empty array rather than a failure.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

QByteArray bytes(const QString& fileName, const QString& sheet, const QList<Cell>& cells)
{
    // The match ignores case, so ".XLS" picks the .xls writer; ".xlsx" doesn't end in ".xls", so
    // it goes to the .xlsx writer.
    return fileName.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive) ? xls(sheet, cells) : xlsx(sheet, cells);
}

}  // namespace formatbook
