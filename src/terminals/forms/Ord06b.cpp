/*
 * Two windows that build the METEOR article file share FinestraMeteor. The base class lays out the
 * counts, the progress bar and the buttons. Its scrivoFile writes the records through
 * meteor::scrivo and then starts the batch named in M().bat_aggt. Ord06b takes its records from
 * the data archive, while Ord06c reads them from a text file the user picks. Each subclass
 * connects Command1 itself, because the base leaves it unconnected. The progress widgets stay
 * hidden until a run starts and are hidden again when reading fails.
 */
#include "terminals/forms/Ord06b.h"

#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "platform/processes.h"
#include "terminals/forms/comune.h"
#include "terminals/meteor.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(Ord06b);
SORVEL_REGISTER_FORM(Ord06c);

namespace {
// Progress is scaled to 0..kFondoScala whatever the record count: 500 written of 2000 gives 500 *
// 30000 / 2000 = 7500.
constexpr int kFondoScala = 30000;
}

FinestraMeteor::FinestraMeteor(QWidget* parent) : forms::Form(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(terminali::finestra::attenzione(this));
    auto* spiega = new QLabel(
        QStringLiteral("Questa procedura crea il file ARTICOLI.DAT per essere trasmesso al Terminalino METEOR."), this);
    spiega->setObjectName(QStringLiteral("Label3"));
    spiega->setWordWrap(true);
    layout->addWidget(spiega);

    // Builds one row of a label and a read-only box and hands both back through the references, so
    // the two calls below set the members.
    auto riga = [this, layout](QLabel*& etichetta, const char* nomeEtichetta, const QString& testo, QLineEdit*& box,
                               const char* nomeBox) {
        auto* h = new QHBoxLayout;
        etichetta = new QLabel(testo, this);
        etichetta->setObjectName(QString::fromLatin1(nomeEtichetta));
        box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(nomeBox));
        box->setReadOnly(true);
        h->addWidget(etichetta);
        h->addWidget(box);
        layout->addLayout(h);
    };
    riga(Label1, "Label1", QStringLiteral("Totale Articoli"), Totaw, "Totaw");
    riga(Label4, "Label4", QStringLiteral("Elaborati"), elabw, "elabw");

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, kFondoScala + 2);
    layout->addWidget(ProgressBar1);

    const auto bottoni =
        terminali::finestra::pulsanti(this, layout, style()->standardIcon(QStyle::SP_DialogSaveButton), QString());
    Command1 = bottoni.azione;
    Command2 = bottoni.esci;
    Command1->setToolTip(QStringLiteral("Crea il file ARTICOLI.DAT"));
    connect(Command2, &QPushButton::clicked, this, &FinestraMeteor::Command2_Click);
}

void FinestraMeteor::mostroAvanzamento(bool visibile) {
    for (QWidget* w : {static_cast<QWidget*>(ProgressBar1), static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label4),
                       static_cast<QWidget*>(Totaw), static_cast<QWidget*>(elabw)})
        w->setVisible(visibile);
    // lab5 exists only in Ord06b; the null check lets Ord06c share this method.
    if (lab5)
        lab5->setVisible(visibile);
}

void FinestraMeteor::Form_Load() {
    // The title comes from M().titolo_modulo, with blanks trimmed and NUL characters removed.
    setWindowTitle(M().titolo_modulo.str().trimmed().remove(QChar(0)));
    mostroAvanzamento(false);
}

void FinestraMeteor::Command2_Click() { forms::unload(formName()); }

bool FinestraMeteor::scrivoFile(const QStringList& records) {
    Totaw->setText(QString::number(records.size()));
    // The callback runs processEvents so that the bar and the count repaint during the write. It
    // always returns true, so the write is never stopped from here. The product is computed in
    // qint64 before the division.
    const meteor::Esito e = meteor::scrivo(records, [this](qint64 fatti, qint64 totale, const QString&) {
        ProgressBar1->setValue(totale > 0 ? int(fatti * kFondoScala / totale) : 0);
        elabw->setText(QString::number(fatti));
        QApplication::processEvents();
        return true;
    });
    if (!e.ok) {
        dialogs::critical(e.messaggio);
        return false;
    }
    // The final count is the writer's own total, not the last value the callback reported.
    elabw->setText(QString::number(e.scritti));
    ProgressBar1->setVisible(false);
    Command1->setVisible(false);
    // The batch starts only after the file has been written. When it cannot be started the failure
    // is shown, but true is still returned because the file exists.
    const processes::Started s = processes::startDetached(M().bat_aggt);
    if (!s.ok)
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! Il file ") + meteor::percorsoArticoli()
                          + QStringLiteral(" è stato creato, ma non è stato possibile avviare il trasferimento.\n") + s.error);
    return true;
}

Ord06b::Ord06b(QWidget* parent) : FinestraMeteor(parent) {
    lab5 = new QLabel(QStringLiteral("Attendere prego..."), this);
    lab5->setObjectName(QStringLiteral("lab5"));
    // Index 2 places the label right after the warning and the explanation added in the base
    // constructor.
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, lab5);
    connect(Command1, &QPushButton::clicked, this, &Ord06b::Command1_Click);
}

void Ord06b::Command1_Click() {
    lab5->setText(QStringLiteral("Attendere prego..."));
    mostroAvanzamento(true);
    // Forces the newly shown progress widgets to draw before the blocking database read.
    repaint();
    QString errore;
    QSqlDatabase db = database::open(M().percorso_dati, &errore);
    QStringList records;
    // Records are read only when the database opened. An error from either the open or the read
    // stops the run.
    if (db.isOpen())
        records = meteor::recordDaArchivio(db, &errore);
    if (!errore.isEmpty()) {
        mostroAvanzamento(false);
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! Impossibile leggere gli articoli.\n") + errore);
        return;
    }
    // On a write failure lab5 keeps "Attendere prego..." and the error dialog has already been
    // shown.
    if (scrivoFile(records))
        lab5->setText(QStringLiteral("Elaborazione terminata"));
}

Ord06c::Ord06c(QWidget* parent) : FinestraMeteor(parent) {
    connect(Command1, &QPushButton::clicked, this, &Ord06c::Command1_Click);
}

void Ord06c::Command1_Click() {
    // The older article text has no fixed name: the user picks it.
    const QString scelto = dialogs::current().openFile(QStringLiteral("File articoli per il terminalino METEOR"),
                                                       drive::realPath(QStringLiteral("c:\\meteor")),
                                                       QStringLiteral("File di testo (*.txt *.dat);;Tutti i file (*)"));
    if (scelto.isEmpty())
        return;
    mostroAvanzamento(true);
    repaint();
    QStringList records;
    QString errore;
    if (!meteor::leggoTesto(scelto, records, &errore)) {
        mostroAvanzamento(false);
        dialogs::critical(errore);
        return;
    }
    if (scrivoFile(records))
        forms::unload(QStringLiteral("Ord06c"));
}
