/*
 * Reads, stores and empties the supplier import profile held in the clienti row with codcliente 1,
 * and maps the form's column letters to the 0-based indexes kept in posiz1..posiz12. leggoProfilo
 * and colonnaDi turn the stored texts back into columns. salvoProfilo and cancelloProfilo both
 * write the twelve posiz fields and dec through one shared assignment list, so the values they
 * bind must follow its order.
 */
#include "spreadsheets/profilo.h"

#include "platform/convert.h"
#include "platform/database.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace fogli {

QString etichettaCampo(int campo) {
    static const char* const kEtichette[kCampi] = {
        "Codice Ean", "Descrizione articolo", "Unità di Misura", "Aliquota Iva", "Imballo", "Prezzo",
        "Codice Articolo", "Gruppo Merceologico", "Sottogruppo Merc.", "Fornitore", "Prezzo consigliato",
        "------------------------",
    };
    // The range check gives an empty caption for any index outside the twelve, instead of reading
    // past the table.
    return campo >= 0 && campo < kCampi ? QString::fromUtf8(kEtichette[campo]) : QString();
}

QStringList lettereColonne() {
    QStringList out;
    for (int k = 0; k < kColonne; ++k)
        out << QString(QChar(u'A' + k));
    return out;
}

// The position equals the value a field stores: "C" gives 2, while "c" or "AA" give -1.
int posizioneLettera(const QString& lettera) { return int(lettereColonne().indexOf(lettera)); }

// Halves go to the even neighbour: "2.5" gives 2 and "3.5" gives 4.
int interoDi(const QString& testo) { return int(conv::roundHalfEven(conv::val(testo))); }

std::optional<Profilo> leggoProfilo(QSqlDatabase db, QString* errore) {
    QString why;
    QSqlQuery q = database::select(db, QStringLiteral("SELECT * FROM clienti WHERE codcliente = 1"), {}, &why);
    // A query error is reported through errore. A missing row also gives nullopt but leaves errore
    // untouched, which is how callers tell the two cases apart.
    if (!why.isEmpty()) {
        if (errore)
            *errore = why;
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    const QSqlRecord r = q.record();
    Profilo p;
    p.dsccliente = r.value(QStringLiteral("dsccliente")).toString();
    p.dec = r.value(QStringLiteral("dec"));
    for (int i = 0; i < kCampi; ++i)
        p.posiz[size_t(i)] = r.value(QStringLiteral("posiz%1").arg(i + 1)).toString();
    return p;
}

std::optional<int> colonnaDi(const QString& posiz) {
    if (posiz.trimmed().isEmpty())
        return std::nullopt;
    return interoDi(posiz);
}

namespace {

QString elencoCampi() {
    QString campi;
    for (int i = 1; i <= kCampi; ++i)
        campi += QStringLiteral("posiz%1 = ?, ").arg(i);
    // Produces "posiz1 = ?, ..., posiz12 = ?, dec = ?": twelve placeholders and then dec, the
    // order in which both writers bind their values.
    return campi + QStringLiteral("dec = ?");
}

}  // namespace

bool salvoProfilo(QSqlDatabase db, const std::array<QString, kCampi>& posiz, double dec, QString* errore) {
    // The check, the insert and the update share one transaction. Once any step sets why, the
    // later steps are skipped and commit is never reached.
    database::Transaction tx(db);
    QString why;
    QSqlQuery c = database::select(db, QStringLiteral("SELECT 1 FROM clienti WHERE codcliente = 1"), {}, &why);
    const bool esiste = why.isEmpty() && c.next();
    // Releases the select before the insert or update runs on the same connection.
    c.finish();
    // A missing row is first created holding only codcliente, so the update that follows has a row
    // to fill.
    if (why.isEmpty() && !esiste)
        database::exec(db, QStringLiteral("INSERT INTO clienti (codcliente) VALUES (1)"), {}, &why);
    QVariantList valori;
    for (const QString& p : posiz)
        valori << p;
    valori << dec;
    if (why.isEmpty())
        database::exec(db, QStringLiteral("UPDATE clienti SET ") + elencoCampi() + QStringLiteral(" WHERE codcliente = 1"),
                       valori, &why);
    if (why.isEmpty() && tx.commit(&why))
        return true;
    if (errore)
        *errore = QStringLiteral("Impossibile salvare i parametri di importazione: %1").arg(why);
    return false;
}

bool cancelloProfilo(QSqlDatabase db, QString* errore) {
    QVariantList valori;
    for (int i = 0; i < kCampi; ++i)
        valori << QString();
    // Twelve empty texts switch every field off, and a null dec reads back as Null in
    // leggoProfilo.
    valori << QVariant();
    QString why;
    if (database::exec(db, QStringLiteral("UPDATE clienti SET ") + elencoCampi() + QStringLiteral(" WHERE codcliente = 1"),
                       valori, &why))
        return true;
    if (errore)
        *errore = QStringLiteral("Impossibile cancellare i parametri di importazione: %1").arg(why);
    return false;
}

}  // namespace fogli
