#pragma once
// The co-operative's delivery documents: fetched as ZIP archives named after the outlet's code,
// unpacked and joined into "totfatture.txt" in-process, converted into the invoice export lines of the
// other store program, and deleted on the server once the export file is written whole.
#include "common/ftp_exchange.h"
#include "import/import.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace documenti {

// The outlet's customer code as six digits.
QString code6(int32_t codiceFat);

// The invoice record as the conversion reads it (139 characters).
const imports::Layout& layout();
// The export line of one invoice record (a line with "C" in column 1), with its EAN already looked up
// ("" when none). Empty when the record's article code or amount is not a number, or its document number
// (columns 16-20) is blank.
QString rigaExport(const imports::Record& record, const QString& ean);
QString rigaExport(const QString& line, const QString& ean);

inline const QString kTotale = QStringLiteral("totfatture.txt");

// Joins every document file ("ibbe*") of the data folder (real path), in name order, into
// "totfatture.txt", each with its lines as it reads alone (imports::joinable), whatever line ends the others
// have. Returns an error text (also when there is no document file), or "" when done.
QString unisci(const QString& dataFolder);

// Unpacks every archive code6*.zip of the data folder into it. Returns an error text or "".
// Sets *nessuno when there is no archive.
QString estrai(const QString& dataFolder, const QString& code6, bool* nessuno);

struct Conversione {
    // The outcome: an error (the joined file unreadable, no invoice record, no invoice record left to
    // convert, no invoice record with a document number, a number refused for the file's name, EAN codes
    // that could not be read, an unwritable file; an Italian message for the user) wrote no file. Invoice
    // records whose code or amount is not a number or whose document number is blank, and the pieces of a
    // record a CR cut, are its rejected lines, named with an error too.
    imports::ImportReport report;
    QString file;         // logical path of the export file written
    int righe = 0;
};
// The invoice records a conversion left out, as a message for the user: the first ones, how many more,
// then `elenco` (where the user reads them all); "" when none was.
QString scartate(const Conversione& c, const QString& elenco = QString());
// Converts "totfatture.txt" of the data folder (real path) into the export file
// unita & "\programmi\calve\F" & document number & ".txt", written whole: the number of the first
// invoice record that has one, each line keeping its own record's number.
Conversione converti(QSqlDatabase db, const QString& dataFolder, const QString& unita);

struct Scarico {
    ftpx::Outcome outcome;
    QStringList scaricati;  // names fetched in this run
};
// Deletes the outlet's old archives, document files and "totfatture.txt" from the data folder, then
// fetches the outlet's documents from the co-operative server. elenco_documenti is filled anew.
Scarico scarica(ftp::FtpClient& ftp, int32_t codiceFat, const QString& dataFolderLogical, const ftpx::StatusFn& status);

struct Scrittura {
    Conversione conversione;  // run once the documents are unpacked and joined
    QString erroreEstrazione;
    ftpx::Outcome cancellazione;  // valid when the deletion was tried
    bool cancellazioneTentata = false;
};
// Unpacks, joins, converts and, when the export file is written, deletes on the server exactly the
// documents of this run.
Scrittura scrivi(ftp::FtpClient& ftp, QSqlDatabase db, const QStringList& scaricati, int32_t codiceFat,
                 const QString& dataFolderLogical, const QString& unita, const ftpx::StatusFn& status);

}  // namespace documenti
