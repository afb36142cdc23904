#pragma once
// The price-list picker's data: the article grid's query and its searches, the tree of groups, the
// on-order quantities shown beside each article, the quantities picked (kept in the article's own
// `Colli`, so they outlive the window) and the order written from them.
#include "orders/orderdocument.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace orders::picker {

// A typed text searched anywhere in a field, as the value bound to kLike: LIKE's own wildcards in it
// are taken literally.
QString containing(const QString& text);
inline const QString kLike = QStringLiteral(" like ? escape '\\'");

// The grid's columns: Codice, Descrizione, Ean, Gruppo, Sottogruppo, UM, Imb, Prezzo, Iva, Fornitore,
// Colli, Ord, off, przoff.
QString articleColumns();

struct GridQuery {
    QString filtro;       // " WHERE ..." with "?" for the bound values
    QVariantList params;
    QString ordina;
    int layout = 1;       // column layout of the grid (1: normal, 2: after a group, 3: by supplier)
    QString sql() const { return articleColumns() + filtro + ordina; }
};

// Every article of the management type, by description.
GridQuery openingQuery(const QString& tipges);
// From the code typed upwards, by code.
GridQuery codeQuery(const QString& text, const QString& tipges);
// One article, whatever its management type.
GridQuery articleQuery(qint64 codart);
// Descriptions containing the text (and suppliers containing the supplier box's text, when it has
// one); an empty text lists every article of every management type.
GridQuery descriptionQuery(const QString& text, const QString& supplier, const QString& tipges);
// Suppliers containing the text, narrowed by the group, subgroup and description boxes when they
// hold text.
GridQuery supplierQuery(const QString& text, const QString& group, const QString& subgroup, const QString& description,
                        const QString& tipges);
// The articles of a group (and of one of its subgroups when given).
GridQuery groupQuery(const QString& group, const QString& subgroup, const QString& tipges);
// The same filter sorted by price ("ASC " or "DESC").
GridQuery priceOrder(GridQuery q, const QString& verso);

// The article of an EAN typed as a number (zero-filled to 13 digits); 0 when `codean` has none, and for
// 0000000000000, which is no EAN whatever `codean` holds.
qint64 articleOfEan(QSqlDatabase db, const QString& text, QString* ean13 = nullptr);

struct Group {
    QString name;
    QStringList subgroups;
};
// The groups of the management type and their subgroups, in name order; overEan: only the articles
// that have an EAN code (the rows of the article-and-EAN view).
QList<Group> groupTree(QSqlDatabase db, const QString& tipges, bool overEan = false);

// Rebuilds `quantiuo` of every article from the order lines not yet sent (an article on several such
// lines shows the quantity of the last one read, the highest rowid); with a year, only the lines of that
// order year count. One transaction, which writes only the figures that change.
bool rebuildOnOrder(QSqlDatabase db, QString* error = nullptr, int year = 0);

// The price list's part of the window title: description, start and end of validity (empty when the
// price list has no row).
struct PriceList {
    QString description, from, to;
};
PriceList priceList(QSqlDatabase db, const QString& codlis);

// A quantity as it is typed into a box, a key at a time: digits with at most one decimal mark (a comma
// or a point), at most three decimals and at most kQuantitaMassima, without sign, grouping or exponent.
// Start is a box still empty or holding the mark alone, which more typing can make a quantity; Refused
// is a text no further typing can ("abc", "-2", "1e3", "1,2345", "10000000").
struct TypedQuantity {
    enum State { Quantity, Start, Refused } state = Start;
    double value = 0;  // the quantity; 0 for Start and Refused
};
TypedQuantity readQuantity(const QString& text);
// Whether the text is a whole quantity by readQuantity.
bool isQuantity(const QString& text);
// What every box that takes a quantity says of a text it refuses (%1: the text typed).
inline const QString kQuantitaNonValida = QStringLiteral(
    "ATTENZIONE !!! La quantità \"%1\" non è valida: scrivere un numero da 0 a 9.999.999, con al più tre decimali.");
// The packages picked for an article (Null for none); nullopt, with the reason, when it cannot be read.
std::optional<QVariant> pickedQuantity(QSqlDatabase db, qint64 codart, QString* error = nullptr);
// Stores the packages picked for an article (Null: none).
bool storePicked(QSqlDatabase db, qint64 codart, const QVariant& quantity, QString* error = nullptr);
// How many articles carry a picked quantity.
int pickedCount(QSqlDatabase db);

// The order written from the picked quantities. key: the open order to append to, or numero 0 for a
// new order of the current year (header from the given values). Every article with `Colli` above 0
// becomes a line (in description order; price `przoff` when above 0, else `przart`; `colli` =
// packages x `imbart`; `totrig` = price x pieces) and its `Colli` is emptied, all in one transaction.
struct PickedResult {
    OrderKey key;
    int lines = 0;
    QString error;  // empty on success
};
PickedResult createFromPicked(QSqlDatabase db, const OrderKey& key, const OrderHeader& header);

}  // namespace orders::picker
