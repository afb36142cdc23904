#pragma once
// The terminals' own download programs: which one belongs to the outlet's terminal type, and starting it.
#include <QString>

namespace launcher {

// The logical path of the download program for a terminal type (the ten characters of tipo_terminale,
// compared by prefix and with regard to case), on the drive given; empty when the type has none.
QString programmaScarico(const QString& tipoTerminale, const QString& unitaDisco);

struct Avvio {
    bool avviato = false;     // a program was started
    QString programma;        // the logical path tried (empty: the type has no download program)
    QString errore;           // Italian text when the program could not be started
};

// Starts the download program of the type, detached and without waiting for it.
Avvio avvioScarico(const QString& tipoTerminale, const QString& unitaDisco);
// Starts a download program given by its logical path, detached and without waiting for it.
Avvio avvio(const QString& programma);

}  // namespace launcher
