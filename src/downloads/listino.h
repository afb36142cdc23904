#pragma once
// The wholesaler's price-list file and the update that rebuilds the article master from it.
//
// The whole update (marking, rebuild of articolo, codean and variazioni, listini dates, promotions,
// sweep of withdrawn articles) is one transaction: it either completes or leaves every table as it
// was. The file is read twice, a line at a time, so memory does not grow with its length.
#include "platform/convert.h"

#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace listino {

// One line of the price list, as the update takes it.
struct Record {
    int32_t codice = 0;
    QString descrizione;  // 30 characters as read
    double imballo = 0;
    int iva = 0;
    Currency prezzo;      // whole number of columns 47-53 divided by 10000
    QString ean;          // 13 characters as read
    QString gruppo;       // 20 characters as read
    QString validoDal;    // columns 154-163
    QString validoAl;     // columns 164-173
    QString settore;      // column 182
};

// A line cut or padded to the 256 characters the update holds.
QString buffer(const QString& line);
// True when the first nine characters read as a number.
bool valido(const QString& line);
// The record of a line; nullopt for a heading, a blank line or any line whose code is not a number.
std::optional<Record> parse(const QString& line);

// "lisrusel.txt", or "agelisrusel.txt" for the agent price list "33".
QString nomeFile(const QString& codListino);

// perc of a variazioni row: the whole-number part of the change in percent, as the Italian number
// text cut to six characters reads back.
int32_t percentuale(Currency vecchio, Currency nuovo);

enum class Variante { Aggiornamento, Manuale };

// What the update tells the window while it runs. progress() receives 0..20000 and returns false to
// stop the update (nothing is then changed).
struct Callbacks {
    std::function<void(const QString&)> status;
    std::function<bool(int)> progress;
};

// The promotion import run inside the update's transaction. It returns false when it failed in a way
// that must undo the whole update (a database error); missing promotion files are not a failure.
using PromotionStep = std::function<bool(QSqlDatabase, const Callbacks&, QString* error)>;

struct Result {
    enum class Esito { Completato, Vuoto, Interrotto, Errore };
    Esito esito = Esito::Errore;
    QString stato;       // the last status text shown
    QString errore;      // database or file error, for Errore
    int righe = 0;       // lines of the file
    int record = 0;      // valid records applied
    int scartate = 0;    // lines that were not records
    int nuovi = 0;
    int variati = 0;
    int eliminati = 0;   // articles removed by the sweep
    int32_t ultimoCodice = 0;  // codart of the last article the sweep visited
    bool ok() const { return esito == Esito::Completato; }
};

struct Options {
    QString file;        // real path of the price-list file
    Variante variante = Variante::Aggiornamento;
    QString codListino;  // the outlet's price-list code, whose listini row gets the dates
    PromotionStep promozioni;  // run after the records (Aggiornamento only)
};

Result aggiorna(QSqlDatabase db, const Options& options, const Callbacks& cb);

// Status texts of the update.
inline const QString kNonRiuscita = QStringLiteral("Elaborazione non riuscita,riprovare più tardi ... ");
inline const QString kTerminata = QStringLiteral("Elaborazione terminata con successo");

}  // namespace listino
