/*
 * Rebuilds the invoice export file from the document files of the last download. The button
 * disables the controls and calls scarico_fatture, which removes the earlier total file and merges
 * the documents of the data folder; only when the merge reports no error does scrivo_fattura open
 * the database and run the conversion. A one-second timer counts ticks in the shared
 * M().conta_diecisec, which Form_Load resets. After the run the TrxLis window is updated, and
 * loaded without being shown if it is not open.
 */
#include "downloads/forms/Trxfat.h"

#include "app/modulo1.h"
#include "downloads/documenti.h"
#include "import/forms/scartate.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/drive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(Trxfat);

Trxfat::Trxfat(QWidget* parent) : forms::Form(parent) {
    setWindowTitle(QStringLiteral("Ricre"));
    Label4 = new QLabel(QStringLiteral("Ricreo fattura da ultimo scarico"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Cmd_ric = new QPushButton(this);
    Cmd_ric->setObjectName(QStringLiteral("Cmd_ric"));
    Cmd_ric->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    Cmd_ric->setIconSize(QSize(32, 32));
    Command1 = new QPushButton(QStringLiteral("Esci"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    diecisec = new QTimer(this);
    diecisec->setObjectName(QStringLiteral("diecisec"));
    diecisec->setInterval(1000);
    connect(diecisec, &QTimer::timeout, this, &Trxfat::diecisec_Timer);

    auto* bottoni = new QHBoxLayout;
    bottoni->addWidget(Cmd_ric);
    bottoni->addStretch();
    bottoni->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label4);
    layout->addWidget(ProgressBar1);
    layout->addLayout(bottoni);
    setMinimumWidth(320);

    connect(Cmd_ric, &QPushButton::clicked, this, &Trxfat::Cmd_ric_Click);
    connect(Command1, &QPushButton::clicked, this, &Trxfat::Command1_Click);
}

void Trxfat::Form_Load() {
    M().conta_diecisec = 0;
    Cmd_ric->setEnabled(true);
    ProgressBar1->setVisible(false);
    diecisec->start();
}

void Trxfat::diecisec_Timer() { ++M().conta_diecisec; }

void Trxfat::Command1_Click() { forms::unload(QStringLiteral("Trxfat")); }

void Trxfat::scarico_fatture() {
    const QString cartella = drive::realPath(M().unita_disco + M().cartella_dati);
    // The total file of an earlier run is removed before the documents are merged again.
    drive::remove(M().unita_disco + M().cartella_dati + documenti::kTotale);
    const QString err = documenti::unisci(cartella);
    // A non-empty error from the merge ends the run here, so no conversion is attempted.
    if (!err.isEmpty()) {
        dialogs::critical(err);
        return;
    }
    scrivo_fattura();
}

void Trxfat::scrivo_fattura() {
    QString err;
    // The database is opened for each conversion, and err carries the reason when it cannot be.
    QSqlDatabase db = database::open(M().percorso_dati, &err);
    if (!db.isOpen()) {
        dialogs::critical(err);
        return;
    }
    const documenti::Conversione c = documenti::converti(db, drive::realPath(M().unita_disco + M().cartella_dati), M().unita_disco);
    // A failed report means the whole conversion failed and gets the critical message. Otherwise
    // only rejected lines raise a warning, and an empty warning text means nothing is shown.
    if (c.report.failed())
        dialogs::critical(scartate::messaggio(c.report.error, c.report));
    else if (const QString avviso = documenti::scartate(c, scartate::elenco(c.report)); !avviso.isEmpty())
        dialogs::exclamation(avviso);
}

void Trxfat::Cmd_ric_Click() {
    // Command1 is enabled again after the run, but Cmd_ric stays disabled and Label4 is hidden, so
    // only a new Form_Load enables the command again.
    Cmd_ric->setEnabled(false);
    Label4->setEnabled(false);
    Command1->setEnabled(false);
    scarico_fatture();
    Command1->setEnabled(true);
    Label4->setVisible(false);
    // The update window is brought up to date; it is loaded (not shown) when it is not open.
    if (forms::Form* f = forms::isLoaded(QStringLiteral("TrxLis")) ? forms::find(QStringLiteral("TrxLis"))
                                                                   : forms::load(QStringLiteral("TrxLis")))
        f->update();
}
