/*
 * Lets the user pick one article of the articoli table in the other program's database, either by
 * typing its code or by choosing its description. Form_Load opens that database and fills the
 * description list. Choosing a description puts its code into the code box. OK hands code and
 * description over and closes the window; Annulla clears them and closes it.
 */
#include "orders/forms/Ord01A.h"

#include "app/modulo1.h"
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/drive.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

SORVEL_REGISTER_FORM(Ord01A);

Ord01A::Ord01A() {
    setWindowTitle(QStringLiteral("Gestione Inventario / Ricerca Articoli Krel"));
    auto* grid = new QGridLayout(this);
    auto* label3 = new QLabel(QStringLiteral("Inserisci il codice articolo o ricercalo nella descrizione "), this);
    label3->setObjectName(QStringLiteral("Label3"));
    grid->addWidget(label3, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Codice "), this), 1, 0);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    grid->addWidget(Text1, 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Descrizione Articolo"), this), 1, 1, 1, 2);
    DBCombo1 = new QComboBox(this);
    DBCombo1->setObjectName(QStringLiteral("DBCombo1"));
    DBCombo1->setEditable(true);
    DBCombo1->setInsertPolicy(QComboBox::NoInsert);
    DBCombo1->setMinimumWidth(320);
    grid->addWidget(DBCombo1, 2, 1, 1, 2);
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Annulla"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    grid->addWidget(Command1, 3, 1);
    grid->addWidget(Command2, 3, 2);
    connect(DBCombo1, qOverload<int>(&QComboBox::activated), this, &Ord01A::DBCombo1_Click);
    connect(Command1, &QPushButton::clicked, this, &Ord01A::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Ord01A::Command2_Click);
}

// The path in percorso_esterno is mapped through drive::realPath. If the database cannot be opened
// or the table read, the list stays empty and the message shows the path with the error.
void Ord01A::Form_Load() {
    // The table lives in the other store-management program's database.
    const QString logical = M().percorso_esterno;
    QString error;
    const auto base = mdb::Database::open(drive::realPath(logical), &error);
    std::optional<mdb::Table> table;
    if (base)
        table = base->read(QStringLiteral("articoli"), &error);
    if (!table) {
        dialogs::critical(QStringLiteral("ATTENZIONE !!!! Articoli non disponibili in ") + logical + QStringLiteral(": ") + error);
        return;
    }
    carica(*table);
}

// Descriptions are sorted without regard to case. The stable sort keeps equal descriptions in
// table order, and each item carries its codice as data.
void Ord01A::carica(const mdb::Table& articoli) {
    struct Row {
        QString descrizione;
        QVariant codice;
    };
    QList<Row> rows;
    for (int r = 0; r < articoli.rowCount(); ++r)
        rows.append({articoli.value(r, QStringLiteral("descrizione")).toString(), articoli.value(r, QStringLiteral("codice"))});
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.descrizione.compare(b.descrizione, Qt::CaseInsensitive) < 0; });
    DBCombo1->clear();
    for (const Row& r : rows)
        DBCombo1->addItem(r.descrizione, r.codice);
    // The edit text starts empty so that no article looks chosen.
    DBCombo1->setEditText(QString());
}

void Ord01A::DBCombo1_Click(int index) { Text1->setText(conv::str(DBCombo1->itemData(index))); }

void Ord01A::Command1_Click() {
    auto& m = M();
    // The code is whatever the code box holds, typed or filled from the list. The description is
    // the combo's current text, typed or chosen.
    m.articolo_ord01a = conv::val(Text1->text());
    m.desc_ord01a = DBCombo1->currentText();
    forms::unload(QStringLiteral("Ord01A"));
}

void Ord01A::Command2_Click() {
    auto& m = M();
    m.desc_ord01a = QString();
    // Annulla leaves an empty description and code 0 for the caller.
    m.articolo_ord01a = 0;
    forms::unload(QStringLiteral("Ord01A"));
}

void Ord01A::scelta() {
    auto& m = M();
    bool ok = true;
    // Unlike OK, this stores into articolo_scelto and desc_scelta and keeps the window open while
    // art03 is shown.
    m.articolo_scelto = conv::toInt32(conv::val(Text1->text()), &ok);
    m.desc_scelta = DBCombo1->currentText();
    forms::show(QStringLiteral("art03"));
}
