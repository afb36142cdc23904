#pragma once
// The line writer of the editor's older entry grid: a row typed as article code, packages, EAN and
// line number is checked, completed from the article master and stored as an order line, or refused.
#include "orders/orderdocument.h"

#include <QSqlDatabase>
#include <QString>

namespace orders::dormant {

// The row being entered, as the grid holds it.
struct GridRow {
    QString codice;    // article code
    QString quantita;  // packages
    QString ean;       // EAN typed by the user
    QString bns;       // line number; empty for a new line
};

struct Checked {
    QString message;     // the message to show; empty when the row passed
    bool cancel = false; // the store is refused (a missing customer only warns)
    int bns = 0;         // the line number the row takes
    OrderLine line;      // the fields filled in, quantity included
};

inline const QString kNoCustomer = QStringLiteral("Attenzione !!    Occorre inserire il Cliente o Socio !!");
inline const QString kNoArticle = QStringLiteral("Attenzione !!    Articolo non trovato !!");

// Checks the row and fills its fields: customer (the text of the editor's customer box), article by
// code or else by the EAN typed, line number (the row's own, or one above the order's last), then
// description, EAN, quantity, pack size and VAT. Pieces = pack size x packages; total = price x
// pieces rounded to a whole number.
Checked check(QSqlDatabase db, const OrderKey& key, const GridRow& row, const QString& customer);

// Stores a row that passed: the line of its number is rewritten when the order has it, else added.
bool store(QSqlDatabase db, const OrderKey& key, const Checked& row, QString* error = nullptr);

}  // namespace orders::dormant
