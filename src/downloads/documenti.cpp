#include "downloads/documenti.h"

#include "app/modulo1.h"
#include "downloads/lettore.h"
#include "platform/archive.h"
#include "platform/codec.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/drive.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace documenti {

namespace {

QString campo(const QString& b, int start, int width) { return b.mid(start - 1, width); }

bool intero(const QString& t) {
    static const QRegularExpression re(QStringLiteral("^\\s*\\d+\\s*$"));
    return re.match(t).hasMatch();
}

QStringList fileDocumenti(const QString& dataFolder) {
    QDir dir(dataFolder);
    QStringList out;
    const QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& n : names)
        if (n.startsWith(QStringLiteral("ibbe"), Qt::CaseInsensitive))
            out << dir.filePath(n);
    return out;
}

}  // namespace

QString code6(int32_t codiceFat) { return conv::format(codiceFat, QStringLiteral("000000")); }

bool isFattura(const QString& line) { return !line.isEmpty() && line.at(0) == QLatin1Char('C'); }

QString rigaExport(const QString& record, const QString& ean) {
    const QString b = record.leftJustified(139, QLatin1Char(' '));
    const QString codice = campo(b, 26, 6);
    const QString importo = campo(b, 78, 6);
    if (!intero(codice) || !intero(importo))
        return {};
    const double valore = conv::val(importo) / 100.0;
    const double quantita = conv::val(campo(b, 134, 6));
    M().codart_lavoro = int32_t(conv::val(codice));
    M().valore_lavoro = float(valore);
    M().iva_lavoro = campo(b, 70, 2);
    QStringList f;
    f << campo(b, 7, 4);
    f << conv::format(conv::val(campo(b, 2, 5)), QStringLiteral("000000"));
    f << campo(b, 16, 5);
    f << campo(b, 13, 2) + QLatin1Char('/') + campo(b, 11, 2) + QLatin1Char('/') + campo(b, 9, 2);
    f << conv::format(conv::val(codice), QStringLiteral("000000"));
    f << ean.left(13).leftJustified(13, QLatin1Char(' '));
    f << campo(b, 38, 30);
    f << (quantita == 0 ? QStringLiteral("0000") : conv::format(valore / quantita, QStringLiteral("0000")));
    f << campo(b, 68, 2);
    f << conv::format(conv::val(campo(b, 70, 2)), QStringLiteral("00"));
    f << campo(b, 134, 6);
    f << importo + QLatin1Char('0');
    f << campo(b, 86, 9);
    f << QString(40, QLatin1Char('0'));
    return f.join(QLatin1Char(';'));
}

QString unisci(const QString& dataFolder) {
    QByteArray all;
    for (const QString& path : fileDocumenti(dataFolder)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("Impossibile leggere il documento %1").arg(QFileInfo(path).fileName());
        QByteArray data = f.readAll();
        // Each document keeps its own lines: one without a final line end would run into the next.
        if (!data.isEmpty() && !data.endsWith('\n') && !data.endsWith('\r'))
            data.append("\r\n");
        all.append(data);
    }
    return safefile::write(QDir(dataFolder).filePath(kTotale), all);
}

