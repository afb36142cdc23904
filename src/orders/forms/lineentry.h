#pragma once
// What the order editor asks of the quick line entry (Ord01, Ord01b) when a line of its grid is to be
// written again. The editor reaches the entry window through the forms registry and this interface, so
// the entry, which writes into the editor's order, is the only one of the two that knows the other.
#include "orders/orderdocument.h"

namespace orders {

class LineEntry {
public:
    virtual ~LineEntry() = default;
    // The line as the editor's order holds it: the boxes show it, and the next write rewrites it, once.
    virtual void rigaScelta(const StoredLine& riga) = 0;
};

}  // namespace orders
