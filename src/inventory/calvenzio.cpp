#include "inventory/calvenzio.h"

#include "platform/drive.h"

#include <QFileInfo>

namespace inventario {

namespace {


QString testoDi(const QVariant& v) {
    // A key stored as a number compares as its digits.
    if (v.typeId() == QMetaType::Double && v.toDouble() == double(qint64(v.toDouble())))
        return QString::number(qint64(v.toDouble()));
    return v.toString();
}

const char* const kCampoChiave = "IDArticolo";
const char* const kCampiSconto[5] = {"scontoa", "sconto1", "sconto2", "sconto3", "sconto4"};

}  // namespace

QString chiave(const QString& codice) {
    qsizetype i = 0;
    while (i < codice.size() && codice.at(i) == QLatin1Char('0'))
        ++i;
    return codice.mid(i).leftJustified(16, QLatin1Char(' '), true);
}

QString secondaChiave(const QString& chiave) { return (QLatin1Char('0') + chiave.left(15)).leftJustified(16, QLatin1Char(' ')); }

Currency costoNetto(const QVariant& costo, const QVariantList& sconti) {
    Currency netto = Currency::fromVariant(costo);
    for (const QVariant& s : sconti) {
        if (s.isNull() || !s.isValid())
            continue;
        const double n = netto.toDouble();
        netto = Currency::fromDouble(n - s.toDouble() * (n / 100));
    }
    return netto;
}

std::optional<ArticoliCalve> ArticoliCalve::leggi(const mdb::Source& sorgente, const QString& nome, QString* errore) {
    ArticoliCalve a;
    QString motivo;
    std::optional<mdb::Table> t = sorgente.read(QStringLiteral("articoli"), &motivo);
    if (!t) {
        *errore = QStringLiteral("ATTENZIONE !!!! Nel database %1 la tabella articoli non esiste o non si può leggere: impossibile "
                                 "prezzare l'inventario.")
                      .arg(nome);
        return std::nullopt;
    }
    a.tabella_ = std::move(*t);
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
    for (int r = 0; r < a.tabella_.rowCount(); ++r) {
        const QVariant k = a.tabella_.rows[size_t(r)].value(chiaveCol);
        const QString testo = mdb::textKey(testoDi(k));
        if (!k.isNull() && !a.indice_.contains(testo))
            a.indice_.insert(testo, r);
    }
    return a;
}

std::optional<imports::Article> ArticoliCalve::cerca(const QString& chiave) const {
    const QString k = mdb::textKey(chiave);
    // A key of blanks names no article, even where a row has an empty key.
    if (k.trimmed().isEmpty())
        return std::nullopt;
    const auto it = indice_.constFind(k);
    if (it == indice_.constEnd())
        return std::nullopt;
    const QVariantList& riga = tabella_.rows[size_t(*it)];
    QVariantList sconti;
    for (int c : sconti_)
        sconti << riga.value(c);
    imports::Article a;
    a.desart = riga.value(descrizione_).toString();
    a.przart = costoNetto(riga.value(costo_), sconti);
    a.ivart = int(conv::roundHalfEven(riga.value(iva_).toDouble()));
    a.umart = riga.value(unita_).toString();
    return a;
}

std::optional<ArticoliCalve> apriArticoliCalve(QString* errore) {
    const QString nome = QString::fromLatin1(kDatabaseCalve);
    const std::shared_ptr<const mdb::Source> db = mdb::openSource(nome);
    if (!db) {
        *errore = QFileInfo(drive::realPath(nome)).isFile()
                      ? QStringLiteral("ATTENZIONE !!!! Il file %1 non è un database leggibile: impossibile prezzare l'inventario.").arg(nome)
                      : QStringLiteral("ATTENZIONE !!!! Il database %1 non esiste: impossibile prezzare l'inventario.").arg(nome);
        return std::nullopt;
    }
    return ArticoliCalve::leggi(*db, nome, errore);
}

terminali::RegolaCodice codiceCalvenzio(const ArticoliCalve& articoli) {
    return [&articoli](imports::ArticleLookup&, const terminali::Voce& v) {
        imports::Resolved r;
        r.key = chiave(v.codice);
        r.article = articoli.cerca(r.key);
        if (!r.article) {
            r.key = secondaChiave(r.key);
            r.article = articoli.cerca(r.key);
        }
        // The row keeps the key last sought, cut to the EAN's width.
        r.code.key = r.key;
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
    return v;
}

}  // namespace inventario
