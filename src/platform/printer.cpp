#include "platform/printer.h"
#include "platform/safefile.h"

#include "platform/drive.h"
#include "platform/processes.h"
#include "platform/settings.h"

#include <QDateTime>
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
#include <QSaveFile>
#include <QTimer>
#include <array>
#include <cmath>
#include <utility>

namespace printer {

namespace {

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
constexpr double kDigitPixelsPerModule = 9.0;
constexpr int kLeadModules = 7;        // the space a leading digit (or an unknown character) takes

const char* const kSetA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                               "0110001", "0101111", "0111011", "0110111", "0001011"};
const char* const kSetB[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                               "0111001", "0000101", "0010001", "0001001", "0010111"};
const char* const kSetC[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                               "1001110", "1010000", "1000100", "1001000", "1110100"};

struct Glyph {
    int lead = 0;      // modules of space before the bars (the leading digit stands there)
    QString bars;      // '1' bar, '0' space
    QChar digit;       // human-readable digit, or null
    bool guard = false;
};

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

QFont opFont(const Op& op) { return makeFont(op.family, op.fontSize, op.bold, op.italic, op.underline); }

QFont digitFont(double modulePixels) {
    QFont f(QStringLiteral("Liberation Mono"));
    f.setPixelSize(std::max(1, int(std::lround(modulePixels * kDigitPixelsPerModule))));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QStringList splitLines(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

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
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".pdf");
    return path;
}

bool viewerWanted() {
    if (qEnvironmentVariableIsSet("SORVEL_NO_VIEWER"))
        return false;
    return settings::value(QStringLiteral("stampa/apri_pdf"), true).toBool();
}

SystemPrinters& systemPrinters() {
    static SystemPrinters printers;
    return printers;
}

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

QStringList Document::texts() const {
    QStringList out;
    for (const Op& op : ops)
        if (op.kind == Op::Text && !op.barcode && !op.text.isEmpty())
            out.append(op.text);
    return out;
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
    return map.value(fontName.trimmed().toLower(), QStringLiteral("Liberation Sans"));
}

bool isBarcodeFont(const QString& fontName) {
    return fontName.trimmed().compare(QLatin1String("code ean13"), Qt::CaseInsensitive) == 0;
}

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

QString numberText(double v) {
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString digits = loc.toString(std::fabs(v), 'g', 15);
    return (v < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + digits + QLatin1Char(' ');
}

QColor rgbValue(quint32 value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

namespace {

QString& handedPrintsFolder() {
    static QString folder;
    return folder;
}

QString defaultPrintsFolder() { return QStringLiteral("c:\\sorvel\\stampe"); }

}  // namespace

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
    return QDir::cleanPath(drive::realPath(handed.isEmpty() ? defaultPrintsFolder() : handed));
}

QStringList deviceNames() {
    QStringList names{QString::fromLatin1(kPdfDeviceName)};
    if (systemPrinters().names)
        names += systemPrinters().names();
    return names;
}

SystemPrinters setSystemPrinters(SystemPrinters printers) { return std::exchange(systemPrinters(), std::move(printers)); }

Printer& current() {
    static Printer p;
    return p;
}

void rule(Printer& p, double right) {
    const double y = p.currentY() + 1;
    p.line(0, y, right, y);
    p.setCurrentX(0);
    p.setCurrentY(y);
}

// ---------------------------------------------------------------------------------------------------

Printer::Printer() : docName_(QStringLiteral("stampa")), fontName_(QStringLiteral("Arial")) { scaleTwips(); }

Printer::~Printer() = default;

void Printer::reset() {
    mode_ = Mode::Pdf;
    device_ = owner_ ? QString::fromLatin1(kPdfDeviceName) : QString();
    docName_ = QStringLiteral("stampa");
    outputPath_.clear();
    progress_ = {};
    sw_ = 0;
    cx_ = cy_ = 0;
    scaleTwips();
    fontName_ = QStringLiteral("Arial");
    fontSize_ = 10;
    bold_ = italic_ = underline_ = false;
    drawWidth_ = 1;
    fore_ = Qt::black;
    page_ = 1;
    started_ = false;
    doc_ = Document{};
    last_ = Document{};
    recorded_.clear();
    lastPdf_.clear();
}

const QFontMetricsF& Printer::metrics() const {
    const QString family = fontFamilyFor(fontName_);
    const QString key = family + QLatin1Char('|') + QString::number(fontSize_) + QLatin1Char('|') +
                        QLatin1Char(bold_ ? 'b' : '-') + QLatin1Char(italic_ ? 'i' : '-') +
                        QLatin1Char(underline_ ? 'u' : '-');
    if (!metrics_ || key != metricsKey_) {
        metrics_ = std::make_unique<QFontMetricsF>(makeFont(family, fontSize_, bold_, italic_, underline_));
        metricsKey_ = key;
    }
    return *metrics_;
}

QRectF Printer::printableTwips() {
    const QRectF r = a4Layout().paintRect(QPageLayout::Point);
    return QRectF(0, 0, r.width() * kTwipsPerPoint, r.height() * kTwipsPerPoint);
}

void Printer::scale(double x1, double y1, double x2, double y2) {
    if (x2 == x1 || y2 == y1)
        return;  // no area to spread over the page
    const Twips at = toTwips(cx_, cy_);
    sl_ = x1;
    st_ = y1;
    sw_ = x2 - x1;
    sh_ = y2 - y1;
    cx_ = fromTwipsX(at.x);
    cy_ = fromTwipsY(at.y);
}

void Printer::scaleTwips() {
    const QRectF area = printableTwips();
    const Twips at = sw_ == 0 ? Twips{0, 0} : toTwips(cx_, cy_);
    sl_ = 0;
    st_ = 0;
    sw_ = area.width();
    sh_ = area.height();
    cx_ = at.x;
    cy_ = at.y;
}

Printer::Twips Printer::toTwips(double x, double y) const {
    const QRectF area = printableTwips();
    return {(x - sl_) * area.width() / sw_, (y - st_) * area.height() / sh_};
}

double Printer::fromTwipsX(double tx) const { return sl_ + tx * sw_ / printableTwips().width(); }
double Printer::fromTwipsY(double ty) const { return st_ + ty * sh_ / printableTwips().height(); }

void Printer::setFontSize(double s) {
    if (s > 0)
        fontSize_ = s;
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
    op.family = fontFamilyFor(fontName_);
    op.fontSize = fontSize_;
    op.bold = bold_;
    op.italic = italic_;
    op.underline = underline_;
    op.barcode = isBarcodeFont(fontName_);
    op.drawWidth = drawWidth_;
    op.color = fore_;
    return op;
}

void Printer::begin() {
    if (started_)
        return;
    started_ = true;
    doc_ = Document{};
    doc_.name = docName_;
    doc_.pages = 1;
    page_ = 1;
}

double Printer::lineHeightTwips() const {
    if (isBarcodeFont(fontName_))
        return fontSize_ * kTwipsPerPoint * kBarcodeLine;
    return metrics().lineSpacing();
}

double Printer::textWidth(const QString& text) const {
    double widest = 0;
    for (const QString& line : splitLines(text)) {
        double w;
        if (isBarcodeFont(fontName_)) {
            w = barcodeModules(line) * fontSize_ * kTwipsPerPoint / kModulesPerEm;
        } else {
            w = metrics().horizontalAdvance(line);
        }
        widest = std::max(widest, w);
    }
    return widest * sw_ / printableTwips().width();
}

double Printer::textHeight(const QString& text) const {
    return splitLines(text).size() * lineHeightTwips() * sh_ / printableTwips().height();
}

void Printer::print(const QString& text) {
    const QStringList lines = splitLines(text);
    for (const QString& l : lines)
        printLine(l, true);
}

void Printer::write(const QString& text) {
    const QStringList lines = splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i)
        printLine(lines[i], i + 1 < lines.size());
}

void Printer::printLine(const QString& text, bool endLine) {
    begin();
    Op op = makeOp(Op::Text);
    op.text = text;
    op.endLine = endLine;
    const double width = textWidth(text);
    op.x2 = cx_ + width;
    op.y2 = cy_ + textHeight(QString());
    const Twips end = toTwips(op.x2, op.y2);
    op.tx2 = end.x;
    op.ty2 = end.y;
    doc_.ops.append(op);
    if (op.barcode && !text.isEmpty())
        addBarcode(text, op);
    if (endLine) {
        cy_ += lineHeightTwips() * sh_ / printableTwips().height();
        cx_ = sl_;
    } else {
        cx_ += width;
    }
}

void Printer::addBarcode(const QString& glyphs, const Op& at) {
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
        doc_.ops.append(op);
    };
    for (QChar c : glyphs) {
        const Glyph g = glyphFor(c);
        if (!g.digit.isNull()) {
            // The digit sits in the leading space for the first digit of an EAN-13, else under its bars.
            const int span = g.lead ? g.lead : int(g.bars.size());
            push(Op::BarText, x, at.ty + em * kDigitTop, x + span * module, at.ty + em * kBarcodeLine, QString(g.digit));
        }
        x += g.lead * module;
        const double bottom = at.ty + em * (g.guard ? kGuardBottom : kBarBottom);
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
        x += g.bars.size() * module;
    }
}

