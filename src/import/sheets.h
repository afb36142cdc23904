#pragma once
// Workbook sheets as a source of records: each row of a sheet is a Record whose fields are the cells of
// the layout's columns, read with the same getters, checked by the same rules and reported in the same
// ImportReport as the lines of a text file ("listino.xlsx, foglio Foglio1, riga 12, colonna C (prezzo):
// ..."). A cell that holds a number is read as that number, not through the text it is shown as.
//
// Example: an order workbook (article code in column A, EAN in column B, quantity in column G), the
// rows the user chose of the sheet "foglio1".
//
//     imports::Layout layout{
//         {.name = "codice", .start = imports::sheetColumn(u"A"), .kind = imports::Kind::Whole, .blankAllowed = true},
//         {.name = "ean", .start = imports::sheetColumn(u"B"), .kind = imports::Kind::Whole, .blankAllowed = true},
//         {.name = "quantita", .start = imports::sheetColumn(u"G"), .kind = imports::Kind::Number},
//     };
//     // a profile of columns from the settings adds its fields one by one: layout.add({...})
//     imports::SheetReader reader(layout, &report);
//     if (!reader.open(path, QStringLiteral("foglio1")))   // report.error names the file or the sheet
//         return report;
//     reader.setRows(first, last);
//     run.setTotal(reader.lineCount());
//     imports::Record r;
//     while (reader.nextValid(r))                          // bad rows are in the report
//         rows.append({r.whole("codice").value, r.whole("ean").value, r.number("quantita").value});
#include "import/records.h"

#include <QString>
#include <memory>
#include <vector>

namespace workbook {
class RowStream;
}  // namespace workbook

namespace imports {

class ImportReport;

class SheetReader {
public:
    // The report, when given, counts the rows read and skipped and receives the bad records.
    explicit SheetReader(const Layout& layout, ImportReport* report = nullptr);
    ~SheetReader();
    SheetReader(const SheetReader&) = delete;
    SheetReader& operator=(const SheetReader&) = delete;

    // Opens the workbook (.xlsx, .xls, or ";"-separated text under a ".csv" name; logical path, as the
    // program names it) and takes its sheet by name, letter case ignored. False when the file is
    // missing or no workbook, or holds no such sheet: error() says which in Italian, and the report's
    // error is set. Every row of the sheet is to be read until setRows() says otherwise.
    //
    // The rows are read as they are taken (workbook::RowStream): a text file or an .xls is not held
    // whole. One that fails half-way (an .xls whose reader breaks off) ends the rows there, and its
    // error is set as at opening: a caller that checks the report after the last row has read nothing
    // sound.
    bool open(const QString& logicalPath, const QString& sheetName);
    // The rows to read, first to last (1-based, both included). Rows past the sheet's last row hold
    // nothing and are not read; a first row after the last one reads none.
    void setRows(int first, int last);

    QString error() const { return error_; }
    QString fileName() const { return name_; }
    QString sheetName() const { return sheetName_; }
    // Rows to read, blank ones included (for progress totals), and rows taken so far.
    int lineCount() const { return last_ >= first_ ? last_ - first_ + 1 : 0; }
    int linesRead() const { return next_ - first_; }

    // The next row (rows with nothing in the layout's columns skipped unless the layout keeps blank
    // lines); false after the last row. The record is valid until the next call.
    bool next(Record& r);
    // The next good row: rows that fail check() go to the report as rejected rows.
    bool nextValid(Record& r);
    // Starts again from the first row (a text file or an .xls is read again from its start). Rows read
    // again are not counted or reported again.
    void rewind() { next_ = first_; }

private:
    friend class Record;
    bool load(Record& r, int row);
    bool failed();
    // The row's text as the record gives it: every cell up to the last one a field reads, as shown,
    // separated by ";". Made only for a record that asks for it (a row refused and named).
    void rowText(QString& out) const;

    const Layout layout_;
    ImportReport* report_;
    std::unique_ptr<workbook::RowStream> stream_;
    bool finished_ = false;  // what follows the last row was read (and found sound)
    QString name_;
    QString sheetName_;
    QString error_;
    int columns_ = 0;  // the last column a field reads
    std::vector<int> fieldColumns_;  // the columns fields read, each once, in order
    int first_ = 1;
    int last_ = 0;
    int next_ = 1;
    int seen_ = 0;        // the last row taken at least once
    bool fresh_ = false;  // the current row is taken for the first time
    std::vector<qsizetype> ends_;  // where each field's cell's text ends in the row being loaded
};

}  // namespace imports
