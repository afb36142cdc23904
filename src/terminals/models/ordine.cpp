#include "terminals/models/models.h"

namespace terminali {

Profilo ordineZornia(const QString& titolo, const QString& etichetta) {
    Profilo p;
    p.titolo = titolo;
    p.etichetta = etichetta;
    p.ditta = QStringLiteral("ZORNIA SNC").leftJustified(35, QLatin1Char(' '));
    p.messaggioManca = messaggioTerminalino;
    p.scriveFl1ts = false;
    p.tipoDaArticolo = false;
    p.divisione = false;
    p.messaggioFinale = false;
    p.avanzamento = Avanzamento::PassoCiclico;
    p.cancellazione = Cancellazione::Prosegue;
    return p;
}

}  // namespace terminali
