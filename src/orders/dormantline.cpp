/*
 * Turns one row of the older entry grid into an order line and stores it. check finds the article
 * by code, or else by the typed EAN, and picks the line number. It refuses the row with the first
 * failing message, or else fills the line. store then rewrites the line of that number when the
 * order has it, or adds it.
 */
#include "orders/dormantline.h"

#include "import/articles.h"
#include "orders/articleline.h"
#include "platform/convert.h"
#include "platform/database.h"

#include <QSqlQuery>

namespace orders::dormant {

// A missing customer returns at once with its message and cancel left false. The typed line number
// is kept and no line is filled.
Checked check(QSqlDatabase db, const OrderKey& key, const GridRow& row, const QString& customer) {
    Checked c;
    if (!row.bns.isEmpty())
        c.bns = conv::wholePart32(conv::val(row.bns));
    if (customer.isEmpty()) {
        c.message = kNoCustomer;
        return c;
    }
    imports::ArticleLookup lookup(db);
    std::optional<imports::Article> a = lookup.article(conv::wholePart64(conv::val(row.codice)));
    QString ean;
    if (a) {
        ean = a->ea1art;
    } else {
        if (row.ean.isEmpty())
            return {kNoArticle, true, c.bns, {}};
        // The EAN is cut or padded with spaces to 13 characters, so "8001234" becomes "8001234"
        // followed by six spaces.
        ean = row.ean.left(13).leftJustified(13, QLatin1Char(' '));
        a = lookup.articleOfEan(ean);
        if (!a)
            return {kNoArticle, true, c.bns, {}};
    }
    ean = ean.left(13).leftJustified(13, QLatin1Char(' '));
    // Without a typed number the row takes the one after the order's last line: a last line of 7
    // gives 8.
    if (c.bns == 0)
        c.bns = lastLine(db, key) + 1;

    const double quantity = conv::val(row.quantita);
    const double imballo = a->imbart;
    const QString fail[] = {
        a->desart.isEmpty() ? QStringLiteral("Attenzione !!!   Inserire la Descrizione  nell' Articolo.") : QString(),
        ean.trimmed().isEmpty() ? QStringLiteral("Attenzione !!!    Inserire il Codice Ean nell' Articolo.") : QString(),
        quantity == 0 ? QStringLiteral("Attenzione !!!    Inserire la Quantità.") : QString(),
        imballo == 0 ? QStringLiteral("Attenzione !!!     Inserire l' Imballo  nell' Articolo.") : QString(),
        a->ivart == 0 ? QStringLiteral("Attenzione !!!  Codice Iva Articolo insesistente.") : QString(),
        row.quantita.isEmpty() ? QStringLiteral("Attenzione !!!    Inserire la Quantità.") : QString(),
    };
    // The checks run in array order, so only the first failing message is shown.
    for (const QString& m : fail) {
        if (!m.isEmpty())
            return {m, true, c.bns, {}};
    }
    const double pezzi = pieces(quantity, imballo);
    c.line = lineOfArticle(*a);
    OrderLine& l = c.line;
    l.eanrig = ean;
    l.desgru = a->desgru;
    l.quantita = quantity;
    l.colli = pezzi;
    // The price multiplies the pieces rounded half to even, so 12.5 pieces at 2.00 give 24.00.
    l.totrig = (a->przart * double(conv::roundHalfEven(pezzi))).toDouble();
    return c;
}

bool store(QSqlDatabase db, const OrderKey& key, const Checked& row, QString* error) {
    QSqlQuery q = database::select(db, QStringLiteral("SELECT 1 FROM movimenti WHERE bannoc = ? AND bnumer = ? AND bns = ?"),
                                   {key.anno, key.numero, row.bns});
    // The probe query is finished before the rewrite, so its result set is released before the
    // connection is used again.
    if (q.next()) {
        q.finish();
        return rewriteLine(db, key, row.bns, row.line, error);
    }
    LineWriter writer(db, key);
    if (!writer.put(row.bns, row.line)) {
        if (error)
            *error = writer.error();
        return false;
    }
    return true;
}

}  // namespace orders::dormant
