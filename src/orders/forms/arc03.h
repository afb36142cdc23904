#pragma once
// "Controllo ordini": the order files received from other outlets, waiting in "\sorvel\", and their
// deletion.
#include "platform/forms/forms.h"

class QListWidget;
class QPushButton;

class arc03 : public forms::Form {
    Q_OBJECT
public:
    arc03();
    void Form_Load() override;
    void Command1_Click();  // Elimina tutti
    void Command2_Click();  // Uscita
    // Lists the files again.
    void refresh();

private:
    QListWidget* File1;
    QPushButton *Command1, *Command2;
};
