#pragma once
// "Ricerca articoli": an article code typed or picked from the descriptions opens the article card.
#include "platform/forms/forms.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;

class art01 : public forms::Form {
    Q_OBJECT
public:
    art01();
    void Form_Load() override;

    void DBCombo1_Click(int row);
    void Command1_Click();  // OK
    void Command2_Click();  // Annulla

private:
    QLineEdit* Text1;
    QComboBox* DBCombo1;
    QSqlQueryModel* Data1;
    QPushButton *Command1, *Command2;
};
