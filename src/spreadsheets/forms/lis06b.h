#pragma once
// "Elaborazione files Excel": orders from workbooks. On opening it fetches the outlet's order export
// workbook from the distribution server; the user picks a workbook of the data folder, the range of rows
// and whether to make a new order or add to the last open one. lis06b reads order workbooks and hands
// over to the order list; lis06c reads the wholesaler's list with quantities and stays open. Both also
// print a promotions workbook of the co-operative as a boxed table with barcodes.
#include "platform/forms/forms.h"
#include "platform/ftp.h"
#include "spreadsheets/ordiniexcel.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class lis06b : public forms::Form {
    Q_OBJECT
public:
    lis06b();
    void Form_Load() override;

    void File1_Click();
    void numfatw_GotFocus();
    void Command2_Click();  // Uscita
    void Command3_Click();  // Elimina file
    void Command4_Click();  // Importa
    void Command5_Click();  // Stampa Promozioni
    void for2();
    void for3();
    void scarico_ordine();
    void chiaro() {}

    ftp::FtpClient ftp;

protected:
    lis06b(fogli::Tracciato tracciato, const QString& titolo);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // After an import that wrote its order.
    virtual void finito(const fogli::EsitoOrdine& e);

    QLabel* Label2;
    QLabel* Label3;
    QListWidget* File1;
    QLineEdit* numfatw;
    QLineEdit* inizw;
    QLineEdit* finew;
    QLineEdit* artw;
    QLineEdit* c1w;
    QLineEdit* c3w;
    QRadioButton* nuovo;
    QRadioButton* aggiunge;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;

private:
    // The list shows the workbooks of the folder the last action reads: the order workbooks of the data
    // folder for the import (and at opening), the promotion workbooks for their print.
    void elencoFile();
    void mostroElenco(bool promozioni);
    QString cartella() const;
    QString schema() const;
    const fogli::Tracciato tracciato_;
    QGroupBox* cornice_;
    bool promozioni_ = false;
};

class lis06c : public lis06b {
    Q_OBJECT
public:
    lis06c();

protected:
    void finito(const fogli::EsitoOrdine& e) override;
};
