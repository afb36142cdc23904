/*
 * Window that shows the outlet's configured terminal type and, on OK, starts that terminal's
 * download program through the launcher, passing the data drive. Form_Load fills the read-only box
 * from the shared module state M(). The OK button calls the launcher and shows any launch error in
 * a dialog. The exit button unloads the form by its name.
 */
#include "terminals/forms/Ord06.h"

#include "app/modulo1.h"
#include "platform/dialogs.h"
#include "terminals/forms/comune.h"
#include "terminals/launcher.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(Ord06);

Ord06::Ord06(QWidget* parent) : forms::Form(parent) {
    setWindowTitle(QStringLiteral("Ricezione Ordine "));
    auto* layout = new QVBoxLayout(this);

    using terminali::finestra::testo;
    terminali::finestra::titolo(testo(this, layout, "Label1", QStringLiteral("RICEZIONE ORDINE DA TERMINALINO")), 4);

    auto* cornice = new QGroupBox(QStringLiteral("Terminalino impostato per il  trasferimento dati"), this);
    cornice->setObjectName(QStringLiteral("Frame1"));
    auto* cl = new QVBoxLayout(cornice);
    terminalew = new QLineEdit(cornice);
    terminalew->setObjectName(QStringLiteral("terminalew"));
    terminalew->setReadOnly(true);
    cl->addWidget(terminalew);
    layout->addWidget(cornice);

    QLabel* attenzione = terminali::finestra::attenzione(this);
    attenzione->setWordWrap(true);
    layout->addWidget(attenzione);
    testo(this, layout, "Label3", QStringLiteral("Prima di proseguire accertarsi che il Terminalino sia collegato correttamente al computer ..."));
    testo(this, layout, "Label4", QStringLiteral("Premere OK per scaricare l'ordine dal Terminalino  "));

    const auto bottoni = terminali::finestra::pulsanti(this, layout, style()->standardIcon(QStyle::SP_ArrowDown),
                                                       QStringLiteral("OK"));
    Command1 = bottoni.azione;
    Command2 = bottoni.esci;

    connect(Command1, &QPushButton::clicked, this, &Ord06::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Ord06::Command2_Click);
}

// The box is filled at load rather than in the constructor, so it shows the terminal type as M()
// holds it when the window opens.
void Ord06::Form_Load() { terminalew->setText(M().tipo_terminale.str()); }

void Ord06::Command1_Click() {
    // The terminal type and the drive go to the launcher as stored. An empty errore in the result
    // means the program was started.
    const launcher::Avvio a = launcher::avvioScarico(M().tipo_terminale.str(), M().unita_disco);
    // A program is started at most once per opening of the window.
    Command1->setVisible(false);
    // The button is already hidden when a launch fails, so a failed start can be tried again only
    // by reopening the window.
    if (!a.errore.isEmpty())
        dialogs::critical(a.errore);
}

void Ord06::Command2_Click() { forms::unload(QStringLiteral("Ord06")); }
