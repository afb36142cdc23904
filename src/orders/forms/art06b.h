#pragma once
// "Consultazione Listino": the price list beside a tree of its groups, four searches, a price sort,
// the article card, and a quantity for any article; "Conferma" turns the picked quantities into
// order lines (creo_off).
#include "orders/orderdocument.h"
#include "orders/picker.h"
#include "platform/forms/forms.h"

class QLineEdit;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
namespace orders {
class ArticleGridModel;
class QuantityBox;
}

class art06b : public forms::Form {
    Q_OBJECT
public:
    art06b();
    void Form_Load() override;
    void Form_Unload() override;

    void vedo();                       // the group tree
    void vedo_articoli(int layout);    // column widths of a layout
    void chiaro();                     // search boxes back to their resting colour
    void ordina_prezzo();
    void creo_off();

    void Command1_Click();  // Conferma
    void Cmdesc_Click();    // Uscita
    void TreeView1_NodeClick(QTreeWidgetItem* node);
    void codw_KeyPress();
    void gruw_KeyPress();
    void ricw_KeyPress();
    void forw_KeyPress();
    void flex1_Click(const QModelIndex& index);
    void flex1_DblClick(const QModelIndex& index);
    void quanw_Change();

    // The grid as the user sees it: row 1 is the first article, column 1 Codice ... 14 przoff.
    QString cella(int row, int col) const;
    int righe() const;
    // The order the picked lines go to (numero 0: a new order).
    const orders::OrderKey& destinazione() const { return target_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void query(const orders::picker::GridQuery& q);

    orders::OrderKey target_;
    orders::picker::GridQuery current_;
    qint64 pickedArticle_ = 0;  // the article of the last quantity click in this window
    int pickedRow_ = 0, pickedCol_ = 0;

    QTreeWidget* TreeView1;
    QLineEdit *deslisw, *Deslisw2, *ricw, *gruw, *forw, *codw, *quanw;
    orders::QuantityBox* quantita_;
    QTableView* flex1;
    orders::ArticleGridModel* model_;
    QPushButton *Command1, *Cmdesc;
};
