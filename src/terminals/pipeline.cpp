#include "terminals/pipeline.h"

#include "app/modulo1.h"
#include "import/articles.h"
#include "import/batchreader.h"
#include "import/records.h"
#include "import/run.h"
#include "orders/articleline.h"
#include "platform/codec.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/drive.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace terminali {

namespace {

// Another database file attached to the run's connection while it lives: its tables are found by name
// after the connection's own.
class Consultato {
public:
    explicit Consultato(QSqlDatabase db) : db_(db) {}
    ~Consultato() {
        if (attivo_)
            database::exec(db_, QStringLiteral("DETACH DATABASE consultato"));
    }
    Consultato(const Consultato&) = delete;
    Consultato& operator=(const Consultato&) = delete;

    bool apri(const QString& logico, QString* errore) {
        const QString reale = drive::realPath(logico);
        // The engine would make an empty file of a missing one, and every look-up would miss.
        if (!QFileInfo(reale).isFile()) {
            *errore = QStringLiteral("Impossibile aprire il database %1: il file non esiste").arg(logico);
            return false;
        }
        QString motivo;
        attivo_ = database::exec(db_, QStringLiteral("ATTACH DATABASE ? AS consultato"), {reale}, &motivo);
        if (!attivo_)
            *errore = QStringLiteral("Impossibile aprire il database %1: %2").arg(logico, motivo);
        return attivo_;
    }

private:
    QSqlDatabase db_;
    bool attivo_ = false;
};

// What the print and the log of a record not found need of it.
NonTrovato nonTrovato(const Fonte& f, const Elemento& el) {
    const imports::Resolved& r = el.risolto;
    NonTrovato n;
    n.riga = el.voce.riga;
    n.quantita = el.voce.quantita;
    n.testo = el.voce.testo;
    n.record = el.voce.record;
    n.chiave = r.code.key;
    n.sorgente = r.key;
    n.codiceArticolo = r.articleCode != 0;
    n.eanNoto = r.articleCode != 0 && r.code.articleCode == 0;
    if (f.descrizioneNonTrovato)
        n.descrizione = f.descrizioneNonTrovato(el.voce);
    return n;
}

// Why a file gave no line: how many of its records were refused and the first reason, how many codes the
// articles lack, how many records were left out for their quantity; or that it held none.
QString nienteDaAcquisire(const Fonte& f, const Esito& e) {
    const imports::ImportReport& r = e.report;
    QStringList perche;
    if (r.rejected > 0) {
        QString motivo = r.rejected == 1 ? QStringLiteral("1 riga scartata") : QStringLiteral("%1 righe scartate").arg(r.rejected);
        if (!r.rejections.isEmpty()) {
            // The record rules and the destination report their refusals apart, not in file order: the first
            // in the file is the one shown.
            const imports::Rejection& prima = *std::min_element(
                r.rejections.cbegin(), r.rejections.cend(),
                [](const imports::Rejection& a, const imports::Rejection& b) { return a.line < b.line; });
            motivo += (r.rejected == 1 ? QStringLiteral(" (riga %1") : QStringLiteral(" (la prima, riga %1")).arg(prima.line);
            if (!prima.field.isEmpty())
                motivo += QStringLiteral(", campo ") + prima.field;
            motivo += QStringLiteral(": ") + prima.reason + QLatin1Char(')');
        }
        perche << motivo;
    }
    if (!e.nonTrovati.isEmpty())
        perche << (e.nonTrovati.size() == 1 ? QStringLiteral("1 codice non trovato in archivio")
                                            : QStringLiteral("%1 codici non trovati in archivio").arg(e.nonTrovati.size()));
    const int saltate = r.skipped - r.rejected;
    if (saltate > 0)
        perche << (saltate == 1 ? QStringLiteral("1 riga con quantità zero") : QStringLiteral("%1 righe con quantità zero").arg(saltate));
    QString testo = perche.isEmpty() ? QStringLiteral("Il file %1 non contiene righe da acquisire").arg(f.file)
                                     : QStringLiteral("Nessuna riga del file %1 è stata acquisita: %2").arg(f.file, perche.join(QStringLiteral("; ")));
    if (!f.cancella.isEmpty())
        testo += QStringLiteral(". Il file non è stato cancellato.");
    else
        testo += QLatin1Char('.');
    return testo;
}

}  // namespace

