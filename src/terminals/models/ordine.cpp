/*
 * Builds the shared order profile the terminal windows start from, and file paths below the
 * program's drive whose drive is read from the settings each time the path is asked for.
 */
#include "app/modulo1.h"
#include "terminals/models/models.h"

namespace terminali {

// The path is kept by pointer, so its text must outlive the returned function, as a string literal
// does.
std::function<QString()> sottoUnita(const char* percorso) {
    return [percorso] { return M().unita_disco + QString::fromLatin1(percorso); };
}

Profilo ordineZornia(const QString& titolo, const QString& etichetta, std::function<QString()> file, RegolaRecord regola,
                     RegolaCodice codice) {
    Profilo p;
    p.titolo = titolo;
    p.etichetta = etichetta;
    p.file = std::move(file);
    // A single rule at index 0; a caller may append more and pick one by index, as the dati1
    // window does.
    p.regole = {std::move(regola)};
    p.codice = std::move(codice);
    p.dataRiga = DataRiga::DataOrdine;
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
