#pragma once
// The two PDF prints of an order on the transmission form: the order print (codes, descriptions,
// packages, unit, note, total and the form's two note lines) and the delivery list for the receiving
// firm (descriptions, packages, unit and note only). Both draw on a page printer scaled to 520 x 680.
#include "platform/database.h"
#include "platform/printer.h"
#include "transmission/trasmissione.h"

#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <functional>

namespace trasmissione {

// The address block of the heading: the outlet's, each part replaced by the delivery site's when the
// site gives one, and the customer code the heading shows.
struct Indirizzo {
    QString indirizzo, cap, citta, provincia;
    bool trovato = false;       // the outlet's row was there
    QString distri;             // the outlet's agent code (when found)
    bool sedeTrovata = false;
    QVariant codfatSede;        // the site's customer code (Null when none)
};

// Reads the outlet row (codcliente 1) and the delivery site's row (codcliente 1, codsede).
Indirizzo leggoIndirizzo(QSqlDatabase db, int32_t codSede);

// What the heading and the footers show; the form fills it from its boxes and the program-wide values.
struct DatiStampa {
    int32_t anno = 0, numero = 0;
    QString dataw, datcow, tipoordinew, data1w, data2w, totordw, rigaw, riga2w;
    QString tipoOrd;         // tipo_ord
    int32_t codSede = 0;
    QString descSede, descCliente;
    int32_t codiceCliente = 0;  // the code the heading shows: the site's own when it has one
    QString distributore;
    Indirizzo indirizzo;
};

// Number of pages for n lines: 26 on the first page, 30 on each further page.
int pagine(int righe);

// The type label of the heading for tipo_ord ("O", "1", "2", "3"); empty for any other.
QString etichettaTipo(const QString& tipoOrd);

// The label of a unit code from unita; a code it lacks is added (with the fixed label of the five known
// codes, or the code itself), so the next print finds it.
QString etichettaUnita(QSqlDatabase db, const QString& codice, bool aggiungi);
// The same on an open unita table with its index "codice" chosen.
QString etichettaUnita(Recordset& unita, const QString& codice, bool aggiungi);

// Called after every printed line, so the windows stay responsive during a long print.
using DopoRiga = std::function<void()>;

// The order print of the current order. Returns the number of lines printed; the document is ended
// (endDoc) when there was at least one line.
int stampoOrdine(printer::Printer& p, QSqlDatabase db, const DatiStampa& d, const Log& log, const DopoRiga& dopo = {});

// The delivery list for the receiving firm. Prints nothing for an order without lines.
int stampoConsegna(printer::Printer& p, QSqlDatabase db, const DatiStampa& d, const Log& log, const DopoRiga& dopo = {});

// The fixed texts of the delivery list's heading.
QString rigaAgente();       // 31 characters
QString rigaDitta();        // "ZORNIA SNC" in 31 characters
QString rigaViaDitta();     // 14 characters
QString rigaCittaDitta();   // 21 characters

}  // namespace trasmissione
