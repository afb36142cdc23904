/*
 * Mails the current order's PDF print to the distribution centre from a small window. Loading
 * fills the delivery date, starts the wait timer and shows the PDF path, and each activation shows
 * the order's year, number and date again. "Invia ordine" checks that the file exists before
 * sending. Sending and marking the order sent both go through trasmissione::invioOrdine, which
 * reports each step into the log box, and a successful send disables the button.
 */
#include "transmission/forms/trxord2.h"

#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "transmission/forms/comune.h"
#include "transmission/trasmissione.h"

#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(trxord2);

using namespace trasmissione;

trxord2::trxord2() {
    auto* outer = new QVBoxLayout(this);
    finestra::testata(this, outer, Label5, annow, numerw, dataw, datcow);

    auto* percorso = new QGroupBox(QStringLiteral("Percorso/Nome File"), this);
    nomefile = new QLineEdit(percorso);
    nomefile->setObjectName(QStringLiteral("nomefile"));
    // Read-only because the path comes only from setto_pdf, so the file that is sent is the one
    // percorsoPdf names.
    nomefile->setReadOnly(true);
    (new QVBoxLayout(percorso))->addWidget(nomefile);
    outer->addWidget(percorso);

    txtStatus = finestra::registro(this);
    outer->addWidget(txtStatus, 1);

    auto* pulsanti = new QHBoxLayout;
    Command3 = new QPushButton(QStringLiteral("Invia ordine"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command2 = new QPushButton(QStringLiteral("Esci"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    pulsanti->addWidget(Command3);
    pulsanti->addWidget(Command2);
    outer->addLayout(pulsanti);

    Timer1 = finestra::timerAttesa(this);

    connect(Command3, &QPushButton::clicked, this, &trxord2::Command3_Click);
    connect(Command2, &QPushButton::clicked, this, &trxord2::Command2_Click);
    connect(Timer1, &QTimer::timeout, this, &trxord2::Timer1_Timer);
    resize(640, 420);
}

bool trxord2::event(QEvent* e) {
    // This runs on every activation, not only the first, so the heading is filled again each time
    // the window comes to the front.
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return forms::Form::event(e);
}

void trxord2::Form_Load() {
    // The delivery date and the wait timer are set up first; setto_pdf then fills the path and
    // writes the first log line.
    finestra::caricoOrdine(datcow, Timer1);
    setto_pdf();
}

void trxord2::Form_Activate() {
    finestra::mostroOrdine(annow, numerw, dataw);
}

void trxord2::setto_pdf() {
    nomefile->setText(trasmissione::percorsoPdf());
    scrivo_stato(QStringLiteral("Programma pronto per eseguire le operazioni desiderate"));
}

void trxord2::scrivo_stato(const QString& testo) { finestra::scrivoStato(txtStatus, testo); }

void trxord2::Command3_Click() {
    const QString percorso = nomefile->text();
    // An empty path is rejected before the disk is checked, and drive::realPath turns the stored
    // path into the one on disk. A missing file only shows the message and sends nothing.
    if (percorso.isEmpty() || !QFileInfo(drive::realPath(percorso)).isFile())
        dialogs::critical(QStringLiteral("File PDF ") + percorso + QStringLiteral(" non esiste e non si può inviare al CEDI !!!"));
    else
        sendmail2();
    repaint();
}

void trxord2::sendmail2() {
    auto& m = M();
    QSqlDatabase db = database::open(m.percorso_dati);
    // A list of one order: this window sends and marks only the order held in M().
    const QList<trasmissione::Ordine> ordini{{m.anno_ord, m.numero_ord}};
    // The first lambda routes every progress line into the log. The second is the marking step,
    // which invioOrdine calls with an error out-parameter, and it reuses the same connection and
    // order list.
    const bool inviato = trasmissione::invioOrdine(
        db, {nomefile->text(), m.numero_ord, false, ordini}, [this](const QString& s) { scrivo_stato(s); },
        [db, ordini](QString* errore) { return trasmissione::segnoInviati(db, ordini, false, errore); });
    // Once sent, a second press would send the order again.
    if (inviato)
        Command3->setEnabled(false);
}

void trxord2::Timer1_Timer() {
    finestra::attendoPdf(txtStatus);
}

void trxord2::Command2_Click() { forms::unload(QStringLiteral("trxord2")); }
