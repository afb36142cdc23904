/*
 * Windows that bring article data from the group's files into the database. TrxArt reads the
 * variation file through ricevitori::variazioni and shows each article's code and description as
 * it goes. RicezioneGruppo is the shared window for TrxArt2 and TrxArt3: each subclass supplies
 * only its heading, its file() and the receiver its importa() calls. Every run opens the database
 * chosen by databaseRicevitori and holds a forms::ImportGuard while the import runs. Afterwards it
 * shows either the failure with the refused rows, or the success labels followed by a separate
 * notice of the rows that were refused.
 */
#include "downloads/forms/TrxArt.h"

#include "app/modulo1.h"
#include "downloads/ricevitori.h"
#include "import/forms/scartate.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "platform/forms/progress.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// RicezioneGruppo is abstract and only its two concrete windows are registered, beside TrxArt.
SORVEL_REGISTER_FORM(TrxArt);
SORVEL_REGISTER_FORM(TrxArt2);
SORVEL_REGISTER_FORM(TrxArt3);

namespace {

QLabel* etichetta(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton* bottone(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// repaint() paints at once, so the change shows while the click handler is still running and
// before control returns to the event loop.
void mostra(QLabel* l, bool on) {
    l->setVisible(on);
    l->repaint();
}

// Used both when the database cannot be opened (RicezioneGruppo) and when a receiver fails, so
// every failure tells the user the articles were left unchanged.
QString messaggioErrore(const QString& motivo) {
    return QStringLiteral("Ricezione non riuscita: ") + motivo + QStringLiteral("\nGli articoli non sono stati modificati.");
}

// Why a receiver changed nothing: its error, or the stop.
QString motivo(const imports::ImportReport& report) {
    return report.cancelled ? QStringLiteral("importazione interrotta") : report.error;
}

// The receivers write into the other program's data file when one is set, else into the program's own.
QSqlDatabase databaseRicevitori(QString* errore) {
    // The error text is written through errore; callers read it only when the returned database is
    // not open.
    return database::open(M().percorso_dao.isEmpty() ? M().percorso_dati : M().percorso_dao, errore);
}

// What a receiver that changed nothing says: why, then the rows it had refused.
void nonRiuscita(const imports::ImportReport& report) {
    dialogs::critical(scartate::messaggio(messaggioErrore(motivo(report)), report));
}

// The rows a receiver refused while it kept the others.
void righeScartate(const imports::ImportReport& report) {
    // Called only after a successful run; a run that refused no rows adds no dialog.
    if (report.rejected > 0)
        dialogs::exclamation(scartate::testo(report));
}

}  // namespace

TrxArt::TrxArt(QWidget* parent) : forms::Form(parent) {
    setWindowTitle(QStringLiteral("Aggiornamento Articoli"));
    Label1 = etichetta(this, "Label1", QStringLiteral("Programma per acquisizione variazioni articoli dal Gruppo Vadu Bext"));
    Cmd_ric = bottone(this, "Cmd_ric", QStringLiteral("OK"));
    Command1 = bottone(this, "Command1", QStringLiteral("Esci"));
    Label5 = etichetta(this, "Label5", QStringLiteral("Ricezione in corso...."));
    Label4 = etichetta(this, "Label4", QStringLiteral("Articolo :"));
    Label6 = etichetta(this, "Label6", QString());
    Label7 = etichetta(this, "Label7", QString());
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 20100);
    Label3 = etichetta(this, "Label3", QStringLiteral("Aggiornamento  terminato con esito positivo ....."));
    Label2 = etichetta(this, "Label2", QStringLiteral("File per terminali Telxon pronto......."));
    Label2->setStyleSheet(QStringLiteral("color: red;"));

    auto* articolo = new QHBoxLayout;
    articolo->addWidget(Label4);
    articolo->addWidget(Label6);
    articolo->addWidget(Label7, 1);
    auto* bottoni = new QHBoxLayout;
    bottoni->addWidget(Cmd_ric);
    bottoni->addStretch();
    bottoni->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label5);
    layout->addLayout(articolo);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Label3);
    layout->addWidget(Label2);
    layout->addLayout(bottoni);
    setMinimumWidth(460);
    connect(Cmd_ric, &QPushButton::clicked, this, &TrxArt::Cmd_ric_Click);
    connect(Command1, &QPushButton::clicked, this, &TrxArt::Command1_Click);
}

// A logical path built from the configured drive and data folder. The same string is used for the
// existence check, the error message and the receiver. For example, a drive of "c:" and a folder
// of "\dati\" give "c:\dati\artvar.txt".
QString TrxArt::fileVariazioni() { return M().unita_disco + M().cartella_dati + QStringLiteral("artvar.txt"); }

// Until a run starts, only the heading and the two buttons are visible.
void TrxArt::Form_Load() {
    for (QLabel* l : {Label2, Label3, Label4, Label5, Label6, Label7})
        l->setVisible(false);
    ProgressBar1->setVisible(false);
}

void TrxArt::Command1_Click() { forms::unload(QStringLiteral("TrxArt")); }

