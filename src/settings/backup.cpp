/*
 * Takes a consistent copy of the live SQLite database with the engine's online backup, and
 * supplies the logical-path helpers of the file-picking windows. copyDatabase checks the typed
 * path with checkTargetPath, refuses the live database and its companion files as targets and
 * clears stale work copies. It then copies page by page into a hidden work file beside the target,
 * and renames that file over the target only when the copy and the close have both succeeded. Each
 * failure after the work file is opened removes it and its companions. The folder helpers work on
 * texts like "C:\backup" and reach real paths through drive::realPath.
 */
#include "settings/backup.h"

#include "platform/database.h"
#include "platform/drive.h"
#include "platform/settings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QUuid>
#include <sqlite3.h>

#include <cstdio>

namespace backup {

namespace {

// Every copyDatabase refusal after the path check comes through here, so those messages share one
// opening; refusals from checkTargetPath are returned as they are.
Result failure(const QString& reason) {
    return {false, QStringLiteral("Copia di Backup non riuscita: %1").arg(reason)};
}

// The work name adds 38 characters to the target's name: the leading dot, a dot, 32 hex digits
// from the UUID and ".tmp". 255 - 38 = 217 is the longest component checkTargetPath accepts.
constexpr int kLongestName = 255 - 38;

// The engine's own files beside a database: removing or replacing one under a live database corrupts it.
const char* const kCompanions[] = {"-journal", "-wal", "-shm"};

// Removes a work copy and whatever the engine left beside it.
void removeWorkCopy(const QString& temp) {
    QFile::remove(temp);
    // The companions go too, so nothing the engine wrote beside the work copy is left behind.
    for (const char* suffix : kCompanions)
        QFile::remove(temp + QLatin1String(suffix));
}

// Work copies of earlier backups to the same file that failed or were killed before they could tidy up.
void removeStaleWorkCopies(const QDir& dir, const QString& targetName) {
    // Matches only names copyDatabase builds: a dot, the target name, 32 hex digits from
    // QUuid::Id128, ".tmp" and at most one companion suffix. Escaping keeps dots or brackets in
    // the target name literal, so other files in the folder are never matched.
    const QRegularExpression work(QStringLiteral("^\\.%1\\.[0-9a-f]{32}\\.tmp(-journal|-wal|-shm)?$")
                                      .arg(QRegularExpression::escape(targetName)));
    // Hidden is listed because the work names start with a dot, which QDir treats as hidden on
    // Unix-like systems.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (work.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
}

bool isCompanionOf(const QFileInfo& target, const QFileInfo& source) {
    // The folders are compared through canonical paths, so two spellings of one folder still
    // match. The name test is case-blind, so "Dati.db-WAL" beside "dati.db" counts as a companion.
    if (QFileInfo(target.absolutePath()).canonicalFilePath() != QFileInfo(source.absolutePath()).canonicalFilePath())
        return false;
    for (const char* suffix : kCompanions)
        if (target.fileName().compare(source.fileName() + QLatin1String(suffix), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int busyWaitSeconds() {
    bool ok = false;
    const int s = settings::value(QStringLiteral("limiti/backup_attesa_secondi"), 10).toInt(&ok);
    // A missing, non-numeric, zero or negative setting falls back to 10 seconds.
    return ok && s > 0 ? s : 10;
}

}  // namespace

QString checkTargetPath(const QString& logical) {
    const QString p = logical.trimmed();
    if (p.isEmpty())
        return QStringLiteral("Indicare il Percorso del File di Backup");
    // The drive form needs all three characters. "C:dati.db" has no backslash at index 2 and does
    // not start with one, so it is refused.
    const bool hasDrive = p.size() >= 3 && p.at(0).isLetter() && p.at(1) == QLatin1Char(':') && p.at(2) == QLatin1Char('\\');
    if (!hasDrive && !p.startsWith(QLatin1Char('\\')))
        return QStringLiteral("Percorso non valido: indicare un percorso completo, per esempio C:\\backup\\dati.db");
    // "C:\backup\dati.db" splits into "backup" and "dati.db"; "\backup\dati.db" gives the same
    // parts.
    const QStringList parts = p.mid(hasDrive ? 3 : 1).split(QLatin1Char('\\'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QLatin1Char('/')))
            return QStringLiteral("Percorso non valido: %1").arg(p);
    }
    // A trailing backslash, as in "C:\backup\", leaves an empty last part: no file name was given.
    if (parts.isEmpty() || parts.last().isEmpty())
        return QStringLiteral("Percorso non valido: manca il nome del File di Backup");
    if (drive::isPattern(p))
        return QStringLiteral("Percorso non valido: il nome del file non può contenere * o ?");
    // The copy is written under a work name beside the file (the name, a dot and 37 more characters) and
    // renamed when whole: the file system's 255 bytes must hold that name too.
    for (const QString& part : parts)
        if (QFile::encodeName(part).size() > kLongestName)
            return QStringLiteral("Percorso non valido: il nome %1 è troppo lungo (al massimo %2 caratteri)").arg(part).arg(kLongestName);
    return {};
}

Result copyDatabase(const QString& sourceLogical, const QString& targetLogical) {
    const QString bad = checkTargetPath(targetLogical);
    if (!bad.isEmpty())
        return {false, bad};
    // The text is trimmed here just as it was for the check, so the real path is built from the
    // same text that passed.
    const QString target = drive::realPath(targetLogical.trimmed());
    const QFileInfo targetInfo(target);
    if (!targetInfo.dir().exists())
        return failure(QStringLiteral("la cartella %1 non esiste").arg(folderOf(targetLogical.trimmed())));
    if (targetInfo.isDir())
        return failure(QStringLiteral("%1 è una cartella").arg(targetLogical.trimmed()));
    const QString source = drive::realPath(sourceLogical);
    // The canonical path of a missing file is empty, so the exists() test keeps a missing target
    // from matching on two empty strings.
    if (QFileInfo(source).canonicalFilePath() == targetInfo.canonicalFilePath() && targetInfo.exists())
        return failure(QStringLiteral("il File di Backup non può essere il database in uso"));
    if (isCompanionOf(targetInfo, QFileInfo(source)))
        return failure(QStringLiteral("il File di Backup non può essere un file di lavoro del database in uso"));
    // Stale work copies are cleared only once the target has passed every check, so a refused path
    // removes nothing.
    removeStaleWorkCopies(targetInfo.dir(), targetInfo.fileName());

    QString error;
    QSqlDatabase db = database::open(sourceLogical, &error, true);
    if (!db.isOpen())
        return failure(error.isEmpty() ? QStringLiteral("impossibile aprire il database %1").arg(sourceLogical) : error);
    // The raw engine handle comes from the Qt driver. Its type name is checked before the cast, so
    // a connection that is not SQLite gives a message instead of a wrong pointer.
    const QVariant handle = db.driver()->handle();
    sqlite3* src = nullptr;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        src = *static_cast<sqlite3* const*>(handle.constData());
    if (!src)
        return failure(QStringLiteral("il database non è un file SQLite"));

    // A fresh UUID on each run gives two backups to the same file different work names; the
    // leading dot is what removeStaleWorkCopies looks for.
    const QString temp = targetInfo.dir().filePath(
        QStringLiteral(".%1.%2.tmp").arg(targetInfo.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    sqlite3* dst = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(temp).constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the reason is read from it
        // before it is closed.
        const QString why = database::engineReason(dst, rc);
        sqlite3_close(dst);
        removeWorkCopy(temp);
        return failure(why);
    }
    sqlite3_backup* job = sqlite3_backup_init(dst, "main", src, "main");
    if (!job) {
        const QString why = database::engineReason(dst, sqlite3_errcode(dst));
        sqlite3_close(dst);
        removeWorkCopy(temp);
        return failure(why);
    }
    // Copy in steps so a writer elsewhere in the program never waits long on the lock; while another
    // program holds the database, wait a bounded time and then say so.
    const QDeadlineTimer deadline{std::chrono::seconds{busyWaitSeconds()}};
    bool busy = false;
    do {
        // 256 pages per step. The source is locked only during a step, so writers in the program
        // get in between steps.
        rc = sqlite3_backup_step(job, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (deadline.hasExpired()) {
                busy = true;
                break;
            }
            // A 20 ms pause between busy retries; a step that returns SQLITE_OK loops again at
            // once.
            sqlite3_sleep(20);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(job);
    // After a complete copy the destination's own error code decides; otherwise the code of the
    // last step is kept.
    const int finalRc = rc == SQLITE_DONE ? sqlite3_errcode(dst) : rc;
    // The reason is read before sqlite3_close, while dst is still a live handle.
    const QString why = database::engineReason(dst, finalRc != SQLITE_OK ? finalRc : rc);
    const int closeRc = sqlite3_close(dst);
    if (busy) {
        removeWorkCopy(temp);
        return failure(QStringLiteral("il database è occupato da un altro programma; riprovare più tardi"));
    }
    // A failed close also discards the copy, so only a fully closed work file is renamed into
    // place.
    if (rc != SQLITE_DONE || finalRc != SQLITE_OK || closeRc != SQLITE_OK) {
        removeWorkCopy(temp);
        return failure(why);
    }
    // A journal left beside an older file of that name would be played back into the new copy.
    for (const char* suffix : kCompanions)
        QFile::remove(target + QLatin1String(suffix));
    // If the rename fails, the work copy is removed; this code does not touch the target on that
    // path.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        removeWorkCopy(temp);
        return failure(QStringLiteral("impossibile scrivere %1").arg(targetLogical.trimmed()));
    }
    return {true, QStringLiteral("Operazione eseguita con successo")};
}

QStringList drives() {
    QStringList out;
    const QDir root(drive::root());
    // Single-letter folders under the drive root stand for drives. "c" and "C" both become "C:",
    // and removeDuplicates keeps only one of them.
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        if (name.size() == 1 && name.at(0).isLetter())
            out << name.toUpper() + QLatin1Char(':');
    }
    out.removeDuplicates();
    return out;
}

// Only the first character is used: "d:" and "D" both give "D:\".
QString driveRoot(const QString& d) { return d.left(1).toUpper() + QStringLiteral(":\\"); }

QStringList folders(const QString& logicalFolder) {
    const QDir dir(drive::realPath(logicalFolder));
    return dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

QStringList files(const QString& logicalFolder, const QString& pattern) {
    const QDir dir(drive::realPath(logicalFolder));
    QStringList out;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        // Each name is tested with drive::matches rather than QDir name filters, so the picker's
        // patterns follow that function's rules.
        if (drive::matches(pattern, name))
            out << name;
    }
    return out;
}

QString parentFolder(const QString& logicalFolder) {
    QString f = logicalFolder;
    // Texts of 3 characters or fewer, such as "C:\", are roots and are returned unchanged.
    if (f.size() <= 3)
        return f;
    const int cut = f.lastIndexOf(QLatin1Char('\\'));
    // A last backslash at index 2 or earlier means the parent is the root: "C:\backup" gives
    // "C:\", while "C:\backup\old" gives "C:\backup".
    if (cut <= 2)
        return f.left(3);
    return f.left(cut);
}

QString childFolder(const QString& logicalFolder, const QString& name) {
    return logicalFolder.endsWith(QLatin1Char('\\')) ? logicalFolder + name : logicalFolder + QLatin1Char('\\') + name;
}

QString pickedPath(const QString& logicalFolder, const QString& fileName) {
    // The test is on length, not on a trailing backslash: "C:\" (3 characters) gives "C:\dati.db",
    // and "C:\backup" gives "C:\backup\dati.db".
    return logicalFolder.size() < 4 ? logicalFolder + fileName : logicalFolder + QLatin1Char('\\') + fileName;
}

QString folderOf(const QString& logicalFile) {
    QString p = logicalFile;
    // A leading backslash is read as drive C: "\backup\dati.db" gives "C:\backup".
    if (p.startsWith(QLatin1Char('\\')))
        p = QStringLiteral("C:") + p;
    // Text without a drive letter and colon in front falls back to "C:\".
    if (p.size() < 3 || p.at(1) != QLatin1Char(':'))
        return QStringLiteral("C:\\");
    p[0] = p.at(0).toUpper();
    const int cut = p.lastIndexOf(QLatin1Char('\\'));
    // A file directly in a root, as "D:\dati.db", has its last backslash at index 2 and gives
    // "D:\".
    if (cut <= 2)
        return p.left(3);
    return p.left(cut);
}

}  // namespace backup
