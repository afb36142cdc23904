#pragma once
// "Visualizzazione Articoli": the card of one article, with its prices, offer, VAT-inclusive price and
// margin. A view: nothing typed here is saved.
#include "platform/forms/forms.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class art03 : public forms::Form {
    Q_OBJECT
public:
    art03();
    void Form_Load() override;
    void Form_Unload() override;

    void altriEan_Click();
    void esci_Click();
    // Opens the article search in place of the card's article.
    void apro_ricerca();
    // The shown article on the printer: description and price, in "Arial" 14 bold.
    void stampo_articolo();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* box(const char* name, const QString& caption, class QGridLayout* grid, int row, int col,
                   QWidget* parent);

    QLineEdit *codart, *desart, *desfor, *desgru, *umart, *przpub, *margine, *imbart, *przart, *ivart, *przivato,
        *ea1art, *stato, *przoff, *data1, *data2, *perc;
    QCheckBox* fl1art;
    QRadioButton *magazzino, *delivery;
    QPushButton *altriEan, *esci;
};
