/*
 * Runs the software-update window. After the user confirms, it downloads sorvel.rar through the
 * FTP exchange into the data folder and unpacks it into an "aggiornamento" folder beside the data
 * folder, then tells the user where the files are. The layout comes from the shared
 * download-window pieces: Command1 starts the update and Command2 cancels back to the main window.
 * A refusal, a failed download or a failed unpack returns to the main window; a finished update
 * closes the window without showing the main one again.
 */
#include "settings/forms/agg_software.h"

#include "app/modulo1.h"
#include "common/ftp_exchange.h"
#include "platform/archive.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "settings/forms/finestra_scarico.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

SORVEL_REGISTER_FORM(agg_software);

namespace {
const QString kTitolo = QStringLiteral("Aggiornamento software");
}

agg_software::agg_software(QWidget* parent) : forms::Form(parent) {
    setWindowTitle(QStringLiteral("Aggiornamento Software"));

    Label2 = new QLabel(QStringLiteral("Aggiornamento del software"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont heading = Label2->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    Label2->setFont(heading);

    Label3 = finestra_scarico::testo(this, "Label3", QStringLiteral("Questo programma procederà al download e all' aggiornamento del software Tesk"));
    const finestra_scarico::Controlli c = finestra_scarico::componi(this, {Label2, Label3}, "Label4", QStyle::SP_BrowserReload);
    Label4 = c.attendere;
    Image1 = c.immagine;
    Command1 = c.scarica;
    Command2 = c.annulla;

    connect(Command1, &QPushButton::clicked, this, &agg_software::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &agg_software::Command2_Click);
}

// With cartella_dati "\sorvel\dati\", the trailing backslash is dropped and the cut falls before
// "dati", so the result is unita_disco + "\sorvel\aggiornamento\". A folder text with no separator
// gives the root "\".
QString agg_software::cartellaAggiornamento() {
    // A sibling of the data folder, so the new program files never mix with the data.
    QString dati = M().cartella_dati;
    while (dati.endsWith(QLatin1Char('\\')) || dati.endsWith(QLatin1Char('/')))
        dati.chop(1);
    const qsizetype cut = qMax(dati.lastIndexOf(QLatin1Char('\\')), dati.lastIndexOf(QLatin1Char('/')));
    const QString parent = cut >= 0 ? dati.left(cut + 1) : QStringLiteral("\\");
    return M().unita_disco + parent + QStringLiteral("aggiornamento\\");
}

void agg_software::backToMain() {
    forms::show(QStringLiteral("Main"));
    // This pairs with the setOverrideCursor at the start of Command1_Click; every early exit from
    // that handler comes through here.
    QApplication::restoreOverrideCursor();
    forms::unload(QStringLiteral("agg_software"));
}

void agg_software::Command1_Click() {
    // The wait cursor is set before the question, so it shows over the box as well. Each path
    // below restores it: backToMain on the early exits, and the explicit restore on success.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const dialogs::Answer answer = dialogs::msgBox(QStringLiteral("Sei sicuro di voler procedere?"), dialogs::Buttons::YesNo,
                                                   dialogs::Icon::None, kTitolo, dialogs::Answer::No);
    if (answer != dialogs::Answer::Yes) {
        backToMain();
        return;
    }
    Label4->setVisible(true);
    // repaint rather than update, so the label is drawn before the blocking download begins.
    Label4->repaint();

    const QString archivio = M().unita_disco + M().cartella_dati + QStringLiteral("sorvel.rar");
    // The status callback repaints Label4 with each text the exchange reports during the download.
    const ftpx::Outcome out = ftpx::run(ftp, ftpx::Caller::AggSoftware, {ftpx::Step::get(QStringLiteral("sorvel.rar"), archivio)},
                                        [this](const QString& status) {
                                            Label4->setText(status);
                                            Label4->setVisible(true);
                                            Label4->repaint();
                                        });
    if (!out.ok) {
        ftpx::showMessage(out.reaction);
        backToMain();
        return;
    }

    // The archive is unpacked here rather than by a batch after the program has closed: nothing
    // fetched from the network is run, and the user installs the files from the folder named below.
    const QString cartella = cartellaAggiornamento();
    const QString destinazione = drive::realPath(cartella);
    QDir().mkpath(destinazione);
    // An empty text means the archive was unpacked; any other text is the message shown to the
    // user.
    const QString errore = archive::extractAll(drive::realPath(archivio), destinazione);
    if (!errore.isEmpty()) {
        dialogs::msgBox(errore, dialogs::Buttons::Ok, dialogs::Icon::Critical, kTitolo);
        backToMain();
        return;
    }
    QApplication::restoreOverrideCursor();
    dialogs::msgBox(QStringLiteral("Aggiornamento scaricato!\nI file del programma aggiornato sono nella cartella: ") + cartella,
                    dialogs::Buttons::Ok, dialogs::Icon::Information, kTitolo);
    // The main window is not shown again: the run ends here.
    forms::unload(QStringLiteral("agg_software"));
}

void agg_software::Command2_Click() {
    // Cancel unloads the form before showing Main, the reverse of backToMain's order. It restores
    // no cursor because this path sets none.
    forms::unload(QStringLiteral("agg_software"));
    forms::show(QStringLiteral("Main"));
}
