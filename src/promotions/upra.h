#pragma once
// A promotion file in a customer's own layout: its records of the types "O", "N" and "H" become the one
// promotion number 1 of the year, in place of every promotion. Each line takes its article data from
// the other store program's list listi01 (through its EAN, or its supplier article code) or, failing
// that, from the article master, and its markup from the list's public price and cost.
//
// The file is read a batch at a time and checked before anything is deleted; the change is one
// transaction. Each line starts from its own record: what no look-up gives it is the record's, never an
// earlier line's.
#include "import/import.h"
#include "promotions/promozioni.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace promozioni {

// The customer promotion file in the data folder.
inline const QString kCliente = QStringLiteral("promocliente.txt");

// Lines of 305 characters.
const imports::Layout& layoutCliente();

// The grid's query after this import (and after the grid import's "G" headers are gone): every header.
QString queryCliente();

struct OpzioniCliente {
    int32_t anno = 0;       // year of the promotion written (the current year when 0)
    QString tipoOfferta;    // the offer type of the list: header description, first 25 characters as remark
    QString descFornitore;  // supplier text of the lines no look-up gives one
    int ricarico = 0;       // markup of the lines no rule gives one (25 when 0)
    QDate oggi;             // date of the header and lines (today when invalid)
};

// Records of another type are skipped (counted); a record whose promotion price or cost is not a number,
// or whose pack is past its field, is rejected. A file with lines and not one readable record of those
// types (damaged, cut short, split) is refused before anything is deleted.
Result importaCliente(QSqlDatabase db, const QString& dataFolder, const OpzioniCliente& opzioni,
                      const progress::Callback& progress = {});

// The markup of a list row: its public price without VAT, rounded to a whole number, and the cost's
// markup on it in percent, rounded (halves to even); the rounded price itself when it is not above 0.
int ricaricoListino(double przpub, double ivart, double cofart);
// The margin of a line: the promotion price without VAT over the cost, in percent, to 2 decimals
// (halves to even); 0 when the promotion price is 0.
double margineCliente(double prezzo, const QString& iva, double costo);

}  // namespace promozioni
