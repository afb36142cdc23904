#include "promotions/promozioni.h"

#include "app/modulo1.h"
#include "downloads/sqlbulk.h"
#include "platform/codec.h"
#include "platform/drive.h"

#include <QHash>

namespace promozioni {

namespace {

const QString kNessunEan = QStringLiteral("0000000000000");
const QString kNuovoEan = QStringLiteral("* NUOVO EAN *");
const QDate kDataZero(1899, 12, 30);

QDate data(const QString& testo) {
    const QDate d = conv::parseDate(testo);
    return d.isValid() ? d : kDataZero;
}

int32_t lungo(double v) { return int32_t(qBound(double(INT32_MIN), v, double(INT32_MAX))); }

}  // namespace

const imports::Layout& layoutPromozioni() {
    using imports::Kind;
    // Fields past the end of a short line are cut there: no width.
    static const imports::Layout l = imports::Layout{
        {.name = QStringLiteral("anno"), .start = 1, .length = 4, .kind = Kind::Number},
        {.name = QStringLiteral("numero"), .start = 6, .length = 5, .kind = Kind::Number},
        {.name = QStringLiteral("data"), .start = 12, .length = 8},
        {.name = QStringLiteral("codice"), .start = 21, .length = 9, .kind = Kind::Whole},
        {.name = QStringLiteral("ean"), .start = 31, .length = 13},
        {.name = QStringLiteral("descrizione"), .start = 45, .length = 30},
        {.name = QStringLiteral("pezzi"), .start = 76, .length = 4},
        {.name = QStringLiteral("unita"), .start = 81, .length = 2},
        {.name = QStringLiteral("iva"), .start = 84, .length = 2},
        {.name = QStringLiteral("costo"), .start = 102, .length = 9, .kind = Kind::Number},
        {.name = QStringLiteral("inizio"), .start = 114, .length = 8},
        {.name = QStringLiteral("fine"), .start = 125, .length = 8},
        {.name = QStringLiteral("tipo"), .start = 134, .length = 1},
        {.name = QStringLiteral("pubblico"), .start = 136, .length = 9, .kind = Kind::Number},
        {.name = QStringLiteral("descrizione promozione"), .start = 152, .length = 50},
        {.name = QStringLiteral("nota"), .start = 203, .length = 15},
        {.name = QStringLiteral("rifatturazione"), .start = 203, .length = 14},
        {.name = QStringLiteral("descrizione lunga"), .start = 219, .length = 100},
        {.name = QStringLiteral("reparto"), .start = 236, .length = 3, .kind = Kind::Number},
    };
    return l;
}

const imports::Layout& layoutAssegnazioni() {
    using imports::Kind;
    static const imports::Layout l = imports::Layout{
        {.name = QStringLiteral("anno"), .start = 1, .length = 4, .kind = Kind::Number},
        {.name = QStringLiteral("numero"), .start = 5, .length = 5, .kind = Kind::Number},
        {.name = QStringLiteral("cliente"), .start = 10, .length = 6, .kind = Kind::Number},
        {.name = QStringLiteral("flag"), .start = 16, .length = 1},
    }.width(16);
    return l;
}

std::optional<Record> record(const imports::Record& r, imports::ImportReport* report) {
    const auto reject = [&](const char* field, const QString& reason) -> std::optional<Record> {
        if (report)
            report->reject(r, QString::fromLatin1(field), reason);
        return std::nullopt;
    };
    const imports::Got<qint64> codice = r.whole("codice");
    if (!codice)
        return reject("codice", codice.problem);
    if (codice.value > INT32_MAX || codice.value < INT32_MIN)
        return reject("codice", QStringLiteral("codice fuori dai limiti"));
    const imports::Got<double> costo = r.number("costo");
    if (!costo)
        return reject("costo", costo.problem);
    const imports::Got<double> pubblico = r.number("pubblico");
    if (!pubblico)
        return reject("pubblico", pubblico.problem);
    Record out;
    out.anno = lungo(imports::numericValue(r.fieldView(r.layout().col("anno"))));
    out.numero = lungo(imports::numericValue(r.fieldView(r.layout().col("numero"))));
    out.data = r.text("data");
    out.codiceTesto = r.text("codice");
    out.codice = int32_t(codice.value);
    out.ean = r.text("ean");
    out.descrizione = r.text("descrizione");
    out.pezzi = r.text("pezzi");
    out.unita = r.text("unita");
    out.iva = r.text("iva");
    out.costo = costo.value / 1000.0;
    out.inizio = r.text("inizio");
    out.fine = r.text("fine");
    out.tipo = r.text("tipo");
    out.pubblico = pubblico.value / 1000.0;
    out.descrizionePromo = r.text("descrizione promozione");
    out.nota = r.length() < 203 ? QStringLiteral(".") : r.text("nota");
    out.rifatturazione = r.text("rifatturazione");
    out.descrizioneLunga = r.text("descrizione lunga");
    out.reparto = imports::numericValue(r.fieldView(r.layout().col("reparto")));
    return out;
}

std::optional<Record> parse(const QString& line) {
    imports::RecordReader reader(layoutPromozioni());
    reader.setData(codec::encode(line), kPromozioni);
    imports::Record r;
    return reader.next(r) ? record(r) : std::nullopt;
}

Assegnazione assegnazione(const imports::Record& r) {
    Assegnazione a;
    a.anno = lungo(imports::numericValue(r.fieldView(r.layout().col("anno"))));
    a.numero = lungo(imports::numericValue(r.fieldView(r.layout().col("numero"))));
    // The customer code must be a number; leading zeros and blanks around it are allowed.
    const imports::Got<qint64> cliente = r.whole("cliente");
    if (cliente)
        a.cliente = cliente.value;
    a.flagS = r.text("flag") == QStringLiteral("S");
    return a;
}

Assegnazione parseAssegnazione(const QString& line) {
    imports::RecordReader reader(layoutAssegnazioni());
    reader.setData(codec::encode(line), kAssegnazioni);
    imports::Record r;
    return reader.next(r) ? assegnazione(r) : Assegnazione{};
}

double margine(double costo, const QString& iva, double pubblico) {
    if (pubblico == 0)
        return 0;
    const double conIva = costo + costo * conv::val(iva) / 100.0;
    return double(conv::roundHalfEven((pubblico - conIva) / pubblico * 100.0 * 100.0)) / 100.0;
}

Result importa(QSqlDatabase db, const QString& dataFolder, int ricarico, const QString& descFornitore,
               const progress::Callback& progress, qint64 totale) {
    Result res;
    imports::ImportReport& rep = res.report;
    const QString promoPath = dataFolder + kPromozioni;
    const QString assPath = dataFolder + kAssegnazioni;
    if (!drive::exists(promoPath) || !drive::exists(assPath)) {
        res.fileMancanti = true;
        return res;
    }

    // Both files are read and checked before anything is emptied.
    imports::RecordReader ass(layoutAssegnazioni(), &rep);
    imports::RecordReader promo(layoutPromozioni(), &rep);
    if (!ass.open(assPath) || !promo.open(promoPath))
        return res;

    int64_t cliente = 0;
    {
        QSqlQuery q = database::select(db, QStringLiteral("SELECT codfat FROM clienti WHERE codcliente = 1"));
        if (q.next())
            cliente = int64_t(imports::numericValue(q.value(0).toString()));
    }

    // The promotions given to this outlet: by number 30 and above, or with the flag "S".
    QHash<QPair<int32_t, int32_t>, bool> assegnate;
    imports::Record r;
    while (ass.next(r)) {
        const Assegnazione a = assegnazione(r);
        if (a.cliente && *a.cliente == cliente && (a.numero >= 30 || a.flagS))
            assegnate.insert({a.anno, a.numero}, true);
    }

    QList<Record> accettati;
    const int righe = promo.lineCount();
    int32_t annoLetto = 0;
    bool ultimoAccettato = false;
    int illeggibili = 0;
    while (promo.next(r)) {
        ++res.lette;
        annoLetto = lungo(imports::numericValue(r.fieldView(r.layout().col("anno"))));
        ultimoAccettato = false;
        std::optional<Record> rec = record(r, &rep);
        if (!rec) {
            ++illeggibili;
            continue;
        }
        if (cliente != 0 && !assegnate.contains({rec->anno, rec->numero})) {
            ++res.escluse;
            continue;
        }
        accettati.append(std::move(*rec));
        ultimoAccettato = true;
    }
    // A file of lines none of which reads as a promotion is not the wholesaler's promotions: the
    // promotions the outlet has are kept.
    if (res.lette > 0 && illeggibili == res.lette) {
        res.illeggibile = true;
        rep.error = QStringLiteral("Il file delle promozioni %1 non contiene promozioni leggibili: le promozioni non sono state modificate")
                        .arg(kPromozioni);
        return res;
    }
    const int passo = righe > 0 ? int(conv::roundHalfEven(20000.0 / righe)) : 0;
    const int ric = ricarico == 0 ? 25 : ricarico;

    imports::ImportRun run(db, rep, progress);
    run.setTotal(totale);
    if (!run.begin())
        return res;
    const auto check = [&](sqlbulk::Stmt& s) { return (s.ok() && s.error().isEmpty()) || run.fail(s.error()); };
    const auto go = [&](sqlbulk::Stmt& s) { return s.run() || run.fail(s.error()); };
    const auto move = [&](qint64 v) {
        if (run.progress().moveTo(v))
            return true;
        rep.cancelled = true;
        return false;
    };

    if (!run.exec(QStringLiteral("DELETE FROM locte")) || !run.exec(QStringLiteral("DELETE FROM locmo")) || !move(0))
        return res;

    // The article master is sought once per line: a seek on codart that reads only what the line takes.
    sqlbulk::Stmt eanSeek(db, "SELECT 1 FROM codean WHERE eanare = ?1 LIMIT 1");
    sqlbulk::Stmt artSeek(db, "SELECT imbart, umart FROM articolo WHERE codart = ?1");
    sqlbulk::Stmt eanAdd(db, "INSERT INTO codean (eanare, statoe, codare) VALUES (?1, 'PROM', ?2)");
    sqlbulk::Stmt artOffer(db, "UPDATE articolo SET przoff = ?2, data1 = ?3, data2 = ?4, fl1art = 1 WHERE codart = ?1");
    sqlbulk::Stmt artAdd(db,
        "INSERT INTO articolo (codart, stato, Colli, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru,"
        " dessot, desfor, przoff, data1, data2, fl1art, tipges, tipart)"
        " VALUES (?1, 'PROM', NULL, ?2, ?3, ?4, ?5, ?6, ?7, 'Si', 'PROMOZIONI', 'ARTICOLI IN PROMOZ.', '..', ?6, ?8, ?9,"
        " 1, ?10, 'S')");
    sqlbulk::Stmt headAdd(db,
        "INSERT INTO locte (codutente, Numero, Anno, dataor, dsccliente, cliente, Data1, Data2, tipo)"
        " VALUES (1, ?1, ?2, ?3, ?4, NULL, ?5, ?6, ?7)");
    sqlbulk::Stmt lineAdd(db,
        "INSERT INTO locmo (bnumer, bannoc, bdator, bns, articoli, imballo, prezzo, codute, costof, cosmp, quantita,"
        " bflag2, iva, przpub, unitam, eanrig, colli, codafo, sconto, scopro, przpro, codpro, commesso, descrizione,"
        " taglia, desfor, desgru, tipmov, bflag1, ric, marg, codrep, dsccolore, desa100)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, 1, ?7, NULL, 0, '.', ?8, ?9, ?10, ?11, 0, ?12, 0, 0, ?9, NULL, 0, ?13,"
        " ?14, ?15, NULL, 'AR', 0, ?16, ?17, ?18, ?19, ?20)");
    for (sqlbulk::Stmt* s : {&eanSeek, &artSeek, &eanAdd, &artOffer, &artAdd, &headAdd, &lineAdd})
        if (!check(*s))
            return res;

    // Each promotion numbers its lines from its own highest bns, whatever the order of the file.
    QHash<QPair<int32_t, int32_t>, int> ultimaRiga;
    int totaleBarra = 0;
    for (const Record& p : accettati) {
        const QDate dal = data(p.inizio);
        const QDate al = data(p.fine);
        QVariant imballo = conv::val(p.pezzi);
        QString unita = p.unita;
        QString marcatore;
        if (p.ean != kNessunEan) {
            eanSeek.bind(1, p.ean);
            const bool eanNoto = eanSeek.step();
            eanSeek.reset();
            artSeek.bind(1, int64_t(p.codice));
            const bool art = artSeek.step();
            const QVariant pack = art && !artSeek.isNull(0) ? QVariant(artSeek.real(0)) : QVariant();
            const QString umart = art ? artSeek.text(1) : QString();
            artSeek.reset();
            if (!check(eanSeek) || !check(artSeek))
                return res;
            if (!eanNoto) {
                if (!go(eanAdd.bind(1, p.ean).bind(2, int64_t(p.codice))))
                    return res;
                ++res.nuoviEan;
                marcatore = kNuovoEan;
                if (!art) {
                    artAdd.bind(1, int64_t(p.codice)).bind(2, p.descrizione).bind(3, p.unita);
                    artAdd.bind(4, conv::val(p.pezzi)).bind(5, int64_t(conv::roundHalfEven(conv::val(p.iva))));
                    artAdd.bind(6, p.costo).bind(7, p.ean).bind(8, conv::toIso(dal)).bind(9, conv::toIso(al));
                    artAdd.bind(10, p.rifatturazione == QStringLiteral("Rifatturazione") ? QStringLiteral("D") : QStringLiteral("M"));
                    if (!go(artAdd))
                        return res;
                    ++res.nuoviArticoli;
                }
            } else if (art) {
                imballo = pack;
                unita = umart;
                if (!go(artOffer.bind(1, int64_t(p.codice)).bind(2, p.costo).bind(3, conv::toIso(dal)).bind(4, conv::toIso(al))))
                    return res;
                ++res.offerte;
            }
        }

        const QPair<int32_t, int32_t> chiave{p.anno, p.numero};
        auto it = ultimaRiga.find(chiave);
        if (it == ultimaRiga.end()) {
            headAdd.bind(1, int64_t(p.numero)).bind(2, int64_t(p.anno)).bind(3, p.data).bind(4, p.descrizionePromo.left(45));
            headAdd.bind(5, p.inizio).bind(6, p.fine).bind(7, p.tipo);
            if (!go(headAdd))
                return res;
            ++res.testate;
            it = ultimaRiga.insert(chiave, 0);
        }

        totaleBarra += passo;
        if (totaleBarra > 20000)
            totaleBarra = 0;
        if (!move(totaleBarra))
            return res;

        const int bns = ++it.value();
        if (bns > 32767)
            return run.fail(QStringLiteral("la promozione %1/%2 ha più di 32767 righe").arg(p.anno).arg(p.numero)), res;
        lineAdd.bind(1, int64_t(p.numero)).bind(2, int64_t(p.anno)).bind(3, p.data).bind(4, int64_t(bns));
        lineAdd.bind(5, int64_t(p.codice)).bind(6, imballo).bind(7, p.costo).bind(8, p.iva).bind(9, p.pubblico);
        lineAdd.bind(10, unita).bind(11, p.ean).bind(12, p.codiceTesto).bind(13, p.descrizione.leftJustified(35, QLatin1Char(' ')));
        lineAdd.bind(14, p.nota).bind(15, descFornitore).bind(16, int64_t(ric));
        lineAdd.bind(17, margine(p.costo, p.iva, p.pubblico)).bind(18, p.reparto).bind(19, marcatore);
        lineAdd.bind(20, p.descrizioneLunga);
        if (!go(lineAdd))
            return res;
        ++res.accettate;
        ++rep.rowsWritten;
    }
    if (!run.commit())
        return res;
    res.ok = true;

    // What the promotion windows read afterwards; the order variables stay as they are.
    Modulo1& m = M();
    if (res.lette > 0) {
        m.anno_promo = annoLetto;
        m.codart_lavoro = ultimoAccettato ? accettati.constLast().codice : 0;
    }
    if (!accettati.isEmpty()) {
        const Record& p = accettati.constLast();
        m.indicatore_promo = 1;
        m.ean_lavoro = p.ean;
        m.iva_lavoro = p.iva;
        m.offerta_dal = QDateTime(data(p.inizio), QTime(0, 0));
        m.offerta_al = QDateTime(data(p.fine), QTime(0, 0));
    }
    return res;
}

}  // namespace promozioni
