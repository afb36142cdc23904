#pragma once
// The page printer every print of the program draws on, and the PDF printer program that turns a print
// into a PDF file at a chosen place.
//
// The model is the old system printer's: a page with a coordinate system (twips, 1440 to the inch, from
// the top left of the printable area, or a user scale such as (0,0)-(450,650) spread over that area), a
// current position, a font set piece by piece (name, size, bold, italic, underline), texts printed at the
// current position with or without ending the line, lines and boxes, new page and end of document.
//
// Nothing is drawn while the document is being built: the calls are kept as a list of operations and the
// whole document is drawn when it ends. A Printer in PDF mode then writes it as a PDF file under the data
// folder's "stampe" folder (or an explicit path), and sends it to the system printer named in sorvel.ini
// ("stampa/stampante") or, when none is named, opens it in the desktop viewer (unless "stampa/apri_pdf" is
// false or SORVEL_NO_VIEWER is set). The viewer is not waited for: a desktop with none says so seconds
// after the print has returned, and that failure is told through processes::reportLate. A Printer in
// recording mode only keeps the documents, for tests.
//
// Font names of the old system map to installed fonts with the same metrics (Liberation). The barcode font
// "code ean13" is not a real font: text printed in it is drawn as EAN bars by the printer itself, from the
// glyph string the barcode encoder makes (see eanModules()).
#include "platform/progress.h"

#include <QColor>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPagedPaintDevice;

namespace printer {

// One drawing call as the printer kept it. Positions are given twice: in the caller's scale at the time of
// the call (x, y, x2, y2) and in twips from the top left of the printable area (tx, ty, tx2, ty2).
struct Op {
    enum Kind {
        Text,     // a text (also a text in the barcode font, which draws nothing by itself)
        Line,     // a straight line
        Box,      // a rectangle, outlined or filled
        NewPage,  // the start of a new page (page is the new page's number)
        Bar,      // one bar of a barcode (a filled rectangle)
        BarText,  // a human-readable digit of a barcode
    };
    Kind kind = Text;
    int page = 1;
    double x = 0, y = 0, x2 = 0, y2 = 0;
    double tx = 0, ty = 0, tx2 = 0, ty2 = 0;
    QString text;
    bool endLine = false;  // Text: the print ended the line
    // Font at the time of the call: the name as the caller gave it, the installed family drawn, size in
    // points, style.
    QString fontName;
    QString family;
    double fontSize = 0;
    bool bold = false, italic = false, underline = false;
    bool barcode = false;   // Text in the barcode font
    int drawWidth = 1;      // Line and Box
    QColor color = Qt::black;
    bool filled = false;    // Box
};

class Printer;
struct Document;

// The operations of a document, read as a list of Op. A long print holds hundreds of thousands of them:
// they are kept compact (the fonts, colours and scales they share once, each position in the scale it was
// given in, the other one worked out as the printer works it out) and in blocks, so the list grows without
// being copied; drawing reads them as they are kept. The list of Op is made when it is first read.
class Ops {
public:
    using const_iterator = QList<Op>::const_iterator;
    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    const Op& at(qsizetype i) const { return all().at(i); }
    const Op& operator[](qsizetype i) const { return at(i); }
    const Op& first() const { return all().first(); }
    const Op& last() const { return all().last(); }
    const_iterator begin() const { return all().cbegin(); }
    const_iterator end() const { return all().cend(); }

private:
    friend class Printer;
    friend bool render(const Document& doc, QPagedPaintDevice& device, const progress::Callback& progress);

    struct Font {
        QString name, family;
        double size = 0;
        bool bold = false, italic = false, underline = false, barcode = false;
    };
    struct Scale {
        double left = 0, top = 0, width = 1, height = 1;
    };
    // WidthLater: a text whose far corner is its start and its width in its font, measured when it is
    // read (a print measures none of the texts it only draws).
    enum Flag : quint8 { EndLine = 1, Filled = 2, InTwips = 4, NoEnd = 8, WidthLater = 16 };
    struct Item {
        QString text;
        double a = 0, b = 0, c = 0, d = 0;  // x, y, x2, y2; or tx, ty, tx2, ty2 with InTwips
        quint32 font = 0;
        quint16 color = 0, scale = 0;
        qint32 page = 1;
        quint16 drawWidth = 1;
        quint8 kind = 0, flags = 0;
    };
    static constexpr qsizetype kBlock = 4096;

