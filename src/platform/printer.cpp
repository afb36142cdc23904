/*
 * Records what a print draws into a Document and turns it into a PDF, a system printer's pages, or
 * both. Printer keeps a current position, scale and font; print, write, line, box and newPage
 * append compact Ops::Item entries to doc_, with fonts, colours and scales stored once in Ops
 * tables and shared by index. endDoc either keeps the document (Recording) or hands it to deliver.
 * deliver queues it to a PdfPrinter, or writes it with writePdf and then sends it to a system
 * printer or opens a viewer. render walks the items once, turning scale units into twips against
 * the A4 printable area. Texts in the barcode font become bars and digits when recorded, through
 * addBarcode.
 */
#include "platform/printer.h"
#include "platform/safefile.h"

#include "platform/drive.h"
#include "platform/processes.h"
#include "platform/settings.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPagedPaintDevice>
#include <QTemporaryFile>
#include <QTimer>
#include <array>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cmath>
#include <cstdio>
#include <utility>

namespace printer {

namespace {

// A point is 20 twips and an inch 1440; every position the painter draws is in twips.
constexpr double kTwipsPerPoint = 20.0;
constexpr double kTwipsPerInch = 1440.0;
// Line widths count dots of a 600 dpi printer, as the old printer's did.
constexpr double kTwipsPerDot = kTwipsPerInch / 600.0;

// Barcode geometry, in parts of the font's em: a module is em / 27, so a 25-point EAN-13 is about 31 mm
// across its bars, the standard's nominal size.
constexpr double kModulesPerEm = 27.0;
constexpr double kBarBottom = 0.75;    // data bars end here, the digits go below
constexpr double kGuardBottom = 0.85;  // guard bars run down between the digits
constexpr double kDigitTop = 0.78;
constexpr double kBarcodeLine = 1.15;  // one line of the barcode font
// At 25 points the em is 500 twips and a module about 18.5 twips, so the digit font is about 167
// twips (about 8.3 points).
constexpr double kDigitPixelsPerModule = 9.0;
constexpr int kLeadModules = 7;        // the space a leading digit (or an unknown character) takes

// Seven-module patterns indexed by digit; glyphFor picks the table from the letter's range.
const char* const kSetA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                               "0110001", "0101111", "0111011", "0110111", "0001011"};
const char* const kSetB[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                               "0111001", "0000101", "0010001", "0001001", "0010111"};
const char* const kSetC[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                               "1001110", "1010000", "1000100", "1001000", "1110100"};

// One character of the barcode font as modules: blank lead, then its bars.
struct Glyph {
    int lead = 0;      // modules of space before the bars (the leading digit stands there)
    QString bars;      // '1' bar, '0' space
    QChar digit;       // human-readable digit, or null
    bool guard = false;
};

// Maps a barcode-font character to modules. '0'-'9' give a 7-module lead holding the digit, then a
// "101" guard. 'A'-'J', 'K'-'T' and 'a'-'j' give the digit's pattern from the first, second and
// third table: 'C' is kSetA[2] shown as '2'. ':' and '+' give "101" and '*' gives "01010", all
// guards. Any other character gives seven blank modules.
Glyph glyphFor(QChar c) {
    Glyph g;
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') {
        g.lead = kLeadModules;
        g.bars = QStringLiteral("101");
        g.digit = c;
        g.guard = true;
    } else if (u >= 'A' && u <= 'J') {
        g.bars = QLatin1String(kSetA[u - 'A']);
        g.digit = QChar('0' + (u - 'A'));
    } else if (u >= 'K' && u <= 'T') {
        g.bars = QLatin1String(kSetB[u - 'K']);
        g.digit = QChar('0' + (u - 'K'));
    } else if (u >= 'a' && u <= 'j') {
        g.bars = QLatin1String(kSetC[u - 'a']);
        g.digit = QChar('0' + (u - 'a'));
    } else if (u == ':' || u == '+') {
        g.bars = QStringLiteral("101");
        g.guard = true;
    } else if (u == '*') {
        g.bars = QStringLiteral("01010");
        g.guard = true;
    } else {
        g.lead = kLeadModules;
    }
    return g;
}

// Counts lead and bars: "5Ab" is 7+3, then 7, then 7, so 24 modules.
int barcodeModules(const QString& text) {
    int n = 0;
    for (QChar c : text) {
        const Glyph g = glyphFor(c);
        n += g.lead + int(g.bars.size());
    }
    return n;
}

QPageLayout a4Layout() {
    // The printable area of an ordinary laser printer: 5 mm lost on every side.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 5, 5),
                       QPageLayout::Millimeter);
}

