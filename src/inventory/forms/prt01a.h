#pragma once
// "Stampanti": prints the inventory count of the year and month typed, then closes.
#include "platform/forms/forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

class prt01a : public forms::Form {
    Q_OBJECT
public:
    explicit prt01a(QWidget* parent = nullptr);

    void Form_Load() override;
    void Command1_Click();

private:
    QLineEdit* annow;
    QLineEdit* mesew;
    QPushButton* Command1;
    QLabel* Label1;
};
