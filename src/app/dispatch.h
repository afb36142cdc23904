#pragma once
// The "Acquisizione" button's choice of the terminal import: which window fits the outlet's terminal
// type, and which file must be there before it opens.
#include <QString>

namespace dispatch {

struct Scelta {
    bool trovata = false;   // a row of the table fits the terminal type
    QString finestra;       // the import window to show
    QString file;           // the file or pattern tested (logical path)
    QString messaggio;      // what to show when the file is missing
};

// The row for tipo_terminale (using unita_disco, cartella_dati, codice_fat, riferi_variante and the
// "honey/dispositivo" setting). For "ECO486" it also sets file_meteor.
Scelta scegli();

// Message texts when the file is missing.
QString messaggioA();
QString messaggioD(const QString& file);
QString messaggioE(const QString& file);

}  // namespace dispatch
