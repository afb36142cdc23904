#pragma once
// "Acquisizione Ordini da altri Punti Vendita": one order file received from another outlet becomes a
// new order of the chosen year, and the editor opens on it.
#include "platform/forms/forms.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

class arc04 : public forms::Form {
    Q_OBJECT
public:
    arc04();
    void Form_Load() override;
    void File1_Click(QListWidgetItem* item);
    void Command1_Click();  // OK: import
    void Command2_Click();  // Uscita
    void annow_Change();

private:
    void numbers();
    QListWidget* File1;
    QLineEdit *annow, *numulw, *numerow;
    QPushButton *Command1, *Command2;
    QProgressBar* ProgressBar1;
    QString chosen_;  // the file chosen in the list (logical path)
};
