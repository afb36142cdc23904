#pragma once
// The terminal import: a terminal file read under its profile becomes a new order (with its split by
// article type), or is added to an existing one as EACQ records. Everything is read and checked before
// the database is touched; the order is written in one transaction, and the file is deleted only once
// it is committed.
#include "platform/progress.h"
#include "import/report.h"
#include "orders/orderdocument.h"
#include "terminals/profile.h"

#include <QDate>
#include <QList>
#include <QString>

namespace terminali {

// A record whose article was not found, with what its print needs.
struct NonTrovato {
    int riga = 0;
    double quantita = 0;
    QString testo;        // the text in front of the code (free-text files)
    QString sorgente;     // the barcode's source: the key as the look-up left it
    QString chiave;       // the key as the code rules made it (shown as text when no barcode is wanted)
    bool codiceArticolo = false;  // the code rules gave an article code that articolo does not hold
};

struct Richiesta {
    int32_t anno = 0;
    QDate data;                 // the order date typed
    int regola = 0;             // which of the profile's record rules (PDT 3100: 0 "Tipo Quem", 1 "Tipo Vosk")
    QString file;               // logical path of the terminal file
};

struct Esito {
    imports::ImportReport report;   // counts, error, warnings (a file that could not be deleted)
    QList<orders::OrderKey> ordini; // the orders made: the new one, then those of the split
    int righeUltimo = 0;            // line number of the last line written (riga_ord)
    QList<NonTrovato> nonTrovati;
    bool cancellazioneFallita = false;
    bool ok() const { return !report.failed(); }
};

// "Crea nuovo Ordine": the new order takes the first free number of the year when it is written.
// The header carries the outlet's settings (desc_cliente, cod_cliente, cod_listino) on the connection
// of percorso_dao.
Esito creaOrdine(const Profilo& p, const Richiesta& r, const progress::Callback& progresso = {});

// "Aggiunge a Ordine": the EACQ records of the file merged by EAN into the lines of an open order.
struct EsitoAggiunta {
    imports::ImportReport report;
    int righeNuove = 0;
    int righeAggiornate = 0;
    bool ok() const { return !report.failed(); }
};
EsitoAggiunta aggiungoOrdine(const orders::OrderKey& ordine, const QDate& data, const QString& file,
                             const progress::Callback& progresso = {});

// The record of the append: code or EAN in columns 1-13, quantity in 36-40, 40 characters.
RegolaRecord regolaEacq();

}  // namespace terminali
