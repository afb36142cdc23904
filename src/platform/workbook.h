#pragma once
// Spreadsheet workbooks: .xlsx read and written in place (libzip + pugixml), .xls read through FreeXL,
// and the semicolon-separated text that Italian spreadsheet programs write under a ".csv" name.
//
// FreeXL runs in a process of its own, sorvel-xls (beside the program's executable), which hands the
// cells back: a damaged .xls that makes the library read or write out of bounds ends that process,
// and the file is refused as unreadable.
//
// Saving an .xlsx rewrites only the worksheets whose cells changed; every other part of the package
// (styles, other sheets, drawings, the template's own cells) is carried over as it was, except that a
// workbook holding formulas is marked for them to be computed again on opening: that mark is the one
// change to the workbook part, whose other bytes stay as they were. A cell left as it was keeps its place
// even where one before it goes: one without its reference gets it when it needs it. A worksheet whose rows
// or cells come out of order or twice is written as it reads (the later copy of a cell counts): in
// order, one copy of each. A cell that held a shared formula's text leaves that formula to each of its
// other cells.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace workbook {

class Workbook;
struct SheetData;
struct WorkbookData;

// One worksheet. Rows and columns count from 1 (A = 1).
class Sheet {
public:
    QString name() const;

    // The cell's value: an invalid QVariant for an empty cell, double for numbers (dates are serial
    // numbers, see toDate), QString for text (shared, inline, or a formula's text result), bool.
    // A formula gives its last computed value. A number cell whose digits no number holds ("1e9999")
    // gives its text as written, so that a reader refuses it as it would the same text.
    QVariant value(int row, int col) const;
    // The value as the spreadsheet program would show it: numbers through the cell's number format
    // (general, fixed decimals, zero-padded codes, dates as dd/mm/yyyy), text as it is.
    QString text(int row, int col) const;
    bool isEmpty(int row, int col) const { return !value(row, col).isValid(); }
    // True when the cell holds a number whose format shows it as a date.
    bool isDate(int row, int col) const;
    // The three at once, for a reader of every cell: false (nothing set) for an empty cell; else its value,
    // its text as shown, and whether it is a date. quoted, when asked for: whether the cell is a text typed
    // after an apostrophe ('8001234567890), which a spreadsheet program keeps out of the text and marks in
    // the cell's format (quotePrefix in an .xlsx, the cell format's prefix in an .xls). A text set on a cell
    // of such a format is one too, as it is once saved.
    bool cell(int row, int col, QVariant* value, QString* text, bool* date, bool* quoted = nullptr) const;

    // The last row and column that hold a value (0 when the sheet is empty).
    int lastRow() const;
    int lastColumn() const;

    // Numbers (int, double, ...) are stored as numbers, QString as text, bool as a boolean; an invalid
    // QVariant or an empty text empties the cell. The cell keeps its style. False on a read-only
    // workbook (.xls), a position outside the sheet's limits, or a number that is not finite (the cell
    // is left as it was).
    bool setValue(int row, int col, const QVariant& value);

private:
    friend class Workbook;
    explicit Sheet(WorkbookData* book, int index) : book_(book), index_(index) {}
    SheetData& data() const;
    // A sheet read from text makes its rows' cells when they are asked for; before it is changed or
    // saved, every row becomes cells of the sheet.
    void takeTextRows();
    WorkbookData* book_;
    int index_;
};

class Workbook {
public:
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // A new workbook with one empty sheet, "Foglio1" unless named otherwise.
    static std::unique_ptr<Workbook> create(const QString& sheetName = QStringLiteral("Foglio1"));
    // Opens an .xlsx, an .xls (read only) or, under a ".csv" name, a semicolon-separated text file.
    // The kind is told by the content, not the name. nullptr with an Italian error text when the file
    // is missing, is not a workbook, is damaged (a sheet or the shared texts unreadable, a part that
    // unpacks to other than its declared size, a text index past the shared texts: nothing of it can be
    // read) or, unpacked, would pass "limiti/cartella_byte" of sorvel.ini (default 128 MiB); an .xls also
    // when its reader cannot be started or ends badly. An .xlsx or a text file larger than that limit
    // is refused before a byte of it is read, and an .xlsx is read from its file as its parts are
    // needed, never held whole. A workbook is refused, naming the sheet, the row and what it says, for
    // a cell past the last column (XFD) or a row past the last (1,048,576), by its number or reference
    // or without one, and for a row or cell whose number or reference names none; a text file for a
    // value in a field past the last column or a record past the last row (empty fields and records
    // past them hold nothing, and are read).
    // A sheet's cells are made a row at a time, when the row is asked for: an .xlsx sheet keeps its
    // XML as a tree and a text file its text and where each row starts. The sheets held as trees take
    // 256 MiB at most at once, their XML and trees together (a tree takes some six times the XML of a
    // sheet of values, up to twenty-seven for one of text between empty elements), and a sheet that would
    // take more on its own is refused, saying so. The shared texts of an .xlsx count in that room for as
    // long as the workbook is open: read a stretch of their XML at a time, they are held as their UTF-8
    // and four bytes a text, and texts that would take more than the room are refused, saying so. Every sheet is checked at opening, one at a time, each
    // let go before the next is read. Then the most recently read ones stay in memory as far as that room
    // allows, and the others are read again when asked for; the cells set on a sheet are kept apart
    // from its tree, and stay when it is let go.
    static std::unique_ptr<Workbook> open(const QString& realPath, QString* error = nullptr);

