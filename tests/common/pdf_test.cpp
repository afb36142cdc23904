/*
 * Tests the pdf helpers: completing and splitting backslash paths, timed status lines, finding a
 * printer by name, and a whole job through PdfHelpers. The job tests follow the order the helper
 * needs. First come the constructor and a scrivo_stato sink, then setto_pdf. Then iniziaLavoro
 * with the target path, print and endDoc on the printer it returns, and rilasciaLavoro. The file
 * appears only after that release. lavoroFinito is then emitted, and the last logged line reports
 * either the created file or an Error[n] line.
 */
#include "app/modulo1.h"
#include "common/pdf.h"
#include "support/testenv.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using pdf::CompletePath;
using pdf::SplitPath;

// CompletePath trims its argument in place and returns the trimmed text with a backslash added
// only when it does not already end in one.
TEST(PdfHelpers, CompletePathTrimsTheArgumentAndEndsWithABackslash) {
    QString p = QStringLiteral("  C:\\Programmi  ");
    EXPECT_EQ(CompletePath(p), QStringLiteral("C:\\Programmi\\"));
    // The argument is left trimmed but without the backslash, which exists only in the returned
    // value.
    EXPECT_EQ(p, QStringLiteral("C:\\Programmi"));

    QString empty;
    // Empty input stays empty on both sides: no lone backslash is returned.
    EXPECT_EQ(CompletePath(empty), QString());
    EXPECT_EQ(empty, QString());

    QString ended = QStringLiteral(" C:\\Programmi\\ ");
    // Here the text already ends in a backslash, so no second one is added.
    EXPECT_EQ(CompletePath(ended), QStringLiteral("C:\\Programmi\\"));
    EXPECT_EQ(ended, QStringLiteral("C:\\Programmi\\"));
}

