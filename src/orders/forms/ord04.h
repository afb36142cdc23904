#pragma once
// "Cancella Ordini": deletes the orders of a year within a number range, and marks every order line
// as sent ("Sistema Ordini").
#include "platform/forms/forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

class ord04 : public forms::Form {
    Q_OBJECT
public:
    ord04();
    void Form_Load() override;

    void Command2_Click();  // Conferma Cancellazione Ordini
    void Command1_Click();  // Sistema Ordini
    void Command6_Click();  // Uscita

private:
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    QLineEdit *annow, *num1w, *num2w;
    QPushButton *Command1, *Command2, *Command6;
};
