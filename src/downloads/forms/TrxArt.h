#pragma once
// The article receivers of the co-operative group: "Aggiornamento Articoli" (variation file and
// Telxon terminal file), and the two "Ricezione Articoli dal Gruppo Bext" windows (group article
// file, group EAN file).
#include "downloads/ricevitori.h"
#include "platform/forms/forms.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TrxArt : public forms::Form {
    Q_OBJECT
public:
    explicit TrxArt(QWidget* parent = nullptr);
    void Form_Load() override;
    void Cmd_ric_Click();
    void Command1_Click();
    // The article variation file the window reads.
    static QString fileVariazioni();

private:
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    QPushButton* Cmd_ric;
    QPushButton* Command1;
    QProgressBar* ProgressBar1;
};

// TrxArt2 and TrxArt3 differ only in their heading, file and import.
class RicezioneGruppo : public forms::Form {
    Q_OBJECT
public:
    void Form_Load() override;
    void Cmd_ric_Click();
    void Command1_Click();

protected:
    RicezioneGruppo(const QString& titolo, QWidget* parent);
    virtual QString file() const = 0;
    // The window's receiver over the file (a logical path).
    virtual ricevitori::Result importa(QSqlDatabase db, const QString& file) = 0;

    QLabel *Label1, *Label3, *Label4, *Label5;
    QPushButton* Cmd_ric;
    QPushButton* Command1;
};

class TrxArt2 : public RicezioneGruppo {
    Q_OBJECT
public:
    explicit TrxArt2(QWidget* parent = nullptr);
    QString file() const override;

protected:
    ricevitori::Result importa(QSqlDatabase db, const QString& file) override;
};

class TrxArt3 : public RicezioneGruppo {
    Q_OBJECT
public:
    explicit TrxArt3(QWidget* parent = nullptr);
    QString file() const override;

protected:
    ricevitori::Result importa(QSqlDatabase db, const QString& file) override;
};
