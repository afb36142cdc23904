#pragma once
// Handing an order to the order editor: its rows are already written; the current-order variables name
// it and the editor is shown on it.
#include "orders/orderdocument.h"

namespace orders {

// Sets the current order (setCurrentOrder) and shows the editor `ord02`. With reload the editor is
// unloaded first, so an editor already open loads the order afresh instead of only coming to the front.
void handOver(const OrderKey& key, const QDate& date = {}, bool reload = true);

}  // namespace orders
