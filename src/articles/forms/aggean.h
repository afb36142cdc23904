#pragma once
// "Aggancio Codici Ean ": the EAN codes linked to one article, and their print as barcodes.
#include "platform/forms/forms.h"

class QLineEdit;
class QPushButton;
class QTableView;
class EanGridModel;

class aggean : public forms::Form {
    Q_OBJECT
public:
    aggean();
    void Form_Load() override;

    void Command1_Click();  // Stampa Ean
    void Command2_Click();  // Esci

private:
    QLineEdit* Text1;
    QTableView* DBGrid1;
    EanGridModel* Data1;
    QPushButton *Command1, *Command2;
};
