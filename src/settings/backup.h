#pragma once
// The backup copy of the live database, and the logical-path helpers of the two file-picking windows
// (drives, folders and files as "C:\backup\dati.db").
#include <QString>
#include <QStringList>

namespace backup {

struct Result {
    bool ok = false;
    QString message;  // Italian, for the user
};

// Copies the database at sourceLogical into targetLogical with SQLite's online backup, so the copy is
// consistent even while the program holds the database open. The copy is written beside the target
// under a temporary name and renamed over it when complete, so a failure leaves any older file whole.
// The caller asks before replacing an existing file.
Result copyDatabase(const QString& sourceLogical, const QString& targetLogical);

// Checks a path typed by the user: a logical path with a drive letter or a leading backslash, naming a
// file, without "." or ".." components. Empty text when acceptable, else the Italian reason.
QString checkTargetPath(const QString& logical);

// Drive letters that exist under the drive root, as "C:", sorted.
QStringList drives();
// A drive's root folder as a logical path: "C:\".
QString driveRoot(const QString& drive);
// Sub-folder names of a logical folder, sorted case-blind.
QStringList folders(const QString& logicalFolder);
// File names in a logical folder matching a pattern ("*.db", "*.*"), sorted case-blind.
QStringList files(const QString& logicalFolder, const QString& pattern);
// The logical folder one level up ("C:\backup" -> "C:\"); a root stays itself.
QString parentFolder(const QString& logicalFolder);
// A child folder's logical path ("C:\" + "backup" -> "C:\backup").
QString childFolder(const QString& logicalFolder, const QString& name);
// The path of a picked file: the folder, "\" unless the folder text is shorter than 4 characters (a
// root such as "C:\" already ends with one), then the name.
QString pickedPath(const QString& logicalFolder, const QString& fileName);
// The logical folder holding a logical file path, with the drive letter upper-cased ("c:\sorvel\dati.db"
// -> "C:\sorvel"), or the drive root.
QString folderOf(const QString& logicalFile);

}  // namespace backup