Esito importa(const Fonte& f, Destinazione& d, const progress::Callback& progresso) {
    Esito e;
    imports::ImportReport& report = e.report;

    // Parse: the whole file is read and its records counted before anything is written, then read again
    // as it is applied; neither reading holds more than a batch of it, so a file far past what an order
    // can take costs no more than the lines the order takes.
    imports::Layout layout = f.regola->layout;
    const CampoQuantita& q = f.regola->quantita;
    // A record that ends inside its quantity lost digits of it, whatever the file is read for (a line that a
    // lone CR split holds a record cut in two under every layout).
    if (q.inizio > 0)
        layout.wholeColumns(q.inizio, q.lunghezza, q.scrittura == Scrittura::BianchiInCoda);
    if (f.campiInteri && q.inizio > 0)
        layout.minLength(q.inizio);
    imports::BatchReader lettore(layout, &report);
    if (!lettore.open(f.file))
        return e;
    QList<Voce> voci;
    imports::Record rec;
    qint64 record = 0;
    while (lettore.next(rec)) {
        if (f.regola->unaPerRecord) {
            ++record;
            continue;
        }
        voci.clear();
        f.regola->voci(rec, voci);
        record += voci.size();
    }
    const qint64 righeFile = lettore.lines();
    if (f.massimoRecord > 0 && record > f.massimoRecord) {
        report.fail(QStringLiteral("Il file %1 contiene %2 righe d'ordine, più di quante un ordine ne possa avere (%3): il file non è "
                                   "stato acquisito.")
                        .arg(f.file)
                        .arg(record)
                        .arg(f.massimoRecord),
                    imports::ErrorKind::Input);
        return e;
    }
    if (!lettore.rewind()) {
        report.fail(QStringLiteral("Impossibile rileggere il file %1").arg(f.file));
        return e;
    }

    // Apply: one transaction for every look-up and write.
    QString errore;
    QSqlDatabase db = database::open(f.archivio.isEmpty() ? M().percorso_dao : f.archivio, &errore);
    if (!db.isOpen()) {
        report.error = errore;
        return e;
    }
    // Attached before the transaction opens (the engine allows no other way) and detached after it ends.
    Consultato consultato(db);
    if (!f.consultato.isEmpty() && !consultato.apri(f.consultato, &errore)) {
        report.error = errore;
        return e;
    }
    imports::ImportRun run(db, report, progresso);
    if (!run.begin())
        return e;
    run.setTotal(1200);
    if (!d.apri(run, e))
        return e;

    imports::ArticleLookup cerca(db);
    cerca.setWholeRow(false);
    const qint64 totale = f.avanzamento == Avanzamento::PassoSuRighe ? righeFile : record;
    qint64 fatti = 0;
    const auto prendo = [&](Voce& v) {
        ++fatti;
        if (f.saltaQuantitaZero && v.quantita == 0) {
            report.skip();
            return true;
        }
        imports::Resolved risolto = f.codice(cerca, v);
        Elemento el{std::move(v), std::move(risolto)};
        if (!cerca.error().isEmpty())
            return run.fail(cerca.error());
        const qint64 passo = f.avanzamento == Avanzamento::Conteggio || f.avanzaSoloPresi ? fatti - report.skipped : fatti;
        if (!run.progress().moveTo(posizione(f.avanzamento, passo, totale))) {
            report.cancelled = true;
            return false;
        }
        if (!el.trovato())
            e.nonTrovati.append(nonTrovato(f, el));
        return d.accogli(run, el, e);
    };
    while (lettore.next(rec)) {
        voci.clear();
        f.regola->voci(rec, voci);
        // The rule numbers its records by the line within the batch.
        const int scarto = lettore.line(rec) - rec.line();
        for (Voce& v : voci) {
            v.riga += scarto;
            if (!prendo(v))
                return e;
        }
    }
    if (!d.chiudi(run, e))
        return e;
    if (report.rowsWritten == 0) {
        // Nothing is kept of a file that gave nothing: no empty order, and the file stays for the user.
        e.nienteAcquisito = true;
        e.ordini.clear();
        e.righeUltimo = 0;
        report.fail(nienteDaAcquisire(f, e), imports::ErrorKind::Input);
        return e;
    }

    for (const QString& file : f.cancella)
        run.deleteAfterCommit(file);
    const int avvisi = int(report.warnings.size());
    if (!run.commit())
        return e;
    e.cancellazioneFallita = report.warnings.size() > avvisi;
    if (!f.registro.isEmpty()) {
        // The order is kept whatever becomes of the log: a log that cannot be written is only told.
        QStringList righe;
        for (const NonTrovato& n : std::as_const(e.nonTrovati))
            righe << n.record;
        const QString errore = codec::writeLines(drive::realPath(f.registro), righe);
        if (!errore.isEmpty())
            report.warn(QStringLiteral("L'elenco degli articoli non trovati non è stato scritto: ") + errore);
    }
    return e;
}

