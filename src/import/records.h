#pragma once
// Records of the text files the program reads: a layout (fields by name, 1-based start and length, kind),
// a reader that turns a Windows-1252 file into records, and getters that say when a field is not what
// its layout says it should be. See import/import.h for how an import puts the pieces together.
#include "platform/convert.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace imports {

class ImportReport;
class SheetReader;

// What a field holds, and so what check() asks of it.
enum class Kind {
    Text,     // any text; taken as read, blanks kept
    Number,   // the lenient numeric value (blanks skipped, reading stops at the first character that
              // cannot continue a number, no digits give 0). In a text file the field must hold a plain
              // number (an optional sign, digits, at most one point) between blanks, or blanks alone (0):
              // anything else ("00", a NUL, "12"; "3x"; "1e3") makes the record bad, and so does a value
              // past what a fixed field's characters write as digits. A sheet's row is bad only when the
              // value is no finite number ("1e9999")
    Whole,    // a whole number: an optional sign and digits, blanks around them allowed
    Decimal,  // digits with implied decimals: "0125000" with 4 decimals is 12.5
    Date,     // a date in the field's DateForm
};

// How a date is written in a file. Day comes before month in every form, as everywhere in the program.
enum class DateForm {
    Separated,  // "12/12/2026", "12/12/26", "12.12.26", "12-12-2026"
    DDMMYYYY,   // "12122026"
    DDMMYY,     // "121226"
    YYYYMMDD,   // "20261212"
    Any,        // separated, else eight digits as DDMMYYYY, six as DDMMYY
};

struct Field {
    QString name;      // used by the getters and in the report ("prezzo")
    int start = 1;     // 1-based column; for a separated layout, the 1-based position of the field;
                       // for a workbook sheet, the sheet's column (see sheetColumn())
    int length = 0;    // characters; ignored in a separated layout
    Kind kind = Kind::Text;
    int decimals = 0;  // Decimal: how many of the last digits are decimals
    DateForm dateForm = DateForm::Any;
    bool blankAllowed = false;  // Whole, Decimal, Date: a blank field is good (0, no date)
};

// A sheet's column given by its letters ("C") or its number ("3"), for a field's start; 0 when the
// text is neither.
int sheetColumn(QStringView name);

// A field of a layout, found once by name so that per-record access costs no name comparison.
struct Col {
    int index = -1;
    bool valid() const { return index >= 0; }
};

class Layout {
public:
    Layout() = default;
    Layout(std::initializer_list<Field> fields);
    // A field more, for layouts made from settings (a workbook profile's columns).
    Layout& add(const Field& field) { fields_.append(field); return *this; }

    // Fixed columns (the default). width > 0 makes every line a record of exactly that width: longer
    // lines are cut, shorter ones read as filled with blanks. With width 0 a record is the line as read
    // and a field past its end is cut there (empty when it starts after the end).
    Layout& width(int w) { width_ = w; return *this; }
    // Lines shorter than this are bad records (reported at the first field within the minimum that they
    // do not hold whole, or at the field that begins at the minimum). 0: no minimum. A blank line the
    // layout keeps is a record of blanks, whatever its length.
    Layout& minLength(int n) { minLength_ = n; return *this; }
    // Columns (from start, length characters) that a line reaching them holds whole: a line that ends
    // inside them is a bad record too (reported at the field that begins there), as the number they hold
    // is written up to their last column, zeros or blanks in front. With trailingBlanks the number is
    // written digits first, blanks after, and an editor that trims lines may have taken those blanks: what
    // the line holds of the columns is then read as filled with blanks when it can be such a number (its
    // first character that is no blank, past a sign, a digit from 1 to 9); blanks alone, or a number that
    // begins with a zero, were cut. A blank line the layout keeps is a record of blanks.
    Layout& wholeColumns(int start, int length, bool trailingBlanks = false) {
        wholeStart_ = start;
        wholeLength_ = length;
        wholeTrailingBlanks_ = trailingBlanks;
        return *this;
    }
    // Fields separated by a character (the field's start is then its position: 1 = first field). A
    // field may be quoted, and then may hold the separator and line ends (platform/csv.h); a record
    // is reported at the line it starts on.
    Layout& separatedBy(QChar separator) { separator_ = separator; return *this; }
    // Blank lines (nothing but blanks) are records too; by default they are skipped and counted apart.
    Layout& keepBlankLines(bool keep = true) { keepBlank_ = keep; return *this; }
    // Lines that hold records one after another: from the column on, one record every recordWidth
    // characters, each read while its first column lies within the line (the last one may be cut
    // short). The fields' starts then count from the record's first column. A piece of a line that a
    // lone CR split is given whole, as one record to refuse.
    Layout& repeatFrom(int column, int recordWidth) { repeatColumn_ = column; repeatWidth_ = recordWidth; return *this; }

