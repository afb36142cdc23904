#pragma once
// The promotion articles import: the EAN codes that the wholesaler's promotions bring, and the articles
// behind them that the outlet does not have, added to codean and articolo from the promotion file read in
// its short-code layout (a six-digit article code; from the EAN code on, every field three columns to the
// left). Nothing else changes: no offer, no promotion table, no existing row.
//
// Both files are read and checked before anything is written, in one transaction. A promotion line not
// assigned to the outlet is skipped and counted; the lines after it are read as any other.
#include "import/import.h"
#include "promotions/promozioni.h"

#include <QSqlDatabase>
#include <QString>

namespace promozioni {

const imports::Layout& layoutArticoli();

// Without the promotion file nothing happens: the report fails with kMancanti (an input error), as it
// does when the outlet has a customer code and the assignment file is missing. nuoviEan, nuoviArticoli:
// rows added; escluse: lines not assigned to the outlet; a line whose article code or cost is not a
// number is rejected, and so is one whose article code is 0 or below, which names no article.
Result importaArticoli(QSqlDatabase db, const QString& dataFolder, const progress::Callback& progress = {});

}  // namespace promozioni
