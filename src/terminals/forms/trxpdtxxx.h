#pragma once
// The terminal import windows. trxpdtxxx is the frame: it proposes the order date and number, makes a
// new order from the terminal file ("Crea nuovo Ordine") or adds the file to the last order ("Aggiunge a
// Ordine"), then hands the order to the editor. Each terminal model is the same window with its profile:
// every profile of the registry (terminals/registry.h) opens in this frame under its window name, unless
// a window of its own is registered under that name (the PDT 3100's, with its choice of record).
#include "platform/forms/forms.h"
#include "terminals/profile.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class trxpdtxxx : public forms::Form {
    Q_OBJECT
public:
    explicit trxpdtxxx(const terminali::Profilo& profilo, QWidget* parent = nullptr);

    void Form_Load() override;
    void Check1_Click();
    void Check2_Click();
    void Command1_Click();
    // A model with an append of its own replaces it.
    virtual void Command2_Click();
    void Command5_Click();
    void Annulla_Click();

protected:
    // Which of the profile's record rules the import reads with: the one the outlet's settings choose.
    virtual int regola() const { return profilo_.regolaScelta ? profilo_.regolaScelta() : 0; }
    // Runs first in the load (before anything else is set).
    virtual void primaDelCaricamento() {}
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

    const terminali::Profilo& profilo_;
    QLabel* Label3;
    QLineEdit* annow;
    QLineEdit* datorw;
    QLineEdit* numerow;
    QLineEdit* numulw;
    QLineEdit* desclw;
    QCheckBox* Check1;
    QCheckBox* Check2;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command5;
    QPushButton* Annulla;
    QProgressBar* ProgressBar1;
    QLineEdit* Text1;
    QLineEdit* Text3;

private:
    bool controlliInput();
    void chiudo();
    // The print of the records not found of an import that wrote nothing: ended at once when it holds any.
    void stampoNonTrovati(const terminali::NonTrovati& scelte, const QList<terminali::NonTrovato>& nonTrovati);
    // Runs an import with the window held open: "Uscita", Esc and the close box wait until it ends.
    template <typename F>
    auto importo(F&& lavoro);
    bool importando_ = false;
};

class trxpdt3100 : public trxpdtxxx {
    Q_OBJECT
public:
    explicit trxpdt3100(QWidget* parent = nullptr);

protected:
    int regola() const override;
    void primaDelCaricamento() override;

private:
    QRadioButton* vosk;
    QRadioButton* Quem;
};
