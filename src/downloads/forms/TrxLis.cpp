/*
 * The price-list update window. Cmd_ric_Click runs a fixed sequence: an FTP download when modo_ftp
 * is 0, the delivery documents when chosen, then the price-list import. The import starts once its
 * file appears within attesaFile seconds, and its Aggiornamento variant runs the promotions import
 * through a callback. inCorso_ and fermare_ link closing the window to stopping an import.
 * promozioni_ keeps the last promotions report so importa can merge it with the price list's
 * result in ultimo_. Command2_Click imports a manually fetched file, while elabora and
 * aggiorna_loc run promotion imports alone through inDisparte.
 */
#include "downloads/forms/TrxLis.h"

#include "app/modulo1.h"
#include "downloads/documenti.h"
#include "downloads/scarico.h"
#include "import/forms/scartate.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "promotions/nuoviarticoli.h"
#include "promotions/promozioni.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(TrxLis);

// Seconds that attendiFile waits for a file, since it is multiplied by 1000 there. Being static,
// it is shared by every window of this class.
int TrxLis::attesaFile = 10;

namespace {

QLabel* etichetta(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Cmd_ric and Command1 have empty text, so the icon and the minimum size are all they show.
QPushButton* bottone(QWidget* parent, const char* name, const QString& text, QStyle::StandardPixmap icon) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setIconSize(QSize(32, 32));
    b->setMinimumSize(64, 48);
    return b;
}

}  // namespace

