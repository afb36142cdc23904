/*
 * Turns Qt file error codes into the Italian messages the program shows, and writes whole files
 * through QSaveFile, so a failed write leaves the old file in place. write creates the parent
 * folder first and reports each failure through errorText, returning an empty string only on
 * success.
 */
#include "platform/safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace safefile {

// The result depends only on f.error() and on how the file's path looks on disk when this is
// called.
QString errorText(const QFileDevice& f) {
    const QFileInfo info(f.fileName());
    switch (f.error()) {
    case QFileDevice::PermissionsError:
        return QStringLiteral("accesso negato");
    case QFileDevice::ResourceError:
        return QStringLiteral("spazio su disco insufficiente");
    case QFileDevice::WriteError:
        return QStringLiteral("errore di scrittura");
    case QFileDevice::ReadError:
        return QStringLiteral("errore di lettura");
    case QFileDevice::RemoveError:
        return QStringLiteral("il file non può essere cancellato (forse è aperto in un altro programma)");
    case QFileDevice::RenameError:
        return QStringLiteral("il file non può essere rinominato");
    case QFileDevice::CopyError:
        return QStringLiteral("il file non può essere copiato");
    case QFileDevice::TimeOutError:
        return QStringLiteral("il file non risponde");
    case QFileDevice::OpenError:
        // Qt folds every reason an open fails into one code: tell the usual ones apart.
        if (info.isDir())
            return QStringLiteral("al suo posto c'è una cartella");
        // The folder test comes first, so a directory that cannot be read is still reported as a
        // folder.
        if (info.exists() && !info.isReadable())
            return QStringLiteral("accesso negato");
        // A missing file whose parent is not a directory points to the missing folder rather than
        // the file.
        if (!info.exists() && !QFileInfo(info.absolutePath()).isDir())
            return QStringLiteral("la cartella non esiste");
        if (!info.exists())
            return QStringLiteral("il file non esiste o non può essere creato");
        return QStringLiteral("il file non può essere aperto");
    default:
        // Any code not listed here, NoError included, ends up here.
        return QStringLiteral("il file non può essere creato");
    }
}

QString write(const QString& realPath, const QByteArray& data) {
    if (realPath.isEmpty())
        return QStringLiteral("Impossibile scrivere il file: nome del file mancante");
    const QFileInfo info(realPath);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return QStringLiteral("Impossibile scrivere il file %1: impossibile creare la cartella %2")
            .arg(realPath, folder);
    QSaveFile f(realPath);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("Impossibile scrivere il file %1: %2").arg(realPath, errorText(f));
    if (f.write(data) != data.size()) {
        // The reason is read before cancelWriting, so the message reports the failed write and not
        // the state that cancelling leaves.
        const QString why = errorText(f);
        f.cancelWriting();
        return QStringLiteral("Impossibile scrivere il file %1: %2").arg(realPath, why);
    }
    // Until commit succeeds, the file at realPath is the previous one, or none if there was none.
    if (!f.commit())
        return QStringLiteral("Impossibile scrivere il file %1: %2").arg(realPath, errorText(f));
    return {};
}

}  // namespace safefile
