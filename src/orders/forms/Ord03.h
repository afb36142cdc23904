#pragma once
// "Ricerca Ordini": the orders of the current year by state; starts a new order, opens a chosen one in
// the order editor and puts a cancelled or transmitted order back to be transmitted.
#include "orders/orderdocument.h"
#include "platform/forms/forms.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QSqlQueryModel;
class QTableView;

class Ord03 : public forms::Form {
    Q_OBJECT
public:
    Ord03();
    void Form_Load() override;
    void vedo();

    void Option1_Click();
    void Option3_Click();
    void Option4_Click();
    void Option5_Click();
    void flex1_Click();
    void flex1_DblClick();
    void Command2_Click();  // Nuovo
    void Command3_Click();  // Uscita
    void Command4_Click();  // Visulaizza/Modifica
    void Command5_Click();  // Riattivazione Ordine

    // The order chosen in the list (invalid before a choice).
    const orders::OrderKey& scelto() const { return chosen_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void filter(const QString& state);
    bool choose(bool enableReactivation);
    void open();

    int32_t anno_ = 0;
    QString loadedLast_;  // the highest number as read at load, to tell a number the user typed
    orders::OrderKey chosen_;
    QLineEdit* Text4;
    QRadioButton *Option1, *Option3, *Option4, *Option5;
    QPushButton *Command2, *Command3, *Command4, *Command5;
    QTableView* flex1;
    QSqlQueryModel* model_;
};
