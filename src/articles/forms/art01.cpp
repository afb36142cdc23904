/*
 * Searches for an article by code. The code is typed into Text1, or picking a description in
 * DBCombo1 copies that row's column 0 into Text1. The combo's model comes from
 * articoli::aproElencoDescrizioni, and the combo shows its column 1. OK passes the code and the
 * combo's text to the art03 card through Modulo1's articolo_scelto and desc_scelta. It then clears
 * both fields for the next search. Annulla resets those two values and unloads.
 */
#include "articles/forms/art01.h"

#include "app/modulo1.h"
#include "articles/articoli.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/forms/grid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QVBoxLayout>

SORVEL_REGISTER_FORM(art01);

art01::art01() {
    setWindowTitle(QStringLiteral("Ricerca articoli"));
    auto* outer = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Inserisci il codice articolo o ricercalo nella descrizione "), this);
    intro->setObjectName(QStringLiteral("Label1"));
    outer->addWidget(intro);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Codice "), this), 0, 0);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Descrizione Articolo"), this), 1, 0);
    DBCombo1 = new QComboBox(this);
    DBCombo1->setObjectName(QStringLiteral("DBCombo1"));
    // Sized by the description width, not by measuring every article.
    DBCombo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Wide enough for 35 characters of description.
    DBCombo1->setMinimumContentsLength(35);
    Data1 = new grid::SqlModel(this);
    Data1->setObjectName(QStringLiteral("Data1"));
    grid->addWidget(DBCombo1, 1, 1);
    outer->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Annulla"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    outer->addLayout(buttons);

    connect(DBCombo1, qOverload<int>(&QComboBox::activated), this, &art01::DBCombo1_Click);
    connect(Command1, &QPushButton::clicked, this, &art01::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &art01::Command2_Click);
}

void art01::Form_Load() {
    QString error;
    // On failure the error is only reported; the model is still attached to the combo below.
    if (!articoli::aproElencoDescrizioni(Data1, database::open(M().percorso_dati), &error))
        dialogs::critical(QStringLiteral("Impossibile leggere gli articoli: %1").arg(error));
    DBCombo1->setModel(Data1);
    DBCombo1->setModelColumn(1);
    // Index -1 leaves nothing selected, so currentText stays empty until the user picks a
    // description.
    DBCombo1->setCurrentIndex(-1);
}

void art01::DBCombo1_Click(int row) {
    // A negative row means no row was chosen, so the code box is left alone.
    if (row >= 0)
        Text1->setText(conv::str(Data1->data(Data1->index(row, 0))));
}

void art01::Command1_Click() {
    // An empty box does nothing without a message; text that is not a number is reported below.
    if (Text1->text().isEmpty())
        return;
    const std::optional<int32_t> code = articoli::codiceDigitato(Text1->text());
    if (!code) {
        dialogs::exclamation(QStringLiteral("Il codice articolo deve essere un numero"), QStringLiteral("Ricerca articoli"));
        return;
    }
    // art03's Form_Load reads articolo_scelto and then resets both values, so they must be set
    // before show.
    M().articolo_scelto = *code;
    // Takes whatever the combo shows; this is empty when no description was picked.
    M().desc_scelta = DBCombo1->currentText();
    forms::show(QStringLiteral("art03"));
    // Cleared after show, so the search is ready for another article while the card is open.
    Text1->clear();
    DBCombo1->setCurrentIndex(-1);
}

void art01::Command2_Click() {
    // Resets both values, so no choice is left for a later card.
    M().desc_scelta = QString();
    M().articolo_scelto = 0;
    forms::unload(QStringLiteral("art01"));
}