    // Keeps an operation the printer made under a scale: its positions in that scale (InTwips: in twips,
    // for the parts of a barcode; NoEnd: none for its far corner, as a new page has).
    void add(const Op& op, const Scale& scale, quint8 flags);
    // The index of a font, colour or scale among the document's (added when new), and an operation kept
    // with its indexes already found: the printer finds its font once until the font changes.
    quint32 fontOf(const Font& f);
    quint16 colorOf(const QColor& c);
    quint16 scaleOf(const Scale& s);
    void push(Item&& it);
    const Item& item(qsizetype i) const { return blocks_[size_t(i / kBlock)][size_t(i % kBlock)]; }
    Op read(qsizetype i) const;
    // Where an operation is drawn, in twips (a text's far corner is not measured).
    struct Place {
        QPointF from, to;
        QRectF rect() const { return QRectF(from, to).normalized(); }
    };
    Place place(const Item& it) const;
    const QList<Op>& all() const;

    std::vector<std::vector<Item>> blocks_;
    qsizetype size_ = 0;
    QList<Font> fonts_;
    QList<QColor> colors_;
    QList<Scale> scales_;
    qsizetype lastFont_ = 0, lastScale_ = 0;
    mutable std::vector<std::shared_ptr<QFontMetricsF>> measures_;  // by font, made when a width is read
    mutable std::shared_ptr<const QList<Op>> all_;
};

struct Document {
    QString name;  // the print's name, as given by setDocumentName()
    int pages = 0;
    Ops ops;
    // Operations of one kind, in order.
    QList<Op> ofKind(Op::Kind kind) const;
    // The texts printed (kind Text, not barcode), in order.
    QStringList texts() const;
};

// The outcome of ending a document.
struct EndResult {
    bool printed = false;  // false when the document was empty: nothing is written or sent
    bool ok = true;        // false when the PDF could not be written or sent (or the viewer not started)
    QString pdfPath;       // real path of the PDF written (PDF mode)
    QString error;         // Italian text when ok is false
    bool stopped = false;  // the progress callback stopped the writing: no file was left
};

// The installed family drawn for a font name of the old system ("courier new" -> "Liberation Mono",
// "Arial" -> "Liberation Sans", "times new roman" -> "Liberation Serif", ...), case-blind. Unknown names
// get the sans family.
QString fontFamilyFor(const QString& fontName);
// True for the barcode font ("code ean13" in any case, surrounding blanks ignored).
bool isBarcodeFont(const QString& fontName);

// The bar modules ('1' bar, '0' space) that a glyph string of the barcode encoder draws, from the first
// guard bar to the last, without the space the human-readable leading digit takes. 95 modules for an
// EAN-13 string, 67 for an EAN-8 string. Characters outside the glyph alphabet draw no bars.
QString eanModules(const QString& glyphs);

// A number as the old printer printed a number: a blank (or the minus sign) in front, one blank after, the
// decimal separator of the user's locale, no thousands separator, at most 15 significant digits.
QString numberText(double v);

// A colour value of the old system (24-bit, red in the low byte, as &HE9E9E9) as a colour.
QColor rgbValue(quint32 value);

// The real path of the folder prints are written to: the one handed over with setPrintsFolder, else
// "c:\sorvel\stampe" (no data folder known yet).
QString printsFolder();
// The program hands the folder over (a logical path) once it knows its data folder; empty for the default.
void setPrintsFolder(const QString& logicalFolder);
// The "stampe" folder of a logical data folder ("d:\dati\" -> "d:\dati\stampe"); the default one for
// an empty data folder.
QString printsFolderOf(const QString& logicalDataFolder);

// The device name under which the PDF printer program is listed among the printers.
inline constexpr const char* kPdfDeviceName = "PDFCreator";

// The installed printers' device names: the PDF printer program first, then the system's printers.
QStringList deviceNames();

// The system's printers belong to the windows' side (Qt PrintSupport, platform/forms/systemprinters),
// which hands them over when it is linked in: the core links no PrintSupport. Without them the system
// has no printers.
struct SystemPrinters {
    std::function<QStringList()> names;  // device names of the system's printers
    // A device printing on the named printer under the document's name; nullptr when there is no such
    // printer.
    std::function<std::unique_ptr<QPagedPaintDevice>(const QString& name, const QString& docName)> open;
};
// Returns the printers it replaces.
SystemPrinters setSystemPrinters(SystemPrinters printers);

class PdfPrinter;

class Printer {
public:
    enum class Mode { Pdf, Recording };

