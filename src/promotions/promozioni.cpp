#include "promotions/promozioni.h"

#include "app/modulo1.h"
#include "platform/codec.h"
#include "platform/database.h"
#include "platform/drive.h"

#include <QHash>

namespace promozioni {

namespace {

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

Assegnate promozioniAssegnate(imports::RecordReader& reader, int64_t cliente, bool regolaFlag) {
    Assegnate out;
    imports::Record r;
    while (reader.next(r)) {
        const Assegnazione a = assegnazione(r);
        if (a.cliente && *a.cliente == cliente && (!regolaFlag || a.numero >= 30 || a.flagS))
            out.insert({a.anno, a.numero});
    }
    return out;
}

int64_t codiceCedi(QSqlDatabase db) {
    QSqlQuery q = database::select(db, QStringLiteral("SELECT codfat FROM clienti WHERE codcliente = 1"));
    return q.next() ? int64_t(imports::numericValue(q.value(0).toString())) : 0;
}

Assegnazione parseAssegnazione(const QString& line) {
    imports::RecordReader reader(layoutAssegnazioni());
    reader.setData(codec::encode(line), kAssegnazioni);
    imports::Record r;
    return reader.next(r) ? assegnazione(r) : Assegnazione{};
}

QString queryLista() {
    return QStringLiteral("SELECT [Anno],[Numero] ,[Data1] as Sell_OutI,[Data2] as Sell_outF,[dsccliente] as Descrizione,"
                          "[codutente],[dataor],[cliente],[tipo] FROM locte ORDER BY [numero] ");
}

bool nessunaLeggibile(imports::ImportReport& report, int lette, int illeggibili, const QString& file) {
    // A file of lines none of which reads as a promotion is not a promotion file: the promotions the
    // outlet has are kept.
    if (lette == 0 || illeggibili < lette)
        return false;
    report.fail(QStringLiteral("Il file delle promozioni %1 non contiene promozioni leggibili: le promozioni non sono state modificate")
                    .arg(file),
                imports::ErrorKind::Input);
    return true;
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
        rep.fail(kMancanti, imports::ErrorKind::Input);
        return res;
    }

    // Both files are read and checked before anything is emptied.
    imports::RecordReader ass(layoutAssegnazioni(), &rep);
    imports::RecordReader promo(layoutPromozioni(), &rep);
    if (!ass.open(assPath) || !promo.open(promoPath))
        return res;

    const int64_t cliente = codiceCedi(db);
    // The promotions given to this outlet: by number 30 and above, or with the flag "S".
    const Assegnate assegnate = promozioniAssegnate(ass, cliente, true);
    imports::Record r;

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
    if (nessunaLeggibile(rep, res.lette, illeggibili, kPromozioni))
        return res;
    const int passo = righe > 0 ? int(conv::roundHalfEven(20000.0 / righe)) : 0;
    const int ric = ricarico == 0 ? 25 : ricarico;

    imports::ImportRun run(db, rep, progress);
    run.setTotal(totale);
    if (!run.begin())
        return res;
    if (!run.exec(QStringLiteral("DELETE FROM locte")) || !run.exec(QStringLiteral("DELETE FROM locmo")) || !run.moveTo(0))
        return res;

