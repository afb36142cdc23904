#pragma once
// The terminal pipeline: one reading half for every terminal model, then a destination chosen by the
// caller. The reading half reads the file under the profile's record rule (the whole file is read and
// checked before the database is touched), passes each record's code through the profile's code rule
// and the one article look-up, and hands each record, found or not, to the destination inside one
// transaction. The destination writes: a new order (with its split by article type), a merge into an
// existing order (the order document's), or an inventory count. The file is deleted only once the change
// is committed.
#include "import/report.h"
#include "orders/orderdocument.h"
#include "platform/progress.h"
#include "terminals/profile.h"

#include <QDate>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace imports {
class ImportRun;
}

namespace terminali {

// One record after the look-up.
struct Elemento {
    Voce voce;
    imports::Resolved risolto;
    bool trovato() const { return risolto.found(); }
};

// What the reading half reads, and how.
struct Fonte {
    QString file;                       // logical path of the terminal file
    const RegolaRecord* regola = nullptr;
    RegolaCodice codice;
    bool saltaQuantitaZero = false;
    Avanzamento avanzamento = Avanzamento::Proporzionale;
    std::function<QString(const Voce& v)> descrizioneNonTrovato;
    QString registro;                   // the not-found log written once the change is committed (empty: none)
    QStringList cancella;               // deleted once the change is committed
    // The database the run is on (logical path; empty: percorso_dao's), and another database file whose
    // tables the look-ups find by name, attached to that connection for the run (empty: none). An
    // inventory count writes datinv.db and finds its articles in dati.db, all in one transaction.
    QString archivio;
    QString consultato;
    // Records left out for their quantity 0 do not move the bar: positions count the records taken.
    bool avanzaSoloPresi = false;
    // Records that end before their quantity begins are refused and named; without it they read as
    // filled with blanks. A record that ends inside its quantity (RegolaRecord::quantita; one written with
    // blanks after its digits may have lost them), and each piece of a line that a lone CR split, are
    // refused either way.
    bool campiInteri = false;
    // A file of more records than this is refused before any is looked up (0: no limit).
    qint64 massimoRecord = 0;
};

// What an import did. The report is its one success or failure state. An import that writes no line (no
// order line, no count row: every record refused, left out or not found, or none in the file) changes
// nothing and deletes nothing: it fails, saying why, with the records not found still gathered.
struct Esito {
    imports::ImportReport report;    // counts, error, stop, warnings (a file that could not be deleted)
    QList<orders::OrderKey> ordini;  // the orders written: the new one, then those of the split
    int righeUltimo = 0;             // line number of the last line written (riga_ord)
    int righeNuove = 0;              // lines added to an existing order
    int righeAggiornate = 0;         // lines of an existing order that took quantities
    QList<NonTrovato> nonTrovati;    // records whose article was not found, in file order
    bool cancellazioneFallita = false;
    bool nienteAcquisito = false;    // the failure is that the file gave no line
    bool ok() const { return !report.failed(); }
};

// Where the records go. Each call runs inside the import's transaction; returning false stops the
// import (after ImportRun::fail with the reason), and everything is rolled back.
class Destinazione {
public:
    virtual ~Destinazione() = default;
    // Before the first record (a header, the order's lines).
    virtual bool apri(imports::ImportRun& run, Esito& e) = 0;
    // One record, found or not, in file order.
    virtual bool accogli(imports::ImportRun& run, const Elemento& el, Esito& e) = 0;
    // After the last record.
    virtual bool chiudi(imports::ImportRun& run, Esito& e) = 0;
};

// The reading half with a destination. The database written to is the source's archivio (percorso_dao's
// unless it names another).
Esito importa(const Fonte& f, Destinazione& d, const progress::Callback& progresso = {});

// A request of an order import.
struct Richiesta {
    int32_t anno = 0;
    QDate data;          // the order date typed
    int regola = 0;      // which of the profile's record rules (PDT 3100: 0 "Tipo Quem", 1 "Tipo Vosk")
    QString file;        // logical path of the terminal file
    int32_t numero = 0;  // a given order number, refused when taken; 0: the first free number when written
};

// The new order of "Crea nuovo Ordine" (header from the outlet's settings, lines by the profile's
// choices, the split by article type).
class NuovoOrdine : public Destinazione {
public:
    NuovoOrdine(const Profilo& p, const Richiesta& r);
    bool apri(imports::ImportRun& run, Esito& e) override;
    bool accogli(imports::ImportRun& run, const Elemento& el, Esito& e) override;
    bool chiudi(imports::ImportRun& run, Esito& e) override;

private:
    const Profilo& p_;
    Richiesta r_;
    // Lines by their destination: the new order, then article types 2 and 3 when the profile splits. The
    // new order's own lines are written as they come (righe_[0] stays empty); the others wait for their
    // orders' numbers.
    QList<orders::OrderLine> righe_[3];
    std::unique_ptr<orders::LineWriter> scrivo_;
    qsizetype righePrime_ = 0;
    QDate dataRiga_;
    PrezzoRiga prezzo_;
};

// The records merged into an existing open order (the order document's merge by EAN): a record joins only a
// line of its own article and EAN, and a record not found only the line of its own code not found.
class AggiuntaOrdine : public Destinazione {
public:
    AggiuntaOrdine(const Profilo& p, const orders::OrderKey& ordine, const QDate& data, RigaNonTrovato riga);
    ~AggiuntaOrdine() override;
    // Lines without an EAN stay lines of their own (orders::OrderMerge::keepBlankKeysApart).
    void senzaEanApart() { senzaEan_ = true; }
    // The file and the column of the records' quantity (0: none fixed), to name a record the merge refuses.
    void nomina(const QString& file, int colonnaQuantita) {
        file_ = file;
        colonnaQuantita_ = colonnaQuantita;
    }
    bool apri(imports::ImportRun& run, Esito& e) override;
    bool accogli(imports::ImportRun& run, const Elemento& el, Esito& e) override;
    bool chiudi(imports::ImportRun& run, Esito& e) override;

private:
    const Profilo& p_;
    orders::OrderKey ordine_;
    QDate data_;
    RigaNonTrovato riga_;
    std::unique_ptr<orders::OrderMerge> unione_;
    bool senzaEan_ = false;
    PrezzoRiga prezzo_;
    QString file_;
    int colonnaQuantita_ = 0;
};

// The line an order gets for a record, under the profile's choices: the article's line, or the line of a
// record not found (none when the profile writes none).
// dataRiga is the line's bdator, dataOrdine the order date the profile's price hook prices at; prezzo is
// the hook the import made (prezziDi), the profile's prezzo when empty.
std::optional<orders::OrderLine> rigaOrdine(const Profilo& p, QSqlDatabase db, const Elemento& el, const QDate& dataRiga,
                                            const QDate& dataOrdine, RigaNonTrovato nonTrovato,
                                            const PrezzoRiga& prezzo = {});
// The price hook of one import on its connection: the profile's prezzi made for it, else its prezzo.
PrezzoRiga prezziDi(const Profilo& p, QSqlDatabase db);

// "Crea nuovo Ordine" under the profile.
Esito creaOrdine(const Profilo& p, const Richiesta& r, const progress::Callback& progresso = {});
// "Aggiunge a Ordine" under the profile's append (the common one when the profile has none).
Esito aggiungoOrdine(const Profilo& p, const orders::OrderKey& ordine, const Richiesta& r,
                     const progress::Callback& progresso = {});

}  // namespace terminali
