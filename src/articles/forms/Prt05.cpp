/*
 * Prints an article variation file chosen by the user. On load it asks for the file, starting in
 * the data folder. Stampa reads the file with stampavar::leggoFile and hands the rows to
 * stampavar::stampa on the current printer. The path is kept in file_ between the two steps, and
 * only Form_Load sets it. While the print runs, the label shows and both buttons are disabled.
 * Once printing ends, the window unloads itself whether or not the print succeeded.
 */
#include "articles/forms/Prt05.h"

#include "app/modulo1.h"
#include "articles/stampavar.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "platform/forms/progress.h"
#include "platform/printer.h"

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
    // Hidden until a print starts; Command1_Click shows it.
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
    // Only Form_Load sets file_, so an empty path here cannot change later in this window; Annulla
    // is the way out.
    if (file_.isEmpty()) {
        dialogs::exclamation(QStringLiteral("Nessun file delle variazioni articoli scelto"), QStringLiteral("Stampa Variazioni Articoli"));
        return;
    }
    QString error;
    // The file is read before any widget changes, so a file that cannot be read only shows
    // leggoFile's message and leaves the window usable.
    const std::optional<QStringList> righe = stampavar::leggoFile(file_, &error);
    if (!righe) {
        dialogs::critical(error, QStringLiteral("Stampa Variazioni Articoli"));
        return;
    }
    Label3->setVisible(true);
    // Stampa runs inside this handler, and no paint event is handled until it returns, so the
    // label is drawn now.
    Label3->repaint();
    // The buttons are never enabled again, because the window unloads at the end.
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    printer::Printer& p = printer::current();
    p.setDocumentName(QStringLiteral("variazioni_articoli"));
    // The bar runs once over the rows, then once more over the pages as the file is written.
    p.setProgress(forms::progressOn(ProgressBar1));
    // progressOn is called twice, so the printer and stampa each get their own callback on the
    // same bar.
    const printer::EndResult r = stampavar::stampa(p, *righe, forms::progressOn(ProgressBar1));
    // Clears the callback so the shared printer stops reporting to this window's bar.
    p.setProgress({});
    if (!r.ok)
        dialogs::critical(r.error);
    forms::unload(QStringLiteral("Prt05"));
}

void Prt05::Command2_Click() { forms::unload(QStringLiteral("Prt05")); }
