#include "downloads/documenti.h"

#include "app/modulo1.h"
#include "downloads/scarico.h"
#include "platform/codec.h"
#include "platform/convert.h"
#include "platform/drive.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace documenti {

namespace {

QStringList fileDocumenti(const QString& dataFolder) {
    QDir dir(dataFolder);
    QStringList out;
    const QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& n : names)
        if (n.startsWith(QStringLiteral("ibbe"), Qt::CaseInsensitive))
            out << dir.filePath(n);
    return out;
}

// What keeps a record out of the export: its own fault, or no number of its document. The number is the
// record's own (documents joined keep theirs): without one its line would go out under no document, in the
// file named after another.
std::optional<imports::Problem> problema(const imports::Record& r) {
    if (auto p = r.check())
        return p;
    if (r.trimmed("numero").isEmpty())
        return imports::Problem{QStringLiteral("numero"), QStringLiteral("numero del documento vuoto")};
    return std::nullopt;
}

}  // namespace

QString code6(int32_t codiceFat) { return conv::format(codiceFat, QStringLiteral("000000")); }

const imports::Layout& layout() {
    using imports::Kind;
    static const imports::Layout l = imports::Layout{
        {.name = QStringLiteral("tipo"), .start = 1, .length = 1},
        {.name = QStringLiteral("campo2"), .start = 2, .length = 5, .kind = Kind::Number},
        {.name = QStringLiteral("anno"), .start = 7, .length = 4},
        {.name = QStringLiteral("anno2"), .start = 9, .length = 2},
        {.name = QStringLiteral("mese"), .start = 11, .length = 2},
        {.name = QStringLiteral("giorno"), .start = 13, .length = 2},
        {.name = QStringLiteral("numero"), .start = 16, .length = 5},
        {.name = QStringLiteral("articolo"), .start = 26, .length = 6, .kind = Kind::Whole},
        {.name = QStringLiteral("descrizione"), .start = 38, .length = 30},
        {.name = QStringLiteral("campo9"), .start = 68, .length = 2},
        {.name = QStringLiteral("iva"), .start = 70, .length = 2, .kind = Kind::Number},
        {.name = QStringLiteral("importo"), .start = 78, .length = 6, .kind = Kind::Whole},
        {.name = QStringLiteral("campo13"), .start = 86, .length = 9},
        {.name = QStringLiteral("quantita"), .start = 134, .length = 6, .kind = Kind::Number},
    }.width(139);
    return l;
}

QString rigaExport(const imports::Record& r, const QString& ean) {
    if (problema(r))
        return {};
    const auto num = [&](const char* f) { return imports::numericValue(r.fieldView(r.layout().col(f))); };
    const double valore = num("importo") / 100.0;
    const double quantita = num("quantita");
    M().codart_lavoro = int32_t(num("articolo"));
    M().valore_lavoro = float(valore);
    M().iva_lavoro = r.text("iva");
    QStringList f;
    f << r.text("anno");
    f << conv::format(num("campo2"), QStringLiteral("000000"));
    f << r.text("numero");
    f << r.text("giorno") + QLatin1Char('/') + r.text("mese") + QLatin1Char('/') + r.text("anno2");
    f << conv::format(num("articolo"), QStringLiteral("000000"));
    f << ean.left(13).leftJustified(13, QLatin1Char(' '));
    f << r.text("descrizione");
    f << (quantita == 0 ? QStringLiteral("0000") : conv::format(valore / quantita, QStringLiteral("0000")));
    f << r.text("campo9");
    f << conv::format(num("iva"), QStringLiteral("00"));
    f << r.text("quantita");
    f << r.text("importo") + QLatin1Char('0');
    f << r.text("campo13");
    f << QString(40, QLatin1Char('0'));
    // The other program splits the line at every ";": one inside a text would shift every field after
    // it, so it is written as a comma.
    for (QString& campo : f)
        campo.replace(QLatin1Char(';'), QLatin1Char(','));
    return f.join(QLatin1Char(';'));
}

QString rigaExport(const QString& line, const QString& ean) {
    imports::RecordReader reader(layout());
    reader.setData(codec::encode(line), kTotale);
    imports::Record r;
    return reader.next(r) ? rigaExport(r, ean) : QString();
}

