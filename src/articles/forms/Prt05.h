#pragma once
// "Stampa Variazioni Articoli": an article variation file printed as a fixed-column listing.
#include "platform/forms/forms.h"

class QLabel;
class QProgressBar;
class QPushButton;

class Prt05 : public forms::Form {
    Q_OBJECT
public:
    Prt05();
    void Form_Load() override;

    void Command1_Click();  // Stampa
    void Command2_Click();  // Annulla

    // Real path of the file the window prints (chosen when it loads).
    QString file() const { return file_; }

private:
    QLabel* Label3;
    QProgressBar* ProgressBar1;
    QPushButton *Command1, *Command2;
    QString file_;
};
