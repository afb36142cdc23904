/*
 * Transmission window for an order. It shows the order handed over in M(), builds a file of the
 * open orders, then sends it by mail or hands it to a client program according to modo_invio.
 * Command1 runs unico_EXE, which checks the delivery date and clears old order files. It then
 * writes the sheet, puts its path in nomefile and enables Command3. unico_PDF and unico_2 build a
 * PDF print instead. Command3 sends whatever nomefile names once that file exists. ordini_ carries
 * the orders in the last built file to sendmail2, and state passes to other windows through M()
 * fields such as numero_ord, anno_ord, tipo_ord and conta_attesa.
 */
#include "transmission/forms/trxord.h"

#include "app/modulo1.h"
#include "common/pdf.h"
#include "orders/linequery.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "platform/printer.h"
#include "settings/outlet.h"
#include "transmission/forms/comune.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(trxord);

using namespace trasmissione;

namespace {

QPushButton* pulsante(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel* istruzione(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    return l;
}

// An empty path is false without touching the disk; the logical path goes through drive::realPath,
// and a directory does not count.
bool esiste(const QString& logical) { return !logical.isEmpty() && QFileInfo(drive::realPath(logical)).isFile(); }

}  // namespace

trxord::trxord() {
    auto* outer = new QVBoxLayout(this);
    // Creates Label5 and the four order boxes through reference parameters; Form_Load and
    // Form_Activate fill them later.
    finestra::testata(this, outer, Label5, annow, numerw, dataw, datcow);

    auto* riga = new QHBoxLayout;
    auto* tipo1 = new QGroupBox(QStringLiteral("Tipo Ordine"), this);
    Label9 = new QLabel(tipo1);
    Label9->setObjectName(QStringLiteral("Label9"));
    // The text comes from tipo_ord in Form_Load.
    Label9->setStyleSheet(QStringLiteral("color: red;"));
    (new QVBoxLayout(tipo1))->addWidget(Label9);
    riga->addWidget(tipo1);
    auto* tipo2 = new QGroupBox(QStringLiteral("Tipo Ordine"), this);
    tipoordinew = finestra::casella(tipo2, "tipoordinew", true);
    (new QVBoxLayout(tipo2))->addWidget(tipoordinew);
    riga->addWidget(tipo2);
    auto* validita = new QGroupBox(QStringLiteral("Date validità"), this);
    data1w = finestra::casella(validita, "data1w", true);
    data2w = finestra::casella(validita, "data2w", true);
    auto* vl = new QHBoxLayout(validita);
    vl->addWidget(data1w);
    vl->addWidget(data2w);
    riga->addWidget(validita);
    auto* totale = new QGroupBox(QStringLiteral("Totale Ordine"), this);
    totordw = finestra::casella(totale, "totordw", true);
    (new QVBoxLayout(totale))->addWidget(totordw);
    riga->addWidget(totale);
    outer->addLayout(riga);

    auto* note = new QGroupBox(QStringLiteral("Note da inviare insieme all'ordine"), this);
    rigaw = finestra::casella(note, "rigaw", false);
    riga2w = finestra::casella(note, "riga2w", false);
    for (QLineEdit* e : {rigaw, riga2w}) {
        // Each note is limited to 50 characters and set back to left alignment, overriding
        // casella's centring.
        e->setMaxLength(50);
        e->setAlignment(Qt::AlignLeft);
    }
    auto* nl = new QVBoxLayout(note);
    nl->addWidget(rigaw);
    nl->addWidget(riga2w);
    outer->addWidget(note);

    auto* riga2 = new QHBoxLayout;
    auto* tipoFile = new QGroupBox(QStringLiteral("File di trasmissione"), this);
    uni = new QRadioButton(QStringLiteral("Unico"), tipoFile);
    uni->setObjectName(QStringLiteral("uni"));
    divi = new QRadioButton(QStringLiteral("Diviso per gruppo merc."), tipoFile);
    divi->setObjectName(QStringLiteral("divi"));
    auto* tl = new QVBoxLayout(tipoFile);
    tl->addWidget(uni);
    tl->addWidget(divi);
    riga2->addWidget(tipoFile);
    auto* percorso = new QGroupBox(QStringLiteral("Percorso/Nome File"), this);
    nomefile = finestra::casella(percorso, "nomefile", true);
    nomefile->setAlignment(Qt::AlignLeft);
    (new QVBoxLayout(percorso))->addWidget(nomefile);
    // The stretch of 1 gives the path box the spare width of the row.
    riga2->addWidget(percorso, 1);
    outer->addLayout(riga2);

    txtStatus = finestra::registro(this);
    // The log takes the spare height of the window.
    outer->addWidget(txtStatus, 1);

    auto* passi = new QGroupBox(QStringLiteral("Passi  per un corretto invio dell'ordine"), this);
    Label4 = istruzione(passi, "Label4",
                        QStringLiteral("1 - Cliccare sul pulsante  \" Crea File PDF \" e attendere che il file sia creato. "
                                       "Segnalato nel riquadro dei messaggi. Appena il file PDF è pronto si accende il "
                                       "tasto \"Invia Ordine\""));
    Label7 = istruzione(passi, "Label7",
                        QStringLiteral("2 - Cliccare sul pulsante  \"Invia Ordine\" per inviare l'ordine via Email al "
                                       "destinatario o destinatari(da 1 a un massimo di 3) e attendere che nei messaggi il "
                                       "programma dia la risposta positiva (il file è stato inviato con successo.......) "
                                       "oppure la risposta negativa(il file non è stato inviato....ecc)"));
    Label8 = istruzione(passi, "Label8",
                        QStringLiteral("3 - Se il programma non riesce a inviare l'ordine, uscire e  attendere qualche "
                                       "secondo e riprovare accertandosi che il collegamento con Internet sia  attivo"));
    auto* pl = new QVBoxLayout(passi);
    pl->addWidget(Label4);
    pl->addWidget(Label7);
    pl->addWidget(Label8);
    outer->addWidget(passi);

    auto* pulsanti = new QHBoxLayout;
    Command1 = pulsante(this, "Command1", QStringLiteral("Crea file PDF/Excel"));
    Command3 = pulsante(this, "Command3", QStringLiteral("Invia ordine"));
    Command2 = pulsante(this, "Command2", QStringLiteral("Uscita"));
    pulsanti->addWidget(Command1);
    pulsanti->addWidget(Command3);
    pulsanti->addWidget(Command2);
    outer->addLayout(pulsanti);

    PDFCreator1 = new pdf::PdfHelpers(QStringLiteral("ORDINE.PDF"), QStringLiteral("Start creazione  pdf ..."), this);
    // The helper's status lines go to this window's log.
    PDFCreator1->scrivo_stato = [this](const QString& s) { scrivo_stato(s); };
    connect(PDFCreator1, &pdf::PdfHelpers::lavoroFinito, this, [] { QApplication::restoreOverrideCursor(); });

    Timer1 = finestra::timerAttesa(this);

    connect(Command1, &QPushButton::clicked, this, &trxord::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &trxord::Command3_Click);
    connect(Command2, &QPushButton::clicked, this, &trxord::Command2_Click);
    connect(Timer1, &QTimer::timeout, this, &trxord::Timer1_Timer);
    // A larger desktop font wraps the three steps onto more lines: they keep the height they need at the
    // window's width, and the window grows, rather than being squeezed over one another.
    const QMargins margini = outer->contentsMargins();
    // The height is computed for the same 760-pixel width passed to resize, less the layout
    // margins.
    passi->setMinimumHeight(passi->heightForWidth(760 - margini.left() - margini.right()));
    resize(760, 680);
}

trxord::~trxord() = default;

bool trxord::event(QEvent* e) {
    // The form comes back from another window of the program: activation. Coming back from one of its
    // own message boxes is not, or closing "La data inserita non è corretta" would re-enable the build.
    if (e->type() == QEvent::WindowDeactivate) {
        // Records whether this deactivation opened a modal dialog, so the matching reactivation
        // can be ignored.
        versoDialogo_ = QApplication::activeModalWidget() != nullptr;
    } else if (e->type() == QEvent::WindowActivate) {
        if (!versoDialogo_)
            Form_Activate();
        // Cleared on every activation, so only the reactivation right after a dialog is skipped.
        versoDialogo_ = false;
    }
    return forms::Form::event(e);
}

void trxord::Form_Load() {
    auto& m = M();
    finestra::caricoOrdine(datcow, Timer1);
    uni->setChecked(true);
    QString tipo = QStringLiteral("GENERICO");
    // "O" and "V" pick their labels; any other tipo_ord shows GENERICO.
    if (m.tipo_ord == "O")
        tipo = QStringLiteral("ORTOFRUTTA");
    else if (m.tipo_ord == "V")
        tipo = QStringLiteral("VOLANTINO");
    Label9->setText(tipo);
    totordw->setText(conv::format(m.totale_ord.toDouble(), QStringLiteral("###,###,##0.00")));

    // Reads the header row of the on-screen order. Only the first row is used, and a null field
    // leaves its box as it was.
    Recordset rs = Recordset::query(database::open(m.percorso_dati),
                                    QStringLiteral("SELECT * FROM testa WHERE numero = ? AND anno = ?"),
                                    {m.numero_ord, m.anno_ord});
    if (rs.isOpen() && !rs.isEmpty()) {
        rs.moveFirst();
        const std::pair<const char*, QLineEdit*> campi[] = {
            {"ordine_tipo", tipoordinew}, {"data1", data1w}, {"data2", data2w}};
        for (const auto& [campo, box] : campi) {
            const QVariant v = rs.value(QString::fromLatin1(campo));
            if (!v.isNull())
                box->setText(conv::str(v));
        }
    }
}

void trxord::Form_Activate() {
    finestra::mostroOrdine(annow, numerw, dataw);
    const auto& m = M();
    // Only a real order (numero and anno both non-zero) re-enables the build and disables sending,
    // so a user returning from another window rebuilds before sending. Otherwise the buttons keep
    // their state.
    if (m.numero_ord != 0 && m.anno_ord != 0) {
        Command1->setEnabled(true);
        Command3->setEnabled(false);
    }
}

void trxord::scrivo_stato(const QString& testo) { finestra::scrivoStato(txtStatus, testo); }

void trxord::Command1_Click() {
    // Command1 runs the sheet build; unico_PDF and unico_2 are separate paths.
    unico_EXE();
    repaint();
}

void trxord::Command2_Click() { forms::unload(QStringLiteral("trxord")); }

void trxord::Command3_Click() {
    // Disabled first, so a second click during sending has no effect. A missing file shows an
    // error and nothing is sent. A modo_invio other than 0 or 1 sends nothing either. Command2 is
    // re-enabled in every case.
    Command3->setEnabled(false);
    const QString percorso = nomefile->text();
    if (!esiste(percorso)) {
        dialogs::critical(QStringLiteral("File PDF ") + percorso + QStringLiteral(" non esiste e non si può inviare al CEDI !!!"));
    } else if (M().modo_invio == 0) {
        sendmail2();
    } else if (M().modo_invio == 1) {
        tramite_out();
    }
    Command2->setEnabled(true);
    repaint();
}

bool trxord::dataValida() {
    // The delivery date is trimmed before parsing. On failure Command1 stays disabled, because
    // every caller disables it before the check; the exit button is re-enabled.
    if (conv::parseDate(datcow->text().trimmed()).isValid())
        return true;
    dialogs::information(QStringLiteral("La data inserita non è corretta !!!"));
    Command2->setEnabled(true);
    return false;
}

void trxord::puliscoVecchi() {
    auto& m = M();
    // Old files are removed only when tipo_file_ord is 0.
    if (m.tipo_file_ord != 0)
        return;
    const QString modello = m.prefisso_ord + QStringLiteral("*.*");
    scrivo_stato(QStringLiteral("Controllo cartella Ordini  ") + modello);
    // Only the transmission's own files: a terminal's pending order file shares the prefix.
    const QStringList vecchi = trasmissione::fileVecchi(modello);
    if (vecchi.isEmpty())
        return;
    scrivo_stato(QStringLiteral("Cancello Ordine vecchio  ") + modello);
    // A file that cannot be removed is logged by name, and the rest are still tried.
    for (const QString& f : vecchi)
        if (!QFile::remove(f))
            scrivo_stato(QStringLiteral("Impossibile cancellare il file ") + QFileInfo(f).fileName());
}

void trxord::preparo() {
    auto& m = M();
    puliscoVecchi();
    const trasmissione::Indirizzo a = trasmissione::leggoIndirizzo(database::open(m.percorso_dati), m.cod_sede);
    // cod_cliente is always set to 1. distributore changes only when the address is found, and
    // otherwise keeps its earlier value.
    m.cod_cliente = 1;
    if (a.trovato)
        m.distributore = a.distri;
    Command1->setVisible(false);
    // Number and year are read back from the read-only boxes that mostroOrdine filled, through
    // conv::val and toInt32.
    m.numero_ord = conv::toInt32(conv::val(numerw->text()));
    m.anno_ord = conv::toInt32(conv::val(annow->text()));
}

void trxord::unico_EXE() {
    auto& m = M();
    Command1->setEnabled(false);
    if (!dataValida())
        return;
    preparo();
    scrivo_stato(QStringLiteral("INIZIO ELABORAZIONI ORDINI  "));
    QString errore;
    const QList<trasmissione::Riga> righe = trasmissione::righeAperte(database::open(m.percorso_dati), &errore);
    // Cleared before the read, so a failed read or an empty list leaves tipo_ord blank.
    m.tipo_ord = QStringLiteral(" ");
    if (!errore.isEmpty()) {
        scrivo_stato(QStringLiteral("ATTENZIONE.... Lettura degli ordini non riuscita: ") + errore);
        Command2->setEnabled(true);
        return;
    }
    // No open lines: the method returns quietly, with Command1 already disabled and hidden by
    // preparo.
    if (righe.isEmpty())
        return;
    m.tipo_ord = trasmissione::tipoDaRighe(righe);

    QSqlDatabase db = database::open(m.percorso_dati);
    // The total covers every order the lines belong to, not only the one on screen.
    const trasmissione::Intestazione testa{datcow->text(), m.codice_fat, outlet::blanksForNuls(m.desc_cliente.str()),
                                          m.distributore,
                                          trasmissione::totaleOrdini(db, trasmissione::ordiniDi(righe))};
    const QString percorso = trasmissione::percorsoFoglio();
    const trasmissione::EsitoFoglio esito = trasmissione::scrivoFoglio(percorso, testa, righe);
    if (!esito.errore.isEmpty()) {
        // Nothing stale may be sent in its place: the file box stays empty.
        scrivo_stato(esito.errore);
        dialogs::critical(esito.errore);
        Command2->setEnabled(true);
        return;
    }
    nomefile->setText(percorso);
    ordini_ = esito.ordini;
    scrivo_stato(QStringLiteral("ho stampato gli articoli  "));
    // The other open orders travel with the one on screen: the log names every one of them.
    scrivo_stato(trasmissione::lineaContenuto(ordini_));
    scrivo_stato(QStringLiteral("La stampa è stata terminata.Sto chiudendo il pdf, Attendere prego ..."));

    // Client hand-over closes the windows at once, with no wait for the file.
    if (m.modo_invio == 1) {
        consegnoEChiudo(percorso);
        return;
    }
    m.conta_attesa = 0;
    // The message is logged only when aspettoFile returns true, with 20 as its limit; the buttons
    // switch over either way.
    if (trasmissione::aspettoFile(nomefile->text(), 20))
        scrivo_stato(QStringLiteral("File creato  ") + QStringLiteral(" e pronto per essere inviato ..."));
    repaint();
    Command1->setEnabled(false);
    Command3->setEnabled(true);
}

void trxord::consegnoEChiudo(const QString& file) {
    const trasmissione::Consegna c = trasmissione::consegnoAlClient(file);
    if (!c.ok) {
        // The user sends the file by hand or tries again: the windows stay.
        scrivo_stato(c.messaggio);
        Command3->setEnabled(true);
        Command2->setEnabled(true);
        return;
    }
    // Unloads this window first, then the other three, in this order.
    for (const char* nome : {"trxord", "ord02", "Ord03", "Main"})
        forms::unload(QString::fromLatin1(nome));
}

void trxord::sendmail2() {
    auto& m = M();
    QSqlDatabase db = database::open(m.percorso_dati);
    QList<trasmissione::Ordine> ordini = ordini_;
    // With no built file in this session, only the on-screen order is sent and marked.
    if (ordini.isEmpty())
        ordini.append({m.anno_ord, m.numero_ord});
    trasmissione::invioOrdine(db, {nomefile->text(), m.numero_ord, m.tipo_ord == "O", ordini},
                              [this](const QString& s) { scrivo_stato(s); },
                              [db, ordini](QString* errore) { return trasmissione::segnoInviati(db, ordini, true, errore); });
}

void trxord::tramite_out() {
    // A failed hand-over is only logged; the window stays open.
    const trasmissione::Consegna c = trasmissione::consegnoAlClient(nomefile->text());
    if (!c.ok)
        scrivo_stato(c.messaggio);
}

// ---- PDF prints ----

void trxord::setto_pdf() { nomefile->setText(PDFCreator1->setto_pdf()); }

void trxord::Timer1_Timer() {
    // Each tick adds one to conta_attesa and logs the waiting line.
    finestra::attendoPdf(txtStatus);
}

trasmissione::DatiStampa trxord::datiStampa() {
    auto& m = M();
    trasmissione::DatiStampa d;
    d.anno = m.anno_ord;
    d.numero = m.numero_ord;
    d.dataw = dataw->text();
    d.datcow = datcow->text();
    d.tipoordinew = tipoordinew->text();
    d.data1w = data1w->text();
    d.data2w = data2w->text();
    d.totordw = totordw->text();
    d.rigaw = rigaw->text();
    d.riga2w = riga2w->text();
    d.tipoOrd = m.tipo_ord.str();
    d.codSede = m.cod_sede;
    d.descSede = outlet::blanksForNuls(m.desc_sede.str());
    d.descCliente = outlet::blanksForNuls(m.desc_cliente.str());
    d.distributore = m.distributore;
    d.indirizzo = trasmissione::leggoIndirizzo(database::open(m.percorso_dati), m.cod_sede);
    const orders::LineQuery righe = orders::lineQuery({d.anno, d.numero}, orders::LineView::Whole);
    // Side effect: sql_campi, sql_filtro and sql_ordina on M() are set to this order's line query.
    m.sql_campi = orders::lineColumns();
    m.sql_filtro = righe.filtro;
    m.sql_ordina = righe.ordina;
    if (!d.indirizzo.trovato)
        d.indirizzo = {};
    // The site's own customer code heads the print; the outlet's code in codice_fat stays as it is.
    d.codiceCliente = m.codice_fat;
    // Worked case: a found site with codfatSede 7 prints 7. A codfatSede of 0 still sets
    // codfat_sede to 0, but the print keeps codice_fat.
    if (d.indirizzo.sedeTrovata && !d.indirizzo.codfatSede.isNull()) {
        m.codfat_sede = d.indirizzo.codfatSede.toInt();
        if (m.codfat_sede != 0)
            d.codiceCliente = m.codfat_sede;
    }
    return d;
}

void trxord::unico_PDF() {
    auto& m = M();
    Command1->setEnabled(false);
    // Setting up the PDF first puts its path in nomefile, even when the date then fails the check.
    setto_pdf();
    if (!dataValida())
        return;
    preparo();
    const trasmissione::DatiStampa d = datiStampa();

    // The PDF printer writes the file the form then waits for and sends.
    const QString destinazione = nomefile->text();
    // The old file is removed first, so the wait below cannot be satisfied by a leftover file.
    drive::remove(destinazione);
    printer::Printer& p = PDFCreator1->iniziaLavoro(destinazione);
    scrivo_stato(QStringLiteral("Imposto il file  "));
    scrivo_stato(QStringLiteral("sono all'inizio  "));
    // Only the on-screen order goes into this PDF, and only that order is marked sent later.
    ordini_ = {{d.anno, d.numero}};
    const int righe = trasmissione::stampoOrdine(
        p, database::open(m.percorso_dati), d, [this](const QString& s) { scrivo_stato(s); },
        [] { QCoreApplication::processEvents(); });
    // The document is ended only when at least one line was printed; the job is released either
    // way.
    if (righe > 0)
        p.endDoc();
    scrivo_stato(QStringLiteral("La stampa è stata terminata.Sto chiudendo il pdf, Attendere prego ..."));
    PDFCreator1->rilasciaLavoro();

    if (m.modo_invio == 1) {
        consegnoEChiudo(destinazione);
        return;
    }
    m.conta_attesa = 0;
    // With modo_invio 2 the window closes without waiting for the file.
    if (m.modo_invio == 2) {
        forms::unload(QStringLiteral("trxord"));
        return;
    }
    printer::PdfPrinter* programma = PDFCreator1->PDFCreator1();
    // The extra test is true while the PDF program reports queued jobs; a null program makes it
    // false.
    if (trasmissione::aspettoFile(destinazione, 20, [programma] { return programma && programma->waitingJobs() > 0; }))
        scrivo_stato(QStringLiteral("File creato  ") + QStringLiteral(" e pronto per essere inviato ..."));
    Command1->setEnabled(false);
    Command3->setEnabled(true);
}

void trxord::unico_2() {
    auto& m = M();
    Command1->setEnabled(false);
    auto apro2 = [this] {
        Command2->setEnabled(true);
        forms::show(QStringLiteral("trxord2"));
    };
    // Every failure in this path re-enables exit and opens trxord2.
    if (!conv::parseDate(datcow->text().trimmed()).isValid()) {
        dialogs::information(QStringLiteral("La data inserita non è corretta !!!"));
        apro2();
        return;
    }
    preparo();
    const trasmissione::DatiStampa d = datiStampa();

    // The PDF printer writes where the second transmission form looks for the file.
    if (!PDFCreator1->started())
        PDFCreator1->setto_pdf();
    const QString destinazione = trasmissione::percorsoPdf();
    drive::remove(destinazione);
    printer::Printer& p = PDFCreator1->iniziaLavoro(destinazione);
    const int righe = trasmissione::stampoConsegna(
        p, database::open(m.percorso_dati), d, [this](const QString& s) { scrivo_stato(s); },
        [] { QCoreApplication::processEvents(); });
    // With zero lines printed, trxord2 opens without the document being ended, and this window
    // stays open.
    if (righe == 0) {
        apro2();
        return;
    }
    p.endDoc();
    PDFCreator1->rilasciaLavoro();
    scrivo_stato(QStringLiteral("La stampa è stata terminata ... sto chiudendo il pdf  "));
    m.conta_attesa = 0;
    // This window is unloaded before trxord2 is shown, so trxord2 finds the finished PDF.
    forms::unload(QStringLiteral("trxord"));
    forms::show(QStringLiteral("trxord2"));
}
