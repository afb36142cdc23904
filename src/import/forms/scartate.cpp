/*
 * Builds the lines an import window's message shows of the rows its reports refused. When a
 * message cannot show them all, it also writes every kept row to percorso(). elenco decides,
 * report by report, whether that file is needed, writes it once for all the reports of a command,
 * and gives each message the line it adds. testo, righe, messaggio and nonRiuscita put that line
 * into the message text.
 */
#include "import/forms/scartate.h"

#include "app/modulo1.h"
#include "platform/drive.h"
#include "platform/safefile.h"

#include <QDateTime>

namespace scartate {

namespace {

// More rows refused than a message of the report shows.
bool tagliate(const imports::ImportReport& r) {
    // A report counts as cut when it refused more rows than it kept, or more than kShown,
    // whichever of the two is fewer.
    return r.rejected > qMin<qsizetype>(r.rejections.size(), imports::ImportReport::kShown);
}

// The line a message adds to name the list of its rows.
QString nota(const imports::ImportReport& r, const QString& file) {
    const qsizetype tenute = r.rejections.size();
    // The path on a line of its own: a message box wraps its long lines, and would cut the path in two.
    if (tenute == r.rejected)
        return QStringLiteral("Tutte le %1 righe scartate sono elencate nel file\n%2").arg(r.rejected).arg(file);
    return QStringLiteral("Le prime %1 delle %2 righe scartate sono elencate nel file\n%3\nLe altre %4 non sono elencate: "
                          "l'importazione ne tiene al più %5")
        .arg(tenute)
        .arg(r.rejected)
        .arg(file)
        .arg(r.rejected - tenute)
        .arg(imports::ImportReport::kKept);
}

// The heading of one import's rows among those of others: the files they came from.
QString fileDi(const imports::ImportReport& r) {
    QStringList file;
    // Each file name appears once, in the order in which its first row was kept.
    for (const imports::Rejection& x : r.rejections)
        if (!file.contains(x.file))
            file.append(x.file);
    return QStringLiteral("=== ") + file.join(QStringLiteral(", ")) + QStringLiteral(" ===\n");
}

}  // namespace

QString percorso() { return M().unita_disco + M().cartella_dati + QStringLiteral("scartate.txt"); }

QStringList elenco(const QList<const imports::ImportReport*>& reports) {
    QStringList note(reports.size());
    QList<const imports::ImportReport*> conRighe;
    bool serve = false;
    for (const imports::ImportReport* r : reports) {
        if (r && r->rejected > 0)
            conRighe.append(r);
        serve = serve || (r && tagliate(*r));
    }
    // No message is cut: every note stays empty and the file keeps what it held.
    if (!serve)
        return note;
    // The reports of one command are all listed with the same time.
    const QDateTime ora = QDateTime::currentDateTime();
    QString elencate;
    for (const imports::ImportReport* r : std::as_const(conRighe)) {
        // The heading of file names is written only when more than one report refused rows, with a
        // line break before each heading but the first.
        if (conRighe.size() > 1)
            elencate += (elencate.isEmpty() ? QString() : QStringLiteral("\n")) + fileDi(*r);
        elencate += r->rejectionListing(ora);
    }
    const QString file = percorso();
    const QString errore = safefile::write(drive::realPath(file), elencate.toUtf8());
    // All the reports share the one file, so a write error takes the place of the note of every
    // cut report.
    for (qsizetype i = 0; i < reports.size(); ++i) {
        if (!reports.at(i) || !tagliate(*reports.at(i)))
            continue;
        note[i] = errore.isEmpty() ? nota(*reports.at(i), file)
                                   : QStringLiteral("L'elenco di tutte le righe scartate non è stato scritto: ") + errore;
    }
    return note;
}

QString elenco(const imports::ImportReport& r) { return elenco(QList<const imports::ImportReport*>{&r}).first(); }

QString testo(const imports::ImportReport& r, const QString& nota) { return r.text(imports::ImportReport::kShown, nota); }

QString testo(const imports::ImportReport& r) { return testo(r, elenco(r)); }

QString righe(const imports::ImportReport& r) {
    return r.shownRejections(imports::ImportReport::kShown, elenco(r)).join(QLatin1Char('\n'));
}

QString messaggio(const QString& proprio, const imports::ImportReport& r, const QString& nota) {
    if (r.rejected == 0)
        return proprio;
    return proprio + QLatin1Char('\n') + r.counts() + QLatin1Char('\n') +
           r.shownRejections(imports::ImportReport::kShown, nota).join(QLatin1Char('\n'));
}

QString messaggio(const QString& proprio, const imports::ImportReport& r) {
    // elenco runs, and so may write the file, only when there is a refused row.
    return r.rejected == 0 ? proprio : messaggio(proprio, r, elenco(r));
}

QString oltreLaPrima(const imports::ImportReport& r) {
    // A single refused row is already named by the message, so nothing is added.
    return r.rejected > 1 ? QLatin1Char('\n') + righe(r) : QString();
}

QString nonRiuscita(const QString& proprio, const imports::ImportReport& r, bool primaNominata) {
    return primaNominata ? proprio + oltreLaPrima(r) : messaggio(proprio, r);
}

}  // namespace scartate
