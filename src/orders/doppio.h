#pragma once
// The price-list picker over `doppio`, the view of one row per article and EAN code: its column lists,
// its searches, and the writer that appends the picked articles to the open order.
#include "orders/orderdocument.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace orders::doppio {

// The column lists of the grid: at load (Colli, Codice, Gruppo, Sottogruppo, Ean, Descrizione, UM,
// Imb, Prezzo, Iva, Fornitore, CEDI), after a tree click (Colli, Codice, ean, Descrizione, UM, Imb,
// Prezzo, Iva, Fornitore, Stato) and at the confirmation (every field of the view).
QString loadColumns();
QString treeColumns();
QString confirmColumns();

struct Query {
    QString campi;
    QString filtro;       // with "?" for the bound values
    QVariantList params;
    QString ordina;
    int layout = 1;
    QString sql() const { return campi + filtro + ordina; }
};

Query opening(const QString& tipges);
// From the code typed on (its leading number, halves to even).
Query byCode(const QString& campi, const QString& text, const QString& tipges);
// EAN codes holding the text; none for zeros alone (see imports::findsNoEan).
Query byEan(const QString& campi, const QString& text, const QString& tipges);
// Descriptions holding the text, narrowed by group, subgroup and supplier when given.
Query byDescription(const QString& campi, const QString& text, const QString& group, const QString& subgroup,
                    const QString& supplier, const QString& tipges);
// Suppliers holding the text, narrowed by group, subgroup and description when given.
Query bySupplier(const QString& campi, const QString& text, const QString& group, const QString& subgroup,
                 const QString& description, const QString& tipges);
// The rows of a group; of a subgroup of that name, in whatever group.
Query byGroup(const QString& group, const QString& tipges);
Query bySubgroup(const QString& subgroup, const QString& tipges);
// The picked rows that carry a real EAN code.
Query confirmation();

// Stores the packages typed for an article (empty text: none).
bool storeColli(QSqlDatabase db, qint64 codart, const QString& text, QString* error = nullptr);

struct Written {
    int lines = 0;
    QString error;
};
// Appends one line per picked article of the view to the order (its header written first when it has
// none: today, the outlet, state "I", no site), after its last line: packages, pieces = packages x
// pack size, list price, total = price x pieces. The picks are cleared. One transaction.
Written writePicked(QSqlDatabase db, const OrderKey& key, const OrderHeader& header);

}  // namespace orders::doppio