namespace {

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
    if (p.sedeInTestata) {
        h.codsede = m.cod_sede;
        h.dscsede = m.desc_sede.str();
    }
    return h;
}

QString fisso(const QString& testo, int larghezza) { return testo.left(larghezza).leftJustified(larghezza, QLatin1Char(' ')); }

// The order gets no more lines than a line number can count.
bool entroLimite(imports::ImportRun& run, const orders::OrderKey& ordine, qsizetype righe) {
    if (righe < orders::kMaxLine)
        return true;
    return run.fail(QStringLiteral("L'ordine Nr. %1 del %2 ha raggiunto il numero massimo di righe (%3): il file del terminale ne "
                                   "contiene di più.")
                        .arg(ordine.numero)
                        .arg(ordine.anno)
                        .arg(orders::kMaxLine));
}

}  // namespace

PrezzoRiga prezziDi(const Profilo& p, QSqlDatabase db) { return p.prezzi ? p.prezzi(db) : p.prezzo; }

std::optional<orders::OrderLine> rigaOrdine(const Profilo& p, QSqlDatabase db, const Elemento& el, const QDate& dataRiga,
                                            const QDate& dataOrdine, RigaNonTrovato nonTrovato, const PrezzoRiga& prezzo) {
    const imports::Resolved& r = el.risolto;
    const double quantita = el.voce.quantita;
    orders::OrderLine l;
    l.bdator = dataRiga;
    l.quantita = quantita;
    l.eanrig = fisso(r.lineEan, 13);
    if (r.article) {
        const imports::Article& a = *r.article;
        const PrezzoRiga& aggancio = prezzo ? prezzo : p.prezzo;
        const Currency prezzo = aggancio ? aggancio(db, a, r.lineEan, dataOrdine) : a.przart;
        l.articoli = a.codart;
        l.unitam = fisso(a.umart, 2);
        l.imballo = a.imbart;
        l.prezzo = prezzo.toDouble();
        l.descrizione = fisso(a.desart, 35);
        l.iva = a.ivart;
        l.colli = a.imbart * quantita;
        l.totrig = orders::lineTotal(quantita, a.imbart, prezzo.toDouble());
        if (p.tipoDaArticolo)
            l.bflag1 = qlonglong(conv::roundHalfEven(imports::numericValue(a.tipart)));
        if (p.gruppo)
            l.desgru = a.desgru;
        return l;
    }
    if (nonTrovato == RigaNonTrovato::Nessuna)
        return std::nullopt;
    qint64 codice = orders::kNotFoundCode;
    if (nonTrovato == RigaNonTrovato::CodiceMantenuto)
        codice = r.articleCode != 0 ? r.articleCode : el.voce.codiceArticolo;
    orders::OrderLine n = orders::notFoundLine(codice);
    n.descrizione = fisso(orders::kNotFound, 35);
    n.bdator = l.bdator;
    n.quantita = l.quantita;
    n.eanrig = l.eanrig;
    return n;
}

// ---- a new order -----------------------------------------------------------------------------------

NuovoOrdine::NuovoOrdine(const Profilo& p, const Richiesta& r) : p_(p), r_(r) {}