    // A line longer than this and than extent() holds no record of any honest file: a reader that reads
    // a file in pieces (BatchReader) keeps only what a record can use of it, and the record is rejected.
    static constexpr int kLongLine = 65536;

    Col col(QAnyStringView name) const;  // invalid when the layout has no such field
    const Field& field(Col c) const { return fields_.at(c.index); }
    const QList<Field>& fields() const { return fields_; }
    int recordWidth() const { return width_; }
    int minimumLength() const { return minLength_; }
    int wholeStart() const { return wholeStart_; }
    int wholeLength() const { return wholeLength_; }
    bool wholeTrailingBlanks() const { return wholeTrailingBlanks_; }
    bool separated() const { return !separator_.isNull(); }
    QChar separator() const { return separator_; }
    bool keepsBlankLines() const { return keepBlank_; }
    bool repeats() const { return repeatWidth_ > 0; }
    int repeatColumn() const { return repeatColumn_; }
    int repeatWidth() const { return repeatWidth_; }
    // The most of a line its record can use: the width, else where the furthest field ends; 0 when there
    // is no such bound (separated text, records repeated along the line).
    int extent() const;

private:
    QList<Field> fields_;
    int width_ = 0;
    int minLength_ = 0;
    int wholeStart_ = 0;
    int wholeLength_ = 0;
    bool wholeTrailingBlanks_ = false;
    QChar separator_;
    bool keepBlank_ = false;
    int repeatColumn_ = 1;
    int repeatWidth_ = 0;
};

// A value read from a field, and what is wrong with the field when it is not what it should be (an
// Italian reason; empty when the field is good). The value is still what the lenient reading gives,
// so a caller that must accept anything (as some files require) has it.
template <class T>
struct Got {
    T value{};
    QString problem;
    bool ok() const { return problem.isEmpty(); }
    explicit operator bool() const { return ok(); }
};

// What is wrong with a record: the field at fault and the reason.
struct Problem {
    QString field;
    QString reason;
};

// One record of a file under a layout: a line of a text file, or a row of a workbook sheet. It looks
// into the reader's data: valid while the reader lives and is not given another file. The views it
// gives (view(), fieldView()) hold until the record is read into again.
//
// A line of fixed columns is kept as the bytes the file holds: a field is decoded from Windows-1252 only
// when its text is asked for, and numbers and dates are read straight from the bytes (the columns of a
// single-byte code page are its characters).
//
// A row of a sheet (imports::SheetReader) answers the same getters: a field is the cell in the field's
// column; text() and trimmed() give the cell as the spreadsheet program shows it, while whole(),
// decimal(), number() and date() take a cell that holds a number (or a date) as that number, never
// through its shown text, and a cell holding text as a text file's field would be taken.
class Record {
public:
    int line() const { return line_; }          // 1-based line number in the file; a sheet's row
    int column() const { return column_; }      // where the record starts in its line (repeated records)
    QString file() const;                       // the file's name as the reader was given it
    QString sheet() const;                      // the sheet's name; empty for a text file
    // Where the field starts: its character column in the line, its position in a separated line,
    // its column in a sheet; 0 for an unknown field.
    int fieldColumn(Col c) const;
    QStringView view() const;                   // the line as read, cut to the record width
    QString raw() const;                        // the record: cut and, with a width, filled to it
    int length() const { return int(bytes_ ? bytesView_.size() : textView().size()); }
    // The line's length in the file: more than length() for a line the reader cut for being far too long
    // (Layout::kLongLine), whose record then fails check().
    qint64 lineLength() const { return cutFrom_ >= 0 ? cutFrom_ : length(); }
    bool isBlank() const;
    const Layout& layout() const { return *layout_; }
    // A piece of a line that a lone CR split (see RecordReader): check() refuses it.
    bool isSplitPiece() const { return split_; }

