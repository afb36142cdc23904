/*
 * Builds and runs the window that turns an order workbook into an order, or, as lis06c, reads a
 * workbook with the ListinoL3 layout, and that prints promotion workbooks. One file list serves
 * two folders: mostroElenco switches between the order and promotion folders, and cartella and
 * schema follow that switch, so listing and deleting always act on the folder shown. Form_Load
 * first runs the order download, showing its messages in the hidden Label3, then lists the files
 * and sets the default rows. for2 imports through importoOrdine, prints the missing EAN codes,
 * ends the printer document, stores the order in the module state and calls finito, which lis06c
 * overrides to leave the window open.
 */
#include "spreadsheets/forms/lis06b.h"

#include "app/modulo1.h"
#include "import/forms/scartate.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "platform/forms/grid.h"
#include "platform/forms/progress.h"
#include "platform/printer.h"
#include "platform/safefile.h"
#include "spreadsheets/foglipromozioni.h"
#include "spreadsheets/forms/finestre.h"
#include "terminals/forms/comune.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(lis06b);
SORVEL_REGISTER_FORM(lis06c);

namespace {

using terminali::finestra::bottone;
using terminali::finestra::casella;

using fogli::finestre::contoSu;
using fogli::finestre::stretta;

}  // namespace

// The plain window reads the order layout under its own heading.
lis06b::lis06b() : lis06b(fogli::Tracciato::Ordine, QStringLiteral("Crea Ordine da file Excel")) {}