bool NuovoOrdine::apri(imports::ImportRun& run, Esito& e) {
    QSqlDatabase db = run.database();
    QString errore;
    orders::OrderKey chiave;
    if (r_.numero > 0) {
        // A number given by the user is the order's only when no order has it: never merged into another.
        chiave = {r_.anno, r_.numero};
        if (orders::headerExists(db, chiave))
            return run.fail(QStringLiteral("ATTENZIONE !!!! L'ordine Nr. %1 del %2 esiste già: scegliere un altro numero.")
                                .arg(r_.numero)
                                .arg(r_.anno));
        if (!orders::ensureHeader(db, chiave, testata(p_, r_.data), nullptr, &errore))
            return run.fail(errore);
    } else {
        chiave = orders::createOrder(db, r_.anno, testata(p_, r_.data), &errore);
        if (!chiave.isValid())
            return run.fail(errore);
    }
    e.ordini.append(chiave);
    prezzo_ = prezziDi(p_, db);
    return true;
}

bool NuovoOrdine::accogli(imports::ImportRun& run, const Elemento& el, Esito& e) {
    // Today is read once: the lines of one import carry one date.
    if (!dataRiga_.isValid())
        dataRiga_ = p_.dataRiga == DataRiga::Oggi ? QDate::currentDate() : r_.data;
    const std::optional<orders::OrderLine> l = rigaOrdine(p_, run.database(), el, dataRiga_, r_.data, p_.nonTrovati.riga, prezzo_);
    if (!l)
        return true;
    int dove = 0;
    if (p_.divisione) {
        const int tipo = l->bflag1.toInt();
        dove = tipo == 2 ? 1 : tipo == 3 ? 2 : 0;
    }
    if (!entroLimite(run, e.ordini.first(), dove == 0 ? righePrime_ : righe_[dove].size()))
        return false;
    if (dove > 0) {
        righe_[dove].append(*l);
        return true;
    }
    if (!scrivo_) {
        scrivo_ = std::make_unique<orders::LineWriter>(run.database(), e.ordini.first());
        if (!scrivo_->isValid())
            return run.fail(scrivo_->error());
    }
    if (scrivo_->add(*l) == 0)
        return run.fail(scrivo_->error());
    ++righePrime_;
    ++e.report.rowsWritten;
    return true;
}

bool NuovoOrdine::chiudi(imports::ImportRun& run, Esito& e) {
    QSqlDatabase db = run.database();
    if (!scrivo_)
        scrivo_ = std::make_unique<orders::LineWriter>(db, e.ordini.first());
    if (!scrivo_->isValid())
        return run.fail(scrivo_->error());
    orders::LineWriter& scrivo = *scrivo_;
    if (righePrime_ > 0)
        e.righeUltimo = scrivo.lastLine();
    for (int gruppo = 1; gruppo < 3; ++gruppo) {
        if (righe_[gruppo].isEmpty())
            continue;
        // Each further order takes the next free number now, inside the same transaction.
        QString errore;
        const orders::OrderKey altro = orders::createOrder(db, r_.anno, testata(p_, r_.data), &errore);
        if (!altro.isValid())
            return run.fail(errore);
        e.ordini.append(altro);
        scrivo.setOrder(altro);
        for (const orders::OrderLine& l : std::as_const(righe_[gruppo])) {
            if (scrivo.add(l) == 0)
                return run.fail(scrivo.error());
            ++e.report.rowsWritten;
        }
        e.righeUltimo = scrivo.lastLine();
    }
    return true;
}

// ---- a merge into an order -------------------------------------------------------------------------

AggiuntaOrdine::AggiuntaOrdine(const Profilo& p, const orders::OrderKey& ordine, const QDate& data, RigaNonTrovato riga)
    : p_(p), ordine_(ordine), data_(data), riga_(riga) {}

AggiuntaOrdine::~AggiuntaOrdine() = default;

