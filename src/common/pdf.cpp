/*
 * Implements the PDF helpers: path utilities that trim and split Windows paths, a timestamped
 * log-line builder, a case-blind printer lookup, and PdfHelpers, which drives the PDF printer
 * program for one window. setto_pdf has to run first: it creates the program, wires its finished
 * and failed signals to the two handlers and loads its options. iniziaLavoro then aims the
 * options' autosave at the chosen path and picks the target printer, and rilasciaLavoro lets the
 * file be written. Both handlers log a line through scrivo_stato and then emit lavoroFinito.
 */
#include "common/pdf.h"

#include <QFileInfo>

namespace pdf {

// The caller's variable is trimmed too: "c:\\sorvel " becomes "c:\\sorvel" there, and
// "c:\\sorvel\\" is returned.
QString CompletePath(QString& path) {
    if (path.isEmpty())
        return {};
    path = path.trimmed();
    if (path.endsWith(QLatin1Char('\\')))
        return path;
    return path + QLatin1Char('\\');
}

void SplitPath(const QString& fullPath, QString& drive, QString& folder, QString& fileName, QString& baseName,
               QString& extension) {
    const QChar bs = QLatin1Char('\\');
    // Positions below count from 1, 0 meaning "not found", as the rules are written.
    const int p = int(fullPath.lastIndexOf(bs)) + 1;
    if (p > 0) {
        // A bare UNC prefix such as "\\\\server" (last backslash at position 2) is all drive, and
        // the other outputs are cleared.
        if (fullPath.startsWith(QStringLiteral("\\\\")) && p == 2) {
            drive = fullPath;
            folder.clear();
            fileName.clear();
            baseName.clear();
            extension.clear();
            return;
        }
        // Example "c:\\dati\\listino.pdf": p = 8, so folder is "c:\\dati" and fileName is
        // "listino.pdf".
        folder = fullPath.left(p - 1);
        fileName = fullPath.mid(p);
    } else if (fullPath.contains(QLatin1Char(':'))) {
        const int c = int(fullPath.lastIndexOf(QLatin1Char(':'))) + 1;
        folder = fullPath.left(c - 1);
        fileName = fullPath.mid(c);
    } else {
        folder.clear();
        fileName = fullPath;
    }

    // Splits at the last dot: "a.b.pdf" gives base "a.b" and extension "pdf"; with no dot the
    // extension is cleared.
    const int d = int(fileName.lastIndexOf(QLatin1Char('.'))) + 1;
    if (d > 0) {
        baseName = fileName.left(d - 1);
        extension = fileName.mid(d);
    } else {
        baseName = fileName;
        extension.clear();
    }

    if (folder.startsWith(QStringLiteral("\\\\"))) {
        // "\\\\srv\\share" finds the share's backslash at index 5, so s = 6 and drive becomes
        // "\\\\srv".
        const int s = int(folder.indexOf(bs, 2)) + 1;
        drive = s > 0 ? folder.left(s - 1) : folder;
        return;
    }
    // A root folder gains its backslash: "c:\\a.pdf" gives folder "c:" and then "c:\\", and the
    // next test sets drive to "c:".
    if (folder.size() == 2 && folder[1] == QLatin1Char(':'))
        folder += bs;
    if (folder.mid(1, 2) == QStringLiteral(":\\"))
        drive = folder.left(2);
}

QString withStatusLine(const QString& log, const QString& text, const QTime& at) {
    const QString line = at.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": ") + text;
    if (log.isEmpty())
        return line;
    return log + QStringLiteral("\r\n") + line;
}

int32_t trovo_stampante(const QString& name) { return trovo_stampante(name, printer::deviceNames()); }

int32_t trovo_stampante(const QString& name, const QStringList& devices) {
    const QString wanted = name.toUpper();
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].toUpper() == wanted)
            return i;
    return 0;
}

QString cartellaProgramma() { return QStringLiteral("c:\\sorvel"); }

// ---------------------------------------------------------------------------------------------------

PdfHelpers::PdfHelpers(QString defaultFileName, QString startLine, QObject* parent)
    : QObject(parent), defaultFileName_(std::move(defaultFileName)), startLine_(std::move(startLine)) {}

