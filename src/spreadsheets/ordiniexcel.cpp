#include "spreadsheets/ordiniexcel.h"

#include "app/modulo1.h"
#include "import/articles.h"
#include "import/run.h"
#include "import/sheets.h"
#include "orders/orderdocument.h"
#include "orders/orderexport.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/printer.h"
#include "spreadsheets/celle.h"

#include <QDate>
#include <QSqlQuery>
#include <cmath>

namespace fogli {

QString cartellaOrdini() { return QStringLiteral("C:") + M().cartella_dati; }
QString schemaOrdini() { return cartellaOrdini() + QStringLiteral("*.xls"); }

QString ordineScaricato() { return M().unita_disco + M().cartella_dati + orders::exportFileName(); }

ftpx::Outcome scaricoOrdine(ftp::FtpClient& ftp, const ftpx::StatusFn& status) {
    return ftpx::run(ftp, ftpx::Caller::ScaricoOrdine, {ftpx::Step::get(orders::exportFileName(), ordineScaricato())}, status);
}

QString foglioDi(Tracciato t) { return t == Tracciato::Ordine ? QStringLiteral("foglio1") : QStringLiteral("RUSL"); }

namespace {

// The field names of each layout, as the report names them.
const QString kCodice = QStringLiteral("codice");
const QString kEan = QStringLiteral("ean");
const QString kQuantita = QStringLiteral("quantita");
const QString kUnita = QStringLiteral("unita");

imports::Layout tracciato(Tracciato t) {
    if (t == Tracciato::Ordine)
        return imports::Layout{{.name = kCodice, .start = imports::sheetColumn(u"A")},
                               {.name = kEan, .start = imports::sheetColumn(u"B")},
                               {.name = kUnita, .start = imports::sheetColumn(u"D")},
                               {.name = kQuantita, .start = imports::sheetColumn(u"G")}};
    return imports::Layout{{.name = kCodice, .start = imports::sheetColumn(u"B")},
                           {.name = kUnita, .start = imports::sheetColumn(u"G")},
                           {.name = kQuantita, .start = imports::sheetColumn(u"N")}};
}

const QString kCartoni = QStringLiteral("CT");
const QString kPezzi = QStringLiteral("PZ");

// The unit of an order workbook's row: the unit of the line it was exported from when its unit cell names
// one of the program's units (written as the program writes them, or in small letters, blanks around it
// or not), so that an exported order comes back line by line; any other text, or none, orders packages.
QString unitaDellaRiga(const Cella& k) {
    static const QStringList unita{kCartoni, kPezzi, QStringLiteral("BS"), QStringLiteral("FR"), QStringLiteral("PD")};
    const QString testo = k.testo().toUpper();
    return unita.contains(testo) ? testo : kCartoni;
}

// The order the lines go to: the open order of the year with the highest number, for "aggiunge"; else
// (or when the year has none) a new order with the outlet's header.
bool scelgoOrdine(imports::ImportRun& run, const RichiestaOrdine& ric, int32_t anno, EsitoOrdine& e) {
    QSqlDatabase db = run.database();
    if (ric.aggiunge) {
        QString why;
        QSqlQuery q = database::select(db, QStringLiteral("SELECT MAX(Numero) FROM testa WHERE Anno = ? AND TRIM(fl3ts) = ?"),
                                       {anno, QString::fromLatin1(orders::kStateOpen)}, &why);
        if (!why.isEmpty())
            return run.fail(why);
        if (q.next() && !q.value(0).isNull()) {
            e.ordine = orders::OrderKey{anno, q.value(0).toInt()};
            return true;
        }
    }
    QString errore;
    e.ordine = orders::createOrder(db, anno, orders::headerFromSettings(), &errore);
    if (!e.ordine.isValid())
        return run.fail(errore);
    e.nuovo = true;
    return true;
}

}  // namespace

EsitoOrdine importoOrdine(QSqlDatabase db, const RichiestaOrdine& ric, const progress::Callback& progresso) {
    EsitoOrdine e;
    imports::ImportReport& report = e.report;
    const imports::Layout layout = tracciato(ric.tracciato);
    const imports::Col cCodice = layout.col(kCodice), cEan = layout.col(kEan), cQuantita = layout.col(kQuantita),
                       cUnita = layout.col(kUnita);

    imports::ImportRun run(db, report, progresso);
    imports::SheetReader reader(layout, &report);
    if (!reader.open(ric.file, foglioDi(ric.tracciato)))
        return e;
    reader.setRows(ric.primaRiga, ric.ultimaRiga);
    e.righe = reader.lineCount();
    run.setTotal(e.righe);

    // Each row is merged into the order's lines as it is read, so that what the import holds is the
    // order's lines and not the file's rows; the order is changed inside the transaction only, which is
    // thrown away when the file fails or no row orders an article: nothing is written then.
    if (!run.begin())
        return e;
    const QDate oggi = QDate::currentDate();
    const int32_t anno = ric.anno ? ric.anno : oggi.year();
    // Whatever the import ends with, an order it did not keep is no order of its.
    const auto nessuno = [&e] {
        e.ordine = {};
        e.nuovo = false;
        return e;
    };
    if (!scelgoOrdine(run, ric, anno, e))
        return nessuno();
    orders::OrderMerge::Rules regole;
    regole.byUnit = true;
    // An order workbook's line comes back in its own unit: a row adds only to a line of that unit. The
    // wholesaler's pieces and packages meet by the pack.
    regole.eachUnit = ric.tracciato == Tracciato::Ordine;
    regole.rounding = orders::Rounding::Cents;
    orders::OrderMerge unione(db, e.ordine, orders::OrderMerge::Key::Article, regole);
    if (!unione.isValid()) {
        run.fail(unione.error());
        return nessuno();
    }
    // Lines of no article (article 0) never take a row's quantities, nor, by the merge's own rule, the lines
    // a terminal import wrote for codes not found, whatever article code they keep.
    unione.keepBlankKeysApart();
    imports::ArticleLookup cerca(db);
    cerca.setWholeRow(false);
    const QString campoEan = ric.tracciato == Tracciato::Ordine ? kEan : kCodice;
    // The fields every line shares.
    orders::OrderLine l;
    l.bdator = oggi;
    l.bflag1 = 0;
    l.bflag2 = 0;
    l.bflag3 = 0;
    l.desfor = QStringLiteral(" ");
    int ordinate = 0;

    const int prima = std::max(ric.primaRiga, 1);
    imports::Record r;
    QString ean;  // the row's, 13 characters
    while (reader.nextValid(r)) {
        if (!run.moveTo(r.line() - prima + 1))
            return nessuno();
        // Each cell read once into what it holds. An empty quantity orders nothing; one that is no figure
        // ("dodici", "x12", TRUE, "#DIV/0!", a date) is refused, never read as a quantity of 0.
        const Cella cq = cella(r, cQuantita);
        if (cq.vuota())
            continue;
        const imports::Got<double> quantita = cifraDi(cq, orders::kQuantitaMassima);
        if (!quantita) {
            report.reject(r, kQuantita, quantita.problem);
            continue;
        }
        if (quantita.value == 0)
            continue;
        const Cella cc = cella(r, cCodice);
        // The code cell, when it holds an article code: within codart's field, or the row is refused.
        qint64 codiceRiga = 0;
        const auto codice = [&]() {
            const imports::Got<qint64> c = codiceDi(cc);
            if (!c)
                report.reject(r, kCodice, c.problem);
            codiceRiga = c.value;
            return c.ok();
        };
        // The EAN cell: a whole number of at most 18 digits, or the row is refused.
        const auto leggoEan = [&](const Cella& k, const QString& campo) {
            imports::Got<QString> letto = eanDi(k);
            if (!letto)
                report.reject(r, campo, letto.problem);
            ean = std::move(letto.value);
            return letto.ok();
        };
        QString unita = kCartoni;
        ean.clear();
        if (ric.tracciato == Tracciato::Ordine) {
            // A code of ten characters or more is no article code: the EAN finds the article. A date, whose
            // text is ten characters long, is no code either: refused, not passed over.
            if ((cc.valore().size() < 10 || cc.data()) && !codice())
                continue;
            if (!leggoEan(cella(r, cEan), kEan))
                continue;
            unita = unitaDellaRiga(cella(r, cUnita));
        } else {
            // Nine characters are an article code, anything else an EAN code. "pz" in the unit text, among
            // its first sixteen characters, orders pieces.
            if (r.text(cUnita).left(16).contains(QLatin1String("pz")))
                unita = kPezzi;
            if (cc.valore().size() == 9) {
                if (!codice())
                    continue;
            } else if (!leggoEan(cc, kCodice)) {
                continue;
            }
        }

        qint64 articolo = codiceRiga;
        if (articolo == 0) {
            // No code to take and no EAN (an empty cell, 0, or a nine-character code that reads as 0 and
            // leaves the EAN unread): the row names no article, whatever codean keeps under 0000000000000
            // or under an empty EAN.
            if (ean.isEmpty() || ean == QStringLiteral("0000000000000")) {
                report.reject(r, campoEan, QStringLiteral("la riga non ha né un codice articolo né un codice EAN"));
                continue;
            }
            const std::optional<qint64> trovato = cerca.codeOfEan(ean);
            if (!trovato) {
                if (!cerca.error().isEmpty()) {
                    run.fail(cerca.error());
                    return nessuno();
                }
                e.eanMancanti.append(ean);
                report.reject(r, campoEan, QStringLiteral("codice EAN %1 non presente in anagrafica").arg(ean));
                continue;
            }
            articolo = *trovato;
        }
        const std::optional<imports::Article> a = cerca.article(articolo);
        if (!a) {
            if (!cerca.error().isEmpty()) {
                run.fail(cerca.error());
                return nessuno();
            }
            report.reject(r, codiceRiga ? kCodice : campoEan, QStringLiteral("articolo %1 non presente in anagrafica").arg(articolo));
            continue;
        }
        e.ultimaDescrizione = a->desart;
        const double prezzo = a->przart.toDouble();
        // Pieces per piece, every other unit per package, as the order document prices a line of each.
        const orders::PricedLine prezzata =
            orders::priceLine(quantita.value, a->imbart, prezzo, unita == kPezzi ? orders::Pricing::PerPiece : orders::Pricing::PerPackage,
                              orders::Rounding::Cents);
        l.articoli = articolo;
        l.eanrig = ric.tracciato == Tracciato::Ordine ? ean : a->ea1art;
        l.iva = a->ivart;
        l.imballo = a->imbart;
        l.descrizione = a->desart;
        l.prezzo = prezzo;
        l.desgru = a->desgru;
        l.colli = prezzata.colli;
        l.quantita = quantita.value;
        l.totrig = prezzata.totrig;
        l.unitam = unita;
        if (!unione.add(l)) {
            if (!unione.refused()) {
                run.fail(unione.error());
                return nessuno();
            }
            // The row would take its line past what a line holds: refused, the line keeps what it had.
            report.reject(r, kQuantita, unione.refusal(r.text(cQuantita)));
            continue;
        }
        ++ordinate;
    }
    if (report.failed())
        return nessuno();
    if (ordinate == 0) {
        report.fail(QStringLiteral("Nessuna riga del foglio ordina un articolo: ") +
                        (e.nuovo ? QStringLiteral("l'ordine non è stato creato") : QStringLiteral("l'ordine non è cambiato")),
                    imports::ErrorKind::Input);
        return nessuno();
    }
    if (!run.status(QStringLiteral("Scrittura dell'ordine ...")) || !unione.write()) {
        if (!report.failed())
            run.fail(unione.error());
        return nessuno();
    }
    e.righeNuove = unione.linesAdded();
    e.righeAggiornate = unione.linesUpdated();
    report.rowsWritten = e.righeNuove + e.righeAggiornate;
    e.ultimaRiga = orders::lastLine(db, e.ordine);
    run.commit();
    return e;
}

int stampoMancanti(printer::Printer& p, const QStringList& ean) {
    for (const QString& codice : ean)
        p.print(QStringLiteral("Codice non presente :") + codice);
    return int(ean.size());
}

}  // namespace fogli
