#pragma once
// "Gestione Clienti": the outlet's own record (clienti, codcliente 1). The choices made here reach the
// program-wide settings only through the save, which then reloads the main window.
#include "platform/forms/forms.h"

#include <QList>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class cli01 : public forms::Form {
    Q_OBJECT
public:
    cli01();
    void Form_Load() override;

    void anagr();
    void azzera();
    void chiaro();

    void Command4_Click();
    void Command5_Click();
    void Command6_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* box(const char* name, int maxLength = 0);
    void select(QRadioButton* option);
    void DBCombo3_Click(int index);

    // Record boxes.
    QLineEdit *desclw, *codfiw, *pivaw, *indirw, *capw, *cittaw, *provw, *naziow, *faxw, *Distriw, *codclw,
        *Riferw, *cediw, *postadw, *tel1w, *tel2w, *postamw, *serverw, *passmw;
    QComboBox* DBCombo3;
    QLabel* paymentTerms;
    QList<QRadioButton*> terminals;
    QRadioButton *rarx, *testox, *libe, *clis, *FtpI, *FtpB, *Option1, *Option2, *automa, *outlo, *manu;
    QCheckBox* stant;
    QPushButton *Command4, *Command5, *Command6;
    QList<QLineEdit*> inputBoxes;  // the boxes that light up when clicked and that azzera clears

    // The choices of this window, applied to the program-wide settings by the save.
    QString tipoTerminale_;
    QString tipoScarico_;
    int16_t modoRicerca_ = 0;
    int16_t modoFtp_ = 0;
    QString codListino_;
    int16_t codPagamento_ = 0;
};
