// Times the price-list catalogue of a 20,000-line price list written to a PDF file, beside the floor of
// drawing the same texts and boxes straight onto a PDF writer.
#include "articles/catalogo.h"
#include "benchutil.h"
#include "platform/codec.h"
#include "platform/printer.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

constexpr int kLines = 20000;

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

}  // namespace

int main(int argc, char** argv) {
    bench::headless();
    QGuiApplication app(argc, argv);
    bench::Root root;
    QSqlDatabase db = root.database();
    if (!db.isOpen())
        return 1;
    QStringList lines;
    for (int i = 0; i < kLines; ++i)
        lines << record(i);
    const QString file = drive::realPath(catalogo::fileListino());
    if (!codec::writeLines(file, lines).isEmpty())
        return 1;

    const QString pdf = root.filePath(QStringLiteral("listino.pdf"));
    printer::Printer p;
    p.setOutputPath(pdf);
    QElapsedTimer t;
    t.start();
    qint64 shown = 0;
    qint64 pagesShown = 0;
    // The window follows the writing of the pages as well, as the print from its window does.
    p.setProgress([&](qint64 done, qint64, const QString&) {
        pagesShown = done;
        return true;
    });
    const catalogo::Esito e = catalogo::stampa(p, db, catalogo::fileListino(), QStringLiteral("1"),
                                               [&](qint64 done, qint64, const QString&) {
                                                   shown = done;
                                                   return true;
                                               });
    const double total = bench::elapsedMs(t);
    if (!e.ok || shown != kLines || !QFileInfo::exists(pdf)) {
        std::fprintf(stderr, "catalogue failed: %s\n", qPrintable(e.errore));
        return 1;
    }
    const int pages = p.lastDocument().pages;
    if (pagesShown != pages) {
        std::fprintf(stderr, "catalogue pages reported: %lld of %d\n", pagesShown, pages);
        return 1;
    }
    {
        printer::Printer r;
        r.setMode(printer::Printer::Mode::Recording);
        bench::figure("catalogue pages built without drawing",
                      bench::timeMs([&] { catalogo::stampa(r, db, catalogo::fileListino(), QStringLiteral("1")); }));
    }
    const qsizetype ops = p.lastDocument().ops.size();

    // Floor: the same number of texts and boxes drawn straight onto a PDF writer, a page at a time.
    const QString floorPdf = root.filePath(QStringLiteral("floor.pdf"));
    t.restart();
    {
        QPdfWriter w(floorPdf);
        w.setResolution(1440);
        w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
        QPainter painter(&w);
        QFont f(QStringLiteral("Liberation Serif"));
        f.setPixelSize(200);
        painter.setFont(f);
        const int perPage = int(ops / pages);
        int drawn = 0;
        for (int pg = 0; pg < pages; ++pg) {
            if (pg > 0)
                w.newPage();
            for (int i = 0; i < perPage; ++i, ++drawn) {
                const double y = 400 + (i / 20) * 300;
                if (i % 2 == 0)
                    painter.drawText(QPointF(200 + (i % 20) * 500, y), lines[drawn % kLines].mid(9, 30));
                else
                    painter.drawRect(QRectF(200 + (i % 20) * 500, y, 400, 300));
            }
        }
    }
    const double floor = bench::elapsedMs(t);
    bench::figure(QStringLiteral("catalogue of %1 lines to PDF (%2 pages)").arg(kLines).arg(pages), total);
    bench::figure("catalogue PDF drawing floor", floor);
    bench::ratio("catalogue", total, floor);
    return 0;
}
