#pragma once
// The inventory print: the Inventario rows of one year and month in description order, in "courier new",
// 65 row lines a page under a page header and a column header, and the totals of the counted packages,
// the taxable value, the VAT and both together. Prices and amounts print as stored, in euro.
#include "app/modulo1.h"
#include "platform/convert.h"
#include "platform/printer.h"
#include "platform/progress.h"

#include <QString>
#include <QVariant>

namespace inventario {

inline constexpr int kRighePagina = 65;

// One row line: 118 characters while every figure fits its column (a wider figure is never cut: it
// pushes the rest of the line to the right).
QString rigaStampa(const QVariant& articolo, const QString& descrizione, const QString& ean, const QVariant& imballo,
                   const QString& unitam, double quantita, double pezzi, Currency prezzo, Currency importo, const QVariant& iva);
QString intestazioneColonne();
QString intestazionePagina(int mese, int anno, int pagina);

// The totals kept while the rows print.
struct Totali {
    double colli = 0;
    Currency imponibile;
    Currency iva;
    void aggiungo(double quantita, Currency importo, int aliquota);
    // Taxable plus VAT, rounded to the cent.
    Currency generale() const;
};

struct EsitoStampa {
    QString errore;            // the rows could not be read (Italian); nothing was printed
    printer::EndResult fine;   // the document's end: the PDF written, or why not
    int righe = 0;
    bool ok() const { return errore.isEmpty() && fine.ok; }
};

// Prints the count of the year and month from datinv.db for the outlet of the record, and ends the
// document; progress follows the writing of its pages.
EsitoStampa stampoInventario(printer::Printer& p, int anno, int mese, const RecDatiazi& azienda,
                             const progress::Callback& progresso = {});

}  // namespace inventario
