// The price-list catalogue of a 20,000-line price list (or as many lines as the first argument says)
// written to a PDF file, beside its floor in the same run.
//
// The floor reads the price-list file once and draws the same pages with QPainter on one QPdfWriter: the
// same page headers, group headings, boxed rows and index of the groups, in the same fonts at the same
// places; it writes the same groups into indice in one transaction and reads them back for the index
// through one prepared query. What both draw is checked as rows (every text with its page, place, font and
// size, every box and line), and the program's peak memory while it prints is given.
#include "articles/catalogo.h"
#include "benchutil.h"
#include "platform/codec.h"
#include "platform/printer.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace {

int lines = 20000;

void put(QString& s, int start, const QString& text) { s.replace(start - 1, text.size(), text); }

QString record(int i) {
    QString s(202, QLatin1Char(' '));
    put(s, 1, QStringLiteral("%1").arg(100000 + i, 9, 10, QLatin1Char('0')));
    put(s, 10, QStringLiteral("ARTICOLO DI PROVA %1").arg(i).leftJustified(30));
    put(s, 40, QStringLiteral("PZ"));
    put(s, 42, QStringLiteral(" 12"));
    put(s, 45, QStringLiteral("22"));
    put(s, 47, QStringLiteral("%1").arg(12500 + i, 7, 10, QLatin1Char('0')));
    put(s, 54, QStringLiteral("8%1").arg(i, 12, 10, QLatin1Char('0')));
    const int group = i / 40;
    put(s, 67, QStringLiteral("GRUPPO %1").arg(group).leftJustified(20));
    put(s, 87, QStringLiteral("SOTTOGRUPPO").leftJustified(20));
    put(s, 148, QStringLiteral("%1").arg(group % 1000, 3, 10, QLatin1Char('0')));
    put(s, 154, QStringLiteral("01/12/2026"));
    put(s, 164, QStringLiteral("31/12/2026"));
    put(s, 182, QStringLiteral("1"));
    put(s, 202, i % 10 == 0 ? QStringLiteral("*") : QStringLiteral(" "));
    return s;
}

// ---- the floor -------------------------------------------------------------------------------------

struct Column {
    int from, to;
    const char* title;
};
constexpr Column kColumns[13] = {
    {5, 35, "Codice"},      {35, 185, " Descrizione"}, {185, 200, "UM"},  {200, 220, "Imb."}, {220, 235, "Iva"},
    {235, 285, "Prz.Vendita"}, {285, 330, "Barcode"}, {330, 345, "q.1"}, {345, 360, "q.2"},  {360, 375, "q.3"},
    {375, 390, "q.4"},      {390, 425, "PV.Cons."},    {425, 445, "Mar."},
};

// A page of 450 x 650 units over the printable area, drawn in twips.
struct Page {
    bench::PdfFloor& pdf;
    double w, h;  // the printable area in twips
    double y = 0;
    const QString serif = QStringLiteral("Liberation Serif");
    double tx(double x) const { return x * w / 450.0; }
    double ty(double v) const { return v * h / 650.0; }
    void text(double x, double at, double points, bool bold, const QString& t) {
        pdf.font(serif, points, bold);
        pdf.text(tx(x), ty(at), t);
    }
    void box(double x1, double y1, double x2, double y2, int width) { pdf.box(tx(x1), ty(y1), tx(x2), ty(y2), width); }
    // A line printed at (x, y): the place moves down one line of its font.
    void print(double x, double points, bool bold, const QString& t) {
        pdf.font(serif, points, bold);
        pdf.text(tx(x), ty(y), t);
        y += pdf.lineSpacing() * 650.0 / h;
    }
    void band() {
        for (const auto& [x1, x2] : {std::pair{5, 100}, {100, 390}, {390, 445}})
            box(x1, 10, x2, 30, 3);
    }
};

QString field(const char* line, int start, int length) { return bench::cp1252(line + start - 1, length); }

qint64 number(const char* line, int start, int length) { return bench::digitsField(line + start - 1, length); }

