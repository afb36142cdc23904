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

// The card's fields, in the order its statement reads them.
enum Campo { Codart, Desart, Umart, Imbart, Ivart, Stato, Ea1art, Desfor, Desgru, Przart, Przoff, Data1, Data2, Fl1art,
             Tipges, Przpub };

}  // namespace

std::optional<Scheda> leggoScheda(QSqlDatabase db, int32_t codart, QString* error) {
    // One statement, prepared once on the connection and kept for every card after: the article sought
    // on its code as the "primary" index orders it.
    static const QString kScheda = QStringLiteral(
        "SELECT codart, desart, umart, imbart, ivart, stato, ea1art, desfor, desgru, przart, przoff, data1, data2, fl1art, "
        "tipges, przpub FROM articolo WHERE codart = ? ORDER BY codart, rowid LIMIT 1");
    QVariantList riga;
    if (!database::readRow(db, kScheda, {codart}, &riga, error))
        return std::nullopt;
    if (riga.isEmpty())
        return std::nullopt;
    const auto campo = [&riga](Campo c) -> const QVariant& { return riga.at(c); };

    Scheda s;
    s.codart = conv::str(campo(Codart));
    s.desart = campo(Desart).toString();
    s.umart = testo(campo(Umart));
    s.imbart = testo(campo(Imbart));
    s.ivart = testo(campo(Ivart));
    s.stato = testo(campo(Stato));
    if (!vuoto(campo(Ea1art)))
        s.ea1art = campo(Ea1art).toString();
    s.desfor = testo(campo(Desfor));
    s.desgru = testo(campo(Desgru));

    const Currency prezzo = Currency::fromVariant(campo(Przart));
    Currency offerta;
    const QVariant& przoff = campo(Przoff);
    if (!vuoto(przoff)) {
        offerta = Currency::fromVariant(przoff);
        // An article without an offer carries the zero date the price-list update marks it with: an
        // empty date, shown empty.
        const QDate d1 = conv::dateOf(campo(Data1));
        const QDate d2 = conv::dateOf(campo(Data2));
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
    const double iva = campo(Ivart).toDouble();
    const Currency imposta = Currency::fromDouble(p * iva / 100.0);
    s.przivato = conv::display((prezzo + imposta).toDouble(), conv::Figure::Price);

    s.inOfferta = campo(Fl1art).toInt() != 0;
    s.magazzino = campo(Tipges).toString() == QLatin1String("M");

    const QVariant& pubblico = campo(Przpub);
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

QString nonCodiceArticolo(const QString& codice) {
    return QStringLiteral("\"%1\" non è un codice articolo (un numero intero maggiore di 0)").arg(codice.trimmed());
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
