#include "platform/printer.h"

#include "app/modulo1.h"
#include "app/startup.h"
#include "platform/settings.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using printer::Op;
using printer::Printer;

namespace {

// The module pattern of an EAN-13 code as the standard builds it, independently of the printer's tables.
QString standardEan13(const QString& code) {
    const char* L[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                         "0110001", "0101111", "0111011", "0110111", "0001011"};
    // G is R reversed; R is L inverted.
    auto R = [&](int d) {
        QString s = QLatin1String(L[d]);
        for (QChar& c : s)
            c = c == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    };
    auto G = [&](int d) {
        QString s = R(d);
        std::reverse(s.begin(), s.end());
        return s;
    };
    const char* parity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                              "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    const int first = code[0].digitValue();
    QString out = QStringLiteral("101");
    for (int i = 1; i <= 6; ++i) {
        const int d = code[i].digitValue();
        out += parity[first][i - 1] == 'L' ? QString::fromLatin1(L[d]) : G(d);
    }
    out += QStringLiteral("01010");
    for (int i = 7; i <= 12; ++i)
        out += R(code[i].digitValue());
    out += QStringLiteral("101");
    return out;
}

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("SORVEL_NO_VIEWER", "1");
        M().unita_disco = QStringLiteral("c:");
        M().cartella_dati = QStringLiteral("\\sorvel\\");
    }
    TestRoot root;
};

}  // namespace

TEST_F(PrinterTest, PrintMovesThePositionByLinesAndTextWidths) {
    Printer p;
    p.setMode(Printer::Mode::Recording);
    // Default scale: twips of the printable area.
    EXPECT_EQ(p.scaleLeft(), 0);
    EXPECT_NEAR(p.scaleWidth(), Printer::printableTwips().width(), 1e-6);

    p.setFontName(QStringLiteral("courier new"));
    p.setFontSize(10);
    p.setCurrentX(300);
    const double lh = p.textHeight();
    EXPECT_NEAR(lh, 226, 15);  // one line of 10-point Courier New in twips
    p.print(QStringLiteral("riga uno"));
    EXPECT_EQ(p.currentX(), 0);
    EXPECT_NEAR(p.currentY(), lh, 1e-9);

    // A fixed-pitch font: ten characters are ten times one; 10 points are 120 twips a character.
    EXPECT_NEAR(p.textWidth(QStringLiteral("0123456789")), 10 * p.textWidth(QStringLiteral("0")), 1e-6);
    EXPECT_NEAR(p.textWidth(QStringLiteral("0")), 120, 1);
    p.write(QStringLiteral("abc"));
    EXPECT_NEAR(p.currentX(), p.textWidth(QStringLiteral("abc")), 1e-9);
    EXPECT_NEAR(p.currentY(), lh, 1e-9);
    p.write(QStringLiteral("def"));
    p.print();  // ends the line without text
    EXPECT_EQ(p.currentX(), 0);
    EXPECT_NEAR(p.currentY(), 2 * lh, 1e-9);

    // Larger and bold text takes more room.
    p.setFontName(QStringLiteral("Arial"));
    p.setFontSize(20);
    EXPECT_NEAR(p.textHeight(), 2 * lh * 230 / 226, 25);  // twice a 10-point line, in Arial's spacing
    const double plain = p.textWidth(QStringLiteral("Listino"));
    p.setFontBold(true);
    EXPECT_GT(p.textWidth(QStringLiteral("Listino")), plain);
    p.print(QStringLiteral("titolo"));

    const printer::EndResult r = p.endDoc();
    EXPECT_TRUE(r.printed);
    ASSERT_EQ(p.recorded().size(), 1);
    const printer::Document& d = p.recorded().first();
    const QList<Op> texts = d.ofKind(Op::Text);
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts[0].text, QStringLiteral("riga uno"));
    EXPECT_EQ(texts[0].x, 300);
    EXPECT_EQ(texts[0].y, 0);
    EXPECT_TRUE(texts[0].endLine);
    EXPECT_EQ(texts[0].family, QStringLiteral("Liberation Mono"));
    EXPECT_EQ(texts[2].text, QStringLiteral("def"));
    EXPECT_NEAR(texts[2].x, p.recorded().first().ofKind(Op::Text)[1].x2, 1e-9);
    EXPECT_FALSE(texts[2].endLine);
    EXPECT_EQ(texts[4].fontName, QStringLiteral("Arial"));
    EXPECT_EQ(texts[4].fontSize, 20);
    EXPECT_TRUE(texts[4].bold);
    EXPECT_EQ(d.texts(), (QStringList{"riga uno", "abc", "def", "titolo"}));
    // After the end the position and page start over; the font stays.
    EXPECT_EQ(p.currentY(), 0);
    EXPECT_EQ(p.page(), 1);
    EXPECT_TRUE(p.fontBold());
}

