/*
 * Telxon variant of the terminal window trxpdtxxx. It relabels the two buttons, hides the
 * last-order check boxes and number field, and adds a "Numero" label to the grid. "Primo libero"
 * reads the year's last order number and proposes the next one, writing it both to the box and to
 * M().numero_ord.
 */
#include "terminals/forms/Trxtelex.h"

#include "app/modulo1.h"
#include "orders/orderdocument.h"
#include "platform/database.h"
#include "terminals/models/models.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

SORVEL_REGISTER_FORM(Trxtelex);

Trxtelex::Trxtelex(QWidget* parent) : trxpdtxxx(terminali::telxon(), parent) {
    Command1->setText(QStringLiteral("Crea Ordine"));
    Command2->setText(QStringLiteral("Primo libero"));
    desclw->setReadOnly(true);
    // No last order to choose: the number box is the new order's, under its own label.
    for (QWidget* w : {static_cast<QWidget*>(Check1), static_cast<QWidget*>(Check2), static_cast<QWidget*>(numulw)})
        w->setVisible(false);
    auto* numero = new QLabel(QStringLiteral("Numero"), this);
    numero->setObjectName(QStringLiteral("Label2"));
    // The label is added only when the base layout holds a grid.
    if (auto* griglia = findChild<QGridLayout*>())
        griglia->addWidget(numero, 1, 0);
}

void Trxtelex::Form_Load() {
    trxpdtxxx::Form_Load();
    Command2->setVisible(forms::isLoaded(formName()));
}

void Trxtelex::Command2_Click() {
    auto& m = M();
    QSqlDatabase db = database::open(m.percorso_dati);
    // When the database does not open, the last number counts as 0 and 1 is proposed; a last order
    // of 41 gives 42.
    const int32_t ultimo = db.isOpen() ? orders::lastNumber(db, m.anno_ord) : 0;
    numerow->setText(QString::number(ultimo + 1));
    m.numero_ord = ultimo + 1;
}
