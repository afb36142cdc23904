#include "import/forms/scartate.h"

#include "app/modulo1.h"
#include "platform/drive.h"
#include "platform/safefile.h"

#include <QDateTime>

namespace scartate {

QString percorso() { return M().unita_disco + M().cartella_dati + QStringLiteral("scartate.txt"); }

QString elenco(const imports::ImportReport& r) {
    const qsizetype tenute = r.rejections.size();
    if (r.rejected <= qMin<qsizetype>(tenute, imports::ImportReport::kShown))
        return {};
    const QString file = percorso();
    const QString errore =
        safefile::write(drive::realPath(file), r.rejectionListing(QDateTime::currentDateTime()).toUtf8());
    if (!errore.isEmpty())
        return QStringLiteral("L'elenco di tutte le righe scartate non è stato scritto: ") + errore;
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

QString testo(const imports::ImportReport& r) { return r.text(imports::ImportReport::kShown, elenco(r)); }

QString righe(const imports::ImportReport& r) {
    return r.shownRejections(imports::ImportReport::kShown, elenco(r)).join(QLatin1Char('\n'));
}

QString oltreLaPrima(const imports::ImportReport& r) {
    return r.rejected > 1 ? QLatin1Char('\n') + righe(r) : QString();
}

}  // namespace scartate
