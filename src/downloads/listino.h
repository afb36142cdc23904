#pragma once
// The wholesaler's price-list file and the update that rebuilds the article master from it.
//
// The whole update (marking, rebuild of articolo, codean and variazioni, listini dates, promotions,
// sweep of withdrawn articles) is one transaction: it either completes or leaves every table as it
// was. The file is read once, a batch of lines at a time, so memory does not grow with its length.
#include "import/import.h"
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

// The layout of a line as the update reads it (256 characters). A line that ends before its EAN's last
// column (66) was cut short: its record is rejected rather than read as blanks (a price of 0).
inline constexpr int kLunghezzaMinima = 66;
const imports::Layout& layout();
// The record of a line of the layout, written into out (whose strings are reused from the record it held
// before); false when its code is not a (32-bit) whole number.
bool record(const imports::Record& r, Record& out);
// The same for a line given as text (a heading, a blank line: nullopt).
std::optional<Record> parse(const QString& line);

// "lisrusel.txt", or "agelisrusel.txt" for the agent price list "33".
QString nomeFile(const QString& codListino);

// perc of a variazioni row: the whole-number part of the change in percent, as the Italian number
// text cut to six characters reads back.
int32_t percentuale(Currency vecchio, Currency nuovo);

enum class Variante { Aggiornamento, Manuale };

// Progress of the update: done goes from 0 to 20000 on a total of 20100 (the bar's range) as the file is
// read, then again through the sweep, wrapping as the bar does; each status text comes with it.
// Returning false stops the update (nothing changes).
inline constexpr int kTotale = 20100;

// What the promotion import tells the update that closes it.
struct EsitoPromozioni {
    int scartate = 0;            // lines of the promotion files it left out
    bool nonModificate = false;  // it kept the promotions as they were (files missing, none readable)
};

// The promotion import run inside the update's transaction. It returns false when it failed in a way
// that must undo the whole update (a database error, a stop); missing promotion files, or a promotion file
// of no readable promotion, are not a failure: the update goes on and the promotions stay as they were.
using PromotionStep = std::function<bool(QSqlDatabase, const progress::Callback&, QString* error, EsitoPromozioni* esito)>;

struct Result {
    // The outcome, and the one place that says whether the update was made: an error (of kind Input
    // when the file is missing or holds no record) or a stop changed nothing. Lines read, rejected
    // (headings, trailers) and rows written; a file that could not be deleted is a warning.
    imports::ImportReport report;
    QString stato;       // the last status text shown
    int righe = 0;       // lines of the file
    int record = 0;      // valid records applied
    int nuovi = 0;
    int variati = 0;
    int eliminati = 0;   // articles removed by the sweep
    // Article lines rejected (cut short, a number past its field): with any, the articles the file did
    // not confirm are kept (no sweep) and the status says how many lines were left out.
    int scartate = 0;
    // Lines the promotion import left out: the status says so too, and, when it kept the promotions as
    // they were for them, that the promotions were not changed.
    EsitoPromozioni promozioni;
    int32_t ultimoCodice = 0;  // codart of the last article the sweep visited
};

struct Options {
    QString file;        // the price-list file (logical or real path); the manual import deletes it
                         // once the change is kept
    Variante variante = Variante::Aggiornamento;
    QString codListino;  // the outlet's price-list code, whose listini row gets the dates (and is
                         // added, as "Listino <code>", when there is none)
    PromotionStep promozioni;  // run after the records (Aggiornamento only)
};

Result aggiorna(QSqlDatabase db, const Options& options, const progress::Callback& progress);

// Status texts of the update.
inline const QString kNonRiuscita = QStringLiteral("Elaborazione non riuscita,riprovare più tardi ... ");
inline const QString kTerminata = QStringLiteral("Elaborazione terminata con successo");
// The closing status of an update that rejected article lines, and so swept nothing, or whose promotion
// import left lines out; nonModificate, when it left out every promotion and so kept them as they were.
QString scartate(int righe, int promozioni = 0, bool nonModificate = false);

}  // namespace listino
