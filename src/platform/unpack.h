#pragma once
// libarchive's own "struct archive" cannot live beside the namespace archive of platform/archive.h in
// one translation unit, so the unpacking is done here and archive::extractAll forwards to it.
#include <QString>
#include <QStringList>

namespace unpack {

// How much an archive may write. Defaults beyond any real price list or program update; sorvel.ini's
// "limiti/archivio_byte" and "limiti/archivio_rapporto" replace them.
struct Limits {
    qint64 maxTotalBytes = qint64(512) * 1024 * 1024;  // all entries together
    qint64 maxRatio = 200;                             // times the archive's own size...
    qint64 minRatioBytes = qint64(16) * 1024 * 1024;   // ...but never less than this
    static Limits fromSettings();
};

QString extractAll(const QString& archivePath, const QString& destDir, QStringList* extracted);
QString extractAll(const QString& archivePath, const QString& destDir, QStringList* extracted, const Limits& limits);

// The CRC-32 of ZIP and RAR continued over size more bytes; start from 0.
quint32 crc32Update(quint32 crc, const char* data, qint64 size);

}  // namespace unpack