TEST(PdfHelpers, SplitPathCases) {
    struct Case {
        const char* full;
        const char* drive;  // "?" when not assigned
        const char* folder;
        const char* file;
        const char* base;
        const char* ext;
    };
    // For example, "C:\\listino.pdf" gives folder "C:\\" with its backslash, but "\\\\srv\\a.pdf"
    // gives "\\\\srv" without one. "C:a.pdf" assigns no drive and gives folder "C". A name without
    // a dot gives base equal to file and an empty ext.
    const Case cases[] = {
        {"C:\\Programmi\\listino.pdf", "C:", "C:\\Programmi", "listino.pdf", "listino", "pdf"},
        {"C:\\listino.pdf", "C:", "C:\\", "listino.pdf", "listino", "pdf"},
        {"\\\\srv\\dati\\a.pdf", "\\\\srv", "\\\\srv\\dati", "a.pdf", "a", "pdf"},
        {"\\\\srv\\a.pdf", "\\\\srv", "\\\\srv", "a.pdf", "a", "pdf"},
        {"\\\\srv", "\\\\srv", "", "", "", ""},
        {"C:a.pdf", "?", "C", "a.pdf", "a", "pdf"},
        {"listino.pdf", "?", "", "listino.pdf", "listino", "pdf"},
        {"C:\\dati\\a.b.pdf", "C:", "C:\\dati", "a.b.pdf", "a.b", "pdf"},
        {"C:\\dati\\leggimi", "C:", "C:\\dati", "leggimi", "leggimi", ""},
        {"dati\\a.pdf", "?", "dati", "a.pdf", "a", "pdf"},
        {"", "?", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // Each output starts as "?" so a case can tell an output SplitPath never wrote from one it
        // set empty. Only drive is ever expected to keep it.
        QString drive = QStringLiteral("?"), folder = QStringLiteral("?"), file = QStringLiteral("?"),
                base = QStringLiteral("?"), ext = QStringLiteral("?");
        const QString full = QString::fromLatin1(c.full);
        SplitPath(full, drive, folder, file, base, ext);
        EXPECT_EQ(drive, QString::fromLatin1(c.drive)) << c.full;
        EXPECT_EQ(folder, QString::fromLatin1(c.folder)) << c.full;
        EXPECT_EQ(file, QString::fromLatin1(c.file)) << c.full;
        EXPECT_EQ(base, QString::fromLatin1(c.base)) << c.full;
        EXPECT_EQ(ext, QString::fromLatin1(c.ext)) << c.full;
        EXPECT_EQ(full, QString::fromLatin1(c.full));
    }
}

// The time is written as hh:mm:ss, so 9:05:07 becomes "09:05:07", followed by ": " and the text.
// Only a non-empty earlier text gets "\r\n" before the new line.
TEST(PdfHelpers, StatusLinesAreTimedAndSeparatedByCrLf) {
    const QTime t(9, 5, 7);
    const QString first = pdf::withStatusLine(QString(), QStringLiteral("uno"), t);
    EXPECT_EQ(first, QStringLiteral("09:05:07: uno"));
    EXPECT_EQ(pdf::withStatusLine(first, QStringLiteral("due"), QTime(10, 0, 0)),
              QStringLiteral("09:05:07: uno\r\n10:00:00: due"));
}

TEST(PdfHelpers, ThePrinterIsFoundWhateverTheCase) {
    const QStringList names = printer::deviceNames();
    ASSERT_EQ(names.first(), QStringLiteral("PDFCreator"));
    // Names are compared regardless of case; a name with no match falls back to index 0.
    EXPECT_EQ(pdf::trovo_stampante(QStringLiteral("pdfcreator")), 0);
    EXPECT_EQ(pdf::trovo_stampante(QStringLiteral("nessuna stampante con questo nome")), 0);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(pdf::trovo_stampante(names[i].toLower()), i);

    // Among several printers: the first whose name matches in upper case, else the first of the list.
    const QStringList devices{"HP LaserJet", "PDFCreator", "Ufficio", "pdfcreator"};
    // "pdfcreator" matches both index 1 and index 3; the first match wins.
    EXPECT_EQ(pdf::trovo_stampante(QStringLiteral("pdfcreator"), devices), 1);
    EXPECT_EQ(pdf::trovo_stampante(QStringLiteral("UFFICIO"), devices), 2);
    EXPECT_EQ(pdf::trovo_stampante(QStringLiteral("hp laserjet"), devices), 0);
    // Whole names are compared, so "Ufficio 2" does not match "Ufficio" and falls back to 0.
    EXPECT_EQ(pdf::trovo_stampante(QStringLiteral("Ufficio 2"), devices), 0);
    EXPECT_EQ(pdf::trovo_stampante(QString(), devices), 0);
}

TEST(PdfHelpers, AJobWritesTheFileNamedInTheBoxAndLogsItsReadyLine) {
    TestRoot t;
    QStringList log;
    pdf::PdfHelpers h(QStringLiteral("listino.pdf"), QStringLiteral("Inizio creazione pdf ..."));
    h.scrivo_stato = [&](const QString& s) { log << s; };
    // The default path joins c:\\sorvel with the name given to the constructor, and the ready line
    // reaches the log through scrivo_stato.
    EXPECT_EQ(h.setto_pdf(), QStringLiteral("c:\\sorvel\\listino.pdf"));
    ASSERT_TRUE(h.started());
    EXPECT_EQ(log, QStringList{"Programma pronto per eseguire le operazioni desiderate"});

    // The spy is attached before the job starts so that the emission cannot be missed.
    QSignalSpy done(&h, &pdf::PdfHelpers::lavoroFinito);
    // iniziaLavoro logs the constructor's start message and splits the target into autosave
    // directory and filename, turning on autosave with format 0.
    printer::Printer& p = h.iniziaLavoro(QStringLiteral("c:\\cataloghi\\mio.pdf"));
    EXPECT_EQ(log.last(), QStringLiteral("Inizio creazione pdf ..."));
    EXPECT_EQ(h.opzioni_pdf->autosaveDirectory, QStringLiteral("c:\\cataloghi"));
    EXPECT_EQ(h.opzioni_pdf->autosaveFilename, QStringLiteral("mio.pdf"));
    EXPECT_EQ(h.opzioni_pdf->useAutosave, 1);
    EXPECT_EQ(h.opzioni_pdf->useAutosaveDirectory, 1);
    EXPECT_EQ(h.opzioni_pdf->autosaveFormat, 0);
    p.print(QStringLiteral("prova"));
    p.endDoc();
    // Even after endDoc, the file is not written until rilasciaLavoro.
    EXPECT_FALSE(QFileInfo::exists(t.real(QStringLiteral("c:\\cataloghi\\mio.pdf"))));  // held until released
    h.rilasciaLavoro();
    ASSERT_TRUE(done.wait(5000));
    EXPECT_TRUE(QFileInfo::exists(t.real(QStringLiteral("c:\\cataloghi\\mio.pdf"))));
    // The line is expected to quote the path and give whole elapsed seconds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\"c:\\\\cataloghi\\\\mio\\.pdf was created! \\(\\d+ seconds\\)$"))
                    .match(log.last())
                    .hasMatch())
        << log.last().toStdString();
    EXPECT_TRUE(h.PDFCreator1()->printerStop());
}

TEST(PdfHelpers, AJobWithoutAFolderLogsTheError) {
    TestRoot t;
    QStringList log;
    pdf::PdfHelpers h(QStringLiteral("listino.pdf"), QStringLiteral("Inizio creazione pdf ..."));
    h.scrivo_stato = [&](const QString& s) { log << s; };
    h.setto_pdf();
    QSignalSpy done(&h, &pdf::PdfHelpers::lavoroFinito);
    // A bare name has an empty folder, as in the SplitPath table, and this job ends with Error[1].
    printer::Printer& p = h.iniziaLavoro(QStringLiteral("listino.pdf"));
    p.print(QStringLiteral("prova"));
    p.endDoc();
    h.rilasciaLavoro();
    ASSERT_TRUE(done.wait(5000));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("Error[1]: "))) << log.last().toStdString();
    EXPECT_EQ(h.errore_pdf.number, 1);
}
