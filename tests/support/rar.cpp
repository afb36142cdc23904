/*
 * Writes RAR 4 archives whose entries are stored uncompressed, byte by byte. archive lays down the
 * signature, an archive header block, one file header block per entry followed directly by that
 * entry's data, and an end block. block frames each of these with its type, flags, size and header
 * CRC. write reads every file into an entry before it opens the output, so an unreadable input
 * leaves no archive behind.
 */
#include "support/rar.h"

#include "platform/codec.h"
#include "platform/unpack.h"

#include <QFile>
#include <QFileInfo>

namespace rar4 {

namespace {

// The CRC32 starts from 0 and is computed by unpack's routine, so these archives are checked with
// the same arithmetic that reads them.
quint32 crc32(const QByteArray& data) { return unpack::crc32Update(0, data.constData(), data.size()); }

// Little-endian, low byte first.
void put16(QByteArray& out, quint16 v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void put32(QByteArray& out, quint32 v) {
    put16(out, quint16(v & 0xFFFF));
    put16(out, quint16(v >> 16));
}

// A block: CRC16 (the low half of the CRC32 of everything after it), type, flags, size, body.
QByteArray block(quint8 type, quint16 flags, const QByteArray& body) {
    QByteArray rest;
    rest.append(char(type));
    put16(rest, flags);
    // The size counts the 7 header bytes (CRC, type, flags, size) plus the body, so the body must
    // fit in 16 bits minus 7.
    put16(rest, quint16(7 + body.size()));
    rest += body;
    QByteArray out;
    // The CRC covers every byte after the CRC field, and only its low 16 bits are kept.
    put16(out, quint16(crc32(rest) & 0xFFFF));
    return out + rest;
}

quint32 dosTime(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    // Years before 1980 are clamped to 1980, and seconds are halved because the field holds
    // 2-second units: a time of 13:45:31 packs 13<<11 | 45<<5 | 15.
    return quint32(qMax(d.year(), 1980) - 1980) << 25 | quint32(d.month()) << 21 | quint32(d.day()) << 16 |
           quint32(h.hour()) << 11 | quint32(h.minute()) << 5 | quint32(h.second() / 2);
}

}  // namespace

QByteArray archive(const QList<Entry>& entries) {
    QByteArray out("Rar!\x1a\x07\x00", 7);
    // The archive header's body is six zero bytes.
    out += block(0x73, 0, QByteArray(6, '\0'));
    for (const Entry& e : entries) {
        const QByteArray name = codec::encode(e.name);
        QByteArray body;
        put32(body, quint32(e.data.size()));  // packed size
        put32(body, quint32(e.data.size()));  // unpacked size
        body.append(char(2));                 // host: Windows
        put32(body, crc32(e.data));
        put32(body, dosTime(e.modified));
        body.append(char(20));    // version needed to unpack
        body.append(char(0x30));  // method: stored
        put16(body, quint16(name.size()));
        put32(body, 0x20);  // attributes: archive
        body += name;
        // The entry's data comes right after its header block, unchanged, because the method is
        // stored.
        out += block(0x74, 0x8000, body) + e.data;
    }
    out += block(0x7B, 0x4000, QByteArray());
    return out;
}

QString write(const QString& out, const QStringList& files) {
    QList<Entry> entries;
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read %1").arg(path);
        const QFileInfo info(path);
        entries.append(Entry{info.fileName(), f.readAll(), info.lastModified()});
    }
    QFile o(out);
    if (!o.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1").arg(out);
    const QByteArray bytes = archive(entries);
    // A short write counts as a failure, as does a failed open.
    if (o.write(bytes) != bytes.size())
        return QStringLiteral("cannot write %1").arg(out);
    return QString();
}

}  // namespace rar4
