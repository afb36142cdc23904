#pragma once
// How the spreadsheet imports take a cell of a workbook row: a cell that holds a number is that number,
// never what its shown text makes of it; a text is read as the Italian regional settings write a number
// ("2,5", "1.234,50"), else by its leading number ("12 pz" is 12).
//
// A cell's number is stored only when it fits the field it goes to: numeroEntro() and codiceDi() read it
// once and say what is wrong with a cell that holds no finite number, or one past its field ("1e9999", a
// pack of 1e300), so that the row is refused and named rather than written.
#include "import/records.h"

#include <QString>
#include <limits>

namespace fogli {

// True when the cell holds nothing: no value, or an empty text.
bool vuota(const imports::Record& r, imports::Col c);

// The cell as a number: a number as it is; a text as a regional number, else its leading number (no
// number gives 0).
double numero(const imports::Record& r, imports::Col c);

// The cell as a number when it is one: a number, or a text that is a regional number as a whole. ok tells
// which; 0 when not.
double numeroCompleto(const imports::Record& r, imports::Col c, bool* ok);

// How a cell is read as a number: by its leading number, as numero() (no number gives 0); by its leading
// number, refusing a text that begins with none (a word: "ventidue", "IVA 22"); or only when it is a number
// as a whole, as numeroCompleto() (anything else is refused: a word, a date, an error).
enum class Lettura { Iniziale, NumeroIniziale, Intera };

// Any finite number: for a field whose text the import cuts itself (the VAT's two characters).
inline constexpr double kQualsiasi = std::numeric_limits<double>::max();

// The cell as a number no larger in size than massimo. problem says why it is not one: no finite number or
// past the field ("\"1e9999\" è fuori dai limiti del campo"), or no number where the reading asks for one
// ("\"dodici\" non è un numero"); the value is then 0.
imports::Got<double> numeroEntro(const imports::Record& r, imports::Col c, double massimo,
                                 Lettura lettura = Lettura::Iniziale);

// The cell as an article code (codart, a 32-bit whole number): numero() rounded half to even, refused when
// it is past the field.
imports::Got<qint64> codiceDi(const imports::Record& r, imports::Col c);

// The cell's value as text, as the old runtime turned a value into text: a number in full with no number
// format ("8001234567890", "12,5"), a text as it is.
QString testoValore(const imports::Record& r, imports::Col c);

}  // namespace fogli
