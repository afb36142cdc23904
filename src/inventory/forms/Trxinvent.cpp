/*
 * Holds the inventory count window and its three variants. The base window calls virtual hooks:
 * fileConteggio names the file, fileAllApertura decides whether a missing file closes the window,
 * preparo readies what the import needs, importo runs the count and dopo acts after success.
 * Form_Load reads the outlet record and fixes file_. Command1 checks the period and the file, runs
 * the import under a guard and reports rejects and an undeleted file. Print and edit appear only
 * after a successful import, and Command1 is shown again only after a failure.
 */
#include "inventory/forms/Trxinvent.h"

#include "app/modulo1.h"
#include "import/forms/scartate.h"
#include "inventory/datiazi.h"
#include "inventory/stampa.h"
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "platform/forms/progress.h"
#include "platform/printer.h"
#include "terminals/forms/comune.h"

#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(Trxinvent);
SORVEL_REGISTER_FORM(Trxinvmet);
SORVEL_REGISTER_FORM(Trxinvme2);
SORVEL_REGISTER_FORM(acqinvkre);

namespace {

// This title is shared by the Telxon, METEOR and EACQ windows, while acqinvkre passes its own.
const QString kTitolo = QStringLiteral("Trasferimento Dati inventario da Telxon ");

using terminali::finestra::bottone;
using terminali::finestra::casella;
using terminali::finestra::etichetta;

}  // namespace

Trxinvent::Trxinvent(QWidget* parent)
    : Trxinvent(kTitolo, QStringLiteral("Programma di acquisizione Dati inventario da terminalino Telxon"), false, parent) {}

// Only Trxinvme2 passes barra true. Elsewhere ProgressBar1 stays null, which is why every use of
// it is guarded.
Trxinvent::Trxinvent(const QString& titolo, const QString& testo, bool barra, QWidget* parent) : forms::Form(parent) {
    setWindowTitle(titolo);
    auto* layout = new QVBoxLayout(this);

    Label3 = terminali::finestra::titolo(etichetta(this, "Label3", testo), 2);
    layout->addWidget(Label3);

    auto* cornice = new QGroupBox(QStringLiteral("Data Inventario"), this);
    cornice->setObjectName(QStringLiteral("Label10"));
    auto* griglia = new QGridLayout(cornice);
    annow = casella(cornice, "annow", 4);
    mesew = casella(cornice, "mesew", 2);
    for (QLineEdit* e : {annow, mesew})
        e->setMaximumWidth(70);
    griglia->addWidget(etichetta(cornice, "Label1", QStringLiteral("Anno")), 0, 0);
    griglia->addWidget(annow, 0, 1);
    griglia->addWidget(etichetta(cornice, "Label2", QStringLiteral("Mese")), 0, 2);
    griglia->addWidget(mesew, 0, 3);
    griglia->setColumnStretch(4, 1);
    layout->addWidget(cornice);

    if (barra)
        ProgressBar1 = terminali::finestra::barra(this, layout);
    terminali::finestra::caselleLavoro(this);
    Text1 = findChild<QLineEdit*>(QStringLiteral("Text1"));

    auto* bottoni = new QHBoxLayout;
    Command1 = bottone(this, "Command1", QStringLiteral("Crea Inventario"));
    Command4 = bottone(this, "Command4", QStringLiteral("Stampa Inventario"));
    Command5 = bottone(this, "Command5", QStringLiteral("Modifica Inventario"));
    Annulla = bottone(this, "Annulla", QStringLiteral("Annulla"));
    for (QPushButton* b : {Command1, Command4, Command5})
        bottoni->addWidget(b);
    bottoni->addStretch();
    bottoni->addWidget(Annulla);
    layout->addLayout(bottoni);
    layout->addStretch();

    connect(Command1, &QPushButton::clicked, this, &Trxinvent::Command1_Click);
    connect(Command4, &QPushButton::clicked, this, &Trxinvent::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Trxinvent::Command5_Click);
    connect(Annulla, &QPushButton::clicked, this, &Trxinvent::Annulla_Click);
}

