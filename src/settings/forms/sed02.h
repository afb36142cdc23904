#pragma once
// "Sedi di Consegna": the outlet's delivery sites, with buttons to open, create and delete one.
#include "platform/forms/forms.h"

class QLabel;
class QPushButton;
class QSqlQueryModel;
class QTableView;

class sed02 : public forms::Form {
    Q_OBJECT
public:
    sed02();
    void Form_Load() override;
    void vedo();
    // Reads the sites again; false when the database refused.
    bool requery();

    void flex1_Click();
    void flex1_DblClick();
    void Visualizza_Click();
    void Inserimento_Click();
    void Elimina_Click();

private:
    bool chooseCurrentRow();

    QTableView* flex1;
    QSqlQueryModel* model;
    QLabel *Label1, *Label2, *Label3;
    QPushButton *editButton, *insertButton, *deleteButton, *exitButton;
};
