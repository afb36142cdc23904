#pragma once
// "Scarica Manuale": fetches the user manual from the distribution server to c:\sorvel\.
#include "platform/forms/forms.h"
#include "platform/ftp.h"

class QLabel;
class QPushButton;

class trxManuale : public forms::Form {
    Q_OBJECT
public:
    explicit trxManuale(QWidget* parent = nullptr);

    void Command1_Click();
    void Command2_Click();

    static QString percorsoManuale();  // "c:\sorvel\Manuale_TESK.pdf"

private:
    void backToMain();

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Image1;
    QPushButton* Command1;
    QPushButton* Command2;
    ftp::FtpClient ftp;
};
