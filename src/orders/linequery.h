#pragma once
// The order editor's line query: its column list, its four filters (a page from a line number, the
// whole order, the EAN and description searches) and their orders. Typed search texts travel as bound
// values; the texts kept in the program-wide pieces carry "?" where they go. LineRows reads a query's
// rows by their place in it, as the editor's grid shows them.
#include "orders/orderdocument.h"
#include "platform/database.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace orders {

// The column list of the editor's grid, the print and the export ("Colli" is `quantita`, "Pezzi" is
// `colli`; `iva` comes twice, the last column being the one the grid does not show).
QString lineColumns();

enum class LineView { Page, Whole, Ean, Description };

struct LineQuery {
    QString filtro;       // " WHERE ..." with "?" for each bound value
    QVariantList params;  // the bound values, in order
    QString ordina;       // " ORDER BY ..."
    OrderKey key;         // the order whose lines it selects
    LineView view = LineView::Whole;
    int from = 0;         // the page's first line number
    QString sql() const { return lineColumns() + filtro + ordina; }
};

// page: lines numbered from `from` on; search: the lines whose EAN (or description) sorts at or after
// the text, in that order.
LineQuery lineQuery(const OrderKey& key, LineView view, int from = 0, const QString& text = {});

// The rows of a line query by their place in it. The order's line numbers are read once, in their
// order: that says at once how many rows there are, and any run of rows is then sought by the line
// number of its first (a page statement from that line), so the last row or one in the middle costs what
// the first does. They are kept while the database stays as it was, so that a page from another line
// number ("Avanti", "Indietro") is cut from them rather than read again. A search reads once where each
// of its rows is stored, in its order, and then reads any run of them from there: it is sorted once
// rather than again for every page.
class LineRows {
public:
    // Reads where the query's rows are. False with the error (Italian), and no rows.
    bool setQuery(QSqlDatabase db, const LineQuery& q, QString* error = nullptr);
    void clear();
    int count() const { return count_; }
    // `n` rows from row `first` (0-based), each its values in the order of lineColumns(); a row deleted
    // since the query ran comes as no values. With names, the columns' names (also when no row is read).
    bool read(QSqlDatabase db, int first, int n, QList<QVariantList>* rows, QStringList* names = nullptr,
              QString* error = nullptr) const;
    // Row `row` was deleted: the rows after it move up one.
    void remove(int row);

private:
    qint64 place(int row) const { return found_[size_t(row)]; }

    // The order's line numbers in their order, and the state of the database they were read in.
    struct Lines {
        OrderKey key;
        qint64 changes = -1, version = -1;
        bool ascending = false;  // numbers that rise (or stay) from line to line: a page is a cut of them
        std::vector<qint64> bns;
    };

    OrderKey key_;
    Lines lines_;
    bool byLine_ = false;         // the rows are the lines of lines_ from from_ on, sought by number
    int from_ = 0;
    int count_ = 0;
    std::vector<qint64> found_;   // otherwise where each row of a search is stored (rowid), in its order
};

}  // namespace orders
