/*
 * Makes an order of the promotion lines that have a quantity (Sel > 0), all in one database
 * transaction. Articles that exist are priced and kept in memory, and the others are listed in
 * mancanti. Then the order header and its lines are written, and Sel is cleared on the lines that
 * were ordered. key and righe are set only after the commit. An empty key with no error means no
 * line was ordered.
 */
#include "promotions/ordine.h"

#include "import/articles.h"
#include "platform/convert.h"
#include "platform/database.h"

#include <QSqlQuery>
#include <vector>

namespace promozioni {

// Only "L" and "V" have an order type. Any other tipo, or none, gives an empty string.
QString tipoOrdine(const QString& tipo) {
    if (tipo == QStringLiteral("L"))
        return QStringLiteral("VOLANTINO CASH");
    if (tipo == QStringLiteral("V"))
        return QStringLiteral("GRAN RISPARMIO");
    return {};
}

OrdineCreato creaOrdine(QSqlDatabase db, const Chiave& k, const QDate& dal, const QDate& al) {
    OrdineCreato out;
    database::Transaction tx(db);

    QString tipo;
    {
        // The first locte row by rowid gives the type. When no header matches, tipo stays empty.
        QSqlQuery t = database::select(db, QStringLiteral("SELECT tipo FROM locte WHERE Numero = ? AND Anno = ? ORDER BY rowid LIMIT 1"),
                                       {k.numero, k.anno}, &out.errore);
        if (!t.isActive())
            return out;
        if (t.next())
            tipo = t.value(0).toString();
    }

    database::Statement righe(db, QStringLiteral("SELECT articoli, imballo, Sel, iva, costof, unitam, eanrig, descrizione, desgru, "
                                                 "bflag1, rowid FROM locmo WHERE bnumer = ?1 AND bannoc = ?2 AND Sel > 0 "
                                                 "ORDER BY bnumer, bns"));
    if (!righe.bindValues(k.numero, k.anno) || !righe.exec()) {
        out.errore = righe.lastError();
        return out;
    }
    imports::ArticleLookup articoli(db);
    const QDate oggi = QDate::currentDate();
    QList<orders::OrderLine> linee;
    std::vector<qint64> ordinate;  // rowids of the promotion lines ordered
    while (righe.next()) {
        const qint64 codice = righe.int64(0);
        // A missing article goes to mancanti as its EAN and trimmed description. Its rowid is not
        // kept, so its Sel survives for a later order.
        if (!articoli.exists(codice)) {
            if (!articoli.error().isEmpty()) {
                out.errore = articoli.error();
                return out;
            }
            out.mancanti << (righe.text(6) + QLatin1Char(' ') + righe.text(7).trimmed());
            continue;
        }
        const double sel = righe.real(2);
        const double imballo = righe.real(1);
        // The line is priced at the price it stores, the cost in cents: a cost of more decimals (the grid's
        // list can give four) would give a total that its pieces and price do not.
        const double prezzo = orders::round2(righe.real(4));
        const orders::PricedLine prezzata = orders::priceLine(sel, imballo, prezzo, orders::Pricing::PerPackage);
        orders::OrderLine l;
        l.bdator = oggi;
        l.articoli = codice;
        l.imballo = righe.value(1);
        l.quantita = sel;
        // The VAT text is rounded half-even, so "22" gives 22; a null VAT stays null.
        l.iva = righe.isNull(3) ? QVariant() : QVariant(qlonglong(conv::roundHalfEven(conv::val(righe.text(3)))));
        l.prezzo = prezzo;
        l.unitam = righe.value(5);
        l.eanrig = righe.value(6);
        l.colli = prezzata.colli;
        l.descrizione = righe.value(7);
        l.totrig = prezzata.totrig;
        l.desgru = righe.value(8);
        l.bflag1 = righe.value(9);
        linee.append(l);
        ordinate.push_back(righe.int64(10));
    }
    if (!righe.lastError().isEmpty()) {
        out.errore = righe.lastError();
        return out;
    }
    // Nothing to order returns before commit, with no key and no error.
    if (linee.isEmpty())
        return out;
    // The line limit is checked before createOrder, so an order that is too long writes no header.
    if (linee.size() > orders::kMaxLine) {
        out.errore = QStringLiteral("Un ordine non può avere più di %1 righe").arg(orders::kMaxLine);
        return out;
    }

    orders::OrderHeader h = orders::headerFromSettings();
    h.dataOr = oggi;
    h.codsede = 0;
    h.dscsede = QStringLiteral(" ");
    h.ordine_tipo = tipoOrdine(tipo);
    h.data1 = testoData(dal);
    h.data2 = testoData(al);
    const orders::OrderKey key = orders::createOrder(db, oggi.year(), h, &out.errore);
    if (!key.isValid())
        return out;
    orders::LineWriter scrivo(db, key);
    if (!scrivo.isValid()) {
        out.errore = scrivo.error();
        return out;
    }
    for (const orders::OrderLine& l : linee) {
        // add returning 0 means the line was not written, and the whole order is left uncommitted.
        if (scrivo.add(l) == 0) {
            out.errore = scrivo.error();
            return out;
        }
    }
    // An ordered line is ordered once: its quantity goes.
    database::Statement libero(db, QStringLiteral("UPDATE locmo SET Sel = NULL WHERE rowid = ?1"));
    // Only the rowids collected above are cleared, so lines skipped for a missing article keep
    // their quantity.
    for (const qint64 id : ordinate) {
        if (!libero.bindValues(id) || !libero.exec()) {
            out.errore = libero.lastError();
            return out;
        }
    }
    if (!tx.commit(&out.errore))
        return out;
    out.key = key;
    out.righe = int(linee.size());
    return out;
}

}  // namespace promozioni
