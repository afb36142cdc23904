/*
 * Lets the user browse drives, folders and files and leaves the chosen path in scelta_file. OK
 * stores the path box's text and Annulla stores an empty string; both then unload the window.
 */
#include "settings/forms/back02.h"

#include "app/modulo1.h"
#include "settings/backup.h"
#include "settings/forms/filelists.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(back02);

back02::back02() {
    setWindowTitle(QStringLiteral("Sfoglia risorse"));
    auto* outer = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Percorso del File "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    outer->addWidget(Label1);
    outer->addWidget(Text1);

    lists = new FileLists(this, QStringLiteral("*.*"));
    auto* grid = new QGridLayout;
    grid->addWidget(lists->File1, 0, 0, 2, 1);
    grid->addWidget(lists->Dir1, 0, 1);
    grid->addWidget(lists->Drive1, 1, 1);
    outer->addLayout(grid, 1);
    connect(lists, &FileLists::picked, Text1, &QLineEdit::setText);

    auto* buttons = new QHBoxLayout;
    Cmdok = new QPushButton(QStringLiteral("OK"), this);
    Cmdok->setObjectName(QStringLiteral("Cmdok"));
    Command2 = new QPushButton(QStringLiteral("Annulla"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    buttons->addWidget(Cmdok);
    buttons->addWidget(Command2);
    outer->addLayout(buttons);
    connect(Cmdok, &QPushButton::clicked, this, &back02::Cmdok_Click);
    connect(Command2, &QPushButton::clicked, this, &back02::Command2_Click);
}

void back02::Form_Load() {
    auto& m = M();
    // The suggested path is built on the current drive from unita_disco.
    Text1->setText(m.unita_disco + QStringLiteral("\\Morviant\\prove.txt"));
    // Cleared on opening, so a window closed without OK leaves no stale choice.
    m.scelta_file = QString();
    // With no drive set the browser opens at the root of c:.
    lists->openFolder(backup::driveRoot(m.unita_disco.isEmpty() ? QStringLiteral("c:") : m.unita_disco));
}

void back02::Cmdok_Click() {
    // The text is stored as typed, with no check that it exists or is non-empty.
    M().scelta_file = Text1->text();
    forms::unload(QStringLiteral("back02"));
}

void back02::Command2_Click() {
    M().scelta_file = QString();
    forms::unload(QStringLiteral("back02"));
}