void Printer::line(double x1, double y1, double x2, double y2) { line(x1, y1, x2, y2, fore_); }

void Printer::line(double x1, double y1, double x2, double y2, const QColor& color) {
    addShape(Op::Line, x1, y1, x2, y2, color, false);
}

void Printer::addShape(Op::Kind kind, double x1, double y1, double x2, double y2, const QColor& color, bool filled) {
    begin();
    cx_ = x1;
    cy_ = y1;
    Op op = makeOp(kind);
    op.color = color;
    op.filled = filled;
    op.x2 = x2;
    op.y2 = y2;
    const Twips end = toTwips(x2, y2);
    op.tx2 = end.x;
    op.ty2 = end.y;
    doc_.ops.append(op);
    cx_ = x2;
    cy_ = y2;
}

void Printer::lineTo(double x2, double y2) { line(cx_, cy_, x2, y2); }

void Printer::box(double x1, double y1, double x2, double y2) { box(x1, y1, x2, y2, fore_, false); }

void Printer::box(double x1, double y1, double x2, double y2, const QColor& color, bool filled) {
    addShape(Op::Box, x1, y1, x2, y2, color, filled);
}

void Printer::newPage() {
    begin();
    ++page_;
    ++doc_.pages;
    cx_ = sl_;
    cy_ = st_;
    doc_.ops.append(makeOp(Op::NewPage));
}

