#pragma once
// RAR (4 and 5) and ZIP archives, read in-process.
#include <QString>
#include <QStringList>

namespace archive {

// Extracts every file entry of the archive into destDir (real paths), dropping the entries' folder
// names and overwriting files that exist (under any letter case, as the program finds them). All or
// nothing: every file is unpacked beside the targets first, and the old files are replaced only once the
// whole archive has been read (and put back if a replacement fails). An archive that would write more than the limits of sorvel.ini
// ("limiti/archivio_byte", default 512 MiB; "limiti/archivio_rapporto", default 200 times its own size
// but at least 16 MiB) or holds a name with control characters is refused and changes nothing.
// Returns an empty string on success, otherwise an Italian error text. extracted receives the real
// paths written.
QString extractAll(const QString& archivePath, const QString& destDir, QStringList* extracted = nullptr);

}  // namespace archive
