#pragma once
// "Gestione Articoli": the promotion list. Its load imports the wholesaler's promotions and lists their
// headers; a clicked promotion, with its sell-out dates (corrected if need be), opens the promotion
// window art19 on "Visualizza ". "Da Griglia " imports the grid promotion file instead.
#include "platform/forms/forms.h"
#include "platform/progress.h"
#include "promotions/promozioni.h"

#include <QSqlDatabase>
#include <functional>

#include <QModelIndex>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;
namespace grid {
class QueryModel;
}

class art16t : public forms::Form {
    Q_OBJECT
public:
    art16t();
    void Form_Load() override;

    void flex1_Click(const QModelIndex& index);
    void data1w_Change();
    void data2w_Change();
    void data1w_GotFocus();
    void data2w_GotFocus();
    void data1w_KeyPress();  // Enter
    void data2w_KeyPress();
    void Command2_Click();   // Visualizza
    void Command6_Click();   // Uscita
    void Bext_Click();
    void griglia_Click();

    void chiaro();  // both date boxes back to grey
    void vedo();    // the grid's column widths
    void azzera();

    // The imports of this window: the wholesaler's promotions, the grid file, the customer's file (run by
    // scegli_offerta once an offer type is chosen).
    void elabora();
    void elaborag();
    void scegli_offerta();
    void elabora_upra();

    // The grid as the user sees it: row 1 is the first promotion, column 1 Anno.
    QString cella(int row, int col) const;
    int righe() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Importazione = std::function<promozioni::Result(QSqlDatabase, const progress::Callback&)>;
    // Runs one of the window's imports with its bar and the other windows held; once it has changed the
    // promotions the grid shows the query. False when it changed nothing (the user has been told).
    bool importo(const Importazione& lavoro, const QString& query);
    void mostro(const QString& sql);
    void dataCambiata(QLineEdit* box);
    void dataInvio(QLineEdit* box);
    void normalizzo(QLineEdit* box);
    progress::Callback avanzamento();
    QString cartellaDati() const;

    bool scelta_ = false;  // a promotion of the grid shown was clicked

    QLabel* Label1;
    QComboBox* DBCombo1;
    QRadioButton* griglia;
    QRadioButton* Bext;
    QTableView* flex1;
    grid::QueryModel* Data1;
    QProgressBar* ProgressBar1;
    QLineEdit* codcliw;
    QLineEdit* data1w;
    QLineEdit* data2w;
    QPushButton* Command2;
    QPushButton* Command6;
};