TEST_F(PrinterTest, UserScaleMapsOntoThePrintableArea) {
    Printer p;
    p.setMode(Printer::Mode::Recording);
    const QRectF area = Printer::printableTwips();
    p.scale(0, 0, 450, 650);
    EXPECT_EQ(p.scaleWidth(), 450);
    EXPECT_EQ(p.scaleHeight(), 650);

    p.setDrawWidth(3);
    p.box(10, 25, 100, 45);
    EXPECT_EQ(p.currentX(), 100);  // a box leaves the position at its end corner
    EXPECT_EQ(p.currentY(), 45);
    p.setDrawWidth(1);
    p.line(0, 640, 450, 640, printer::rgbValue(5));
    p.box(390, 5, 445, 70, printer::rgbValue(0xE9E9E9), true);
    p.setCurrentX(225);
    p.setCurrentY(325);
    p.setFontName(QStringLiteral("times new roman"));
    p.setFontSize(10);
    p.write(QStringLiteral("Pag."));
    const double lh = p.textHeight();
    p.print(QStringLiteral(" 1 "));
    EXPECT_NEAR(p.currentY(), 325 + lh, 1e-9);
    EXPECT_EQ(p.currentX(), 0);
    p.endDoc();

    const printer::Document& d = p.recorded().first();
    const QList<Op> boxes = d.ofKind(Op::Box);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].x, 10);
    EXPECT_EQ(boxes[0].y, 25);
    EXPECT_EQ(boxes[0].x2, 100);
    EXPECT_EQ(boxes[0].y2, 45);
    EXPECT_EQ(boxes[0].drawWidth, 3);
    EXPECT_FALSE(boxes[0].filled);
    EXPECT_NEAR(boxes[0].tx, 10 * area.width() / 450, 1e-6);
    EXPECT_NEAR(boxes[0].ty2, 45 * area.height() / 650, 1e-6);
    EXPECT_TRUE(boxes[1].filled);
    EXPECT_EQ(boxes[1].color, QColor(233, 233, 233));
    const QList<Op> lines = d.ofKind(Op::Line);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].color, QColor(5, 0, 0));
    EXPECT_EQ(lines[0].drawWidth, 1);
    const Op text = d.ofKind(Op::Text).first();
    EXPECT_NEAR(text.tx, area.width() / 2, 1e-6);
    EXPECT_NEAR(text.ty, area.height() / 2, 1e-6);
    // 10-point text is 200 twips high in the font; in the page's units that is about 8.
    EXPECT_NEAR(lh, 230.0 * 650 / area.height(), 1.0);

    // Back to twips: the position keeps its place on the page.
    p.scale(0, 0, 450, 650);
    p.setCurrentX(450);
    p.scaleTwips();
    EXPECT_NEAR(p.currentX(), area.width(), 1e-6);
}

