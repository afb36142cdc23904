#include "orders/articleline.h"

#include <QDate>

namespace orders {

OrderLine lineOfArticle(const imports::Article& a, const QDate& today) {
    OrderLine l;
    l.bdator = today.isValid() ? today : QDate::currentDate();
    l.articoli = a.codart;
    l.descrizione = a.desart;
    l.unitam = a.umart;
    // Pack size and VAT as stored: the line keeps the article's own figures.
    l.imballo = a.row.value(QStringLiteral("imbart"));
    l.prezzo = a.przart.toDouble();
    l.iva = a.row.value(QStringLiteral("ivart"));
    return l;
}

OrderLine notFoundLine(qint64 articoli) {
    OrderLine l;
    l.articoli = articoli;
    l.descrizione = kNotFound;
    l.unitam = QStringLiteral("00");
    l.imballo = 0;
    l.prezzo = 0;
    l.iva = 0;
    l.colli = 0;
    l.totrig = 0;
    return l;
}

}  // namespace orders
