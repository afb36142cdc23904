#pragma once
// "Ricezione Inventario": starts the program that downloads an inventory count from the outlet's
// terminal onto the disk, where the inventory imports read it.
#include "platform/forms/forms.h"

class QPushButton;

class Ord07 : public forms::Form {
    Q_OBJECT
public:
    explicit Ord07(QWidget* parent = nullptr);

    void Command1_Click();
    void Command2_Click();

private:
    QPushButton* Command1;
    QPushButton* Command2;
};
