/*
 * Builds the SQL of the price-list picker's article grid and does the picker's database work.
 * Every grid query shares articleColumns(). Each GridQuery adds a WHERE clause with "?"
 * placeholders, its bound values in the same order, an ORDER BY and a layout number, and sql()
 * joins them. Picked quantities live in articolo.Colli: storePicked, pickedQuantity and
 * pickedCount write and read that column, and createFromPicked turns every Colli above 0 into an
 * order line, then empties it, all in one transaction. rebuildOnOrder keeps articolo.quantiuo in
 * step with the order lines not yet sent.
 */
#include "orders/picker.h"

#include "orders/orderdocument.h"

#include "platform/convert.h"
#include "platform/database.h"

#include <cmath>
#include <QSqlQuery>

namespace orders::picker {

// The backslash is escaped first, so the escapes added after it are not doubled: "50%_x" becomes
// "%50\%\_x%", matching kLike's escape character.
QString containing(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    t.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    t.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

QString articleColumns() {
    return QStringLiteral(
        "SELECT [codart] as Codice,[desart] as Descrizione,[ea1art] as Ean,[desgru] as Gruppo,[dessot] as Sottogruppo,"
        "[umart] as UM,[imbart] as Imb,[przart] as Prezzo,[ivart] as Iva,[desfor] as Fornitore ,[Colli],"
        "[quantiuo] as Ord,[fl1art] as off,[przoff]  FROM articolo");
}

GridQuery openingQuery(const QString& tipges) {
    return {QStringLiteral(" WHERE tipges= ? "), {tipges}, QStringLiteral(" ORDER BY [desart]"), 1};
}

// Only the whole part of the number read from the text is bound, so the list starts at that code.
GridQuery codeQuery(const QString& text, const QString& tipges) {
    return {QStringLiteral(" WHERE codart  >= ? and tipges= ? "), {qint64(conv::wholePart64(conv::val(text))), tipges}, QStringLiteral(" ORDER BY [codart]"), 1};
}

// No tipges filter: the article is found whatever its management type.
GridQuery articleQuery(qint64 codart) {
    return {QStringLiteral(" WHERE  codart  = ? "), {codart}, QStringLiteral(" ORDER BY [desgru],[desart]"), 1};
}

// With an empty text the query has no filter and no parameters, so it lists every article of every
// management type. Otherwise the bound values follow the placeholders in order: description,
// tipges, then supplier.
GridQuery descriptionQuery(const QString& text, const QString& supplier, const QString& tipges) {
    GridQuery q{{}, {}, QStringLiteral(" ORDER BY [desart]"), 1};
    if (text.isEmpty())
        return q;
    q.filtro = QStringLiteral(" WHERE  desart ") + kLike + QStringLiteral(" and tipges= ? ");
    q.params = {containing(text), tipges};
    if (!supplier.isEmpty()) {
        q.filtro += QStringLiteral(" and desfor") + kLike;
        q.params << containing(supplier);
    }
    return q;
}

// Each optional filter appends its placeholder and its value together, so params stay in
// placeholder order.
GridQuery supplierQuery(const QString& text, const QString& group, const QString& subgroup, const QString& description,
                        const QString& tipges) {
    GridQuery q{QStringLiteral(" WHERE desfor ") + kLike + QStringLiteral(" and tipges= ?"),
                {containing(text), tipges},
                // Sorted after the match: walking the group index row by row costs more than sorting.
                QStringLiteral(" ORDER BY +[desgru],[desfor],[desart]"),
                3};
    if (!group.isEmpty()) {
        q.filtro += QStringLiteral(" and desgru = ?");
        q.params << group;
    }
    if (!subgroup.isEmpty()) {
        q.filtro += QStringLiteral(" and dessot = ?");
        q.params << subgroup;
    }
    if (!description.isEmpty()) {
        q.filtro += QStringLiteral(" and desart") + kLike;
        q.params << containing(description);
    }
    return q;
}

// The subgroup is tested with isNull, not isEmpty: an empty but non-null subgroup still adds
// "dessot = ?" and keeps only articles with an empty dessot.
GridQuery groupQuery(const QString& group, const QString& subgroup, const QString& tipges) {
    GridQuery q{QStringLiteral(" WHERE desgru = ? and tipges = ?"), {group, tipges},
                QStringLiteral(" ORDER BY [desgru],[desart]"), 2};
    if (!subgroup.isNull()) {
        q.filtro += QStringLiteral(" and dessot = ?");
        q.params << subgroup;
    }
    return q;
}

// Keeps the filter and its parameters and replaces only the ordering, setting layout back to 1.
// verso is pasted into the SQL as it stands.
GridQuery priceOrder(GridQuery q, const QString& verso) {
    q.ordina = QStringLiteral(" ORDER BY [przart] ") + verso;
    q.layout = 1;
    return q;
}

qint64 articleOfEan(QSqlDatabase db, const QString& text, QString* ean13) {
    // The typed number loses its sign and fraction and is zero-filled: "801234" becomes
    // "0000000801234", which is stored in ean13 even when no article is found.
    const QString ean = conv::format(std::floor(std::abs(conv::val(text))), QStringLiteral("0000000000000"));
    if (ean13)
        *ean13 = ean;
    // When several codean rows share the EAN, the one with the lowest rowid wins.
    QSqlQuery q = database::select(db, QStringLiteral("SELECT codare FROM codean WHERE eanare = ? AND eanare <> '0000000000000' "
                                                   "ORDER BY rowid LIMIT 1"), {ean});
    return q.next() ? q.value(0).toLongLong() : 0;
}

QList<Group> groupTree(QSqlDatabase db, const QString& tipges, bool overEan) {
    QList<Group> out;
    QSqlQuery q = database::select(db,
                                   overEan ? QStringLiteral("SELECT desgru, dessot FROM doppio WHERE tipges = ? "
                                                            "GROUP BY desgru, dessot ORDER BY desgru, dessot")
                                           : QStringLiteral("SELECT desgru, dessot FROM articolo WHERE tipges = ? "
                                                            "GROUP BY desgru, dessot ORDER BY desgru, dessot"),
                                   {tipges});
    while (q.next()) {
        const QString g = q.value(0).toString();
        const QString s = q.value(1).toString();
        // Rows arrive sorted by group, so a new Group starts only when the name differs from the
        // last one ignoring case; spellings that differ only in case join the first one read.
        if (out.isEmpty() || out.last().name.compare(g, Qt::CaseInsensitive) != 0)
            out.append(Group{g, {}});
        // An empty dessot adds no subgroup, so a group can have none.
        if (!s.isEmpty())
            out.last().subgroups << s;
    }
    return out;
}

// Year 0 makes "?1 = 0" true, so the lines of every year count. Comparing with "IS NOT" also
// writes articles whose quantiuo is Null. The first statement clears only articles with no unsent
// line, so the second does not have to touch them.
bool rebuildOnOrder(QSqlDatabase db, QString* error, int year) {
    database::Transaction tx(db);
    QString reason;
    // Only the figures that change are written: the articles on order are few, and an opening that finds
    // them as they were writes nothing. The articles no unsent line holds any more go back to 0 (found
    // through the index of the articles on order, never by reading the whole list); the others take the
    // quantity of their last unsent line read, in one pass over those lines.
    if (!database::exec(db,
                        QStringLiteral("UPDATE articolo SET quantiuo = 0 WHERE quantiuo <> 0 AND codart NOT IN (SELECT articoli FROM "
                                       "movimenti WHERE bflag3 = 0 AND (?1 = 0 OR bannoc = ?1) AND articoli IS NOT NULL)"),
                        {year}, &reason) ||
        !database::exec(db,
                        QStringLiteral("UPDATE articolo SET quantiuo = ultima.quantita FROM (SELECT articoli, quantita, max(rowid) "
                                       "FROM movimenti WHERE bflag3 = 0 AND (?1 = 0 OR bannoc = ?1) GROUP BY articoli) AS ultima "
                                       "WHERE articolo.codart = ultima.articoli AND articolo.quantiuo IS NOT ultima.quantita"),
                        {year}, &reason) ||
        !tx.commit(&reason)) {
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

// With no row for codlis, all three fields stay empty.
PriceList priceList(QSqlDatabase db, const QString& codlis) {
    PriceList p;
    QSqlQuery q = database::select(db, QStringLiteral("SELECT dsclistino, note, datafine FROM listini WHERE codlis = ?"), {codlis});
    if (q.next()) {
        p.description = q.value(0).toString();
        p.from = q.value(1).toString();
        p.to = q.value(2).toString();
    }
    return p;
}

TypedQuantity readQuantity(const QString& text) {
    const conv::Typed t = conv::readTyped(text);
    switch (t.state) {
    case conv::Typed::Partial:
        return {TypedQuantity::Start, 0};
    case conv::Typed::NotANumber:
        return {TypedQuantity::Refused, 0};
    case conv::Typed::Number:
        break;
    }
    // A well-formed number is still refused past three decimals or above kQuantitaMassima:
    // "1,2345" is refused. The negated comparison also refuses a NaN value.
    if (t.decimals > 3 || !(t.value <= kQuantitaMassima))
        return {TypedQuantity::Refused, 0};
    return {TypedQuantity::Quantity, t.value};
}

bool isQuantity(const QString& text) { return readQuantity(text).state == TypedQuantity::Quantity; }

std::optional<QVariant> pickedQuantity(QSqlDatabase db, qint64 codart, QString* error) {
    QString reason;
    QSqlQuery q = database::select(db, QStringLiteral("SELECT Colli FROM articolo WHERE codart = ?"), {codart}, &reason);
    if (!reason.isEmpty()) {
        if (error)
            *error = reason;
        return std::nullopt;
    }
    // A query error gives nullopt, while a missing article or a Null Colli gives an empty
    // QVariant.
    return q.next() ? q.value(0) : QVariant();
}

bool storePicked(QSqlDatabase db, qint64 codart, const QVariant& quantity, QString* error) {
    return database::exec(db, QStringLiteral("UPDATE articolo SET Colli = ? WHERE codart = ?"), {quantity, codart}, error);
}

// Only values above 0 count, so neither Null nor 0 is a pick.
int pickedCount(QSqlDatabase db) {
    QSqlQuery q = database::select(db, QStringLiteral("SELECT COUNT(*) FROM articolo WHERE Colli > 0"));
    return q.next() ? q.value(0).toInt() : 0;
}

PickedResult createFromPicked(QSqlDatabase db, const OrderKey& key, const OrderHeader& header) {
    PickedResult r;
    database::Transaction tx(db);
    r.key = key;
    // numero 0 asks for a new order of the current year; any other key is appended to as it
    // stands.
    if (key.numero == 0) {
        r.key = createOrder(db, QDate::currentDate().year(), header, &r.error);
        if (!r.key.isValid())
            return r;
    }
    LineWriter writer(db, r.key);
    if (!writer.isValid()) {
        r.error = writer.error();
        return r;
    }
    QSqlQuery q = database::select(db,
                                   QStringLiteral("SELECT codart, desart, ea1art, umart, imbart, przart, ivart, Colli, przoff "
                                                  "FROM articolo WHERE Colli > 0 ORDER BY desart, codart"),
                                   {}, &r.error);
    if (!r.error.isEmpty())
        return r;
    const QDate today = QDate::currentDate();
    while (q.next()) {
        const double imb = q.value(4).toDouble();
        const double packages = q.value(7).toDouble();
        const double offer = q.value(8).toDouble();
        // With przart 2.00, przoff 1.50, Colli 3 and imbart 6, the price is 1.50, the pieces are
        // 18 and totrig is 27.00.
        const double price = offer > 0 ? offer : q.value(5).toDouble();
        const double pezzi = pieces(packages, imb);
        OrderLine l;
        l.bdator = today;
        l.articoli = q.value(0);
        l.imballo = q.value(4);
        l.quantita = packages;
        l.iva = q.value(6);
        l.prezzo = price;
        l.unitam = q.value(3);
        l.eanrig = q.value(2);
        l.colli = pezzi;
        // The description is cut to 35 characters.
        l.descrizione = q.value(1).toString().left(35);
        l.totrig = price * pezzi;
        if (writer.add(l) == 0) {
            r.error = writer.error();
            return r;
        }
        ++r.lines;
    }
    // Colli is emptied in the same transaction that writes the lines, and only for the rows above
    // 0 that were turned into lines.
    if (!database::exec(db, QStringLiteral("UPDATE articolo SET Colli = NULL WHERE Colli > 0"), {}, &r.error))
        return r;
    QString why;
    // When the commit fails, key and lines are still filled, so callers must check error first.
    if (!tx.commit(&why))
        r.error = QStringLiteral("Impossibile salvare l'ordine: %1").arg(why);
    return r;
}

}  // namespace orders::picker
