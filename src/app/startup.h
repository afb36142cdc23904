#pragma once
// What the main window's load routine does that needs no window: the folder pointer file, the program
// paths, the database with its upgrade, and the outlet's settings read into the program-wide variables.
#include <QString>
#include <QStringList>
#include <QVariant>

namespace startup {

inline const QString versione = QStringLiteral("V.3.2.0 del 30/06/2016");

// The data folder named by the lines of the folder pointer file: the last line decides, an empty line
// gives the default "\sorvel\", any other line "\" & trimmed line & "\".
QString cartellaDaRighe(const QStringList& righe);

// Reads drive & "\windows\sorvel.txt" (creating it with the line "sorvel" when missing) and returns the
// data folder. On failure returns the default and fills error.
QString leggoPuntatore(const QString& unita, QString* error);

// Sets every path variable from unita_disco and cartella_dati.
void costruiscoPercorsi();

// Makes sure the data folder and the database exist (a missing database is created with every table,
// an older one brought up to date), then runs the upgrade; the inventory database is made the same
// way. Returns an Italian message on failure, empty on success. Conditions the start goes on with
// (a database that cannot be saved to, an inventory database that cannot be used) are added to
// avvisi, each a message for the user.
QString preparoDatabase(QStringList* avvisi = nullptr);

// True when nothing can be written to the database file at the logical path (the file or its folder
// is read-only).
bool soloLettura(const QString& percorso);

// The outlet's settings as the main window reads them from the clienti row.
struct Impostazioni {
    bool trovato = false;
    QString codfat;       // as stored, for the code box
    QString dsccliente;   // for the name box
    QString errore;       // the table could not be read (a damaged file): the message for the user
};

// Reads the clienti row with codcliente 1 into the settings variables (cod_cliente and cod_sede are set
// first). A field left empty (Null) takes the default of its setting. A table that cannot be read is
// not taken for one without the row: errore says so.
Impostazioni leggoCliente();


// Reads the outlet's own delivery-site row (codsede = cod_sede) into desc_sede, or resets cod_sede when
// there is none. A table that cannot be read is not taken for one without the row: the message for the
// user comes back (empty when the row was read or is missing).
QString leggoSede();

// True when the distributor chooses the second logo.
bool logoAlternativo(const QString& distributore);

}  // namespace startup
