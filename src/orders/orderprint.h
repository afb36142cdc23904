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
// whole order in `bns` order; `variazioni` gives the rises.
printer::EndResult printOrder(printer::Printer& p, QSqlDatabase db, const OrderPrintInfo& info);

}  // namespace orders
