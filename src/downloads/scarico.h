#pragma once
// The price-list and promotion files from the distribution server, as plain text files or as RAR
// archives unpacked in-process before anything looks for the files.
#include "common/ftp_exchange.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace scarico {

// Unpacks an archive completely into a work folder beside dest (a real path), then moves into dest only
// the files whose names keep accepts, replacing those of the same name: whatever else an archive holds
// can never overwrite the database or another file of the data folder. presi gets the names moved.
// Returns an error text, or "" when done.
QString estraiSolo(const QString& archivio, const QString& dest, const std::function<bool(const QString&)>& keep,
                   QStringList* presi = nullptr);

struct Scelte {
    bool listino = true;
    bool promozioni = true;
};

struct Esito {
    ftpx::Outcome outcome;
    QString erroreEstrazione;  // RAR only: an archive that could not be unpacked (nothing imported)
    bool ok() const { return outcome.ok && erroreEstrazione.isEmpty(); }
};

// scarico_vosk: the plain files into the data folder (logical path ending in "\").
Esito testo(ftp::FtpClient& ftp, const Scelte& scelte, const QString& codListino, const QString& dataFolder,
            const ftpx::StatusFn& status);

// scarico_rar: removes the old plain files of both price lists and of the promotions, fetches the
// archives and unpacks each one fetched in this run completely into the data folder.
Esito rar(ftp::FtpClient& ftp, const Scelte& scelte, const QString& codListino, const QString& dataFolder,
          const ftpx::StatusFn& status);

// scarico_vosk_b: the price list "lis02.dat" and the promotions "locandine.dat" and "locabili.dat" from
// the distribution server's login folder into the data folder. esito_ftp is left alone; with neither
// box ticked nothing is fetched and the procedure ends at once.
Esito dat(ftp::FtpClient& ftp, const Scelte& scelte, const QString& dataFolder, const ftpx::StatusFn& status);

}  // namespace scarico
