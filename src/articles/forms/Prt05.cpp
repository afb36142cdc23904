#include "articles/forms/Prt05.h"

#include "app/modulo1.h"
#include "articles/stampavar.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "platform/printer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(Prt05);

Prt05::Prt05() {
    setWindowTitle(QStringLiteral("Stampa Variazioni Articoli"));
    auto* outer = new QVBoxLayout(this);
    Label3 = new QLabel(QStringLiteral("Stampa in Corso ...."), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setVisible(false);
    outer->addWidget(Label3);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setVisible(false);
    outer->addWidget(ProgressBar1);
    auto* buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("Stampa"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Annulla"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    outer->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, &Prt05::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Prt05::Command2_Click);
}

void Prt05::Form_Load() {
    // Nothing names the variation file: the user picks it, starting from the data folder.
    const QString folder = drive::realPath(M().unita_disco + M().cartella_dati);
    file_ = dialogs::current().openFile(QStringLiteral("File delle variazioni articoli"), folder,
                                        QStringLiteral("File di testo (*.txt *.TXT);;Tutti i file (*)"));
}

void Prt05::Command1_Click() {
    if (file_.isEmpty()) {
        dialogs::exclamation(QStringLiteral("Nessun file delle variazioni articoli scelto"), QStringLiteral("Stampa Variazioni Articoli"));
        return;
    }
    const std::optional<QStringList> righe = codec::readLines(file_);
    if (!righe) {
        dialogs::critical(QStringLiteral("Impossibile leggere il file %1").arg(file_), QStringLiteral("Stampa Variazioni Articoli"));
        return;
    }
    Label3->setVisible(true);
    ProgressBar1->setVisible(true);
    Label3->repaint();
    printer::Printer& p = printer::current();
    p.setDocumentName(QStringLiteral("variazioni_articoli"));
    const printer::EndResult r = stampavar::stampa(p, *righe, [this](int done, int total) {
        ProgressBar1->setMaximum(total);
        ProgressBar1->setValue(done);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    if (!r.ok)
        dialogs::critical(r.error);
    forms::unload(QStringLiteral("Prt05"));
}

void Prt05::Command2_Click() { forms::unload(QStringLiteral("Prt05")); }
