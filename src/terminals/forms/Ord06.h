#pragma once
// "Ricezione Ordine ": starts the download program of the outlet's terminal, which brings the terminal's
// order file onto the disk; the import itself is the main window's "Acquisizione".
#include "platform/forms/forms.h"

class QLineEdit;
class QPushButton;

class Ord06 : public forms::Form {
    Q_OBJECT
public:
    explicit Ord06(QWidget* parent = nullptr);

    void Form_Load() override;
    void Command1_Click();
    void Command2_Click();

private:
    QLineEdit* terminalew;
    QPushButton* Command1;
    QPushButton* Command2;
};
