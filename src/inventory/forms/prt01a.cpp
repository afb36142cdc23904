/*
 * A form that prints the inventory count of a chosen year and month. Form_Load puts today's year
 * and month in the two fields and in M()'s selection. Command1_Click checks the fields, reads the
 * outlet data, stores the selection and hands the print to inventario::stampoInventario on the
 * current printer. While a print runs, the status label shows and the button is disabled; a
 * failure shows its message and restores both, and a success unloads the form.
 */
#include "inventory/forms/prt01a.h"

#include "app/modulo1.h"
#include "inventory/conteggio.h"
#include "inventory/datiazi.h"
#include "inventory/stampa.h"
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/forms/progress.h"
#include "platform/printer.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(prt01a);

prt01a::prt01a(QWidget* parent) : forms::Form(parent) {
    setWindowTitle(QStringLiteral("Stampanti"));
    auto* layout = new QHBoxLayout(this);
    auto* Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(48, 48));
    layout->addWidget(Image1, 0, Qt::AlignTop);

    auto* destra = new QVBoxLayout;
    auto* griglia = new QGridLayout;
    auto* Label3 = new QLabel(QStringLiteral("Anno"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    auto* Label2 = new QLabel(QStringLiteral("Mese"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    annow = new QLineEdit(this);
    annow->setObjectName(QStringLiteral("annow"));
    annow->setMaxLength(4);
    mesew = new QLineEdit(this);
    mesew->setObjectName(QStringLiteral("mesew"));
    mesew->setMaxLength(2);
    for (QLineEdit* e : {annow, mesew})
        e->setMaximumWidth(70);
    griglia->addWidget(Label3, 0, 0);
    griglia->addWidget(annow, 0, 1);
    griglia->addWidget(Label2, 1, 0);
    griglia->addWidget(mesew, 1, 1);
    griglia->setColumnStretch(2, 1);
    destra->addLayout(griglia);

    Label1 = new QLabel(QStringLiteral("Stampa In Corso..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    destra->addWidget(Label1);
    Command1 = new QPushButton(QStringLiteral("Stampa"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    destra->addWidget(Command1, 0, Qt::AlignRight);
    layout->addLayout(destra, 1);

    connect(Command1, &QPushButton::clicked, this, &prt01a::Command1_Click);
    resize(300, 130);
}

void prt01a::Form_Load() {
    auto& m = M();
    // The status label shows only while a print is running.
    Label1->setVisible(false);
    const QDate oggi = QDate::currentDate();
    annow->setText(QString::number(oggi.year()));
    mesew->setText(QString::number(oggi.month()));
    // The shared selection matches the fields before any click, so it holds today's period even
    // when nothing is printed.
    m.anno_sel = int16_t(oggi.year());
    m.mese_sel = int16_t(oggi.month());
}

void prt01a::Command1_Click() {
    auto& m = M();
    const inventario::Periodo p = inventario::periodo(annow->text(), mesew->text());
    if (!p.ok()) {
        // An empty field gets the fixed prompt; any other bad period shows the message that
        // periodo itself gives.
        dialogs::critical(p.vuoto ? QStringLiteral("ATTENZIONE !!!! Inserire l'anno e il mese dell'inventario da stampare.") : p.errore);
        return;
    }
    // The outlet data is read before the screen changes, so a failed read leaves the label hidden
    // and the button enabled.
    const QString errore = inventario::leggoDatiazi();
    if (!errore.isEmpty()) {
        dialogs::critical(errore);
        return;
    }
    Label1->setVisible(true);
    // Disabling the button keeps a second click from starting another print while this one runs.
    Command1->setEnabled(false);
    m.anno_sel = int16_t(p.anno);
    m.mese_sel = int16_t(p.mese);
    const inventario::EsitoStampa s =
        inventario::stampoInventario(printer::current(), p.anno, p.mese, m.rec_datiazi, forms::progressOn(nullptr));
    if (!s.ok()) {
        // s.errore set means the rows could not be read; otherwise the failure came at the
        // document's end, and its own message is shown.
        dialogs::critical(!s.errore.isEmpty() ? QStringLiteral("ATTENZIONE !!!! Impossibile stampare l'inventario: ") + s.errore
                                              : s.fine.error);
        Label1->setVisible(false);
        Command1->setEnabled(true);
        return;
    }
    // A success closes the form by its registered name.
    forms::unload(QStringLiteral("prt01a"));
}
