#pragma once
// "Immissione Ordine": the article list beside the order editor; a quantity of packages per article,
// and "Confermi " appends one line per article to the editor's order.
#include "orders/articlelist.h"
#include "orders/orderdocument.h"
#include "platform/forms/forms.h"

class QLineEdit;
class QPushButton;
class QTableView;
namespace orders {
class ArticleGridModel;
class QuantityBox;
}

class art07 : public forms::Form {
    Q_OBJECT
public:
    art07();
    void Form_Load() override;
    void Form_Unload() override;

    void vedo();
    void chiaro();

    void codw_KeyPress();  // Enter
    void ricw_KeyPress();  // Enter
    void flex1_Click(const QModelIndex& index);
    void flex1_HeaderClick(int section);
    void quanw_Change();
    void Command1_Click();  // Confermi
    void Command2_Click();  // Uscita

    // The grid as the user sees it: row 1 is the first article, column 1 Colli ... 14 przoff.
    QString cella(int row, int col) const;
    int righe() const;
    // The order the lines go to: the one current when the window opened.
    const orders::OrderKey& destinazione() const { return target_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ordina_prezzo();
    void query(const orders::articlelist::Query& q);
    void restoreEditor();

    orders::articlelist::Query current_;
    orders::OrderKey target_;
    qint64 pickedArticle_ = 0;
    int pickedRow_ = 0;

    QTableView* flex1;
    orders::ArticleGridModel* model_;
    QLineEdit *quanw, *codw, *ricw, *deslisw;
    orders::QuantityBox* quantita_;
    QPushButton *Command1, *Command2;
};
