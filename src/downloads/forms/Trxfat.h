#pragma once
// "Ricre": converts the document files left by the last download into the invoice export file again,
// without the server.
#include "platform/forms/forms.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class Trxfat : public forms::Form {
    Q_OBJECT
public:
    explicit Trxfat(QWidget* parent = nullptr);
    void Form_Load() override;
    void Cmd_ric_Click();
    void Command1_Click();
    void diecisec_Timer();
    void scarico_fatture();
    void scrivo_fattura();

private:
    QLabel* Label4;
    QPushButton* Cmd_ric;
    QPushButton* Command1;
    QProgressBar* ProgressBar1;
    QTimer* diecisec;
};
