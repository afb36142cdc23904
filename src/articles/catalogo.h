#pragma once
// The price-list catalogue: one product sector of the wholesaler's price-list file printed as boxed rows
// under a heading for every group, 450 x 650 units to the page, followed by an index of the groups with
// the page each begins on. The groups are recorded in the table indice as they open.
#include "platform/progress.h"
#include "platform/printer.h"

#include <QSqlDatabase>
#include <QString>

namespace catalogo {

// The file the catalogue reads: drive "c:", the data folder, "lisrusel.txt".
QString fileListino();

// "FOOD SECCHI", "FOOD FRESCHI", "NON FOOD" for the sectors "1", "2", "3".
QString titoloSettore(const QString& settore);

// Empties indice; false with error when it cannot.
bool svuotoIndice(QSqlDatabase db, QString* error = nullptr);

struct Esito {
    bool ok = false;
    QString errore;  // Italian, when ok is false
    int righe = 0;   // article rows printed
    int gruppi = 0;  // groups opened (rows added to indice)
};

// Prints the catalogue of the sector from the price-list file (logical path) on the printer and ends the
// document. Every page header counts up num_pagina; indice receives the groups after those it holds.
// progress(rows printed, lines of the file, "") as the rows print; false from it stops the print (what
// was printed is still ended as a document). A file that cannot be read, or one a record of which a CR
// cut (errore names each piece), prints nothing.
Esito stampa(printer::Printer& p, QSqlDatabase db, const QString& file, const QString& settore,
             const progress::Callback& progress = {});

}  // namespace catalogo
