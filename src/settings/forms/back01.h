#pragma once
// "Creazione copia di Backup": copies the database to a file the user types or picks.
#include "platform/forms/forms.h"

class FileLists;
class QLabel;
class QLineEdit;
class QPushButton;

class back01 : public forms::Form {
    Q_OBJECT
public:
    back01();
    void Form_Load() override;

    void Cmdok_Click();
    void Command1_Click();
    void Command2_Click();

private:
    QPushButton *Cmdok, *Command1, *Command2;
    QLabel* Label1;
    QLineEdit* Text1;
    FileLists* lists;
};
