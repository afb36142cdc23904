/*
 * Runs the window that turns a terminal file into an order or adds the file to an existing one.
 * The constructor builds the widgets from the profile, and Form_Load proposes today's date, the
 * year and the next free number, or hides the controls if the file is missing. Check1 and Check2
 * choose between a new order (Command1) and the last order (Command2), and both store their choice
 * in M().numero_ord. Each import runs through importo, which blocks closing until it ends. On
 * success the window unloads and then hands the order to the editor.
 */
#include "terminals/forms/trxpdtxxx.h"

#include "app/modulo1.h"
#include "import/forms/scartate.h"
#include "orders/forms/handover.h"
#include "orders/orderdocument.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "platform/forms/progress.h"
#include "platform/printer.h"
#include "terminals/forms/comune.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"
#include "terminals/registry.h"
#include "terminals/stampa.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QSqlQuery>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(trxpdt3100);

namespace {

// Every profile opens in the frame under its window name, unless a window of its own is registered under
// that name (registering one replaces this, whichever comes first).
const bool kFinestreModelli = [] {
    for (const terminali::Finestra& f : terminali::finestre())
        if (!forms::isRegistered(f.nome))
            forms::registerForm(f.nome, [p = f.profilo] { return static_cast<forms::Form*>(new trxpdtxxx(p())); });
    return true;
}();

}  // namespace

namespace {

const QString kMsgData = QStringLiteral(" Attenzione !!     Devi Inserire la data dell' Ordine ");
const QString kMsgNumero = QStringLiteral(" Attenzione !!     Devi Inserire il numero dell' Ordine ");

using terminali::finestra::bottone;
using terminali::finestra::casella;

// A file that is there but cannot be read is as good as missing: no import could read it.
bool illeggibile(const QString& file) {
    if (drive::isPattern(file))
        return false;
    const QFileInfo info(drive::realPath(file));
    // A missing file, a directory, or a file without read permission all count as unreadable.
    return !info.isFile() || !info.isReadable();
}

// Records the file held but no order may take (a number no terminal writes): named, since the file goes.
void avvisoRifiutate(const imports::ImportReport& report) {
    if (report.rejected == 0)
        return;
    dialogs::exclamation(QStringLiteral("ATTENZIONE !!!! %1 righe del file non sono state acquisite:\n").arg(report.rejected)
                         + scartate::righe(report));
}

}  // namespace

