/*
 * Prints the price list as a catalogue in a PDF file. The three radio buttons set the sector code
 * in tipo_settore, the line edit holds the output path that PdfHelpers proposes, and the read-only
 * text box keeps every status line written so far. Form_Load empties the group index and selects
 * the first sector. Command1_Click empties the index again, zeroes the page counter shared through
 * M(), starts a job on the PdfHelpers and runs catalogo::stampa with two progress callbacks that
 * both write into cntw. The buttons stay disabled for the whole print, and the wait cursor is
 * dropped either on the helper's lavoroFinito signal or directly on failure.
 */
#include "articles/forms/prt02.h"

#include "app/modulo1.h"
#include "articles/catalogo.h"
#include "common/pdf.h"
#include "platform/database.h"
#include "platform/forms/progress.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(prt02);

prt02::prt02() {
    setWindowTitle(QStringLiteral("Stampa Listino Articoli"));
    auto* outer = new QVBoxLayout(this);

    auto* tipo = new QGroupBox(QStringLiteral("Tipo"), this);
    auto* tl = new QHBoxLayout(tipo);
    // Each option is parented to the "Tipo" box and added to its row. The lambda captures the box
    // and its layout by reference, which is fine because it runs only inside the constructor.
    const auto option = [&](const char* name, const QString& caption) {
        auto* r = new QRadioButton(caption, tipo);
        r->setObjectName(QString::fromLatin1(name));
        tl->addWidget(r);
        return r;
    };
    fs = option("fs", QStringLiteral("Food Secchi"));
    ff = option("ff", QStringLiteral("Food freschi"));
    nf = option("nf", QStringLiteral("Non Food"));
    outer->addWidget(tipo);
    connect(fs, &QRadioButton::clicked, this, &prt02::fs_Click);
    connect(ff, &QRadioButton::clicked, this, &prt02::ff_Click);
    connect(nf, &QRadioButton::clicked, this, &prt02::nf_Click);

    auto* percorso = new QGroupBox(QStringLiteral("Percorso/Nome File"), this);
    auto* pl = new QHBoxLayout(percorso);
    nomefile = new QLineEdit(percorso);
    nomefile->setObjectName(QStringLiteral("nomefile"));
    pl->addWidget(nomefile);
    outer->addWidget(percorso);

    txtStatus = new QPlainTextEdit(this);
    txtStatus->setObjectName(QStringLiteral("txtStatus"));
    txtStatus->setReadOnly(true);
    outer->addWidget(txtStatus, 1);

    auto* bottom = new QHBoxLayout;
    cntw = new QLineEdit(this);
    cntw->setObjectName(QStringLiteral("cntw"));
    cntw->setReadOnly(true);
    cntw->setMaximumWidth(100);
    bottom->addWidget(cntw);
    bottom->addStretch(1);
    Command1 = new QPushButton(QStringLiteral("Crea Pdf"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Annulla"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    bottom->addWidget(Command1);
    bottom->addWidget(Command2);
    outer->addLayout(bottom);
    connect(Command1, &QPushButton::clicked, this, &prt02::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &prt02::Command2_Click);

    // Parented to the form, so Qt deletes it with the window. Its scrivo_stato hook sends the
    // helper's own status text into the same log the form writes to.
    pdf_ = new pdf::PdfHelpers(QStringLiteral("listino.pdf"), QStringLiteral("Inizio creazione pdf ..."), this);
    pdf_->scrivo_stato = [this](const QString& text) { scrivo_stato(text); };
    // Clears the wait cursor that Command1_Click sets once the helper reports that its job is
    // over.
    connect(pdf_, &pdf::PdfHelpers::lavoroFinito, this, [this] { unsetCursor(); });
    resize(560, 420);
}

prt02::~prt02() = default;

void prt02::Form_Load() {
    QString error;
    // A failure here is only logged. Unlike in Command1_Click, the form still goes on to load.
    if (!catalogo::svuotoIndice(database::open(M().percorso_dati), &error))
        scrivo_stato(QStringLiteral("Impossibile svuotare l'indice dei gruppi: %1").arg(error));
    fs->setChecked(true);
    // setChecked does not emit clicked, so fs_Click never runs here. The code that matches the
    // checked button has to be set by hand.
    tipo_settore = QStringLiteral("1");
    nomefile->setText(pdf_->setto_pdf());
}

// The sector reaches catalogo::stampa as the text "1", "2" or "3", following the order of the
// three buttons.
void prt02::fs_Click() { tipo_settore = QStringLiteral("1"); }
void prt02::ff_Click() { tipo_settore = QStringLiteral("2"); }
void prt02::nf_Click() { tipo_settore = QStringLiteral("3"); }

// log_ holds the whole history. The box is refilled with all of it each time and then scrolled to
// the end, so the newest line stays in view.
void prt02::scrivo_stato(const QString& text) {
    log_ = pdf::withStatusLine(log_, text);
    txtStatus->setPlainText(log_);
    txtStatus->moveCursor(QTextCursor::End);
    txtStatus->verticalScrollBar()->setValue(txtStatus->verticalScrollBar()->maximum());
}

void prt02::Command1_Click() {
    QSqlDatabase db = database::open(M().percorso_dati);
    // Each catalogue carries its own index and numbers its pages from 1.
    QString error;
    if (!catalogo::svuotoIndice(db, &error)) {
        scrivo_stato(QStringLiteral("Impossibile svuotare l'indice dei gruppi: %1").arg(error));
        return;
    }
    // Zeroed before the job starts, so one catalogue's page count never carries into the next.
    M().num_pagina = 0;

    printer::Printer& p = pdf_->iniziaLavoro(nomefile->text());
    setCursor(Qt::WaitCursor);
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    cntw->setText(QStringLiteral("0"));
    // The two progress sources below both forward to this one callback, after first updating cntw.
    const progress::Callback painted = forms::progressOn(nullptr);
    // Writing the file takes a good part of the time of a long catalogue: the box counts its pages as
    // they are written, then shows the rows printed again.
    QPointer<prt02> self(this);
    // This callback is stored in the printer and can run after the form is gone. self turns null
    // once the window is destroyed, and then cntw is left alone. The catalogue callback below runs
    // only inside the stampa call, so it captures this directly.
    p.setProgress([self, painted](qint64 done, qint64 total, const QString&) {
        if (self)
            self->cntw->setText(QStringLiteral("pag. %1/%2").arg(done).arg(total));
        return painted(done, total, QString());
    });
    const catalogo::Esito esito =
        catalogo::stampa(p, db, catalogo::fileListino(), tipo_settore, [this, painted](qint64 done, qint64 total, const QString& s) {
            cntw->setText(QString::number(done));
            return painted(done, total, s);
        });
    // On success the job goes back to the helper to finish. On failure the printer's callback is
    // cleared, so nothing still holds this print's callback.
    if (esito.ok)
        pdf_->rilasciaLavoro();
    else
        p.setProgress({});
    // Replaces the page or row counter with the number of rows the catalogue printed.
    cntw->setText(QString::number(esito.righe));
    // Not before the file is written: its pages let events through, and neither a second print nor
    // closing the window may come in the middle of it.
    Command1->setEnabled(true);
    Command2->setEnabled(true);
    // On failure the error goes to the log and the cursor is reset here.
    if (!esito.ok) {
        scrivo_stato(esito.errore);
        unsetCursor();
        return;
    }
}

// Closes the window through the forms registry, using the name it was registered with.
void prt02::Command2_Click() { forms::unload(QStringLiteral("prt02")); }
