#include "platform/safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace safefile {

namespace {

QString reason(QFileDevice::FileError e) {
    switch (e) {
    case QFileDevice::PermissionsError:
        return QStringLiteral("accesso negato");
    case QFileDevice::ResourceError:
        return QStringLiteral("spazio su disco insufficiente");
    case QFileDevice::WriteError:
        return QStringLiteral("errore di scrittura");
    default:
        return QStringLiteral("il file non può essere creato");
    }
}

}  // namespace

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
        return QStringLiteral("Impossibile scrivere il file %1: %2").arg(realPath, reason(f.error()));
    if (f.write(data) != data.size()) {
        const QString why = reason(f.error());
        f.cancelWriting();
        return QStringLiteral("Impossibile scrivere il file %1: %2").arg(realPath, why);
    }
    if (!f.commit())
        return QStringLiteral("Impossibile scrivere il file %1: %2").arg(realPath, reason(f.error()));
    return {};
}

}  // namespace safefile
