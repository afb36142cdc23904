/*
 * Copies the database to a backup file whose path the user types or picks in a drive, folder and
 * file browser. The path box stays read-only and the browser hidden until Modifica Path enables
 * both; a pick in the browser fills the box. OK requires a non-empty path, passes it through
 * backup::checkTargetPath, asks before replacing an existing file, then calls backup::copyDatabase
 * and reports its message.
 */
#include "settings/forms/back01.h"

#include "app/modulo1.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "settings/backup.h"
#include "settings/forms/filelists.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(back01);

back01::back01() {
    setWindowTitle(QStringLiteral("Creazione copia di Backup"));
    auto* outer = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Percorso del File di Backup"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    outer->addWidget(Label1);
    outer->addWidget(Text1);

    lists = new FileLists(this, QStringLiteral("*.db"));
    lists->setClickShowsFiles(true);
    auto* grid = new QGridLayout;
    grid->addWidget(lists->Drive1, 0, 0);
    grid->addWidget(lists->Dir1, 1, 0);
    grid->addWidget(lists->File1, 0, 1, 2, 1);
    outer->addLayout(grid, 1);
    // The browser stays hidden until Command1_Click shows it.
    lists->setVisible(false);
    connect(lists, &FileLists::picked, Text1, &QLineEdit::setText);

    auto* buttons = new QHBoxLayout;
    Cmdok = new QPushButton(QStringLiteral("OK"), this);
    Cmdok->setObjectName(QStringLiteral("Cmdok"));
    Command1 = new QPushButton(QStringLiteral("Modifica Path"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Annulla"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    buttons->addWidget(Cmdok);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    outer->addLayout(buttons);
    connect(Cmdok, &QPushButton::clicked, this, &back01::Cmdok_Click);
    connect(Command1, &QPushButton::clicked, this, &back01::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &back01::Command2_Click);
}

void back01::Form_Load() {
    Text1->setReadOnly(true);
    // The browser opens on the folder backup::folderOf derives from the data path.
    lists->openFolder(backup::folderOf(M().percorso_dati));
}

void back01::Command1_Click() {
    lists->setVisible(true);
    Text1->setReadOnly(false);
    Text1->setFocus();
}

void back01::Cmdok_Click() {
    const QString target = Text1->text().trimmed();
    if (target.isEmpty()) {
        dialogs::exclamation(QStringLiteral("Indicare il Percorso del File di Backup (pulsante Modifica Path)"));
        return;
    }
    // An empty string means the path passed; any other text is the message shown.
    const QString bad = backup::checkTargetPath(target);
    if (!bad.isEmpty()) {
        dialogs::exclamation(bad);
        return;
    }
    // Existence is checked on drive::realPath of the typed path; the question defaults to No, so a
    // plain Enter keeps the existing file.
    if (QFileInfo::exists(drive::realPath(target)) &&
        dialogs::msgBox(QStringLiteral("Il file %1 esiste già. Sostituirlo con la nuova copia?").arg(target),
                        dialogs::Buttons::YesNo, dialogs::Icon::Question, {}, dialogs::Answer::No) != dialogs::Answer::Yes)
        return;
    const backup::Result r = backup::copyDatabase(M().percorso_dati, target);
    if (r.ok) {
        dialogs::information(r.message);
        // The file list is reloaded so it shows the new copy.
        lists->showFiles(lists->filePath());
    } else {
        dialogs::critical(r.message);
    }
}

void back01::Command2_Click() { forms::unload(QStringLiteral("back01")); }
