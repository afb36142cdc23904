/*
 * Lists the order files waiting to be transmitted, as orders::outlet::orderFiles returns them, and
 * deletes them all on confirmation. Form_Load sets the shared order prefix, then fills the list
 * through refresh. "Elimina tutti" asks first, deletes exactly the names the list shows, and then
 * lists again.
 */
#include "orders/forms/arc03.h"

#include "app/modulo1.h"
#include "orders/outletfiles.h"
#include "platform/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(arc03);

arc03::arc03() {
    setWindowTitle(QStringLiteral("Controllo ordini"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("Elenco ordini da Trasmettere"), this));
    File1 = new QListWidget(this);
    File1->setObjectName(QStringLiteral("File1"));
    outer->addWidget(File1, 1);
    auto* buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("Elimina tutti"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Uscita"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    outer->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, &arc03::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &arc03::Command2_Click);
    resize(360, 420);
}

void arc03::Form_Load() {
    // The prefix is built from the shared drive unit and a backslash path, and it is set before
    // the list is filled.
    M().prefisso_ord = M().unita_disco + QStringLiteral("\\sorvel\\ord");
    refresh();
}

void arc03::refresh() {
    File1->clear();
    File1->addItems(orders::outlet::orderFiles());
}

void arc03::Command1_Click() {
    // The default answer is No, so pressing Enter on the question keeps the files; only an
    // explicit Yes goes on.
    if (dialogs::msgBox(QStringLiteral("Attenzione  !!  Sei sicuro di voler Cancellare gli ordini da trasmettere ?"),
                        dialogs::Buttons::YesNo, dialogs::Icon::Critical, QStringLiteral("Cancellazione Ordine"),
                        dialogs::Answer::No) != dialogs::Answer::Yes)
        return;
    // Exactly the files the list shows: never a file of another window's choosing.
    QStringList shown;
    // Names are read back from the list rather than from the folder again, so a file that arrived
    // after the last refresh is not deleted unseen.
    for (int i = 0; i < File1->count(); ++i)
        shown << File1->item(i)->text();
    orders::outlet::deleteFiles(shown);
    // Lists again so the window shows what remains after the delete.
    refresh();
}

void arc03::Command2_Click() { forms::unload(QStringLiteral("arc03")); }
