#pragma once
// "Gestione Inventario / Ricerca Articoli Krel": picks one article of the other store-management
// program's table `articoli` (its database, read only) by code or by description, and hands code and
// description over in articolo_ord01a and desc_ord01a.
#include "platform/forms/forms.h"
#include "platform/mdb.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class Ord01A : public forms::Form {
    Q_OBJECT
public:
    Ord01A();
    void Form_Load() override;

    // Fills the description list from the rows of `articoli` (code `codice`, text `descrizione`),
    // by description.
    void carica(const mdb::Table& articoli);

    void DBCombo1_Click(int index);
    void Command1_Click();  // OK
    void Command2_Click();  // Annulla
    // Hands the choice to the article card: articolo_scelto and desc_scelta, then shows art03.
    void scelta();

private:
    QLineEdit* Text1;
    QComboBox* DBCombo1;
    QPushButton *Command1, *Command2;
};
