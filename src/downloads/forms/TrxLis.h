#pragma once
// "Aggiornamento Listini": downloads the price list and the promotions, and rebuilds the article
// master from them; "Manuale" imports a price list already in the data folder.
#include "downloads/listino.h"
#include "platform/forms/forms.h"
#include "platform/forms/progress.h"
#include "platform/ftp.h"

#include <QSqlDatabase>
#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TrxLis : public forms::Form {
    Q_OBJECT
public:
    explicit TrxLis(QWidget* parent = nullptr);

    void Form_Load() override;
    void Form_Unload() override;
    void Cmd_ric_Click();
    void Command2_Click();
    void Command1_Click();
    void diecisec_Timer();

    void scarico_vosk();
    void scarico_rar();
    void scarico_vosk_b();
    void scarico_fatture();
    void scrivo_fattura();
    // The promotion import on its own (one transaction).
    void elabora();
    // The promotion articles import: the new EAN codes and articles of the promotion file, nothing else.
    void aggiorna_loc();

    // How long the commands wait for the price-list file to appear, in seconds.
    static int attesaFile;

    // The outcome of the last import run from this window.
    const listino::Result& ultimoAggiornamento() const { return ultimo_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void stato(const QString& testo);
    void altezzaPerLoStato();
    bool attendiFile(const QString& logico);
    void importa(const QString& logico, listino::Variante variante);
    // The promotion import, inside the update or on its own: its report is kept for the message the
    // command shows at its end.
    bool promozioni(QSqlDatabase db, const progress::Callback& progress, QString* error, listino::EsitoPromozioni* esito = nullptr);
    // The promotion import's message: why it took nothing (files missing or unreadable) with the lines it
    // refused after it, or the lines it refused; nota is the line scartate::elenco gave it.
    void avvisoPromozioni(const imports::ImportReport& r, const QString& nota);
    // Runs work of its own (not the update) on the database, with the other windows held.
    void inDisparte(const std::function<void(QSqlDatabase)>& lavoro);
    progress::Callback avanzamento();
    QString cartellaDati() const;

    QGroupBox* Frame1;
    QCheckBox* lis;
    QCheckBox* pro;
    QCheckBox* doc;
    QPushButton* Cmd_ric;
    QPushButton* Command2;
    QPushButton* Command1;
    QLabel* Label4;
    QLabel* Label3;
    QProgressBar* ProgressBar1;
    QTimer* diecisec;
    QLabel *Label5, *label6, *label7, *Label5b, *Label6b, *Label7b;
    ftp::FtpClient ftp;

    QStringList scaricati_;  // documents fetched in this run
    listino::Result ultimo_;
    std::optional<imports::ImportReport> promozioni_;  // of the last promotion import run
    bool inCorso_ = false;
    std::shared_ptr<forms::StopFlag> fermare_ = std::make_shared<forms::StopFlag>();
};
