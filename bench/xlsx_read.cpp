// Writes a 50,000-row order workbook with the workbook layer and times reading it back.
#include "platform/workbook.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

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
    std::printf("write %d rows: %lld ms\n", rows, static_cast<long long>(timer.restart()));

    auto back = workbook::Workbook::open(path);
    if (!back) {
        std::fprintf(stderr, "cannot reopen\n");
        return 1;
    }
    workbook::Sheet* r = back->sheet(QStringLiteral("foglio1"));
    double sum = 0;
    for (int row = 1; row <= r->lastRow(); ++row)
        sum += r->value(row, 7).toDouble() + r->value(row, 2).toDouble() * 0 + r->value(row, 3).toString().size();
    std::printf("read %d rows: %lld ms (check %.0f)\n", r->lastRow(), static_cast<long long>(timer.elapsed()), sum);
    return 0;
}
