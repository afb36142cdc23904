#pragma once
// "Ricerca Sedi di Consegna": the current customer's delivery sites, narrowed by code or by name, and
// the pick of one into the current site.
#include "platform/forms/forms.h"

#include <QVariantList>

class QLineEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;

class sed03 : public forms::Form {
    Q_OBJECT
public:
    sed03();
    void Form_Load() override;
    void vedo2();
    void anagr();
    void chiaro();

    void ricsedw_Change();
    void ricdesw_Change();
    void ricdesw_Enter();
    void flex2_Enter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run();

    QLineEdit *codcw, *descli2w, *ricsedw, *ricdesw;
    QTableView* flex2;
    QSqlQueryModel* model;
    QPushButton* exitButton;
    QVariantList filterParams_;  // the values bound into sql_filtro
};