TEST_F(PrinterTest, AWrittenTextMovesThePositionByItsOwnWidthWhenItIsNextUsed) {
    // The width of a text written without ending its line counts in the font and scale it was written in,
    // whatever changes before the position is used; a position set again leaves it out. Read back, each
    // text ends at its start plus its width, in both scales.
    Printer p;
    p.setMode(Printer::Mode::Recording);
    const QRectF area = Printer::printableTwips();
    p.scale(0, 0, 450, 650);
    p.setFontName(QStringLiteral("times new roman"));
    p.setFontSize(10);
    const double abc10 = p.textWidth(QStringLiteral("abc"));
    p.setCurrentX(20);
    p.setCurrentY(30);
    p.write(QStringLiteral("abc"));
    p.setFontSize(20);
    p.setFontBold(true);
    p.write(QStringLiteral("def"));  // starts after "abc" in 10 points
    const double def20 = p.textWidth(QStringLiteral("def"));
    p.setCurrentX(100);
    p.write(QStringLiteral("ghi"));  // the width of "def" never counts
    p.box(5, 50, 60, 70);            // nor does that of "ghi": a box sets the position
    p.setCurrentX(200);
    p.write(QStringLiteral("jkl"));
    const double jkl20 = p.textWidth(QStringLiteral("jkl"));
    p.scaleTwips();  // the position keeps its place on the page, "jkl" included
    EXPECT_NEAR(p.currentX(), (200 + jkl20) * area.width() / 450, 1e-6);
    p.write(QStringLiteral("mno"));
    EXPECT_NEAR(p.currentX(), (200 + jkl20) * area.width() / 450 + p.textWidth(QStringLiteral("mno")), 1e-6);
    p.endDoc();

    const QList<Op> texts = p.recorded().first().ofKind(Op::Text);
    ASSERT_EQ(texts.size(), 5);
    EXPECT_NEAR(texts[1].x, 20 + abc10, 1e-9);
    EXPECT_NEAR(texts[1].x2, 20 + abc10 + def20, 1e-9);
    EXPECT_EQ(texts[2].x, 100);
    EXPECT_NEAR(texts[3].x2, 200 + jkl20, 1e-9);
    for (const Op& t : texts.mid(0, 4)) {
        SCOPED_TRACE(t.text.toStdString());
        EXPECT_NEAR(t.tx, t.x * area.width() / 450, 1e-6);
        EXPECT_NEAR(t.tx2, t.x2 * area.width() / 450, 1e-6);
        EXPECT_NEAR(t.ty, t.y * area.height() / 650, 1e-6);
    }
    EXPECT_NEAR(texts[4].tx, (200 + jkl20) * area.width() / 450, 1e-6);
    EXPECT_EQ(texts[4].x, texts[4].tx);  // written in twips
    const Op box = p.recorded().first().ofKind(Op::Box).first();
    EXPECT_EQ(box.x, 5);
    EXPECT_EQ(box.x2, 60);

    // A document drawn to a file keeps its name and pages once ended, not its operations.
    Printer pdf;
    pdf.setOutputPath(root.root() + QStringLiteral("/c/sorvel/due.pdf"));
    pdf.print(QStringLiteral("uno"));
    pdf.newPage();
    pdf.print(QStringLiteral("due"));
    ASSERT_TRUE(pdf.endDoc().ok);
    EXPECT_EQ(pdf.lastDocument().pages, 2);
    EXPECT_TRUE(pdf.lastDocument().ops.isEmpty());
}

TEST_F(PrinterTest, NewPageCountsPagesAndGoesBackToTheTopLeft) {
    Printer p;
    p.setMode(Printer::Mode::Recording);
    p.scale(0, 0, 450, 650);
    EXPECT_EQ(p.page(), 1);
    p.setCurrentX(100);
    p.setCurrentY(600);
    p.print(QStringLiteral("prima"));
    p.newPage();
    EXPECT_EQ(p.page(), 2);
    EXPECT_EQ(p.currentX(), 0);
    EXPECT_EQ(p.currentY(), 0);
    p.print(QStringLiteral("seconda"));
    p.newPage();
    p.print(QStringLiteral("terza"));
    EXPECT_EQ(p.page(), 3);
    p.endDoc();
    const printer::Document& d = p.recorded().first();
    EXPECT_EQ(d.pages, 3);
    ASSERT_EQ(d.ofKind(Op::NewPage).size(), 2);
    EXPECT_EQ(d.ofKind(Op::NewPage)[1].page, 3);
    const QList<Op> t = d.ofKind(Op::Text);
    EXPECT_EQ(t[0].page, 1);
    EXPECT_EQ(t[1].page, 2);
    EXPECT_EQ(t[2].page, 3);
    EXPECT_EQ(p.page(), 1);

    // Ending a document with nothing in it sends nothing.
    p.setFontSize(14);
    const printer::EndResult r = p.endDoc();
    EXPECT_FALSE(r.printed);
    EXPECT_EQ(p.recorded().size(), 1);

    // A reset printer is a new one.
    p.setFontBold(true);
    p.print(QStringLiteral("in sospeso"));
    p.reset();
    EXPECT_EQ(p.mode(), Printer::Mode::Pdf);
    EXPECT_FALSE(p.started());
    EXPECT_TRUE(p.recorded().isEmpty());
    EXPECT_EQ(p.fontName(), QStringLiteral("Arial"));
    EXPECT_EQ(p.fontSize(), 10);
    EXPECT_FALSE(p.fontBold());
    EXPECT_NEAR(p.scaleWidth(), Printer::printableTwips().width(), 1e-6);
    EXPECT_EQ(p.currentY(), 0);
}