QString unisci(const QString& dataFolder) {
    // Without a document there is nothing to convert: an empty export file would pass for a conversion,
    // and the documents on the server would be deleted after it.
    const QStringList documenti = fileDocumenti(dataFolder);
    if (documenti.isEmpty())
        return QStringLiteral("Nessun documento da convertire: il file delle fatture non è stato scritto.");
    QByteArray all;
    for (const QString& path : documenti) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("Impossibile leggere il documento %1: %2").arg(QFileInfo(path).fileName(), safefile::errorText(f));
        // Each document keeps its own lines, read by its own line ends: one of CR line ends beside one of CR
        // LF would have every record cut, one without a final line end would run into the next.
        all.append(imports::joinable(f.readAll()));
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
    // Only the document files are taken from the archives.
    for (const QString& a : archivi) {
        const QString err = scarico::estraiSolo(a, dataFolder, [](const QString& n) {
            return n.startsWith(QStringLiteral("ibbe"), Qt::CaseInsensitive);
        });
        if (!err.isEmpty())
            return err;
    }
    return {};
}

Conversione converti(QSqlDatabase db, const QString& dataFolder, const QString& unita) {
    Conversione c;
    imports::RecordReader reader(layout(), &c.report);
    if (!reader.open(QDir(dataFolder).filePath(kTotale)))
        return c;
    imports::Record r;
    QString numero;  // of the first invoice record that has one: it names the export file
    bool fatture = false;
    imports::ArticleLookup lookup(db);
    QByteArray out;
    while (reader.next(r)) {
        // Only invoice lines are converted; the piece of a record a CR cut is refused whatever its first
        // column says, since the record it came from may have been one. Such a piece holds no number of
        // the document either.
        if (!r.isSplitPiece() && r.text("tipo") != QStringLiteral("C"))
            continue;
        if (!r.isSplitPiece()) {
            fatture = true;
            if (numero.isEmpty())
                numero = r.trimmed("numero");
        }
        if (const auto problem = problema(r)) {
            // Named as the user knows the file (the folder read is a real path, no name of the program's).
            c.report.reject(kTotale, r.line(), problem->field, problem->reason, r.head(imports::ImportReport::kKeptText));
            continue;
        }
        const QString ean = lookup.firstEanOf(r.whole("articolo").value).value_or(QString());
        out.append(codec::encode(rigaExport(r, ean)));
        out.append("\r\n");
        ++c.righe;
        ++c.report.rowsWritten;
    }
    // Documents that give no invoice line, or none with a document number, would become an empty or
    // nameless export file passed off as a conversion, and the documents would then be deleted on the
    // server. The records refused are named with the failure all the same.
    const QString restano = QStringLiteral(": il file delle fatture non è stato scritto e i documenti restano sul server.");
    if (!fatture && c.report.rejected == 0) {
        c.report.fail(QStringLiteral("I documenti scaricati non contengono righe di fattura") + restano, imports::ErrorKind::Input);
        return c;
    }
    if (fatture && numero.isEmpty()) {
        c.report.fail(QStringLiteral("Il numero del documento è vuoto") + restano, imports::ErrorKind::Input);
        return c;
    }
    static const QRegularExpression lettereCifre(QStringLiteral("^[A-Za-z0-9]*$"));
    if (!lettereCifre.match(numero).hasMatch()) {
        c.report.fail(QStringLiteral("Il numero del documento \"%1\" contiene caratteri non ammessi").arg(numero) + restano,
                      imports::ErrorKind::Input);
        return c;
    }
    if (c.righe == 0) {
        c.report.fail(QStringLiteral("Nessuna riga di fattura dei documenti scaricati è stata convertita") + restano, imports::ErrorKind::Input);
        return c;
    }
    c.file = unita + QStringLiteral("\\programmi\\calve\\F") + numero + QStringLiteral(".txt");
    // A look-up the database could not answer would pass for an article without EAN.
    if (!lookup.error().isEmpty()) {
        c.report.fail(QStringLiteral("Lettura dei codici EAN non riuscita (%1): il file delle fatture non è stato scritto.").arg(lookup.error()));
        return c;
    }
    drive::makeParent(c.file);
    const QString err = safefile::write(drive::realPath(c.file), out);
    if (!err.isEmpty())
        c.report.fail(err);
    return c;
}

QString scartate(const Conversione& c, const QString& elenco) {
    if (c.report.rejected == 0)
        return {};
    return QStringLiteral("Righe di %1 non convertite nel file delle fatture (%2):\n").arg(kTotale).arg(c.report.rejected) +
           c.report.shownRejections(imports::ImportReport::kShown, elenco).join(QLatin1Char('\n'));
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
    if (w.conversione.report.failed())
        return w;
    QList<ftpx::Step> steps;
    for (const QString& n : scaricati)
        steps << ftpx::Step::remove(n, 0);
    w.cancellazioneTentata = true;
    w.cancellazione = ftpx::run(ftp, ftpx::Caller::ScrivoFattura, steps, status);
    return w;
}

}  // namespace documenti