    // The article master is sought once per line: a seek on codart that reads only what the line takes.
    database::Statement eanSeek(db, QStringLiteral("SELECT 1 FROM codean WHERE eanare = ?1 LIMIT 1"));
    database::Statement artSeek(db, QStringLiteral("SELECT imbart, umart FROM articolo WHERE codart = ?1"));
    database::Statement eanAdd(db, QStringLiteral("INSERT INTO codean (eanare, statoe, codare) VALUES (?1, 'PROM', ?2)"));
    database::Statement artOffer(db, QStringLiteral("UPDATE articolo SET przoff = ?2, data1 = ?3, data2 = ?4, fl1art = 1 WHERE codart = ?1"));
    database::Statement artAdd(db, QStringLiteral(
        "INSERT INTO articolo (codart, stato, Colli, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru,"
        " dessot, desfor, przoff, data1, data2, fl1art, tipges, tipart)"
        " VALUES (?1, 'PROM', NULL, ?2, ?3, ?4, ?5, ?6, ?7, 'Si', 'PROMOZIONI', 'ARTICOLI IN PROMOZ.', '..', ?6, ?8, ?9,"
        " 1, ?10, 'S')"));
    database::Statement headAdd(db, QStringLiteral(
        "INSERT INTO locte (codutente, Numero, Anno, dataor, dsccliente, cliente, Data1, Data2, tipo)"
        " VALUES (1, ?1, ?2, ?3, ?4, NULL, ?5, ?6, ?7)"));
    database::Statement lineAdd(db, QStringLiteral(
        "INSERT INTO locmo (bnumer, bannoc, bdator, bns, articoli, imballo, prezzo, codute, costof, cosmp, quantita,"
        " bflag2, iva, przpub, unitam, eanrig, colli, codafo, sconto, scopro, przpro, codpro, commesso, descrizione,"
        " taglia, desfor, desgru, tipmov, bflag1, ric, marg, codrep, dsccolore, desa100)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, 1, ?7, NULL, 0, '.', ?8, ?9, ?10, ?11, 0, ?12, 0, 0, ?9, NULL, 0, ?13,"
        " ?14, ?15, NULL, 'AR', 0, ?16, ?17, ?18, ?19, ?20)"));
    if (!run.prepared({&eanSeek, &artSeek, &eanAdd, &artOffer, &artAdd, &headAdd, &lineAdd}))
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
            bool eanNoto = false;
            if (!run.seek(eanSeek, &eanNoto, p.ean))
                return res;
            eanSeek.reset();
            bool art = false;
            if (!run.seek(artSeek, &art, p.codice))
                return res;
            const QVariant pack = art && !artSeek.isNull(0) ? QVariant(artSeek.real(0)) : QVariant();
            const QString umart = art ? artSeek.text(1) : QString();
            artSeek.reset();
            if (!eanNoto) {
                if (!run.exec(eanAdd, p.ean, p.codice))
                    return res;
                ++res.nuoviEan;
                marcatore = kNuovoEan;
                if (!art) {
                    const QString tipges = p.rifatturazione == QStringLiteral("Rifatturazione") ? QStringLiteral("D") : QStringLiteral("M");
                    if (!run.exec(artAdd, p.codice, p.descrizione, p.unita, conv::val(p.pezzi), conv::roundHalfEven(conv::val(p.iva)),
                                  p.costo, p.ean, conv::toIso(dal), conv::toIso(al), tipges))
                        return res;
                    ++res.nuoviArticoli;
                }
            } else if (art) {
                imballo = pack;
                unita = umart;
                if (!run.exec(artOffer, p.codice, p.costo, conv::toIso(dal), conv::toIso(al)))
                    return res;
                ++res.offerte;
            }
        }

        const QPair<int32_t, int32_t> chiave{p.anno, p.numero};
        auto it = ultimaRiga.find(chiave);
        if (it == ultimaRiga.end()) {
            if (!run.exec(headAdd, p.numero, p.anno, p.data, p.descrizionePromo.left(45), p.inizio, p.fine, p.tipo))
                return res;
            ++res.testate;
            it = ultimaRiga.insert(chiave, 0);
        }

        totaleBarra += passo;
        if (totaleBarra > 20000)
            totaleBarra = 0;
        if (!run.moveTo(totaleBarra))
            return res;

        const int bns = ++it.value();
        if (bns > 32767)
            return run.fail(QStringLiteral("la promozione %1/%2 ha più di 32767 righe").arg(p.anno).arg(p.numero)), res;
        if (!run.exec(lineAdd, p.numero, p.anno, p.data, bns, p.codice, imballo, p.costo, p.iva, p.pubblico, unita, p.ean,
                      p.codiceTesto, p.descrizione.leftJustified(35, QLatin1Char(' ')), p.nota, descFornitore, ric,
                      margine(p.costo, p.iva, p.pubblico), p.reparto, marcatore, p.descrizioneLunga))
            return res;
        ++res.accettate;
        ++rep.rowsWritten;
    }
    if (!run.commit())
        return res;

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
