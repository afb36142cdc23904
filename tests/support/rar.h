#pragma once
// RAR archives (version 4 format, entries stored without compression) for tests: the wholesaler's side
// packs its files so, and no RAR packer exists on these machines.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace rar4 {

struct Entry {
    QString name;  // stored as given (Windows-1252)
    QByteArray data;
    QDateTime modified = QDateTime::currentDateTime();
};

// The bytes of an archive holding the entries, in order.
QByteArray archive(const QList<Entry>& entries);

// Writes an archive of the files (each stored under its base name, with its modification time).
// Returns an empty string on success, otherwise what went wrong.
QString write(const QString& out, const QStringList& files);

}  // namespace rar4
