/*
 * Builds the SQL of the price-list picker over the doppio view as Query values carrying columns,
 * filter, bound values, order and a layout number. It also stores typed package counts in the
 * view's Colli and writes the picked articles into the open order. The load, code, EAN,
 * description and supplier searches all keep the tipges filter and codare=codart. The group and
 * subgroup searches drop codare=codart and use treeColumns. writePicked first makes sure the order
 * has a header, then adds lines from articolo through a LineWriter and clears only the picks it
 * wrote, within one database::Transaction.
 */
#include "orders/doppio.h"

#include "import/articles.h"
#include "orders/picker.h"
#include "platform/convert.h"
#include "platform/database.h"

#include <QSqlQuery>

namespace orders::doppio {

using picker::containing;
using picker::kLike;

QString loadColumns() {
    return QStringLiteral(
        "SELECT Colli, [codart] as Codice,[desgru] as Gruppo,[dessot] as Sottogruppo,[codean.eanare] as Ean,[desart] as "
        "Descrizione,[umart] as UM,[imbart] as Imb,[przart] as Prezzo,[ivart] as Iva,[desfor] as Fornitore ,[stato] as CEDI "
        "FROM doppio");
}

QString treeColumns() {
    return QStringLiteral(
        "SELECT Colli,[codart] as Codice,[ea1art] as ean,[desart] as Descrizione,[umart] as UM,[imbart] as Imb,[przart] as "
        "Prezzo,[ivart] as Iva,[desfor] as Fornitore,[Stato] FROM doppio");
}

QString confirmColumns() { return QStringLiteral("select * from doppio "); }

Query opening(const QString& tipges) {
    return {loadColumns(), QStringLiteral(" WHERE tipges= ? and codare=codart "), {tipges}, QStringLiteral(" ORDER BY [desgru],[dessot] "), 1};
}

Query byCode(const QString& campi, const QString& text, const QString& tipges) {
    // The typed text becomes a number rounded half to even, so 1234 lists codes from 1234 upward;
    // 12.5 starts at 12 and 13.5 at 14.
    return {campi, QStringLiteral(" WHERE codart  >= ? and tipges= ? and codare=codart"),
            {qint64(conv::roundHalfEven(conv::val(text))), tipges}, QStringLiteral(" ORDER BY [codart]"), 1};
}

Query byEan(const QString& campi, const QString& text, const QString& tipges) {
    Query q{campi, QStringLiteral(" WHERE  eanare ") + kLike + QStringLiteral("  and tipges= ? and codare=codart "),
            {containing(text), tipges}, QStringLiteral(" ORDER BY [desgru],[desart]"), 1};
    // Zeros alone stand in nearly every EAN and name none of their articles: the search lists no row.
    if (imports::findsNoEan(text))
        q.filtro += QStringLiteral(" and 1 = 0 ");
    return q;
}

namespace {

// Each condition added gets its value appended at once, so placeholders and params stay in the
// same order; an empty group or subgroup adds nothing.
void narrow(Query& q, const QString& group, const QString& subgroup) {
    if (!group.isEmpty()) {
        q.filtro += QStringLiteral(" and desgru = ?");
        q.params << group;
    }
    if (!subgroup.isEmpty()) {
        q.filtro += QStringLiteral(" and dessot = ?");
        q.params << subgroup;
    }
}

}  // namespace

Query byDescription(const QString& campi, const QString& text, const QString& group, const QString& subgroup,
                    const QString& supplier, const QString& tipges) {
    // The bound values run pattern, tipges, then group, subgroup and supplier, each only when
    // given.
    Query q{campi, QStringLiteral(" WHERE  desart ") + kLike + QStringLiteral(" and tipges= ? and codare=codart "),
            {containing(text), tipges}, QStringLiteral(" ORDER BY [desart]"), 1};
    narrow(q, group, subgroup);
    if (!supplier.isEmpty()) {
        q.filtro += QStringLiteral(" and desfor") + kLike;
        q.params << containing(supplier);
    }
    return q;
}

Query bySupplier(const QString& campi, const QString& text, const QString& group, const QString& subgroup,
                 const QString& description, const QString& tipges) {
    // Layout 3 goes with the supplier search; its order puts the supplier before the description
    // within each group.
    Query q{campi, QStringLiteral(" WHERE desfor ") + kLike + QStringLiteral(" and tipges= ? and codare=codart "),
            {containing(text), tipges}, QStringLiteral(" ORDER BY [desgru],[desfor],[desart]"), 3};
    narrow(q, group, subgroup);
    if (!description.isEmpty()) {
        q.filtro += QStringLiteral(" and desart") + kLike;
        q.params << containing(description);
    }
    return q;
}

Query byGroup(const QString& group, const QString& tipges) {
    return {treeColumns(), QStringLiteral(" WHERE desgru = ? and tipges = ?"), {group, tipges},
            QStringLiteral(" ORDER BY [desgru],[desart]"), 2};
}

Query bySubgroup(const QString& subgroup, const QString& tipges) {
    // A subgroup is matched by name alone, so equal names in different groups are all listed.
    return {treeColumns(), QStringLiteral(" WHERE dessot = ?  and tipges = ? "), {subgroup, tipges},
            QStringLiteral(" ORDER BY [desgru],[desart]"), 2};
}

Query confirmation() {
    // The filter is fixed, with no bound values.
    return {confirmColumns(), QStringLiteral(" WHERE colli > 0 and eanare <> '0000000000000'"), {},
            QStringLiteral(" ORDER BY [codart]"), 1};
}

bool storeColli(QSqlDatabase db, qint64 codart, const QString& text, QString* error) {
    QVariant v;
    // Blank text leaves v null and clears the count; text that is no quantity is refused without
    // writing.
    if (!text.trimmed().isEmpty()) {
        if (!picker::isQuantity(text))
            return false;
        // A comma is read as the decimal point, so 2,5 stores 2.5.
        v = conv::val(QString(text).replace(QLatin1Char(','), QLatin1Char('.')));
    }
    return database::exec(db, QStringLiteral("UPDATE doppio SET Colli = ? WHERE codart = ?"), {v, codart}, error);
}

Written writePicked(QSqlDatabase db, const OrderKey& key, const OrderHeader& header) {
    Written w;
    database::Transaction tx(db);
    // The header is written first when it is missing; a failure returns before any line is added.
    if (!ensureHeader(db, key, header, nullptr, &w.error))
        return w;
    LineWriter writer(db, key);
    if (!writer.isValid())
        return {0, writer.error()};
    // One line per article, however many EAN codes give it rows in the view.
    QSqlQuery q = database::select(db,
                                   QStringLiteral("SELECT Colli, codart, ea1art, desart, umart, imbart, przart, ivart, desfor "
                                                  "FROM articolo a WHERE Colli > 0 AND EXISTS (SELECT 1 FROM codean c "
                                                  "WHERE c.codare = a.codart) ORDER BY codart"),
                                   {}, &w.error);
    if (!w.error.isEmpty())
        return w;
    const QDate today = QDate::currentDate();
    QVariantList done;
    while (q.next()) {
        const double packages = q.value(0).toDouble();
        // The list price is used as stored, with no markup or offer.
        const Currency price = Currency::fromVariant(q.value(6));
        // For example, 3 packages of pack size 6 give 18 pieces and a total of 18 x price.
        const double pezzi = pieces(packages, q.value(5).toDouble());
        OrderLine l;
        l.bdator = today;
        l.quantita = packages;
        l.articoli = q.value(1);
        l.eanrig = q.value(2);
        l.descrizione = q.value(3).toString().left(35);
        l.unitam = q.value(4);
        l.imballo = q.value(5);
        l.prezzo = price.toDouble();
        l.colli = pezzi;
        l.totrig = (price * pezzi).toDouble();
        l.iva = q.value(7);
        l.desfor = q.value(8);
        if (writer.add(l) == 0)
            return {0, writer.error()};
        // Only the codes written are remembered, so an article with Colli but no codean row keeps
        // its pick.
        done << q.value(1);
        ++w.lines;
    }
    q.finish();
    for (const QVariant& codart : done) {
        if (!database::exec(db, QStringLiteral("UPDATE articolo SET Colli = NULL WHERE codart = ?"), {codart}, &w.error))
            return {0, w.error};
    }
    QString why;
    // A failed commit reports zero lines along with the commit's reason.
    if (!tx.commit(&why))
        return {0, QStringLiteral("Impossibile salvare le righe dell'ordine: %1").arg(why)};
    return w;
}

}  // namespace orders::doppio
