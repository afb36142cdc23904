#pragma once
// "Gestione Ordini" (quick line entry): a code, a quantity and a unit become a line of the order open in
// the editor, written at once; a line chosen in the editor's grid is written again here. Ord01b is the
// scan-and-add variant: a code found in "Codice/Ean" mode is written at once with quantity 1.
#include "orders/forms/lineentry.h"
#include "orders/quickentry.h"
#include "platform/forms/forms.h"

#include <QPointer>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ord02;

class Ord01 : public forms::Form, public orders::LineEntry {
    Q_OBJECT
public:
    Ord01();
    void Form_Load() override;

    // Public procedures.
    void carica();
    void chiaro();

    // The editor's grid hands over the line it wants written again: the boxes get what the line holds
    // (orders::quick::handedLine), and the next write rewrites it, once.
    void rigaScelta(const orders::StoredLine& riga) override;
    // The line the next write rewrites (0: the next write adds a line).
    int rigaDaRiscrivere() const { return rewrite_; }

    // Event handlers.
    void vosk_Click();
    void Bext_Click();
    virtual void codarw_KeyPress();  // Enter
    void colliw_KeyPress();          // Enter
    void colliw_Click();
    void umw_DblClick();
    void OptionClick(int option);    // Option1 .. Option5
    void DBCombo2_Click(int index);
    void DBCombo2_KeyPress();        // Enter
    void Command1_Click();
    void Command2_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    orders::quick::Mode mode() const;
    // The order the editor shows; none (and a message) when the editor is closed.
    ord02* editor(bool tell);
    // Looks the code box's text up (orders::quick::codeFor, by the reading given) and fills description,
    // unit and quantity ("1"); a write of that text then takes the article found. An EAN that codean does
    // not hold empties the code box after its message (Enter in the code box), before it (a scan written at
    // once), or leaves it (a click in the quantity box).
    enum class Lookup { Found, EanMissing, ArticleMissing, Empty };
    enum class EmptyCode { AfterMessage, BeforeMessage, Never };
    Lookup lookUpCode(EmptyCode empty, orders::quick::Reading reading = orders::quick::Reading::Box);
    void clearUnitChoice();
    // Selects the mode as its option would, without the option's click.
    void setMode(orders::quick::Mode m);
    // Closes with the editor the window writes into.
    void followEditor(ord02* ed);

    QLineEdit *dispw, *codarw, *colliw, *umw, *descrw, *Notew;
    QRadioButton *vosk, *Bext;
    QRadioButton* Option[5];
    QComboBox* DBCombo2;
    QPushButton *Command1, *Command2;

private:
    int rewrite_ = 0;
    // The line handed over, as the order holds it now; none when no line is. Its code, as handed over,
    // names its own article (orders::quick::codeFor).
    std::optional<orders::OrderLine> handed();
    // The mode and its caption before a hand-over chose the mode its code is read in: back after the
    // handed-over line is written, unless the user chose a mode meanwhile.
    struct ModeShown {
        orders::quick::Mode mode;
        QString caption;
    };
    std::optional<ModeShown> modeBefore_;
    // What the boxes show, from the last look-up or hand-over; none once a write has emptied them
    // (Entry::shown).
    std::optional<orders::quick::Shown> shown_;
    QPointer<ord02> followed_;
};

class Ord01b : public Ord01 {
    Q_OBJECT
public:
    Ord01b();
    void codarw_KeyPress() override;
};
