/*
 * Imports one order file received from another outlet as a new order of the year typed. Form_Load
 * lists the files and puts the current year in the year box. numbers then shows the first free
 * number and the last used one, and it runs again on every user edit of the year. A click in the
 * list keeps the file's logical path in chosen_ and in the shared file_terminale. OK checks the
 * number, the file and the year, runs the import under an ImportGuard with the progress bar, and
 * puts back the outlet's own customer and site codes. On full success it closes the window and
 * hands the new order to the editor.
 */
#include "orders/forms/arc04.h"

#include "app/modulo1.h"
#include "import/forms/scartate.h"
#include "orders/forms/handover.h"
#include "orders/outletfiles.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/progress.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(arc04);

namespace {

// Each call asks database::open for the data database at the path held in the shared settings.
QSqlDatabase db() { return database::open(M().percorso_dati); }

const QString kNoNumber = QStringLiteral(" Attenzione !!     Devi Inserire il numero dell' Ordine ");
const QString kNoFile = QStringLiteral("ATTENZIONE !!!! Non è stato selezionato alcun ordine ...");
const QString kBadYear = QStringLiteral("ATTENZIONE !!!! L'anno dell'ordine non è corretto ...");
const QString kNotDeleted = QStringLiteral("ATTENZIONE !!!! L'ordine è stato acquisito ma il file non è stato cancellato ...");

// The year typed, when it is one.
int yearOf(const QString& text) {
    bool ok = false;
    const int y = text.trimmed().toInt(&ok);
    // Anything that is not a whole number from 1 to 9999 gives 0, which the callers treat as no
    // year: "2024 " gives 2024 after trimming, while "20x4" gives 0.
    return ok && y >= 1 && y <= 9999 ? y : 0;
}

}  // namespace

arc04::arc04() {
    setWindowTitle(QStringLiteral("Acquisizione Ordini da altri Punti Vendita"));
    const auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    annow = box("annow");
    numulw = box("numulw");
    numulw->setReadOnly(true);
    numerow = box("numerow");
    numerow->setReadOnly(true);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("Elenco ordini "), this));
    File1 = new QListWidget(this);
    File1->setObjectName(QStringLiteral("File1"));
    outer->addWidget(File1, 1);
    outer->addWidget(new QLabel(QStringLiteral("Selezionare un ordine e cliccare su OK..."), this));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Anno"), this), 0, 0);
    grid->addWidget(annow, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Ultimo Ordine"), this), 0, 1);
    grid->addWidget(numulw, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Primo Libero"), this), 0, 2);
    grid->addWidget(numerow, 1, 2);
    outer->addLayout(grid);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 1200);
    // The bar stays hidden until an import starts, and it is hidden again if the import fails.
    ProgressBar1->hide();
    outer->addWidget(ProgressBar1);
    auto* buttons = new QHBoxLayout;
    Command1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QString(), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    outer->addLayout(buttons);

    connect(File1, &QListWidget::itemClicked, this, &arc04::File1_Click);
    connect(Command1, &QPushButton::clicked, this, &arc04::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &arc04::Command2_Click);
    // textEdited fires only on user edits, not on the setText in Form_Load, which is why Form_Load
    // calls numbers itself.
    connect(annow, &QLineEdit::textEdited, this, &arc04::annow_Change);
    resize(420, 480);
}

void arc04::Form_Load() {
    File1->clear();
    File1->addItems(orders::outlet::orderFiles());
    annow->setText(QString::number(QDate::currentDate().year()));
    numbers();
}

// "Primo Libero" and "Ultimo Ordine" of the year in the box; the import takes the first free number
// again when it writes the order.
void arc04::numbers() {
    auto& m = M();
    const int year = yearOf(annow->text());
    // anno_ord is written even when the year is invalid, so the shared state then holds 0.
    m.anno_ord = year;
    if (year == 0) {
        numerow->clear();
        numulw->clear();
        return;
    }
    m.numero_ord = orders::outlet::firstFree(db(), year);
    numerow->setText(QString::number(m.numero_ord));
    // Ultimo Ordine is the first free number minus one: a first free number of 57 shows 56 as the
    // last order.
    numulw->setText(QString::number(m.numero_ord - 1));
}

void arc04::annow_Change() { numbers(); }

void arc04::File1_Click(QListWidgetItem* item) {
    if (!item)
        return;
    // The kept path is the outlet folder followed by the item's text, and refilling the list does
    // not clear it.
    chosen_ = orders::outlet::folder() + item->text();
    M().file_terminale = chosen_;
}

void arc04::Command1_Click() {
    auto& m = M();
    // numerow is read-only and only numbers fills it, so an empty box or "0" means the year gave
    // no usable number.
    if (numerow->text().isEmpty() || numerow->text() == QStringLiteral("0")) {
        dialogs::msgBox(kNoNumber);
        return;
    }
    if (chosen_.isEmpty()) {
        dialogs::critical(kNoFile);
        return;
    }
    const int year = yearOf(annow->text());
    if (year == 0) {
        dialogs::critical(kBadYear);
        return;
    }
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    Command1->hide();
    // The codes are saved before the import because the import may leave the other outlet's codes
    // in the shared settings; every path past the import puts them back.
    const int32_t ownCustomer = m.cod_cliente, ownSite = m.cod_sede;
    orders::outlet::Imported got;
    imports::ImportReport report;
    {
        // The guard lives only for the import call, so it is gone before any message box appears.
        forms::ImportGuard guard(this);
        report = orders::outlet::importOrder(db(), chosen_, year, m.cod_listino.str(), &got, forms::progressOn(ProgressBar1));
    }
    // The other outlet's codes name its order only: the program goes on with the outlet's own.
    m.cod_cliente = ownCustomer;
    m.cod_sede = ownSite;
    if (report.failed()) {
        ProgressBar1->hide();
        Command1->show();
        dialogs::critical(scartate::testo(report));
        // numbers runs again so the boxes show the first free number as the failed import left it.
        numbers();
        return;
    }
    if (!report.warnings.isEmpty()) {
        // The order is kept; the file stays, so the window does too, without its confirm button.
        dialogs::exclamation(kNotDeleted + QStringLiteral("\n") + report.warnings.join(QStringLiteral("\n")));
        return;
    }
    File1->clear();
    File1->addItems(orders::outlet::orderFiles());
    forms::unload(QStringLiteral("arc04"));
    // The editor is reached only after this window is unloaded, and it gets the key and date that
    // the import returned.
    orders::handOver(got.key, got.date);
    // The editor takes the codes of the order it loads; the program goes on with the outlet's own.
    m.cod_cliente = ownCustomer;
    m.cod_sede = ownSite;
}

void arc04::Command2_Click() { forms::unload(QStringLiteral("arc04")); }
