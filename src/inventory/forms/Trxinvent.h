#pragma once
// The inventory count windows. Trxinvent takes a Telxon count into Inventario; Trxinvmet (METEOR),
// Trxinvme2 (EACQ) and acqinvkre (priced from the other program's articles) are the same window with the
// count of their own (inventory/conteggio.h). Each opening allows one import; "Stampa Inventario" prints
// the month, "Modifica Inventario" hands the year and month over to the inventory editor.
#include "inventory/calvenzio.h"
#include "inventory/conteggio.h"
#include "platform/forms/forms.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class Trxinvent : public forms::Form {
    Q_OBJECT
public:
    explicit Trxinvent(QWidget* parent = nullptr);

    void Form_Load() override;
    void Command1_Click();
    void Command4_Click();
    void Command5_Click();
    void Annulla_Click();

protected:
    Trxinvent(const QString& titolo, const QString& etichetta, bool barra, QWidget* parent);

    // The count file, set into its program-wide variable ("" when it cannot be named).
    virtual QString fileConteggio();
    // A count file missing at the opening refuses the window; otherwise the import refuses it.
    virtual bool fileAllApertura() const { return true; }
    // What has to be ready before the import; false after its message.
    virtual bool preparo() { return true; }
    virtual terminali::Esito importo(int anno, int mese, const progress::Callback& progresso);
    // After an import that wrote its rows.
    virtual void dopo() {}

    // The year and month typed; nullopt after the message that says what is wrong with them.
    std::optional<inventario::Periodo> periodo();
    void keyPressEvent(QKeyEvent* e) override;
    void chiudo();

    QLabel* Label3;
    QLineEdit* annow;
    QLineEdit* mesew;
    QPushButton* Command1;
    QPushButton* Command4;
    QPushButton* Command5;
    QPushButton* Annulla;
    QLineEdit* Text1;
    QProgressBar* ProgressBar1 = nullptr;
    QString file_;
};

class Trxinvmet : public Trxinvent {
    Q_OBJECT
public:
    explicit Trxinvmet(QWidget* parent = nullptr);

protected:
    QString fileConteggio() override;
    terminali::Esito importo(int anno, int mese, const progress::Callback& progresso) override;
};

class Trxinvme2 : public Trxinvent {
    Q_OBJECT
public:
    explicit Trxinvme2(QWidget* parent = nullptr);

protected:
    QString fileConteggio() override;
    bool fileAllApertura() const override { return false; }
    terminali::Esito importo(int anno, int mese, const progress::Callback& progresso) override;
    void dopo() override;
};

class acqinvkre : public Trxinvent {
    Q_OBJECT
public:
    explicit acqinvkre(QWidget* parent = nullptr);

protected:
    QString fileConteggio() override;
    bool preparo() override;
    terminali::Esito importo(int anno, int mese, const progress::Callback& progresso) override;

private:
    std::optional<inventario::ArticoliCalve> articoli_;
};
