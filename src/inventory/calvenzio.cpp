/*
 * Prices an inventory from the articoli table of a database. The table is read once, and its rows
 * are indexed by a normalised text of their key; look-ups return description, net cost after
 * discounts, VAT and unit. A terminal's code becomes a key by dropping its leading zeros and
 * padding it to 16 characters; a code not found is sought again with one zero put back.
 * verificaCifre checks a row's cost, discounts and VAT, so that a row with impossible figures is
 * refused instead of priced. calvenzio bundles these into a Variante whose lambdas hold the
 * ArticoliCalve by reference, so it must outlive the Variante.
 */
#include "inventory/calvenzio.h"

#include "platform/drive.h"

#include <QFileInfo>

#include <cmath>

namespace inventario {

namespace {

// A figure of articoli as a number: numbers as they are, a text as the regional settings write it
// ("12,50"); none for a text that is no number, a date or a binary field.
std::optional<double> cifra(const QVariant& v) {
    // Integer and floating types become a double. A string is parsed by the regional rules, and
    // anything else yields no value.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double n = conv::regionalNumber(v.toString(), &ok);
        return ok ? std::optional(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Both an invalid and a null variant count as empty.
bool vuoto(const QVariant& v) { return !v.isValid() || v.isNull(); }

// The figure as the reason shows it.
QString mostrato(const QVariant& v) {
    // At most 40 characters are shown, in quotes: the text 12A4500 shows as "12A4500".
    const QString t = v.typeId() == QMetaType::QString ? v.toString() : conv::str(v);
    return QLatin1Char('"') + t.left(40) + QLatin1Char('"');
}

QString testoDi(const QVariant& v) {
    // A key stored as a number compares as its digits.
    if (v.typeId() == QMetaType::Double && v.toDouble() == double(qint64(v.toDouble())))
        return QString::number(qint64(v.toDouble()));
    return v.toString();
}

const char* const kCampoChiave = "IDArticolo";
const char* const kCampiSconto[5] = {"scontoa", "sconto1", "sconto2", "sconto3", "sconto4"};

}  // namespace

// Example: "000123" skips three zeros and becomes "123" followed by 13 spaces. A code longer than
// 16 is cut to 16, and all zeros gives 16 spaces.
QString chiave(const QString& codice) {
    qsizetype i = 0;
    while (i < codice.size() && codice.at(i) == QLatin1Char('0'))
        ++i;
    return codice.mid(i).leftJustified(16, QLatin1Char(' '), true);
}

// Example: "123" padded to 16 becomes "0123" followed by 12 spaces. Taking only 15 characters
// keeps the result at 16.
QString secondaChiave(const QString& chiave) { return (QLatin1Char('0') + chiave.left(15)).leftJustified(16, QLatin1Char(' ')); }

// Each discount applies to the running net, not to the cost: a cost of 100 with discounts 10 and 5
// gives 90, then 85.5. A discount that is no number counts as 0.
Currency costoNetto(const QVariant& costo, const QVariantList& sconti) {
    Currency netto = Currency::fromVariant(costo);
    for (const QVariant& s : sconti) {
        if (s.isNull() || !s.isValid())
            continue;
        const double n = netto.toDouble();
        netto = Currency::fromDouble(n - cifra(s).value_or(0) * (n / 100));
    }
    return netto;
}

std::optional<imports::Problem> verificaCifre(const QVariant& costo, const QVariantList& sconti, const QVariant& iva,
                                              const QString& database, const QString& chiave) {
    const QString riga = QStringLiteral("l'articolo \"%1\" di %2 ha ").arg(chiave.trimmed(), database);
    // An empty cost is a cost of 0, as the count has always read it.
    const std::optional<double> c = vuoto(costo) ? std::optional(0.0) : cifra(costo);
    // A text that is no number, an infinite value, or one whose size reaches Currency::kMostUnits
    // is refused. A negative cost passes.
    if (!c || !std::isfinite(*c) || std::fabs(*c) >= Currency::kMostUnits)
        return imports::Problem{QStringLiteral("costo"), riga + QStringLiteral("costo %1, fuori dai limiti del campo").arg(mostrato(costo))};
    // Only the first bad discount is reported. The index is capped at 4 so the field name stays
    // inside kCampiSconto.
    for (qsizetype i = 0; i < sconti.size(); ++i) {
        const QVariant& s = sconti.at(i);
        if (vuoto(s))
            continue;
        const std::optional<double> n = cifra(s);
        // The negated range test also refuses NaN, which fails both comparisons.
        if (!n || !(*n >= 0 && *n <= 100))
            return imports::Problem{QString::fromLatin1(kCampiSconto[std::min<qsizetype>(i, 4)]),
                                    riga + QStringLiteral("sconto %1, non uno sconto da 0 a 100%").arg(mostrato(s))};
    }
    // As with the cost, an empty VAT counts as 0.
    const std::optional<double> a = vuoto(iva) ? std::optional(0.0) : cifra(iva);
    if (!a || !(*a >= 0 && *a <= 100))
        return imports::Problem{QStringLiteral("iva"), riga + QStringLiteral("iva %1, non un'aliquota da 0 a 100").arg(mostrato(iva))};
    return std::nullopt;
}

std::optional<ArticoliCalve> ArticoliCalve::leggi(const mdb::Source& sorgente, const QString& nome, QString* errore) {
    ArticoliCalve a;
    a.nome_ = nome;
    QString motivo;
    std::optional<mdb::Table> t = sorgente.read(QStringLiteral("articoli"), &motivo);
    // Every failure path writes through errore, so callers must pass a non-null pointer.
    if (!t) {
        *errore = QStringLiteral("ATTENZIONE !!!! Nel database %1 la tabella articoli non esiste o non si può leggere: impossibile "
                                 "prezzare l'inventario.")
                      .arg(nome);
        return std::nullopt;
    }
    a.tabella_ = std::move(*t);
    // The lambda stores the column and, when the field is missing, sets the message naming it. Its
    // false result stops the chain at the first missing field.
    const auto campo = [&a, &nome, errore](const char* nomeCampo, int* colonna) {
        *colonna = a.tabella_.columnIndex(QString::fromUtf8(nomeCampo));
        if (*colonna < 0)
            *errore = QStringLiteral("ATTENZIONE !!!! Nella tabella articoli del database %1 manca il campo %2: impossibile prezzare "
                                     "l'inventario.")
                          .arg(nome, QString::fromUtf8(nomeCampo));
        return *colonna >= 0;
    };
    int chiaveCol = -1;
    if (!campo(kCampoChiave, &chiaveCol) || !campo("Descrizione", &a.descrizione_) || !campo("costo", &a.costo_) ||
        !campo("iva", &a.iva_) || !campo("Unità_misura", &a.unita_))
        return std::nullopt;
    for (int i = 0; i < 5; ++i)
        if (!campo(kCampiSconto[i], &a.sconti_[i]))
            return std::nullopt;
    // A seek finds the first row of the key in the index; a later row with the same key is never reached.
    a.indice_.reserve(a.tabella_.rowCount());
    // Rows with a null key are left out of the index. Keys go through testoDi and then
    // mdb::textKey, so numeric and text keys meet.
    for (int r = 0; r < a.tabella_.rowCount(); ++r) {
        const QVariant k = a.tabella_.rows[size_t(r)].value(chiaveCol);
        const QString testo = mdb::textKey(testoDi(k));
        if (!k.isNull() && !a.indice_.contains(testo))
            a.indice_.insert(testo, r);
    }
    return a;
}

const QVariantList* ArticoliCalve::riga(const QString& chiave) const {
    // The same textKey normalisation as the index, so a look-up meets the indexed text.
    const QString k = mdb::textKey(chiave);
    // A key of blanks names no article, even where a row has an empty key.
    if (k.trimmed().isEmpty())
        return nullptr;
    const auto it = indice_.constFind(k);
    // The pointer is into this object's own table, valid while it lives.
    return it == indice_.constEnd() ? nullptr : &tabella_.rows[size_t(*it)];
}

QVariantList ArticoliCalve::sconti(const QVariantList& riga) const {
    QVariantList out;
    for (int c : sconti_)
        out << riga.value(c);
    return out;
}

std::optional<imports::Article> ArticoliCalve::cerca(const QString& chiave) const {
    const QVariantList* r = riga(chiave);
    if (!r)
        return std::nullopt;
    imports::Article a;
    a.desart = r->value(descrizione_).toString();
    a.przart = costoNetto(r->value(costo_), sconti(*r));
    // VAT is rounded half to even: 21.5 gives 22, and 22.5 gives 22 as well.
    a.ivart = int(conv::roundHalfEven(r->value(iva_).toDouble()));
    a.umart = r->value(unita_).toString();
    return a;
}

std::optional<imports::Problem> ArticoliCalve::verifica(const QString& chiave) const {
    const QVariantList* r = riga(chiave);
    if (!r)
        return std::nullopt;
    return verificaCifre(r->value(costo_), sconti(*r), r->value(iva_), nome_, chiave);
}

std::optional<ArticoliCalve> apriArticoliCalve(QString* errore) {
    const QString nome = QString::fromLatin1(kDatabaseCalve);
    const std::shared_ptr<const mdb::Source> db = mdb::openSource(nome);
    // A file that exists but will not open as a database is told apart from one that is not there.
    if (!db) {
        *errore = QFileInfo(drive::realPath(nome)).isFile()
                      ? QStringLiteral("ATTENZIONE !!!! Il file %1 non è un database leggibile: impossibile prezzare l'inventario.").arg(nome)
                      : QStringLiteral("ATTENZIONE !!!! Il database %1 non esiste: impossibile prezzare l'inventario.").arg(nome);
        return std::nullopt;
    }
    return ArticoliCalve::leggi(*db, nome, errore);
}

terminali::RegolaCodice codiceCalvenzio(const ArticoliCalve& articoli) {
    // The lookup argument is unused; only this table is consulted.
    return [&articoli](imports::ArticleLookup&, const terminali::Voce& v) {
        imports::Resolved r;
        r.key = chiave(v.codice);
        r.article = articoli.cerca(r.key);
        // A code of zeros (0000000000000) names no article: no second key makes an article "0" of it.
        if (!r.article && !r.key.trimmed().isEmpty()) {
            r.key = secondaChiave(r.key);
            r.article = articoli.cerca(r.key);
        }
        // The row keeps the key last sought, cut to the EAN's width.
        r.code.key = r.key;
        // The 16-character key is cut to its first 13 characters.
        r.lineEan = r.key.left(13);
        return r;
    };
}

Variante calvenzio(const ArticoliCalve& articoli) {
    Variante v;
    v.regola = terminali::regolaMeteor(terminali::Meteor::Articolo);
    v.codice = codiceCalvenzio(articoli);
    v.scelte.numera = true;
    v.articoliDati = false;
    v.cancellaFile = true;
    // A row whose figures no honest table holds prices nothing: its line is refused and named.
    v.verifica = [&articoli](const terminali::Elemento& el) { return articoli.verifica(el.risolto.key); };
    return v;
}

}  // namespace inventario