    Printer();
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // Back to the state of a new printer (PDF mode, twips, "Arial" 10, nothing pending or recorded); a
    // printer of the PDF printer program stays on its device.
    void reset();

    Mode mode() const { return mode_; }
    void setMode(Mode m) { mode_ = m; }

    // The device this printer prints on: empty for the default (the PDF in "stampe", then the printer of
    // sorvel.ini or the viewer), kPdfDeviceName for the PDF printer program, or a system printer's name.
    QString deviceName() const { return device_; }
    void setDeviceName(const QString& name) { device_ = name; }

    // The name the next PDF file is given ("ordine" -> "ordine_20261212-153012.pdf"); reset to "stampa"
    // when the document ends.
    void setDocumentName(const QString& name) { docName_ = name; }
    QString documentName() const { return docName_; }
    // Writes the next document to this real path in place of the "stampe" folder (reset when it ends).
    void setOutputPath(const QString& realPath) { outputPath_ = realPath; }
    // Where the writing of the next document reports, page by page (see writePdf), so a long print keeps
    // its window painted and its bar moving to the end; false from it stops the writing and leaves no
    // file. A document sent to the PDF printer program takes the callback along to when it is written.
    // Reset when the document ends.
    void setProgress(progress::Callback progress) { progress_ = std::move(progress); }

    // Coordinate system. scale() spreads (x1,y1)-(x2,y2) over the printable area; scaleTwips() returns to
    // twips from its top left. The current position keeps its place on the page across a change of scale.
    void scale(double x1, double y1, double x2, double y2);
    void scaleTwips();
    double scaleLeft() const { return sl_; }
    double scaleTop() const { return st_; }
    double scaleWidth() const { return sw_; }
    double scaleHeight() const { return sh_; }
    // The printable area of an A4 page in twips.
    static QRectF printableTwips();

    double currentX() const { settle(); return cx_; }
    double currentY() const { return cy_; }
    void setCurrentX(double x) { advance_.reset(); cx_ = x; }
    void setCurrentY(double y) { cy_ = y; }

    QString fontName() const { return fontName_; }
    void setFontName(const QString& n);
    double fontSize() const { return fontSize_; }
    void setFontSize(double s);
    bool fontBold() const { return bold_; }
    void setFontBold(bool b) { if (b != bold_) fontChanged(); bold_ = b; }
    bool fontItalic() const { return italic_; }
    void setFontItalic(bool b) { if (b != italic_) fontChanged(); italic_ = b; }
    bool fontUnderline() const { return underline_; }
    void setFontUnderline(bool b) { if (b != underline_) fontChanged(); underline_ = b; }

    // Line width of lines and boxes (device dots of a 600 dpi printer; 1 at start).
    int drawWidth() const { return drawWidth_; }
    void setDrawWidth(int w) { drawWidth_ = w < 1 ? 1 : w; }
    // Colour of texts, lines and boxes drawn without a colour of their own.
    QColor foreColor() const { return fore_; }
    void setForeColor(const QColor& c) { fore_ = c; }