TEST(PrinterFonts, OldNamesMapToFontsWithTheSameMetrics) {
    const struct {
        const char* name;
        const char* family;
    } cases[] = {
        {"courier new", "Liberation Mono"},   {"Courier New", "Liberation Mono"},
        {"Arial", "Liberation Sans"},         {"ARIAL", "Liberation Sans"},
        {"Tahoma", "Liberation Sans"},        {"tahoma", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"}, {"times new roman", "Liberation Serif"},
        {"Times New Roman", "Liberation Serif"}, {"Palatino linotype", "Liberation Serif"},
        {"Arial Narrow", "Liberation Sans Narrow"}, {" arial ", "Liberation Sans"},
        {"Nessun font", "Liberation Sans"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printer::fontFamilyFor(QString::fromLatin1(c.name)), QString::fromLatin1(c.family)) << c.name;
    // The families exist on this machine, so the metrics are the ones measured.
    for (const char* fam : {"Liberation Mono", "Liberation Sans", "Liberation Serif"})
        EXPECT_EQ(QFontInfo(QFont(QString::fromLatin1(fam))).family(), QString::fromLatin1(fam));

    for (const char* name : {"code ean13", "Code EAN13", "CODE EAN13", " code ean13 "})
        EXPECT_TRUE(printer::isBarcodeFont(QString::fromLatin1(name))) << name;
    for (const char* name : {"code ean 13", "code128", "Arial"})
        EXPECT_FALSE(printer::isBarcodeFont(QString::fromLatin1(name))) << name;
}

TEST(PrinterBarcode, GlyphStringsDrawTheStandardModules) {
    // The encoder's output for 400638133393 (check digit 1).
    const QString ean13 = printer::eanModules(QStringLiteral("4AKGDSL*dddjdb+"));
    EXPECT_EQ(ean13.size(), 95);
    EXPECT_EQ(ean13, standardEan13(QStringLiteral("4006381333931")));
    EXPECT_EQ(printer::eanModules(QStringLiteral("0AAAAAA*aaaaaa+")), standardEan13(QStringLiteral("0000000000000")));
    EXPECT_EQ(printer::eanModules(QStringLiteral("9AKGDSL*dddjdb+")).size(), 95);

    // EAN-8 of 9638507 (check digit 4): guard, 4 left digits in set A, centre, 4 right digits, guard.
    const QString ean8 = printer::eanModules(QStringLiteral(":JGDI*fahe+"));
    EXPECT_EQ(ean8, QStringLiteral("101") + "0001011" "0101111" "0111101" "0110111" + "01010" + "1001110" "1110010" "1000100" "1011100" + "101");
    EXPECT_EQ(ean8.size(), 67);
}

TEST_F(PrinterTest, BarcodeFontIsDrawnAsBarsWithDigitsUnder) {
    Printer p;
    p.setMode(Printer::Mode::Recording);
    p.print(QStringLiteral(" "));
    p.setFontName(QStringLiteral("code ean13"));
    p.setFontSize(25);
    const double y0 = p.currentY();
    const QString glyphs = QStringLiteral("4AKGDSL*dddjdb+");
    const double em = 25 * 20.0;
    const double width = p.textWidth(glyphs);
    p.print(glyphs);
    EXPECT_GT(p.currentY() - y0, em);  // the bars and digits fit in the line
    p.endDoc();

    const printer::Document& d = p.recorded().first();
    const QList<Op> texts = d.ofKind(Op::Text);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[1].barcode);
    EXPECT_EQ(texts[1].text, glyphs);
    EXPECT_EQ(d.texts(), QStringList{" "});

    // Rebuild the module pattern from the bar rectangles.
    const QList<Op> bars = d.ofKind(Op::Bar);
    ASSERT_FALSE(bars.isEmpty());
    const double start = bars.first().tx;
    double end = start;
    for (const Op& b : bars)
        end = std::max(end, b.tx2);
    const double module = (end - start) / 95;
    EXPECT_NEAR(width, 102 * module, 1e-6);  // 95 modules of bars and 7 for the leading digit
    EXPECT_NEAR(module, em / 27, 1e-6);      // proportional to the font size
    QString pattern(95, QLatin1Char('0'));
    for (const Op& b : bars) {
        EXPECT_TRUE(b.filled);
        const int from = int(std::lround((b.tx - start) / module));
        const int to = int(std::lround((b.tx2 - start) / module));
        for (int i = from; i < to; ++i)
            pattern[i] = QLatin1Char('1');
    }
    EXPECT_EQ(pattern, standardEan13(QStringLiteral("4006381333931")));
    // Guard bars reach lower than the data bars.
    EXPECT_GT(bars.first().ty2, bars[2].ty2);

    QString digits;
    for (const Op& t : d.ofKind(Op::BarText))
        digits += t.text;
    EXPECT_EQ(digits, QStringLiteral("4006381333931"));
    // The leading digit stands left of the start guard.
    EXPECT_LT(d.ofKind(Op::BarText).first().tx2, start + 1e-6);
}

TEST_F(PrinterTest, PdfLandsUnderStampeAndReadsBack) {
    Printer p;
    p.setDocumentName(QStringLiteral("ordine"));
    p.scale(0, 0, 450, 650);
    p.setFontName(QStringLiteral("times new roman"));
    p.setFontSize(14);
    p.setFontBold(true);
    p.setCurrentX(105);
    p.setCurrentY(15);
    p.print(QStringLiteral("LISTA ARTICOLI NUOVI"));
    p.setFontBold(false);
    p.setFontSize(10);
    p.setDrawWidth(3);
    p.box(390, 10, 445, 30);
    p.setCurrentX(400);
    p.setCurrentY(15);
    p.print(QStringLiteral("Pag.") + printer::numberText(p.page()));
    p.setFontName(QStringLiteral("code ean13"));
    p.setFontSize(25);
    p.setCurrentX(10);
    p.setCurrentY(100);
    p.print(QStringLiteral("4AKGDSL*dddjdb+"));
    p.newPage();
    p.setFontName(QStringLiteral("courier new"));
    p.print(QStringLiteral("Totale generale =       1.234,50"));
    const printer::EndResult r = p.endDoc();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_TRUE(r.printed);

    const QString folder = QDir::cleanPath(root.root() + QStringLiteral("/c/sorvel/stampe"));
    EXPECT_EQ(QFileInfo(r.pdfPath).absolutePath(), folder);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ordine_\\d{8}-\\d{6}\\.pdf$")).match(QFileInfo(r.pdfPath).fileName()).hasMatch())
        << r.pdfPath.toStdString();
    EXPECT_EQ(p.lastPdfPath(), r.pdfPath);
    // Nothing but the finished file is left in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(r.pdfPath).fileName()});

    const QString text = pdfText(r.pdfPath);
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2) << text.toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("LISTA ARTICOLI NUOVI")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Pag. 1")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("4 006381 333931"))) << pages[0].toStdString();
    EXPECT_TRUE(pages[1].contains(QRegularExpression(QStringLiteral("Totale generale = +1\\.234,50")))) << pages[1].toStdString();

    // A second print in the same second gets a name of its own; the name is made safe for a file.
    p.setDocumentName(QStringLiteral("../ordine"));
    p.print(QStringLiteral("x"));
    const printer::EndResult r2 = p.endDoc();
    ASSERT_TRUE(r2.ok);
    EXPECT_EQ(QFileInfo(r2.pdfPath).absolutePath(), folder);
    EXPECT_NE(r2.pdfPath, r.pdfPath);
    EXPECT_TRUE(QFileInfo(r2.pdfPath).fileName().startsWith(QStringLiteral("___ordine_")));
}

