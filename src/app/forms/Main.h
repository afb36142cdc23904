#pragma once
// The main window: menus and buttons that open the other windows, and the terminal import dispatch.
#include "platform/forms/forms.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

class Main : public forms::Form {
    Q_OBJECT
public:
    explicit Main(QWidget* parent = nullptr);
    void Form_Load() override;

    // Buttons.
    void Command1_Click();  // Ricezione
    void Command2_Click();  // Acquisizione
    void Command3_Click();  // Gestione
    void Command4_Click();  // Offerte
    void Command5_Click();  // Aggiorna Software
    void Command6_Click();  // Importa Listino da Excel
    void Command7_Click();  // Agg.Listino Via Internet
    void Command9_Click();  // Listino
    void Command10_Click(); // Variazioni Prezzi

    // Menu entries.
    void mnuins_Click();
    void mnust_Click();
    void mnuext_Click();
    void mnugestord_Click();
    void mnurot_Click();
    void trxtlx_Click();
    void ctrord_Click();
    void imp_ord_ex_Click();
    void imp_pan_Click();
    void cancord_Click();
    void ges_tab_fil_Click();
    void mnupcsart_Click();
    void agsw_Click();
    void sca_tesk_Click();
    void imp_par_lis_Click();
    void nmuruinr_Click();
    void mnacqconinv_Click();
    void mnstna_Click();
    void mnuinvst_Click();
    void creamet_Click();
    void mnuven_Click();
    void ricr_fat_Click();
    void datiazi_Click();
    void ctr_trasm_Click();

    // Procedures that no entry calls, kept with the window.
    void apro_TrxArt();
    void apro_prt02();
    void apro_Prt05();
    void apro_art01();
    void apro_trxord();
    void apro_art08();
    void scrivo_call_tc();

    // Puts the "Listino" button back as it was before it opened the price-list picker.
    void ripristinoCommand9();

    // Whether the last load failed (database missing, locked or not upgradable).
    bool caricamentoFallito() const { return fallito_; }

private:
    void costruisco();
    QAction* voce(QMenu* menu, const char* nome, const QString& testo, void (Main::*slot)());
    QPushButton* bottone(QGroupBox* frame, const char* nome, const QString& testo, const QString& tip, void (Main::*slot)());
    void uscita();
    void aggiornoSoftware();
    void riempioFileOrdini();
    // Shows the first logo, or the second; a logo is drawn the first time it is shown.
    void mostroLogo(bool secondo);

    QLineEdit* codazw_ = nullptr;
    QLineEdit* desazw_ = nullptr;
    QLineEdit* indirw_ = nullptr;
    QLabel* percorso_ = nullptr;
    QLabel* pelsto_ = nullptr;
    QLabel* Picture1_ = nullptr;
    QLabel* Picture2_ = nullptr;
    QListWidget* File1_ = nullptr;
    QComboBox* Drive1_ = nullptr;
    QMenu* inventario_ = nullptr;
    QPushButton* Command9_ = nullptr;
    bool fallito_ = false;
};
