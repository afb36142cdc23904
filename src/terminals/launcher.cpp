/*
 * Maps a terminal type to its download program through a fixed prefix table and starts that
 * program detached. avvioScarico chains the look-up into avvio, so a type with no entry returns an
 * empty Avvio without trying anything.
 */
#include "terminals/launcher.h"

#include "platform/processes.h"

namespace launcher {

namespace {

struct Riga {
    const char* codice;
    const char* programma;
};

// Tested in this order; no two codes fit the same type, so at most one program starts.
constexpr Riga kTabella[] = {
    {"ECO486", "\\sorvel\\aggo.bat"},
    {"PDT3100", "\\pdt3100\\scarico.bat"},
    {"HYPER", "\\pdt3100\\scaricoHY.bat"},
    {"C8000", "\\cipherlab\\ir_read.exe"},
    {"C8001", "\\cipherlab\\8001\\ir_read.exe"},
    {"PDT630", "\\programmi\\pdtdial\\pdtdial.exe"},
    {"FALCON", "\\KVTerminal\\kvterminal.exe"},
};

}  // namespace

QString programmaScarico(const QString& tipoTerminale, const QString& unitaDisco) {
    for (const Riga& r : kTabella) {
        const QString codice = QString::fromLatin1(r.codice);
        // This is a prefix match that respects case. A padded type "PDT3100   " matches "PDT3100"
        // and gives unitaDisco + "\pdt3100\scarico.bat". The first entry that fits wins.
        if (tipoTerminale.left(codice.size()) == codice)
            return unitaDisco + QString::fromLatin1(r.programma);
    }
    return {};
}

Avvio avvioScarico(const QString& tipoTerminale, const QString& unitaDisco) {
    const QString programma = programmaScarico(tipoTerminale, unitaDisco);
    // An empty path means the type has no program. avviato then stays false with no errore, which
    // tells it apart from a start that failed.
    return programma.isEmpty() ? Avvio{} : avvio(programma);
}

Avvio avvio(const QString& programma) {
    Avvio a;
    a.programma = programma;
    const processes::Started s = processes::startDetached(a.programma);
    a.avviato = s.ok;
    if (!s.ok)
        a.errore = QStringLiteral("ATTENZIONE !!!! Impossibile avviare il programma di scarico del terminalino.\n") + s.error;
    return a;
}

}  // namespace launcher
