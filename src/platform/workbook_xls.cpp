// .xls files, read by sorvel-xls in a process of its own.
#include "platform/workbook_xls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace workbook {

XlsReader& xlsReader()
{
    static XlsReader reader;
    return reader;
}

QString xlsReaderProgram()
{
    if (!xlsReader().program.isEmpty())
        return xlsReader().program;
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return QDir(folder).filePath(QStringLiteral("sorvel-xls"));
}

// The .xls library runs in sorvel-xls, not here: a damaged file that makes it read or write where it
// should not ends that process, and this one reads the file as unreadable.
QString openXls(WorkbookData& d, const QString& path, qint64 cap)
{
    XlsChild child;
    XlsRead result = child.start(path, cap);
    SheetData* s = nullptr;
    while (result == XlsRead::Done) {
        const XlsChild::Frame frame = child.next();
        if (frame == XlsChild::Frame::End) {
            result = d.sheets.empty() ? XlsRead::Unreadable : child.finish();
            break;
        }
        if (frame == XlsChild::Frame::Sheet) {
            auto sheet = std::make_unique<SheetData>();
            sheet->name = child.name();
            sheet->loaded = true;
            s = sheet.get();
            d.sheets.push_back(std::move(sheet));
        } else if (frame == XlsChild::Frame::Cell && s) {
            noteBounds(*s, child.row(), child.column());
            s->cells[cellKey(child.row(), child.column())] = std::move(child.cell());
        } else {
            result = frame == XlsChild::Frame::Failed ? child.why() : XlsRead::Unreadable;
        }
    }
    if (result != XlsRead::Done) {
        d.sheets.clear();
        return xlsRefusal(result, child, path, cap);
    }
    d.styleFormats = child.dateFormats();
    return {};
}

namespace {

// Why a folder cannot hold a file: the system's reason, in a few Italian words.
QString folderTrouble(const QString& folder, int error)
{
    switch (error) {
    case ENOENT:
        // The system says a file or a folder is missing. Where the folder is there (one of the system's
        // own, as /proc, makes no file in it), it is the file.
        if (QFileInfo(folder).isDir())
            return QStringLiteral("il file non esiste o non può essere creato");
        return QStringLiteral("la cartella non esiste");
    case ENOTDIR: return QStringLiteral("non è una cartella");
    case EACCES:
    case EPERM: return QStringLiteral("accesso negato");
    case EROFS: return QStringLiteral("è di sola lettura");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("spazio esaurito");
    case EOPNOTSUPP: return QStringLiteral("operazione non supportata");
    case ELOOP: return QStringLiteral("troppi collegamenti simbolici nel percorso");
    case ENAMETOOLONG: return QStringLiteral("nome troppo lungo");
    case EMFILE:
    case ENFILE: return QStringLiteral("troppi file aperti");
    case ENOMEM: return QStringLiteral("memoria esaurita");
    case EIO: return QStringLiteral("errore di lettura o scrittura sul disco");
    case EFBIG: return QStringLiteral("file troppo grande");
    default: return QStringLiteral("errore di sistema n. %1: %2").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

}  // namespace

// Why an .xls cannot be read, in the words of Workbook::open.
QString xlsRefusal(XlsRead why, const XlsChild& child, const QString& path, qint64 cap)
{
    switch (why) {
    case XlsRead::NoTempFolder:
        return QStringLiteral("Impossibile leggere la cartella di lavoro %1: la cartella temporanea %2 non può tenerne la copia da leggere (%3)")
            .arg(path, child.tempFolder(), folderTrouble(child.tempFolder(), child.tempError()));
    case XlsRead::TooLarge:
        return tooLarge(path, cap);
    case XlsRead::NoReader:
        return QStringLiteral("Impossibile leggere la cartella di lavoro %1: il programma %2, che legge i file .xls, non si avvia")
            .arg(path, xlsReaderProgram());
    default:
        return unreadable(path);
    }
}

void setXlsReader(const QString& program, int limitMsecs)
{
    xlsReader() = XlsReader{program, limitMsecs};
}

}  // namespace workbook
