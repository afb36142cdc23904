/*
 * Builds the SQL of the article list as Query values whose sql() joins columns(), filtro and
 * ordina. It also keeps a typed package count per article in its Colli and turns the picked
 * articles into order lines. storeQuantity fills Colli and picked reads it back. writePicked
 * writes one line per article with Colli above 0 through a LineWriter, then clears every such
 * Colli, all under one database::Transaction.
 */
#include "orders/articlelist.h"

#include "import/articles.h"
#include "orders/picker.h"
#include "platform/database.h"

#include <QSqlQuery>

namespace orders::articlelist {

QString columns() {
    return QStringLiteral(
        "SELECT [Colli],[quantiuo] as Ord,[codart] as Codice,[desart] as Descrizione,[umart] as UnitaM,[imbart] as Imballo,"
        "[przart] as Prezzo,[ivart] as Iva, [desgru] as Gruppo,[ea1art] as Ean,[desfor] as Fornitore,[marchio],"
        "[fl1art] as Off,[przoff] FROM articolo");
}

Query opening(const QString& tipges) {
    // Articles with more picked packages come first, then the rest by description.
    return {QStringLiteral(" WHERE tipges= ? "), {tipges}, QStringLiteral(" ORDER BY [colli]DESC ,[desart] ASC")};
}

Query eanSearch(QSqlDatabase db, const QString& text, qint64* codart) {
    // The code stays 0 when the text is empty or no EAN matches, so the query asks for codart 0
    // and the caller learns of the miss through codart.
    qint64 code = 0;
    if (!text.isEmpty()) {
        imports::ArticleLookup lookup(db);
        if (const auto hit = lookup.firstEanContaining(text))
            code = hit->second;
    }
    if (codart)
        *codart = code;
    return {QStringLiteral(" WHERE [codart] = ? "), {code}, QStringLiteral(" ORDER BY [ea1art]")};
}

Query descriptionSearch(const QString& text, const QString& tipges) {
    const QString order = QStringLiteral(" ORDER BY [desart]");
    if (text.isEmpty())
        return {QStringLiteral(" WHERE   tipges= ? "), {tipges}, order};
    // The bound values follow the placeholders: the description pattern first, then tipges.
    return {QStringLiteral(" WHERE  desart ") + picker::kLike + QStringLiteral(" and tipges= ? "), {picker::containing(text), tipges},
            order};
}

// Only the ordering changes; filter and bound values are kept, so any earlier search can be
// resorted by price.
Query byPrice(Query q, const QString& verso) {
    q.ordina = QStringLiteral(" ORDER BY [przart] ") + verso;
    return q;
}

bool storeQuantity(QSqlDatabase db, qint64 codart, const QString& text, QString* error) {
    const picker::TypedQuantity q = picker::readQuantity(text);
    if (q.state != picker::TypedQuantity::Quantity)
        return false;
    // A quantity of 0 stores a null, which leaves the article out of the Colli > 0 selects of
    // picked and writePicked.
    return picker::storePicked(db, codart, q.value > 0 ? QVariant(q.value) : QVariant(), error);
}

QList<Picked> picked(QSqlDatabase db) {
    QList<Picked> out;
    QSqlQuery q = database::select(db, QStringLiteral("SELECT codart, desart, marchio FROM articolo WHERE Colli > 0 "
                                                      "ORDER BY desart, codart"));
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
    return out;
}

Written writePicked(QSqlDatabase db, const OrderKey& key, int markup) {
    Written w;
    database::Transaction tx(db);
    LineWriter writer(db, key);
    if (!writer.isValid()) {
        w.error = writer.error();
        return w;
    }
    QSqlQuery q = database::select(db,
                                   QStringLiteral("SELECT Colli, codart, desart, umart, imbart, przart, ivart, desgru, ea1art, "
                                                  "przoff FROM articolo WHERE Colli > 0 ORDER BY desart, codart"),
                                   {}, &w.error);
    if (!w.error.isEmpty())
        return w;
    const QDate today = QDate::currentDate();
    while (q.next()) {
        const double packages = q.value(0).toDouble();
        const double imballo = q.value(4).toDouble();
        const double list = q.value(5).toDouble();
        const double offer = q.value(9).toDouble();
        // An offer above 0 wins, without markup; otherwise the price is list plus markup percent,
        // e.g. list 2.00 at markup 10 gives 2.00 + 0.20 = 2.20.
        const Currency price = Currency::fromDouble(offer > 0 ? offer : list + list * markup / 100.0);
        const double pezzi = pieces(packages, imballo);
        OrderLine l;
        l.bdator = today;
        l.articoli = q.value(1);
        l.unitam = q.value(3);
        l.imballo = q.value(4);
        l.prezzo = price.toDouble();
        // quantita takes the packages and colli takes the pieces.
        l.quantita = packages;
        l.colli = pezzi;
        l.totrig = (price * pezzi).toDouble();
        l.descrizione = q.value(2).toString().left(35);
        l.iva = q.value(6);
        l.eanrig = q.value(8);
        l.desgru = q.value(7);
        const int bns = writer.add(l);
        // add returns 0 on failure; the counts are zeroed so the caller sees nothing written.
        if (bns == 0) {
            w.error = writer.error();
            return {0, 0, w.error};
        }
        ++w.lines;
    }
    // The read of articolo is ended before the UPDATE below rewrites the same table.
    q.finish();
    // Clears the picks with the same Colli > 0 condition the select used, so every article written
    // loses its pick.
    if (!database::exec(db, QStringLiteral("UPDATE articolo SET Colli = NULL WHERE Colli > 0"), {}, &w.error))
        return {0, 0, w.error};
    QString why;
    if (!tx.commit(&why))
        return {0, 0, QStringLiteral("Impossibile salvare le righe dell'ordine: %1").arg(why)};
    w.lastLine = writer.lastLine();
    return w;
}

}  // namespace orders::articlelist