// tracciato_ is passed with every import request to choose the layout; the title goes into the
// bold heading, while the window title is the same for both layouts.
lis06b::lis06b(fogli::Tracciato tracciato, const QString& titolo) : tracciato_(tracciato) {
    setWindowTitle(QStringLiteral("Elaborazione files Excel"));
    auto* esterno = new QVBoxLayout(this);
    Label2 = new QLabel(titolo, this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont f = Label2->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    Label2->setFont(f);
    esterno->addWidget(Label2);

    auto* centro = new QHBoxLayout;
    const fogli::finestre::Selezione selezione = fogli::finestre::selezione(this, "Command3");
    File1 = selezione.File1;
    numfatw = selezione.numfatw;
    Command3 = selezione.elimina;
    // The frame is kept so mostroElenco can retitle it with the folder being shown.
    cornice_ = selezione.cornice;
    centro->addWidget(selezione.cornice, 1);

    auto* destra = new QVBoxLayout;
    auto* dati = new QGroupBox(QStringLiteral("Dati Excel"), this);
    auto* dg = new QGridLayout(dati);
    inizw = stretta(casella(dati, "inizw"), 80);
    finew = stretta(casella(dati, "finew"), 80);
    artw = stretta(casella(dati, "artw"), 80);
    artw->setReadOnly(true);
    c1w = stretta(casella(dati, "c1w"), 80);
    c1w->setReadOnly(true);
    c3w = casella(dati, "c3w");
    c3w->setReadOnly(true);
    dg->addWidget(new QLabel(QStringLiteral("Elaborazione dalla  riga"), dati), 0, 0);
    dg->addWidget(inizw, 0, 1);
    dg->addWidget(new QLabel(QStringLiteral("Alla riga"), dati), 1, 0);
    dg->addWidget(finew, 1, 1);
    dg->addWidget(new QLabel(QStringLiteral("Righe elaborate"), dati), 2, 0);
    dg->addWidget(artw, 2, 1);
    dg->addWidget(new QLabel(QStringLiteral("Codice"), dati), 3, 0);
    dg->addWidget(c1w, 3, 1);
    dg->addWidget(new QLabel(QStringLiteral("Descrizione"), dati), 4, 0);
    // The description spans both columns on its own row, below its label.
    dg->addWidget(c3w, 5, 0, 1, 2);
    destra->addWidget(dati);

    auto* tipo = new QGroupBox(QStringLiteral("Tipo elaborazione"), this);
    auto* tv = new QVBoxLayout(tipo);
    // Neither option is checked until Form_Load checks "Crea nuovo"; the state of "Aggiunge a
    // ultimo" becomes the request's aggiunge.
    nuovo = new QRadioButton(QStringLiteral("Crea nuovo"), tipo);
    nuovo->setObjectName(QStringLiteral("nuovo"));
    aggiunge = new QRadioButton(QStringLiteral("Aggiunge a ultimo"), tipo);
    aggiunge->setObjectName(QStringLiteral("aggiunge"));
    tv->addWidget(nuovo);
    tv->addWidget(aggiunge);
    destra->addWidget(tipo);
    destra->addStretch();
    centro->addLayout(destra, 1);
    esterno->addLayout(centro, 1);

    auto* bottoni = new QHBoxLayout;
    Command4 = bottone(this, "Command4", QStringLiteral("Importa"));
    Command5 = bottone(this, "Command5", QStringLiteral("Stampa Promozioni"));
    Command2 = bottone(this, "Command2", QStringLiteral("Uscita"));
    bottoni->addWidget(Command4);
    bottoni->addWidget(Command5);
    bottoni->addStretch();
    bottoni->addWidget(Command2);
    esterno->addLayout(bottoni);

    // Hidden until the download has something to say.
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setVisible(false);
    esterno->addWidget(Label3);

    connect(File1, &QListWidget::itemClicked, this, &lis06b::File1_Click);
    connect(Command2, &QPushButton::clicked, this, &lis06b::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &lis06b::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &lis06b::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &lis06b::Command5_Click);
    // The only filter paints the chosen-name box yellow when it gets the focus.
    numfatw->installEventFilter(this);
    resize(grid::twips(9000), grid::twips(6000));
}

bool lis06b::eventFilter(QObject* watched, QEvent* event) {
    if (watched == numfatw && event->type() == QEvent::FocusIn)
        numfatw_GotFocus();
    return forms::Form::eventFilter(watched, event);
}

void lis06b::Form_Load() {
    scarico_ordine();
    nuovo->setChecked(true);
    elencoFile();
    inizw->setText(QStringLiteral("1"));
    finew->setText(QStringLiteral("4000"));
}

QString lis06b::cartella() const { return promozioni_ ? fogli::cartellaPromozioni() : fogli::cartellaOrdini(); }
QString lis06b::schema() const { return promozioni_ ? fogli::schemaPromozioni() : fogli::schemaOrdini(); }

void lis06b::elencoFile() { fogli::finestre::elenco(File1, schema()); }

// An unchanged mode does nothing. The chosen-name box is not cleared on a switch, so a name picked
// in one folder is then looked up in the other and reported as missing there.
void lis06b::mostroElenco(bool promozioni) {
    if (promozioni == promozioni_)
        return;
    promozioni_ = promozioni;
    cornice_->setTitle(promozioni ? QStringLiteral("Promozioni da stampare (%1) ").arg(cartella())
                                  : QStringLiteral("Selezione file Excel "));
    elencoFile();
}

// Each message from the download is shown in Label3 and repainted at once, so it appears while the
// download is still running.
void lis06b::scarico_ordine() {
    fogli::scaricoOrdine(ftp, [this](const QString& testo) {
        Label3->setVisible(true);
        Label3->setText(testo);
        Label3->repaint();
    });
}

void lis06b::File1_Click() { fogli::finestre::scelto(File1, numfatw); }

void lis06b::numfatw_GotFocus() { grid::paintYellow(numfatw); }

void lis06b::Command2_Click() { forms::unload(formName()); }

void lis06b::Command3_Click() {
    // The question defaults to No; a blank name brings a second message and nothing is deleted.
    if (dialogs::msgBox(QStringLiteral("Attenzione  !!  Sei sicuro di voler Eliminare il file selezionato ?"),
                        dialogs::Buttons::YesNo, dialogs::Icon::Question, QStringLiteral("Elimina file"),
                        dialogs::Answer::No) != dialogs::Answer::Yes)
        return;
    const QString nome = numfatw->text().trimmed();
    if (nome.isEmpty()) {
        dialogs::msgBox(QStringLiteral("Attenzione !!! Devi prima selezionare il file ..."), dialogs::Buttons::YesNo);
        return;
    }
    // Only a workbook the list shows: never a file of another folder, nor the database beside them.
    const QString percorso = drive::listedFile(schema(), nome);
    if (percorso.isEmpty()) {
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! Il file %1 non è tra i file Excel della cartella %2 ...").arg(nome, cartella()));
        return;
    }
    QFile file(percorso);
    // When the removal fails, the file's error text is shown and the list stays as it was.
    if (!file.remove()) {
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! Impossibile cancellare il file %1: %2").arg(nome, safefile::errorText(file)));
        return;
    }
    // After a deletion the name is cleared and the list rebuilt, so the removed file disappears.
    numfatw->clear();
    numfatw->repaint();
    elencoFile();
}

void lis06b::Command4_Click() {
    // The list goes back to the order folder first, so the name is then checked against order
    // workbooks.
    mostroElenco(false);
    // A final row that reads as 0, including text that is no number, is refused before any file is
    // touched.
    if (conv::val(finew->text()) == 0) {
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! Inserire il numero della riga finale da elaborare ..."));
        return;
    }
    if (numfatw->text().trimmed().isEmpty()) {
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! Non è stato selezionato un file da elaborare ..."));
        return;
    }
    for2();
}

void lis06b::for2() {
    const QString nome = numfatw->text().trimmed();
    // The file is always looked up among the order workbooks, whatever the list was showing.
    const QString percorso = drive::listedFile(fogli::schemaOrdini(), nome);
    if (percorso.isEmpty()) {
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! Il file %1 non è tra i file Excel della cartella %2 ...")
                              .arg(nome, fogli::cartellaOrdini()));
        return;
    }
    fogli::RichiestaOrdine ric;
    ric.tracciato = tracciato_;
    ric.file = fogli::cartellaOrdini() + QFileInfo(percorso).fileName();
    // The row limits are the whole parts of the numbers in the range boxes.
    ric.primaRiga = conv::wholePart32(conv::val(inizw->text()));
    ric.ultimaRiga = conv::wholePart32(conv::val(finew->text()));
    ric.aggiunge = aggiunge->isChecked();

    // The button stays disabled while the guarded import runs.
    Command4->setEnabled(false);
    fogli::EsitoOrdine e;
    {
        forms::ImportGuard guardia(this);
        e = fogli::importoOrdine(database::open(M().percorso_dati), ric, contoSu(artw));
    }
    Command4->setEnabled(true);
    artw->setText(QString::number(e.righe));
    c3w->setText(e.ultimaDescrizione);
    if (e.report.failed()) {
        // The rows refused, when there are any, say why no row was ordered.
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! L'ordine non è stato importato.\n") +
                          (e.report.rejections.isEmpty() ? e.report.error : scartate::testo(e.report)));
        return;
    }
    // The EAN codes the article master does not know, one printed line each.
    printer::Printer& stampante = printer::current();
    // Only the order layout prints the missing codes, but the document is ended in every case,
    // even when nothing was printed.
    if (tracciato_ == fogli::Tracciato::Ordine && !e.eanMancanti.isEmpty()) {
        stampante.setDocumentName(QStringLiteral("codici_non_presenti"));
        fogli::stampoMancanti(stampante, e.eanMancanti);
    }
    const printer::EndResult fine = stampante.endDoc();
    // A print error is only shown: the order already written still goes into the module state and
    // finito runs.
    if (!fine.ok)
        dialogs::critical(fine.error);
    if (!e.report.rejections.isEmpty())
        dialogs::exclamation(QStringLiteral("Ordine Nr. %1: ").arg(e.ordine.numero) + scartate::testo(e.report));
    // The order's year, number and last row are stored where other windows read them; the row is
    // narrowed to 16 bits.
    auto& m = M();
    m.anno_ord = e.ordine.anno;
    m.numero_ord = e.ordine.numero;
    m.riga_ord = int16_t(e.ultimaRiga);
    finito(e);
}