PdfHelpers::~PdfHelpers() = default;

void PdfHelpers::log(const QString& text) {
    if (scrivo_stato)
        scrivo_stato(text);
}

QString PdfHelpers::setto_pdf() {
    QString folder = cartellaProgramma();
    const QString nomefile = CompletePath(folder) + defaultFileName_;

    pdfCreator_ = std::make_unique<printer::PdfPrinter>();
    connect(pdfCreator_.get(), &printer::PdfPrinter::finished, this, &PdfHelpers::PDFCreator1_eReady);
    connect(pdfCreator_.get(), &printer::PdfPrinter::failed, this, &PdfHelpers::PDFCreator1_eError);
    errore_pdf = {};
    opzioni_pdf.reset();

    const QString parameters = QStringLiteral("/NoProcessingAtStartup");
    // If neither start succeeds, opzioni_pdf stays empty, so started() is false and iniziaLavoro
    // leaves the options alone; the path text is returned either way.
    if (!pdfCreator_->start(parameters, false) && !pdfCreator_->start(parameters, true))
        return nomefile;
    opzioni_pdf = pdfCreator_->options();
    pdfCreator_->clearCache();
    log(QStringLiteral("Programma pronto per eseguire le operazioni desiderate"));
    return nomefile;
}

printer::Printer& PdfHelpers::iniziaLavoro(const QString& nomefile) {
    inizio_lavoro = QDateTime::currentDateTime();
    QString drive, folder, fileName, baseName, extension;
    SplitPath(nomefile, drive, folder, fileName, baseName, extension);
    log(startLine_);
    // The autosave settings make the program write straight to the folder and file name taken from
    // nomefile.
    if (opzioni_pdf && pdfCreator_) {
        opzioni_pdf->autosaveDirectory = folder;
        opzioni_pdf->autosaveFilename = fileName;
        opzioni_pdf->useAutosave = 1;
        opzioni_pdf->useAutosaveDirectory = 1;
        opzioni_pdf->autosaveFormat = 0;
        pdfCreator_->setOptions(*opzioni_pdf);
    }
    const QStringList devices = printer::deviceNames();
    // With no case-blind match the index is 0, so the first device is used, or "" when there are
    // none; only the exact PDF device name selects the program's own printer.
    const QString device = devices.value(trovo_stampante(QString::fromLatin1(printer::kPdfDeviceName)));
    if (pdfCreator_ && device == QLatin1String(printer::kPdfDeviceName)) {
        target_ = &pdfCreator_->printer();
    } else {
        target_ = &printer::current();
        target_->setDeviceName(device);
    }
    return *target_;
}

void PdfHelpers::rilasciaLavoro() {
    // The ready handler sets the stop back to true once the file exists.
    if (pdfCreator_)
        pdfCreator_->setPrinterStop(false);
}

void PdfHelpers::PDFCreator1_eReady() {
    QString shown;
    if (pdfCreator_) {
        // The file as the user named it (the logical path), not where it lies on this system.
        const printer::PdfOptions o = pdfCreator_->options();
        QString dir = o.autosaveDirectory;
        QString name = o.autosaveFilename.trimmed();
        // A name without suffix is shown with ".pdf" added: "listino" in "c:\\sorvel" shows as
        // "c:\\sorvel\\listino.pdf".
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".pdf");
        shown = CompletePath(dir) + name;
    }
    // Seconds since iniziaLavoro stamped the job; 0 when no job was started.
    const qint64 seconds = inizio_lavoro.isValid() ? inizio_lavoro.secsTo(QDateTime::currentDateTime()) : 0;
    log(QStringLiteral("\"%1 was created! (%2 seconds)").arg(shown).arg(seconds));
    if (pdfCreator_)
        pdfCreator_->setPrinterStop(true);
    emit lavoroFinito();
}

void PdfHelpers::PDFCreator1_eError() {
    // Without a program, errore_pdf keeps its earlier value, which is the one setto_pdf cleared or
    // the last error read.
    if (pdfCreator_)
        errore_pdf = pdfCreator_->lastError();
    log(QStringLiteral("Error[%1]: %2").arg(errore_pdf.number).arg(errore_pdf.description));
    emit lavoroFinito();
}

}  // namespace pdf
