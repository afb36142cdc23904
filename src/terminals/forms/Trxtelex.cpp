#include "terminals/forms/Trxtelex.h"

#include "app/modulo1.h"
#include "orders/forms/handover.h"
#include "orders/orderdocument.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/drive.h"
#include "platform/forms/progress.h"
#include "terminals/forms/comune.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSqlQuery>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(Trxtelex);

namespace {

QLineEdit* casella(QWidget* w, const char* nome, int lunghezza = 0) {
    auto* e = new QLineEdit(w);
    e->setObjectName(QString::fromLatin1(nome));
    if (lunghezza > 0)
        e->setMaxLength(lunghezza);
    return e;
}

QLabel* etichetta(QWidget* w, const char* nome, const QString& testo) {
    auto* l = new QLabel(testo, w);
    l->setObjectName(QString::fromLatin1(nome));
    return l;
}

}  // namespace

Trxtelex::Trxtelex(QWidget* parent) : forms::Form(parent) {
    const terminali::Profilo& p = terminali::telxon();
    setWindowTitle(p.titolo);
    auto* layout = new QVBoxLayout(this);

    QLabel* titolo = etichetta(this, "Label3", p.etichetta);
    QFont f = titolo->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    titolo->setFont(f);
    layout->addWidget(titolo);

    desclw = casella(this, "desclw");
    desclw->setReadOnly(true);
    layout->addWidget(desclw);

    auto* griglia = new QGridLayout;
    annow = casella(this, "annow", 4);
    datorw = casella(this, "datorw", 10);
    numerow = casella(this, "numerow", 5);
    griglia->addWidget(etichetta(this, "Label1", QStringLiteral("Anno")), 0, 0);
    griglia->addWidget(annow, 0, 1);
    griglia->addWidget(etichetta(this, "Label10", QStringLiteral("Data Ordine")), 0, 2);
    griglia->addWidget(datorw, 0, 3);
    griglia->addWidget(etichetta(this, "Label2", QStringLiteral("Numero")), 1, 0);
    griglia->addWidget(numerow, 1, 1);
    layout->addLayout(griglia);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 1200);
    ProgressBar1->setTextVisible(false);
    layout->addWidget(ProgressBar1);

    // Working boxes of the import, never shown.
    Text1 = casella(this, "Text1");
    Text2 = casella(this, "Text2");
    Text3 = casella(this, "Text3");
    for (QLineEdit* nascosta : {Text1, Text2, Text3, casella(this, "desarw"), casella(this, "imbalw"), casella(this, "prezzw"),
                                casella(this, "ivaw")})
        nascosta->setVisible(false);

    auto* bottoni = new QHBoxLayout;
    const auto bottone = [this, bottoni](const char* nome, const QString& testo) {
        auto* b = new QPushButton(testo, this);
        b->setObjectName(QString::fromLatin1(nome));
        bottoni->addWidget(b);
        return b;
    };
    Command1 = bottone("Command1", QStringLiteral("Crea Ordine"));
    Command2 = bottone("Command2", QStringLiteral("Primo libero"));
    Command5 = bottone("Command5", QStringLiteral("Modifica Ordine"));
    bottoni->addStretch();
    Annulla = bottone("Annulla", p.uscita);
    layout->addLayout(bottoni);

    connect(Command1, &QPushButton::clicked, this, &Trxtelex::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Trxtelex::Command2_Click);
    connect(Command5, &QPushButton::clicked, this, &Trxtelex::Command5_Click);
    connect(Annulla, &QPushButton::clicked, this, &Trxtelex::Annulla_Click);
    // "Annulla" is the window's cancel button.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, Annulla, &QPushButton::click);
}

void Trxtelex::Form_Load() {
    auto& m = M();
    const terminali::Profilo& p = terminali::telxon();
    Command5->setVisible(false);
    const QDate oggi = QDate::currentDate();
    datorw->setText(conv::formatDate(oggi));
    desclw->setText(p.ditta);

    QSqlDatabase db = database::open(m.percorso_dati);
    if (db.isOpen()) {
        QSqlQuery q = database::select(db, QStringLiteral("SELECT dsccliente FROM clienti WHERE codcliente = 1"));
        if (q.next())
            m.desc_cliente = q.value(0).toString();
    }

    // A file that cannot be read is missing for the import as well.
    m.file_terminale = p.file();
    const QFileInfo dati(drive::realPath(m.file_terminale));
    if (!dati.isFile() || !dati.isReadable()) {
        dialogs::critical(p.messaggioManca(m.file_terminale));
        chiudo();
        return;
    }

    annow->setText(QString::number(oggi.year()));
    m.anno_ord = oggi.year();
    Command2_Click();
    ProgressBar1->setVisible(false);
}

void Trxtelex::Command2_Click() {
    auto& m = M();
    QSqlDatabase db = database::open(m.percorso_dati);
    const int32_t ultimo = db.isOpen() ? orders::lastNumber(db, m.anno_ord) : 0;
    numerow->setText(QString::number(ultimo + 1));
    m.numero_ord = ultimo + 1;
}

void Trxtelex::Command1_Click() {
    // A number typed into the box is only checked: the order takes the number proposed.
    if (!terminali::finestra::dataENumero(datorw->text(), numerow->text()))
        return;
    auto& m = M();
    const QDate data = conv::parseDate(datorw->text());
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    Command1->setVisible(false);

    terminali::Richiesta r;
    r.anno = m.anno_ord;
    r.data = data;
    r.file = m.file_terminale;
    r.numero = m.numero_ord;
    // "Annulla" and the close box wait until the import has ended.
    importando_ = true;
    Annulla->setEnabled(false);
    terminali::Esito e;
    {
        forms::ImportGuard guardia(this);
        e = terminali::creaOrdine(terminali::telxon(), r, forms::progressOn(ProgressBar1));
    }
    Annulla->setEnabled(true);
    importando_ = false;
    if (!e.ok()) {
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! L'ordine non è stato creato.\n") + e.report.error);
        ProgressBar1->setVisible(false);
        Command1->setVisible(true);
        return;
    }

    Text1->setText(QStringLiteral(" File Terminato....."));
    Command5->setVisible(false);
    const orders::OrderKey nuovo = e.ordini.first();
    m.riga_ord = int16_t(e.righeUltimo);
    if (!e.report.warnings.isEmpty())
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! L'ordine Nr. %1 è stato creato, ma ").arg(nuovo.numero)
                          + e.report.warnings.join(QLatin1Char('\n')));
    chiudo();
    orders::handOver(nuovo, data);
}

void Trxtelex::Command5_Click() {
    terminali::finestra::ordinePrecedente(numerow->text(), annow->text(), datorw->text());
    chiudo();
    forms::show(QStringLiteral("ord02"));
}

void Trxtelex::Annulla_Click() { chiudo(); }

void Trxtelex::chiudo() { forms::unload(formName()); }

void Trxtelex::closeEvent(QCloseEvent* e) {
    // Closed under an import, the window would take the order's hand-over with it.
    if (importando_)
        return e->ignore();
    forms::Form::closeEvent(e);
}
