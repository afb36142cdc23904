#pragma once
// "Sfoglia risorse": a file browser that leaves the chosen path in scelta_file.
#include "platform/forms/forms.h"

class FileLists;
class QLabel;
class QLineEdit;
class QPushButton;

class back02 : public forms::Form {
    Q_OBJECT
public:
    back02();
    void Form_Load() override;

    void Cmdok_Click();
    void Command2_Click();

private:
    QLabel* Label1;
    QLineEdit* Text1;
    FileLists* lists;
    QPushButton *Cmdok, *Command2;
};
