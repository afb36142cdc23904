#pragma once
// An order line filled from an article of the master: code, description, unit, pack size, list price
// and VAT, as every writer that starts from a looked-up article takes them.
#include "import/articles.h"
#include "orders/orderdocument.h"

namespace orders {

// The line is dated today, or with the day given (a bulk writer reads the day once, not for every line).
OrderLine lineOfArticle(const imports::Article& a, const QDate& today = {});

// The line of a code whose article is missing: "Articolo non Trovato !!!!!!!", unit
// "00", pack, price, VAT, pieces and total 0, under article 999999 or the code the caller keeps.
inline const QString kNotFound = QStringLiteral("Articolo non Trovato !!!!!!!");
inline constexpr int kNotFoundCode = 999999;
OrderLine notFoundLine(qint64 articoli = kNotFoundCode);

}  // namespace orders
