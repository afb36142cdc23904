#pragma once
// The Telxon import, opened from the "Ordini" menu: a frame of its own, with no last-order mode, no append
// and no print. "Crea Ordine" turns the Telxon data file into a new order, each line priced from the
// promotions, and hands it to the editor; "Primo libero" proposes the year's first free number again.
#include "platform/forms/forms.h"

class QLineEdit;
class QProgressBar;
class QPushButton;

class Trxtelex : public forms::Form {
    Q_OBJECT
public:
    explicit Trxtelex(QWidget* parent = nullptr);

    void Form_Load() override;
    void Command1_Click();
    void Command2_Click();
    void Command5_Click();
    void Annulla_Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void chiudo();

    QLineEdit* datorw;
    QLineEdit* annow;
    QLineEdit* numerow;
    QLineEdit* desclw;
    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text3;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command5;
    QPushButton* Annulla;
    QProgressBar* ProgressBar1;
    bool importando_ = false;
};
