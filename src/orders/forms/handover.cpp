/*
 * Makes the given order current and shows the editor on it, unloading it first when reload is set.
 */
#include "orders/forms/handover.h"

#include "platform/forms/forms.h"

namespace orders {

void handOver(const OrderKey& key, const QDate& date, bool reload) {
    setCurrentOrder(key, date);
    if (reload)
        forms::unload(QStringLiteral("ord02"));
    forms::show(QStringLiteral("ord02"));
}

}  // namespace orders
