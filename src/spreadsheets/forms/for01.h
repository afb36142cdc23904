#pragma once
// "Iportazione Listino Fornitore": the supplier import profile (which columns of a supplier's workbook
// hold which article field, and the implied decimals of its prices), kept in the outlet's settings row,
// and the import that replaces the article master from such a workbook.
#include "platform/forms/forms.h"
#include "spreadsheets/profilo.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

class for01 : public forms::Form {
    Q_OBJECT
public:
    for01();
    void Form_Load() override;

    void azzera();
    void chiaro();
    void anagr();
    void for2();

    void Command2_Click();  // Importa
    void Command3_Click();  // Elimina Fornitore
    void Command4_Click();  // Conferma dati modificati
    void Command5_Click();  // Uscita programma
    void Command6_Click();  // Uscita programma
    void File1_Click();
    void desforw_GotFocus();
    void Command4_GotFocus();

    // The columns and price decimals as the profile was loaded when the window opened.
    std::array<int, fogli::kCampi> colonna_campo{};
    int decimali_prezzi = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chiudo();
    void elencoFile();

    QLineEdit* codfow;
    QLineEdit* desforw;
    QTabWidget* SSTab1;
    std::array<QCheckBox*, fogli::kCampi> Check1{};
    std::array<QComboBox*, fogli::kCampi> posiz{};
    QLineEdit* decw;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;
    QPushButton* Command6;
    QListWidget* File1;
    QLineEdit* numfatw;
    QLineEdit* inizw;
    QLineEdit* finew;
    QLineEdit* artw;
    std::array<QLineEdit*, fogli::kCampi> valori{};  // c1w .. c6w, C7W .. C12W
};