// Closes this window and reloads the order list, as the existing comment says.
void lis06b::finito(const fogli::EsitoOrdine&) {
    forms::unload(formName());
    // The order list loads afresh, so the order just written is in it.
    forms::unload(QStringLiteral("Ord03"));
    forms::show(QStringLiteral("Ord03"));
}

void lis06b::Command5_Click() { for3(); }

void lis06b::for3() {
    // The print reads the promotion folder: the list shows its workbooks, to pick the one to print.
    mostroElenco(true);
    const QString nome = numfatw->text().trimmed();
    // The lookup runs only for a name that is not blank, and the blank case is reported first.
    const QString percorso = nome.isEmpty() ? QString() : drive::listedFile(fogli::schemaPromozioni(), nome);
    if (nome.isEmpty()) {
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! Scegliere nell'elenco la promozione da stampare ..."));
        return;
    }
    if (percorso.isEmpty()) {
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! Il file %1 non è tra i file Excel della cartella %2 ...")
                              .arg(nome, fogli::cartellaPromozioni()));
        return;
    }
    // Unlike the import, the print runs without an ImportGuard; only this button is disabled
    // meanwhile.
    Command5->setEnabled(false);
    const fogli::EsitoStampa e =
        fogli::stampoFoglioPromozioni(printer::current(), fogli::cartellaPromozioni() + QFileInfo(percorso).fileName(),
                                      conv::wholePart32(conv::val(inizw->text())), conv::wholePart32(conv::val(finew->text())), contoSu(artw));
    Command5->setEnabled(true);
    // The last article code and description are shown even when the print failed.
    c1w->setText(e.c1w);
    c3w->setText(e.c3w);
    // An error in the report means nothing was printed. Otherwise any end-of-document error is
    // shown first, then the refused rows as a warning.
    if (!e.report.error.isEmpty()) {
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! La promozione non è stata stampata.\n") + e.report.error);
        return;
    }
    if (!e.fine.ok)
        dialogs::critical(e.fine.error);
    if (!e.report.rejections.isEmpty())
        dialogs::exclamation(scartate::testo(e.report));
}

// The wholesaler's variant uses the ListinoL3 layout and its own heading.
lis06c::lis06c() : lis06b(fogli::Tracciato::ListinoL3, QStringLiteral("Importa file Excel")) {}

// The wholesaler's list stays open for the next import.
void lis06c::finito(const fogli::EsitoOrdine&) {}
