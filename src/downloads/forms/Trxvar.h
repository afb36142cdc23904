#pragma once
// "Controllo Ordini": the order receipts of the outlet on the co-operative server.
#include "platform/forms/forms.h"
#include "platform/ftp.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;

class Trxvar : public forms::Form {
    Q_OBJECT
public:
    explicit Trxvar(QWidget* parent = nullptr);
    void Form_Load() override;
    void Command1_Click();
    void via_ftp();

    // The receipt line of a remote name, empty when the name is not a receipt of the outlet.
    static QString rigaRicevuta(const QString& nome, int codiceFat);

private:
    QLabel* Label1;
    QList<QLineEdit*> Text1;
    QPushButton* Command1;
    ftp::FtpClient ftp;
};
