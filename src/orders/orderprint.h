#pragma once
// The order print: a fixed-pitch report of every line of an order in line-number order, a page header
// repeated after every 65 lines, the re-priced articles in bold with their rise, and the totals.
#include "orders/orderdocument.h"
#include "platform/printer.h"

#include <QDate>
#include <QString>

namespace orders {

struct OrderPrintInfo {
    OrderKey key;
    QDate dataOr;          // the order's own date, printed after "del"
    int32_t codCliente = 0;
    QString descCliente;   // printed in 35 positions
    QString descSede;      // printed in 35 positions
    QDate today;           // "Richiesta il"; invalid: today
};

inline constexpr int kLinesPerPage = 65;

// The detail line of one order line (117 characters without a rise text). Packages and pieces show as
// the editor shows them, a fraction as stored ("2,5"), zero blank. Amounts are never cut: a figure wider
// than its column pushes the rest of the line to the right.
QString orderPrintLine(const QVariant& articoli, const QString& descrizione, const QString& ean, const QVariant& imballo,
                       const QString& unitam, double colli, double pezzi, double prezzo, const QString& rise,
                       double totale, const QVariant& iva);

// The column heading of the detail lines.
QString orderPrintHeading();

// Prints the order on the printer and ends the document. The lines are read from the database, the
// whole order in `bns` order; `variazioni` gives the rises. Every figure is whole on the page: a figure
// column is as wide as the widest figure of the order (the heading's words move with it), the lines and
// their heading are printed at the largest size up to 8 at which the longest of them fits the page's
// width, a header line likewise up to its own size, and totals too wide for one line take a line each.
printer::EndResult printOrder(printer::Printer& p, QSqlDatabase db, const OrderPrintInfo& info);

}  // namespace orders