    // The first field that is not what the layout says, or none.
    std::optional<Problem> check() const;
    // What is wrong with the line as a whole, whatever its fields hold, or none: a piece of a line that a
    // lone CR split (a record cut in two, neither half of which holds what it should; the reason quotes the
    // piece), a line the reader cut for being far too long. check() begins with it; a caller that judges a
    // field of its own first (a heading told apart by its code), or takes lines without check(), asks it
    // first, so that such a piece is never read as a line of the file.
    std::optional<Problem> lineProblem() const;
    // A verdict of the caller's own rules (a terminal record rule): the record goes to the report of the
    // reader that gave it as a rejected line, the first time the line is read (not again after a rewind).
    void reject(const QString& field, const QString& reason) const;
    // The first n characters of the line, decoded (a rejected line's text without decoding all of it).
    QString head(int n) const;

    // Text: as read (with a width, filled with blanks to the field's length), or trimmed.
    QString text(Col c) const;
    QString text(QAnyStringView name) const { return text(col(name)); }
    // text() written into out, reusing its storage: a caller that takes the same fields from every
    // record of a large file keeps its strings from one record to the next and allocates nothing.
    void textInto(Col c, QString& out) const;
    QString trimmed(Col c) const;
    QString trimmed(QAnyStringView name) const { return trimmed(col(name)); }
    QStringView fieldView(Col c) const;  // the characters the line holds for the field (no filling)

    // Numbers. whole() and decimal() fail on anything but an optional sign and digits (blanks around
    // them allowed; a blank field is 0, and fails unless the field allows it). number() gives the
    // lenient value and fails when the text is not a plain number ("12", "-1.5").
    Got<qint64> whole(Col c) const;
    Got<qint64> whole(QAnyStringView name) const { return whole(col(name)); }
    Got<Currency> decimal(Col c) const;  // with the field's implied decimals
    Got<Currency> decimal(QAnyStringView name) const { return decimal(col(name)); }
    Got<double> number(Col c) const;
    Got<double> number(QAnyStringView name) const { return number(col(name)); }
    Got<QDate> date(Col c) const;  // a blank field is a null date (failing unless allowed)
    Got<QDate> date(QAnyStringView name) const { return date(col(name)); }

    // A sheet's cell in the field's column as the workbook holds it: a number as a double, text, a date
    // as a QDate, a boolean; invalid for an empty cell and for a field of a text file.
    QVariant value(Col c) const;
    QVariant value(QAnyStringView name) const { return value(col(name)); }
    // Whether a sheet's cell in the field's column is a text typed after an apostrophe ('8001234567890),
    // which the spreadsheet program keeps out of the text and marks in the cell's format; false for a
    // field of a text file, whose text holds its apostrophe.
    bool quoted(Col c) const;

private:
    friend class RecordReader;
    friend class SheetReader;
    Col col(QAnyStringView name) const;
    Got<double> number(Col c, bool* beyond) const;  // beyond: the value is past what the field holds
    QStringView piece(int index) const;
    const QVariant* cell(Col c) const;  // a sheet's value in the field's column; null for text
    // The field's bytes in a line kept as bytes (no filling).
    QLatin1StringView fieldBytes(Col c) const;
    // The record as text, as it is: a line read from a file's text (a separated file), or a sheet's row.
    void setText(QStringView text);
    // The record as the file's bytes: a line of fixed columns.
    void setBytes(QLatin1StringView bytes);
    // The record's text, a sheet's row made first when it is not yet.
    QStringView textView() const {
        if (rowOf_)
            makeRowText();
        return text_;
    }
    void makeRowText() const;