    // Prints a text at the current position. print() ends the line: the position moves down one line of
    // the current font and back to the left edge (scaleLeft). write() keeps the line: the position moves
    // right by the text's width. A text holding line ends prints as several lines.
    void print(const QString& text = {});
    void write(const QString& text);

    // Width and height of a text in the current font, in the current scale (the height of one line for a
    // text without line ends).
    double textWidth(const QString& text) const;
    double textHeight(const QString& text = QStringLiteral("X")) const;

    // A line from (x1,y1) to (x2,y2); the position moves to (x2,y2).
    void line(double x1, double y1, double x2, double y2);
    void line(double x1, double y1, double x2, double y2, const QColor& color);
    // A line from the current position.
    void lineTo(double x2, double y2);
    // A box with corners (x1,y1) and (x2,y2), outlined, or filled with the colour; the position moves to
    // (x2,y2).
    void box(double x1, double y1, double x2, double y2);
    void box(double x1, double y1, double x2, double y2, const QColor& color, bool filled = false);

    // Ends the page and starts the next one; the position goes back to the top left.
    void newPage();
    // The number of the page being printed (1 on the first page).
    int page() const { return page_; }

    // Ends the document: draws and sends it as the mode and the device say. A document with nothing in it
    // sends nothing. The position goes back to the top left and the page number to 1; scale, font and line
    // width stay.
    EndResult endDoc();

    // True when something was printed since the last endDoc().
    bool started() const { return started_; }
    // The document being built.
    const Document& pending() const { return doc_; }
    // Documents ended in recording mode, in order, and the last document ended in any mode (a document
    // drawn to a PDF file or sent keeps its name and pages, not its operations: a long print's are let go
    // once drawn).
    const QList<Document>& recorded() const { return recorded_; }
    const Document& lastDocument() const { return last_; }
    // Real path of the last PDF file written.
    QString lastPdfPath() const { return lastPdf_; }
    void clearRecorded() { recorded_.clear(); }

private:
    friend class PdfPrinter;
    struct Twips {
        double x, y;
    };
    Twips toTwips(double x, double y) const;
    Op makeOp(Op::Kind kind) const;
    // Keeps an operation at the current position, its far corner at (x2, y2), in the current font.
    void keep(Op::Kind kind, double x2, double y2, const QString& text, const QColor& color, quint8 flags);
    void fontChanged() {
        metrics_ = nullptr;
        keptFont_ = -1;
    }
    // A line or box from (x1,y1) to (x2,y2); the position ends at its far corner.
    void addShape(Op::Kind kind, double x1, double y1, double x2, double y2, const QColor& color, bool filled);
    void begin();
    void printLine(const QString& text, bool endLine);
    void addBarcode(const QString& glyphs, const Op& at);
    double lineHeightTwips() const;
    const QFontMetricsF& metrics() const;
    EndResult deliver(Document& doc);
    double fromTwipsX(double tx) const;
    double fromTwipsY(double ty) const;