EndResult Printer::endDoc() {
    cx_ = sl_;
    cy_ = st_;
    page_ = 1;
    if (!started_) {
        outputPath_.clear();
        progress_ = {};
        docName_ = QStringLiteral("stampa");
        return {};
    }
    started_ = false;
    Document d = std::move(doc_);
    doc_ = Document{};
    last_ = d;
    EndResult r;
    if (mode_ == Mode::Recording) {
        recorded_.append(d);
        r.printed = true;
    } else {
        r = deliver(d);
    }
    outputPath_.clear();
    progress_ = {};
    docName_ = QStringLiteral("stampa");
    return r;
}

EndResult Printer::deliver(const Document& doc) {
    EndResult r;
    r.printed = true;
    if (device_.compare(QLatin1String(kPdfDeviceName), Qt::CaseInsensitive) == 0) {
        PdfPrinter* program = owner_ ? owner_ : PdfPrinter::active();
        if (program) {
            program->submit(doc, progress_);
            return r;
        }
    }
    const QString path = outputPath_.isEmpty() ? uniquePdfPath(printsFolder(), doc.name) : outputPath_;
    const QString err = writePdf(doc, path, progress_, &r.stopped);
    if (!err.isEmpty()) {
        r.ok = false;
        r.error = err;
        return r;
    }
    lastPdf_ = path;
    r.pdfPath = path;

    QString target = device_;
    if (target.compare(QLatin1String(kPdfDeviceName), Qt::CaseInsensitive) == 0)
        target.clear();
    if (target.isEmpty())
        target = settings::value(QStringLiteral("stampa/stampante")).toString().trimmed();
    if (!target.isEmpty()) {
        r.error = sendToSystemPrinter(doc, target, progress_);
        r.ok = r.error.isEmpty();
    } else if (viewerWanted()) {
        // A print nobody sees must say where it went.
        const processes::Started s =
            processes::startHandOver(QStringLiteral("xdg-open"), {QFileInfo(path).absoluteFilePath()});
        r.ok = s.ok;
        if (!s.ok)
            r.error = QStringLiteral("La stampa non si è aperta nel visualizzatore PDF (%1).\nLa stampa è nel file %2")
                          .arg(s.error, QFileInfo(path).absoluteFilePath());
    }
    return r;
}

// ---------------------------------------------------------------------------------------------------

