#pragma once
// The wholesaler's promotions: the promotion file "promorusel.txt", the assignment file
// "abiprorusel.txt", and the import that rebuilds locte and locmo from the promotions assigned to the
// outlet and puts the offers into the article master.
//
// Both files are read and checked before anything changes; the change is one transaction (nested in
// the caller's, when there is one). The import keeps its counters to itself: the variables of an order
// open in the editor (numero_ord, riga_ord, cod_cliente, ricarico) are never touched.
#include "import/batchreader.h"
#include "import/import.h"
#include "platform/convert.h"

#include <QDate>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <optional>

namespace promozioni {

// One line of the promotion file. Fields past the end of a short line are cut or empty.
struct Record {
    int32_t anno = 0;
    int32_t numero = 0;
    QString data;         // 12-19
    QString codiceTesto;  // 21-29 as read
    int32_t codice = 0;   // the same, as a number
    QString ean;          // 31-43
    QString descrizione;  // 45-74
    QString pezzi;        // 76-79
    QString unita;        // 81-82
    QString iva;          // 84-85
    double costo = 0;     // 102-110 / 1000
    QString inizio;       // 114-121 sell-out start
    QString fine;         // 125-132 sell-out end
    QString tipo;         // 134
    double pubblico = 0;  // 136-144 / 1000
    QString descrizionePromo;  // 152-201
    QString nota;         // 203-217, "." when the line ends before 203
    QString rifatturazione;    // 203-216
    QString descrizioneLunga;  // 219-318
    double reparto = 0;   // 236-238
};

// The layouts of the two files. A promotion line that ends before its public price (column 144) was cut
// short: it is rejected rather than read as a cost of 0.
inline constexpr int kLunghezzaMinima = 144;
const imports::Layout& layoutPromozioni();
const imports::Layout& layoutAssegnazioni();

// The record of a line; a line whose article code, cost or public price is not a number, or whose article
// code is 0 or below (no article has one), gives nullopt and, with a report, a rejected line naming the
// field.
std::optional<Record> record(const imports::Record& r, imports::ImportReport* report = nullptr);
std::optional<Record> parse(const QString& line);

struct Assegnazione {
    int32_t anno = 0;
    int32_t numero = 0;
    std::optional<int64_t> cliente;  // nullopt when not a number
    bool flagS = false;
};
Assegnazione assegnazione(const imports::Record& r);
Assegnazione parseAssegnazione(const QString& line);

// The promotions (year, number) the assignment file gives the outlet of this customer code; with
// regolaFlag a promotion numbered under 30 needs the flag "S". A piece of a record a CR cut gives none: it
// goes to the reader's report as a rejected line.
using Assegnate = QSet<QPair<int32_t, int32_t>>;
Assegnate promozioniAssegnate(imports::RecordReader& reader, int64_t cliente, bool regolaFlag);

// The outlet's customer code at the wholesaler (codfat of its clienti row); 0 when there is no row.
int64_t codiceCedi(QSqlDatabase db);

// True, and the report failed (an input error), when the file had lines but not one readable record.
bool nessunaLeggibile(imports::ImportReport& report, int lette, int illeggibili, const QString& file);

struct Result;

// What the records an import leaves out by its own rule count as when its file is judged: lines of no kind
// the import reads (the grid's and the customer's files, which hold nothing else when they are honest),
// or readable records that are not for this outlet (the promotion articles).
enum class Esclusi { Illeggibili, Leggibili };

// A file of one of the other promotion imports, read a batch at a time and twice: once to check it, with
// nothing changed, and once inside the import's run to write it, so that memory holds a batch and never the
// file. A piece of a record a CR cut is rejected with its line in the file before tiene() reads it; a record
// tiene() refuses is skipped and counted (escluse); one that fails its layout's check is rejected with its
// line in the file (the report lists it); every other is taken.
class LetturaPromozioni {
public:
    using Regola = std::function<bool(const imports::Record&)>;
    LetturaPromozioni(const imports::Layout& layout, Result& res, const QString& file, Regola tiene, Esclusi esclusi);

    // Reads the file (logical path) once, counting into the result. False, and the report failed with an
    // input error, when it cannot be read, or when it has lines and not one record is taken.
    bool controlla(const QString& path);
    // Records the check took: what the second reading writes.
    int prese() const { return prese_; }
    // Reads the file again and gives prendi() each record the check took, in file order; false from prendi()
    // ends the reading with false. False, the run failed, when the file is no longer what the check read.
    bool rileggi(imports::ImportRun& run, const Regola& prendi);

private:
    imports::BatchReader reader_;
    Result& res_;
    QString file_;
    Regola tiene_;
    Esclusi esclusi_;
    int prese_ = 0;
};

// Margin of a promotion line, in percent of the public price over the cost with VAT.
double margine(double costo, QStringView iva, double pubblico);

// File names in the data folder.
inline const QString kPromozioni = QStringLiteral("promorusel.txt");
inline const QString kAssegnazioni = QStringLiteral("abiprorusel.txt");
inline const QString kMancanti = QStringLiteral(
    "ATTENZIONE !!! Le offerte non sono state scaricate.Occorre prima scaricare le offerte dal sito");

// The EAN of a line that has none, and the mark of a line whose EAN an import added to codean.
inline const QString kNessunEan = QStringLiteral("0000000000000");
inline const QString kNuovoEan = QStringLiteral("* NUOVO EAN *");

struct Result {
    // The outcome: an error or a stop changed nothing. An error of kind Input is one the price-list
    // update goes on after: the files are missing (the error is kMancanti) or the promotion file has
    // lines but not one readable record. Records read, rejected (not numbers) and lines written.
    imports::ImportReport report;
    int lette = 0;      // promotion records read
    int accettate = 0;  // lines added to locmo
    int escluse = 0;    // records not assigned to the outlet
    int testate = 0;
    int nuoviEan = 0;
    int nuoviArticoli = 0;
    int offerte = 0;    // articles given an offer
};

// The promotion list's query over the headers, after this import.
QString queryLista();

// dataFolder: the data folder (logical, ending in "\\"). ricarico: the markup the lines carry (25 when
// it is 0). descFornitore: supplier text written into the lines. Progress goes from 0 to 20000 (on a
// total of totale, the host's bar); false from it stops the import and nothing changes.
Result importa(QSqlDatabase db, const QString& dataFolder, int ricarico, const QString& descFornitore,
               const progress::Callback& progress = {}, qint64 totale = 20100);

}  // namespace promozioni
