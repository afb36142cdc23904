#pragma once
// The rows an import refused, as its window's message names them. A message box holds so many lines
// before it runs past the screen: when a report refused more rows than a message shows, every row it
// kept goes to a text file of the data folder, which the message names, so that the user can read them
// all beside the file they came from, after the message and its window are gone.
#include "import/report.h"

#include <QString>

namespace scartate {

// "c:\sorvel\scartate.txt": the rows refused by the last import whose message could not show them all.
QString percorso();

// When the report refused more rows than a message shows (ImportReport::kShown): writes every row it
// kept to percorso(), in UTF-8 with LF line ends, in place of what the file held, and gives the line the
// message adds to name it, or to say why it could not be written. Otherwise "" and nothing is written.
QString elenco(const imports::ImportReport& r);

// The report as a message: its outcome and counts, the first rows it refused, how many more, the file
// that lists them all (elenco), the warnings.
QString testo(const imports::ImportReport& r);

// The refused rows alone, for a message that says its own outcome: the first ones, how many more, the
// file that lists them all (elenco).
QString righe(const imports::ImportReport& r);

// For a message that names the first refused row itself (a terminal file that gave no line): the rows
// it leaves out, as righe gives them on the lines after it; "" when there was only the one.
QString oltreLaPrima(const imports::ImportReport& r);

}  // namespace scartate