bool render(const Document& doc, QPagedPaintDevice& device, const progress::Callback& progress) {
    QPainter p;
    if (!p.begin(&device))
        return false;
    const qint64 pages = std::max(doc.pages, 1);
    qint64 drawn = 0;
    p.scale(device.logicalDpiX() / kTwipsPerInch, device.logicalDpiY() / kTwipsPerInch);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const Op& op : doc.ops) {
        switch (op.kind) {
        case Op::Text: {
            if (op.barcode || op.text.isEmpty())
                break;
            const QFont f = opFont(op);
            p.setFont(f);
            p.setPen(op.color);
            p.drawText(QPointF(op.tx, op.ty + QFontMetricsF(f).ascent()), op.text);
            break;
        }
        case Op::BarText: {
            const double module = op.fontSize * kTwipsPerPoint / kModulesPerEm;
            const QFont f = digitFont(module);
            const QFontMetricsF fm(f);
            p.setFont(f);
            p.setPen(op.color);
            const double w = fm.horizontalAdvance(op.text);
            p.drawText(QPointF((op.tx + op.tx2 - w) / 2, op.ty + fm.ascent()), op.text);
            break;
        }
        case Op::Bar:
            p.fillRect(QRectF(QPointF(op.tx, op.ty), QPointF(op.tx2, op.ty2)).normalized(), op.color);
            break;
        case Op::Line: {
            QPen pen(op.color, op.drawWidth * kTwipsPerDot);
            p.setPen(pen);
            p.drawLine(QPointF(op.tx, op.ty), QPointF(op.tx2, op.ty2));
            break;
        }
        case Op::Box: {
            QPen pen(op.color, op.drawWidth * kTwipsPerDot);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            p.setBrush(op.filled ? QBrush(op.color) : QBrush(Qt::NoBrush));
            p.drawRect(QRectF(QPointF(op.tx, op.ty), QPointF(op.tx2, op.ty2)).normalized());
            p.setBrush(Qt::NoBrush);
            break;
        }
        case Op::NewPage:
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
    return !progress || progress(pages, pages, QString());
}

QString writePdf(const Document& doc, const QString& realPath, const progress::Callback& progress, bool* stopped) {
    const QString error = QStringLiteral("Impossibile scrivere il file PDF %1").arg(realPath);
    bool stop = false;
    progress::Callback reported;
    if (progress)
        reported = [&progress, &stop](qint64 done, qint64 total, const QString& status) {
            stop = stop || !progress(done, total, status);
            return !stop;
        };
    if (stopped)
        *stopped = false;
    QFileInfo fi(realPath);
    if (!QDir().mkpath(fi.absolutePath()))
        return error + QStringLiteral(": impossibile creare la cartella");
    QSaveFile file(realPath);
    if (!file.open(QIODevice::WriteOnly))
        return error + QStringLiteral(": ") + safefile::errorText(file);
    bool drawn = false;
    if (!reported || reported(0, std::max(doc.pages, 1), QStringLiteral("Scrittura del file PDF %1").arg(QFileInfo(realPath).fileName()))) {
        QPdfWriter writer(&file);
        writer.setResolution(int(kTwipsPerInch));
        writer.setPageLayout(a4Layout());
        writer.setTitle(doc.name);
        writer.setCreator(QStringLiteral("sorvel"));
        drawn = render(doc, writer, reported);
    }
    if (stop) {
        // The temporary file goes; whatever stood at the path before stays as it was.
        file.cancelWriting();
        if (stopped)
            *stopped = true;
        return QStringLiteral("Scrittura del file PDF %1 interrotta: il file non è stato scritto").arg(realPath);
    }
    if (!drawn) {
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return error + QStringLiteral(": ") + safefile::errorText(file);
    return {};
}

// ---------------------------------------------------------------------------------------------------

PdfPrinter::PdfPrinter(QObject* parent) : QObject(parent) {
    printer_.owner_ = this;
    printer_.setDeviceName(QString::fromLatin1(kPdfDeviceName));
    pdfPrograms().append(this);
}

PdfPrinter::~PdfPrinter() { pdfPrograms().removeAll(this); }

PdfPrinter* PdfPrinter::active() { return pdfPrograms().isEmpty() ? nullptr : pdfPrograms().last(); }

bool PdfPrinter::start(const QString& /*parameters*/, bool /*forceInitialisation*/) {
    // Nothing outside the program has to come up: the writer is in-process. Jobs wait, as they did with
    // processing switched off at start-up, until the printer-stop switch is released.
    running_ = true;
    return true;
}

void PdfPrinter::setOutputPath(const QString& realPath) {
    const QFileInfo fi(realPath);
    options_.autosaveDirectory = fi.absolutePath();
    options_.autosaveFilename = fi.fileName();
    options_.useAutosave = 1;
    options_.useAutosaveDirectory = 1;
    options_.autosaveFormat = 0;
}

void PdfPrinter::setPrinterStop(bool stop) {
    stop_ = stop;
    if (!stop_)
        process();
}

void PdfPrinter::submit(const Document& doc, progress::Callback progress) {
    queue_.append({doc, std::move(progress)});
    process();
}

QString PdfPrinter::targetPath() const {
    QString name = options_.autosaveFilename.trimmed();
    const QString dir = options_.autosaveDirectory.trimmed();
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
        const Job job = queue_.takeFirst();
        const QString path = targetPath();
        QString err;
        if (path.isEmpty())
            err = QStringLiteral("Cartella o nome del file PDF non impostati");
        else
            err = writePdf(job.doc, path, job.progress);
        if (err.isEmpty()) {
            outputFile_ = path;
            QTimer::singleShot(0, this, [this] { emit finished(); });
        } else {
            error_ = {path.isEmpty() ? 1 : 2, err};
            QTimer::singleShot(0, this, [this] { emit failed(); });
        }
    }
    writing_ = false;
}

}  // namespace printer
