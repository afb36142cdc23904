#pragma once
// What the order editor asks of the quick line entry (Ord01, Ord01b) when a line of its grid is to be
// written again. The editor reaches the entry window through the forms registry and this interface, so
// the entry, which writes into the editor's order, is the only one of the two that knows the other.
namespace orders {

class LineEntry {
public:
    virtual ~LineEntry() = default;
    // The next write rewrites this line of the editor's order, once.
    virtual void rigaScelta(int bns) = 0;
};

}  // namespace orders
