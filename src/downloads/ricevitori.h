#pragma once
// Article files of the co-operative group: the article variation file (with the Telxon terminal
// file written from it), the group article file and the group EAN file. Each import is one
// transaction; a line whose article code is not a number is skipped and counted.
#include "import/import.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace ricevitori {

struct Result {
    bool ok = false;
    QString errore;
    bool salvati = false;       // the articles are kept, even when a later step (the Telxon file) failed
    imports::ImportReport report;
    int importate = 0;
    QString ultimoCodice;       // TrxArt: code and description of the last line
    QString ultimaDescrizione;
};

// Called before each line with its code and description; false stops (nothing changes).
using Avanzamento = std::function<bool(int valore, const QString& codice, const QString& descrizione)>;

// The three record layouts.
const imports::Layout& layoutVariazioni();
const imports::Layout& layoutArticoli();
const imports::Layout& layoutEan();

// The four Telxon lines of an article variation record: EAN key and data, then (when the code changes)
// code key and data. Each is 47 characters ending in "*".
QStringList righeTelxon(const QString& record, bool nuovoCodice);

// TrxArt: variation file into articolo and codean; the Telxon file is written whole, by safe-save,
// after the import committed. Paths are logical or real.
Result variazioni(QSqlDatabase db, const QString& file, const QString& fileTelxon, const Avanzamento& avanzamento = {});
// TrxArt2: group article file.
Result articoli(QSqlDatabase db, const QString& file);
// TrxArt3: group EAN file.
Result ean(QSqlDatabase db, const QString& file);

}  // namespace ricevitori
