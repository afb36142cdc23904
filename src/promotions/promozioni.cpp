#include "promotions/promozioni.h"

#include "app/modulo1.h"
#include "articles/articoli.h"
#include "import/batchreader.h"
#include "platform/codec.h"
#include "platform/database.h"
#include "platform/drive.h"

#include <QHash>

namespace promozioni {

namespace {

const QDate kDataZero(1899, 12, 30);

QDate dataOZero(const QString& testo) {
    const QDate d = conv::parseDate(testo);
    return d.isValid() ? d : kDataZero;
}


// The fields of the promotion layout, found by name once.
struct Colonne {
    imports::Col anno, numero, data, codice, ean, descrizione, pezzi, unita, iva, costo, inizio, fine, tipo, pubblico,
        descrizionePromo, nota, rifatturazione, descrizioneLunga, reparto;
};

const Colonne& colonne();

// A promotion record as views into the reader's text: reading one costs no allocation, so the import can
// go over its file twice (check, then write) without keeping a copy of every record.
struct Vista {
    int32_t anno = 0;
    int32_t numero = 0;
    QStringView data;
    QStringView codiceTesto;
    int32_t codice = 0;
    QStringView ean;
    QStringView descrizione;
    QStringView pezzi;
    QStringView unita;
    QStringView iva;
    double costo = 0;
    QStringView inizio;
    QStringView fine;
    QStringView tipo;
    double pubblico = 0;
    QStringView descrizionePromo;
    QStringView nota;  // "." when the line ends before column 203
    QStringView rifatturazione;
    QStringView descrizioneLunga;
    double reparto = 0;
};

// The view of a readable record; a record whose article code, cost or public price is not a number, whose
// article code is 0 or below, or that fails its layout's check, gives nullopt and is named to
// rifiuta(field, reason).
template <class Rifiuta>
std::optional<Vista> vista(const imports::Record& r, const Rifiuta& rifiuta) {
    const Colonne& c = colonne();
    const auto reject = [&](const char* field, const QString& reason) -> std::optional<Vista> {
        rifiuta(QString::fromLatin1(field), reason);
        return std::nullopt;
    };
    // A piece of a record a CR cut is no line of the file, whatever its code columns hold.
    if (const std::optional<imports::Problem> p = r.lineProblem()) {
        rifiuta(p->field, p->reason);
        return std::nullopt;
    }
    const imports::Got<qint64> codice = r.whole(c.codice);
    if (!codice)
        return reject("codice", codice.problem);
    // A code of 0 or below names no article: its EAN would get a row that finds none, and keep it from the
    // article a later line gives it, and the line would put the offer on such an article or add one.
    if (codice.value <= 0)
        return reject("codice", ::articoli::nonCodiceArticolo(r.text(c.codice)));
    if (codice.value > INT32_MAX)
        return reject("codice", QStringLiteral("codice fuori dai limiti"));
    // A line cut short (before the public price) or holding a number past its field.
    if (const std::optional<imports::Problem> p = r.check()) {
        rifiuta(p->field, p->reason);
        return std::nullopt;
    }
    // Cost and public price are required: a blank one is no price of 0.
    for (const imports::Col prezzo : {c.costo, c.pubblico})
        if (r.fieldView(prezzo).trimmed().isEmpty())
            return reject(prezzo.index == c.costo.index ? "costo" : "pubblico", QStringLiteral("campo vuoto"));
    const imports::Got<double> costo = r.number(c.costo);
    if (!costo)
        return reject("costo", costo.problem);
    const imports::Got<double> pubblico = r.number(c.pubblico);
    if (!pubblico)
        return reject("pubblico", pubblico.problem);
    Vista v;
    v.anno = conv::wholePart32(imports::numericValue(r.fieldView(c.anno)));
    v.numero = conv::wholePart32(imports::numericValue(r.fieldView(c.numero)));
    v.data = r.fieldView(c.data);
    v.codiceTesto = r.fieldView(c.codice);
    v.codice = int32_t(codice.value);
    v.ean = r.fieldView(c.ean);
    v.descrizione = r.fieldView(c.descrizione);
    v.pezzi = r.fieldView(c.pezzi);
    v.unita = r.fieldView(c.unita);
    v.iva = r.fieldView(c.iva);
    v.costo = costo.value / 1000.0;
    v.inizio = r.fieldView(c.inizio);
    v.fine = r.fieldView(c.fine);
    v.tipo = r.fieldView(c.tipo);
    v.pubblico = pubblico.value / 1000.0;
    v.descrizionePromo = r.fieldView(c.descrizionePromo);
    v.nota = r.length() < 203 ? QStringView(u".") : r.fieldView(c.nota);
    v.rifatturazione = r.fieldView(c.rifatturazione);
    v.descrizioneLunga = r.fieldView(c.descrizioneLunga);
    v.reparto = imports::numericValue(r.fieldView(c.reparto));
    return v;
}

// Sell-out dates repeat from line to line: a text is turned into a date, and its stored form, only when
// it differs from the one before.
class UltimaData {
public:
    const UltimaData& per(QStringView testo) {
        if (testo != testo_ || !letta_) {
            testo_ = testo.toString();
            data_ = dataOZero(testo_);
            iso_ = conv::toIso(data_);
            letta_ = true;
        }
        return *this;
    }
    const QDate& data() const { return data_; }
    const QString& iso() const { return iso_; }

private:
    QString testo_;
    QDate data_;
    QString iso_;
    bool letta_ = false;
};

}  // namespace

namespace {

const Colonne& colonne() {
    static const Colonne c = [] {
        const imports::Layout& l = layoutPromozioni();
        return Colonne{l.col("anno"),   l.col("numero"), l.col("data"),   l.col("codice"), l.col("ean"),
                       l.col("descrizione"), l.col("pezzi"), l.col("unita"), l.col("iva"), l.col("costo"),
                       l.col("inizio"), l.col("fine"), l.col("tipo"), l.col("pubblico"),
                       l.col("descrizione promozione"), l.col("nota"), l.col("rifatturazione"),
                       l.col("descrizione lunga"), l.col("reparto")};
    }();
    return c;
}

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
        {.name = QStringLiteral("pezzi"), .start = 76, .length = 4, .kind = Kind::Number},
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
    }.minLength(kLunghezzaMinima);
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
    const std::optional<Vista> v = vista(r, [&](const QString& field, const QString& reason) {
        if (report)
            report->reject(r, field, reason);
    });
    if (!v)
        return std::nullopt;
    Record out;
    out.anno = v->anno;
    out.numero = v->numero;
    out.data = v->data.toString();
    out.codiceTesto = v->codiceTesto.toString();
    out.codice = v->codice;
    out.ean = v->ean.toString();
    out.descrizione = v->descrizione.toString();
    out.pezzi = v->pezzi.toString();
    out.unita = v->unita.toString();
    out.iva = v->iva.toString();
    out.costo = v->costo;
    out.inizio = v->inizio.toString();
    out.fine = v->fine.toString();
    out.tipo = v->tipo.toString();
    out.pubblico = v->pubblico;
    out.descrizionePromo = v->descrizionePromo.toString();
    out.nota = v->nota.toString();
    out.rifatturazione = v->rifatturazione.toString();
    out.descrizioneLunga = v->descrizioneLunga.toString();
    out.reparto = v->reparto;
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
    a.anno = conv::wholePart32(imports::numericValue(r.fieldView(r.layout().col("anno"))));
    a.numero = conv::wholePart32(imports::numericValue(r.fieldView(r.layout().col("numero"))));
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
        // A piece of a record a CR cut assigns nothing: it is refused and named, in the report of the
        // reader's import.
        if (const std::optional<imports::Problem> p = r.lineProblem()) {
            r.reject(p->field, p->reason);
            continue;
        }
        const Assegnazione a = assegnazione(r);
        if (a.cliente && *a.cliente == cliente && (!regolaFlag || a.numero >= 30 || a.flagS))
            out.insert({a.anno, a.numero});
    }
    return out;
}