QFont makeFont(const QString& family, double sizePt, bool bold, bool italic, bool underline) {
    QFont f(family);
    // Sizes in twips as pixels: the painter draws in twips, so the font needs no device resolution.
    f.setPixelSize(std::max(1, int(std::lround(sizePt * kTwipsPerPoint))));
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont digitFont(double modulePixels) {
    QFont f(QStringLiteral("Liberation Mono"));
    f.setPixelSize(std::max(1, int(std::lround(modulePixels * kDigitPixelsPerModule))));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// "\r\n" and a lone "\r" both end a line; a trailing break leaves an empty last line, so
// "a\r\nb\r" gives "a", "b", "".
QStringList splitLines(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

// Anything but letters, digits, '-' and '_' becomes '_': "Doc 12/3" gives "Doc_12_3"; a blank name
// gives "stampa".
QString safeBaseName(const QString& name) {
    QString out;
    for (QChar c : name.trimmed())
        out += (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) ? c : QLatin1Char('_');
    return out.isEmpty() ? QStringLiteral("stampa") : out;
}

QString uniquePdfPath(const QString& folder, const QString& docName) {
    const QString stem = folder + QLatin1Char('/') + safeBaseName(docName) + QLatin1Char('_') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = stem + QStringLiteral(".pdf");
    // A second print of the same name within the same second gets "-2", then "-3", and so on,
    // until the name is free.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".pdf");
    return path;
}

bool viewerWanted() {
    // The environment variable wins over the setting, which is true when absent.
    if (qEnvironmentVariableIsSet("SORVEL_NO_VIEWER"))
        return false;
    return settings::value(QStringLiteral("stampa/apri_pdf"), true).toBool();
}

// Empty functions here mean no system printers: deviceNames lists only the PDF device and
// sendToSystemPrinter finds no printer.
SystemPrinters& systemPrinters() {
    static SystemPrinters printers;
    return printers;
}

// Returns an empty string on success, else the Italian error. The callback it passes to render
// always returns true, so a stop asked during this step is ignored.
QString sendToSystemPrinter(const Document& doc, const QString& name, const progress::Callback& progress) {
    const SystemPrinters& system = systemPrinters();
    std::unique_ptr<QPagedPaintDevice> device = system.open ? system.open(name, doc.name) : nullptr;
    if (!device)
        return QStringLiteral("La stampante \"%1\" non esiste").arg(name);
    device->setPageLayout(a4Layout());
    // The PDF is already written when the paper copy goes out: the pages keep the window painted, but
    // a half-spooled job cannot be called back, so a stop asked now is not taken.
    progress::Callback painted;
    if (progress)
        painted = [&progress](qint64 done, qint64 total, const QString& status) {
            progress(done, total, status);
            return true;
        };
    if (painted)
        painted(0, doc.pages, QStringLiteral("Invio alla stampante \"%1\"").arg(name));
    if (!render(doc, *device, painted))
        return QStringLiteral("Impossibile stampare sulla stampante \"%1\"").arg(name);
    return {};
}

// Every living PdfPrinter registers here in its constructor and leaves in its destructor; active
// takes the last one.
QList<PdfPrinter*>& pdfPrograms() {
    static QList<PdfPrinter*> list;
    return list;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

QList<Op> Document::ofKind(Op::Kind kind) const {
    QList<Op> out;
    for (const Op& op : ops)
        if (op.kind == kind)
            out.append(op);
    return out;
}

// Only plain Text ops with text; barcode texts are left out, and so are their digits, which are
// BarText.
QStringList Document::texts() const {
    QStringList out;
    for (const Op& op : ops)
        if (op.kind == Op::Text && !op.barcode && !op.text.isEmpty())
            out.append(op.text);
    return out;
}

namespace {

// The printable area, which every position is worked out against.
const QRectF& area() {
    // Worked out once; every conversion between scale units and twips goes through it.
    static const QRectF r = Printer::printableTwips();
    return r;
}

}  // namespace

// Tries the last font used first, then searches the list, and appends it when it is new; the
// result indexes fonts_. Switching between two fonts costs a search at each switch.
quint32 Ops::fontOf(const Font& f) {
    // The last font is most often the next one too; a print has few.
    const auto same = [&f](const Font& g) {
        return g.size == f.size && g.bold == f.bold && g.italic == f.italic && g.underline == f.underline && g.barcode == f.barcode &&
               g.name == f.name && g.family == f.family;
    };
    if (fonts_.isEmpty() || !same(fonts_[lastFont_])) {
        lastFont_ = std::find_if(fonts_.cbegin(), fonts_.cend(), same) - fonts_.cbegin();
        if (lastFont_ == fonts_.size())
            fonts_.append(f);
    }
    return quint32(lastFont_);
}

// The same reuse as fontOf, for colours: the last colour first, then a search, then an append.
quint16 Ops::colorOf(const QColor& c) {
    if (!colors_.isEmpty() && colors_.constLast() == c)
        return quint16(colors_.size() - 1);
    qsizetype i = colors_.indexOf(c);
    if (i < 0) {
        colors_.append(c);
        i = colors_.size() - 1;
    }
    return quint16(i);
}

// The same reuse for scales, compared on all four fields.
quint16 Ops::scaleOf(const Scale& scale) {
    const auto same = [&scale](const Scale& s) {
        return s.left == scale.left && s.top == scale.top && s.width == scale.width && s.height == scale.height;
    };
    if (scales_.isEmpty() || !same(scales_[lastScale_])) {
        lastScale_ = std::find_if(scales_.cbegin(), scales_.cend(), same) - scales_.cbegin();
        if (lastScale_ == scales_.size())
            scales_.append(scale);
    }
    return quint16(lastScale_);
}

void Ops::push(Item&& it) {
    // Each block is reserved to kBlock items and never grown past it, so adding an item never
    // reallocates the items already stored.
    if (blocks_.empty() || blocks_.back().size() == size_t(kBlock)) {
        blocks_.emplace_back();
        blocks_.back().reserve(size_t(kBlock));
    }
    blocks_.back().push_back(std::move(it));
    ++size_;
    // The cached list of Ops no longer matches, so all rebuilds it when next asked.
    all_.reset();
}

void Ops::add(const Op& op, const Scale& scale, quint8 flags) {
    Item it;
    it.text = op.text;
    it.kind = quint8(op.kind);
    it.page = op.page;
    it.drawWidth = quint16(op.drawWidth);
    it.flags = flags | (op.endLine ? EndLine : 0) | (op.filled ? Filled : 0);
    // InTwips keeps the twips pair (barcode bars and digits); other items keep scale units, and
    // read works out the other pair.
    if (flags & InTwips) {
        it.a = op.tx, it.b = op.ty, it.c = op.tx2, it.d = op.ty2;
    } else {
        it.a = op.x, it.b = op.y, it.c = op.x2, it.d = op.y2;
    }
    it.font = fontOf(Font{op.fontName, op.family, op.fontSize, op.bold, op.italic, op.underline, op.barcode});
    it.color = colorOf(op.color);
    it.scale = scaleOf(scale);
    push(std::move(it));
}

// The item's two corners in twips, without building an Op. In a scale 100 wide, x = 50 lands at
// half the printable width.
Ops::Place Ops::place(const Item& it) const {
    if (it.flags & InTwips)
        return {QPointF(it.a, it.b), QPointF(it.c, it.d)};
    const Scale& s = scales_[it.scale];
    const QRectF& r = area();
    const auto twipsX = [&](double x) { return (x - s.left) * r.width() / s.width; };
    const auto twipsY = [&](double y) { return (y - s.top) * r.height() / s.height; };
    return {QPointF(twipsX(it.a), twipsY(it.b)), QPointF(twipsX(it.c), twipsY(it.d))};
}

const QList<Op>& Ops::all() const {
    // Built at most once after each change, then shared.
    if (!all_) {
        QList<Op> ops;
        ops.reserve(size_);
        for (qsizetype i = 0; i < size_; ++i)
            ops.append(read(i));
        all_ = std::make_shared<const QList<Op>>(std::move(ops));
    }
    return *all_;
}

// Rebuilds the whole Op from the item and the tables, giving both the scale-unit and the twips
// positions.
Op Ops::read(qsizetype i) const {
    const Item& it = item(i);
    const Font& f = fonts_[it.font];
    const Scale& s = scales_[it.scale];
    Op op;
    op.kind = Op::Kind(it.kind);
    op.page = it.page;
    op.text = it.text;
    op.endLine = it.flags & EndLine;
    op.filled = it.flags & Filled;
    op.fontName = f.name;
    op.family = f.family;
    op.fontSize = f.size;
    op.bold = f.bold;
    op.italic = f.italic;
    op.underline = f.underline;
    op.barcode = f.barcode;
    op.drawWidth = it.drawWidth;
    op.color = colors_[it.color];
    // The positions as the printer works them out from one scale to the other.
    const QRectF& r = area();
    const auto twipsX = [&](double x) { return (x - s.left) * r.width() / s.width; };
    const auto twipsY = [&](double y) { return (y - s.top) * r.height() / s.height; };
    const auto scaleX = [&](double tx) { return s.left + tx * s.width / r.width(); };
    const auto scaleY = [&](double ty) { return s.top + ty * s.height / r.height(); };
    if (it.flags & InTwips) {
        op.tx = it.a, op.ty = it.b, op.tx2 = it.c, op.ty2 = it.d;
        op.x = scaleX(op.tx), op.y = scaleY(op.ty), op.x2 = scaleX(op.tx2), op.y2 = scaleY(op.ty2);
    } else {
        op.x = it.a, op.y = it.b;
        op.tx = twipsX(op.x), op.ty = twipsY(op.y);
        // NoEnd items (new pages) keep no end point.
        if (!(it.flags & NoEnd)) {
            op.x2 = it.c, op.y2 = it.d;
            // A text's end x is measured only here: the text's width in twips is converted back to
            // scale units and added to the start x kept in c. Metrics are made once per font
            // index.
            if (it.flags & WidthLater) {
                if (measures_.size() < size_t(fonts_.size()))
                    measures_.resize(size_t(fonts_.size()));
                std::shared_ptr<QFontMetricsF>& m = measures_[it.font];
                if (!m)
                    m = std::make_shared<QFontMetricsF>(makeFont(f.family, f.size, f.bold, f.italic, f.underline));
                op.x2 = it.c + m->horizontalAdvance(it.text) * s.width / r.width();
            }
            op.tx2 = twipsX(op.x2), op.ty2 = twipsY(op.y2);
        }
    }
    return op;
}

QString fontFamilyFor(const QString& fontName) {
    static const QHash<QString, QString> map = {
        {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("courier"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("lucida console"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("helvetica"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("tahoma"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("verdana"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("ms sans serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("microsoft sans serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("arial narrow"), QStringLiteral("Liberation Sans Narrow")},
        {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("times"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("ms serif"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("palatino linotype"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("book antiqua"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("georgia"), QStringLiteral("Liberation Serif")},
    };
    // Trimmed and lower-cased before the lookup; an unlisted name gives Liberation Sans.
    return map.value(fontName.trimmed().toLower(), QStringLiteral("Liberation Sans"));
}

bool isBarcodeFont(const QString& fontName) {
    return fontName.trimmed().compare(QLatin1String("code ean13"), Qt::CaseInsensitive) == 0;
}

// Spells the glyphs out as '0' and '1' modules. A digit glyph's lead is left out here, though
// barcodeModules counts it: "5A" gives "101" followed by kSetA[0].
QString eanModules(const QString& glyphs) {
    QString out;
    for (QChar c : glyphs) {
        const Glyph g = glyphFor(c);
        if (g.digit.isNull() || !g.guard)
            out += QString(g.lead, QLatin1Char('0'));
        out += g.bars;
    }
    return out;
}

// A sign column and a trailing space: 12 gives " 12 " and -3 gives "-3 ". Precision 'g' 15 in the
// default locale, with no grouping.
QString numberText(double v) {
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString digits = loc.toString(std::fabs(v), 'g', 15);
    return (v < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + digits + QLatin1Char(' ');
}

QColor rgbValue(quint32 value) {
    // Red is the low byte, then green, then blue: 0x0000FF is red and 0xFF0000 is blue.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

namespace {

QString& handedPrintsFolder() {
    static QString folder;
    return folder;
}

QString defaultPrintsFolder() { return QStringLiteral("c:\\sorvel\\stampe"); }

}  // namespace

// Appends "stampe" with a backslash: "D:\data" gives "D:\data\stampe"; an empty folder gives the
// default.
QString printsFolderOf(const QString& logicalDataFolder) {
    if (logicalDataFolder.isEmpty())
        return defaultPrintsFolder();
    QString base = logicalDataFolder;
    if (!base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('\\');
    return base + QStringLiteral("stampe");
}

void setPrintsFolder(const QString& logicalFolder) { handedPrintsFolder() = logicalFolder; }

QString printsFolder() {
    const QString& handed = handedPrintsFolder();
    // The logical folder set, or the default, turned into a real path through drive and cleaned.
    return QDir::cleanPath(drive::realPath(handed.isEmpty() ? defaultPrintsFolder() : handed));
}

QStringList deviceNames() {
    // The PDF device always comes first, ahead of any system printer.
    QStringList names{QString::fromLatin1(kPdfDeviceName)};
    if (systemPrinters().names)
        names += systemPrinters().names();
    return names;
}

// Returns the set it replaces, so a caller can put it back.
SystemPrinters setSystemPrinters(SystemPrinters printers) { return std::exchange(systemPrinters(), std::move(printers)); }

Printer& current() {
    static Printer p;
    return p;
}

void rule(Printer& p, double right) {
    // One unit below the current line in the current scale; the position ends at the line's left
    // end.
    const double y = p.currentY() + 1;
    p.line(0, y, right, y);
    p.setCurrentX(0);
    p.setCurrentY(y);
}

// ---------------------------------------------------------------------------------------------------

Printer::Printer() : docName_(QStringLiteral("stampa")) {
    // setFontName sets the family and the barcode flag before anything is drawn.
    setFontName(QStringLiteral("Arial"));
    scaleTwips();
}

Printer::~Printer() = default;

void Printer::reset() {
    mode_ = Mode::Pdf;
    // A printer owned by a PdfPrinter goes back to the PDF device; any other goes back to none.
    device_ = owner_ ? QString::fromLatin1(kPdfDeviceName) : QString();
    docName_ = QStringLiteral("stampa");
    outputPath_.clear();
    progress_ = {};
    // sw_ is cleared first so scaleTwips below takes the position as 0 rather than converting it
    // through the old scale.
    sw_ = 0;
    advance_.reset();
    cx_ = cy_ = 0;
    scaleTwips();
    setFontName(QStringLiteral("Arial"));
    fontSize_ = 10;
    fontChanged();
    bold_ = italic_ = underline_ = false;
    drawWidth_ = 1;
    fore_ = Qt::black;
    page_ = 1;
    started_ = false;
    // An unfinished document is dropped, together with the last one and all recordings.
    doc_ = Document{};
    last_ = Document{};
    recorded_.clear();
    lastPdf_.clear();
}

const QFontMetricsF& Printer::metrics() const {
    // Found again only when the font has changed since the last text.
    if (!metrics_) {
        const auto it = std::find_if(metricsByFont_.cbegin(), metricsByFont_.cend(), [this](const Measured& m) {
            return m.size == fontSize_ && m.bold == bold_ && m.italic == italic_ && m.underline == underline_ && m.family == family_;
        });
        if (it != metricsByFont_.cend()) {
            // The metrics live behind a shared_ptr, so this pointer stays valid when
            // metricsByFont_ grows.
            metrics_ = it->metrics.get();
        } else {
            metricsByFont_.push_back(
                {family_, fontSize_, bold_, italic_, underline_, std::make_shared<QFontMetricsF>(makeFont(family_, fontSize_, bold_, italic_, underline_))});
            metrics_ = metricsByFont_.back().metrics.get();
        }
    }
    return *metrics_;
}

void Printer::setFontName(const QString& n) {
    // The first call always goes through, since the family is still empty.
    if (n == fontName_ && !family_.isEmpty())
        return;
    fontName_ = n;
    family_ = fontFamilyFor(n);
    barcode_ = isBarcodeFont(n);
    fontChanged();
}

// 200 mm is about 566.9 points, so the width is about 11,339 twips; 287 mm gives about 16,271
// twips.
QRectF Printer::printableTwips() {
    const QRectF r = a4Layout().paintRect(QPageLayout::Point);
    return QRectF(0, 0, r.width() * kTwipsPerPoint, r.height() * kTwipsPerPoint);
}

void Printer::scale(double x1, double y1, double x2, double y2) {
    // A zero width or height would divide by zero in toTwips.
    if (x2 == x1 || y2 == y1)
        return;  // no area to spread over the page
    // A pending write advance is settled in the old scale, then the position is carried over. It
    // stays on the same spot of the page: the page centre reads as 50 after scale(0, 0, 100, 100).
    settle();
    const Twips at = toTwips(cx_, cy_);
    sl_ = x1;
    st_ = y1;
    sw_ = x2 - x1;
    sh_ = y2 - y1;
    cx_ = fromTwipsX(at.x);
    cy_ = fromTwipsY(at.y);
}

void Printer::scaleTwips() {
    settle();
    const QRectF area = printableTwips();
    // With no scale yet (sw_ 0), the position starts at the top-left corner.
    const Twips at = sw_ == 0 ? Twips{0, 0} : toTwips(cx_, cy_);
    sl_ = 0;
    st_ = 0;
    sw_ = area.width();
    sh_ = area.height();
    cx_ = at.x;
    cy_ = at.y;
}

Printer::Twips Printer::toTwips(double x, double y) const {
    const QRectF& a = area();
    // Requires a non-zero sw_ and sh_, which scale refuses to break.
    return {(x - sl_) * a.width() / sw_, (y - st_) * a.height() / sh_};
}

double Printer::fromTwipsX(double tx) const { return sl_ + tx * sw_ / area().width(); }
double Printer::fromTwipsY(double ty) const { return st_ + ty * sh_ / area().height(); }

void Printer::setFontSize(double s) {
    // A size of zero or less, or an unchanged size, is ignored.
    if (s > 0 && s != fontSize_) {
        fontSize_ = s;
        fontChanged();
    }
}

Op Printer::makeOp(Op::Kind kind) const {
    Op op;
    op.kind = kind;
    op.page = page_;
    op.x = cx_;
    op.y = cy_;
    const Twips t = toTwips(cx_, cy_);
    op.tx = t.x;
    op.ty = t.y;
    op.fontName = fontName_;
    op.family = family_;
    op.fontSize = fontSize_;
    op.bold = bold_;
    op.italic = italic_;
    op.underline = underline_;
    op.barcode = barcode_;
    op.drawWidth = drawWidth_;
    op.color = fore_;
    return op;
}

void Printer::keep(Op::Kind kind, double x2, double y2, const QString& text, const QColor& color, quint8 flags) {
    Ops& ops = doc_.ops;
    Ops::Item it;
    it.text = text;
    it.a = cx_, it.b = cy_, it.c = x2, it.d = y2;
    it.kind = quint8(kind);
    it.flags = flags;
    it.page = page_;
    it.drawWidth = quint16(drawWidth_);
    // keptFont_ holds the current font's index in this document's table, so a run of texts does
    // not search for it again; begin sets it to -1.
    if (keptFont_ < 0)
        keptFont_ = ops.fontOf(Ops::Font{fontName_, family_, fontSize_, bold_, italic_, underline_, barcode_});
    it.font = quint32(keptFont_);
    it.color = ops.colorOf(color);
    it.scale = ops.scaleOf(scaleOf());
    ops.push(std::move(it));
}

void Printer::begin() {
    // The first drawing call starts a document; later calls add to it until endDoc.
    if (started_)
        return;
    started_ = true;
    doc_ = Document{};
    keptFont_ = -1;
    doc_.name = docName_;
    doc_.pages = 1;
    page_ = 1;
}

double Printer::lineHeightTwips() const {
    // 1.15 em: at 25 points, 500 × 1.15 = 575 twips.
    if (barcode_)
        return fontSize_ * kTwipsPerPoint * kBarcodeLine;
    return metrics().lineSpacing();
}

namespace {

// Most texts are one line: they are not split.
bool oneLine(const QString& text) {
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

}  // namespace

double Printer::textWidth(const QString& text) const {
    const auto width = [this](const QString& line) {
        // A barcode's width comes from its module count: 24 modules at 10 points are 24 × 200 /
        // 27, about 178 twips. The widest line is converted into scale units.
        return barcode_ ? barcodeModules(line) * fontSize_ * kTwipsPerPoint / kModulesPerEm : metrics().horizontalAdvance(line);
    };
    double widest = 0;
    if (oneLine(text))
        widest = width(text);
    else
        for (const QString& line : splitLines(text))
            widest = std::max(widest, width(line));
    return widest * sw_ / area().width();
}

double Printer::textHeight(const QString& text) const {
    // The line count times one line's height, in scale units; an empty text counts one line.
    return (oneLine(text) ? 1 : splitLines(text).size()) * lineHeightTwips() * sh_ / area().height();
}

void Printer::print(const QString& text) {
    if (oneLine(text)) {
        printLine(text, true);
        return;
    }
    const QStringList lines = splitLines(text);
    for (const QString& l : lines)
        printLine(l, true);
}

void Printer::write(const QString& text) {
    if (oneLine(text)) {
        printLine(text, false);
        return;
    }
    const QStringList lines = splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i)
        printLine(lines[i], i + 1 < lines.size());
}

void Printer::settle() const {
    if (!advance_)
        return;
    // The width of the text write left pending is measured only when the position is needed, using
    // the scale width it was written in.
    cx_ += advance_->metrics->horizontalAdvance(advance_->text) * advance_->scaleWidth / area().width();
    advance_.reset();
}

void Printer::printLine(const QString& text, bool endLine) {
    begin();
    settle();
    // One line below the start, the bottom the text item keeps.
    const double y2 = cy_ + textHeight(QString());
    // A barcode's width is counted in modules at once; a text's is measured when it is needed.
    const double width = barcode_ ? textWidth(text) : 0;
    if (barcode_) {
        Op op = makeOp(Op::Text);
        op.text = text;
        op.endLine = endLine;
        op.y2 = y2;
        op.x2 = cx_ + width;
        const Twips end = toTwips(op.x2, op.y2);
        op.tx2 = end.x;
        op.ty2 = end.y;
        // The barcode's text item is kept in scale units; render skips it, and addBarcode adds its
        // bars and digits in twips.
        doc_.ops.add(op, scaleOf(), 0);
        if (!text.isEmpty())
            addBarcode(text, op);
    } else {
        // The end x is kept as the start; WidthLater tells read to add the measured width.
        keep(Op::Text, cx_, y2, text, fore_, Ops::WidthLater | (endLine ? Ops::EndLine : 0));
    }
    if (endLine) {
        cy_ += lineHeightTwips() * sh_ / area().height();
        cx_ = sl_;
    } else if (barcode_) {
        cx_ += width;
    } else {
        // After write the position moves only in settle, so a text that nothing follows is never
        // measured.
        advance_ = Advance{text, &metrics(), sw_};
    }
}

void Printer::addBarcode(const QString& glyphs, const Op& at) {
    // At 25 points: em 500 twips, module about 18.5 twips.
    const double em = at.fontSize * kTwipsPerPoint;
    const double module = em / kModulesPerEm;
    double x = at.tx;
    auto push = [&](Op::Kind kind, double tx, double ty, double tx2, double ty2, const QString& text) {
        Op op = at;
        op.kind = kind;
        op.text = text;
        op.endLine = false;
        op.filled = kind == Op::Bar;
        op.tx = tx;
        op.ty = ty;
        op.tx2 = tx2;
        op.ty2 = ty2;
        op.x = fromTwipsX(tx);
        op.y = fromTwipsY(ty);
        op.x2 = fromTwipsX(tx2);
        op.y2 = fromTwipsY(ty2);
        doc_.ops.add(op, scaleOf(), Ops::InTwips);
    };
    for (QChar c : glyphs) {
        const Glyph g = glyphFor(c);
        if (!g.digit.isNull()) {
            // The digit sits in the leading space for the first digit of an EAN-13, else under its bars.
            const int span = g.lead ? g.lead : int(g.bars.size());
            // A digit with a lead takes the 7 lead modules; any other takes its bars' span. Its
            // box runs from 0.78 to 1.15 em below the top.
            push(Op::BarText, x, at.ty + em * kDigitTop, x + span * module, at.ty + em * kBarcodeLine, QString(g.digit));
        }
        x += g.lead * module;
        const double bottom = at.ty + em * (g.guard ? kGuardBottom : kBarBottom);
        // Runs of '1' become one bar each: "0111011" gives a bar over modules 1-4 and one over
        // modules 5-7.
        for (qsizetype i = 0; i < g.bars.size();) {
            if (g.bars[i] != QLatin1Char('1')) {
                ++i;
                continue;
            }
            qsizetype j = i;
            while (j < g.bars.size() && g.bars[j] == QLatin1Char('1'))
                ++j;
            push(Op::Bar, x + i * module, at.ty, x + j * module, bottom, QString());
            i = j;
        }
        // The next glyph starts after this one's bars, so all of them touch edge to edge.
        x += g.bars.size() * module;
    }
}

void Printer::line(double x1, double y1, double x2, double y2) { line(x1, y1, x2, y2, fore_); }

void Printer::line(double x1, double y1, double x2, double y2, const QColor& color) {
    addShape(Op::Line, x1, y1, x2, y2, color, false);
}

void Printer::addShape(Op::Kind kind, double x1, double y1, double x2, double y2, const QColor& color, bool filled) {
    begin();
    // A pending write advance is dropped, not settled: the position is set from the shape's own
    // corners.
    advance_.reset();
    cx_ = x1;
    cy_ = y1;
    keep(kind, x2, y2, QString(), color, filled ? Ops::Filled : 0);
    // The position ends at the shape's far corner, where lineTo continues.
    cx_ = x2;
    cy_ = y2;
}

void Printer::lineTo(double x2, double y2) {
    // The pending write advance is settled, so the line starts after the text written.
    settle();
    line(cx_, cy_, x2, y2);
}

void Printer::box(double x1, double y1, double x2, double y2) { box(x1, y1, x2, y2, fore_, false); }

void Printer::box(double x1, double y1, double x2, double y2, const QColor& color, bool filled) {
    addShape(Op::Box, x1, y1, x2, y2, color, filled);
}

void Printer::newPage() {
    begin();
    ++page_;
    ++doc_.pages;
    advance_.reset();
    cx_ = sl_;
    cy_ = st_;
    // The page break item keeps no end point.
    keep(Op::NewPage, 0, 0, QString(), fore_, Ops::NoEnd);
}

EndResult Printer::endDoc() {
    advance_.reset();
    cx_ = sl_;
    cy_ = st_;
    page_ = 1;
    // Without a drawing call there is no document: only the per-job settings are cleared.
    if (!started_) {
        outputPath_.clear();
        progress_ = {};
        docName_ = QStringLiteral("stampa");
        return {};
    }
    started_ = false;
    Document d = std::move(doc_);
    doc_ = Document{};
    EndResult r;
    if (mode_ == Mode::Recording) {
        last_ = d;
        // Recording keeps the whole document, operations included, with the printed flag set.
        recorded_.append(std::move(d));
        r.printed = true;
    } else {
        // Its operations are let go once drawn: only its name and pages are kept.
        last_ = Document{d.name, d.pages, Ops{}};
        r = deliver(d);
    }
    outputPath_.clear();
    progress_ = {};
    docName_ = QStringLiteral("stampa");
    return r;
}

EndResult Printer::deliver(Document& doc) {
    EndResult r;
    r.printed = true;
    if (device_.compare(QLatin1String(kPdfDeviceName), Qt::CaseInsensitive) == 0) {
        // For the PDF device, a PdfPrinter (the owner, or else the active one) takes the job into
        // its queue, and the result says printed without knowing whether it was written.
        PdfPrinter* program = owner_ ? owner_ : PdfPrinter::active();
        if (program) {
            program->submit(std::move(doc), progress_);
            return r;
        }
    }
    // A path set for this job wins; otherwise a new name is made in the prints folder.
    const QString path = outputPath_.isEmpty() ? uniquePdfPath(printsFolder(), doc.name) : outputPath_;
    const QString err = writePdf(doc, path, progress_, &r.stopped);
    if (!err.isEmpty()) {
        r.ok = false;
        r.error = err;
        return r;
    }
    lastPdf_ = path;
    r.pdfPath = path;

    // The paper copy goes to the device named, when it is not the PDF device; otherwise to the
    // "stampa/stampante" setting; with neither, a viewer may open the file.
    QString target = device_;
    if (target.compare(QLatin1String(kPdfDeviceName), Qt::CaseInsensitive) == 0)
        target.clear();
    if (target.isEmpty())
        target = settings::value(QStringLiteral("stampa/stampante")).toString().trimmed();
    if (!target.isEmpty()) {
        r.error = sendToSystemPrinter(doc, target, progress_);
        r.ok = r.error.isEmpty();
    } else if (viewerWanted()) {
        // A print nobody sees must say where it went, and how to stop asking for a viewer the machine
        // lacks; what the desktop's opener said is for the log, not for the shop. The opener may take
        // seconds to give up: the print does not wait for it, and its failure is told when it comes.
        const QString file = QFileInfo(path).absoluteFilePath();
        const QString sentence =
            QStringLiteral("La stampa è nel file %1, ma il visualizzatore PDF non si è aperto: con apri_pdf=false nella "
                           "sezione [stampa] di %2 la stampa non verrà più aperta.")
                .arg(file, settings::iniPath());
        const auto logged = [file](const QString& why) {
            qWarning().noquote() << QStringLiteral("Visualizzatore PDF non aperto per %1: %2").arg(file, why);
        };
        const processes::Started s =
            processes::startHandOver(QStringLiteral("xdg-open"), {file}, [logged, sentence](const QString& why) {
                logged(why);
                processes::reportLate(sentence);
            });
        // ok is false only when the viewer could not be started at all; a failure later reaches
        // the log and reportLate.
        r.ok = s.ok;
        if (!s.ok) {
            logged(s.error);
            r.error = sentence;
        }
    }
    return r;
}

// ---------------------------------------------------------------------------------------------------

namespace {

// Qt's PDF writer takes two blocks of ten megabytes for every page it writes and lets them go again. The C
// library handed such memory back to the system each time, and the next page had it faulted in anew: a
// long print spent more time on that than on drawing its pages. The allocator is told, once, to keep
// blocks of that size in the heap and to keep up to a few times as much free memory there.
void keepPageMemory() {
#ifdef __GLIBC__
    static const bool told = [] {
        // 32 MiB and 64 MiB: the writer's 10 MB blocks fall under the first threshold and come
        // from the heap.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    Q_UNUSED(told);
#endif
}

}  // namespace

bool render(const Document& doc, QPagedPaintDevice& device, const progress::Callback& progress) {
    keepPageMemory();
    QPainter p;
    if (!p.begin(&device))
        return false;
    // At least 1, so an empty document still reports a whole.
    const qint64 pages = std::max(doc.pages, 1);
    qint64 drawn = 0;
    // One painter unit becomes one twip: at 1440 dpi the factor is 1.
    p.scale(device.logicalDpiX() / kTwipsPerInch, device.logicalDpiY() / kTwipsPerInch);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Each font of the document made once, with its ascent, and set on the painter only when it changes;
    // the same for the pen: a long print draws hundreds of thousands of texts and boxes.
    const Ops& ops = doc.ops;
    struct Drawn {
        QFont font;
        double ascent = 0;
        bool made = false;
    };
    // Indexed like ops.fonts_; a font is made only when an item first uses it.
    std::vector<Drawn> fonts(size_t(ops.fonts_.size()));
    qsizetype fontSet = -1;
    // The pen set on the painter, known by what makes it. A text is drawn in its pen's colour alone, so it
    // keeps any pen of its colour: a row of texts in boxes does not switch pens at every text.
    struct PenSet {
        int color = -1;
        int width = -1;  // dots; 0 for the pen a text sets
        bool miter = false;
    } penSet;
    const auto font = [&](quint32 i) -> const Drawn& {
        Drawn& d = fonts[i];
        if (!d.made) {
            const Ops::Font& f = ops.fonts_[i];
            d.font = makeFont(f.family, f.size, f.bold, f.italic, f.underline);
            d.ascent = QFontMetricsF(d.font).ascent();
            d.made = true;
        }
        if (fontSet != qsizetype(i)) {
            p.setFont(d.font);
            fontSet = i;
        }
        return d;
    };
    const auto pen = [&](quint16 color, int width, bool miter) {
        if (penSet.color == color && penSet.width == width && penSet.miter == miter)
            return;
        // Width 0 gives the default pen; otherwise dots of 2.4 twips each, so a width of 5 is 12
        // twips.
        QPen wanted = width > 0 ? QPen(ops.colors_[color], width * kTwipsPerDot) : QPen(ops.colors_[color]);
        if (miter)
            wanted.setJoinStyle(Qt::MiterJoin);
        p.setPen(wanted);
        penSet = {color, width, miter};
    };
    const auto textPen = [&](quint16 color) {
        if (penSet.color != color)
            pen(color, 0, false);
    };
    for (qsizetype i = 0; i < ops.size(); ++i) {
        const Ops::Item& it = ops.item(i);
        switch (Op::Kind(it.kind)) {
        case Op::Text: {
            // Barcode-font texts are drawn through their Bar and BarText items instead.
            if (it.text.isEmpty() || ops.fonts_[it.font].barcode)
                break;
            const QPointF at = ops.place(it).from;
            const Drawn& f = font(it.font);
            textPen(it.color);
            // The kept y is the top of the line, so the baseline is one ascent lower.
            p.drawText(QPointF(at.x(), at.y() + f.ascent), it.text);
            break;
        }
        case Op::BarText: {
            const Op op = ops.read(i);
            const double module = op.fontSize * kTwipsPerPoint / kModulesPerEm;
            const QFont f = digitFont(module);
            const QFontMetricsF fm(f);
            p.setFont(f);
            // The digit font replaces the cached one on the painter, so the next text sets its
            // font again.
            fontSet = -1;
            textPen(it.color);
            const double w = fm.horizontalAdvance(op.text);
            // Centred across the digit's box.
            p.drawText(QPointF((op.tx + op.tx2 - w) / 2, op.ty + fm.ascent()), op.text);
            break;
        }
        case Op::Bar:
            p.fillRect(ops.place(it).rect(), ops.colors_[it.color]);
            break;
        case Op::Line: {
            const Ops::Place at = ops.place(it);
            pen(it.color, it.drawWidth, false);
            p.drawLine(at.from, at.to);
            break;
        }
        case Op::Box: {
            const QColor& color = ops.colors_[it.color];
            pen(it.color, it.drawWidth, true);
            if (it.flags & Ops::Filled) {
                p.setBrush(QBrush(color));
                p.drawRect(ops.place(it).rect());
                // The brush is cleared so later boxes are drawn empty.
                p.setBrush(Qt::NoBrush);
            } else {
                p.drawRect(ops.place(it).rect());
            }
            break;
        }
        case Op::NewPage:
            // Progress counts pages done at each break; a false return ends the painter and the
            // render.
            if (progress && !progress(++drawn, pages, QString())) {
                p.end();
                return false;
            }
            if (!device.newPage()) {
                p.end();
                return false;
            }
            break;
        }
    }
    if (!p.end())
        return false;
    // The last call reports every page; a false return counts as a stop.
    return !progress || progress(pages, pages, QString());
}

QString writePdf(const Document& doc, const QString& realPath, const progress::Callback& progress, bool* stopped) {
    const QString error = QStringLiteral("Impossibile scrivere il file PDF %1").arg(realPath);
    bool stop = false;
    progress::Callback reported;
    if (progress)
        reported = [&progress, &stop](qint64 done, qint64 total, const QString& status) {
            // Once the callback says stop, it stays stopped, and every later call also returns
            // false.
            stop = stop || !progress(done, total, status);
            return !stop;
        };
    if (stopped)
        *stopped = false;
    QFileInfo fi(realPath);
    // The folder is made first, with its parents.
    if (!QDir().mkpath(fi.absolutePath()))
        return error + QStringLiteral(": impossibile creare la cartella");
    // Written under a temporary name beside the path and put in its place by a rename once whole: the path
    // holds the old file or the whole new one. A print can be made again at will, so the file is not
    // forced to the disk first (that waited on whatever else the machine was writing).
    QTemporaryFile file(fi.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return error + QStringLiteral(": ") + safefile::errorText(file);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    bool drawn = false;
    // The first report can already ask to stop, and then nothing is drawn.
    if (!reported || reported(0, std::max(doc.pages, 1), QStringLiteral("Scrittura del file PDF %1").arg(QFileInfo(realPath).fileName()))) {
        QPdfWriter writer(&file);
        // 1440 dpi, so the painter's twips map one to one onto the writer.
        writer.setResolution(int(kTwipsPerInch));
        writer.setPageLayout(a4Layout());
        writer.setTitle(doc.name);
        writer.setCreator(QStringLiteral("sorvel"));
        drawn = render(doc, writer, reported);
    }
    // The temporary file is removed on leaving, as QTemporaryFile removes its own file by default.
    if (stop) {
        // The temporary file goes; whatever stood at the path before stays as it was.
        if (stopped)
            *stopped = true;
        return QStringLiteral("Scrittura del file PDF %1 interrotta: il file non è stato scritto").arg(realPath);
    }
    if (!drawn)
        return error;
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return error + QStringLiteral(": ") + safefile::errorText(file);
    file.close();
    // std::rename replaces a file already at the path.
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(fi.absoluteFilePath()).constData()) != 0)
        return error + QStringLiteral(": il file scritto non ha potuto prendere il suo posto");
    // The temporary name no longer exists after the rename; auto-removal is turned off so the
    // object does not try to remove it.
    file.setAutoRemove(false);
    return {};
}

// ---------------------------------------------------------------------------------------------------

PdfPrinter::PdfPrinter(QObject* parent) : QObject(parent) {
    // Its printer always delivers PDF-device jobs to this object's queue, not to the active one.
    printer_.owner_ = this;
    printer_.setDeviceName(QString::fromLatin1(kPdfDeviceName));
    pdfPrograms().append(this);
}

PdfPrinter::~PdfPrinter() { pdfPrograms().removeAll(this); }

// The most recently constructed PdfPrinter still alive, or nullptr.
PdfPrinter* PdfPrinter::active() { return pdfPrograms().isEmpty() ? nullptr : pdfPrograms().last(); }

bool PdfPrinter::start(const QString& /*parameters*/, bool /*forceInitialisation*/) {
    // Nothing outside the program has to come up: the writer is in-process. Jobs wait, as they did with
    // processing switched off at start-up, until the printer-stop switch is released.
    running_ = true;
    // process does nothing until running_ is true.
    return true;
}

void PdfPrinter::setOutputPath(const QString& realPath) {
    // Split into folder and name; targetPath joins them again for each job.
    const QFileInfo fi(realPath);
    options_.autosaveDirectory = fi.absolutePath();
    options_.autosaveFilename = fi.fileName();
    options_.useAutosave = 1;
    options_.useAutosaveDirectory = 1;
    options_.autosaveFormat = 0;
}

void PdfPrinter::setPrinterStop(bool stop) {
    stop_ = stop;
    // Releasing the stop writes whatever jobs are waiting.
    if (!stop_)
        process();
}

void PdfPrinter::submit(const Document& doc, progress::Callback progress) { submit(Document(doc), std::move(progress)); }

void PdfPrinter::submit(Document&& doc, progress::Callback progress) {
    queue_.append({std::move(doc), std::move(progress)});
    process();
}

QString PdfPrinter::targetPath() const {
    QString name = options_.autosaveFilename.trimmed();
    const QString dir = options_.autosaveDirectory.trimmed();
    // An empty folder or name, a name with a separator, and "." or ".." give no path. "report"
    // becomes "report.pdf"; a name with any suffix is kept as it is.
    if (name.isEmpty() || dir.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".pdf");
    return QDir::cleanPath(drive::realPath(dir)) + QLatin1Char('/') + name;
}

void PdfPrinter::process() {
    // A job's progress lets events through, and with them possibly a new job: it waits its turn here
    // rather than being written into the same file at the same time.
    if (writing_)
        return;
    writing_ = true;
    while (running_ && !stop_ && !queue_.isEmpty()) {
        // Jobs are written in the order they came, each to the same target path.
        const Job job = queue_.takeFirst();  // moved out: a long document is not copied
        const QString path = targetPath();
        QString err;
        if (path.isEmpty())
            err = QStringLiteral("Cartella o nome del file PDF non impostati");
        else
            err = writePdf(job.doc, path, job.progress);
        if (err.isEmpty()) {
            outputFile_ = path;
            // The signals are sent from the event loop after process returns, not from inside the
            // loop.
            QTimer::singleShot(0, this, [this] { emit finished(); });
        } else {
            // The first value is 1 when no path was set and 2 when writing failed.
            error_ = {path.isEmpty() ? 1 : 2, err};
            QTimer::singleShot(0, this, [this] { emit failed(); });
        }
    }
    writing_ = false;
}

}  // namespace printer
