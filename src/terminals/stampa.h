#pragma once
// The printed list of the records a terminal import could not place: one line each with the quantity,
// the text in front of the code and the code's barcode, as the profile's not-found choices say.
#include "terminals/profile.h"

#include <QList>

namespace printer {
class Printer;
}

namespace terminali {

// Prints the records not found on the printer, as the profile's choices and the outlet's (stampa_non_trov)
// say; the print job is left open. Returns how many were printed.
int stampoNonTrovati(printer::Printer& stampante, const NonTrovati& scelte, const QList<NonTrovato>& nonTrovati,
                     int stampaNonTrov);

// Whether the print job is ended after the import, under the profile's choices and the outlet's.
bool chiudoStampa(const NonTrovati& scelte, int stampaNonTrov);

// What the user is told of the records left out of the order without a print, when the profile says so;
// empty when there is nothing to tell.
QString avvisoScartati(const NonTrovati& scelte, const QList<NonTrovato>& nonTrovati, int stampaNonTrov);

}  // namespace terminali
