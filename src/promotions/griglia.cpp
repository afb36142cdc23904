/*
 * Imports the grid promotion file. Only records whose tipo field is "G" are taken, and the file is
 * checked before any transaction starts. Inside one ImportRun the code deletes the type "G"
 * headers from locte and every line in locmo. It then writes a header and a line for each record
 * through Scrittura. When a record's EAN resolves to an article code, the first listi01 row for
 * that code replaces the record's description, VAT and unit and supplies the list fields. After
 * the commit, Modulo1's working article fields are set from the last line written.
 */
#include "promotions/griglia.h"

#include "app/modulo1.h"
#include "promotions/tabelle.h"

namespace promozioni {

namespace {

// One record's fields after conversion. costo and pubblico hold the whole field divided by 1000,
// so a raw 000012500 becomes 12.5.
struct LineaGriglia {
    int32_t anno = 0;
    int32_t numero = 0;
    QString data;
    QString ean;
    QString descrizione;
    QString pezzi;
    QString unita;
    QString iva;
    double costo = 0;     // cost price
    QString inizio;
    QString fine;
    double pubblico = 0;  // public price
};

}  // namespace

const imports::Layout& layoutGriglia() {
    using imports::Kind;
    // Starts are column positions from 1, and every line is 206 wide. tipo, at column 131, is read
    // only by the filter and is never copied into LineaGriglia.
    static const imports::Layout l = imports::Layout{
        {.name = QStringLiteral("anno"), .start = 1, .length = 4, .kind = Kind::Number},
        {.name = QStringLiteral("numero"), .start = 6, .length = 5, .kind = Kind::Number},
        {.name = QStringLiteral("data"), .start = 12, .length = 8},
        {.name = QStringLiteral("ean"), .start = 28, .length = 13},
        {.name = QStringLiteral("descrizione"), .start = 42, .length = 30},
        {.name = QStringLiteral("pezzi"), .start = 73, .length = 4, .kind = Kind::Number},
        {.name = QStringLiteral("unita"), .start = 78, .length = 2},
        {.name = QStringLiteral("iva"), .start = 81, .length = 2},
        {.name = QStringLiteral("costo"), .start = 99, .length = 9, .kind = Kind::Whole},
        {.name = QStringLiteral("inizio"), .start = 111, .length = 8},
        {.name = QStringLiteral("fine"), .start = 122, .length = 8},
        {.name = QStringLiteral("tipo"), .start = 131, .length = 1},
        {.name = QStringLiteral("pubblico"), .start = 140, .length = 9, .kind = Kind::Whole},
    }.width(206);
    return l;
}

// Lists the type "G" headers in number order, with Data1 and Data2 renamed DataInz and DataFin.
QString queryGriglia() {
    return QStringLiteral("SELECT [Anno],[Numero] ,[Data1] as DataInz,[Data2] as DataFin,[codutente],[dataor],[cliente],"
                          "[dsccliente],[tipo] FROM locte WHERE tipo = 'G' ORDER BY [numero] ");
}

Result importaGriglia(QSqlDatabase db, const QString& dataFolder, const progress::Callback& progress) {
    Result res;
    imports::ImportReport& rep = res.report;
    const imports::Layout& l = layoutGriglia();
    // The columns are resolved once and reused for every record. The other fields are looked up by
    // name.
    const imports::Col cAnno = l.col("anno"), cNumero = l.col("numero"), cTipo = l.col("tipo");
    const auto soloG = [&](const imports::Record& r) { return r.text(cTipo) == QStringLiteral("G"); };
    LetturaPromozioni file(l, res, kGriglia, soloG, Esclusi::Illeggibili);
    // The check runs before begin() and before the deletes, so a refused file leaves locte and
    // locmo as they were.
    if (!file.controlla(dataFolder + kGriglia))
        return res;
    const auto linea = [&](const imports::Record& r) {
        LineaGriglia g;
        g.anno = conv::wholePart32(imports::numericValue(r.fieldView(cAnno)));
        g.numero = conv::wholePart32(imports::numericValue(r.fieldView(cNumero)));
        g.data = r.text("data");
        g.ean = r.text("ean");
        g.descrizione = r.text("descrizione");
        g.pezzi = r.text("pezzi");
        g.unita = r.text("unita");
        g.iva = r.text("iva");
        g.costo = double(r.whole("costo").value) / 1000.0;
        g.inizio = r.text("inizio");
        g.fine = r.text("fine");
        g.pubblico = double(r.whole("pubblico").value) / 1000.0;
        return g;
    };

    imports::ImportRun run(db, rep, progress);
    // The progress total is the number of records the filter took, and run.step() advances it once
    // per written line.
    run.setTotal(file.prese());
    if (!run.begin())
        return res;
    // Headers of the other kinds stay; every line goes, whatever promotion it belongs to.
    if (!run.exec(QStringLiteral("DELETE FROM locte WHERE tipo = 'G'")) || !run.exec(QStringLiteral("DELETE FROM locmo")))
        return res;
    Scrittura scrivo(run);
    imports::ArticleLookup articoli(db);
    // The first listi01 row by rowid stands for the article when several rows share its code.
    database::Statement lista(db, QStringLiteral("SELECT Desart, ivart, Umart, cofart, cosmp, codafo, desfor, desgru FROM listi01 "
                                                 "WHERE codart = ?1 ORDER BY rowid LIMIT 1"));
    if (!scrivo.pronta() || !run.prepared({&lista}))
        return res;

    // These track the last line written and are copied to Modulo1 only after a successful commit.
    qint64 ultimoCodice = 0;
    QString ultimaIva;
    QString ultimoEan;
    const bool scritto = file.rileggi(run, [&](const imports::Record& r) {
        const LineaGriglia g = linea(r);
        Riga riga;
        // codice stays 0 when the EAN is unknown, so the line is written with article 0.
        qint64 codice = 0;
        QString descrizione = g.descrizione;
        QString unita = g.unita;
        QString iva = g.iva;
        // An empty result with no lookup error means the EAN is unknown. An empty result with an
        // error ends the whole run.
        if (const std::optional<qint64> codare = articoli.codeOfEan(g.ean)) {
            codice = *codare;
            bool trovato = false;
            if (!run.seek(lista, &trovato, codice))
                return false;
            if (trovato) {
                descrizione = lista.text(0);
                // A null ivart gives an empty VAT string, which then reaches margine and the line.
                iva = lista.isNull(1) ? QString() : conv::str(lista.value(1));
                unita = lista.text(2);
                riga.costof = lista.value(3);
                riga.cosmp = lista.value(4);
                riga.codafo = lista.value(5);
                riga.desfor = lista.value(6);
                riga.desgru = lista.value(7);
                lista.reset();
            }
        } else if (!articoli.error().isEmpty()) {
            return run.fail(articoli.error());
        }

        // A header is passed for every line, keyed by that line's year and number. res.testate
        // reports Scrittura's own count of headers added.
        if (!scrivo.testata({.anno = g.anno, .numero = g.numero, .dataor = g.data, .dsccliente = kDescrizioneGriglia,
                             .cliente = 1, .data1 = g.inizio, .data2 = g.fine, .tipo = QStringLiteral("G")}))
            return false;
        riga.bdator = g.data;
        riga.articoli = codice;
        riga.imballo = conv::val(g.pezzi);
        riga.quantita = 0;
        riga.bflag2 = QStringLiteral(" ");
        riga.iva = iva;
        riga.przpub = g.pubblico;
        riga.unitam = unita;
        riga.eanrig = g.ean;
        riga.colli = 0;
        riga.sconto = 0;
        riga.scopro = 0;
        riga.przpro = g.costo;
        riga.commesso = 0;
        // The description is exactly 35 characters: a 30-character file description gets five
        // trailing spaces, and a longer listi01 description is cut to 35.
        riga.descrizione = descrizione.left(35).leftJustified(35, QLatin1Char(' '));
        riga.taglia = QStringLiteral(".");
        riga.tipmov = QStringLiteral("AR");
        riga.bflag1 = 0;
        riga.marg = margine(g.costo, iva, g.pubblico);
        // A failure from either the write or the progress step returns false, which ends the
        // reread without a commit.
        if (!scrivo.riga(g.anno, g.numero, riga) || !run.step())
            return false;
        ++rep.rowsWritten;
        ultimoCodice = codice;
        ultimaIva = iva;
        ultimoEan = g.ean;
        return true;
    });
    // On failure res keeps its default accettate and testate, and Modulo1 is untouched.
    if (!scritto || !run.commit())
        return res;
    res.accettate = scrivo.righeAggiunte();
    res.testate = scrivo.testateAggiunte();
    // ultimoCodice can be 0 here when the last line's EAN had no article.
    if (file.prese() > 0) {
        Modulo1& m = M();
        m.indicatore_promo = 1;
        m.codart_lavoro = int32_t(ultimoCodice);
        m.ean_lavoro = ultimoEan;
        m.iva_lavoro = ultimaIva;
    }
    return res;
}

}  // namespace promozioni
