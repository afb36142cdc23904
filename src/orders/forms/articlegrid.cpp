/*
 * Shared pieces of the article pickers. SearchBoxes colours the four search boxes on click and
 * focus loss, and fillGroupTree builds the group tree. ArticleGridModel lays typed texts over SQL
 * cells and derives bold and colour marks for each row from its mark columns. pickedPackages ties
 * a QuantityBox line to the clicked grid cell and to storage, and runGridQuery shows query errors.
 */
#include "orders/forms/articlegrid.h"

#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"

#include <QColor>
#include <QEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QFont>

namespace orders {

namespace {

// Null, and any text conv::val reads as 0, count as no mark, so an empty or "0" cell leaves the
// row unmarked.
bool nonZero(const QVariant& v) { return !v.isNull() && conv::val(v.toString()) != 0; }

}  // namespace

void SearchBoxes::chiaro() const {
    for (QLineEdit* e : {ricw, codw, gruw, forw})
        e->setStyleSheet(kLightYellow);
}

void SearchBoxes::event(QLineEdit* e, QEvent* event) const {
    if (event->type() == QEvent::MouseButtonPress) {
        chiaro();
        e->setStyleSheet(kYellow);
    } else if (event->type() == QEvent::FocusOut) {
        // Code and EAN boxes are cleared when left, with signals blocked so they do not turn
        // yellow; the code box goes back to light yellow and the EAN box to pink.
        if (e == codw || e == gruw) {
            e->blockSignals(true);
            e->clear();
            e->blockSignals(false);
            e->setStyleSheet(e == codw ? kLightYellow : kPink);
        } else {
            e->setStyleSheet(e->text().isEmpty() ? kPink : kYellow);
        }
    }
}

void fillGroupTree(QTreeWidget* tree, const QList<picker::Group>& groups) {
    tree->clear();
    for (const picker::Group& g : groups) {
        // The shown text and the UserRole data both hold the name; TreeView1_NodeClick reads the
        // data.
        auto* node = new QTreeWidgetItem(tree, QStringList{g.name});
        node->setData(0, Qt::UserRole, g.name);
        for (const QString& sub : g.subgroups) {
            auto* child = new QTreeWidgetItem(node, QStringList{sub});
            child->setData(0, Qt::UserRole, sub);
        }
    }
    tree->collapseAll();
}

grid::Figures articleFigures() {
    using conv::Figure;
    return {{"Prezzo", Figure::Price}, {"przoff", Figure::Price}, {"Imb", Figure::Quantity}, {"Imballo", Figure::Quantity},
            {"Colli", Figure::Quantity}, {"Ord", Figure::Quantity}};
}

// A second text for the same (row, col) replaces the first; dataChanged repaints just that cell.
void ArticleGridModel::setTyped(int row, int col, const QString& text) {
    typed_.insert(qMakePair(row, col), text);
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i);
}

QVariant ArticleGridModel::data(const QModelIndex& idx, int role) const {
    if (!idx.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // A typed text is used for both display and edit, so an editor opens with what was typed
        // rather than the stored value.
        const auto typed = typed_.constFind(qMakePair(idx.row(), idx.column()));
        if (typed != typed_.constEnd())
            return *typed;
        return grid::SqlModel::data(idx, role);
    }
    // Roles other than text, font and colour go to the base model unchanged.
    if (role != Qt::ForegroundRole && role != Qt::BackgroundRole && role != Qt::FontRole)
        return grid::SqlModel::data(idx, role);
    const int c = idx.column();
    const bool offer = marks_.offer >= 0 && nonZero(raw(index(idx.row(), marks_.offer)));
    const bool onOrder = marks_.ord >= 0 && nonZero(raw(index(idx.row(), marks_.ord)));
    // Blue takes precedence over red. E.g. for an article both on offer and on order, the
    // description is bold blue, while a separate ord column is bold red on yellow, since the
    // background check ignores blue.
    const bool blue = offer && (c == marks_.codice || c == marks_.descr || c == marks_.prezzo);
    const bool red = !blue && onOrder && (c == marks_.ord || c == marks_.descr);
    if (role == Qt::FontRole && (blue || red)) {
        QFont f;
        f.setBold(true);
        return f;
    }
    if (role == Qt::ForegroundRole && (blue || red))
        return blue ? QColor(0, 0, 255) : QColor(255, 0, 0);
    if (role == Qt::BackgroundRole && onOrder && c == marks_.ord)
        return QColor(255, 255, 0);
    return {};
}

// Each lambda calls target() when it runs, so it acts on the cell that target() returns at that
// moment.
QuantityBox::Line pickedPackages(ArticleGridModel* model, std::function<PickedCell()> target,
                                 std::function<bool(qint64 codart, const QString& text, QString* error)> store) {
    const auto db = [] { return database::open(M().percorso_dati); };
    const auto show = [model](const PickedCell& c, const QString& text) {
        if (c.row >= 0 && c.column >= 0)
            model->setTyped(c.row, c.column, text);
    };
    // No article is offered when its code is 0 or its row is -1.
    return {[target]() -> QVariant {
                const PickedCell c = target();
                return c.codart != 0 && c.row >= 0 ? QVariant(c.codart) : QVariant();
            },
            [target, db]() -> std::optional<QVariant> {
                QString err;
                // A missing value shows the reason and is returned empty.
                const std::optional<QVariant> colli = picker::pickedQuantity(db(), target().codart, &err);
                if (!colli)
                    dialogs::critical(err);
                return colli;
            },
            [target, show, store](std::optional<double> value, const QString& text) {
                const PickedCell c = target();
                show(c, text);
                QString err;
                // The text shows in the cell even when it did not parse; only a parsed value is
                // stored, and a failure with an empty reason shows nothing.
                if (value && !store(c.codart, text, &err) && !err.isEmpty())
                    dialogs::critical(err);
            },
            [target, db, show](const QVariant& colli) {
                const PickedCell c = target();
                show(c, articleFigures().text(QStringLiteral("Colli"), colli));
                QString err;
                if (!picker::storePicked(db(), c.codart, colli, &err))
                    dialogs::critical(err);
                return conv::display(colli, conv::Figure::Plain);
            }};
}

// On false the reason has been shown, and callers such as art09::run stop there.
bool runGridQuery(QSqlQueryModel* model, QSqlDatabase db, const QString& sql, const QVariantList& params) {
    QString error;
    if (grid::setBoundQuery(model, db, sql, params, &error))
        return true;
    dialogs::critical(error);
    return false;
}

}  // namespace orders
