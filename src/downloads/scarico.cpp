/*
 * Downloads the outlet's price list and the two promotion files over FTP into the data folder, in
 * one of three forms. testo and rar build their steps with passi and run them through ftpx::run,
 * each under its own caller. rar first deletes any plain copies left over, downloads the archives,
 * then unpacks only the expected text file from each with estraiSolo. Plain text downloads get a
 * check that the file ends on a line break; dat fetches fixed names and has no such check.
 */
#include "downloads/scarico.h"

#include "app/modulo1.h"
#include "downloads/listino.h"
#include "platform/archive.h"
#include "platform/drive.h"
#include "promotions/promozioni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace scarico {

namespace {

// Drops the last four characters, the extension, so "lisrusel.txt" gives "lisrusel"; callers pass
// only names with a four-character extension.
QString base(const QString& txt) { return txt.left(txt.size() - 4); }

// Every line of the price list and of the promotion files ends with CR LF (a closing Ctrl-Z may follow):
// a file that ends inside a line was cut short on its way, and the one already there is kept. A price
// list is never empty; the promotion files may be.
ftp::FtpClient::Check finisceARiga(bool vuotoAmmesso) {
    return [vuotoAmmesso](QByteArrayView coda, qint64 dimensione) -> QString {
        if (dimensione == 0)
            return vuotoAmmesso ? QString() : QStringLiteral("il file ricevuto è vuoto");
        // Trailing Ctrl-Z bytes are skipped before the last real byte is looked at: a tail
        // "…\r\n\x1A" stops at '\n' and passes, while "…123" fails. A tail made only of Ctrl-Z
        // also passes.
        qsizetype n = coda.size();
        while (n > 0 && coda.at(n - 1) == '\x1A')
            --n;
        if (n == 0 || coda.at(n - 1) == '\n' || coda.at(n - 1) == '\r')
            return {};
        return QStringLiteral("il file ricevuto è incompleto (la sua ultima riga è tronca)");
    };
}

// Adds one get step per chosen file, renamed to ext, in the order price list, assignments,
// promotions; nomi, when given, receives the same remote names for the later unpacking.
QList<ftpx::Step> passi(const Scelte& scelte, const QString& codListino, const QString& dataFolder, const QString& ext,
                        QStringList* nomi) {
    QList<ftpx::Step> steps;
    const bool testo = ext == QStringLiteral(".txt");
    const auto add = [&](const QString& txt, int text, bool vuotoAmmesso) {
        const QString name = base(txt) + ext;
        steps << ftpx::Step::get(name, dataFolder + name, text);
        // An archive is checked whole when it is unpacked.
        if (testo)
            steps.last().check = finisceARiga(vuotoAmmesso);
        if (nomi)
            *nomi << name;
    };
    if (scelte.listino)
        add(listino::nomeFile(codListino), 0, false);
    if (scelte.promozioni) {
        add(promozioni::kAssegnazioni, 1, true);
        add(promozioni::kPromozioni, 2, true);
    }
    return steps;
}

}  // namespace

// The archive is unpacked whole into a temporary folder inside dest, so the rename into dest stays
// on the same drive. Names that keep rejects are deleted with that folder when it goes out of
// scope.
QString estraiSolo(const QString& archivio, const QString& dest, const std::function<bool(const QString&)>& keep,
                   QStringList* presi) {
    if (presi)
        presi->clear();
    if (!QDir().mkpath(dest))
        return QStringLiteral("Impossibile creare la cartella %1").arg(dest);
    QTemporaryDir lavoro(QDir(dest).filePath(QStringLiteral(".sorvel-estrai-XXXXXX")));
    if (!lavoro.isValid())
        return QStringLiteral("Impossibile scrivere nella cartella %1").arg(dest);
    const QString err = archive::extractAll(archivio, lavoro.path());
    if (!err.isEmpty())
        return err;
    QDir dir(lavoro.path());
    // Hidden files are listed too, in name order, so presi lists the taken files sorted by name.
    for (const QString& n : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!keep(n))
            continue;
        const QString target = QDir(dest).filePath(n);
        // The old copy is removed first because QFile::rename does not overwrite an existing
        // target.
        if (QFileInfo::exists(target) && !QFile::remove(target))
            return QStringLiteral("Impossibile sostituire il file %1").arg(target);
        if (!QFile::rename(dir.filePath(n), target))
            return QStringLiteral("Impossibile scrivere il file %1").arg(target);
        if (presi)
            *presi << n;
    }
    return {};
}

Esito testo(ftp::FtpClient& ftp, const Scelte& scelte, const QString& codListino, const QString& dataFolder,
            const ftpx::StatusFn& status) {
    Esito e;
    e.outcome = ftpx::run(ftp, ftpx::Caller::ScaricoVosk, passi(scelte, codListino, dataFolder, QStringLiteral(".txt"), nullptr), status);
    return e;
}

Esito rar(ftp::FtpClient& ftp, const Scelte& scelte, const QString& codListino, const QString& dataFolder,
          const ftpx::StatusFn& status) {
    Esito e;
    // A plain file left from an earlier run must never pass for this run's list.
    for (const QString& n : {QStringLiteral("lisrusel.txt"), QStringLiteral("agelisrusel.txt"), promozioni::kAssegnazioni,
                             promozioni::kPromozioni})
        drive::remove(dataFolder + n);
    QStringList archivi;
    e.outcome = ftpx::run(ftp, ftpx::Caller::ScaricoRar, passi(scelte, codListino, dataFolder, QStringLiteral(".rar"), &archivi), status);
    if (!e.outcome.ok)
        return e;
    const QString dest = drive::realPath(dataFolder);
    for (const QString& a : archivi) {
        // Each archive brings its own list: only that file is taken from it.
        const QString atteso = base(a) + QStringLiteral(".txt");
        QStringList presi;
        QString err = estraiSolo(drive::realPath(dataFolder + a), dest,
                                 [&](const QString& n) { return n.compare(atteso, Qt::CaseInsensitive) == 0; }, &presi);
        // An archive that unpacks fine but lacks the expected file is an error too, since the run
        // would otherwise read nothing new.
        if (err.isEmpty() && presi.isEmpty())
            err = QStringLiteral("l'archivio %1 non contiene il file %2").arg(a, atteso);
        // The first failing archive stops the loop, and esito_ftp is set to 0 before returning;
        // archives after it are not unpacked.
        if (!err.isEmpty()) {
            e.erroreEstrazione = err;
            M().esito_ftp = 0;
            return e;
        }
    }
    return e;
}

Esito dat(ftp::FtpClient& ftp, const Scelte& scelte, const QString& dataFolder, const ftpx::StatusFn& status) {
    QList<ftpx::Step> steps;
    QStringList nomi;
    if (scelte.listino)
        nomi << QStringLiteral("lis02.dat");
    if (scelte.promozioni)
        nomi << QStringLiteral("locandine.dat") << QStringLiteral("locabili.dat");
    for (const QString& n : std::as_const(nomi))
        steps << ftpx::Step::get(n, dataFolder + n);
    Esito e;
    // With nothing chosen, no connection is made: the outcome is filled in as done, and the
    // caller's closing status is still shown.
    if (steps.isEmpty()) {
        e.outcome.ok = true;
        e.outcome.stage = ftpx::Outcome::Stage::Done;
        e.outcome.reaction = ftpx::callerInfo(ftpx::Caller::ScaricoVoskB).done;
        if (status)
            status(e.outcome.reaction.status);
        return e;
    }
    e.outcome = ftpx::run(ftp, ftpx::Caller::ScaricoVoskB, steps, status);
    return e;
}

}  // namespace scarico
