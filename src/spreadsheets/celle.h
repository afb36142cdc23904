#pragma once
// How the spreadsheet imports take a cell of a workbook row: a cell that holds a number is that number,
// never what its shown text makes of it; a text is read as the Italian regional settings write a number
// ("2,5", "1.234,50"), else by its leading number ("12 pz" is 12).
//
// A cell's number is stored only when it fits the field it goes to: numeroEntro() and codiceDi() read it
// once and say what is wrong with a cell that holds no finite number, or one past its field ("1e9999", a
// pack of 1e300), so that the row is refused and named rather than written. A date is no number, whether
// the cell holds one or a text written as one ("25/12/2026"): it is never read as the day it begins with.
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
// which; 0 when not (a date among them).
double numeroCompleto(const imports::Record& r, imports::Col c, bool* ok);

// True when the cell holds a date or a time: a cell of a date kind, or a text whose leading digits go on as
// a date's or a time's do ("25/12/2026", "15-03-2023", "12.03.2026", "8:30").
bool dataOra(const imports::Record& r, imports::Col c);

// How a cell is read as a number: by its leading number, as numero() (no number gives 0); by its leading
// number, refusing a text that begins with none (a word: "ventidue", "IVA 22"); or only when it is a number
// as a whole, as numeroCompleto() (anything else is refused: a word, a date, an error).
enum class Lettura { Iniziale, NumeroIniziale, Intera };

// Any finite number: for a field whose text the import cuts itself (the VAT's two characters).
inline constexpr double kQualsiasi = std::numeric_limits<double>::max();

// The cell as a number no larger in size than massimo. problem says why it is not one: no finite number or
// past the field ("\"1e9999\" è fuori dai limiti del campo"), a date whatever the reading, or no number
// where the reading asks for one ("\"dodici\" non è un numero"); the value is then 0.
imports::Got<double> numeroEntro(const imports::Record& r, imports::Col c, double massimo,
                                 Lettura lettura = Lettura::Iniziale);

// The cell as an article code (codart, a 32-bit whole number); an empty or blank cell is 0. A cell that is
// no whole number of 0 or more is refused and named, never rounded or cut into another article: a word or
// a date ("non è un numero"), a fraction ("non è un numero intero"), a negative number ("non è un codice
// articolo"), one past the field ("è fuori dai limiti del campo").
imports::Got<qint64> codiceDi(const imports::Record& r, imports::Col c);

// Why the cell is no article code, as codiceDi() says of a negative number: for an import that takes no
// row without its code, of a 0 too.
QString nonCodice(const imports::Record& r, imports::Col c);

// The cell as an EAN code: its number written with at least 13 digits, zero-filled, kept to its first 13
// characters; an empty cell is 0. A cell that is no whole number of 0 or more (a word, a date, a fraction,
// a negative number, one of more than 18 digits) is refused and named ("\"8000000000001,5\" non è un
// codice EAN"), never rounded into another EAN.
imports::Got<QString> eanDi(const imports::Record& r, imports::Col c);

// The cell's value as text, as the old runtime turned a value into text: a number in full with no number
// format ("8001234567890", "12,5"), a text as it is.
QString testoValore(const imports::Record& r, imports::Col c);

}  // namespace fogli
