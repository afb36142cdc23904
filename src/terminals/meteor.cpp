/*
 * Builds the METEOR article file. Records come from the archive (recordDaArchivio) or from an
 * older text file (leggoTesto), and each is shaped into 57 fixed columns: 13 + 30 + 3 + 5 + 6.
 * scrivo then encodes every record in memory before a single safefile::write, so an interrupted
 * run leaves the old file as it was.
 */
#include "terminals/meteor.h"

#include "import/records.h"
#include "platform/codec.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/drive.h"
#include "platform/safefile.h"

#include <QSqlQuery>
#include <cmath>

namespace meteor {

QString percorsoArticoli() { return QStringLiteral("c:\\meteor\\articoli.dat"); }

QString colonnaImballo(const QVariant& imballo) {
    const double v = imballo.isNull() ? 0.0 : imballo.toDouble();
    // Rounds half to even: 12.5 gives 12 and "012", 13.5 gives 14. 1200 is clamped to "999" and -3
    // to "000".
    const int64_t n = conv::roundHalfEven(v);
    if (n <= 0)
        return QStringLiteral("000");
    if (n >= 1000)
        return QStringLiteral("999");
    return QString::number(n).rightJustified(3, QLatin1Char('0'));
}

QString record(const QString& ean, const QString& descrizione, const QVariant& imballo, const QVariant& codice) {
    QString codiceTesto;
    if (codice.isNull())
        codiceTesto = QStringLiteral("000000");
    else
        codiceTesto = QString::number(codice.toLongLong()).rightJustified(6, QLatin1Char('0')).left(6);
    return ean.left(13).leftJustified(13, QLatin1Char(' ')) + descrizione.left(30).leftJustified(30, QLatin1Char(' '))
           + colonnaImballo(imballo) + QStringLiteral("00000") + codiceTesto;
}

QStringList recordDaArchivio(QSqlDatabase db, QString* errore) {
    QStringList out;
    // An EAN row without an article code stands for article 0, as the terminal's loader expects.
    QSqlQuery q = database::select(db,
                                   QStringLiteral("SELECT c.eanare, c.codare, a.desart, a.imbart FROM codean c "
                                                  "JOIN articolo a ON a.codart = IFNULL(c.codare, 0) AND a.tipges = ? "
                                                  "ORDER BY c.eanare, c.rowid"),
                                   {QStringLiteral("M")}, errore);
    while (q.next())
        out << record(q.value(0).toString(), q.value(2).toString(), q.value(3), q.value(1).isNull() ? QVariant(0) : q.value(1));
    return out;
}

QString recordDaTesto(const QString& riga) {
    // Columns 2-14 of the line, padded with trailing blanks to 13.
    QString ean = riga.mid(1, 13).leftJustified(13, QLatin1Char(' '));
    // Leading blanks become zeros, unless the field is blank throughout.
    if (!ean.trimmed().isEmpty()) {
        // Only the leading run of blanks is replaced. "  1234567890 " becomes "001234567890 ", and
        // its trailing blank stays.
        for (QChar& c : ean) {
            if (c != QLatin1Char(' '))
                break;
            c = QLatin1Char('0');
        }
    }
    // Columns 18-31 as the description, padded to 30. Pack, filler and code are all zeros.
    return ean + riga.mid(17, 14).leftJustified(30, QLatin1Char(' ')) + QStringLiteral("000") + QStringLiteral("00000")
           + QStringLiteral("000000");
}

bool leggoTesto(const QString& realPath, QStringList& records, QString* errore) {
    // Every line gives a record, a blank one too.
    const imports::Layout layout = imports::Layout{{.name = QStringLiteral("riga"), .start = 1, .length = 1 << 20}}.keepBlankLines();
    imports::RecordReader lettore(layout);
    if (!lettore.open(realPath)) {
        if (errore)
            *errore = QStringLiteral("ATTENZIONE !!!! ") + lettore.error();
        return false;
    }
    // Each line becomes an article of the terminal as it stands: a record a CR cut would become two, so
    // nothing of the file is taken.
    records.clear();
    const QString rifiuto = imports::eachLineAsItStands(lettore, realPath, QStringLiteral("il file per il terminalino non è stato scritto"),
                                                        [&](const imports::Record& r) { records << recordDaTesto(r.view().toString()); });
    if (!rifiuto.isEmpty()) {
        records.clear();
        if (errore)
            *errore = QStringLiteral("ATTENZIONE !!!! ") + rifiuto;
        return false;
    }
    return true;
}

Esito scrivo(const QStringList& records, const progress::Callback& progress) {
    Esito e;
    e.totale = int(records.size());
    progress::Ticker ticker(progress, e.totale);
    QByteArray dati;
    // 59 bytes per record: 57 characters plus CR LF.
    dati.reserve(qsizetype(records.size()) * 59);
    for (const QString& r : records) {
        dati += codec::encode(r);
        dati += "\r\n";
        // A stop is checked before anything is written, so the existing file stays untouched.
        if (!ticker.step()) {
            e.messaggio = QStringLiteral("Creazione del file ") + percorsoArticoli() +
                          QStringLiteral(" interrotta: il file non è stato modificato.");
            return e;
        }
    }
    const QString errore = safefile::write(drive::realPath(percorsoArticoli()), dati);
    if (!errore.isEmpty()) {
        e.messaggio = QStringLiteral("ATTENZIONE !!!! Il file ") + percorsoArticoli() + QStringLiteral(" non è stato scritto.\n") + errore;
        return e;
    }
    e.ok = true;
    // scritti is set only here, after the whole file has been written.
    e.scritti = e.totale;
    return e;
}

}  // namespace meteor