QString date(const char* line, int start) {
    const QDate d = QDate::fromString(QString::fromLatin1(line + start - 1, 10), QStringLiteral("dd/MM/yyyy"));
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// The lines of the file, each filled with blanks to the record's 256 columns.
std::vector<const char*> split(const QByteArray& data, std::vector<char>& filled) {
    std::vector<const char*> out;
    std::vector<std::pair<qsizetype, qsizetype>> at;
    for (qsizetype start = 0; start < data.size();) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        qsizetype n = end - start;
        if (n > 0 && data[start + n - 1] == '\r')
            --n;
        if (n > 0)
            at.push_back({start, std::min<qsizetype>(n, 256)});
        start = end + 1;
    }
    filled.assign(at.size() * 256, ' ');
    for (size_t i = 0; i < at.size(); ++i) {
        std::memcpy(filled.data() + i * 256, data.constData() + at[i].first, size_t(at[i].second));
        out.push_back(filled.data() + i * 256);
    }
    return out;
}

int floorCatalogue(sqlite3* h, const QString& file, const QString& pdfPath, const QString& sector, bench::Rows* drawn) {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QByteArray data = f.readAll();
    std::vector<char> filled;
    const std::vector<const char*> rows = split(data, filled);
    const QString from = rows.empty() ? QString() : date(rows.back(), 154);
    const QString to = rows.empty() ? QString() : date(rows.back(), 164);
    const QString title = QStringLiteral("FOOD SECCHI");

    bench::PdfFloor pdf(pdfPath, drawn != nullptr);
    const QRectF area = printer::Printer::printableTwips();
    Page p{pdf, area.width(), area.height()};
    int page = 0;
    const auto header = [&] {
        ++page;
        p.band();
        p.text(105, 15, 14, true, QStringLiteral("Listino ") + title + QStringLiteral(" valido dal ") + from + QStringLiteral(" al ") + to);
        p.y = 15;
        p.print(400, 10, true, QStringLiteral("Pag.") + QString::number(page));
        p.print(0, 10, true, QString());
        const double top = p.y;
        for (const Column& c : kColumns) {
            p.box(c.from, top, c.to, top + 12, 3);
            p.text(c.from + 2, top + 2, 10, true, QString::fromLatin1(c.title));
        }
        p.y = top + 12;
    };
    struct Group {
        qint64 code, sub;
        QString name, subName;
        int page;
    };
    std::vector<Group> groups;
    header();
    QString lastCode, lastGroup;
    int printed = 0;
    for (const char* line : rows) {
        const QString code = field(line, 1, 9);
        const bool skip = field(line, 182, 1) != sector || code == lastCode;
        lastCode = code;
        if (skip)
            continue;
        const QString group = field(line, 67, 20);
        if (group != lastGroup) {
            const qint64 number = ::number(line, 148, 3);
            groups.push_back({number, ::number(line, 150, 3), group, field(line, 87, 20), page});
            const double top = p.y;
            p.text(7, top + 2, 14, true, QStringLiteral("Gruppo : ") + QString::number(number) + QLatin1Char(' ') + group);
            p.box(5, top, 445, top + 15, 1);
            p.y = top + 15;
        }
        ++printed;
        const bool offer = line[201] == '*';
        const double top = p.y;
        p.text(7, top + 3, 8, offer, code);
        p.text(42, top + 3, 10, offer, field(line, 10, 30));
        if (offer)
            p.text(237, top + 17, 10, true, QStringLiteral("Offerta Speciale"));
        p.text(187, top + 5, 10, offer, field(line, 40, 2));
        p.text(202, top + 5, 10, offer, field(line, 42, 3));
        p.text(222, top + 5, 10, offer, field(line, 45, 2));
        p.text(237, top + 5, 12, offer, QStringLiteral("€") + bench::formatted(double(::number(line, 47, 7)) / 10000.0, 4, true, true));
        p.text(287, top + 2, 8, false, field(line, 54, 13));
        for (const Column& c : kColumns)
            p.box(c.from, top, c.to, top + 17, 1);
        p.y = top + 17 + (offer ? 10 : 0);
        lastGroup = group;
        if (p.y >= 600) {
            pdf.newPage();
            header();
        }
    }

    // The groups into indice, then its rows read back for the index, each group code once.
    bench::exec(h, "BEGIN");
    {
        bench::Stmt add(h, "INSERT INTO indice (gruppo, sottogruppo, descrizione, descrizioneb, pagine) VALUES (?, ?, ?, ?, ?)");
        for (const Group& g : groups) {
            const QByteArray name = g.name.toUtf8(), subName = g.subName.toUtf8();
            add.bind(1, sqlite3_int64(g.code)).bind(2, sqlite3_int64(g.sub)).bind(3, name).bind(4, subName).bind(5, g.page).run();
        }
    }
    bench::exec(h, "COMMIT");
    bench::Stmt index(h, "SELECT gruppo, descrizione, pagine FROM indice ORDER BY rowid");
    bool first = true, opened = false;
    qint64 last = 0;
    double top = 0;
    const auto indexPage = [&] {
        pdf.newPage();
        p.band();
        p.text(7, 15, 10, false, QStringLiteral("Listino: ") + title);
        p.text(125, 15, 14, true, QStringLiteral("INIDICE DEI GRUPPI E SOTTOGRUPPI"));
        p.y = 15;
        p.print(400, 10, true, QStringLiteral("."));
        p.print(0, 10, true, QString());
        top = p.y + 20;
    };
    while (index.row()) {
        const qint64 g = index.int64(0);
        if (!first && g == last)
            continue;
        first = false;
        last = g;
        if (!opened || p.y >= 600) {
            indexPage();
            opened = true;
        }
        p.text(10, top, 10, true, QStringLiteral("Gruppo  ") + QString::number(g) + QLatin1Char(' ') + QString::fromUtf8(index.text(1), index.bytes(1)));
        p.text(370, top, 10, true, QStringLiteral("Pag."));
        p.y = top;
        p.print(400, 10, true, QString::number(index.int64(2)));
        top += 20;
    }
    pdf.finish();
    if (drawn)
        *drawn = pdf.drawn;
    return printed;
}

}  // namespace