// The database is opened and the file checked before any widget changes, so an early return leaves
// the window as it was and the user can try again.
void TrxArt::Cmd_ric_Click() {
    QString err;
    QSqlDatabase db = databaseRicevitori(&err);
    if (!db.isOpen()) {
        dialogs::critical(err);
        return;
    }
    if (!drive::exists(fileVariazioni())) {
        dialogs::critical(QStringLiteral("File variazioni articoli non esiste: ") + fileVariazioni());
        return;
    }
    ProgressBar1->setValue(0);
    // The OK button is never shown again in this method, whether the run succeeds or fails.
    Cmd_ric->setVisible(false);
    ProgressBar1->setVisible(true);
    for (QLabel* l : {Label5, Label4, Label6, Label7})
        l->setVisible(true);
    // No other window writes while the import holds its transaction.
    forms::ImportGuard guard(this);
    // The file by the name the user knows it by, which its refused lines are named with.
    const ricevitori::Result r = ricevitori::variazioni(
        db, fileVariazioni(), drive::realPath(M().file_varart),
        [this](qint64 valore, qint64, const QString& stato) {
            // The status text carries the current article; ricevitori::riga splits it into the
            // code and the description shown beside "Articolo :".
            const ricevitori::Riga riga = ricevitori::riga(stato);
            // Only the done count is used: the bar's range was fixed in the constructor and the
            // callback's total is ignored.
            ProgressBar1->setValue(int(valore));
            Label6->setText(riga.codice);
            Label7->setText(riga.descrizione);
            repaint();
            // User input is excluded, so clicks are not handled while the import holds its
            // transaction; only painting and other events run.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return true;
        });
    // The bar and the "in progress" label are hidden before any dialog appears, whatever the
    // outcome.
    ProgressBar1->setVisible(false);
    mostra(Label5, false);
    if (r.report.failed()) {
        nonRiuscita(r.report);
        return;
    }
    // Warnings mean the articles were updated but the terminal file was not written. This is shown
    // as an error with the refused rows, and neither success label is shown.
    if (!r.report.warnings.isEmpty()) {
        dialogs::critical(scartate::messaggio(
            QStringLiteral("Gli articoli sono stati aggiornati, ma il file per il terminale Telxon non è stato scritto: ") +
                r.report.warnings.join(QStringLiteral("; ")),
            r.report));
        return;
    }
    // Only a run with no failure and no warning reaches here: both success labels are shown, then
    // any refused rows in a separate notice.
    mostra(Label3, true);
    mostra(Label2, true);
    righeScartate(r.report);
}

// The subclass passes its own heading for Label1; the window title is the same for both.
RicezioneGruppo::RicezioneGruppo(const QString& titolo, QWidget* parent) : forms::Form(parent) {
    setWindowTitle(QStringLiteral("Ricezione Articoli dal Gruppo Bext"));
    Label1 = etichetta(this, "Label1", titolo);
    Cmd_ric = bottone(this, "Cmd_ric", QStringLiteral("Ricezione "));
    Command1 = bottone(this, "Command1", QStringLiteral("Esci"));
    Label5 = etichetta(this, "Label5", QStringLiteral("Ricezione in corso...."));
    Label3 = etichetta(this, "Label3", QStringLiteral("Ricezione terminata con esito positivo ....."));
    // Neither window writes a terminal file, so this label is never shown.
    Label4 = etichetta(this, "Label4", QStringLiteral("File per l' aggiornamento terminale Telxon Pronto."));
    auto* bottoni = new QHBoxLayout;
    bottoni->addWidget(Cmd_ric);
    bottoni->addStretch();
    bottoni->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label5);
    layout->addWidget(Label3);
    layout->addWidget(Label4);
    layout->addLayout(bottoni);
    setMinimumWidth(420);
    connect(Cmd_ric, &QPushButton::clicked, this, &RicezioneGruppo::Cmd_ric_Click);
    connect(Command1, &QPushButton::clicked, this, &RicezioneGruppo::Command1_Click);
}

void RicezioneGruppo::Form_Load() {
    for (QLabel* l : {Label3, Label4, Label5})
        l->setVisible(false);
}

// The registered name comes from formName(), because this base class closes either window.
void RicezioneGruppo::Command1_Click() { forms::unload(formName()); }

// The "in progress" label is shown and the button disabled before the database is opened. If the
// open fails, the label is hidden again, but the button stays disabled.
void RicezioneGruppo::Cmd_ric_Click() {
    mostra(Label5, true);
    Cmd_ric->setEnabled(false);
    QString err;
    QSqlDatabase db = databaseRicevitori(&err);
    if (!db.isOpen()) {
        mostra(Label5, false);
        dialogs::critical(messaggioErrore(err));
        return;
    }
    ricevitori::Result r;
    {
        forms::ImportGuard guard(this);
        // The file by the name the user knows it by, which its refused lines are named with.
        r = importa(db, file());
    }
    mostra(Label5, false);
    if (r.report.failed()) {
        nonRiuscita(r.report);
        return;
    }
    mostra(Label3, true);
    righeScartate(r.report);
}

TrxArt2::TrxArt2(QWidget* parent)
    : RicezioneGruppo(QStringLiteral("Programma per acquisizione articoli dal Gruppo Vadu Bext non carica EAN"), parent) {}

// Both group files sit under "\app" on the configured drive, not in the data folder.
QString TrxArt2::file() const { return M().unita_disco + QStringLiteral("\\app\\art_bext.txt"); }

ricevitori::Result TrxArt2::importa(QSqlDatabase db, const QString& file) { return ricevitori::articoli(db, file); }

TrxArt3::TrxArt3(QWidget* parent)
    : RicezioneGruppo(QStringLiteral("Programma per acquisizione variazioni articoli dal Gruppo Vadu Bext"), parent) {}

QString TrxArt3::file() const { return M().unita_disco + QStringLiteral("\\app\\codean.txt"); }

ricevitori::Result TrxArt3::importa(QSqlDatabase db, const QString& file) { return ricevitori::ean(db, file); }
