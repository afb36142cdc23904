#include "terminals/import.h"

#include "app/modulo1.h"
#include "import/articles.h"
#include "import/records.h"
#include "import/run.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/drive.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>

namespace terminali {

namespace {

const QString kBianchi13 = QString(13, QLatin1Char(' '));

// Reads every record of the file under the rule. False when the file cannot be read (the report's
// error says so).
bool leggoVoci(const RegolaRecord& regola, const QString& file, imports::ImportReport& report, QList<Voce>& voci) {
    imports::RecordReader lettore(regola.layout, &report);
    if (!lettore.open(file))
        return false;
    imports::Record rec;
    while (lettore.next(rec))
        regola.voci(rec, voci);
    return true;
}

// Reads the file, opens the database the import writes to and starts the import's one transaction in
// run; false when any of these fails (the report's error says why).
bool avvio(const RegolaRecord& regola, const QString& file, imports::ImportReport& report,
           const progress::Callback& progresso, QList<Voce>& voci, std::optional<imports::ImportRun>& run) {
    if (!leggoVoci(regola, file, report, voci))
        return false;
    QString errore;
    QSqlDatabase db = database::open(M().percorso_dao, &errore);
    if (!db.isOpen()) {
        report.error = errore;
        return false;
    }
    run.emplace(db, report, progresso);
    if (!run->begin())
        return false;
    run->setTotal(1200);
    return true;
}

// What a line takes from its article: code, unit, pack, price, description and VAT.
void campiArticolo(orders::OrderLine& l, const imports::Article& a) {
    l.articoli = a.codart;
    l.unitam = a.umart.left(2).leftJustified(2, QLatin1Char(' '));
    l.imballo = a.imbart;
    l.prezzo = a.przart.toDouble();
    l.descrizione = a.desart.left(35).leftJustified(35, QLatin1Char(' '));
    l.iva = a.ivart;
}

// The line of an article found.
orders::OrderLine rigaArticolo(const Profilo& p, const imports::Article& a, const QString& eanrig, double quantita,
                               const QDate& data) {
    orders::OrderLine l;
    campiArticolo(l, a);
    l.bdator = p.dataRigaOggi ? QDate::currentDate() : data;
    l.quantita = quantita;
    l.colli = a.imbart * quantita;
    l.eanrig = eanrig.left(13).leftJustified(13, QLatin1Char(' '));
    if (p.tipoDaArticolo)
        l.bflag1 = qlonglong(conv::roundHalfEven(conv::val(a.tipart)));
    l.totrig = a.imbart * quantita * a.przart.toDouble();
    return l;
}

orders::OrderHeader testata(const Profilo& p, const QDate& data) {
    const auto& m = M();
    orders::OrderHeader h;
    h.dataOr = data;
    h.cliente = m.cod_cliente;
    h.dsccliente = m.desc_cliente.str();
    h.codlis = m.cod_listino.str();
    h.fl3ts = QString::fromLatin1(orders::kStateOpen);
    if (p.scriveFl1ts)
        h.fl1ts = 1;
    return h;
}

}  // namespace

Esito creaOrdine(const Profilo& p, const Richiesta& r, const progress::Callback& progresso) {
    Esito e;
    imports::ImportReport& report = e.report;

    // Parse: the whole file before anything is written. Apply: one transaction for the header, the lines
    // and the split.
    QList<Voce> voci;
    std::optional<imports::ImportRun> avviata;
    if (!avvio(p.regole.value(r.regola, p.regole.value(0)), r.file, report, progresso, voci, avviata))
        return e;
    imports::ImportRun& run = *avviata;
    QSqlDatabase db = run.database();
    QString errore;

    const orders::OrderKey chiave = orders::createOrder(db, r.anno, testata(p, r.data), &errore);
    if (!chiave.isValid()) {
        run.fail(errore);
        return e;
    }
    e.ordini.append(chiave);

    imports::ArticleLookup cerca(db);
    cerca.setWholeRow(false);
    // Lines by their destination: the new order, then article types 2 and 3 when the profile splits.
    QList<orders::OrderLine> righe[3];
    const qint64 totale = voci.size();
    qint64 fatti = 0;
    for (const Voce& v : voci) {
        ++fatti;
        if (p.saltaQuantitaZero && v.quantita == 0) {
            report.skip();
            continue;
        }
        const imports::Resolved t = cerca.resolve(v.codice, p.normalizza, p.regoleCodice);
        if (!cerca.error().isEmpty()) {
            run.fail(cerca.error());
            return e;
        }
        const qint64 passo = p.avanzamento == Avanzamento::Conteggio ? fatti - report.skipped : fatti;
        if (!run.progress().moveTo(posizione(p.avanzamento, passo, totale))) {
            report.cancelled = true;
            return e;
        }
        if (t.found()) {
            // Without the code rules the line keeps the code as read; with them, the EAN the look-up settled.
            const QString ean = p.normalizza ? t.lineEan : v.codice;
            orders::OrderLine l = rigaArticolo(p, *t.article, ean, v.quantita, r.data);
            int dove = 0;
            if (p.divisione) {
                const int tipo = l.bflag1.toInt();
                dove = tipo == 2 ? 1 : tipo == 3 ? 2 : 0;
            }
            righe[dove].append(l);
            continue;
        }
        NonTrovato n;
        n.riga = v.riga;
        n.quantita = v.quantita;
        n.testo = v.testo;
        n.chiave = p.normalizza ? t.code.key : v.codice;
        n.sorgente = p.normalizza ? t.key : v.codice;
        n.codiceArticolo = t.articleCode != 0;
        e.nonTrovati.append(n);
    }

    orders::LineWriter scrivo(db, chiave);
    if (!scrivo.isValid()) {
        run.fail(scrivo.error());
        return e;
    }
    for (int gruppo = 0; gruppo < 3; ++gruppo) {
        if (righe[gruppo].isEmpty())
            continue;
        if (gruppo > 0) {
            // Each further order takes the next free number now, inside the same transaction.
            const orders::OrderKey altro = orders::createOrder(db, r.anno, testata(p, r.data), &errore);
            if (!altro.isValid()) {
                run.fail(errore);
                return e;
            }
            e.ordini.append(altro);
            scrivo.setOrder(altro);
        }
        for (const orders::OrderLine& l : righe[gruppo]) {
            if (scrivo.add(l) == 0) {
                run.fail(scrivo.error());
                return e;
            }
            ++report.rowsWritten;
        }
        e.righeUltimo = scrivo.lastLine();
    }

    run.deleteAfterCommit(r.file);
    const int avvisi = int(report.warnings.size());
    if (!run.commit())
        return e;
    e.cancellazioneFallita = report.warnings.size() > avvisi;
    return e;
}

}  // namespace terminali

