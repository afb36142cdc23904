#pragma once
// The METEOR article file "c:\meteor\articoli.dat": one 57-character line per EAN code of every article
// the outlet manages, which the METEOR terminals load.
#include "platform/progress.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace meteor {

// The file, always on drive c: whatever the program's drive.
QString percorsoArticoli();

// One record: EAN (13, left-aligned), description (30), pack (3), "00000", article code (6).
QString record(const QString& ean, const QString& descrizione, const QVariant& imballo, const QVariant& codice);
// The pack columns: the pack rounded to a whole number, zero-filled to three digits; a pack of 1,000 or
// more does not fit and is written as "999", a negative or empty one as "000".
QString colonnaImballo(const QVariant& imballo);

struct Esito {
    bool ok = false;
    int totale = 0;       // records to write
    int scritti = 0;      // records written
    QString messaggio;    // Italian text when ok is false
};

// The records of the managed articles: one per codean row, in EAN order, whose article is managed ("M").
QStringList recordDaArchivio(QSqlDatabase db, QString* errore = nullptr);
// The record of one line of the older article text (EAN in columns 2-14 with leading blanks made zeros,
// description in columns 18-31).
QString recordDaTesto(const QString& riga);
// The records of every line of an article text file (real path); false with the Italian message when the
// file cannot be read, or when a CR cut one of its records (the message names each piece).
bool leggoTesto(const QString& realPath, QStringList& records, QString* errore);

// Writes the lines as the article file: a temporary name renamed when whole, so the terminal's loader
// never sees half a file. Progress (records prepared of the records in all) is reported while the lines
// are prepared; a stop asked meanwhile writes nothing and leaves the file there was as it was.
Esito scrivo(const QStringList& records, const progress::Callback& progress = {});

}  // namespace meteor