QString estrai(const QString& dataFolder, const QString& c6, bool* nessuno) {
    QDir dir(dataFolder);
    QStringList archivi;
    for (const QString& n : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (drive::matches(c6 + QStringLiteral("*.zip"), n))
            archivi << dir.filePath(n);
    if (nessuno)
        *nessuno = archivi.isEmpty();
    for (const QString& a : archivi) {
        const QString err = archive::extractAll(a, dataFolder);
        if (!err.isEmpty())
            return err;
    }
    return {};
}

Conversione converti(QSqlDatabase db, const QString& dataFolder, const QString& unita) {
    Conversione c;
    const QString totale = QDir(dataFolder).filePath(kTotale);
    lettore::Righe in(totale);
    if (!in.isOpen()) {
        c.errore = QStringLiteral("Impossibile leggere il file %1").arg(kTotale);
        return c;
    }
    QString line;
    QString numero;
    while (in.next(&line)) {
        if (isFattura(line)) {
            numero = campo(line.leftJustified(20, QLatin1Char(' ')), 16, 5).trimmed();
            break;
        }
    }
    static const QRegularExpression lettereCifre(QStringLiteral("^[A-Za-z0-9]*$"));
    if (!lettereCifre.match(numero).hasMatch()) {
        c.errore = QStringLiteral("Il numero del documento \"%1\" contiene caratteri non ammessi: il file delle fatture non è stato scritto.").arg(numero);
        return c;
    }
    c.file = unita + QStringLiteral("\\programmi\\calve\\F") + numero + QStringLiteral(".txt");

    QSqlQuery look(db);
    look.prepare(QStringLiteral("SELECT eanare FROM codean WHERE codare = ? ORDER BY rowid LIMIT 1"));
    QByteArray out;
    in.rewind();
    while (in.next(&line)) {
        if (!isFattura(line))
            continue;
        const QString b = line.leftJustified(139, QLatin1Char(' '));
        const QString codice = campo(b, 26, 6);
        QString ean;
        if (intero(codice)) {
            look.addBindValue(qint64(conv::val(codice)));
            if (look.exec() && look.next())
                ean = look.value(0).toString();
            look.finish();
        }
        const QString riga = rigaExport(line, ean);
        if (riga.isEmpty()) {
            ++c.scartate;
            continue;
        }
        out.append(codec::encode(riga));
        out.append("\r\n");
        ++c.righe;
    }
    drive::makeParent(c.file);
    const QString err = safefile::write(drive::realPath(c.file), out);
    if (!err.isEmpty()) {
        c.errore = err;
        return c;
    }
    c.ok = true;
    return c;
}

Scarico scarica(ftp::FtpClient& ftp, int32_t codiceFat, const QString& dataFolderLogical, const ftpx::StatusFn& status) {
    Scarico s;
    const QString c6 = code6(codiceFat);
    drive::remove(dataFolderLogical + c6 + QStringLiteral("*.zip"));
    drive::remove(dataFolderLogical + QStringLiteral("ibbe*.") + c6);
    drive::remove(dataFolderLogical + kTotale);
    Modulo1& m = M();
    for (QString& e : m.elenco_documenti)
        e.clear();

    // The fetch lands in a folder of its own, so the names fetched in this run are exactly the files
    // found there afterwards; only those are deleted on the server later.
    const QString real = drive::realPath(dataFolderLogical);
    QDir().mkpath(real);
    QTemporaryDir arrivo(QDir(real).filePath(QStringLiteral("documenti-XXXXXX")));
    const auto keep = [c6](const QString& name) { return name.left(6) == c6; };
    s.outcome = ftpx::run(ftp, ftpx::Caller::ScaricoFatture,
                          {ftpx::Step::list(keep, 0), ftpx::Step::getMatching(c6 + QStringLiteral("*.*"), arrivo.path(), 1)},
                          status);
    for (int i = 0; i < s.outcome.listed.size() && i < 500; ++i)
        m.elenco_documenti[size_t(i + 1)] = s.outcome.listed.at(i);
    if (!arrivo.isValid())
        return s;
    QDir dir(arrivo.path());
    for (const QString& n : dir.entryList(QDir::Files, QDir::Name)) {
        if (!keep(n))
            continue;
        const QString dest = QDir(real).filePath(n);
        QFile::remove(dest);
        if (QFile::rename(dir.filePath(n), dest))
            s.scaricati << n;
    }
    return s;
}

Scrittura scrivi(ftp::FtpClient& ftp, QSqlDatabase db, const QStringList& scaricati, int32_t codiceFat,
                 const QString& dataFolderLogical, const QString& unita, const ftpx::StatusFn& status) {
    Scrittura w;
    const QString real = drive::realPath(dataFolderLogical);
    bool nessuno = false;
    w.erroreEstrazione = estrai(real, code6(codiceFat), &nessuno);
    if (nessuno)
        return w;
    if (w.erroreEstrazione.isEmpty())
        w.erroreEstrazione = unisci(real);
    if (!w.erroreEstrazione.isEmpty())
        return w;
    w.conversione = converti(db, real, unita);
    w.convertito = w.conversione.ok;
    if (!w.convertito)
        return w;
    QList<ftpx::Step> steps;
    for (const QString& n : scaricati)
        steps << ftpx::Step::remove(n, 0);
    w.cancellazioneTentata = true;
    w.cancellazione = ftpx::run(ftp, ftpx::Caller::ScrivoFattura, steps, status);
    return w;
}

}  // namespace documenti
