#include "orders/articleline.h"

#include <QDate>

namespace orders {

OrderLine lineOfArticle(const imports::Article& a) {
    OrderLine l;
    l.bdator = QDate::currentDate();
    l.articoli = a.codart;
    l.descrizione = a.desart;
    l.unitam = a.umart;
    // Pack size and VAT as stored: the line keeps the article's own figures.
    l.imballo = a.row.value(QStringLiteral("imbart"));
    l.prezzo = a.przart.toDouble();
    l.iva = a.row.value(QStringLiteral("ivart"));
    return l;
}

}  // namespace orders
