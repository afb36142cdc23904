#pragma once
// The order editor's line query: its column list, its four filters (a page from a line number, the
// whole order, the EAN and description searches) and their orders. Typed search texts travel as bound
// values; the texts kept in the program-wide pieces carry "?" where they go.
#include "orders/orderdocument.h"

#include <QString>
#include <QVariantList>

namespace orders {

// The column list of the editor's grid, the print and the export ("Colli" is `quantita`, "Pezzi" is
// `colli`; `iva` comes twice, the last column being the one the grid does not show).
QString lineColumns();

enum class LineView { Page, Whole, Ean, Description };

struct LineQuery {
    QString filtro;       // " WHERE ..." with "?" for each bound value
    QVariantList params;  // the bound values, in order
    QString ordina;       // " ORDER BY ..."
    QString sql() const { return lineColumns() + filtro + ordina; }
};

// page: lines numbered from `from` on; search: the lines whose EAN (or description) sorts at or after
// the text, in that order.
LineQuery lineQuery(const OrderKey& key, LineView view, int from = 0, const QString& text = {});

}  // namespace orders
