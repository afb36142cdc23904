#pragma once
// "Aggiornamento Listini" launcher: starts the dial-up connection when asked, then hands over to the
// price-list update window.
#include "platform/forms/forms.h"

class QLabel;
class QPushButton;

class TrxLic : public forms::Form {
    Q_OBJECT
public:
    explicit TrxLic(QWidget* parent = nullptr);
    void Cmd_ric_Click();
    void Command2_Click();
    void Command1_Click();

private:
    QLabel* Label1;
    QLabel* Label4;
    QPushButton* Cmd_ric;
    QPushButton* Command2;
    QPushButton* Command1;
};
