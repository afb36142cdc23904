// Writes a 50,000-row order workbook with the workbook layer and times reading it back.
#include "benchutil.h"
#include "platform/workbook.h"

int main()
{
    constexpr int rows = 50000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grande.xlsx"));

    QElapsedTimer timer;
    timer.start();
    auto wb = workbook::Workbook::create();
    workbook::Sheet* s = wb->sheet(QStringLiteral("Foglio1"));
    for (int r = 1; r <= rows; ++r) {
        s->setValue(r, 1, 100000 + r);
        s->setValue(r, 2, 8000000000000.0 + r);
        s->setValue(r, 3, QStringLiteral("ARTICOLO DI PROVA %1").arg(r));
        s->setValue(r, 4, QStringLiteral("PZ"));
        s->setValue(r, 5, 12);
        s->setValue(r, 6, 1.25 + r % 100);
        s->setValue(r, 7, r % 7);
        s->setValue(r, 8, 22);
    }
    const QString error = wb->saveAs(path);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    bench::figure(QStringLiteral("write %1 rows").arg(rows), bench::elapsedMs(timer));
    timer.restart();

    auto back = workbook::Workbook::open(path);
    if (!back) {
        std::fprintf(stderr, "cannot reopen\n");
        return 1;
    }
    workbook::Sheet* r = back->sheet(QStringLiteral("foglio1"));
    double sum = 0;
    for (int row = 1; row <= r->lastRow(); ++row)
        sum += r->value(row, 7).toDouble() + r->value(row, 2).toDouble() * 0 + r->value(row, 3).toString().size();
    bench::figure(QStringLiteral("read %1 rows").arg(r->lastRow()), bench::elapsedMs(timer));
    std::fflush(stdout);
    std::fprintf(stderr, "(check %.0f)\n", sum);
    return 0;
}
