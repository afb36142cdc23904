#pragma once
// "Nuovi Articoli o con Prezzo Variato": the new and re-priced articles of the last price-list update,
// four searches over them, and the prints of the risen, fallen and new ones.
#include "articles/variazioni.h"
#include "platform/forms/forms.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSqlQueryModel;
class QTableView;

class art08 : public forms::Form {
    Q_OBJECT
public:
    art08();
    void Form_Load() override;
    void Form_Unload() override;

    void ricw_Change();
    void codw_Change();
    void gruw_Change();
    void forw_Change();
    void Command1_Click();  // Stampa +
    void Command2_Click();  // Stampa -
    void Command3_Click();  // Nuovi
    void Cmdesc_Click();

    // The filter and order the list is shown with.
    const variazioni::Filtro& filtro() const { return filtro_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cerco(QLineEdit* box, variazioni::Ricerca ricerca);
    void interrogo();
    void impagino();
    void stampo(QChar modo, const QString& domanda);

    QLineEdit *deslisw, *ricw, *codw, *gruw, *forw, *sogliaw;
    QTableView* DBGrid1;
    QSqlQueryModel* Data1;
    QPushButton *Command1, *Command2, *Command3, *Cmdesc;
    QProgressBar* ProgressBar1;
    variazioni::Filtro filtro_;
};