TEST_F(PrinterTest, PrintsFolderIsTheOneHandedOver) {
    printer::setPrintsFolder(QString());
    EXPECT_EQ(printer::printsFolder(), QDir::cleanPath(root.root() + QStringLiteral("/c/sorvel/stampe")));
    // The program-wide variables are not what the printer goes by: the folder is handed to it.
    M().unita_disco = QStringLiteral("e:");
    M().cartella_dati = QStringLiteral("\\altro\\");
    EXPECT_EQ(printer::printsFolder(), QDir::cleanPath(root.root() + QStringLiteral("/c/sorvel/stampe")));
    EXPECT_EQ(printer::printsFolderOf(QStringLiteral("d:\\dati\\negozio\\")), QStringLiteral("d:\\dati\\negozio\\stampe"));
    printer::setPrintsFolder(QStringLiteral("d:\\dati\\negozio\\stampe"));
    const QString folder = QDir::cleanPath(root.root() + QStringLiteral("/d/dati/negozio/stampe"));
    EXPECT_EQ(printer::printsFolder(), folder);
    Printer p;
    p.print(QStringLiteral("x"));
    const printer::EndResult r = p.endDoc();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(QFileInfo(r.pdfPath).absolutePath(), folder);
    printer::setPrintsFolder(QString());
}

TEST_F(PrinterTest, StartUpHandsTheDataFolderToThePrinter) {
    M().unita_disco = QStringLiteral("d:");
    M().cartella_dati = QStringLiteral("\\dati\\negozio\\");
    startup::costruiscoPercorsi();
    EXPECT_EQ(printer::printsFolder(), QDir::cleanPath(root.root() + QStringLiteral("/d/dati/negozio/stampe")));
    printer::setPrintsFolder(QString());
}

