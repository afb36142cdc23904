#pragma once
// Every file the program writes for someone else goes through here: the old file stays (or none is
// made) unless the whole new content was written.
#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace safefile {

// Writes data to the real path through QSaveFile, creating the parent folder. Returns an empty string on
// success, otherwise an Italian error text naming the path.
QString write(const QString& realPath, const QByteArray& data);

// Why the last operation on the file failed, in the words the program shows (Qt's own are English).
QString errorText(const QFileDevice& f);

}  // namespace safefile