int64_t codiceCedi(QSqlDatabase db) {
    QSqlQuery q = database::select(db, QStringLiteral("SELECT codfat FROM clienti WHERE codcliente = 1"));
    return q.next() ? conv::wholePart64(imports::numericValue(q.value(0).toString())) : 0;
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

LetturaPromozioni::LetturaPromozioni(const imports::Layout& layout, Result& res, const QString& file, Regola tiene, Esclusi esclusi)
    : reader_(layout, &res.report), res_(res), file_(file), tiene_(std::move(tiene)), esclusi_(esclusi) {}

bool LetturaPromozioni::controlla(const QString& path) {
    if (!reader_.open(path)) {
        res_.report.errorKind = imports::ErrorKind::Input;
        return false;
    }
    int illeggibili = 0;
    imports::Record r;
    while (reader_.next(r)) {
        ++res_.lette;
        // A piece of a record a CR cut is refused before the import's own rule reads it: its columns are
        // not the record's.
        if (const std::optional<imports::Problem> p = r.lineProblem()) {
            reader_.reject(r, p->field, p->reason);
            ++illeggibili;
            continue;
        }
        if (!tiene_(r)) {
            ++res_.escluse;
            res_.report.skip();
            continue;
        }
        if (const std::optional<imports::Problem> p = r.check()) {
            reader_.reject(r, p->field, p->reason);
            ++illeggibili;
            continue;
        }
        ++prese_;
    }
    // A file whose every line is damaged reads as one of no kind the import takes: it is refused before
    // anything is deleted, as a promotion file of no readable record is.
    const int nonLette = illeggibili + (esclusi_ == Esclusi::Illeggibili ? res_.escluse : 0);
    const int giudicate = res_.lette - (esclusi_ == Esclusi::Illeggibili ? 0 : res_.escluse);
    return !nessunaLeggibile(res_.report, giudicate, nonLette, file_);
}

bool LetturaPromozioni::rileggi(imports::ImportRun& run, const Regola& prendi) {
    if (!reader_.rewind())
        return run.fail(QStringLiteral("il file %1 non si può rileggere").arg(file_));
    int prese = 0;
    imports::Record r;
    while (reader_.next(r)) {
        if (!tiene_(r) || r.check())
            continue;
        if (++prese > prese_)
            break;
        if (!prendi(r))
            return false;
    }
    if (prese != prese_)
        return run.fail(QStringLiteral("il file %1 è cambiato durante la lettura").arg(file_));
    return true;
}

double margine(double costo, QStringView iva, double pubblico) {
    if (pubblico == 0)
        return 0;
    const double conIva = costo + costo * imports::numericValue(iva) / 100.0;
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

    // Both files are read and checked before anything is emptied. The promotion file is read a batch at a
    // time, twice (check, then write): memory holds a batch, never the file.
    imports::RecordReader ass(layoutAssegnazioni(), &rep);
    imports::BatchReader promo(layoutPromozioni(), &rep);
    if (!ass.open(assPath) || !promo.open(promoPath))
        return res;

    const int64_t cliente = codiceCedi(db);
    // The promotions given to this outlet: by number 30 and above, or with the flag "S".
    const Assegnate assegnate = promozioniAssegnate(ass, cliente, true);

    // First the whole file is checked: the records to write are kept by their place in it, and read
    // again from the reader's text when they are written.
    std::vector<int> accettati;
    int32_t annoLetto = 0;
    bool ultimoAccettato = false;
    int illeggibili = 0;
    int indice = -1;
    imports::Record r;
    while (promo.next(r)) {
        ++indice;
        ++res.lette;
        if (!r.isSplitPiece())
            annoLetto = conv::wholePart32(imports::numericValue(r.fieldView(colonne().anno)));
        ultimoAccettato = false;
        // Named through the reader, which knows the line's place in the whole file.
        const std::optional<Vista> v = vista(r, [&](const QString& field, const QString& reason) { promo.reject(r, field, reason); });
        if (!v) {
            ++illeggibili;
            continue;
        }
        if (cliente != 0 && !assegnate.contains({v->anno, v->numero})) {
            ++res.escluse;
            continue;
        }
        accettati.push_back(indice);
        ultimoAccettato = true;
    }
    if (nessunaLeggibile(rep, res.lette, illeggibili, kPromozioni))
        return res;
    const int righe = promo.lines();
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
    UltimaData dal, al;
    QString descrizione;  // the line's description filled to 35, one buffer for every line
    QString unitaArticolo;
    std::optional<Vista> ultima;
    if (!promo.rewind())
        return run.fail(QStringLiteral("il file %1 non si può rileggere").arg(kPromozioni)), res;
    indice = -1;
    for (const int prossimo : accettati) {
        while (indice < prossimo && promo.next(r))
            ++indice;
        const std::optional<Vista> p = vista(r, [](const QString&, const QString&) {});
        if (indice != prossimo || !p)
            return run.fail(QStringLiteral("il file %1 è cambiato durante la lettura").arg(kPromozioni)), res;
        dal.per(p->inizio);
        al.per(p->fine);
        QVariant imballo = imports::numericValue(p->pezzi);
        QStringView unita = p->unita;
        QStringView marcatore;
        if (p->ean != kNessunEan) {
            bool eanNoto = false;
            if (!run.seek(eanSeek, &eanNoto, p->ean))
                return res;
            eanSeek.reset();
            bool art = false;
            if (!run.seek(artSeek, &art, p->codice))
                return res;
            const QVariant pack = art && !artSeek.isNull(0) ? QVariant(artSeek.real(0)) : QVariant();
            if (art)
                unitaArticolo = artSeek.text(1);
            artSeek.reset();
            if (!eanNoto) {
                if (!run.exec(eanAdd, p->ean, p->codice))
                    return res;
                ++res.nuoviEan;
                marcatore = kNuovoEan;
                if (!art) {
                    const QString tipges = p->rifatturazione == u"Rifatturazione" ? QStringLiteral("D") : QStringLiteral("M");
                    if (!run.exec(artAdd, p->codice, p->descrizione, p->unita, imports::numericValue(p->pezzi),
                                  conv::roundHalfEven(imports::numericValue(p->iva)), p->costo, p->ean, dal.iso(), al.iso(), tipges))
                        return res;
                    ++res.nuoviArticoli;
                }
            } else if (art) {
                imballo = pack;
                unita = unitaArticolo;
                if (!run.exec(artOffer, p->codice, p->costo, dal.iso(), al.iso()))
                    return res;
                ++res.offerte;
            }
        }

        const QPair<int32_t, int32_t> chiave{p->anno, p->numero};
        auto it = ultimaRiga.find(chiave);
        if (it == ultimaRiga.end()) {
            if (!run.exec(headAdd, p->numero, p->anno, p->data, p->descrizionePromo.left(45), p->inizio, p->fine, p->tipo))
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
            return run.fail(QStringLiteral("la promozione %1/%2 ha più di 32767 righe").arg(p->anno).arg(p->numero)), res;
        descrizione.resize(0);
        descrizione.append(p->descrizione);
        if (descrizione.size() < 35)
            descrizione.resize(35, QLatin1Char(' '));
        if (!run.exec(lineAdd, p->numero, p->anno, p->data, bns, p->codice, imballo, p->costo, p->iva, p->pubblico, unita, p->ean,
                      p->codiceTesto, descrizione, p->nota, descFornitore, ric, margine(p->costo, p->iva, p->pubblico),
                      p->reparto, marcatore, p->descrizioneLunga))
            return res;
        ++res.accettate;
        ++rep.rowsWritten;
        ultima = p;
    }
    if (!run.commit())
        return res;

    // What the promotion windows read afterwards; the order variables stay as they are.
    Modulo1& m = M();
    if (res.lette > 0) {
        m.anno_promo = annoLetto;
        m.codart_lavoro = ultimoAccettato && ultima ? ultima->codice : 0;
    }
    if (ultima) {
        m.indicatore_promo = 1;
        m.ean_lavoro = ultima->ean.toString();
        m.iva_lavoro = ultima->iva.toString();
        m.offerta_dal = QDateTime(dal.data(), QTime(0, 0));
        m.offerta_al = QDateTime(al.data(), QTime(0, 0));
    }
    return res;
}

}  // namespace promozioni
