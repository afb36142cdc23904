#pragma once
// The article list from which lines are appended to the order open in the editor: the warehouse
// articles, searched by EAN or description, sorted by price, a quantity of packages per article kept in
// the article's own `Colli`, and the lines written at the delivery site's markup unless an offer price
// applies.
#include "orders/orderdocument.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace orders::articlelist {

// Colli, Ord, Codice, Descrizione, UnitaM, Imballo, Prezzo, Iva, Gruppo, Ean, Fornitore, marchio, Off,
// przoff.
QString columns();

struct Query {
    QString filtro;       // " WHERE ..." with "?" for the bound values
    QVariantList params;
    QString ordina;
    QString sql() const { return columns() + filtro + ordina; }
};

// The management type's articles, those carrying a picked quantity first.
Query opening(const QString& tipges);
// The article of the first EAN holding the digits typed (whatever its management type); codart 0
// when none holds them, or they are zeros alone (then the list is empty).
Query eanSearch(QSqlDatabase db, const QString& text, qint64* codart);
// Descriptions holding the text, or every article of the type for an empty text.
Query descriptionSearch(const QString& text, const QString& tipges);
// The same filter by price, "ASC " or "DESC".
Query byPrice(Query q, const QString& verso);

// A typed quantity kept for an article: above 0 it is stored, 0 clears the pick; anything that is no
// quantity by picker::readQuantity is refused (false, nothing stored).
bool storeQuantity(QSqlDatabase db, qint64 codart, const QString& text, QString* error = nullptr);

struct Picked {
    qint64 codart = 0;
    QString descrizione;
    QString marchio;
};
// The articles with a quantity above 0, in description order (the order their lines are written in).
QList<Picked> picked(QSqlDatabase db);

struct Written {
    int lines = 0;
    int lastLine = 0;  // the number of the last line written (the order's last line when none was)
    QString error;     // empty on success; nothing written otherwise
};
// Appends one line per picked article to the order, after its last line, priced at list price plus
// markup percent, or at the offer price when above 0 without markup; pieces = packages x pack size,
// total = price x pieces. The picks are cleared. One transaction.
Written writePicked(QSqlDatabase db, const OrderKey& key, int markup);

}  // namespace orders::articlelist
