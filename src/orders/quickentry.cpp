#include "orders/quickentry.h"

#include "import/codes.h"
#include "orders/articleline.h"
#include "platform/convert.h"
#include "platform/database.h"

#include <QDate>
#include <cstdlib>

namespace orders::quick {

namespace {

const QString kNoEan = QStringLiteral("0000000000000");

Code byEan(imports::ArticleLookup& lookup, const QString& key) {
    Code c;
    c.eanKey = key;
    if (const auto code = lookup.codeOfEan(key))
        c.codart = *code;
    else
        c.eanMissing = true;
    return c;
}

Code resolve(imports::ArticleLookup& lookup, const imports::codes::TypedCode& typed) {
    if (typed.eanKey.isEmpty())
        return Code{typed.articleCode, {}, false};
    return byEan(lookup, typed.eanKey);
}

}  // namespace

Code codeOf(imports::ArticleLookup& lookup, const QString& text, Mode mode) {
    if (mode == Mode::NrRiga) {
        bool ok = true;
        const qint32 code = conv::toInt32(conv::val(text), &ok);
        return Code{ok ? code : 0, {}, false};
    }
    return resolve(lookup, imports::codes::typedCode(text));
}

Code codeOfQuantityClick(imports::ArticleLookup& lookup, const QString& text) {
    return resolve(lookup, imports::codes::typedCodeOnClick(text));
}

QString modeName(Mode mode) {
    return mode == Mode::NrRiga ? QStringLiteral("Nr.Riga") : QStringLiteral("Codice/Ean");
}

std::optional<qint32> quantityOf(const QString& text) {
    bool ok = true;
    const qint32 q = conv::toInt32(conv::val(text), &ok);
    if (!ok)
        return std::nullopt;
    return q;
}

HandedLine handedLine(imports::ArticleLookup& lookup, const OrderLine& line) {
    HandedLine h;
    const qint64 codart = line.articoli.toLongLong();
    h.code = line.eanrig.toString();
    const Code byEan = codeOf(lookup, h.code, Mode::CodiceEan);
    if (byEan.eanMissing || byEan.codart != codart) {
        const QString number = QString::number(codart);
        const bool exists = lookup.article(codart).has_value();
        // A gone article of no EAN still goes over by its number: an empty box would leave the line
        // without a word on what became of its article.
        if ((exists && codeOf(lookup, number, Mode::NrRiga).codart == codart) || (!exists && h.code.isEmpty())) {
            h.code = number;
            h.mode = Mode::NrRiga;
        }
    }
    if (!line.quantita.isNull())
        h.quantity = conv::valText(line.quantita.toDouble());
    h.unit = line.unitam.toString();
    h.description = line.descrizione.toString();
    h.note = line.note.toString();
    return h;
}

Code codeFor(imports::ArticleLookup& lookup, const QString& text, Mode mode, const OrderLine* handed, Reading reading) {
    if (handed) {
        // The mode does not matter: the number handed over, read as an EAN in the other mode, may well
        // name another article.
        if (text == handedLine(lookup, *handed).code) {
            const qint64 own = handed->articoli.toLongLong();
            return Code{own > 0 ? own : 0, {}, false, true};
        }
    }
    return reading == Reading::QuantityClick ? codeOfQuantityClick(lookup, text) : codeOf(lookup, text, mode);
}

int pageStart(int bns) { return (bns / 19) * 19; }

OrderLine lineFor(imports::ArticleLookup& lookup, const imports::Article& a, double quantity, const QString& unit,
                  const QString& note) {
    const double offer = a.row.value(QStringLiteral("przoff")).toDouble();
    const Currency prezzo = offer > 0 ? Currency::fromDouble(offer) : a.przart;
    // A "CT" line is priced per package, any other per piece, as the editor's quantity box prices it; the
    // line holds the pieces so priced.
    const PricedLine priced = priceLine(quantity, a.imbart, prezzo.toDouble(),
                                        unit == QStringLiteral("CT") ? Pricing::PerPackage : Pricing::PerPiece);
    QString ean = a.ea1art;
    if (ean == kNoEan)
        ean = lookup.firstEanOf(a.codart).value_or(kNoEan);

    OrderLine l = lineOfArticle(a);
    l.unitam = unit;
    l.prezzo = prezzo.toDouble();
    l.quantita = quantity;
    l.colli = priced.colli;
    l.totrig = priced.totrig;
    l.eanrig = ean;
    l.note = note;
    return l;
}

Result writeLine(QSqlDatabase db, const OrderKey& key, const Entry& e, int rewrite) {
    Result r;
    if (e.code.isEmpty())
        return r;
    imports::ArticleLookup lookup(db);
    std::optional<StoredLine> handed;
    if (rewrite > 0) {
        QString error;
        handed = readLine(db, key, rewrite, &error);
        if (!error.isEmpty())
            return {Outcome::Failed, error};
    }
    // The code box still holding the text looked up names what the boxes show.
    const Code code = e.shown && e.code == e.shown->text ? e.shown->code
                                                          : codeFor(lookup, e.code, e.mode, handed ? &handed->line : nullptr);
    const std::optional<imports::Article> article = code.eanMissing ? std::nullopt : lookup.article(code.codart);
    // The line's own article gone, nothing else in the boxes can make the line writable: saying so before
    // any other check spares the user mending a quantity or a unit for a line that is not written anyway.
    if (code.handedOver && !article)
        return {Outcome::ArticleMissing, kArticleMissing};
    if (e.unit.isEmpty())
        return {Outcome::NoUnit, kNoUnit};
    if (code.eanMissing)
        return {Outcome::EanMissing, kArticleMissing};
    if (e.shown && article && article->codart != e.shown->code.codart) {
        // The boxes show the handed-over line as it reads, any other article as the master has it.
        const qint64 shownCode = e.shown->code.codart;
        const std::optional<imports::Article> shown = lookup.article(shownCode);
        // Descriptions are kept filled with blanks to their width; the message reads them as words.
        const QString described = handed && handed->line.articoli.toLongLong() == shownCode
                                      ? handed->line.descrizione.toString()
                                      : (shown ? shown->desart : QString());
        return {Outcome::OtherArticle, kOtherArticle.arg(e.code.trimmed(), modeName(e.mode), QString::number(article->codart),
                                                         article->desart.trimmed(), QString::number(shownCode), described.trimmed())};
    }
    // The quantity the handed-over line holds, still in its box, is that quantity: rounding it to whole
    // packages would change a line the user did not change.
    bool number = false;
    const double read = conv::val(e.quantity, &number);
    // Only for the line's own article: a fraction left in the box for another article is a quantity typed
    // anew for that one.
    const bool kept = handed && number && article && article->codart == handed->line.articoli.toLongLong() &&
                      !handed->line.quantita.isNull() && read == handed->line.quantita.toDouble();
    const std::optional<qint32> typed = quantityOf(e.quantity);
    // A figure past 32 bits is past the bound too.
    if (!kept && !typed)
        return {Outcome::QuantityTooLarge, kQuantityTooLarge.arg(e.quantity.trimmed())};
    const double quantity = kept ? read : double(*typed);
    if (std::abs(quantity) > kQuantitaMassima)
        return {Outcome::QuantityTooLarge, kQuantityTooLarge.arg(e.quantity.trimmed())};
    if (quantity == 0)
        return {Outcome::ZeroQuantity, kZeroQuantity};
    if (!article)
        return {Outcome::ArticleMissing, kArticleMissing};

    r.outcome = Outcome::Written;
    if (kept && e.unit == handed->line.unitam.toString()) {
        // Code, quantity and unit as the line came: the line keeps its figures, also when another window
        // priced it (a "PZ" line per package) or the article's price has changed since; only a note
        // changed is written.
        r.bns = rewrite;
        r.rewritten = true;
        if (e.note == handed->line.note.toString())
            return r;
        OrderLine note;
        note.note = e.note;
        QString error;
        if (!rewriteLine(db, key, rewrite, note, &error))
            return {Outcome::Failed, error};
        return r;
    }
    OrderLine line = lineFor(lookup, *article, quantity, e.unit, e.note);
    if (handed) {
        if (e.note.isEmpty() && handed->line.note.isNull())
            line.note = QVariant();
        QString error;
        if (!rewriteLine(db, key, rewrite, line, &error, RewrittenPieces::AsPriced))
            return {Outcome::Failed, error};
        r.bns = rewrite;
        r.rewritten = true;
    } else {
        LineWriter writer(db, key);
        r.bns = writer.isValid() ? writer.add(line) : 0;
        if (r.bns == 0)
            return {Outcome::Failed, writer.error()};
    }
    return r;
}

}  // namespace orders::quick