TEST_F(PrinterTest, ExplicitPathReplacesTheOldFileWhole) {
    const QString path = root.root() + QStringLiteral("/c/sorvel/listino.pdf");
    root.writeFile(QStringLiteral("c:\\sorvel\\listino.pdf"), "vecchio");
    Printer p;
    p.setOutputPath(path);
    p.print(QStringLiteral("Listino FOOD SECCHI"));
    const printer::EndResult r = p.endDoc();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.pdfPath, path);
    EXPECT_TRUE(pdfText(path).contains(QStringLiteral("Listino FOOD SECCHI")));

    // A path that cannot be written reports it and keeps no half file.
    root.writeFile(QStringLiteral("c:\\blocco"), "file");
    p.setOutputPath(root.root() + QStringLiteral("/c/blocco/x.pdf"));
    p.print(QStringLiteral("x"));
    const printer::EndResult bad = p.endDoc();
    EXPECT_TRUE(bad.printed);
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.error.contains(QStringLiteral("x.pdf")));
    // The explicit path holds for one document only.
    p.print(QStringLiteral("y"));
    EXPECT_TRUE(p.endDoc().pdfPath.contains(QStringLiteral("/stampe/stampa_")));
}

namespace {

struct Call {
    qint64 done, total;
    QString status;
};

// Prints a document of the given pages on the printer, one text on each.
void printPages(Printer& p, int pages) {
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            p.newPage();
        p.print(QStringLiteral("Pagina %1").arg(i));
    }
}

}  // namespace

TEST_F(PrinterTest, WritingReportsEveryPageUpToTheTotalAndAStopLeavesNoFile) {
    const QString path = root.root() + QStringLiteral("/c/sorvel/listino.pdf");
    Printer p;
    QList<Call> calls;
    p.setOutputPath(path);
    p.setProgress([&calls](qint64 done, qint64 total, const QString& status) {
        calls.append({done, total, status});
        return true;
    });
    printPages(p, 5);
    const printer::EndResult r = p.endDoc();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(r.stopped);
    ASSERT_EQ(calls.size(), 6);
    EXPECT_EQ(calls.first().done, 0);
    EXPECT_TRUE(calls.first().status.contains(QStringLiteral("listino.pdf"))) << calls.first().status.toStdString();
    for (int i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].done, i);
        EXPECT_EQ(calls[i].total, 5);
    }
    EXPECT_TRUE(pdfText(path).contains(QStringLiteral("Pagina 5")));

    // The callback holds for one document only.
    calls.clear();
    p.setOutputPath(path);
    printPages(p, 2);
    ASSERT_TRUE(p.endDoc().ok);
    EXPECT_TRUE(calls.isEmpty());

    // A stop in the middle: the file already there stays whole, no temporary file is left beside it.
    for (const qint64 stopAt : {qint64(0), qint64(3), qint64(4)}) {
        SCOPED_TRACE(stopAt);
        root.writeFile(QStringLiteral("c:\\sorvel\\listino.pdf"), "vecchio");
        calls.clear();
        p.setOutputPath(path);
        p.setProgress([&calls, stopAt](qint64 done, qint64 total, const QString& status) {
            calls.append({done, total, status});
            return done < stopAt;
        });
        printPages(p, 4);
        const printer::EndResult stopped = p.endDoc();
        EXPECT_TRUE(stopped.printed);
        EXPECT_FALSE(stopped.ok);
        EXPECT_TRUE(stopped.stopped);
        EXPECT_TRUE(stopped.error.contains(QStringLiteral("listino.pdf")));
        EXPECT_TRUE(stopped.pdfPath.isEmpty());
        ASSERT_FALSE(calls.isEmpty());
        EXPECT_EQ(calls.last().done, stopAt);
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("vecchio"));
        EXPECT_EQ(QDir(root.root() + QStringLiteral("/c/sorvel")).entryList(QDir::Files),
                  QStringList{QStringLiteral("listino.pdf")});
    }

    // The PDF printer program writes a job later, when released: the job's callback goes with it.
    printer::PdfPrinter pdf;
    ASSERT_TRUE(pdf.start());
    pdf.setOutputPath(root.root() + QStringLiteral("/c/sorvel/catalogo.pdf"));
    QSignalSpy ready(&pdf, &printer::PdfPrinter::finished);
    QSignalSpy failed(&pdf, &printer::PdfPrinter::failed);
    calls.clear();
    pdf.printer().setProgress([&calls](qint64 done, qint64 total, const QString& status) {
        calls.append({done, total, status});
        return true;
    });
    printPages(pdf.printer(), 3);
    ASSERT_TRUE(pdf.printer().endDoc().ok);
    EXPECT_TRUE(calls.isEmpty());  // held until released
    pdf.setPrinterStop(false);
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls.last().done, 3);
    EXPECT_EQ(calls.last().total, 3);
    ASSERT_TRUE(ready.wait(2000));
    EXPECT_TRUE(QFileInfo::exists(root.root() + QStringLiteral("/c/sorvel/catalogo.pdf")));

    // Stopped there, it is an error event and no file is written.
    pdf.setOutputPath(root.root() + QStringLiteral("/c/sorvel/fermo.pdf"));
    pdf.printer().setProgress([](qint64 done, qint64, const QString&) { return done < 1; });
    printPages(pdf.printer(), 3);
    pdf.printer().endDoc();
    ASSERT_TRUE(failed.wait(2000));
    EXPECT_FALSE(pdf.lastError().description.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root.root() + QStringLiteral("/c/sorvel/fermo.pdf")));
}

