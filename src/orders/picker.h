#pragma once
// The price-list picker's data: the article grid's query and its searches, the tree of groups, the
// on-order quantities shown beside each article, the quantities picked (kept in the article's own
// `Colli`, so they outlive the window) and the order written from them.
#include "orders/orderdocument.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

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

// The article of an EAN typed as a number (zero-filled to 13 digits); 0 when `codean` has none.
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

// Whether a typed quantity is a number as the user's settings write numbers (a decimal comma, or a
// point) and one a line can hold (finite, at most kQuantitaMassima packages); the value stored is its
// leading number read with a point as the decimal mark.
bool isQuantity(const QString& text);
// Stores the quantity picked for an article.
bool storePicked(QSqlDatabase db, qint64 codart, double quantity, QString* error = nullptr);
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
