#pragma once
// "Aggiornamento Software": fetches the program archive from the distribution server and unpacks it into
// the update folder beside the data folder. Nothing downloaded is ever run by the program.
#include "platform/forms/forms.h"
#include "platform/ftp.h"

class QLabel;
class QPushButton;

class agg_software : public forms::Form {
    Q_OBJECT
public:
    explicit agg_software(QWidget* parent = nullptr);

    void Command1_Click();
    void Command2_Click();

    // The update folder: "aggiornamento" beside the data folder (c:\sorvel\ -> c:\aggiornamento\).
    static QString cartellaAggiornamento();

private:
    // Every way out except a finished update: back to the main window.
    void backToMain();

    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Image1;
    QPushButton* Command1;
    QPushButton* Command2;
    ftp::FtpClient ftp;
};
