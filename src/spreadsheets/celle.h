#pragma once
// How the spreadsheet imports take a cell of a workbook row. A cell is read once, by cella(), into what it
// holds, and every field asks that rather than reading the cell again in a way of its own:
//  - nothing: no value, or a text of blanks alone (" " is an empty cell, as one with nothing in it);
//  - a figure: a cell that holds a number is that number, never what its shown text makes of it; a text
//    that is a number as the Italian regional settings write it ("2,5", "1.234,50", "2.500"), else with a
//    decimal point ("2.5"), is that number. A number no double holds ("1e9999", "inf") is a figure still,
//    and every field refuses it as past its limits;
//  - a date: a cell of a date kind, or a text written as one ("25/12/2026", "12.03.2026", "8:30"), never read
//    as the day it begins with;
//  - a word: anything else, TRUE and FALSE and an error ("#DIV/0!") among them. A word may begin with a
//    figure followed by words ("12 pz", "7,5 EUR"): that figure is read as the whole figures are, so
//    "2.500 pz" is 2500 and "7,5 EUR" 7.5.
//
// The fields then say what they take: a quantity, pack, price or VAT a figure or the figure a word begins
// with (cifraDi()); an article code or an EAN a whole figure (codiceDi(), eanDi()). What a field does not
// take is refused and named, with the text of the cell, so that the row is refused rather than written.
#include "import/records.h"

#include <QString>
#include <limits>

namespace fogli {

// What a cell holds. It looks into the record it was read from: valid while that record is on its row.
class Cella {
public:
    enum class Tipo { Vuota, Cifra, Data, Parola };

    Tipo tipo() const { return tipo_; }
    bool vuota() const { return tipo_ == Tipo::Vuota; }
    bool data() const { return tipo_ == Tipo::Data; }
    // A figure, or a word that begins with one.
    bool haCifra() const { return tipo_ == Tipo::Cifra || (tipo_ == Tipo::Parola && conCifra_); }
    // The figure (that of a word that begins with one); 0 when there is none.
    double cifra() const { return cifra_; }

    // The cell's value as text, as the old runtime turned a value into text: a number in full with no
    // number format ("8001234567890", "12,5"), a text as it is, TRUE as "VERO".
    QString valore() const;
    // The same without the blanks around it: what a refusal quotes.
    QString testo() const { return valore().trimmed(); }

private:
    friend Cella cella(const imports::Record& r, imports::Col c);
    const imports::Record* r_ = nullptr;
    imports::Col c_;
    Tipo tipo_ = Tipo::Vuota;
    double cifra_ = 0;
    bool conCifra_ = false;
};

// The one reading of a cell.
Cella cella(const imports::Record& r, imports::Col c);

// True when the cell holds nothing: no value, an empty text, or blanks alone. What cella() calls empty,
// for a field that takes the cell's text as it is (a description, a unit, a group).
bool vuota(const imports::Record& r, imports::Col c);

// Any finite number: for a field whose text the import cuts itself (the VAT's two characters).
inline constexpr double kQualsiasi = std::numeric_limits<double>::max();

// A quantity, pack, price or VAT: a figure, or the figure a word begins with ("12 pz" is 12), no larger in
// size than massimo; an empty cell is 0 (the field says what an empty cell means to it). problem says why it
// is not one: a word that begins with no figure, TRUE or FALSE, an error, a date ("\"dodici\" non è un
// numero"), or a figure past the field ("\"1e9999\" è fuori dai limiti del campo"); the value is then 0.
imports::Got<double> cifraDi(const Cella& k, double massimo);

// A figure where the field is read leniently (the promotion sheet print): the figure, or the one a word
// begins with; 0 for an empty cell, a word, a date, or a figure no double holds.
double cifraLibera(const Cella& k);

// An article code (codart, a 32-bit whole number); an empty cell is 0. A cell that is no whole number of 0
// or more is refused and named, never rounded or cut into another article: a word, even one that begins
// with a figure, or a date ("non è un numero"), a fraction ("non è un numero intero"), a negative number
// ("non è un codice articolo"), one past the field ("è fuori dai limiti del campo").
imports::Got<qint64> codiceDi(const Cella& k);

// Why the cell is no article code, as codiceDi() says of a negative number: for an import that takes no
// row without its code, of a 0 too.
QString nonCodice(const Cella& k);

// An EAN code: the figure written with at least 13 digits, zero-filled, kept to its first 13 characters;
// an empty cell is 0. A cell that is no whole number of 0 or more (a word, a date, a fraction, a negative
// number, one of more than 18 digits) is refused and named ("\"8000000000001,5\" non è un codice EAN"),
// never rounded into another EAN.
imports::Got<QString> eanDi(const Cella& k);

}  // namespace fogli