void Trxinvent::Form_Load() {
    // Print and edit stay hidden until an import has written its rows.
    Command4->setVisible(false);
    Command5->setVisible(false);
    if (ProgressBar1)
        ProgressBar1->setVisible(false);
    const QDate oggi = QDate::currentDate();
    annow->setText(QString::number(oggi.year()));
    mesew->setText(QString::number(oggi.month()));

    // Without the outlet's record, or the count file, there is nothing this window can do.
    const QString errore = inventario::leggoDatiazi();
    if (!errore.isEmpty()) {
        dialogs::critical(errore);
        chiudo();
        return;
    }
    // This is called from Form_Load rather than the constructor, so the subclass override runs and
    // also sets its own program-wide file variable.
    file_ = fileConteggio();
    // Trxinvme2 returns false here, so its missing file is reported only when Crea is pressed.
    if (fileAllApertura() && !drive::exists(file_)) {
        dialogs::critical(inventario::messaggioManca(file_));
        chiudo();
    }
}

QString Trxinvent::fileConteggio() {
    auto& m = M();
    m.file_invent = inventario::fileTelxon(m.rec_datiazi);
    return m.file_invent;
}

terminali::Esito Trxinvent::importo(int anno, int mese, const progress::Callback& progresso) {
    return inventario::importa(inventario::telxon(), file_, anno, mese, progresso);
}

std::optional<inventario::Periodo> Trxinvent::periodo() {
    const inventario::Periodo p = inventario::periodo(annow->text(), mesew->text());
    if (p.vuoto)
        dialogs::msgBox(QString::fromLatin1(inventario::kMsgData));
    else if (!p.ok())
        dialogs::critical(p.errore);
    // Traces: an empty box gives the plain message box, "13" for the month gives the critical
    // error, and both give nullopt.
    return p.ok() ? std::optional(p) : std::nullopt;
}

void Trxinvent::Command1_Click() {
    const std::optional<inventario::Periodo> p = periodo();
    if (!p)
        return;
    // The file is checked again because it may have gone since the window opened.
    if (!drive::exists(file_)) {
        dialogs::critical(inventario::messaggioManca(file_));
        return;
    }
    if (!preparo())
        return;

    if (ProgressBar1) {
        ProgressBar1->setValue(0);
        ProgressBar1->setVisible(true);
    }
    // Hiding Crea allows one import per opening. The button comes back only on failure, so a
    // failed import can be retried.
    Command1->setVisible(false);
    // The import lets events through to keep the windows painted; the window cannot be closed meanwhile.
    Annulla->setEnabled(false);
    terminali::Esito e;
    {
        // The guard's scope ends before Annulla is enabled again, so closing stays refused for the
        // whole import.
        forms::ImportGuard guardia(this, forms::Closing::Refused);
        e = importo(p->anno, p->mese, forms::progressOn(ProgressBar1));
    }
    Annulla->setEnabled(true);
    // After a failure the bar is hidden again and Crea is offered once more.
    if (!e.ok()) {
        dialogs::critical(scartate::nonRiuscita(QStringLiteral("ATTENZIONE !!!! L'inventario non è stato acquisito.\n") + e.report.error,
                                                e.report, e.nienteAcquisito));
        if (ProgressBar1)
            ProgressBar1->setVisible(false);
        Command1->setVisible(true);
        return;
    }
    Text1->setText(QStringLiteral(" File Terminato....."));
    Command5->setVisible(true);
    Command4->setVisible(true);
    // Lines refused for a figure past its field are named, since the file they came from may be gone.
    if (e.report.rejected > 0)
        dialogs::exclamation(QStringLiteral("ATTENZIONE !!!! L'inventario è stato acquisito senza le righe scartate:\n") +
                             scartate::testo(e.report));
    if (!e.report.warnings.isEmpty())
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! L'inventario è stato acquisito, ma il file %1 non è stato cancellato: "
                                         "cancellarlo prima della prossima acquisizione.\n")
                              .arg(file_) +
                          e.report.warnings.join(QLatin1Char('\n')));
    // dopo runs only after success and after both reports. In Trxinvme2 it closes the window.
    dopo();
}

