#pragma once
// Article files of the co-operative group: the article variation file (with the Telxon terminal
// file written from it), the group article file and the group EAN file. Each import is one
// transaction; a line whose article code is not a whole number above 0 is skipped and counted.
#include "import/import.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace ricevitori {

struct Result {
    // The outcome: an error or a stop changed nothing; a Telxon file that could not be written after
    // the articles were kept is a warning. Lines read, rejected and written.
    imports::ImportReport report;
    int importate = 0;
    QString ultimoCodice;       // TrxArt: code and description of the last line
    QString ultimaDescrizione;
};

// Progress of the variation import, before each line: done goes from 0 to 20000 on a total of
// kTotale (the bar's range); the status holds the line's code and description (see riga()).
inline constexpr int kTotale = 20100;
QString stato(const QString& codice, const QString& descrizione);
// The code and the description a status of the import holds.
struct Riga {
    QString codice;
    QString descrizione;
};
Riga riga(const QString& stato);

// The three record layouts.
const imports::Layout& layoutVariazioni();
const imports::Layout& layoutArticoli();
const imports::Layout& layoutEan();

// The four Telxon lines of an article variation record: EAN key and data, then (when the code changes)
// code key and data. Each is 47 characters ending in "*".
QStringList righeTelxon(const QString& record, bool nuovoCodice);

// TrxArt: variation file into articolo and codean; the Telxon file is written whole, by safe-save,
// after the import committed. Paths are logical or real.
Result variazioni(QSqlDatabase db, const QString& file, const QString& fileTelxon, const progress::Callback& progress = {});
// TrxArt2: group article file.
Result articoli(QSqlDatabase db, const QString& file);
// TrxArt3: group EAN file. Each line's article, found by its description, takes the EAN as its main EAN;
// the EAN keeps one codean row: added when codean lacks it, its first row given the article when no row
// names one, left as it is when it already finds an article.
Result ean(QSqlDatabase db, const QString& file);

}  // namespace ricevitori
