#pragma once
// The program's own settings file, sorvel.ini beside the folder pointer file (c:\windows\sorvel.ini):
// FTP accounts, the mail password, the printer, the mail client command, device identifiers.
// The file is created with mode 0600 because it holds credentials. It may be edited by hand: a byte-order
// mark, comment lines and lines that are not "name=value" are read past and kept as they are on a write.
#include <QString>
#include <QVariant>

namespace settings {

QString iniPath();  // real path
QVariant value(const QString& key, const QVariant& defaultValue = {});  // key as "section/name"
// Writes and syncs; returns false when the file cannot be written (lastErrorText() says why).
bool setValue(const QString& key, const QVariant& v);
// The last failure to read or write the file, naming it and the reason ("" after a successful write).
QString lastErrorText();

}  // namespace settings
