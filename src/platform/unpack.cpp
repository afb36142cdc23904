#include "platform/unpack.h"

#include "platform/settings.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <limits>
#include <cstdio>
#include <optional>
#include <vector>
#include <map>
#include <utility>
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

Limits Limits::fromSettings()
{
    Limits l;
    bool ok = false;
    const qint64 total = settings::value(QStringLiteral("limiti/archivio_byte"), l.maxTotalBytes).toLongLong(&ok);
    if (ok && total > 0)
        l.maxTotalBytes = total;
    const qint64 ratio = settings::value(QStringLiteral("limiti/archivio_rapporto"), l.maxRatio).toLongLong(&ok);
    if (ok && ratio > 0)
        l.maxRatio = ratio;
    return l;
}

namespace {

bool hasControlChars(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            return true;
    return false;
}

// Work folders of an unpack that was killed before it could tidy up.
void removeStaleWorkFolders(const QString& destDir)
{
    const QDir dir(destDir);
    for (const QString& name : dir.entryList({QStringLiteral(".sorvel-unpack-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QDir(dir.filePath(name)).removeRecursively();
}

struct Placed {
    QString target;
    // The old files moved aside for it (where each waits, where it came from): the target itself and any
    // name differing from it only in letter case.
    std::vector<std::pair<QString, QString>> saved;
};

bool renameFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Puts back the old files after a failed step, newest first.
void rollBack(const std::vector<Placed>& placed)
{
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        QFile::remove(it->target);
        for (const auto& [waits, from] : it->saved)
            renameFile(waits, from);
    }
}

// The entries of a folder by their names in lower case. The program finds its files without regard to
// case, so an old "listino.txt" left beside a new "LISTINO.TXT" could still be the one it reads.
std::map<QString, QStringList> entriesByCaseBlindName(const QString& folder)
{
    std::map<QString, QStringList> out;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        out[name.toLower()] << name;
    return out;
}

}  // namespace

QString extractAll(const QString& archivePath, const QString& destDir, QStringList* extracted)
{
    return extractAll(archivePath, destDir, extracted, Limits::fromSettings());
}

QString extractAll(const QString& archivePath, const QString& destDir, QStringList* extracted, const Limits& limits)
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
    removeStaleWorkFolders(destDir);

    // What the archive may write: a total no real price list reaches, and a multiple of the archive's
    // own size (small archives may always write a little), so a small file cannot fill the disk.
    const qint64 archiveSize = QFileInfo(archivePath).size();
    const qint64 byRatio = std::max(limits.minRatioBytes,
                                    archiveSize > std::numeric_limits<qint64>::max() / std::max<qint64>(limits.maxRatio, 1)
                                        ? std::numeric_limits<qint64>::max()
                                        : archiveSize * limits.maxRatio);
    const qint64 cap = std::min(limits.maxTotalBytes, byRatio);
    const QString tooBig = QStringLiteral("L'archivio %1 si espande oltre il limite di %2 byte (impostazioni \"limiti\" di sorvel.ini): "
                                          "non è stato estratto")
                               .arg(archivePath)
                               .arg(cap);

    // Every entry is unpacked into a work folder beside the targets, each file closed once written; the
    // old files are replaced only when the whole archive has been read, and put back if any replacement
    // fails: the folder ends either as it was or with every file of the archive. A name seen twice (same
    // file in two folders of the archive) keeps the later entry, as an overwrite would.
    QTemporaryDir work(QDir(destDir).filePath(QStringLiteral(".sorvel-unpack-XXXXXX")));
    if (!work.isValid())
        return QStringLiteral("Impossibile scrivere nella cartella %1").arg(destDir);
    const std::optional<std::vector<quint32>> rarCrcs = rar4FileCrcs(archivePath);
    size_t fileIndex = 0;
    std::map<QString, std::pair<QString, QString>> staged;  // name in lower case -> (name, file in the work folder)
    QStringList order;
    qint64 total = 0;
    int counter = 0;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(reader.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc < ARCHIVE_WARN)
            return damaged;
        // Every entry but a folder has a file header of its own, links included.
        const size_t index = archive_entry_filetype(entry) == AE_IFDIR ? fileIndex : fileIndex++;
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const QString fullName = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry));
        if (hasControlChars(fullName))
            return QStringLiteral("L'archivio %1 contiene un nome di file non valido: non è stato estratto").arg(archivePath);
        if (archive_entry_filetype(entry) != AE_IFREG) {
            archive_read_data_skip(reader.get());
            continue;
        }
        const QString name = entryFileName(entry);
        if (name.isEmpty()) {
            archive_read_data_skip(reader.get());
            continue;
        }
        if (QFile::encodeName(name).size() > 255)
            return QStringLiteral("L'archivio %1 contiene un nome di file troppo lungo: non è stato estratto").arg(archivePath);
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > cap - total)
            return tooBig;
        const QString stagedPath = work.filePath(QString::number(counter++));
        QFile out(stagedPath);
        if (!out.open(QIODevice::WriteOnly))
            return QStringLiteral("Impossibile scrivere nella cartella %1: %2").arg(destDir, safefile::errorText(out));
        quint32 crc = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (n == 0)
                break;
            if (n < 0)
                return damaged;
            total += n;
            if (total > cap)
                return tooBig;
            crc = crc32Update(crc, buffer.data(), n);
            if (out.write(buffer.data(), n) != n)
                return QStringLiteral("Errore di scrittura del file %1: %2").arg(QDir(destDir).filePath(name), safefile::errorText(out));
        }
        if (rarCrcs && archive_format(reader.get()) == ARCHIVE_FORMAT_RAR
            && (index >= rarCrcs->size() || (*rarCrcs)[index] != crc))
            return damaged;
        if (!out.flush())
            return QStringLiteral("Errore di scrittura del file %1: %2").arg(QDir(destDir).filePath(name), safefile::errorText(out));
        out.close();
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // Names differing only in case are one file, as for the program that reads them.
        const QString key = name.toLower();
        const auto seen = staged.find(key);
        if (seen == staged.end()) {
            order << key;
            staged[key] = {name, stagedPath};
        } else {
            QFile::remove(seen->second.second);
            seen->second = {name, stagedPath};
        }
    }

    // What can be known before anything moves is checked first.
    const std::map<QString, QStringList> existing = entriesByCaseBlindName(destDir);
    for (const QString& key : order) {
        const auto old = existing.find(key);
        if (old == existing.end())
            continue;
        for (const QString& oldName : old->second) {
            const QString path = QDir(destDir).filePath(oldName);
            if (QFileInfo(path).isDir())
                return QStringLiteral("Impossibile sostituire il file %1: esiste una cartella con lo stesso nome").arg(path);
        }
    }
    std::vector<Placed> placed;
    placed.reserve(size_t(order.size()));
    int savedCount = 0;
    for (const QString& key : order) {
        const auto& [name, stagedPath] = staged[key];
        const QString target = QDir(destDir).filePath(name);
        Placed p{target, {}};
        const auto old = existing.find(key);
        bool movedAside = true;
        if (old != existing.end()) {
            for (const QString& oldName : old->second) {
                const QString from = QDir(destDir).filePath(oldName);
                const QString waits = work.filePath(QStringLiteral("old-%1").arg(savedCount++));
                if (!renameFile(from, waits)) {
                    movedAside = false;
                    break;
                }
                p.saved.emplace_back(waits, from);
            }
        }
        // rename(2) puts the new file in place in one step, so no reader ever sees a partial file.
        if (!movedAside || !renameFile(stagedPath, target)) {
            for (const auto& [waits, from] : p.saved)
                renameFile(waits, from);
            rollBack(placed);
            return QStringLiteral("Impossibile sostituire il file %1").arg(target);
        }
        placed.push_back(p);
    }
    if (extracted)
        for (const Placed& p : placed)
            *extracted << p.target;
    return {};
}

}  // namespace unpack
