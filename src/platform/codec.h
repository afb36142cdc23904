#pragma once
// Text files as the terminals, the wholesaler and the co-operative write them: Windows-1252, lines ended
// by CR LF (CR alone and LF alone are accepted on reading).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace codec {

QString decode(QByteArrayView cp1252);
// The same into a buffer the caller owns, with room for cp1252.size() characters (one per byte): nothing
// is allocated. Returns the end of what it wrote.
char16_t* decodeInto(QByteArrayView cp1252, char16_t* out);
QByteArray encode(const QString& text);  // characters outside Windows-1252 become '?'

// Splits decoded text into lines ending in CR LF, LF or CR; a last line without an end is kept.
QStringList splitLines(const QString& text);

// Reads a whole file (real path) as lines; nullopt when it cannot be opened.
std::optional<QStringList> readLines(const QString& realPath);

// Writes lines each followed by CR LF, through a safe save (old file kept on failure).
// Returns an empty string on success, otherwise the error text.
QString writeLines(const QString& realPath, const QStringList& lines);

}  // namespace codec
