#include "platform/unpack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cstdio>
#include <optional>
#include <vector>
#include <map>
#include <memory>

namespace unpack {

namespace {

struct ReaderDeleter {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

// The entry's own file name: archives made on Windows may still carry backslashes.
QString entryFileName(struct archive_entry* entry)
{
    const char* utf8 = archive_entry_pathname_utf8(entry);
    QString path = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString name = path.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

quint32 crc32Update(quint32 crc, const char* data, qint64 size)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

quint16 le16(const QByteArray& b, int at) { return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }
quint32 le32(const QByteArray& b, int at) { return quint32(le16(b, at)) | quint32(le16(b, at + 2)) << 16; }

// libarchive does not check the data of stored RAR 4 entries against their CRC, so a changed byte
// would go unnoticed: the CRCs of the file entries are read from the headers here, in archive order.
// nullopt when the headers cannot be walked (the extraction itself then reports the damage).
std::optional<std::vector<quint32>> rar4FileCrcs(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.read(7) != QByteArray("Rar!\x1a\x07\x00", 7))
        return std::nullopt;
    std::vector<quint32> crcs;
    qint64 pos = 7;
    while (pos < f.size()) {
        if (!f.seek(pos))
            return std::nullopt;
        const QByteArray head = f.read(7);
        if (head.size() < 7)
            return std::nullopt;
        const quint8 type = quint8(head[2]);
        const quint16 flags = le16(head, 3);
        const quint16 headSize = le16(head, 5);
        if (headSize < 7)
            return std::nullopt;
        qint64 dataSize = 0;
        if (type == 0x74) {
            const QByteArray body = f.read(headSize - 7);
            if (body.size() < 25)
                return std::nullopt;
            dataSize = le32(body, 0);
            if ((flags & 0x100) && body.size() >= 33)
                dataSize |= qint64(le32(body, 25)) << 32;
            const bool directory = (flags & 0xE0) == 0xE0;
            if (!directory)
                crcs.push_back(le32(body, 9));
        } else if (type == 0x7B) {
            break;
        } else if (flags & 0x8000) {
            const QByteArray add = f.read(4);
            if (add.size() < 4)
                return std::nullopt;
            dataSize = le32(add, 0);
        }
        pos += headSize + dataSize;
    }
    return crcs;
}

}  // namespace

QString extractAll(const QString& archivePath, const QString& destDir, QStringList* extracted)
{
    if (extracted)
        extracted->clear();
    const QString damaged = QStringLiteral("Archivio danneggiato o non leggibile: %1").arg(archivePath);

    std::unique_ptr<struct archive, ReaderDeleter> reader(archive_read_new());
    archive_read_support_format_rar(reader.get());
    archive_read_support_format_rar5(reader.get());
    archive_read_support_format_zip(reader.get());
    const QByteArray encodedPath = QFile::encodeName(archivePath);
    if (archive_read_open_filename(reader.get(), encodedPath.constData(), 64 * 1024) != ARCHIVE_OK)
        return damaged;

    if (!QDir().mkpath(destDir))
        return QStringLiteral("Impossibile creare la cartella %1").arg(destDir);

    // Every entry is unpacked to a temporary file first and nothing replaces an old file until the
    // whole archive has been read: a damaged archive leaves the folder as it was. A name seen twice
    // (same file in two folders of the archive) keeps the later entry, as an overwrite would.
    const std::optional<std::vector<quint32>> rarCrcs = rar4FileCrcs(archivePath);
    size_t fileIndex = 0;
    std::map<QString, std::unique_ptr<QTemporaryFile>> pending;
    QStringList order;
    char buffer[64 * 1024];
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(reader.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc < ARCHIVE_WARN)
            return damaged;
        // Every entry but a folder has a file header of its own, links included.
        const size_t index = archive_entry_filetype(entry) == AE_IFDIR ? fileIndex : fileIndex++;
        if (archive_entry_filetype(entry) != AE_IFREG) {
            archive_read_data_skip(reader.get());
            continue;
        }
        const QString name = entryFileName(entry);
        if (name.isEmpty()) {
            archive_read_data_skip(reader.get());
            continue;
        }
        quint32 crc = 0;
        auto temp = std::make_unique<QTemporaryFile>(QDir(destDir).filePath(QStringLiteral(".%1.XXXXXX").arg(name)));
        if (!temp->open())
            return QStringLiteral("Impossibile scrivere nella cartella %1").arg(destDir);
        for (;;) {
            const la_ssize_t n = archive_read_data(reader.get(), buffer, sizeof buffer);
            if (n == 0)
                break;
            if (n < 0)
                return damaged;
            crc = crc32Update(crc, buffer, n);
            if (temp->write(buffer, n) != n)
                return QStringLiteral("Errore di scrittura del file %1").arg(QDir(destDir).filePath(name));
        }
        if (rarCrcs && archive_format(reader.get()) == ARCHIVE_FORMAT_RAR
            && (index >= rarCrcs->size() || (*rarCrcs)[index] != crc))
            return damaged;
        if (!temp->flush())
            return QStringLiteral("Errore di scrittura del file %1").arg(QDir(destDir).filePath(name));
        temp->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                             | QFileDevice::ReadOther);
        if (!pending.count(name))
            order << name;
        pending[name] = std::move(temp);
    }

    for (const QString& name : order) {
        QTemporaryFile& temp = *pending[name];
        const QString target = QDir(destDir).filePath(name);
        temp.close();
        // rename(2) replaces the old file in one step, so no reader ever sees a partial file.
        if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
            return QStringLiteral("Impossibile sostituire il file %1").arg(target);
        temp.setAutoRemove(false);
        if (extracted)
            *extracted << target;
    }
    return {};
}

}  // namespace unpack