int main(int argc, char** argv) {
    bench::headless();
    QGuiApplication app(argc, argv);
    lines = bench::sizeArgument(argc, argv, lines);
    bench::Root root;
    QSqlDatabase db = root.database();
    if (!db.isOpen())
        return 1;
    {
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << record(i);
        if (!codec::writeLines(drive::realPath(catalogo::fileListino()), text).isEmpty())
            return 1;
    }
    const QString file = drive::realPath(catalogo::fileListino());
    sqlite3* h = bench::warm(root.databaseFile());

    // What the program draws, recorded once; its pages.
    M().num_pagina = 0;
    bench::Rows recorded;
    int pages = 0;
    catalogo::svuotoIndice(db);
    if (!bench::recordedPrint([&](printer::Printer& recorder) { catalogo::stampa(recorder, db, catalogo::fileListino(), QStringLiteral("1")); },
                              &recorded, &pages))
        return 1;

    const QString pdf = root.filePath(QStringLiteral("listino.pdf"));
    double best = 1e18, floorBest = 1e18, memory = 0;
    bench::Rows drawn;
    int floorPrinted = 0;
    for (int r = 0; r < 3; ++r) {
        printer::Printer p;
        p.setOutputPath(pdf);
        qint64 shown = 0, pagesShown = 0;
        // The window follows the writing of the pages as well, as the print from its window does.
        p.setProgress([&](qint64 done, qint64, const QString&) {
            pagesShown = done;
            return true;
        });
        catalogo::Esito e;
        bench::resetPeak();
        best = std::min(best, bench::timeMs([&] {
            M().num_pagina = 0;
            catalogo::svuotoIndice(db);
            e = catalogo::stampa(p, db, catalogo::fileListino(), QStringLiteral("1"), [&](qint64 done, qint64, const QString&) {
                shown = done;
                return true;
            });
        }));
        memory = std::max(memory, bench::peakMb());
        // The floor runs after the program has printed, under the allocator settings the printer leaves.
        floorBest = std::min(floorBest, bench::timeMs([&] {
            bench::exec(h, "DELETE FROM indice");
            floorPrinted = floorCatalogue(h, file, root.filePath(QStringLiteral("floor.pdf")), QStringLiteral("1"), nullptr);
        }));
        if (!e.ok || shown != floorPrinted || pagesShown != pages || !QFileInfo::exists(pdf)) {
            std::fprintf(stderr, "catalogue failed: %s (%lld rows, %lld pages)\n", qPrintable(e.errore), shown, pagesShown);
            return 1;
        }
    }
    // What the floor draws, folded once outside the clock.
    bench::exec(h, "DELETE FROM indice");
    floorCatalogue(h, file, root.filePath(QStringLiteral("floor.pdf")), QStringLiteral("1"), &drawn);
    if (!bench::sameRows(QStringLiteral("catalogue"), recorded, drawn))
        return 1;
    const QString what = QStringLiteral("catalogue of %1 lines to PDF (%2 pages)").arg(bench::thousands(lines)).arg(pages);
    bench::beside(what, best, floorBest);
    bench::memory(what, memory);
    database::closeAll();
    return 0;
}
