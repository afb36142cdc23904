#pragma once
// The program-wide variables every window shares, and the two shared procedures normalizzo_data and
// chiudo_processi. One instance for the whole process: `Modulo1::g()` (tests reset it between cases).
#include "platform/convert.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>

struct RecDatiazi {
    FixedText<3> codice;
    FixedText<35> nome;
    FixedText<35> nome2;
    FixedText<25> campo4;
    FixedText<5> campo5;
    FixedText<5> campo6;
    FixedText<4> campo7;
    FixedText<2> campo8;
};

struct Modulo1 {
    static Modulo1& g();
    // Puts every variable back to its initial value (numbers 0, text empty, fixed text NULs).
    static void reset();

    // Paths and commands (set by Main's load at every start).
    QString unita_disco;
    QString cartella_dati;
    QString percorso_dati;
    QString percorso_dao;
    QString percorso_esterno;
    QString percorso_datinv;
    QString prefisso_lis;
    QString file_eacq;
    QString file_datiazi;
    QString file_varart;
    QString file_meteor;
    QString bat_tcom;
    QString exe_rsfter;
    QString bat_aggo;
    QString bat_aggt;
    QString prefisso_ord;
    QString file_terminale;
    QString file_invent;
    QString file_invmet;

    // Outlet settings.
    int32_t cod_cliente = 0;
    int32_t cod_sede = 0;
    int32_t codice_fat = 0;
    FixedText<4> codfat_breve;
    FixedText<35> desc_cliente;
    FixedText<35> desc_sede;
    int32_t codfat_sede = 0;
    FixedText<2> cod_listino;
    FixedText<10> tipo_terminale;
    FixedText<6> riferi_modello;
    FixedText<4> riferi_variante;
    QString distributore;
    int16_t tipo_file_ord = 0;
    int16_t modo_ftp = 0;
    int16_t modo_invio = 0;
    int16_t stampa_non_trov = 0;
    FixedText<1> tipo_scarico;
    int16_t modo_ricerca = 0;
    FixedText<1> tipo_gestione;
    int16_t cod_pagamento = 0;
    QString posta_server;
    QString posta_mitt;
    QString posta_passw;
    QString posta_dest;

    // Current order and order hand-over.
    int32_t anno_ord = 0;
    int32_t numero_ord = 0;
    QDateTime data_ord;
    int16_t riga_ord = 0;
    int16_t anno_sel = 0;
    int32_t numero_sel = 0;
    FixedText<10> data_sel;
    int16_t mese_sel = 0;
    FixedText<1> stato_ord;
    FixedText<1> tipo_ord;
    Currency totale_ord;
    int16_t prima_riga = 0;
    int32_t quantita_letta = 0;
    double articolo_ord01a = 0;
    FixedText<35> desc_ord01a;
    int16_t ricarico = 0;

    // Article picks and grids.
    int32_t articolo_scelto = 0;
    int32_t articolo_ean = 0;
    FixedText<35> desc_scelta;
    QVariant riga_griglia;
    int16_t colonna_griglia = 0;
    FixedText<4> verso_ordine;
    QString sql_campi;
    QString sql_filtro;
    QString sql_ordina;
    QString sql_campi_art;
    QString sql_filtro_art;
    QString sql_ordina_art;
    QString sql_campi_righe;
    QString sql_filtro_righe;
    QString sql_ordina_righe;
    QString sql_tabelle;

    // Printing.
    int32_t stampa_x = 0;
    int32_t stampa_y = 0;
    int32_t stampa_fondo = 0;
    int32_t stampa_x_succ = 0;
    QVariant num_pagina;
    QDateTime valido_dal;
    QDateTime valido_al;
    FixedText<1> modo_stampa;
    QString barre_ean;

    // Downloads and promotions.
    int32_t esito_ftp = 0;
    int16_t conta_diecisec = 0;
    std::array<QString, 501> elenco_documenti;
    int32_t anno_promo = 0;
    // The number of the promotion chosen in the promotion list: the current-order variables never carry
    // a promotion.
    int32_t numero_promo = 0;
    QDateTime offerta_dal;
    QDateTime offerta_al;
    QString tipo_offerta;
    FixedText<45> desc_fornitore;
    int16_t indicatore_promo = 0;

    // Sending, terminals and inventory.
    int16_t conta_attesa = 0;
    int16_t errore_apertura = 0;
    RecDatiazi rec_datiazi;

    // Work buffers and dates.
    FixedText<13> ean_lavoro;
    int32_t codart_lavoro = 0;
    FixedText<2> iva_lavoro;
    float valore_lavoro = 0;
    int16_t conta_righe = 0;
    FixedText<10> data_digitata;
    FixedText<10> data_normale;
    FixedText<40> scelta_file;

    // Declared and read, never assigned: always empty.
    QString prefisso_telex;
    QString prefisso_invent;
    QString testo_esito;
    FixedText<123> titolo_modulo;
};

// Shorthand used throughout the windows.
inline Modulo1& M() { return Modulo1::g(); }

// Turns the date typed in data_digitata (ddmmyyyy, ddmmyy, ddmm) into dd/mm/yyyy in data_normale.
void normalizzo_data();
// Ends every process whose executable name ends with the given name (never this program itself).
void chiudo_processi(const QString& nome);
