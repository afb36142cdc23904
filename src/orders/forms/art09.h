#pragma once
// "Consultazione Listino" over the article-and-EAN view: a group tree, four searches, the quantity
// typed straight into the grid's Colli column, and "Conferma Ordine" appending the picked articles to
// the open order.
#include "orders/doppio.h"
#include "platform/forms/forms.h"

class QLineEdit;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class DoppioModel;

class art09 : public forms::Form {
    Q_OBJECT
public:
    art09();
    void Form_Load() override;
    void Form_Unload() override;

    void vedo();                     // the group tree
    void vedo_articoli(int layout);  // the grid's column layout
    void chiaro();
    void creo_ord();

    void codw_KeyPress();
    void gruw_KeyPress();
    void ricw_KeyPress();
    void forw_KeyPress();
    void TreeView1_NodeClick(QTreeWidgetItem* node);
    void DBGrid1_MouseDown(int row, bool recordSelector);
    void Command2_Click();  // Conferma Ordine
    void Cmdesc_Click();    // Uscita

    // The grid as the user sees it: row 1 is the first row, column 0 Colli, 1 Codice, ...
    QString cella(int row, int col) const;
    int righe() const;
    // Types a quantity into the Colli cell of a row, as the user does in the grid.
    bool scriviColli(int row, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run(const orders::doppio::Query& q);

    orders::doppio::Query current_;
    QTreeWidget* TreeView1;
    QTableView* DBGrid1;
    DoppioModel* model_;
    QLineEdit *codw, *gruw, *ricw, *forw, *deslisw, *Deslisw2;
    QPushButton *Command2, *Cmdesc;
};