TEST_F(PrinterTest, PdfPrinterProgramWritesWhenReleased) {
    printer::PdfPrinter pdf;
    ASSERT_TRUE(pdf.start(QStringLiteral("/NoProcessingAtStartup"), false));
    QSignalSpy ready(&pdf, &printer::PdfPrinter::finished);
    QSignalSpy error(&pdf, &printer::PdfPrinter::failed);
    printer::PdfOptions o = pdf.options();
    o.autosaveDirectory = QStringLiteral("c:\\sorvel");
    o.autosaveFilename = QStringLiteral("Ordine");
    o.useAutosave = 1;
    o.useAutosaveDirectory = 1;
    pdf.setOptions(o);

    // The current printer sent to the device of the PDF printer program.
    Printer& p = printer::current();
    p.setDeviceName(QStringLiteral("pdfcreator"));
    p.scale(0, 0, 520, 680);
    p.setCurrentX(400);
    p.setCurrentY(10);
    p.print(QStringLiteral("Ordine"));
    const printer::EndResult r = p.endDoc();
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.pdfPath.isEmpty());
    p.setDeviceName({});
    const QString target = root.root() + QStringLiteral("/c/sorvel/Ordine.pdf");
    EXPECT_EQ(pdf.waitingJobs(), 1);
    EXPECT_FALSE(QFileInfo::exists(target));  // held until the stop switch is released

    pdf.setPrinterStop(false);
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(pdf.outputFilename(), target);
    EXPECT_EQ(ready.count(), 0);  // the event comes from the event loop, after the print returned
    ASSERT_TRUE(ready.wait(2000));
    EXPECT_EQ(error.count(), 0);
    EXPECT_TRUE(pdfText(target).contains(QStringLiteral("Ordine")));

    // Released, later jobs go through at once; a job without a file name fails with an error.
    pdf.setOutputPath(root.root() + QStringLiteral("/c/sorvel/listino.pdf"));
    pdf.printer().print(QStringLiteral("Gruppo : 12 PASTA"));
    pdf.printer().endDoc();
    EXPECT_TRUE(QFileInfo::exists(root.root() + QStringLiteral("/c/sorvel/listino.pdf")));
    ASSERT_TRUE(ready.wait(2000));
    o.autosaveFilename.clear();
    pdf.setOptions(o);
    pdf.printer().print(QStringLiteral("x"));
    pdf.printer().endDoc();
    ASSERT_TRUE(error.wait(2000));
    EXPECT_NE(pdf.lastError().number, 0);
    EXPECT_FALSE(pdf.lastError().description.isEmpty());

    // Held jobs can be discarded.
    pdf.setPrinterStop(true);
    pdf.printer().print(QStringLiteral("x"));
    pdf.printer().endDoc();
    EXPECT_EQ(pdf.waitingJobs(), 1);
    pdf.clearCache();
    EXPECT_EQ(pdf.waitingJobs(), 0);
    EXPECT_EQ(printer::deviceNames().first(), QStringLiteral("PDFCreator"));
}

