#pragma once
// The monthly inventory count: a terminal's count file read by the one terminal pipeline
// (terminals/pipeline.h) and written as Inventario rows of datinv.db, priced from the articles the count
// finds. The windows Trxinvent (Telxon), Trxinvmet (METEOR), Trxinvme2 (EACQ) and acqinvkre (priced from
// the other program's articles, inventory/calvenzio.h) differ only in the choices of a Variante.
#include "app/modulo1.h"
#include "platform/progress.h"
#include "terminals/pipeline.h"
#include "terminals/profile.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace database {
class Statement;
}

namespace inventario {

// The description of a count line whose article is not found.
inline constexpr const char* kNonTrovato = "AAA Articolo non Trovato !!!!";
// The message for an empty year or month (OK button, no icon).
inline constexpr const char* kMsgData = " Attenzione !!     Devi Inserire la data dell' Ordine ";
// Rows a month of one count can number (a 16-bit line number).
inline constexpr int kMaxRighe = 32767;

// The year and month of a count as typed.
struct Periodo {
    int anno = 0;
    int mese = 0;
    bool vuoto = false;  // a box is empty: kMsgData
    QString errore;      // a box is not a whole number, or the month not 1 to 12 (Italian); empty when good
    bool ok() const { return !vuoto && errore.isEmpty(); }
};
Periodo periodo(const QString& anno, const QString& mese);

// What is wrong with the figures of a found article, checked before its row is written; none when they
// are good. A problem refuses the record, named in the report with its line and field.
using VerificaArticolo = std::function<std::optional<imports::Problem>(const terminali::Elemento& el)>;

// The rows of one count: one Inventario row for each record taken, in file order. A record whose row
// would carry a figure past its field (the article's, when the count checks them, or an amount past
// what the currency holds) is refused and named instead.
class RigheInventario : public terminali::Destinazione {
public:
    struct Scelte {
        bool articoloDaCodean = false;  // articolo keeps the code codean gave for the key; otherwise 0
        bool numera = false;            // ns numbers the rows after the highest of the year and month
    };
    // file is the count file as the report names it.
    RigheInventario(int anno, int mese, Scelte scelte, QString file = {}, VerificaArticolo verifica = {});
    ~RigheInventario() override;
    bool apri(imports::ImportRun& run, terminali::Esito& e) override;
    bool accogli(imports::ImportRun& run, const terminali::Elemento& el, terminali::Esito& e) override;
    bool chiudi(imports::ImportRun& run, terminali::Esito& e) override;

private:
    int anno_;
    int mese_;
    Scelte scelte_;
    QString file_;
    VerificaArticolo verifica_;
    int ns_ = 0;
    std::unique_ptr<database::Statement> scrivo_;
};

// How one window's count file is read, and what its rows keep.
struct Variante {
    terminali::RegolaRecord regola;
    terminali::RegolaCodice codice;
    bool saltaQuantitaZero = false;
    terminali::Avanzamento avanzamento = terminali::Avanzamento::Proporzionale;
    bool avanzaSoloPresi = false;
    RigheInventario::Scelte scelte;
    // The articles are dati.db's (a count priced from elsewhere brings its own through its code rule).
    bool articoliDati = true;
    // The file read is deleted once its rows are kept.
    bool cancellaFile = false;
    // The figures of each article found checked before its row is written (none: taken as they are).
    VerificaArticolo verifica;
};

// Trxinvent: Telxon records, the code looked up as read, every line stored.
const Variante& telxon();
// Trxinvmet: METEOR records in the count layout, or in the article layout (the outlet 809's dati1.dat);
// lines with quantity 0 are skipped.
const Variante& meteor(bool tracciatoArticolo);
// Trxinvme2: EACQ records, the code zero-filled, the article code kept; lines with quantity 0 skipped
// and the bar moved by the lines taken only.
const Variante& eacq();

// The count file into the year and month, in one transaction on datinv.db (made afresh, empty, when it is
// missing), its articles looked up in dati.db. The report says what was written, or why nothing was.
terminali::Esito importa(const Variante& v, const QString& file, int anno, int mese, const progress::Callback& progresso = {});

// The Telxon count file of the outlet: prefisso_invent & "00" & the outlet code as stored & ".DAT".
QString fileTelxon(const RecDatiazi& r);
// The outlet whose METEOR counts are dati1.dat files in the article layout.
bool tracciatoArticolo();
// The METEOR count file: unita_disco & "\meteor\inve1.dat", or "\meteor\dati1.dat" for that outlet.
QString fileMeteor();
// The message for a count file that is not there.
QString messaggioManca(const QString& file);

}  // namespace inventario