    // The path it was opened from or last saved to (empty for a new, unsaved workbook).
    QString path() const;
    bool isReadOnly() const;

    QStringList sheetNames() const;
    int sheetCount() const;
    // A sheet by name, letter case ignored; nullptr when there is none.
    Sheet* sheet(const QString& name);
    Sheet* sheet(int index);  // 0-based
    // The sheet the workbook opens on; what a save as text writes.
    Sheet* activeSheet();

    // Saves to path(). Empty string on success, otherwise the Italian error text.
    QString save();
    // How saveAs writes the file: by the name's ending (".csv" as text, anything else as .xlsx), or
    // always one of the two whatever the name (a spreadsheet program saving a new workbook under
    // "ordine.CSV" still writes a workbook).
    enum class Format { ByName, Xlsx, Csv };

    // Saves under another name and keeps that name. As text, the active sheet is written with fields
    // separated by ";", decimal comma, Windows-1252, CR LF line ends, each row as far as its own last
    // value (an empty row is an empty line). The file is replaced only when the whole new content has
    // been written.
    QString saveAs(const QString& realPath, Format format = Format::ByName);

    // Serial day number of the workbook (1900 or 1904 system) as a date.
    QDate toDate(double serial) const;

private:
    Workbook();
    std::unique_ptr<WorkbookData> d_;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    void makeSheets();
};

// The rows of one sheet, taken in order by a reader that reads each row once from the first (an import),
// without the sheet being held: a text file is read a block at a time, an .xls as its reader sends the
// cells, an .xlsx sheet a stretch of its XML at a time. What a large file costs is then a row, not the
// file. The files, limits and refusals are Workbook::open's: an .xlsx has every other sheet read through
// at opening too, a stretch at a time, so that a workbook Workbook::open refuses for any of its sheets
// (cut XML, a text index past the shared texts, a part missing or unpacking to other than its declared
// size) is refused here, in its words. One refusal is the stream's own: a sheet it cannot read a row at a
// time (its rows going back to an earlier row, or no rows' element) is held whole as Workbook::open holds
// it, within the room Workbook::open holds a sheet in, and refused past it in Workbook::open's words and
// why it would be held; a sheet the stream reads a row at a time is read whatever its size, where
// Workbook::open refuses one it cannot hold. Another sheet is held whole to be checked only when it has
// no rows' element. Rows given again right after themselves, and cells out of order, are read a row at
// a time, merged as Workbook::open merges them.
class RowStream {
public:
    ~RowStream();
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    // The sheet by name, letter case ignored. nullptr with the Italian error text when the file cannot
    // be opened (as Workbook::open says) or holds no such sheet ("La cartella di lavoro ... non contiene
    // il foglio \"...\"").
    static std::unique_ptr<RowStream> open(const QString& realPath, const QString& sheetName, QString* error = nullptr);

    // The sheet's name as the workbook gives it.
    QString sheetName() const;
    // The last row and column that hold a value (0 when the sheet is empty), known from the start.
    int lastRow() const;
    int lastColumn() const;

    // Moves to a row, whose cells cell() then gives. Rows are best taken in ascending order: an earlier
    // row reads the file again from its start. False when the file cannot be read on (a reader that
    // breaks off, a damaged text): error() says so, and no more rows come.
    bool seek(int row);
    // As Sheet::cell, for the row moved to.
    bool cell(int col, QVariant* value, QString* text, bool* date, bool* quoted = nullptr) const;
    // After the last row wanted: reads what is left of the file, so that a file that fails after it is
    // refused too. False (error()) when it fails.
    bool finish();
    QString error() const;

    QDate toDate(double serial) const;

    struct Source;

private:
    explicit RowStream(std::unique_ptr<Source> source);
    std::unique_ptr<Source> source_;
};

// Column names: 1 is "A", 26 "Z", 27 "AA". columnNumber reads a name back, letter case ignored, or a
// column given as its number ("3"); 0 when the text is neither or lies past the last column.
QString columnName(int col);
int columnNumber(QStringView name);

// Serial day numbers of the 1900 date system: 1 = 1 January 1900, with the spreadsheet programs'
// phantom 29 February 1900 (serial 60) counted. Invalid for serials below 1 or the phantom day.
QDate dateFromSerial(double serial, bool date1904 = false);
double serialFromDate(const QDate& date, bool date1904 = false);

// The program that reads .xls files and how long it may take (tests name one that fails); an empty
// name is sorvel-xls again.
void setXlsReader(const QString& program, int limitMsecs = 60000);

// How much a row stream reads at a time: an .xlsx sheet's stretch of unpacked XML (256 KiB) and a text
// file's block (1 MiB); how large an .xlsx sheet's XML may be to be kept as unpacked once, and read
// again from there (4 MiB); and how much the sheets held whole, by Workbook::open or by a stream that
// cannot read one a row at a time, may take at once, their XML and trees together (256 MiB; a workbook
// keeps the room it was opened in), the shared texts of an .xlsx counting in it. The stretch is also how
// much of the shared texts' XML is parsed at once. Tests make them small to reach their edges with small
// files; 0 puts a stretch or a block back, a negative size the XML kept or the room of the sheets held.
void setStreamChunks(qsizetype xlsxStretch, qsizetype textBlock, qsizetype keptXml = -1, qsizetype held = -1);

// The most that any one workbook, opened whole or for a row stream, has held of its sheets whole at once,
// their XML and trees together as they were made, with its shared texts, since the last call.
qint64 takeMostHeld();

}  // namespace workbook