namespace terminali {

RegolaRecord regolaEacq() {
    return regolaColonne(
        Colonne{.larghezza = 40, .codice = 1, .lunghezzaCodice = 13, .quantita = 36, .lunghezzaQuantita = 5, .righeVuote = true});
}

namespace {

// A line of the target order as it stands, and whether the append changed it.
struct RigaEsistente {
    int bns = 0;
    orders::OrderLine riga;
    bool cambiata = false;
};

orders::OrderLine daRecord(const QSqlRecord& rec) {
    orders::OrderLine l;
    auto v = [&rec](const char* nome) { return rec.value(QString::fromLatin1(nome)); };
    l.bdator = v("bdator");
    l.articoli = v("articoli");
    l.eanrig = v("eanrig");
    l.descrizione = v("descrizione");
    l.unitam = v("unitam");
    l.imballo = v("imballo");
    l.quantita = v("quantita");
    l.colli = v("colli");
    l.prezzo = v("prezzo");
    l.iva = v("iva");
    l.totrig = v("totrig");
    l.desgru = v("desgru");
    l.note = v("note");
    l.des50 = v("des50");
    l.bflag1 = v("bflag1");
    l.bflag3 = v("bflag3");
    if (rec.indexOf(QStringLiteral("desfor")) >= 0)
        l.desfor = v("desfor");
    if (rec.indexOf(QStringLiteral("bflag2")) >= 0)
        l.bflag2 = v("bflag2");
    return l;
}

}  // namespace

EsitoAggiunta aggiungoOrdine(const orders::OrderKey& ordine, const QDate& data, const QString& file,
                             const progress::Callback& progresso) {
    EsitoAggiunta e;
    imports::ImportReport& report = e.report;

    QList<Voce> voci;
    std::optional<imports::ImportRun> avviata;
    if (!avvio(regolaEacq(), file, report, progresso, voci, avviata))
        return e;
    imports::ImportRun& run = *avviata;
    QSqlDatabase db = run.database();
    QString errore;

    // Only an open order takes more lines; one without a header gets it now.
    QSqlQuery stato = database::select(db, QStringLiteral("SELECT fl3ts FROM testa WHERE Anno = ? AND Numero = ?"),
                                       {ordine.anno, ordine.numero});
    if (stato.next()) {
        if (stato.value(0).toString().trimmed() != QLatin1String(orders::kStateOpen)) {
            run.fail(QStringLiteral("ATTENZIONE !!!! L'ordine Nr. %1 del %2 non è aperto: non si possono aggiungere righe.")
                         .arg(ordine.numero)
                         .arg(ordine.anno));
            return e;
        }
    } else if (!orders::ensureHeader(db, ordine, testata(pdtxxx(), data), nullptr, &errore)) {
        run.fail(errore);
        return e;
    }

    // The order's lines, the first one of each EAN taking the quantities. A line is rewritten by its
    // number, so only a line whose number is its own can take them: older appends left lines without a
    // number, and a number shared by two lines would rewrite both as one.
    QList<RigaEsistente> esistenti;
    QHash<QString, int> perEan;
    {
        QSqlQuery q = database::select(db, QStringLiteral("SELECT * FROM movimenti WHERE bannoc = ? AND bnumer = ? ORDER BY bns, rowid"),
                                       {ordine.anno, ordine.numero});
        QHash<int, int> perNumero;
        while (q.next()) {
            RigaEsistente r;
            const QVariant bns = q.value(QStringLiteral("bns"));
            r.bns = bns.isNull() ? 0 : bns.toInt();
            r.riga = daRecord(q.record());
            ++perNumero[r.bns];
            esistenti.append(r);
        }
        for (int i = 0; i < esistenti.size(); ++i) {
            const RigaEsistente& r = esistenti[i];
            const QString ean = r.riga.eanrig.toString();
            if (r.bns >= 1 && perNumero.value(r.bns) == 1 && !perEan.contains(ean))
                perEan.insert(ean, i);
        }
    }
    const int primaNuova = int(esistenti.size());

    imports::ArticleLookup cerca(db);
    cerca.setWholeRow(false);
    const qint64 totale = voci.size();
    qint64 fatti = 0;
    for (const Voce& v : voci) {
        ++fatti;
        const QString chiave = imports::codes::zeroFill(v.codice);
        if (!run.progress().moveTo(posizione(Avanzamento::Passo, fatti, totale))) {
            report.cancelled = true;
            return e;
        }
        const auto it = perEan.constFind(chiave);
        if (it != perEan.constEnd()) {
            // A line the order already holds keeps its own pack and price.
            RigaEsistente& r = esistenti[*it];
            const double imballo = r.riga.imballo.toDouble();
            const double quantita = r.riga.quantita.toDouble() + v.quantita;
            r.riga.quantita = quantita;
            r.riga.colli = r.riga.colli.toDouble() + imballo * v.quantita;
            r.riga.totrig = imballo * quantita * r.riga.prezzo.toDouble();
            r.cambiata = true;
            continue;
        }
        const std::optional<imports::Article> a = cerca.articleOfEan(chiave);
        if (!cerca.error().isEmpty()) {
            run.fail(cerca.error());
            return e;
        }
        RigaEsistente r;
        orders::OrderLine& l = r.riga;
        if (a) {
            campiArticolo(l, *a);
        } else {
            l.articoli = 999999;
            l.descrizione = QStringLiteral("Articolo non Trovato !!!!!!!").leftJustified(35, QLatin1Char(' '));
            l.imballo = 0;
            l.prezzo = 0;
            l.iva = 0;
            l.unitam = QStringLiteral("00");
        }
        l.eanrig = chiave;
        l.quantita = v.quantita;
        l.colli = l.imballo.toDouble() * v.quantita;
        l.totrig = l.imballo.toDouble() * v.quantita * l.prezzo.toDouble();
        perEan.insert(chiave, int(esistenti.size()));
        esistenti.append(r);
    }

    orders::LineWriter scrivo(db, ordine);
    if (!scrivo.isValid()) {
        run.fail(scrivo.error());
        return e;
    }
    for (int i = 0; i < esistenti.size(); ++i) {
        const RigaEsistente& r = esistenti[i];
        if (i < primaNuova) {
            if (!r.cambiata)
                continue;
            if (!scrivo.put(r.bns, r.riga)) {
                run.fail(scrivo.error());
                return e;
            }
            ++e.righeAggiornate;
        } else {
            // New lines follow the highest line number the order has.
            if (scrivo.add(r.riga) == 0) {
                run.fail(scrivo.error());
                return e;
            }
            ++e.righeNuove;
        }
        ++report.rowsWritten;
    }

    // The file read is gone with the EACQ files of the data folder, so it cannot be added twice.
    run.deleteAfterCommit(file);
    for (const QString& f : drive::list(M().unita_disco + QStringLiteral("\\sorvel\\eacq*.*")))
        run.deleteAfterCommit(f);
    run.commit();
    return e;
}

}  // namespace terminali
