#pragma once
// The order made from a promotion: a new order of the current year, dated today, with one line per
// promotion line that carries a quantity (`Sel` above 0) and whose article is in the article master, in
// line order. The ordered lines lose their quantity; a line whose article is missing keeps it and is
// named in the result. Everything in one transaction, through the order document.
#include "orders/orderdocument.h"
#include "promotions/promozione.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace promozioni {

// The order type of a promotion's kind ("L", "V"); empty for any other.
QString tipoOrdine(const QString& tipo);

struct OrdineCreato {
    orders::OrderKey key;  // invalid when no order was written
    int righe = 0;         // lines written
    // The lines not ordered because their article is not in the article master: "EAN descrizione".
    QStringList mancanti;
    QString errore;        // empty on success
};

// The promotion's key comes from the window, never from the current-order variables. dal and al are the
// sell-out dates written in the header (empty when not set); the header's outlet fields come from the
// settings. When not one selected line has its article, nothing is written.
OrdineCreato creaOrdine(QSqlDatabase db, const Chiave& promozione, const QDate& dal, const QDate& al);

}  // namespace promozioni
