#include "articles/articoli.h"

#include "app/modulo1.h"
#include "common/ean.h"
#include "platform/convert.h"
#include "platform/database.h"

#include <QSqlQuery>

namespace articoli {

namespace {

bool vuoto(const QVariant& v) { return !v.isValid() || v.isNull() || v.toString().isEmpty(); }

QString testo(const QVariant& v) { return vuoto(v) ? QString() : conv::str(v); }

}  // namespace

std::optional<Scheda> leggoScheda(QSqlDatabase db, int32_t codart, QString* error) {
    Recordset rs = Recordset::table(db, QStringLiteral("articolo"));
    if (!rs.isOpen() || !rs.setIndex(QStringLiteral("primary"))) {
        if (error)
            *error = rs.lastError();
        return std::nullopt;
    }
    if (!rs.seek(QVariant(codart)))
        return std::nullopt;

    Scheda s;
    s.codart = conv::str(rs.value(QStringLiteral("codart")));
    s.desart = rs.value(QStringLiteral("desart")).toString();
    s.umart = testo(rs.value(QStringLiteral("umart")));
    s.imbart = testo(rs.value(QStringLiteral("imbart")));
    s.ivart = testo(rs.value(QStringLiteral("ivart")));
    s.stato = testo(rs.value(QStringLiteral("stato")));
    if (!vuoto(rs.value(QStringLiteral("ea1art"))))
        s.ea1art = rs.value(QStringLiteral("ea1art")).toString();
    s.desfor = testo(rs.value(QStringLiteral("desfor")));
    s.desgru = testo(rs.value(QStringLiteral("desgru")));

    const Currency prezzo = Currency::fromVariant(rs.value(QStringLiteral("przart")));
    Currency offerta;
    const QVariant przoff = rs.value(QStringLiteral("przoff"));
    if (!vuoto(przoff)) {
        offerta = Currency::fromVariant(przoff);
        // An article without an offer carries the zero date the price-list update marks it with: an
        // empty date, shown empty.
        const QDate d1 = conv::dateOf(rs.value(QStringLiteral("data1")));
        const QDate d2 = conv::dateOf(rs.value(QStringLiteral("data2")));
        if (d1.isValid())
            s.data1 = conv::display(d1, conv::Figure::Date);
        if (d2.isValid())
            s.data2 = conv::display(d2, conv::Figure::Date);
    }
    const double p = prezzo.toDouble();
    const double o = offerta.toDouble();
    if (o != 0 && p != 0)
        s.perc = conv::format((o - p) / p * 100.0, QStringLiteral("##0.00"));
    // Prices as every grid shows them: three decimals, and the fourth a price may carry kept.
    s.przart = conv::display(p, conv::Figure::Price);
    s.przoff = conv::display(o, conv::Figure::Price);
    const double iva = rs.value(QStringLiteral("ivart")).toDouble();
    const Currency imposta = Currency::fromDouble(p * iva / 100.0);
    s.przivato = conv::display((prezzo + imposta).toDouble(), conv::Figure::Price);

    s.inOfferta = rs.value(QStringLiteral("fl1art")).toInt() != 0;
    s.magazzino = rs.value(QStringLiteral("tipges")).toString() == QLatin1String("M");

    const QVariant pubblico = rs.value(QStringLiteral("przpub"));
    if (!vuoto(pubblico) && pubblico.toDouble() > 0) {
        const double pub = pubblico.toDouble();
        s.przpub = conv::format(pub, QStringLiteral("#0.00"));
        const double v = conv::val(s.ivart);
        const double netto = pub / (v / 100.0 + 1.0);
        s.margine = conv::format((netto - p) / netto, QStringLiteral("#0%"));
    }
    return s;
}

std::optional<int32_t> codiceDigitato(const QString& text) {
    bool ok = false;
    const QString t = text.trimmed();
    const qlonglong n = t.toLongLong(&ok);
    if (!ok || n < INT32_MIN || n > INT32_MAX)
        return std::nullopt;
    return int32_t(n);
}

bool aproElencoDescrizioni(QSqlQueryModel* model, QSqlDatabase db, QString* error) {
    // Only the two columns the list shows: the rows come from the "desart" index in its order.
    return database::setModelQuery(model, db, QStringLiteral("SELECT codart, desart FROM articolo ORDER BY desart"), {}, error);
}

QStringList codiciEan(QSqlDatabase db, int32_t codart, QString* error) {
    QStringList out;
    QSqlQuery q = database::select(
        db, QStringLiteral("SELECT eanare AS CodiceEan, codare AS CodiceArticolo FROM codean WHERE codare = ? ORDER BY eanare"),
        {codart}, error);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

printer::EndResult stampoEan(printer::Printer& p, const QStringList& codici) {
    if (codici.isEmpty())
        return {};
    p.setDocumentName(QStringLiteral("ean"));
    for (const QString& codice : codici) {
        M().ean_lavoro = codice;
        QString dodici = M().ean_lavoro.str().left(12);
        ean13(dodici);
        p.print(QStringLiteral(" "));
        p.setFontName(QStringLiteral("code ean13"));
        p.setFontSize(25);
        // A barcode that would run past the bottom of the page goes whole onto the next one.
        if (p.currentY() + p.textHeight() > p.scaleTop() + p.scaleHeight())
            p.newPage();
        p.print(M().barre_ean);
    }
    return p.endDoc();
}

}  // namespace articoli
