#pragma once
// The rows an import refused, as its window's message names them. A message box holds so many lines
// before it runs past the screen: when a report refused more rows than a message shows, every row it
// kept goes to a text file of the data folder, which the message names, so that the user can read them
// all beside the file they came from, after the message and its window are gone.
#include "import/report.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace scartate {

// "c:\sorvel\scartate.txt": the rows refused by the last import whose message could not show them all.
QString percorso();

// When the report refused more rows than a message shows (ImportReport::kShown): writes every row it
// kept to percorso(), in UTF-8 with LF line ends, in place of what the file held, and gives the line the
// message adds to name it, or to say why it could not be written. Otherwise "" and nothing is written.
QString elenco(const imports::ImportReport& r);

// The same for the imports of one command, each told in its own message (a null one has no message):
// when any of them refused more rows than its message shows, percorso() lists the rows of every one
// that refused any, one after another in the order given, each under the names of the files its rows
// came from. The line each message adds, in the order of the reports ("" for a message that shows all
// its rows).
QStringList elenco(const QList<const imports::ImportReport*>& reports);

// The report as a message: its outcome and counts, the first rows it refused, how many more, the file
// that lists them all (elenco), the warnings. With `nota`, the line elenco gave it among others.
QString testo(const imports::ImportReport& r);
QString testo(const imports::ImportReport& r, const QString& nota);

// The refused rows alone, for a message that says its own outcome: the first ones, how many more, the
// file that lists them all (elenco).
QString righe(const imports::ImportReport& r);

// A window's own message with the rows the report refused on the lines after it: the counts, then the
// rows as righe gives them; the message alone when the report refused none. With `nota`, the line elenco
// gave it among others.
QString messaggio(const QString& proprio, const imports::ImportReport& r);
QString messaggio(const QString& proprio, const imports::ImportReport& r, const QString& nota);

// For a message that names the first refused row itself (a terminal file that gave no line): the rows
// it leaves out, as righe gives them on the lines after it; "" when there was only the one.
QString oltreLaPrima(const imports::ImportReport& r);

// A failed import's message: its own words, then the rows it refused, as messaggio gives them; when its
// words name the first of them (primaNominata: a terminal file that gave no line), the others after them,
// as oltreLaPrima gives them.
QString nonRiuscita(const QString& proprio, const imports::ImportReport& r, bool primaNominata);

}  // namespace scartate
