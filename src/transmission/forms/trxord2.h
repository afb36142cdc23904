#pragma once
// The second "Trasferimento ordine ": mails the PDF print of the current order ("ORDINE.PDF") to the
// distribution centre and marks the order sent. Opened only by the delivery-list print of trxord.
#include "platform/forms/forms.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class trxord2 : public forms::Form {
    Q_OBJECT
public:
    trxord2();

    void Form_Load() override;
    void Form_Activate();

    void Command3_Click();  // "Invia ordine"
    void Command2_Click();  // "Esci"

    void scrivo_stato(const QString& testo);
    void sendmail2();
    void setto_pdf();
    void Timer1_Timer();

protected:
    bool event(QEvent* e) override;

private:
    QLabel* Label5;
    QLineEdit *annow, *numerw, *dataw, *datcow, *nomefile;
    QPlainTextEdit* txtStatus;
    QPushButton *Command3, *Command2;
    QTimer* Timer1;
};
