// The Telxon terminal (Trxtelex): one new order of every record of the file, found or not, each line
// priced from the promotions that cover the order date. Its data file stays where it is.
#include "app/modulo1.h"
#include "import/records.h"
#include "orders/articleline.h"
#include "platform/database.h"
#include "terminals/models/models.h"

#include <QSqlQuery>
#include <memory>

namespace terminali {

namespace {

// A code is an EAN of codean, else an internal article code (nothing but zeros in positions 1-8 and the
// article code in 9-13, whose line takes the article's main EAN). Any other code is not found.
RegolaCodice codiceTelxon() {
    return [](imports::ArticleLookup& cerca, const Voce& v) {
        imports::Resolved r;
        r.code.key = v.codice;
        r.key = v.codice;
        r.lineEan = v.codice;
        if (const auto codice = cerca.codeOfEan(v.codice)) {
            r.articleCode = *codice;
            r.article = cerca.article(*codice);
            return r;
        }
        const double articolo = imports::numericValue(QStringView(v.codice).mid(8, 5));
        if (articolo > 0 && imports::numericValue(QStringView(v.codice).left(8)) == 0) {
            r.code.articleCode = conv::roundHalfEven(articolo);
            r.articleCode = r.code.articleCode;
            r.article = cerca.article(r.articleCode);
            if (r.article)
                r.lineEan = r.article->ea1art.leftJustified(13, QLatin1Char(' '), true);
        }
        return r;
    };
}

// The price of a line: the first promotion of its EAN (in the order of index "eanpro") whose days hold the
// order date, both days included, unless its price is 0; else the list price.
PrezzoRiga promozioni(QSqlDatabase db) {
    auto cerca = std::make_shared<database::Statement>(
        db, QStringLiteral("SELECT przarp FROM promozioni WHERE eanarp = ? AND substr(dalarp, 1, 10) <= ? "
                           "AND substr(allarp, 1, 10) >= ? ORDER BY rowid LIMIT 1"));
    return [cerca](QSqlDatabase, const imports::Article& a, const QString& ean, const QDate& data) {
        if (a.codart == orders::kNotFoundCode || !cerca->isValid())
            return a.przart;
        const QString giorno = data.toString(Qt::ISODate);
        if (!cerca->bind({ean, giorno, giorno}) || !cerca->exec() || !cerca->next())
            return a.przart;
        const Currency promozione = Currency::fromDouble(cerca->real(0));
        cerca->reset();
        return promozione.raw() != 0 ? promozione : a.przart;
    };
}

}  // namespace

QString fileTelxon() {
    QString codfat;
    QSqlDatabase db = database::open(M().percorso_dati);
    if (db.isOpen()) {
        QSqlQuery q = database::select(db, QStringLiteral("SELECT codfat FROM clienti WHERE codcliente = 1"));
        if (q.next())
            codfat = q.value(0).toString();
    }
    // The name carries no folder: it is found where the Telxon count file of the inventory is, at the top
    // of the program's drive.
    return QStringLiteral("00") + codfat.left(3).leftJustified(3, QLatin1Char(' ')) + QStringLiteral(".DAT");
}

const Profilo& telxon() {
    return unaVolta([] {
        Profilo p = ordineZornia(QStringLiteral("Trasferimento Dati da Telxon "),
                                 QStringLiteral("Programma di acquisizione Dati da terminalino Telxon a PC"), fileTelxon, regolaTelxon(),
                                 codiceTelxon());
        p.uscita = QStringLiteral("Annulla");
        p.dataRiga = DataRiga::Oggi;
        p.nonTrovati.quando = QuandoStampa::Mai;
        p.nonTrovati.riga = RigaNonTrovato::Articolo999999;
        p.registro = true;
        p.prezzi = promozioni;
        p.cancella = [](const QString&) { return QStringList{}; };
        p.numeroScelto = true;
        return p;
    });
}

}  // namespace terminali
