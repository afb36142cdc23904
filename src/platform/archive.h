#pragma once
// RAR (4 and 5) and ZIP archives, read in-process.
#include <QString>
#include <QStringList>

namespace archive {

// Extracts every file entry of the archive into destDir (real paths), dropping the entries' folder
// names and overwriting files that exist; each file is written whole under a temporary name before it
// replaces the old one. Returns an empty string on success, otherwise an Italian error text (a damaged
// or unreadable archive). extracted receives the real paths written.
QString extractAll(const QString& archivePath, const QString& destDir, QStringList* extracted = nullptr);

}  // namespace archive
