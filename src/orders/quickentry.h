#pragma once
// Quick line entry: a code typed or scanned (article number, EAN, or an in-store barcode carrying the
// article number), a quantity and a unit become one line of the order open in the editor, written at
// once. The windows Ord01 and Ord01b are the event layer over this.
#include "import/articles.h"
#include "orders/orderdocument.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace orders::quick {

// "Codice/Ean": in-store barcodes and EANs; "Nr.Riga": the number typed is the article number.
enum class Mode { CodiceEan, NrRiga };
// The mode as its option and the window's "Stato" name it.
QString modeName(Mode mode);

// What a code stands for.
struct Code {
    qint64 codart = 0;    // the article number (0 when an EAN key was not found)
    QString eanKey;       // the 13-character key sought in codean; empty when the code carries the number
    bool eanMissing = false;  // an EAN key that codean does not hold
    bool handedOver = false;  // the code as handed over with a line: that line's own article (codeFor())
};

// The code box under the mode: "Codice/Ean" takes the typed-code rule of the import machinery
// (imports::codes::typedCode: in-store barcodes and EANs, the EAN looked up in codean); "Nr.Riga" takes
// the number as the article number.
Code codeOf(imports::ArticleLookup& lookup, const QString& text, Mode mode);
// A click in the quantity box, whatever the mode (imports::codes::typedCodeOnClick): a short code is the
// article number.
Code codeOfQuantityClick(imports::ArticleLookup& lookup, const QString& text);

// The quantity typed: its leading number (a full stop as decimal mark), rounded half to even; nullopt
// when it does not fit a 32-bit number. A line takes at most kQuantitaMassima of it (writeLine()).
std::optional<qint32> quantityOf(const QString& text);

// What the window's boxes get when the editor hands a line over to be written again: each box what the
// line holds, in the form the window reads back as that, so the line written again from boxes left as
// they came is the line as it was.
struct HandedLine {
    // The line's EAN in "Codice/Ean" mode when that finds the line's article; else, when the article
    // exists, its number in "Nr.Riga" mode (a line without an EAN, "0000000000000"; an EAN that codean
    // does not hold, or that reads as an in-store barcode or names another article). Else the EAN, or the
    // number when the line holds no EAN (empty or Null); its write then says the article is missing.
    QString code;
    Mode mode = Mode::CodiceEan;
    // The quantity the line holds, as val() reads it back (conv::valText: "1200", not the grid's "1.200").
    QString quantity;
    QString unit, description, note;
};
HandedLine handedLine(imports::ArticleLookup& lookup, const OrderLine& line);

// How the code box is read: at a write or an Enter in it, or at a click in the quantity box.
enum class Reading { Box, QuantityClick };
// What the code box names while a line handed over from the editor is in the window (handed: that line
// as stored; null when none is). The code as it was handed over (handedLine()) names the line's own article
// in either mode, whatever it finds today: the line's EAN may have gone to another article since, its
// number read as an EAN may name another, or the line's article left the master, and then it names none
// (its number, which the article look-up does not find). Any other code is read as codeOf() or
// codeOfQuantityClick() reads it, in the mode chosen.
Code codeFor(imports::ArticleLookup& lookup, const QString& text, Mode mode, const OrderLine* handed,
             Reading reading = Reading::Box);

// What the boxes show after a look-up (Enter in the code box, a click in the quantity box, a scan) or a
// hand-over: the code box's text as it was read, and what it was read as. The article shown is code.codart.
struct Shown {
    QString text;
    Code code;
};

// The boxes of the window at a write.
struct Entry {
    QString code;
    QString quantity;
    QString unit;
    QString note;
    Mode mode = Mode::CodiceEan;
    // What the boxes show (a look-up or a hand-over filled them); none when they show no article. The code
    // box still holding the text looked up writes the article shown, whatever the mode: the two readings
    // of a short code (the click's and the mode's) would otherwise name two articles. A code changed since,
    // that names another article, is not written: the user sees one article and would get another.
    std::optional<Shown> shown = std::nullopt;
};

enum class Outcome {
    Written,
    NothingToDo,      // empty code box: nothing happens, no message
    NoUnit,
    EanMissing,
    ZeroQuantity,
    QuantityTooLarge,  // more than a line's quantity holds, either way
    ArticleMissing,
    OtherArticle,     // the code names an article other than the one the boxes show
    Failed,           // the database refused the write (message holds why)
};

struct Result {
    Outcome outcome = Outcome::NothingToDo;
    QString message;   // the text to show (empty for Written and NothingToDo)
    int bns = 0;       // the line written
    bool rewritten = false;
};

inline const QString kArticleMissing = QStringLiteral("ATTENZIONE !!!! Articolo inesistente ...");
inline const QString kNoUnit = QStringLiteral("ATTENZIONE !!!! Unità di misura non valida ...");
inline const QString kZeroQuantity = QStringLiteral("ATTENZIONE !!!! Il Numero Colli è zero ...");
// %1: the code as typed, %2: the mode it was read in, %3 %4: the article it names, %5 %6: the article shown.
inline const QString kOtherArticle = QStringLiteral(
    "ATTENZIONE !!!! Il codice \"%1\" letto in modalità %2 indica l'articolo %3 %4, non l'articolo mostrato %5 %6: "
    "la riga non è stata scritta. Premere Invio sul codice per cercare l'articolo ...");
// %1: the quantity as typed.
inline const QString kQuantityTooLarge = QStringLiteral("ATTENZIONE !!!! Il Numero Colli \"%1\" supera il massimo di 9.999.999 ...");

// Writes one line to the order. rewrite names the line handed over from the editor's grid: when the
// order still has it, it is rewritten (its other fields kept); otherwise, and for every other write,
// the line is new and numbered one above the highest number the order holds at that moment, so no
// line is ever overwritten by another. Checks run in the window's order: unit, EAN, quantity (none, or
// past kQuantitaMassima either way), article. A code that names an existing article other than the one
// the boxes show (Entry::shown) is refused after the EAN, before the quantity: the code changed since the
// look-up, and the boxes' description, unit and quantity belong to another article.
// A rewrite reads the code box by codeFor(): left as it was handed over, it names the line's own article,
// and when that article is gone the line is not written (ArticleMissing, before any other check, whatever
// the quantity and unit boxes hold). A rewrite whose quantity box reads
// the very quantity the line holds writes that quantity as it is: a line of 1.5 packages stays 1.5, where a
// quantity typed anew is rounded to whole packages. Likewise an empty note box leaves a line without a note
// as it was. A rewrite whose code, quantity and unit read what the line holds changes at most its note:
// its quantity, pieces, price, amount, date and EAN stay as stored, however another window priced it.
Result writeLine(QSqlDatabase db, const OrderKey& key, const Entry& entry, int rewrite = 0);

// The line as written from an article, a quantity and a unit: price the offer price when above 0
// (else the list price); a "CT" line priced per package (total quantity x pack x price, pieces quantity x
// pack), any other unit per piece (total quantity x price, pieces the quantity), so the line holds the
// pieces its total prices; the line's EAN is the article's own (its first codean EAN when it has none).
OrderLine lineFor(imports::ArticleLookup& lookup, const imports::Article& article, double quantity, const QString& unit,
                  const QString& note);

// The first line of the editor's 19-line page that shows line bns.
int pageStart(int bns);

}  // namespace orders::quick
