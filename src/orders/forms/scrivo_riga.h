#pragma once
// The editor's line writer for its older entry grid: checks and completes the row the grid is about to
// store; cancel (true = -1) stops the store.
#include "orders/dormantline.h"

#include <cstdint>

namespace orders {

// Shows the failing check's message (a plain box), sets cancel when the row must not be stored, and
// otherwise stores the row in the current order (anno_ord, numero_ord), setting riga_ord to its number.
void scrivo_riga(const dormant::GridRow& row, const QString& customer, int16_t& cancel);

}  // namespace orders
