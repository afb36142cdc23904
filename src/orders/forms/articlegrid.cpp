#include "orders/forms/articlegrid.h"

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

void ArticleGridModel::setTyped(int row, int col, const QString& text) {
    typed_.insert(qMakePair(row, col), text);
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i);
}

QVariant ArticleGridModel::data(const QModelIndex& idx, int role) const {
    if (!idx.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const auto typed = typed_.constFind(qMakePair(idx.row(), idx.column()));
        if (typed != typed_.constEnd())
            return *typed;
        return grid::SqlModel::data(idx, role);
    }
    if (role != Qt::ForegroundRole && role != Qt::BackgroundRole && role != Qt::FontRole)
        return grid::SqlModel::data(idx, role);
    const int c = idx.column();
    const bool offer = marks_.offer >= 0 && nonZero(raw(index(idx.row(), marks_.offer)));
    const bool onOrder = marks_.ord >= 0 && nonZero(raw(index(idx.row(), marks_.ord)));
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

bool runGridQuery(QSqlQueryModel* model, QSqlDatabase db, const QString& sql, const QVariantList& params) {
    QString error;
    if (grid::setBoundQuery(model, db, sql, params, &error))
        return true;
    dialogs::critical(error);
    return false;
}

}  // namespace orders