void Trxinvent::Command4_Click() {
    const std::optional<inventario::Periodo> p = periodo();
    if (!p)
        return;
    // The button is disabled while printing so that a second click cannot start another print.
    // Passing progressOn(nullptr) means no bar is shown.
    Command4->setEnabled(false);
    const inventario::EsitoStampa s =
        inventario::stampoInventario(printer::current(), p->anno, p->mese, M().rec_datiazi, forms::progressOn(nullptr));
    Command4->setEnabled(true);
    // s.errore is a failure to print at all, and s.fine is the printer's outcome at the end of the
    // job.
    if (!s.errore.isEmpty())
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! Impossibile stampare l'inventario: ") + s.errore);
    else if (!s.fine.ok)
        dialogs::critical(s.fine.error);
}

void Trxinvent::Command5_Click() {
    auto& m = M();
    // The year and month are still stored program-wide, converted through conv::val and toInt16,
    // even though only the message follows.
    m.anno_sel = conv::toInt16(conv::val(annow->text()));
    m.mese_sel = conv::toInt16(conv::val(mesew->text()));
    // The inventory editor is not part of the program.
    dialogs::information(QStringLiteral("Funzione non disponibile in questa versione."));
}

void Trxinvent::Annulla_Click() { chiudo(); }

void Trxinvent::chiudo() { forms::unload(formName()); }

void Trxinvent::keyPressEvent(QKeyEvent* e) {
    // Escape goes through Annulla's click, and QAbstractButton::click does nothing on a disabled
    // button. So Escape cannot close the window during an import either.
    if (e->key() == Qt::Key_Escape) {
        Annulla->click();
        return;
    }
    forms::Form::keyPressEvent(e);
}

// --- METEOR --------------------------------------------------------------------------------------

Trxinvmet::Trxinvmet(QWidget* parent)
    : Trxinvent(kTitolo, QStringLiteral("Programma di acquisizione Dati inventario da terminalino METEOR"), false, parent) {}

QString Trxinvmet::fileConteggio() {
    auto& m = M();
    // fileMeteor picks inve1.dat or dati1.dat depending on tracciatoArticolo.
    m.file_invmet = inventario::fileMeteor();
    return m.file_invmet;
}

terminali::Esito Trxinvmet::importo(int anno, int mese, const progress::Callback& progresso) {
    return inventario::importa(inventario::meteor(inventario::tracciatoArticolo()), file_, anno, mese, progresso);
}

// --- EACQ ----------------------------------------------------------------------------------------

Trxinvme2::Trxinvme2(QWidget* parent)
    : Trxinvent(kTitolo, QStringLiteral("Programma di acquisizione Dati inventario da terminalino METEOR da file EACQ.DAT"), true,
                parent) {}

QString Trxinvme2::fileConteggio() {
    auto& m = M();
    // The EACQ file name is copied into file_terminale, which serves as this window's count file
    // variable.
    m.file_terminale = m.file_eacq;
    return m.file_terminale;
}

terminali::Esito Trxinvme2::importo(int anno, int mese, const progress::Callback& progresso) {
    return inventario::importa(inventario::eacq(), file_, anno, mese, progresso);
}

void Trxinvme2::dopo() {
    // The count goes on to the inventory editor, which is not part of the program: the window only closes.
    auto& m = M();
    m.anno_sel = conv::toInt16(conv::val(annow->text()));
    m.mese_sel = conv::toInt16(conv::val(mesew->text()));
    chiudo();
}

// --- priced from the other program's articles ---------------------------------------------------------

acqinvkre::acqinvkre(QWidget* parent)
    : Trxinvent(QStringLiteral("Trasferimento Dati inventario Calvenzio "),
                QStringLiteral("Programma di acquisizione Dati inventario da terminalino Meteor Calvenzio"), false, parent) {}

// Unlike the other windows, this one sets no program-wide variable and reads file_meteor as it is.
QString acqinvkre::fileConteggio() { return M().file_meteor; }

bool acqinvkre::preparo() {
    QString errore;
    // The articles are opened on each Crea press, not at load. A failure shows the message and
    // stops before the window changes.
    articoli_ = inventario::apriArticoliCalve(&errore);
    if (!articoli_)
        dialogs::critical(errore);
    return articoli_.has_value();
}

terminali::Esito acqinvkre::importo(int anno, int mese, const progress::Callback& progresso) {
    // The year, month and line count stay this window's own: the current order's variables are untouched.
    const terminali::Esito e = inventario::importa(inventario::calvenzio(*articoli_), file_, anno, mese, progresso);
    // The articles are released after every import, so a retry opens them afresh through preparo.
    articoli_.reset();
    return e;
}
