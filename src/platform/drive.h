#pragma once
// Logical Windows paths ("c:\sorvel\dati.db", "\windows\sorvel.txt") and the real files behind them.
//
// A drive letter "x:" is the folder $SORVEL_ROOT/x (default root ${XDG_DATA_HOME:-~/.local/share}/sorvel).
// Backslashes become slashes; a component that does not exist as written is matched without regard to
// case. A path without a drive letter ("\windows\sorvel.txt") is on the program's drive, "c:".
// Wildcards "*" and "?" in the last component match as Windows does: "*.*" also matches names without a
// dot, "name.*" also matches "name", "?" also matches nothing before a dot or at the end, and a
// three-letter extension pattern such as "*.xls" also lists ".xlsx" (Windows matches the short 8.3 name
// too). As on Windows, trailing blanks and dots of a name are dropped. ".." never leaves the drive folder.
#include <QString>
#include <QStringList>

namespace drive {

// The folder that holds the drive folders.
QString root();

// The real path for a logical one. Existing components are found case-blind; the rest are kept as
// written (lower-cased drive letter). A real absolute path (starting with '/') is returned unchanged.
QString realPath(const QString& logical);

// True when the last component holds '*' or '?'.
bool isPattern(const QString& logical);

// True when the file or folder exists, or, for a pattern, when at least one file matches it.
bool exists(const QString& logicalPathOrPattern);

// Real paths of the files matching a pattern (or the one file), sorted by name case-blind. Folders are
// never listed.
QStringList list(const QString& logicalPathOrPattern);

// The files a file list shows for a pattern: those of list() whose names are not hidden (a name that
// begins with a dot, such as the lock file an office suite leaves beside an open workbook,
// ".~lock.ordine.xlsx#"). Windows' own file lists leave hidden files out the same way.
QStringList shown(const QString& logicalPattern);

// Deletes the files matching a pattern (or the one file); returns how many were deleted.
int remove(const QString& logicalPathOrPattern);

// Creates the folder of a logical file path, and its parents, when missing.
bool makeParent(const QString& logicalFile);

// Matches a file name against a Windows wildcard pattern, case-blind.
bool matches(const QString& pattern, const QString& fileName);

// True for a name that can only mean a file of the folder it is taken in: not empty, no folder separator,
// no drive letter, not "." or "..", no control characters.
bool isPlainFileName(const QString& name);

// The file that the listing of a pattern ("c:\sorvel\*.xls", as shown()) shows under a name a user gave,
// letter case ignored: its real path; empty when the name is not a plain file name, holds a wildcard, or
// the listing has no such file (a hidden file is never taken).
QString listedFile(const QString& logicalPattern, const QString& name);

}  // namespace drive