    const Layout* layout_ = nullptr;
    ImportReport* report_ = nullptr;    // where reject() reports, on a line's first reading
    qint64 cutFrom_ = -1;               // the line's length in the file when the reader cut it
    bool split_ = false;                // a piece of a line that a lone CR split
    const QString* file_ = nullptr;
    const QString* sheet_ = nullptr;
    mutable QStringView text_;
    // A sheet's row whose text is not made yet: the reader that gave it, which is on that row while the
    // record is valid. Most rows are taken by their fields alone, which are made at once.
    mutable const SheetReader* rowOf_ = nullptr;
    mutable QString rowText_;           // a sheet row's text, once made
    QLatin1StringView bytesView_;       // the line's bytes, when bytes_
    bool bytes_ = false;
    mutable QString decoded_;           // the line's bytes decoded, once a view of them was asked for
    mutable bool decodedValid_ = false;
    int line_ = 0;
    int column_ = 1;
    bool positional_ = false;          // fields by position: a separated line, a sheet's row
    std::vector<QStringView> pieces_;  // the fields by position
    QString own_;                      // text the pieces view that is not the file's as written: fields
                                       // whose quotes were undone, the shown texts of a sheet row's fields
    std::vector<QVariant> cells_;      // a sheet's values by position (a date as a QDate)
    std::vector<bool> quoted_;         // a sheet's texts typed after an apostrophe, by position
};

// Reads a text file as records: Windows-1252, a UTF-8 byte-order mark before the first line read past, a
// Ctrl-Z ending the file dropped with the line ends after it, blank lines skipped (unless the layout keeps
// them), every record with its line number. Its text (up to that Ctrl-Z) is one of two kinds, whatever
// its last line ends in:
// - it has an LF: lines end at LF or CR LF, CRs doubled before the LF with it; a CR with more of its line
//   after it cuts the line, the last line too, into pieces split past the CRs; CRs after the last line's
//   text end it, and hold no line of their own;
// - it has none: a file of CR line ends, CRs however many ending one line and holding none between them.
// Each piece of a line a CR cut is given as a line of its own, numbered as one, and is a bad record under
// every layout of fixed columns (Record::lineProblem), a blank or empty piece too: the file's record was cut
// in two on its way, and neither piece is a line of the file.
// A file of fixed columns is kept as its bytes (see Record); a separated one is decoded whole, since a
// quoted field may hold line ends, and its lines end as the one reader of separated text ends them
// (platform/csv.h: CR LF, LF or a CR alone).
class RecordReader {
public:
    // The report, when given, counts the lines read and skipped and receives the bad records.
    explicit RecordReader(const Layout& layout, ImportReport* report = nullptr);

    // Reads the whole file (logical path, as the program names it). False when it cannot be read:
    // error() names it in Italian, and the report's error is set.
    bool open(const QString& logicalPath);
    // The bytes of a file read elsewhere (an archive entry, a test); name is used in the report.
    void setData(const QByteArray& bytes, const QString& name);

    QString error() const { return error_; }
    QString fileName() const { return name_; }
    // Every line of the file, blank ones included (for progress totals).
    int lineCount() const { return lines_; }
    // Lines taken so far (blank ones included).
    int linesRead() const;
    // Where the line of the record last given starts in the data (bytes; characters of a separated file).
    qint64 lastOffset() const { return next_ > 0 ? starts_[size_t(next_ - 1)] : 0; }

    // The next record (blank lines skipped unless kept); false at the end of the file.
    bool next(Record& r);
    // The next good record: records that fail check() go to the report as rejected lines.
    bool nextValid(Record& r);
    // Starts again from the first line. Lines read again are not counted or reported again.
    void rewind() { next_ = 0; repeatLine_ = -1; }

    // A line the caller (BatchReader) cut short in the data it gives: where the line starts in that data
    // and how long it was in the file.
    struct CutLine {
        qsizetype start = 0;
        qint64 length = 0;
    };

private:
    friend class BatchReader;
    // What a piece of a file stands beside where the caller (BatchReader) gives a file in pieces, so that
    // its lines are the whole file's.
    enum class Seam {
        None,     // a line starts or ends there: the file's start or end, an LF, or a CR among CR line ends
        LineEnd,  // inside a line end: CRs that an LF follows
        Split,    // in a file that has an LF, at a lone CR with more of its line after it
    };
    struct Piece {
        bool fileStart = true;   // the file's beginning: a byte-order mark may stand there
        bool fileEnd = true;     // the file's end: a Ctrl-Z may end its text
        Seam head = Seam::None;  // what the bytes before its first one leave it in
        Seam tail = Seam::None;  // what the bytes after its last one go on with
        // Whether the file's text holds an LF (see the class); unknown: the bytes given are the whole file,
        // and say.
        std::optional<bool> lineFeeds;
    };
    // A piece of a file, with the lines the caller cut, in order.
    void setPiece(const QByteArray& bytes, const QString& name, Piece piece, std::vector<CutLine> cut);
    // Where the records' own rejections (Record::reject) go, when not to the reader's report.
    void setVerdicts(ImportReport* verdicts) { verdicts_ = verdicts; }
    void load(const QByteArray& bytes);
    qint64 cutLength(size_t i) const;  // the file length of line i when it was cut, else -1
    void index();
    void findLines(QLatin1StringView data, qsizetype from, bool lineFeeds);
    QStringView lineView(size_t i) const;
    QLatin1StringView lineBytes(size_t i) const;
    int lineOf(size_t i) const { return lineNo_.empty() ? int(i) + 1 : lineNo_[i]; }
    int linesOf(size_t i) const;  // lines the record of entry i covers
    void split(Record& r, QStringView text) const;

