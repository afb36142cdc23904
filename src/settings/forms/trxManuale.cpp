/*
 * Builds the manual download form, asks for confirmation, and fetches one file from the
 * distribution server to a fixed path on drive C:. While the transfer runs, its status text is
 * shown in Label3. Afterwards it shows the outcome and closes the form. The wait cursor set at the
 * start of Command1_Click is restored on every exit path.
 */
#include "settings/forms/trxManuale.h"

#include "common/ftp_exchange.h"
#include "platform/dialogs.h"
#include "settings/forms/finestra_scarico.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

SORVEL_REGISTER_FORM(trxManuale);

trxManuale::trxManuale(QWidget* parent) : forms::Form(parent) {
    setWindowTitle(QStringLiteral("Scarica Manuale"));

    Label1 = new QLabel(QStringLiteral("MORVIANT "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont brand(QStringLiteral("URW Chancery L"));
    brand.setStyleHint(QFont::Fantasy);
    brand.setItalic(true);
    brand.setBold(true);
    brand.setPointSize(22);
    Label1->setFont(brand);

    Label2 = finestra_scarico::testo(this, "Label2", QStringLiteral("Questo programma permette di scaricare il Manuale Gestione Ordini: una guida pratica per imparare ad usare Tesk"));
    // componi lays out the shared download window around the two labels and returns its controls;
    // they must be taken from c before the buttons can be connected below.
    const finestra_scarico::Controlli c =
        finestra_scarico::componi(this, {Label1, Label2}, "Label3", QStyle::SP_FileDialogDetailedView);
    Label3 = c.attendere;
    Image1 = c.immagine;
    Command1 = c.scarica;
    Command2 = c.annulla;

    connect(Command1, &QPushButton::clicked, this, &trxManuale::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &trxManuale::Command2_Click);
}

QString trxManuale::percorsoManuale() {
    // Always drive C:, whatever drive the program and its data are on.
    return QStringLiteral("c:\\sorvel\\Manuale_TESK.pdf");
}

// Main is shown and the wait cursor cleared before this form unloads itself; the No answer and a
// failed transfer both leave through here.
void trxManuale::backToMain() {
    forms::show(QStringLiteral("Main"));
    QApplication::restoreOverrideCursor();
    forms::unload(QStringLiteral("trxManuale"));
}

void trxManuale::Command1_Click() {
    // The cursor is set before the question, so each branch below must restore it; the question
    // defaults to No, so any answer but Yes goes back to Main.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const dialogs::Answer answer = dialogs::msgBox(QStringLiteral("Sei sicuro di voler procedere?"), dialogs::Buttons::YesNo,
                                                   dialogs::Icon::None, QStringLiteral("Scarica Manuale"), dialogs::Answer::No);
    if (answer != dialogs::Answer::Yes) {
        backToMain();
        return;
    }
    Label3->setVisible(true);
    Label3->repaint();

    // A single get step writes the remote Manuale_TESK.pdf to percorsoManuale(); each status the
    // transfer reports replaces Label3's text and is repainted at once.
    const ftpx::Outcome out =
        ftpx::run(ftp, ftpx::Caller::TrxManuale, {ftpx::Step::get(QStringLiteral("Manuale_TESK.pdf"), percorsoManuale())},
                  [this](const QString& status) {
                      Label3->setText(status);
                      Label3->setVisible(true);
                      Label3->repaint();
                  });
    if (!out.ok) {
        ftpx::showMessage(out.reaction);
        backToMain();
        return;
    }
    // On success the cursor is restored before the message, and the form unloads without showing
    // Main again, unlike the failure path.
    QApplication::restoreOverrideCursor();
    ftpx::showMessage(out.reaction);  // "File scaricato!" and where the manual is
    forms::unload(QStringLiteral("trxManuale"));
}

void trxManuale::Command2_Click() { forms::unload(QStringLiteral("trxManuale")); }
