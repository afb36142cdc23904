/*
 * Hands archive extraction to the unpacking code and returns its result as given.
 */
#include "platform/archive.h"

#include "platform/unpack.h"

namespace archive {

QString extractAll(const QString& archivePath, const QString& destDir, QStringList* extracted)
{
    return unpack::extractAll(archivePath, destDir, extracted);
}

}  // namespace archive
