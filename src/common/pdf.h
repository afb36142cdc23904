#pragma once
// What every window that makes a PDF file carries: the path helpers, the status log line, the printer
// finder, and the PDF printer program with its options, its job sequence and its ready and error events.
// The window owns the two boxes (the file path and the status log); this side works on their texts and
// hands back the log lines through the scrivo_stato callback.
#include "platform/printer.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>

namespace pdf {

// Trims path in place and returns it with a closing backslash; an empty path gives "".
QString CompletePath(QString& path);

// Splits a Windows path into drive ("C:" or "\\server"), folder, file name, base name and extension.
// Outputs that no rule assigns keep what the caller passed in.
void SplitPath(const QString& fullPath, QString& drive, QString& folder, QString& fileName, QString& baseName,
               QString& extension);

// The log text with one more line "hh:mm:ss: text", after CR LF unless the log is empty.
QString withStatusLine(const QString& log, const QString& text, const QTime& at = QTime::currentTime());

// Index of the first printer whose device name equals name (case-blind) in printer::deviceNames();
// 0 when none does.
int32_t trovo_stampante(const QString& name);
// The same search over a given list of device names.
int32_t trovo_stampante(const QString& name, const QStringList& devices);

// The program's own folder, where a window's PDF file goes unless the user types another path.
QString cartellaProgramma();

// The PDF printer program as one window drives it.
class PdfHelpers : public QObject {
    Q_OBJECT
public:
    // defaultFileName: "listino.pdf" for the catalogue; startLine: the log line of a job's start.
    PdfHelpers(QString defaultFileName, QString startLine, QObject* parent = nullptr);
    ~PdfHelpers() override;

    // Where log lines go (the window appends them to its status box).
    std::function<void(const QString&)> scrivo_stato;

    // Starts the PDF printer program and returns the text for the file-path box (the program's folder
    // and the default file name). started() tells whether the program came up.
    QString setto_pdf();
    bool started() const { return opzioni_pdf.has_value(); }

    // Steps of one job up to printing: the start time, the path split, the start line, the options, and
    // the target printer. Returns the printer the document is drawn on (the PDF printer program's when it
    // is found, else the program's current printer).
    printer::Printer& iniziaLavoro(const QString& nomefile);
    // After the document has ended: lets the PDF printer program write the file.
    void rilasciaLavoro();

    // The handlers of the program's events.
    void PDFCreator1_eReady();
    void PDFCreator1_eError();

    printer::PdfPrinter* PDFCreator1() const { return pdfCreator_.get(); }
    QDateTime inizio_lavoro;
    std::optional<printer::PdfOptions> opzioni_pdf;
    printer::PdfError errore_pdf;

signals:
    // After the ready or the error line was logged (the window puts its pointer back).
    void lavoroFinito();

private:
    void log(const QString& text);

    QString defaultFileName_;
    QString startLine_;
    std::unique_ptr<printer::PdfPrinter> pdfCreator_;
    printer::Printer* target_ = nullptr;
};

}  // namespace pdf