TrxLis::TrxLis(QWidget* parent) : forms::Form(parent) {
    setWindowTitle(QStringLiteral("Aggiornamento Listini"));

    Frame1 = new QGroupBox(QStringLiteral("Selezioni"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    lis = new QCheckBox(QStringLiteral("Listino"), Frame1);
    lis->setObjectName(QStringLiteral("lis"));
    pro = new QCheckBox(QStringLiteral("Promozioni"), Frame1);
    pro->setObjectName(QStringLiteral("pro"));
    doc = new QCheckBox(QStringLiteral("Documenti (Bolle/Fatture)"), Frame1);
    doc->setObjectName(QStringLiteral("doc"));
    auto* scelte = new QHBoxLayout(Frame1);
    scelte->addWidget(lis);
    scelte->addWidget(pro);
    scelte->addWidget(doc);

    Cmd_ric = bottone(this, "Cmd_ric", QString(), QStyle::SP_DialogApplyButton);
    Command2 = bottone(this, "Command2", QStringLiteral("Manuale"), QStyle::SP_FileDialogContentsView);
    Command2->setToolTip(QStringLiteral("Aggiorna il listino dopo che si è scaricato manualmente il listino"));
    Command1 = bottone(this, "Command1", QString(), QStyle::SP_DialogCloseButton);

    Label4 = etichetta(this, "Label4", QStringLiteral("Cliccare su OK per eseguire l'aggiornamento."));
    Label4->setStyleSheet(QStringLiteral("color: blue;"));
    Label3 = etichetta(this, "Label3", QStringLiteral("Aggiornamento terminato con esito positivo ....."));
    Label3->setStyleSheet(QStringLiteral("color: red;"));
    Label3->setWordWrap(true);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 20100);
    ProgressBar1->setTextVisible(false);

    // Each timeout adds one to M().conta_diecisec; Form_Load resets the count and Cmd_ric_Click
    // stops the timer.
    diecisec = new QTimer(this);
    diecisec->setObjectName(QStringLiteral("diecisec"));
    diecisec->setInterval(1000);
    connect(diecisec, &QTimer::timeout, this, &TrxLis::diecisec_Timer);

    auto* contatori = new QGridLayout;
    Label5 = etichetta(this, "Label5", QStringLiteral("0"));
    label6 = etichetta(this, "label6", QStringLiteral("0"));
    label7 = etichetta(this, "label7", QStringLiteral("0"));
    Label5b = etichetta(this, "Label5b", QStringLiteral("Codici a barre        "));
    Label6b = etichetta(this, "Label6b", QStringLiteral("Articoli elaborati  "));
    Label7b = etichetta(this, "Label7b", QStringLiteral("Articoli trasmessi "));
    contatori->addWidget(Label5b, 0, 0);
    contatori->addWidget(Label5, 0, 1);
    contatori->addWidget(Label6b, 1, 0);
    contatori->addWidget(label6, 1, 1);
    contatori->addWidget(Label7b, 2, 0);
    contatori->addWidget(label7, 2, 1);

    auto* intestazione = new QHBoxLayout;
    intestazione->addWidget(etichetta(this, "Label1", QStringLiteral("LISTINO DEL:")));
    intestazione->addWidget(etichetta(this, "Label8", QStringLiteral("MM-GG-AA")));
    intestazione->addWidget(etichetta(this, "Label9", QStringLiteral("hh:mmAM")));
    intestazione->addWidget(etichetta(this, "Label10", QStringLiteral("nome_file")));
    intestazione->addStretch();

    auto* bottoni = new QHBoxLayout;
    bottoni->addWidget(Cmd_ric);
    bottoni->addWidget(Command2);
    bottoni->addStretch();
    bottoni->addWidget(Command1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addLayout(intestazione);
    layout->addWidget(Label4);
    layout->addLayout(contatori);
    layout->addWidget(Label3);
    layout->addWidget(ProgressBar1);
    layout->addLayout(bottoni);
    setMinimumWidth(460);

    connect(Cmd_ric, &QPushButton::clicked, this, &TrxLis::Cmd_ric_Click);
    connect(Command2, &QPushButton::clicked, this, &TrxLis::Command2_Click);
    connect(Command1, &QPushButton::clicked, this, &TrxLis::Command1_Click);
}

// Defaults are price list and promotions checked, documents unchecked and disabled. The user
// therefore cannot choose the document branch of Cmd_ric_Click from this state.
void TrxLis::Form_Load() {
    lis->setChecked(true);
    pro->setChecked(true);
    pro->setEnabled(true);
    doc->setChecked(false);
    doc->setEnabled(false);
    M().conta_diecisec = 0;
    for (QLabel* l : {Label3, Label5, label6, label7, Label5b, Label6b, Label7b})
        l->setVisible(false);
    Cmd_ric->setEnabled(true);
    ProgressBar1->setVisible(false);
}

// Asks any running import to stop and closes the FTP connection.
void TrxLis::Form_Unload() {
    fermare_->requested = true;
    ftp.disconnect();
}

void TrxLis::closeEvent(QCloseEvent* e) {
    // Closing the window while an import runs stops it; the transaction leaves the articles as they were.
    if (inCorso_) {
        fermare_->requested = true;
        // The close is refused, so the window stays open until the running import returns.
        e->ignore();
        return;
    }
    forms::Form::closeEvent(e);
}

QString TrxLis::cartellaDati() const { return M().unita_disco + M().cartella_dati; }

// The repaint and the processing of non-input events let each status show during long work on this
// thread.
void TrxLis::stato(const QString& testo) {
    Label3->setVisible(true);
    Label3->setText(testo);
    altezzaPerLoStato();
    Label3->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TrxLis::altezzaPerLoStato() {
    // A status of two lines makes the window taller rather than squeezing the choices above it.
    layout()->activate();
    // The height-for-width measure accounts for the word-wrapped status label; layouts without it
    // fall back to the size hint. The window only grows here, never shrinks.
    const int serve = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : layout()->totalSizeHint().height();
    if (serve > height())
        resize(width(), serve);
}

void TrxLis::diecisec_Timer() { ++M().conta_diecisec; }

void TrxLis::Command1_Click() { forms::unload(QStringLiteral("TrxLis")); }

void TrxLis::scarico_vosk() {
    // The checkbox choices and the price-list code decide what scarico::testo fetches. Exit is
    // re-enabled only when the outcome's reaction asks for it.
    const scarico::Esito e = scarico::testo(ftp, {lis->isChecked(), pro->isChecked()}, M().cod_listino.str(), cartellaDati(),
                                            [this](const QString& s) { stato(s); });
    ftpx::showMessage(e.outcome.reaction);
    if (e.outcome.reaction.enableExit)
        Command1->setEnabled(true);
}

// Same as scarico_vosk, but through scarico::rar, which also unpacks. An unpacking error sets a
// failure status, shows the error and always re-enables exit.
void TrxLis::scarico_rar() {
    const scarico::Esito e = scarico::rar(ftp, {lis->isChecked(), pro->isChecked()}, M().cod_listino.str(), cartellaDati(),
                                          [this](const QString& s) { stato(s); });
    ftpx::showMessage(e.outcome.reaction);
    if (e.outcome.reaction.enableExit)
        Command1->setEnabled(true);
    if (!e.erroreEstrazione.isEmpty()) {
        stato(QStringLiteral("Elaborazione non riuscita,riprovare più tardi ... "));
        dialogs::critical(QStringLiteral("Errore: ") + e.erroreEstrazione);
        Command1->setEnabled(true);
    }
}

void TrxLis::scarico_vosk_b() {
    // Uses scarico::dat, which takes no price-list code.
    const scarico::Esito e = scarico::dat(ftp, {lis->isChecked(), pro->isChecked()}, cartellaDati(),
                                          [this](const QString& s) { stato(s); });
    ftpx::showMessage(e.outcome.reaction);
    if (e.outcome.reaction.enableExit)
        Command1->setEnabled(true);
}

void TrxLis::scarico_fatture() {
    // The names are cleared first, so a failed download leaves none from an earlier run.
    // Conversion follows only when the download succeeded.
    scaricati_.clear();
    const documenti::Scarico s = documenti::scarica(ftp, M().codice_fat, cartellaDati(), [this](const QString& t) { stato(t); });
    if (s.outcome.reaction.enableExit)
        Command1->setEnabled(true);
    if (!s.outcome.ok)
        return;
    scaricati_ = s.scaricati;
    scrivo_fattura();
}

// Errors are handled in order: the database, unpacking, then conversion. Each shows its message,
// re-enables exit and stops. Only a completed conversion reports its left-out records and the
// server deletion's reaction.
void TrxLis::scrivo_fattura() {
    QString err;
    QSqlDatabase db = database::open(M().percorso_dati, &err);
    if (!db.isOpen()) {
        dialogs::critical(err);
        Command1->setEnabled(true);
        return;
    }
    const documenti::Scrittura w = documenti::scrivi(ftp, db, scaricati_, M().codice_fat, cartellaDati(), M().unita_disco,
                                                     [this](const QString& t) { stato(t); });
    if (!w.erroreEstrazione.isEmpty()) {
        dialogs::critical(w.erroreEstrazione);
        Command1->setEnabled(true);
        return;
    }
    if (!w.conversione.report.error.isEmpty()) {
        dialogs::critical(scartate::messaggio(w.conversione.report.error, w.conversione.report));
        Command1->setEnabled(true);
        return;
    }
    if (const QString avviso = documenti::scartate(w.conversione, scartate::elenco(w.conversione.report)); !avviso.isEmpty())
        dialogs::exclamation(avviso);
    if (w.cancellazioneTentata && w.cancellazione.reaction.enableExit)
        Command1->setEnabled(true);
}

// Returns true at once if the file exists. Otherwise it polls every 100 ms while handling
// non-input events. With attesaFile at 10, it gives up once more than 10000 ms have passed.
bool TrxLis::attendiFile(const QString& logico) {
    QElapsedTimer t;
    t.start();
    while (!drive::exists(logico)) {
        if (t.elapsed() > qint64(attesaFile) * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(100);
    }
    return true;
}

// Wraps the shared progress callback so that any status text also shows the status label and grows
// the window before being passed on.
progress::Callback TrxLis::avanzamento() {
    progress::Callback p = forms::progressOn(ProgressBar1, Label3, fermare_);
    return [this, p](qint64 done, qint64 total, const QString& status) {
        if (!status.isEmpty()) {
            Label3->setVisible(true);
            altezzaPerLoStato();
        }
        return p(done, total, status);
    };
}

// The report is stored in promozioni_ for importa to read after the price list. For example, an
// input error (missing files) returns true and sets nonModificate in esito. Any other failure
// returns false with the error, which is left empty for a stop. esito is filled only on success or
// on that input case.
bool TrxLis::promozioni(QSqlDatabase db, const progress::Callback& progress, QString* error, listino::EsitoPromozioni* esito) {
    ProgressBar1->setVisible(true);
    promozioni_ = ::promozioni::importa(db, cartellaDati(), M().ricarico, M().desc_fornitore.str(), progress,
                                        ProgressBar1->maximum())
                      .report;
    ProgressBar1->setVisible(false);
    const imports::ImportReport& r = *promozioni_;
    // Files missing or without one readable promotion: the price list goes on, the promotions stay as
    // they were, and the lines refused are told all the same.
    const bool nonModificate = !r.error.isEmpty() && r.errorKind == imports::ErrorKind::Input;
    if (esito && (nonModificate || !r.failed()))
        *esito = {.scartate = r.rejected, .nonModificate = nonModificate};
    if (nonModificate)
        return true;
    if (r.failed() && error)
        *error = r.cancelled ? QString() : r.error;
    return !r.failed();
}

// An input error is shown as an error with the refused lines, because the promotions were left
// unchanged. Otherwise any refused lines get a notice prefixed with "Promozioni: ".
void TrxLis::avvisoPromozioni(const imports::ImportReport& r, const QString& nota) {
    if (!r.error.isEmpty() && r.errorKind == imports::ErrorKind::Input)
        dialogs::critical(scartate::messaggio(r.error, r, nota));
    else if (r.rejected > 0)
        dialogs::exclamation(QStringLiteral("Promozioni: ") + scartate::testo(r, nota));
}

// When called while another run is in progress, fermare_ is not reset and inCorso_ is restored
// afterwards, so the outer run's state survives.
void TrxLis::inDisparte(const std::function<void(QSqlDatabase)>& lavoro) {
    QString err;
    QSqlDatabase db = database::open(M().percorso_dati, &err);
    if (!db.isOpen()) {
        dialogs::critical(err);
        return;
    }
    forms::ImportGuard guard(this);
    const bool wasRunning = inCorso_;
    if (!wasRunning)
        fermare_->requested = false;
    inCorso_ = true;
    lavoro(db);
    inCorso_ = wasRunning;
}

void TrxLis::elabora() {
    inDisparte([this](QSqlDatabase db) {
        QString err;
        const bool fatto = promozioni(db, avanzamento(), &err);
        // promozioni always sets promozioni_ before returning, so the dereference is valid here.
        const imports::ImportReport& r = *promozioni_;
        const QString nota = scartate::elenco(r);
        // An empty error after a failure means the user stopped the import, so no failure dialog
        // is shown.
        if (!fatto && !err.isEmpty())
            dialogs::critical(scartate::messaggio(QStringLiteral("Importazione delle promozioni non riuscita: ") + err, r, nota));
        else
            avvisoPromozioni(r, nota);
    });
}

void TrxLis::aggiorna_loc() {
    inDisparte([this](QSqlDatabase db) {
        ProgressBar1->setVisible(true);
        const ::promozioni::Result r = ::promozioni::importaArticoli(db, cartellaDati(), avanzamento());
        ProgressBar1->setVisible(false);
        // Files that are not there are no fault here: the import then has nothing to bring.
        if (r.report.failed() && !r.report.cancelled && r.report.error != ::promozioni::kMancanti)
            dialogs::critical(scartate::messaggio(QStringLiteral("Importazione degli articoli in promozione non riuscita: ") + r.report.error,
                                                  r.report));
        else if (r.report.rejected > 0)
            dialogs::exclamation(scartate::testo(r.report));
    });
}

// A database error goes to the status label rather than a dialog. promozioni_ is reset, so the
// Manuale variant, which sets no promotions callback, leaves it empty.
void TrxLis::importa(const QString& logico, listino::Variante variante) {
    QString err;
    QSqlDatabase db = database::open(M().percorso_dati, &err);
    if (!db.isOpen()) {
        stato(err);
        return;
    }
    Cmd_ric->setVisible(false);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    listino::Options o;
    o.file = logico;
    o.variante = variante;
    o.codListino = M().cod_listino.str();
    if (variante == listino::Variante::Aggiornamento)
        o.promozioni = [this](QSqlDatabase d, const progress::Callback& p, QString* e, listino::EsitoPromozioni* esito) {
            const bool ok = promozioni(d, p, e, esito);
            // promozioni hides the bar when it ends; it is shown again for the rest of the
            // price-list import.
            ProgressBar1->setVisible(true);
            return ok;
        };
    forms::ImportGuard guard(this);
    promozioni_.reset();
    ultimo_ = listino::aggiorna(db, o, avanzamento());
    stato(ultimo_.stato);
    ProgressBar1->setVisible(false);
    // The promotions are part of the update: nothing of them is kept when the update is not.
    imports::ImportReport promo = promozioni_.value_or(imports::ImportReport{});
    // When the price list failed but the promotions did not, the promotions report takes the price
    // list's error and stop flag, so its message reflects that nothing of them was kept.
    if (ultimo_.report.failed() && !promo.failed()) {
        promo.cancelled = ultimo_.report.cancelled;
        promo.fail(ultimo_.report.error);
    }
    // Each import names its damaged lines in its own message, the promotions' first, as they ran within
    // the update that the price list's message closes; the one list holds the lines of both.
    const QStringList note = scartate::elenco({ultimo_.scartate > 0 ? &ultimo_.report : nullptr, &promo});
    avvisoPromozioni(promo, note.at(1));
    if (ultimo_.scartate > 0)
        dialogs::exclamation(ultimo_.stato + QLatin1Char('\n') + scartate::testo(ultimo_.report, note.at(0)).section(QLatin1Char('\n'), 2));
    // The last article code is saved only when the price-list import did not fail.
    if (!ultimo_.report.failed())
        M().codart_lavoro = ultimo_.ultimoCodice;
}

void TrxLis::Cmd_ric_Click() {
    for (QWidget* w : {static_cast<QWidget*>(Cmd_ric), static_cast<QWidget*>(Label4), static_cast<QWidget*>(Command1),
                       static_cast<QWidget*>(Command2)})
        w->setEnabled(false);
    // The two article windows are closed before any import starts.
    forms::unload(QStringLiteral("art16t"));
    forms::unload(QStringLiteral("art19"));
    diecisec->stop();
    Modulo1& m = M();
    // The command runs to its end; closing the window meanwhile only stops the import.
    inCorso_ = true;
    fermare_->requested = false;

    bool avanti = true;
    if (m.modo_ftp == 0) {
        if (m.tipo_scarico == QStringLiteral("R"))
            scarico_rar();
        else
            scarico_vosk();
        // When modo_ftp is not 0 there is no download and the run goes straight on. When it is 0,
        // the run continues only if esito_ftp is non-zero.
        avanti = m.esito_ftp != 0;
    }
    if (avanti) {
        if (doc->isChecked())
            scarico_fatture();
        if (lis->isChecked()) {
            Label4->setVisible(false);
            repaint();
            // The path is built on drive "c:", not on unita_disco. If the file does not appear in
            // time, the import is skipped without a message.
            const QString file = QStringLiteral("c:") + m.cartella_dati + listino::nomeFile(m.cod_listino.str());
            if (attendiFile(file))
                importa(file, listino::Variante::Aggiornamento);
        }
    }
    // Only exit is re-enabled at the end; Cmd_ric, Label4 and Command2 stay disabled.
    inCorso_ = false;
    Command1->setEnabled(true);
    ProgressBar1->setVisible(false);
}

// Reads a price list already fetched by hand, with no download or documents. Price-list codes
// other than "01" and "33" give no file, so the method only re-enables exit.
void TrxLis::Command2_Click() {
    Cmd_ric->setEnabled(false);
    Label4->setEnabled(false);
    Command1->setEnabled(false);
    forms::unload(QStringLiteral("art16t"));
    forms::unload(QStringLiteral("art19"));
    Modulo1& m = M();
    inCorso_ = true;
    fermare_->requested = false;
    if (lis->isChecked()) {
        Label4->setVisible(false);
        repaint();
        const QString codice = m.cod_listino.str();
        // Only the two known price-list codes name a file here.
        QString nome;
        if (codice == QStringLiteral("01"))
            nome = QStringLiteral("lisrusel.txt");
        else if (codice == QStringLiteral("33"))
            nome = QStringLiteral("agelisrusel.txt");
        if (!nome.isEmpty()) {
            const QString file = QStringLiteral("c:") + m.cartella_dati + nome;
            if (attendiFile(file))
                importa(file, listino::Variante::Manuale);
        }
    }
    inCorso_ = false;
    Command1->setEnabled(true);
    ProgressBar1->setVisible(false);
}
