#pragma once
// "Visualizza/Modifica  Sedi di Consegna": the card of one delivery site, empty for a new one.
#include "platform/forms/forms.h"

#include <QHash>

#include <cstdint>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class sed01 : public forms::Form {
    Q_OBJECT
public:
    sed01();
    void Form_Load() override;

    // Checks and saves the card; true when the site was written.
    bool creo();
    void chiaro();

    void saveButton_Click();
    void exitButton_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* box(const char* name, int maxLength);
    QString text(QWidget* w) const;

    QLineEdit *codcliw, *desclw, *codsedw, *desedew, *desede2w, *indirw, *capw, *cittaw, *provw, *tel1w, *tel2w,
        *faxw, *ricw, *codclicliw, *sgirosw;
    QPlainTextEdit* Notew;
    QComboBox* DBCombo1;
    QPushButton *saveButton, *exitButton;
    QList<QWidget*> plainBoxes;           // the boxes chiaro gives the window colour back
    QHash<QObject*, QWidget*> enterNext;  // Enter in a control moves the focus to the next one
    QList<QObject*> lightOnFocus, lightOnClick;
    bool codeTooLarge_ = false;           // no code is left for a new site
    // The site this card edits, fixed when it opens: cod_sede can change behind it (the list stays
    // open after a double click) and the card must not write over another site.
    int32_t codSede_ = 0;
};
