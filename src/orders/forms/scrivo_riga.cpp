/*
 * Checks a grid row of the current order (M().anno_ord, numero_ord) through dormant::check, and
 * stores it with dormant::store when the check gives no message.
 */
#include "orders/forms/scrivo_riga.h"

#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/dialogs.h"

namespace orders {

void scrivo_riga(const dormant::GridRow& row, const QString& customer, int16_t& cancel) {
    auto& m = M();
    QSqlDatabase db = database::open(m.percorso_dati);
    const OrderKey key{m.anno_ord, m.numero_ord};
    const dormant::Checked c = dormant::check(db, key, row, customer);
    // riga_ord takes the checked line number before the outcome is known, so it is set even when
    // the row is refused.
    m.riga_ord = int16_t(c.bns);
    if (!c.message.isEmpty()) {
        dialogs::msgBox(c.message);
        if (c.cancel)
            cancel = -1;
        return;
    }
    QString error;
    if (!dormant::store(db, key, c, &error)) {
        dialogs::critical(error);
        cancel = -1;
    }
}

}  // namespace orders
