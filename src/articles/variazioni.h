#pragma once
// The list of new and re-priced articles that the last price-list update left in variazioni: its query
// pieces, the four searches, which rows each of the three prints takes, and the boxed print itself.
#include "platform/progress.h"
#include "platform/printer.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace variazioni {

// The list's columns: Codice, Descrizione, UnitaM, Przvec, Prezzo, Perc, Ean, Fornitore, desgru.
QString sqlCampi();

enum class Ricerca { Descrizione, Codice, Ean, Fornitore };  // ricw, codw, gruw, forw

// A filter and an order; the typed value is bound, never part of the text.
struct Filtro {
    QString sql_filtro;
    QString sql_ordina;
    QVariantList valori;
};

// The list as it opens: no filter, description order.
Filtro iniziale();
// The filter of a search box for the text typed in it: rows from that value onward, in that order.
Filtro ricerca(Ricerca box, const QString& testo);

// The outlet's price-list description (dsclistino of cod_listino); empty when there is none.
QString descrizioneListino(QSqlDatabase db, const QString& codListino);

// Whether a row goes into the print of modo ("+", "-", "N") with the threshold.
bool daStampare(QChar modo, double przvec, double perc, double soglia);

// The threshold typed in its box: its leading number, 0 when it has none.
double soglia(const QString& testo);

// One row of the print.
struct Riga {
    qint64 codice = 0;
    QString descrizione, ean, gruppo, fornitore;
    double przvec = 0, prezzo = 0, perc = 0;
};

// Prints the rows of the list (sql_campi + filter) that modo takes, 37 to a page, each page under its
// header, and ends the document. A list without rows prints nothing. progress(rows read, rows, "") as
// the rows are read.
printer::EndResult stampa(printer::Printer& p, QSqlDatabase db, const Filtro& filtro, QChar modo, double soglia,
                          const progress::Callback& progress = {}, QString* error = nullptr);

}  // namespace variazioni
