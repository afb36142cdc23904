/*
 * Launcher for the price-list update. The "Modem" button starts a connection batch file as a
 * detached process, then follows the same path as "ADSL". That path closes this window and opens
 * the TrxLis window. "Uscita" only closes this window.
 */
#include "downloads/forms/TrxLic.h"

#include "platform/dialogs.h"
#include "platform/processes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(TrxLic);

TrxLic::TrxLic(QWidget* parent) : forms::Form(parent) {
    setWindowTitle(QStringLiteral("Aggiornamento Listini"));
    Label1 = new QLabel(QStringLiteral("Questo programma esegue l'aggiornamento del Listino "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label4 = new QLabel(QStringLiteral("Verificare che il Modem sia collegato e cliccare su Modem per stabilire il collegamento con il Gruppo"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setWordWrap(true);
    // Each button shows a standard icon of the current style at 32 by 32 pixels, above its text.
    const auto bottone = [this](const char* name, const QString& text, QStyle::StandardPixmap icon) {
        auto* b = new QPushButton(style()->standardIcon(icon), text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setIconSize(QSize(32, 32));
        return b;
    };
    Cmd_ric = bottone("Cmd_ric", QStringLiteral("Modem"), QStyle::SP_DriveNetIcon);
    Command2 = bottone("Command2", QStringLiteral("ADSL"), QStyle::SP_ComputerIcon);
    Command1 = bottone("Command1", QStringLiteral("Uscita"), QStyle::SP_DialogCloseButton);
    auto* bottoni = new QHBoxLayout;
    bottoni->addWidget(Cmd_ric);
    bottoni->addWidget(Command2);
    bottoni->addStretch();
    bottoni->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label4);
    layout->addLayout(bottoni);
    setMinimumWidth(420);
    connect(Cmd_ric, &QPushButton::clicked, this, &TrxLic::Cmd_ric_Click);
    connect(Command2, &QPushButton::clicked, this, &TrxLic::Command2_Click);
    connect(Command1, &QPushButton::clicked, this, &TrxLic::Command1_Click);
}

void TrxLic::Cmd_ric_Click() {
    // The connection program comes with the installation; without it the user is told and the update
    // window still opens, as it does for a line that needs no dialling.
    const processes::Started s = processes::startDetached(QStringLiteral("c:\\sorvel\\trx_lis.bat"));
    if (!s.ok)
        dialogs::exclamation(s.error);
    // Called whether the start succeeded or not, so both buttons end in the same window; a failure
    // only adds the error notice first.
    Command2_Click();
}

void TrxLic::Command2_Click() {
    // This window is unloaded before TrxLis is shown.
    forms::unload(QStringLiteral("TrxLic"));
    forms::show(QStringLiteral("TrxLis"));
}

void TrxLic::Command1_Click() { forms::unload(QStringLiteral("TrxLic")); }