bool AggiuntaOrdine::apri(imports::ImportRun& run, Esito& e) {
    QSqlDatabase db = run.database();
    QString errore;
    // Only an open order takes more lines; one without a header gets it now. New lines carry the order's
    // own date.
    QSqlQuery stato = database::select(db, QStringLiteral("SELECT fl3ts, DataOr FROM testa WHERE Anno = ? AND Numero = ?"),
                                       {ordine_.anno, ordine_.numero});
    if (stato.next()) {
        if (stato.value(0).toString().trimmed() != QLatin1String(orders::kStateOpen))
            return run.fail(QStringLiteral("ATTENZIONE !!!! L'ordine Nr. %1 del %2 non è aperto: non si possono aggiungere righe.")
                                .arg(ordine_.numero)
                                .arg(ordine_.anno));
        const QDate dataOrdine = conv::dateOf(stato.value(1));
        if (dataOrdine.isValid())
            data_ = dataOrdine;
    } else if (!orders::ensureHeader(db, ordine_, testata(p_, data_), nullptr, &errore)) {
        return run.fail(errore);
    }
    stato.finish();
    unione_ = std::make_unique<orders::OrderMerge>(db, ordine_, orders::OrderMerge::Key::Ean);
    if (!unione_->isValid())
        return run.fail(unione_->error());
    if (senzaEan_)
        unione_->keepBlankKeysApart();
    e.ordini.append(ordine_);
    prezzo_ = prezziDi(p_, db);
    return true;
}

bool AggiuntaOrdine::accogli(imports::ImportRun& run, const Elemento& el, Esito& e) {
    const std::optional<orders::OrderLine> l = rigaOrdine(p_, run.database(), el, data_, data_, riga_, prezzo_);
    if (l && !unione_->add(*l)) {
        if (!unione_->refused())
            return run.fail(unione_->error());
        // The record would take its line past what a line holds: refused, the line keeps what it had.
        e.report.reject(imports::Rejection{file_, el.voce.riga, QStringLiteral("quantita"),
                                           unione_->refusal(conv::str(QVariant(el.voce.quantita))), el.voce.record, QString(),
                                           colonnaQuantita_});
    }
    return true;
}

bool AggiuntaOrdine::chiudi(imports::ImportRun& run, Esito& e) {
    if (!unione_->write())
        return run.fail(unione_->error());
    e.righeNuove = unione_->linesAdded();
    e.righeAggiornate = unione_->linesUpdated();
    e.report.rowsWritten += e.righeNuove + e.righeAggiornate;
    return true;
}

// ---- the two order imports -------------------------------------------------------------------------

namespace {

// What an order asks of the file it takes: records whole, and no more of them than an order has lines,
// so that neither a record cut short nor a file past any order is looked up.
void ordinabile(Fonte& f) {
    f.campiInteri = true;
    f.massimoRecord = orders::kMaxLine;
}

// The profile's record rule the request chose (the first one when it names none of them).
const RegolaRecord* regolaScelta(const Profilo& p, const Richiesta& r) {
    return &p.regole.at(r.regola >= 0 && r.regola < p.regole.size() ? r.regola : 0);
}

}  // namespace

Esito creaOrdine(const Profilo& p, const Richiesta& r, const progress::Callback& progresso) {
    Fonte f;
    f.file = r.file;
    f.regola = regolaScelta(p, r);
    f.codice = p.codice;
    f.saltaQuantitaZero = p.saltaQuantitaZero;
    f.avanzamento = p.avanzamento;
    f.descrizioneNonTrovato = p.nonTrovati.descrizioni ? p.nonTrovati.descrizioni() : p.nonTrovati.descrizione;
    f.cancella = p.cancella ? p.cancella(r.file) : QStringList{r.file};
    if (p.registro)
        f.registro = fileNonTrovati();
    ordinabile(f);
    NuovoOrdine d(p, r);
    return importa(f, d, progresso);
}

Esito aggiungoOrdine(const Profilo& p, const orders::OrderKey& ordine, const Richiesta& r, const progress::Callback& progresso) {
    const Aggiunta a = p.aggiunta.value_or(aggiuntaComune());
    Fonte f;
    f.file = r.file;
    f.regola = a.regolaDelProfilo ? regolaScelta(p, r) : &a.regola;
    f.codice = a.codice;
    f.avanzamento = a.avanzamento;
    f.cancella = a.cancella ? a.cancella(r.file) : QStringList{r.file};
    if (a.registro)
        f.registro = fileNonTrovati();
    ordinabile(f);
    AggiuntaOrdine d(p, ordine, r.data, a.riga);
    d.nomina(f.file, f.regola->quantita.inizio);
    if (a.senzaEanApart)
        d.senzaEanApart();
    return importa(f, d, progresso);
}

}  // namespace terminali
