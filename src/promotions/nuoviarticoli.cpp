/*
 * Adds to codean and articolo the EANs and articles named by the promotion file. When the outlet
 * has a customer code, the assignment file is read first, and only lines whose year and number are
 * assigned to that code are taken. Inside one ImportRun, each taken line adds a codean row for an
 * unknown EAN. It also adds an articolo row when that article is missing too. After the commit,
 * Modulo1's working code, EAN and VAT come from the last line that was not rejected;
 * indicatore_promo is left as it is.
 */
#include "promotions/nuoviarticoli.h"

#include "app/modulo1.h"
#include "articles/articoli.h"
#include "platform/drive.h"

#include <optional>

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
        {.name = QStringLiteral("pezzi"), .start = 73, .length = 4, .kind = Kind::Number},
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
    // A code of 0 switches off the assignment filter below.
    const int64_t cliente = codiceCedi(db);
    // Without a customer code every line passes, and the assignment file is not needed.
    if (!drive::exists(promoPath) || (cliente != 0 && !drive::exists(assPath))) {
        rep.fail(kMancanti, imports::ErrorKind::Input);
        return res;
    }
    Assegnate assegnate;
    if (cliente != 0) {
        imports::RecordReader ass(layoutAssegnazioni(), &rep);
        if (!ass.open(assPath))
            return res;
        assegnate = promozioniAssegnate(ass, cliente, false);
    }

    const imports::Layout& l = layoutArticoli();
    const imports::Col cAnno = l.col("anno"), cNumero = l.col("numero");
    const auto assegnata = [&](const imports::Record& r) {
        const int32_t anno = conv::wholePart32(imports::numericValue(r.fieldView(cAnno)));
        const int32_t numero = conv::wholePart32(imports::numericValue(r.fieldView(cNumero)));
        // The filter compares the pair of year and number with the assigned set, so a line from
        // another promotion of the same year is excluded.
        return cliente == 0 || assegnate.contains({anno, numero});
    };
    LetturaPromozioni promo(l, res, kPromozioni, assegnata, Esclusi::Leggibili);
    if (!promo.controlla(promoPath))
        return res;
    const auto linea = [&](const imports::Record& r) {
        LineaArticolo a;
        a.codice = r.whole("codice").value;
        a.ean = r.text("ean");
        a.descrizione = r.text("descrizione");
        a.pezzi = r.text("pezzi");
        a.unita = r.text("unita");
        a.iva = r.text("iva");
        a.costo = double(r.whole("costo").value) / 1000.0;
        // Only a field equal to "Rifatturazione" sets the flag, which later chooses tipges "D"
        // over "M".
        a.rifatturazione = r.text("rifatturazione") == QStringLiteral("Rifatturazione");
        return a;
    };

    imports::ImportRun run(db, rep, progress);
    run.setTotal(promo.prese());
    if (!run.begin())
        return res;
    imports::ArticleLookup articoli(db);
    articoli.setWholeRow(false);
    // New EANs are marked with statoe 'PROM' and point at the line's article code.
    database::Statement eanAdd(db, QStringLiteral("INSERT INTO codean (eanare, statoe, codare) VALUES (?1, 'PROM', ?2)"));
    database::Statement artAdd(db, QStringLiteral(
        "INSERT INTO articolo (codart, stato, Colli, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru, dessot,"
        " desfor, tipges, tipart) VALUES (?1, 'PROM', NULL, ?2, ?3, ?4, ?5, ?6, ?7, 'Si', 'PROMOZIONI', 'ARTICOLI IN PROMOZ.',"
        " '..', ?8, 'S')"));
    if (!run.prepared({&eanAdd, &artAdd}))
        return res;

    std::optional<LineaArticolo> ultima;
    int rifiutate = 0;
    const bool scritto = promo.rileggi(run, [&](const imports::Record& r) {
        const LineaArticolo a = linea(r);
        // The step comes before any rejection, so rejected lines still advance the progress.
        if (!run.step())
            return false;
        // A code of 0 or below names no article: its EAN would get a row that finds none, and keep it
        // from the article a later line gives it.
        if (a.codice <= 0) {
            rep.reject(r, QStringLiteral("codice"), ::articoli::nonCodiceArticolo(r.text("codice")));
            ++rifiutate;
            return true;
        }
        // ultima is set for every accepted line, including those with no EAN or an already known
        // one.
        ultima = a;
        if (a.ean == kNessunEan)
            return true;
        // A known EAN adds nothing, even when its article is missing.
        if (articoli.eanKnown(a.ean))
            return true;
        // eanKnown returning false can also mean a failed lookup, so the error is checked before
        // inserting.
        if (!articoli.error().isEmpty())
            return run.fail(articoli.error());
        if (!run.exec(eanAdd, a.ean, a.codice))
            return false;
        // rowsWritten counts inserts, not lines: a line can add two rows, one to codean and one to
        // articolo.
        ++res.nuoviEan;
        ++rep.rowsWritten;
        // An existing article already got its new EAN row above; only a missing article gets an
        // articolo row.
        if (articoli.article(a.codice))
            return true;
        if (!articoli.error().isEmpty())
            return run.fail(articoli.error());
        // imbart is the pack as a number, and ivart is the VAT rounded half-even, so "22" gives
        // 22. przart is the cost per thousand.
        if (!run.exec(artAdd, a.codice, a.descrizione, a.unita, conv::val(a.pezzi), conv::roundHalfEven(conv::val(a.iva)),
                      a.costo, a.ean, a.rifatturazione ? QStringLiteral("D") : QStringLiteral("M")))
            return false;
        ++res.nuoviArticoli;
        ++rep.rowsWritten;
        return true;
    });
    if (!scritto || !run.commit())
        return res;
    // With 50 lines taken and 3 rejected, accettate is 47. Lines that added nothing still count.
    res.accettate = promo.prese() - rifiutate;
    if (ultima) {
        Modulo1& m = M();
        m.codart_lavoro = int32_t(ultima->codice);
        m.ean_lavoro = ultima->ean;
        m.iva_lavoro = ultima->iva;
    }
    return res;
}

}  // namespace promozioni