TEST_F(PrinterTest, FinishedPdfGoesToTheViewerOrTheNamedPrinter) {
    // A stand-in desktop viewer on the search path that notes the files it is asked to open.
    QTemporaryDir bin;
    const QString log = bin.path() + QStringLiteral("/aperti.txt");
    {
        QFile script(bin.path() + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(log).toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + oldPath);
    qunsetenv("SORVEL_NO_VIEWER");

    Printer p;
    // Switched off in sorvel.ini: the file is written and not opened.
    ASSERT_TRUE(settings::setValue(QStringLiteral("stampa/apri_pdf"), false));
    p.print(QStringLiteral("non aperto"));
    const printer::EndResult quiet = p.endDoc();
    ASSERT_TRUE(quiet.ok) << quiet.error.toStdString();

    // A printer named in sorvel.ini takes the print in place of the viewer; one that does not exist is
    // reported, and the PDF stays.
    ASSERT_TRUE(settings::setValue(QStringLiteral("stampa/apri_pdf"), true));
    ASSERT_TRUE(settings::setValue(QStringLiteral("stampa/stampante"), QStringLiteral("StampanteInesistente")));
    p.print(QStringLiteral("alla stampante"));
    const printer::EndResult toPrinter = p.endDoc();
    EXPECT_FALSE(toPrinter.ok);
    EXPECT_TRUE(toPrinter.error.contains(QStringLiteral("StampanteInesistente"))) << toPrinter.error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(toPrinter.pdfPath));

    ASSERT_TRUE(settings::setValue(QStringLiteral("stampa/stampante"), QString()));
    p.print(QStringLiteral("aperto"));
    const printer::EndResult shown = p.endDoc();
    EXPECT_TRUE(shown.ok) << shown.error.toStdString();
    QString opened;
    for (int i = 0; i < 100 && opened.isEmpty(); ++i) {
        QThread::msleep(20);
        QFile f(log);
        if (f.open(QIODevice::ReadOnly))
            opened = QString::fromUtf8(f.readAll());
    }
    EXPECT_EQ(opened, shown.pdfPath + QLatin1Char('\n'));
    qputenv("PATH", oldPath);
}

TEST_F(PrinterTest, ThePrinterNamedInTheSettingsIsReachedThroughTheSystemPrinters) {
    // The windows' side installs the system's printers; here a stand-in whose one printer "Ufficio"
    // draws into a PDF file, so what reaches the printer can be read back.
    const QString paper = root.root() + QStringLiteral("/carta.pdf");
    QString askedFor;
    QString docName;
    const printer::SystemPrinters real = printer::setSystemPrinters(
        {[] { return QStringList{QStringLiteral("Ufficio")}; },
         [&](const QString& name, const QString& doc) -> std::unique_ptr<QPagedPaintDevice> {
             askedFor = name;
             if (name != QStringLiteral("Ufficio"))
                 return nullptr;
             docName = doc;
             return std::make_unique<QPdfWriter>(paper);
         }});
    EXPECT_EQ(printer::deviceNames(), (QStringList{QStringLiteral("PDFCreator"), QStringLiteral("Ufficio")}));

    ASSERT_TRUE(settings::setValue(QStringLiteral("stampa/stampante"), QStringLiteral("Ufficio")));
    Printer p;
    p.setDocumentName(QStringLiteral("ordine"));
    p.print(QStringLiteral("sulla carta"));
    const printer::EndResult sent = p.endDoc();
    EXPECT_TRUE(sent.ok) << sent.error.toStdString();
    EXPECT_EQ(askedFor, QStringLiteral("Ufficio"));
    EXPECT_EQ(docName, QStringLiteral("ordine"));
    EXPECT_TRUE(pdfText(paper).contains(QStringLiteral("sulla carta")));
    EXPECT_TRUE(QFileInfo::exists(sent.pdfPath));

    ASSERT_TRUE(settings::setValue(QStringLiteral("stampa/stampante"), QStringLiteral("Magazzino")));
    p.print(QStringLiteral("x"));
    const printer::EndResult missing = p.endDoc();
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, QStringLiteral("La stampante \"Magazzino\" non esiste"));
    ASSERT_TRUE(settings::setValue(QStringLiteral("stampa/stampante"), QString()));
    printer::setSystemPrinters(real);
}

TEST(PrinterValues, NumbersAndColoursAsTheOldPrinterTookThem) {
    EXPECT_EQ(printer::numberText(3), QStringLiteral(" 3 "));
    EXPECT_EQ(printer::numberText(-3.2), QStringLiteral("-3,2 "));
    EXPECT_EQ(printer::numberText(1234.5), QStringLiteral(" 1234,5 "));
    EXPECT_EQ(printer::numberText(0), QStringLiteral(" 0 "));
    EXPECT_EQ(printer::rgbValue(0xE9E9E9), QColor(233, 233, 233));
    EXPECT_EQ(printer::rgbValue(5), QColor(5, 0, 0));
    EXPECT_EQ(printer::rgbValue(0xFF0000), QColor(0, 0, 255));
}
