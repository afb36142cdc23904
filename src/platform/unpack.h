#pragma once
// libarchive's own "struct archive" cannot live beside the namespace archive of platform/archive.h in
// one translation unit, so the unpacking is done here and archive::extractAll forwards to it.
#include <QString>
#include <QStringList>

namespace unpack {

QString extractAll(const QString& archivePath, const QString& destDir, QStringList* extracted);

}  // namespace unpack