    Mode mode_ = Mode::Pdf;
    QString device_;
    QString docName_;
    QString outputPath_;
    progress::Callback progress_;
    double sl_ = 0, st_ = 0, sw_ = 0, sh_ = 0;
    mutable double cx_ = 0;
    double cy_ = 0;
    // A text written without ending its line moves the position right by its width; the width is measured
    // only when the position is next used, since most prints set it again first.
    struct Advance {
        QString text;
        const QFontMetricsF* metrics;
        double scaleWidth;
    };
    mutable std::optional<Advance> advance_;
    void settle() const;
    QString fontName_;
    double fontSize_ = 10;
    bool bold_ = false, italic_ = false, underline_ = false;
    int drawWidth_ = 1;
    QColor fore_ = Qt::black;
    int page_ = 1;
    bool started_ = false;
    Document doc_;
    Document last_;
    QList<Document> recorded_;
    QString lastPdf_;
    PdfPrinter* owner_ = nullptr;
    // The installed family of the font name, and the metrics of each font used (prints measure every
    // text, and a row may change its font several times).
    QString family_;
    bool barcode_ = false;
    struct Measured {
        QString family;
        double size;
        bool bold, italic, underline;
        std::shared_ptr<QFontMetricsF> metrics;
    };
    mutable std::vector<Measured> metricsByFont_;
    mutable const QFontMetricsF* metrics_ = nullptr;
    qint64 keptFont_ = -1;  // the current font's index among the pending document's, -1 until found
    Ops::Scale scaleOf() const { return {sl_, st_, sw_, sh_}; }
};

// The program's current printer (the one the prints draw on).
Printer& current();

// The rule of the fixed-pitch reports: a line across the page from x = 0 to x = right, one unit below the
// current position; the next text starts at the left edge, on the line's height.
void rule(Printer& p, double right = 16000);

// Draws a document on a paged device (a PDF writer or a system printer), page by page, its twips mapped
// onto the device's printable area. progress(pages drawn, pages, "") follows each page drawn, the last
// call at the total; false from it stops the drawing. Returns false when the device could not be painted
// on or the drawing was stopped.
bool render(const Document& doc, QPagedPaintDevice& device, const progress::Callback& progress = {});

// Writes a document as a PDF file at a real path, through a temporary name renamed when the file is
// whole. progress hears (0, pages, a status text) first, then every page as render() reports it; when it
// asks to stop, nothing is left at the path (an older file there stays as it was) and stopped, when
// given, is set. Returns an empty string, or an Italian error text naming the path.
QString writePdf(const Document& doc, const QString& realPath, const progress::Callback& progress = {},
                 bool* stopped = nullptr);

// The PDF printer program: a printer that writes each document it is given as a PDF file into the folder
// and under the name of its options, when its printer-stop switch lets the job through. Its ready and
// error events are the finished() and failed() signals, delivered from the event loop after the print
// has returned, as the old program's events were.
struct PdfOptions {
    QString autosaveDirectory;  // logical or real folder
    QString autosaveFilename;   // file name; ".pdf" is added when it has no extension
    int useAutosave = 0;
    int useAutosaveDirectory = 0;
    int autosaveFormat = 0;     // 0: PDF, the only format written
};

struct PdfError {
    qint32 number = 0;
    QString description;
};

class PdfPrinter : public QObject {
    Q_OBJECT
public:
    explicit PdfPrinter(QObject* parent = nullptr);
    ~PdfPrinter() override;

    // The program that receives documents printed on the device kPdfDeviceName (the last one made).
    static PdfPrinter* active();

    // Starts the program; it holds jobs until the printer-stop switch is released. True when it runs.
    bool start(const QString& parameters = {}, bool forceInitialisation = false);
    bool running() const { return running_; }

    PdfOptions options() const { return options_; }
    void setOptions(const PdfOptions& o) { options_ = o; }
    // Writes the next documents to this real path (a shortcut for setting folder and file name).
    void setOutputPath(const QString& realPath);

    // Discards the jobs that are waiting.
    void clearCache() { queue_.clear(); }
    int waitingJobs() const { return int(queue_.size()); }

    // true holds the jobs; false writes the waiting ones (and lets later ones through at once).
    bool printerStop() const { return stop_; }
    void setPrinterStop(bool stop);

    // Full real path of the last file written.
    QString outputFilename() const { return outputFile_; }
    PdfError lastError() const { return error_; }

    // A printer whose documents come to this program.
    Printer& printer() { return printer_; }

    // Takes a document ended on a printer of this program, with the callback its writing reports to
    // (see writePdf); a stopped writing is an error event like any other.
    void submit(const Document& doc, progress::Callback progress = {});
    void submit(Document&& doc, progress::Callback progress = {});

signals:
    void finished();
    void failed();

private:
    void process();
    QString targetPath() const;

    struct Job {
        Document doc;
        progress::Callback progress;
    };

    Printer printer_;
    PdfOptions options_;
    QList<Job> queue_;
    bool writing_ = false;  // a job is being written (its progress lets events, and new jobs, through)
    bool running_ = false;
    bool stop_ = true;
    QString outputFile_;
    PdfError error_;
};

}  // namespace printer