    const Layout layout_;  // a copy: a reader may be given a layout made on the spot
    ImportReport* report_;
    ImportReport* verdicts_ = nullptr;
    QString name_;
    QByteArray bytes_;  // the file as read (fixed columns)
    qsizetype from_ = 0;  // where its first line starts (past a byte-order mark)
    QString text_;      // the file decoded (separated text)
    QString error_;
    std::vector<qsizetype> starts_;  // start of each line in bytes_ or text_ (of each record, when separated)
    std::vector<qsizetype> ends_;    // end of each line (before its line end)
    std::vector<int> lineNo_;        // separated: the line each record starts on (a quoted field may
                                     // hold line ends); empty when entries are lines
    std::vector<CutLine> cut_;       // lines cut by the caller, by start
    Piece piece_;                    // the file read whole, or the piece of it the caller gave
    std::vector<size_t> split_;      // the lines that are pieces of a line a lone CR split, in order
    int lines_ = 0;
    int next_ = 0;
    int seen_ = 0;        // lines taken at least once
    bool fresh_ = false;  // the current line is taken for the first time
    int repeatLine_ = -1;    // the line of repeated records being read, or -1
    qsizetype repeatAt_ = 0; // where its next record starts
};

// Opens a file the readers read (logical or real path) into f. False when it is missing or cannot be
// read: error gets the Italian reason naming the file, and the report (when given) fails with it, a
// missing file being an input at fault.
bool openInput(QFile& f, const QString& path, ImportReport* report, QString* error);

// A text file's bytes made to read as they read alone when other files' bytes are joined before and after
// them into one file: a byte-order mark before its first line and a Ctrl-Z that ends its text are left out
// with the line ends after it; a file of CR line ends has each of its lines ended by CR LF (beside an LF
// every lone CR would cut a record); a file that has an LF keeps its lines as they stand, a record a CR cut
// still cut; and its last line, with CRs alone or no line end, ends in a line end of its own. Empty when the
// file holds no line.
QByteArray joinable(QByteArrayView bytes);

// Every line of an open file as it stands, for a reader that takes lines whole (a print, a file made of its
// lines) and so has no bad record but the pieces of one a lone CR cut (Record::lineProblem): take() gets
// each other line. Empty when the file holds no such piece; else why nothing of the file is to be taken, for
// the caller to drop what it took: the file, what was not done ("la stampa non è stata fatta"), then the
// pieces as a message names rejected lines (ImportReport::shownRejections).
QString eachLineAsItStands(RecordReader& reader, const QString& file, const QString& notDone,
                           const std::function<void(const Record&)>& take);

// What the readers' nextValid() does with each record: true when it passes check(); otherwise false, and a
// record read for the first time goes to the report (when there is one) as a rejected line.
bool checked(const Record& r, ImportReport* report, bool firstTime);

// Lenient numeric value of a text (the rule every file of the program is read by): blanks anywhere are
// skipped, reading stops at the first character that cannot continue a number, no digits give 0.
double numericValue(QStringView text);
// The same of a field's Windows-1252 bytes.
double numericValue(QLatin1StringView bytes);

// A number a rule finds inside a line rather than at its layout's columns (after a comma, before a
// separator), read as a fixed-column Number field is: blanks alone are 0, a plain number between blanks its
// value; anything else fails, naming the text ("\"0<NUL>12\" non è un numero").
Got<double> numberText(QStringView text);

// A date in the given form; an invalid QDate when the text is not one.
QDate parseDate(QStringView text, DateForm form);

}  // namespace imports
