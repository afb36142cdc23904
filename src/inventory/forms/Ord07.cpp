/*
 * Shows the "Ricezione Inventario" window: a header with a drive icon, a warning, instructions and
 * an OK/exit pair of buttons. OK builds the receiving command from the model and variant in riferi
 * and starts it through the launcher. Exit unloads the window by its registered name.
 */
#include "inventory/forms/Ord07.h"

#include "app/modulo1.h"
#include "inventory/ricezione.h"
#include "platform/dialogs.h"
#include "terminals/forms/comune.h"
#include "terminals/launcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// The registered name is the one forms::unload uses in Command2_Click.
SORVEL_REGISTER_FORM(Ord07);

Ord07::Ord07(QWidget* parent) : forms::Form(parent) {
    setWindowTitle(QStringLiteral("Ricezione Inventario"));
    auto* layout = new QVBoxLayout(this);

    using terminali::finestra::testo;
    auto* testa = new QHBoxLayout;
    auto* Image1 = terminali::finestra::etichetta(this, "Image1", QString());
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(48, 48));
    testa->addWidget(Image1);
    testa->addWidget(terminali::finestra::titolo(terminali::finestra::etichetta(this, "Label3", QStringLiteral("RICEZIONE INVENTARIO")), 4), 1);
    layout->addLayout(testa);

    layout->addWidget(terminali::finestra::attenzione(this));
    testo(this, layout, "Label4", QStringLiteral("Prima di proseguire accertarsi che il Terminalino sia collegato correttamente al computer ..."));
    testo(this, layout, "Label1", QStringLiteral("Premere OK per scaricare l' Inventario dal Terminalino METEOR "));

    const auto bottoni = terminali::finestra::pulsanti(this, layout, style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("OK"));
    Command1 = bottoni.azione;
    Command2 = bottoni.esci;
    connect(Command1, &QPushButton::clicked, this, &Ord07::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Ord07::Command2_Click);
    resize(440, sizeHint().height());
}

void Ord07::Command1_Click() {
    const auto& m = M();
    // a.errore carries the launcher's message when the program could not be started, and is empty
    // otherwise.
    const launcher::Avvio a = launcher::avvio(inventario::comandoRicezione(m.riferi_modello.str(), m.riferi_variante.str()));
    // A program is started at most once per opening of the window.
    Command1->setVisible(false);
    if (!a.errore.isEmpty())
        dialogs::critical(a.errore);
}

void Ord07::Command2_Click() { forms::unload(QStringLiteral("Ord07")); }
