#include "promotions/nuoviarticoli.h"

#include "app/modulo1.h"
#include "platform/drive.h"

namespace promozioni {

namespace {

struct LineaArticolo {
    qint64 codice = 0;
    QString ean;
    QString descrizione;
    QString pezzi;
    QString unita;
    QString iva;
    double costo = 0;
    bool rifatturazione = false;
};

}  // namespace

const imports::Layout& layoutArticoli() {
    using imports::Kind;
    static const imports::Layout l = imports::Layout{
        {.name = QStringLiteral("anno"), .start = 1, .length = 4, .kind = Kind::Number},
        {.name = QStringLiteral("numero"), .start = 6, .length = 5, .kind = Kind::Number},
        {.name = QStringLiteral("codice"), .start = 21, .length = 6, .kind = Kind::Whole},
        {.name = QStringLiteral("ean"), .start = 28, .length = 13},
        {.name = QStringLiteral("descrizione"), .start = 42, .length = 30},
        {.name = QStringLiteral("pezzi"), .start = 73, .length = 4},
        {.name = QStringLiteral("unita"), .start = 78, .length = 2},
        {.name = QStringLiteral("iva"), .start = 81, .length = 2},
        {.name = QStringLiteral("costo"), .start = 99, .length = 9, .kind = Kind::Whole},
        {.name = QStringLiteral("rifatturazione"), .start = 200, .length = 14},
    };
    return l;
}

Result importaArticoli(QSqlDatabase db, const QString& dataFolder, const progress::Callback& progress) {
    Result res;
    imports::ImportReport& rep = res.report;
    const QString promoPath = dataFolder + kPromozioni;
    const QString assPath = dataFolder + kAssegnazioni;
    const int64_t cliente = codiceCedi(db);
    // Without a customer code every line passes, and the assignment file is not needed.
    if (!drive::exists(promoPath) || (cliente != 0 && !drive::exists(assPath))) {
        rep.fail(kMancanti, imports::ErrorKind::Input);
        return res;
    }
    imports::RecordReader promo(layoutArticoli(), &rep);
    if (!promo.open(promoPath))
        return res;
    Assegnate assegnate;
    if (cliente != 0) {
        imports::RecordReader ass(layoutAssegnazioni(), &rep);
        if (!ass.open(assPath))
            return res;
        assegnate = promozioniAssegnate(ass, cliente, false);
    }

    const imports::Layout& l = layoutArticoli();
    const imports::Col cAnno = l.col("anno"), cNumero = l.col("numero");
    QList<LineaArticolo> linee;
    const auto assegnata = [&](const imports::Record& r) {
        const int32_t anno = conv::wholePart32(imports::numericValue(r.fieldView(cAnno)));
        const int32_t numero = conv::wholePart32(imports::numericValue(r.fieldView(cNumero)));
        return cliente == 0 || assegnate.contains({anno, numero});
    };
    const auto prendo = [&](const imports::Record& r) {
        LineaArticolo a;
        a.codice = r.whole("codice").value;
        a.ean = r.text("ean");
        a.descrizione = r.text("descrizione");
        a.pezzi = r.text("pezzi");
        a.unita = r.text("unita");
        a.iva = r.text("iva");
        a.costo = double(r.whole("costo").value) / 1000.0;
        a.rifatturazione = r.text("rifatturazione") == QStringLiteral("Rifatturazione");
        linee.append(a);
    };
    if (!leggo(promo, res, kPromozioni, assegnata, prendo))
        return res;

    imports::ImportRun run(db, rep, progress);
    run.setTotal(linee.size());
    if (!run.begin())
        return res;
    imports::ArticleLookup articoli(db);
    articoli.setWholeRow(false);
    database::Statement eanAdd(db, QStringLiteral("INSERT INTO codean (eanare, statoe, codare) VALUES (?1, 'PROM', ?2)"));
    database::Statement artAdd(db, QStringLiteral(
        "INSERT INTO articolo (codart, stato, Colli, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru, dessot,"
        " desfor, tipges, tipart) VALUES (?1, 'PROM', NULL, ?2, ?3, ?4, ?5, ?6, ?7, 'Si', 'PROMOZIONI', 'ARTICOLI IN PROMOZ.',"
        " '..', ?8, 'S')"));
    if (!run.prepared({&eanAdd, &artAdd}))
        return res;

    for (const LineaArticolo& a : linee) {
        if (!run.step())
            return res;
        if (a.ean == kNessunEan)
            continue;
        // A known EAN adds nothing, even when its article is missing.
        if (articoli.codeOfEan(a.ean))
            continue;
        if (!articoli.error().isEmpty())
            return run.fail(articoli.error()), res;
        if (!run.exec(eanAdd, a.ean, a.codice))
            return res;
        ++res.nuoviEan;
        ++rep.rowsWritten;
        if (articoli.article(a.codice))
            continue;
        if (!articoli.error().isEmpty())
            return run.fail(articoli.error()), res;
        if (!run.exec(artAdd, a.codice, a.descrizione, a.unita, conv::val(a.pezzi), conv::roundHalfEven(conv::val(a.iva)),
                      a.costo, a.ean, a.rifatturazione ? QStringLiteral("D") : QStringLiteral("M")))
            return res;
        ++res.nuoviArticoli;
        ++rep.rowsWritten;
    }
    if (!run.commit())
        return res;
    res.accettate = int(linee.size());
    if (!linee.isEmpty()) {
        Modulo1& m = M();
        m.codart_lavoro = int32_t(linee.constLast().codice);
        m.ean_lavoro = linee.constLast().ean;
        m.iva_lavoro = linee.constLast().iva;
    }
    return res;
}

}  // namespace promozioni
