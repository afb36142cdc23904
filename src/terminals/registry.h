#pragma once
// The registry of terminal models: for each terminal type the outlet settings offer, the test that picks
// it from tipo_terminale, the file the "Acquisizione" button looks for before opening anything and the
// message when it is missing, its window and the window's profile. Adding a model is its profile and one
// entry here.
#include "terminals/profile.h"

#include <QList>
#include <QString>
#include <functional>

namespace terminali {

struct Modello {
    QString tipo;  // leading characters of tipo_terminale, compared exactly ("PDT3100")
    std::function<bool(const QString& tipo)> prova;  // a further test on the whole type, when any
    // The window to open, and what the button looks for (logical path or pattern; it may differ from the
    // file the window reads). ECO486 chooses between two windows here.
    std::function<QString()> finestra;
    std::function<QString()> percorso;
    std::function<QString(const QString& percorso)> messaggio;
};

// Every terminal type, in the order the button tries them.
const QList<Modello>& modelli();

// The windows whose profile is built: a model's window, or one that no terminal type opens (its menu
// entry does). The profile is built on first use.
struct Finestra {
    QString nome;
    const Profilo& (*profilo)();
};
const QList<Finestra>& finestre();
// The profile of a window name; nullptr when none is built.
const Profilo* profilo(const QString& finestra);

// The button's choice for tipo_terminale.
struct Scelta {
    bool trovata = false;   // a terminal type fits tipo_terminale
    QString finestra;       // the import window to show
    QString file;           // the file or pattern tested (logical path)
    QString messaggio;      // what to show when the file is missing
};
// Uses unita_disco, cartella_dati, codice_fat, riferi_variante and the "honey/dispositivo" setting; for
// "ECO486" it also sets file_meteor.
Scelta scegli();

// Message texts when the file is missing: "File Dati Terminalino non esiste ...", "File Dati Terminalino
// <file> non esiste ...", "File <file> dati terminalino non esiste ...".
QString messaggioA(const QString& file);
QString messaggioD(const QString& file);
QString messaggioE(const QString& file);

}  // namespace terminali
