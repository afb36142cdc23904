#pragma once
// How the spreadsheet imports take a cell of a workbook row: a cell that holds a number is that number,
// never what its shown text makes of it; a text is read as the Italian regional settings write a number
// ("2,5", "1.234,50"), else by its leading number ("12 pz" is 12).
#include "import/records.h"

#include <QString>

namespace fogli {

// True when the cell holds nothing: no value, or an empty text.
bool vuota(const imports::Record& r, imports::Col c);

// The cell as a number: a number as it is; a text as a regional number, else its leading number (no
// number gives 0).
double numero(const imports::Record& r, imports::Col c);

// The cell as a number when it is one: a number, or a text that is a regional number as a whole. ok tells
// which; 0 when not.
double numeroCompleto(const imports::Record& r, imports::Col c, bool* ok);

// The cell's value as text, as the old runtime turned a value into text: a number in full with no number
// format ("8001234567890", "12,5"), a text as it is.
QString testoValore(const imports::Record& r, imports::Col c);

}  // namespace fogli