// Builds the window from top to bottom: title, firm box, date grid, bar, then buttons. profilo_ is
// a reference, so the profile must outlive the window.
trxpdtxxx::trxpdtxxx(const terminali::Profilo& profilo, QWidget* parent) : forms::Form(parent), profilo_(profilo) {
    setWindowTitle(profilo_.titolo);
    auto* layout = new QVBoxLayout(this);

    Label3 = new QLabel(profilo_.etichetta, this);
    Label3->setObjectName(QStringLiteral("Label3"));
    QFont f = Label3->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    Label3->setFont(f);
    layout->addWidget(Label3);

    desclw = casella(this, "desclw");
    layout->addWidget(desclw);

    auto* griglia = new QGridLayout;
    auto* Label1 = new QLabel(QStringLiteral("Anno"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    annow = casella(this, "annow", 4);
    auto* Label10 = new QLabel(QStringLiteral("Data Ordine"), this);
    Label10->setObjectName(QStringLiteral("Label10"));
    datorw = casella(this, "datorw", 10);
    griglia->addWidget(Label1, 0, 0);
    griglia->addWidget(annow, 0, 1);
    griglia->addWidget(Label10, 0, 2);
    griglia->addWidget(datorw, 0, 3);

    Check2 = new QCheckBox(QStringLiteral("Primo Libero"), this);
    Check2->setObjectName(QStringLiteral("Check2"));
    numerow = casella(this, "numerow", 5);
    // The number can be edited only when the profile lets the user choose it; only then does
    // Command1 send it with the request.
    numerow->setReadOnly(!profilo_.numeroScelto);
    Check1 = new QCheckBox(QStringLiteral("Ultimo ordine"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    // Most models only make new orders.
    Check1->setEnabled(profilo_.aggiunta.has_value());
    numulw = casella(this, "numulw", 5);
    numulw->setReadOnly(true);
    griglia->addWidget(Check2, 1, 0);
    griglia->addWidget(numerow, 1, 1);
    griglia->addWidget(Check1, 1, 2);
    griglia->addWidget(numulw, 1, 3);
    layout->addLayout(griglia);

    ProgressBar1 = terminali::finestra::barra(this, layout);
    terminali::finestra::caselleLavoro(this);
    // findChild matches the hidden boxes that caselleLavoro has just created, by their object
    // names.
    Text1 = findChild<QLineEdit*>(QStringLiteral("Text1"));
    Text3 = findChild<QLineEdit*>(QStringLiteral("Text3"));

    auto* bottoni = new QHBoxLayout;
    Command1 = bottone(this, "Command1", QStringLiteral("Crea nuovo Ordine"));
    Command2 = bottone(this, "Command2", QStringLiteral("Aggiunge a Ordine"));
    Command5 = bottone(this, "Command5", QStringLiteral("Modifica Ordine"));
    Annulla = bottone(this, "Annulla", profilo_.uscita);
    for (QPushButton* b : {Command1, Command2, Command5})
        bottoni->addWidget(b);
    bottoni->addStretch();
    bottoni->addWidget(Annulla);
    layout->addLayout(bottoni);

    connect(Check1, &QCheckBox::clicked, this, &trxpdtxxx::Check1_Click);
    connect(Check2, &QCheckBox::clicked, this, &trxpdtxxx::Check2_Click);
    connect(Command1, &QPushButton::clicked, this, &trxpdtxxx::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &trxpdtxxx::Command2_Click);
    connect(Command5, &QPushButton::clicked, this, &trxpdtxxx::Command5_Click);
    connect(Annulla, &QPushButton::clicked, this, &trxpdtxxx::Annulla_Click);
}

void trxpdtxxx::Form_Load() {
    // Runs first so a model can set its own state; for example, trxpdt3100 checks Quem before
    // regola is read.
    primaDelCaricamento();
    auto& m = M();
    Command5->setVisible(false);
    const QDate oggi = QDate::currentDate();
    datorw->setText(conv::formatDate(oggi));
    desclw->setText(profilo_.ditta);

    QSqlDatabase db = database::open(m.percorso_dati);
    if (db.isOpen()) {
        // The description of customer 1 goes to M().desc_cliente, which the order header reads,
        // and is shown here when the profile asks for the customer as the firm.
        QSqlQuery q = database::select(db, QStringLiteral("SELECT dsccliente FROM clienti WHERE codcliente = 1"));
        if (q.next())
            m.desc_cliente = q.value(0).toString();
    }
    if (profilo_.dittaCliente)
        desclw->setText(m.desc_cliente.str());

    // The file is only looked for here; the import reads it when it runs. A pattern names no file: the
    // profile's listing found none.
    m.file_terminale = profilo_.file();
    // 53 marks the file as not there: a pattern, a missing path, or, on the next check, an
    // unreadable file.
    m.errore_apertura = !drive::isPattern(m.file_terminale) && drive::exists(m.file_terminale) ? 0 : 53;
    if (illeggibile(m.file_terminale))
        m.errore_apertura = 53;
    if (m.errore_apertura == 53) {
        dialogs::critical(profilo_.messaggioManca(m.file_terminale));
        for (QWidget* w : {static_cast<QWidget*>(Command1), static_cast<QWidget*>(Command2), static_cast<QWidget*>(numulw),
                           static_cast<QWidget*>(numerow), static_cast<QWidget*>(Check1), static_cast<QWidget*>(Check2)})
            w->setVisible(false);
        // A window that stays shows its date, its firm and its exit button only.
        ProgressBar1->setVisible(false);
        // The window closes at once unless the profile keeps it open to show the message.
        if (!profilo_.restaSeManca)
            chiudo();
        return;
    }

    annow->setText(QString::number(oggi.year()));
    m.anno_ord = oggi.year();
    // With no database open, the last number counts as 0, so 1 is proposed. For example, if the
    // last order is 57, numerow shows 58 and numulw shows 57.
    const int32_t ultimo = db.isOpen() ? orders::lastNumber(db, m.anno_ord) : 0;
    numerow->setText(QString::number(ultimo + 1));
    m.numero_ord = ultimo + 1;
    numulw->setText(QString::number(m.numero_ord - 1));

    ProgressBar1->setVisible(false);
    // setChecked does not emit clicked, so Check2_Click does not run here; numero_ord was already
    // set to the proposed number above.
    Check2->setChecked(true);
    Command1->setVisible(true);
    Command2->setVisible(false);
}

void trxpdtxxx::Check2_Click() {
    // Reads the proposed number back from the box, so an edited number is used; for example, "58"
    // gives 58.
    M().numero_ord = int32_t(conv::roundHalfEven(conv::val(numerow->text())));
    Check1->setChecked(false);
    Command1->setVisible(true);
    Command2->setVisible(false);
}

void trxpdtxxx::Check1_Click() {
    // Points the order at the last number; when the year has none this is 0, and Command2_Click
    // rejects it.
    M().numero_ord = int32_t(conv::roundHalfEven(conv::val(numulw->text())));
    Check2->setChecked(false);
    Command1->setVisible(false);
    Command2->setVisible(true);
}

bool trxpdtxxx::controlliInput() {
    // An empty date or one that conv::parseDate cannot read stops the import before anything
    // starts.
    if (datorw->text().trimmed().isEmpty() || !conv::parseDate(datorw->text()).isValid()) {
        dialogs::msgBox(kMsgData);
        return false;
    }
    const QString numero = numerow->text().trimmed();
    // Only an empty box or exactly "0" is rejected here.
    if (numero.isEmpty() || numero == QLatin1String("0")) {
        dialogs::msgBox(kMsgNumero);
        return false;
    }
    return true;
}

void trxpdtxxx::chiudo() { forms::unload(formName()); }

void trxpdtxxx::stampoNonTrovati(const terminali::NonTrovati& scelte, const QList<terminali::NonTrovato>& nonTrovati) {
    const int stampaNonTrov = M().stampa_non_trov;
    printer::Printer& stampante = printer::current();
    // Nothing is ended when nothing was printed or when the choices do not close the print here.
    if (terminali::stampoNonTrovati(stampante, scelte, nonTrovati, stampaNonTrov) == 0 || !terminali::chiudoStampa(scelte, stampaNonTrov))
        return;
    stampante.setProgress(forms::progressOn(ProgressBar1));
    const printer::EndResult fine = stampante.endDoc();
    if (!fine.ok)
        dialogs::critical(fine.error);
}

// Returns whatever lavoro returns. The flag and the disabled "Uscita" are set before the work and
// cleared after it, so closeEvent and Esc see the import as running.
template <typename F>
auto trxpdtxxx::importo(F&& lavoro) {
    // The import lets events through to keep the windows painted; closing this window meanwhile would
    // pull it out from under the import and hand the order to nobody.
    importando_ = true;
    Annulla->setEnabled(false);
    forms::ImportGuard guardia(this);
    auto esito = lavoro();
    Annulla->setEnabled(true);
    importando_ = false;
    return esito;
}

void trxpdtxxx::Command1_Click() {
    if (!controlliInput())
        return;
    auto& m = M();
    const QDate data = conv::parseDate(datorw->text());
    // The bar starts from zero, and Command1 is hidden so the same file cannot be imported twice
    // while the first import runs.
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    Command1->setVisible(false);

    terminali::Richiesta r;
    r.anno = m.anno_ord;
    r.data = data;
    r.regola = regola();
    r.file = m.file_terminale;
    if (profilo_.numeroScelto)
        r.numero = m.numero_ord;
    const terminali::Esito e = importo([&] { return terminali::creaOrdine(profilo_, r, forms::progressOn(ProgressBar1)); });
    if (!e.ok()) {
        // A file that gave no line still has its codes not found printed, for the user to look for them.
        if (e.nienteAcquisito)
            stampoNonTrovati(profilo_.nonTrovati, e.nonTrovati);
        dialogs::critical(scartate::nonRiuscita(QStringLiteral("ATTENZIONE !!!! L'ordine non è stato creato.\n") + e.report.error,
                                                e.report, e.nienteAcquisito));
        // Puts the window back as it was, so the user can try again.
        ProgressBar1->setVisible(false);
        Command1->setVisible(true);
        return;
    }

    const int stampaNonTrov = m.stampa_non_trov;
    printer::Printer& stampante = printer::current();
    // After a success, the not-found list is printed according to the M().stampa_non_trov setting,
    // and the list of discarded codes, if any, is shown.
    terminali::stampoNonTrovati(stampante, profilo_.nonTrovati, e.nonTrovati, stampaNonTrov);
    const QString scartati = terminali::avvisoScartati(profilo_.nonTrovati, e.nonTrovati, stampaNonTrov);
    if (!scartati.isEmpty())
        dialogs::exclamation(scartati);
    avvisoRifiutate(e.report);
    if (terminali::chiudoStampa(profilo_.nonTrovati, stampaNonTrov)) {
        // A long list of articles not found takes a while to write: the bar follows its pages.
        stampante.setProgress(forms::progressOn(ProgressBar1));
        const printer::EndResult fine = stampante.endDoc();
        if (!fine.ok)
            dialogs::critical(fine.error);
    }

    // When the profile splits lines by article type, several orders are made. For example, numbers
    // 58, 59 and 60 give the message "dal Nr.58 al Nr.60", and order 58 is the one handed over.
    const orders::OrderKey nuovo = e.ordini.first();
    // Holds the last line number of the last group written, taken from the writer.
    m.riga_ord = int16_t(e.righeUltimo);
    m.anno_ord = nuovo.anno;
    m.numero_ord = nuovo.numero;
    // The order's date is stored with no time, at midnight.
    m.data_ord = QDateTime(data, QTime());

    if (e.cancellazioneFallita) {
        // The order is written: the file left behind must not be imported a second time.
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! L'ordine Nr. %1 è stato creato, ma il file ").arg(nuovo.numero)
                          + m.file_terminale
                          + QStringLiteral(" non è stato cancellato: cancellarlo prima della prossima acquisizione.\n")
                          + e.report.warnings.join(QLatin1Char('\n')));
        // With Ferma, the window stays open and no order is handed over, so the user deletes the
        // file first.
        if (profilo_.cancellazione == terminali::Cancellazione::Ferma)
            return;
    } else if (!e.report.warnings.isEmpty()) {
        // The order is kept; what went wrong after it (the not-found log) is told.
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! L'ordine Nr. %1 è stato creato, ma ").arg(nuovo.numero)
                          + e.report.warnings.join(QLatin1Char('\n')));
    }

    if (profilo_.messaggioFinale) {
        dialogs::information(QStringLiteral("Sono stati creati Nr. ") + QString::number(e.ordini.size())
                             + QStringLiteral(" Ordini dal Nr.") + QString::number(nuovo.numero) + QStringLiteral(" al Nr.")
                             + QString::number(e.ordini.last().numero));
    }
    // The window is unloaded before the editor opens the new order.
    chiudo();
    orders::handOver(nuovo, data);
}

void trxpdtxxx::Command2_Click() {
    if (!controlliInput())
        return;
    auto& m = M();
    // Year and number come from M(): the year set at load and the number set by Check1 or Check2.
    const orders::OrderKey ordine{m.anno_ord, m.numero_ord};
    // With no order in the year there is no last order to add to.
    if (ordine.numero <= 0) {
        dialogs::msgBox(kMsgNumero);
        return;
    }
    // A profile with no append of its own uses the common one.
    const terminali::Aggiunta aggiunta = profilo_.aggiunta.value_or(terminali::aggiuntaComune());
    // When the rule requires existing lines and the order has none, the click ends without a
    // message.
    if (aggiunta.soloConRighe && !orders::hasLines(database::open(m.percorso_dao), ordine))
        return;
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    Command1->setVisible(false);
    terminali::Richiesta r;
    r.anno = ordine.anno;
    r.data = conv::parseDate(datorw->text());
    r.regola = regola();
    r.file = m.file_terminale;
    const terminali::Esito e =
        importo([&] { return terminali::aggiungoOrdine(profilo_, ordine, r, forms::progressOn(ProgressBar1)); });
    if (!e.ok()) {
        // An append writes a line for every record it looks up, found or not: one that adds nothing has no
        // code not found to print.
        const QString titolo = e.nienteAcquisito
                                   ? QStringLiteral("ATTENZIONE !!!! Nessuna riga è stata aggiunta all'ordine Nr. %1.\n").arg(ordine.numero)
                                   : QString();
        dialogs::critical(scartate::nonRiuscita(titolo + e.report.error, e.report, e.nienteAcquisito));
        ProgressBar1->setVisible(false);
        return;
    }
    printer::Printer& stampante = printer::current();
    // The not-found list is printed and the document is always ended, unlike a new order, which
    // ends it only when chudoStampa allows.
    terminali::stampoNonTrovati(stampante, aggiunta.nonTrovati, e.nonTrovati, m.stampa_non_trov);
    const printer::EndResult fine = stampante.endDoc();
    if (!fine.ok)
        dialogs::critical(fine.error);
    // Text1 is one of the hidden working boxes, so this text is not shown.
    Text1->setText(QStringLiteral(" File Terminato....."));
    Command5->setVisible(false);
    avvisoRifiutate(e.report);
    if (!e.report.warnings.isEmpty())
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! Le righe sono state aggiunte all'ordine Nr. %1, ma ").arg(ordine.numero)
                          + e.report.warnings.join(QLatin1Char('\n')));
    chiudo();
    orders::handOver(ordine);
}

void trxpdtxxx::Command5_Click() {
    auto& m = M();
    // Selects the order before the proposed one; for example, numerow "58" gives numero_sel 57,
    // and numero_ord is lowered by one to match.
    m.numero_sel = int32_t(conv::roundHalfEven(conv::val(numerow->text()))) - 1;
    m.anno_sel = int16_t(conv::roundHalfEven(conv::val(annow->text())));
    m.numero_ord -= 1;
    m.data_sel = datorw->text();
    chiudo();
    // The editor window opens after this window has been unloaded.
    forms::show(QStringLiteral("ord02"));
}

void trxpdtxxx::Annulla_Click() { chiudo(); }

void trxpdtxxx::keyPressEvent(QKeyEvent* e) {
    // "Uscita" is the window's cancel button.
    if (e->key() == Qt::Key_Escape) {
        // click() does nothing on a disabled button, so Esc cannot close the window during an
        // import.
        Annulla->click();
        return;
    }
    forms::Form::keyPressEvent(e);
}

void trxpdtxxx::closeEvent(QCloseEvent* e) {
    // While an import runs, closing is refused, and the window stays until importo clears the
    // flag.
    if (importando_) {
        e->ignore();
        return;
    }
    forms::Form::closeEvent(e);
}

// --- Models ---------------------------------------------------------------------------------------

trxpdt3100::trxpdt3100(QWidget* parent) : trxpdtxxx(terminali::pdt3100(), parent) {
    auto* cornice = new QGroupBox(QStringLiteral("Tipo Terminalino"), this);
    cornice->setObjectName(QStringLiteral("Frame1"));
    auto* h = new QHBoxLayout(cornice);
    vosk = new QRadioButton(QStringLiteral("Tipo Vosk"), cornice);
    vosk->setObjectName(QStringLiteral("vosk"));
    Quem = new QRadioButton(QStringLiteral("Tipo Quem"), cornice);
    Quem->setObjectName(QStringLiteral("Quem"));
    h->addWidget(vosk);
    h->addWidget(Quem);
    // Index 2 is after Label3 and desclw and before the date grid, in the QVBoxLayout that the
    // base constructor set on the window.
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, cornice);
}

// Each load starts with Quem chosen.
void trxpdt3100::primaDelCaricamento() { Quem->setChecked(true); }

// Quem picks rule 0 and vosk picks rule 1; creaOrdine uses rule 0 when the profile has no rule at
// the chosen index.
int trxpdt3100::regola() const { return Quem->isChecked() ? 0 : 1; }
