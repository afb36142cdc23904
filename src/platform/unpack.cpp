#include "platform/unpack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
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
        if (archive_entry_filetype(entry) != AE_IFREG) {
            archive_read_data_skip(reader.get());
            continue;
        }
        const QString name = entryFileName(entry);
        if (name.isEmpty()) {
            archive_read_data_skip(reader.get());
            continue;
        }
        auto temp = std::make_unique<QTemporaryFile>(QDir(destDir).filePath(QStringLiteral(".%1.XXXXXX").arg(name)));
        if (!temp->open())
            return QStringLiteral("Impossibile scrivere nella cartella %1").arg(destDir);
        for (;;) {
            const la_ssize_t n = archive_read_data(reader.get(), buffer, sizeof buffer);
            if (n == 0)
                break;
            if (n < 0)
                return damaged;
            if (temp->write(buffer, n) != n)
                return QStringLiteral("Errore di scrittura del file %1").arg(QDir(destDir).filePath(name));
        }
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
