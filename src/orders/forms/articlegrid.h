#pragma once
// The article grids of the price-list pickers and the article list: rows read as the view scrolls,
// numbers shown as money, prices and quantities, the marks of articles on order (red on yellow) and on offer
// (blue), and quantities typed in the window shown over their cells.
#include "orders/forms/quantitybox.h"
#include "orders/picker.h"
#include "platform/forms/grid.h"

#include <QHash>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QVariantList>

#include <functional>

class QEvent;
class QLineEdit;
class QTreeWidget;

namespace orders {
// The search boxes' colours: at rest, in use, and emptied by a tree click or left empty.
inline const QString kLightYellow = QStringLiteral("background-color: rgb(255, 255, 192);");
inline const QString kYellow = QStringLiteral("background-color: rgb(255, 255, 0);");
inline const QString kPink = QStringLiteral("background-color: rgb(255, 192, 255);");

// The four search boxes of the price-list pickers (description, EAN, supplier, code).
struct SearchBoxes {
    QLineEdit* ricw;
    QLineEdit* gruw;
    QLineEdit* forw;
    QLineEdit* codw;
    // Every box back to its resting light yellow.
    void chiaro() const;
    // A click turns the box yellow (the others back to rest); leaving it clears the code and EAN boxes
    // and marks an empty description or supplier box pink.
    void event(QLineEdit* box, QEvent* event) const;
};
// One node per group, holding one per subgroup, all collapsed; each node's name in its data.
void fillGroupTree(QTreeWidget* tree, const QList<picker::Group>& groups);

// Model columns (0-based) the marks use; -1 when the grid has none.
struct GridMarks {
    int codice = -1;
    int descr = -1;
    int prezzo = -1;
    int ord = -1;    // packages on unsent lines: red on yellow when not 0
    int offer = -1;  // offer mark or price: blue code, description and price when not 0
};

// The article grids' columns as the user reads them: prices and packages.
grid::Figures articleFigures();

class ArticleGridModel : public grid::SqlModel {
public:
    explicit ArticleGridModel(GridMarks marks, QObject* parent = nullptr)
        : grid::SqlModel(articleFigures(), parent), marks_(marks) {}

    void setTyped(int row, int col, const QString& text);
    bool hasTyped(int row, int col) const { return typed_.contains(qMakePair(row, col)); }
    void clearTyped() { typed_.clear(); }

    QVariant data(const QModelIndex& idx, int role) const override;

private:
    GridMarks marks_;
    QHash<QPair<int, int>, QString> typed_;
};

// The cell of the last quantity click in an article grid (model row and column) and its article; codart
// 0 when there is none.
struct PickedCell {
    qint64 codart = 0;
    int row = -1;
    int column = -1;
};
// The quantity box of an article grid over the packages picked for its articles (`Colli`): the typed text
// shows in the clicked cell, store() keeps a quantity typed (false with the reason in error, empty when
// it kept nothing), and a refused entry puts back the packages the article had.
QuantityBox::Line pickedPackages(ArticleGridModel* model, std::function<PickedCell()> target,
                                 std::function<bool(qint64 codart, const QString& text, QString* error)> store);

// Runs the SELECT with bound values into the model. False, with the engine's reason shown, on failure.
bool runGridQuery(QSqlQueryModel* model, QSqlDatabase db, const QString& sql, const QVariantList& params);

}  // namespace orders
