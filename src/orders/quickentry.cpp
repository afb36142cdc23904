#include "orders/quickentry.h"

#include "orders/articleline.h"

#include "platform/convert.h"
#include "platform/database.h"

#include <QDate>
#include <cmath>

namespace orders::quick {

namespace {

const QString kNoEan = QStringLiteral("0000000000000");

// A whole number written with 13 digits; a value that has no such form keeps the text as typed, which
// codean cannot hold.
QString thirteenDigits(double n, const QString& text) {
    const double r = double(conv::roundHalfEven(n));
    if (r < 0 || r > 9999999999999.0)
        return text.left(13);
    return QString::number(qint64(r)).rightJustified(13, QLatin1Char('0'));
}

Code byEan(imports::ArticleLookup& lookup, const QString& key) {
    Code c;
    c.eanKey = key;
    if (const auto code = lookup.codeOfEan(key))
        c.codart = *code;
    else
        c.eanMissing = true;
    return c;
}

// An article number as typed: anything past the 64-bit range names no article.
qint64 articleNumber(double n) {
    if (!std::isfinite(n) || std::abs(n) > 9e15)
        return 0;
    return qint64(conv::roundHalfEven(n));
}

}  // namespace

Code codeOf(imports::ArticleLookup& lookup, const QString& text, Mode mode) {
    const double n = conv::val(text);
    if (mode == Mode::NrRiga) {
        bool ok = true;
        const qint32 code = conv::toInt32(n, &ok);
        return Code{ok ? code : 0, {}, false};
    }
    if (n > 999999999.0 && n < 99999999999.0)
        return Code{articleNumber(conv::val(text.mid(2, 9))), {}, false};
    return byEan(lookup, text.size() >= 13 ? text.left(13) : thirteenDigits(n, text));
}

Code codeOfQuantityClick(imports::ArticleLookup& lookup, const QString& text) {
    if (text.size() == 8)
        return byEan(lookup, thirteenDigits(conv::val(text), text));
    if (text.size() >= 9)
        return byEan(lookup, text.left(13).leftJustified(13, QLatin1Char(' ')));
    return Code{articleNumber(conv::val(text)), {}, false};
}

std::optional<qint32> quantityOf(const QString& text) {
    bool ok = true;
    const qint32 q = conv::toInt32(conv::val(text), &ok);
    if (!ok)
        return std::nullopt;
    return q;
}

int pageStart(int bns) { return (bns / 19) * 19; }

OrderLine lineFor(imports::ArticleLookup& lookup, const imports::Article& a, qint32 quantity, const QString& unit,
                  const QString& note) {
    const double offer = a.row.value(QStringLiteral("przoff")).toDouble();
    const Currency prezzo = offer > 0 ? Currency::fromDouble(offer) : a.przart;
    const double pieces = a.imbart * quantity;
    const Currency totrig = unit == QStringLiteral("CT") ? prezzo * pieces : prezzo * double(quantity);
    QString ean = a.ea1art;
    if (ean == kNoEan)
        ean = lookup.firstEanOf(a.codart).value_or(kNoEan);

    OrderLine l = lineOfArticle(a);
    l.unitam = unit;
    l.prezzo = prezzo.toDouble();
    l.quantita = quantity;
    l.colli = pieces;
    l.totrig = totrig.toDouble();
    l.eanrig = ean;
    l.note = note;
    return l;
}

Result writeLine(QSqlDatabase db, const OrderKey& key, const Entry& e, int rewrite) {
    Result r;
    const std::optional<qint32> quantity = quantityOf(e.quantity);
    if (e.code.isEmpty())
        return r;
    if (e.unit.isEmpty())
        return {Outcome::NoUnit, kNoUnit};
    imports::ArticleLookup lookup(db);
    const Code code = codeOf(lookup, e.code, e.mode);
    if (code.eanMissing)
        return {Outcome::EanMissing, kArticleMissing};
    const std::optional<imports::Article> article = lookup.article(code.codart);
    if (!quantity || *quantity == 0)
        return {Outcome::ZeroQuantity, kZeroQuantity};
    if (!article)
        return {Outcome::ArticleMissing, kArticleMissing};

    const OrderLine line = lineFor(lookup, *article, *quantity, e.unit, e.note);
    if (rewrite > 0 && database::select(db, QStringLiteral("SELECT 1 FROM movimenti WHERE bannoc = ? AND bnumer = ? AND bns = ?"),
                                        {key.anno, key.numero, rewrite})
                           .next()) {
        QString error;
        if (!rewriteLine(db, key, rewrite, line, &error))
            return {Outcome::Failed, error};
        r.bns = rewrite;
        r.rewritten = true;
    } else {
        LineWriter writer(db, key);
        r.bns = writer.isValid() ? writer.add(line) : 0;
        if (r.bns == 0)
            return {Outcome::Failed, writer.error()};
    }
    r.outcome = Outcome::Written;
    return r;
}

}  // namespace orders::quick
