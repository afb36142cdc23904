#pragma once
// An order line filled from an article of the master: code, description, unit, pack size, list price
// and VAT, as every writer that starts from a looked-up article takes them.
#include "import/articles.h"
#include "orders/orderdocument.h"

namespace orders {

OrderLine lineOfArticle(const imports::Article& a);

}  // namespace orders
