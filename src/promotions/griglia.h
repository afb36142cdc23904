#pragma once
// The grid promotion file ("Da Griglia " of the promotion list): its lines of type "G" replace the
// promotions of that type and every promotion line, each line taking its article data from the other
// store program's list listi01 where its EAN is known.
//
// The file is read a batch at a time and checked before anything is deleted; the change is one
// transaction. A line takes only what it finds itself: a line whose article is not in listi01 keeps the
// record's own description, unit and pack, and no list fields of an earlier line.
#include "import/import.h"
#include "promotions/promozioni.h"

#include <QSqlDatabase>
#include <QString>

namespace promozioni {

// The grid promotion file in the data folder.
inline const QString kGriglia = QStringLiteral("promogriglia.txt");
// Description of the headers it writes.
inline const QString kDescrizioneGriglia = QStringLiteral("SOC.VADU.BEXT ");

// Lines of 206 characters.
const imports::Layout& layoutGriglia();

// The grid's query after this import: type "G" headers only.
QString queryGriglia();

// Lines of another type are skipped (counted in the report); a line whose cost or public price is not
// a number, or whose pack is past its field, is rejected. A file with lines and not one readable line of
// type "G" (damaged, cut short, split) is refused before anything is deleted. accettate: lines written;
// testate: headers written.
Result importaGriglia(QSqlDatabase db, const QString& dataFolder, const progress::Callback& progress = {});

}  // namespace promozioni
