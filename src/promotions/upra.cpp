/*
 * Imports the customer's promotion file. Records of type O, N or H become lines of a single
 * promotion, number 1 of the year, in locte and locmo, which are emptied first. LetturaPromozioni
 * checks the file before the run begins, then reads it again inside the run. Each record is
 * completed from the article master (by EAN or supplier code) and from listi01, then written
 * through Scrittura. After the commit the counts go into the Result; when records were taken, the
 * shared Modulo1 promotion variables are set from the last line.
 */
#include "promotions/upra.h"

#include "app/modulo1.h"
#include "promotions/tabelle.h"

#include <optional>

namespace promozioni {

namespace {

// A record of the customer's file, converted: prices as amounts, dates parsed, the EAN padded to
// 13 digits.
struct LineaCliente {
    QString codafo;
    QString descrizione;
    double reparto = 0;
    QString iva;
    QString pezzi;
    QString ean;
    QDate inizio;
    QDate fine;
    double prezzo = 0;
    double costo = 0;
    QString unita;
};

// Three two-digit groups read as day/month/year; an invalid date when they are not one.
QDate dataSeiCifre(const QString& testo) {
    // For example 250324 is read as 25/03/24.
    return conv::parseDate(testo.mid(0, 2) + QLatin1Char('/') + testo.mid(2, 2) + QLatin1Char('/') + testo.mid(4, 2));
}

// An invalid date is written as empty text in the header.
QVariant dataBreve(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yy")) : QString(); }

}  // namespace

const imports::Layout& layoutCliente() {
    using imports::Kind;
    // Built once on first use. prezzo and costo are whole numbers in hundredths, which the import
    // divides by 100 (1250 gives 12.50).
    static const imports::Layout l = imports::Layout{
        {.name = QStringLiteral("codafo"), .start = 3, .length = 6},
        {.name = QStringLiteral("descrizione"), .start = 16, .length = 40},
        {.name = QStringLiteral("reparto"), .start = 76, .length = 3, .kind = Kind::Number},
        {.name = QStringLiteral("iva"), .start = 95, .length = 2},
        {.name = QStringLiteral("pezzi"), .start = 106, .length = 4, .kind = Kind::Number},
        {.name = QStringLiteral("ean"), .start = 110, .length = 13},
        {.name = QStringLiteral("tipo"), .start = 149, .length = 1},
        {.name = QStringLiteral("inizio"), .start = 151, .length = 6},
        {.name = QStringLiteral("fine"), .start = 157, .length = 6},
        {.name = QStringLiteral("prezzo"), .start = 167, .length = 7, .kind = Kind::Whole},
        {.name = QStringLiteral("costo"), .start = 174, .length = 9, .kind = Kind::Whole},
        {.name = QStringLiteral("unita"), .start = 205, .length = 2},
    }.width(305);
    return l;
}

QString queryCliente() {
    return QStringLiteral("SELECT [Anno],[Numero] ,[Data1] as DataInz,[Data2] as DataFin,[codutente],[dataor],[cliente],"
                          "[dsccliente],[tipo] FROM locte ORDER BY [numero] ");
}

int ricaricoListino(double przpub, double ivart, double cofart) {
    // The public price without VAT is rounded half to even, then the markup is the rounded percent
    // of that net price left after the cost: przpub 12.20, ivart 22, cofart 7.50 give 10, then 25.
    // A net price of 0 or below is returned as it is, avoiding a division by zero. The result is
    // clamped to the signed 16-bit range.
    const double senzaIva = double(conv::roundHalfEven(przpub / (1.0 + ivart / 100.0)));
    const double r = senzaIva > 0 ? double(conv::roundHalfEven(100.0 * (senzaIva - cofart) / senzaIva)) : senzaIva;
    return int(qBound(-32768.0, r, 32767.0));
}

double margineCliente(double prezzo, const QString& iva, double costo) {
    // A price of 0 gives a margin of 0 instead of dividing by zero.
    if (prezzo == 0)
        return 0;
    const double senzaIva = prezzo / (1.0 + conv::val(iva) / 100.0);
    // Percent of the net price left after the cost, to two decimals: prezzo 12.20, iva 22, costo
    // 7.33 give net 10 and margin 26.70.
    return double(conv::roundHalfEven(100.0 * (senzaIva - costo) / senzaIva * 100.0)) / 100.0;
}

Result importaCliente(QSqlDatabase db, const QString& dataFolder, const OpzioniCliente& o, const progress::Callback& progress) {
    Result res;
    imports::ImportReport& rep = res.report;
    const imports::Col cTipo = layoutCliente().col("tipo");
    // Only records of type O, N or H are taken; with Esclusi::Illeggibili the others count as
    // unreadable when the file is judged.
    const auto tipiONH = [&](const imports::Record& r) {
        const QString tipo = r.text(cTipo);
        return tipo == QStringLiteral("O") || tipo == QStringLiteral("N") || tipo == QStringLiteral("H");
    };
    LetturaPromozioni file(layoutCliente(), res, kCliente, tipiONH, Esclusi::Illeggibili);
    // The file is checked before any transaction begins: a failed check returns with the report it
    // filled and the tables untouched.
    if (!file.controlla(dataFolder + kCliente))
        return res;
    const auto linea = [&](const imports::Record& r) {
        LineaCliente c;
        c.codafo = r.text("codafo");
        c.descrizione = r.text("descrizione").left(35);
        c.reparto = imports::numericValue(r.fieldView(layoutCliente().col("reparto")));
        c.iva = r.text("iva");
        c.pezzi = r.text("pezzi");
        // A shorter EAN is padded with leading zeros (12345 becomes 0000000012345), so it compares
        // with kNessunEan and the EANs of codean.
        c.ean = r.trimmed("ean").rightJustified(13, QLatin1Char('0'));
        c.inizio = dataSeiCifre(r.text("inizio"));
        c.fine = dataSeiCifre(r.text("fine"));
        c.prezzo = double(r.whole("prezzo").value) / 100.0;
        c.costo = double(r.whole("costo").value) / 100.0;
        c.unita = r.text("unita");
        return c;
    };

    // Without a date or year in the options, today and its year are used; a markup of 0 means 25.
    const QDate oggi = o.oggi.isValid() ? o.oggi : QDate::currentDate();
    const int32_t anno = o.anno != 0 ? o.anno : oggi.year();
    const QString dataOggi = oggi.toString(QStringLiteral("dd/MM/yy"));
    const int ricaricoBase = o.ricarico == 0 ? 25 : o.ricarico;
    // The supplier text is cut or padded to exactly 45 characters, like every desfor written here.
    const QString fornitoreBase = o.descFornitore.left(45).leftJustified(45, QLatin1Char(' '));

    imports::ImportRun run(db, rep, progress);
    // Progress runs over the records the check took, which are the ones the second reading writes.
    run.setTotal(file.prese());
    if (!run.begin())
        return res;
    // Both tables are emptied after begin(), within the run's transaction, so this file's
    // promotion replaces all promotions present.
    if (!run.exec(QStringLiteral("DELETE FROM locte")) || !run.exec(QStringLiteral("DELETE FROM locmo")))
        return res;
    Scrittura scrivo(run);
    imports::ArticleLookup articoli(db);
    const QString campiLista = QStringLiteral("SELECT codart, Desart, desgru, desfor, imbart, umart, cofart, cobart, przpub, ivart "
                                              "FROM listi01 WHERE ");
    // Each look-up takes the first listi01 row by rowid, for a supplier code or for an article
    // code.
    database::Statement perCodafo(db, campiLista + QStringLiteral("codafo = ?1 ORDER BY rowid LIMIT 1"));
    database::Statement perCodice(db, campiLista + QStringLiteral("codart = ?1 ORDER BY rowid LIMIT 1"));
    if (!scrivo.pronta() || !run.prepared({&perCodafo, &perCodice}))
        return res;

    QString ultimoEan, ultimaIva;
    const bool scritto = file.rileggi(run, [&](const imports::Record& r) {
        const LineaCliente c = linea(r);
        // What the record itself gives; the look-ups replace what they find.
        qint64 codice = 0;
        QString descrizione = c.descrizione;
        QVariant imballo = conv::val(c.pezzi);
        QString unita = c.unita;
        QVariant gruppo;
        QString fornitore = fornitoreBase;
        QVariant secondoCosto;
        double pubblico = 0;
        int ricarico = ricaricoBase;
        QString marcatore;

        // A row of listi01, when the statement found one: the line takes its article data.
        const auto dallaLista = [&](database::Statement& s) {
            codice = s.int64(0);
            descrizione = s.text(1);
            gruppo = s.text(2).left(20);
            fornitore = s.text(3).left(45).leftJustified(45, QLatin1Char(' '));
            imballo = s.value(4);
            if (!s.text(5).isEmpty())
                unita = s.text(5);
            // cobart becomes the line's second cost (cosmp); cofart only feeds the markup.
            secondoCosto = s.value(7);
            pubblico = s.real(8);
            ricarico = ricaricoListino(pubblico, s.real(9), s.real(6));
            // Reset so the statement can be sought again for the next record.
            s.reset();
        };

        // A line whose EAN is all zeros has none: no look-up is made, and it is written with code
        // 0 and the record's own data.
        if (c.ean != kNessunEan) {
            const std::optional<qint64> codare = articoli.codeOfEan(c.ean);
            // A missing code together with an error from the look-up is a failure, not an unknown
            // EAN, and fails the run.
            if (!codare && !articoli.error().isEmpty())
                return run.fail(articoli.error());
            bool trovato = false;
            if (!codare) {
                // An EAN unknown to the article master: the line is marked as a new EAN, its
                // second cost is 0, and its markup is left to the fallbacks below.
                marcatore = kNuovoEan;
                secondoCosto = 0;
                ricarico = 0;
                if (!run.seek(perCodafo, &trovato, c.codafo))
                    return false;
                if (trovato) {
                    dallaLista(perCodafo);
                } else {
                    // With no listi01 row for the supplier code, that code is tried as an article
                    // code when it is a number; a found article gives its data and markup 25.
                    bool numero = false;
                    const qint64 codafo = c.codafo.trimmed().toLongLong(&numero);
                    const std::optional<imports::Article> a = numero ? articoli.article(codafo) : std::nullopt;
                    if (a) {
                        descrizione = a->desart;
                        imballo = a->imbart;
                        unita = a->umart;
                        gruppo = a->desgru.left(20);
                        fornitore = a->row.value(QStringLiteral("desfor")).toString().left(45).leftJustified(45, QLatin1Char(' '));
                        ricarico = 25;
                    } else if (!articoli.error().isEmpty()) {
                        return run.fail(articoli.error());
                    }
                }
            } else {
                codice = *codare;
                if (!run.seek(perCodice, &trovato, codice))
                    return false;
                if (trovato) {
                    dallaLista(perCodice);
                    // dallaLista wrote listi01's codart; the code found by EAN is kept.
                    codice = *codare;
                }
            }
        }
        // A markup still 0 (a new EAN found nowhere, or a listi01 price giving 0) becomes 25.
        if (ricarico == 0)
            ricarico = 25;

        // Only the first call inserts the header, so its dates are those of the first record
        // written; later records add lines only.
        if (!scrivo.testata({.anno = anno, .numero = 1, .dataor = dataOggi, .dsccliente = o.tipoOfferta, .cliente = QVariant(),
                             .data1 = dataBreve(c.inizio), .data2 = dataBreve(c.fine), .tipo = QStringLiteral("P")}))
            return false;
        Riga riga;
        riga.bdator = dataOggi;
        riga.articoli = codice;
        riga.imballo = imballo;
        riga.prezzo = c.prezzo;
        riga.costof = c.costo;
        riga.cosmp = secondoCosto;
        riga.quantita = 0;
        riga.bflag2 = QStringLiteral(".");
        riga.iva = c.iva;
        riga.przpub = pubblico;
        riga.unitam = unita;
        riga.eanrig = c.ean;
        riga.colli = 0;
        riga.codafo = c.codafo;
        riga.sconto = 0;
        riga.scopro = 0;
        riga.przpro = c.prezzo;
        riga.commesso = 0;
        riga.descrizione = descrizione.left(35).leftJustified(35, QLatin1Char(' '));
        riga.taglia = o.tipoOfferta.left(25);
        riga.desfor = fornitore;
        riga.desgru = gruppo;
        riga.tipmov = QStringLiteral("AR");
        riga.bflag1 = 0;
        riga.marg = margineCliente(c.prezzo, c.iva, c.costo);
        riga.ric = ricarico;
        riga.codrep = c.reparto;
        riga.dsccolore = marcatore;
        // Every line goes to promotion 1 of this year, numbered after its highest bns; step()
        // advances the progress and can stop the run.
        if (!scrivo.riga(anno, 1, riga) || !run.step())
            return false;
        ++rep.rowsWritten;
        // Kept so the shared variables can describe the last line written.
        ultimoEan = c.ean;
        ultimaIva = c.iva;
        return true;
    });
    // A failed reading or commit returns the report as the run left it, with the counts still 0.
    if (!scritto || !run.commit())
        return res;
    res.accettate = scrivo.righeAggiunte();
    res.testate = scrivo.testateAggiunte();
    // The shared promotion variables change only when the check took at least one record. They
    // then hold this year and the last line's EAN and VAT.
    if (file.prese() > 0) {
        Modulo1& m = M();
        m.indicatore_promo = 1;
        m.anno_promo = anno;
        m.ean_lavoro = ultimoEan;
        m.iva_lavoro = ultimaIva;
    }
    return res;
}

}  // namespace promozioni
