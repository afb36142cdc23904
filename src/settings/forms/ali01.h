#pragma once
// "Tabella fattori moltiplicatori/divisori": the EAN conversion table, one supplier at a time, edited
// in the grid.
#include "platform/forms/forms.h"

class EanConvModel;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableView;

class ali01 : public forms::Form {
    Q_OBJECT
public:
    ali01();
    void Form_Load() override;
    void Form_Unload() override;
    void vedo();

    void fo_Click(int supplier);
    // Deletes the rows selected in the grid.
    void deleteSelectedRows();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadList(int supplier, bool allFields);

    QLabel *Label2, *Label9;
    QRadioButton *fo1, *fo2, *f03;
    QTableView* DBGrid1;
    EanConvModel* Data1;
    QPushButton *Command1, *Command2;
};
