#include "promotions/promozioni.h"

#include "app/modulo1.h"
#include "downloads/lettore.h"
#include "downloads/sqlbulk.h"
#include "platform/database.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace promozioni {

namespace {

const QString kNessunEan = QStringLiteral("0000000000000");
const QString kNuovoEan = QStringLiteral("* NUOVO EAN *");
const QDate kDataZero(1899, 12, 30);

QString campo(const QString& line, int start, int width) { return line.mid(start - 1, width); }

bool intero(const QString& t) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    return re.match(t).hasMatch();
}

bool numero(const QString& t) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    return re.match(t).hasMatch();
}

QDate data(const QString& testo) {
    const QDate d = conv::parseDate(testo);
    return d.isValid() ? d : kDataZero;
}

struct Stop {
    QString errore;
};

}  // namespace

Parsed parse(const QString& line) {
    Parsed p;
    Record r;
    r.anno = int32_t(conv::val(campo(line, 1, 4)));
    r.numero = int32_t(conv::val(campo(line, 6, 5)));
    r.data = campo(line, 12, 8);
    r.codiceTesto = campo(line, 21, 9);
    r.ean = campo(line, 31, 13);
    r.descrizione = campo(line, 45, 30);
    r.pezzi = campo(line, 76, 4);
    r.unita = campo(line, 81, 2);
    r.iva = campo(line, 84, 2);
    const QString costo = campo(line, 102, 9);
    r.inizio = campo(line, 114, 8);
    r.fine = campo(line, 125, 8);
    r.tipo = campo(line, 134, 1);
    const QString pubblico = campo(line, 136, 9);
    r.descrizionePromo = campo(line, 152, 50);
    r.nota = line.size() < 203 ? QStringLiteral(".") : campo(line, 203, 15);
    r.rifatturazione = campo(line, 203, 14);
    r.descrizioneLunga = campo(line, 219, 100);
    r.reparto = conv::val(campo(line, 236, 3));
    if (!intero(r.codiceTesto)) {
        p.motivo = QStringLiteral("codice articolo non numerico");
        return p;
    }
    bool inRange = true;
    r.codice = conv::toInt32(conv::val(r.codiceTesto), &inRange);
    if (!inRange) {
        p.motivo = QStringLiteral("codice articolo fuori limite");
        return p;
    }
    if (!numero(costo)) {
        p.motivo = QStringLiteral("costo non numerico");
        return p;
    }
    if (!numero(pubblico)) {
        p.motivo = QStringLiteral("prezzo al pubblico non numerico");
        return p;
    }
    r.costo = conv::val(costo) / 1000.0;
    r.pubblico = conv::val(pubblico) / 1000.0;
    p.record = std::move(r);
    return p;
}

Assegnazione parseAssegnazione(const QString& line) {
    const QString b = line.left(16).leftJustified(16, QLatin1Char(' '));
    Assegnazione a;
    a.anno = int32_t(conv::val(campo(b, 1, 4)));
    a.numero = int32_t(conv::val(campo(b, 5, 5)));
    const QString cliente = campo(b, 10, 6);
    if (intero(cliente))
        a.cliente = int64_t(conv::val(cliente));
    a.flagS = campo(b, 16, 1) == QStringLiteral("S");
    return a;
}

double margine(double costo, const QString& iva, double pubblico) {
    if (pubblico == 0)
        return 0;
    const double conIva = costo + costo * conv::val(iva) / 100.0;
    return double(conv::roundHalfEven((pubblico - conIva) / pubblico * 100.0 * 100.0)) / 100.0;
}

Result importa(QSqlDatabase db, const QString& dataFolder, int ricarico, const QString& descFornitore,
               const Callbacks& cb) {
    Result res;
    const QString promoPath = QDir(dataFolder).filePath(kPromozioni);
    const QString assPath = QDir(dataFolder).filePath(kAssegnazioni);
    if (!QFileInfo(promoPath).isFile() || !QFileInfo(assPath).isFile()) {
        res.fileMancanti = true;
        return res;
    }

    // Both files are read whole before anything is emptied.
    lettore::Righe ass(assPath);
    lettore::Righe promo(promoPath);
    if (!ass.isOpen() || !promo.isOpen()) {
        res.errore = QStringLiteral("impossibile leggere i file delle promozioni");
        return res;
    }

    int64_t cliente = 0;
    {
        QSqlQuery q = database::select(db, QStringLiteral("SELECT codfat FROM clienti WHERE codcliente = 1"));
        if (q.next())
            cliente = int64_t(conv::val(q.value(0).toString()));
    }

    // (year, number) -> assigned to this outlet
    QHash<QPair<int32_t, int32_t>, bool> assegnate;
    QString line;
    while (ass.next(&line)) {
        const Assegnazione a = parseAssegnazione(line);
        if (!a.cliente || *a.cliente != cliente)
            continue;
        if (a.numero >= 30 || a.flagS)
            assegnate.insert({a.anno, a.numero}, true);
    }

    QList<Record> accettati;
    int righe = 0;
    while (promo.next(&line)) {
        ++righe;
        ++res.lette;
        Parsed p = parse(line);
        if (!p.record) {
            res.scarti.append({promo.numero(), p.motivo});
            continue;
        }
        if (cliente != 0 && !assegnate.contains({p.record->anno, p.record->numero})) {
            ++res.escluse;
            continue;
        }
        accettati.append(std::move(*p.record));
    }
    const int passo = righe > 0 ? int(conv::roundHalfEven(20000.0 / righe)) : 0;
    const int ric = ricarico == 0 ? 25 : ricarico;

    sqlite3* h = sqlbulk::handle(db);
    database::Transaction tx(db);
    try {
        const auto check = [](sqlbulk::Stmt& s) {
            if (!s.ok() || !s.error().isEmpty())
                throw Stop{s.error()};
        };
        const auto run = [&](sqlbulk::Stmt& s) {
            if (!s.run())
                throw Stop{s.error()};
        };
        {
            sqlbulk::Stmt a(h, "DELETE FROM locte");
            check(a);
            run(a);
            sqlbulk::Stmt b(h, "DELETE FROM locmo");
            check(b);
            run(b);
        }
        if (cb.progress && !cb.progress(0))
            throw Stop{};

        sqlbulk::Stmt eanSeek(h, "SELECT 1 FROM codean WHERE eanare = ?1 LIMIT 1");
        sqlbulk::Stmt eanAdd(h, "INSERT INTO codean (eanare, statoe, codare) VALUES (?1, 'PROM', ?2)");
        sqlbulk::Stmt artSeek(h, "SELECT rowid, imbart, umart FROM articolo WHERE codart = ?1");
        sqlbulk::Stmt artOffer(h, "UPDATE articolo SET przoff = ?2, data1 = ?3, data2 = ?4, fl1art = 1 WHERE rowid = ?1");
        sqlbulk::Stmt artAdd(h,
            "INSERT INTO articolo (codart, stato, Colli, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru,"
            " dessot, desfor, przoff, data1, data2, fl1art, tipges, tipart)"
            " VALUES (?1, 'PROM', NULL, ?2, ?3, ?4, ?5, ?6, ?7, 'Si', 'PROMOZIONI', 'ARTICOLI IN PROMOZ.', '..', ?6, ?8, ?9,"
            " 1, ?10, 'S')");
        sqlbulk::Stmt headAdd(h,
            "INSERT INTO locte (codutente, Numero, Anno, dataor, dsccliente, cliente, Data1, Data2, tipo)"
            " VALUES (1, ?1, ?2, ?3, ?4, NULL, ?5, ?6, ?7)");
        sqlbulk::Stmt lineAdd(h,
            "INSERT INTO locmo (bnumer, bannoc, bdator, bns, articoli, imballo, prezzo, codute, costof, cosmp, quantita,"
            " bflag2, iva, przpub, unitam, eanrig, colli, codafo, sconto, scopro, przpro, codpro, commesso, descrizione,"
            " taglia, desfor, desgru, tipmov, bflag1, ric, marg, codrep, dsccolore, desa100)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, 1, ?7, NULL, 0, '.', ?8, ?9, ?10, ?11, 0, ?12, 0, 0, ?9, NULL, 0, ?13,"
            " ?14, ?15, NULL, 'AR', 0, ?16, ?17, ?18, ?19, ?20)");
        for (sqlbulk::Stmt* s : {&eanSeek, &eanAdd, &artSeek, &artOffer, &artAdd, &headAdd, &lineAdd})
            check(*s);

        QHash<QPair<int32_t, int32_t>, int> ultimaRiga;  // highest bns of each promotion
        int totale = 0;
        for (const Record& r : accettati) {
            const QDate dal = data(r.inizio);
            const QDate al = data(r.fine);
            QVariant imballo = conv::val(r.pezzi);
            QString unita = r.unita;
            QString marcatore;
            if (r.ean != kNessunEan) {
                eanSeek.bind(1, r.ean);
                const bool eanNoto = eanSeek.step();
                check(eanSeek);
                eanSeek.reset();
                artSeek.bind(1, int64_t(r.codice));
                const bool artNoto = artSeek.step();
                check(artSeek);
                const int64_t rowid = artNoto ? artSeek.int64(0) : 0;
                if (artNoto) {
                    imballo = artSeek.isNull(1) ? QVariant() : QVariant(artSeek.real(1));
                    if (eanNoto)
                        unita = artSeek.text(2);
                    else
                        imballo = conv::val(r.pezzi);
                }
                artSeek.reset();
                if (!eanNoto) {
                    eanAdd.bind(1, r.ean).bind(2, int64_t(r.codice));
                    run(eanAdd);
                    ++res.nuoviEan;
                    marcatore = kNuovoEan;
                    if (!artNoto) {
                        artAdd.bind(1, int64_t(r.codice)).bind(2, r.descrizione).bind(3, r.unita);
                        artAdd.bind(4, conv::val(r.pezzi)).bind(5, int64_t(conv::roundHalfEven(conv::val(r.iva))));
                        artAdd.bind(6, r.costo).bind(7, r.ean).bind(8, conv::toIso(dal)).bind(9, conv::toIso(al));
                        artAdd.bind(10, r.rifatturazione == QStringLiteral("Rifatturazione") ? QStringLiteral("D") : QStringLiteral("M"));
                        run(artAdd);
                        ++res.nuoviArticoli;
                    }
                } else if (artNoto) {
                    artOffer.bind(1, rowid).bind(2, r.costo).bind(3, conv::toIso(dal)).bind(4, conv::toIso(al));
                    run(artOffer);
                    ++res.offerte;
                }
            }

            const QPair<int32_t, int32_t> chiave{r.anno, r.numero};
            auto it = ultimaRiga.find(chiave);
            if (it == ultimaRiga.end()) {
                headAdd.bind(1, int64_t(r.numero)).bind(2, int64_t(r.anno)).bind(3, r.data).bind(4, r.descrizionePromo.left(45));
                headAdd.bind(5, r.inizio).bind(6, r.fine).bind(7, r.tipo);
                run(headAdd);
                ++res.testate;
                it = ultimaRiga.insert(chiave, 0);
            }

            totale += passo;
            if (totale > 20000)
                totale = 0;
            if (cb.progress && !cb.progress(totale))
                throw Stop{};

            const int bns = ++it.value();
            if (bns > 32767)
                throw Stop{QStringLiteral("la promozione %1/%2 ha più di 32767 righe").arg(r.anno).arg(r.numero)};
            lineAdd.bind(1, int64_t(r.numero)).bind(2, int64_t(r.anno)).bind(3, r.data).bind(4, int64_t(bns));
            lineAdd.bind(5, int64_t(r.codice)).bind(6, imballo).bind(7, r.costo).bind(8, r.iva).bind(9, r.pubblico);
            lineAdd.bind(10, unita).bind(11, r.ean).bind(12, r.codiceTesto).bind(13, r.descrizione.leftJustified(35, QLatin1Char(' ')));
            lineAdd.bind(14, r.nota).bind(15, descFornitore).bind(16, int64_t(ric));
            lineAdd.bind(17, margine(r.costo, r.iva, r.pubblico)).bind(18, r.reparto).bind(19, marcatore);
            lineAdd.bind(20, r.descrizioneLunga);
            run(lineAdd);
            ++res.accettate;
        }
        if (!tx.commit())
            throw Stop{QStringLiteral("salvataggio delle promozioni non riuscito")};
    } catch (const Stop& stop) {
        res.errore = stop.errore.isEmpty() ? QStringLiteral("importazione delle promozioni interrotta") : stop.errore;
        return res;
    }
    res.ok = true;

    // What the promotion windows read afterwards; the order variables stay as they are.
    Modulo1& m = M();
    if (!accettati.isEmpty()) {
        const Record& r = accettati.constLast();
        m.indicatore_promo = 1;
        m.anno_promo = r.anno;
        m.codart_lavoro = r.codice;
        m.ean_lavoro = r.ean;
        m.iva_lavoro = r.iva;
        m.offerta_dal = QDateTime(data(r.inizio), QTime(0, 0));
        m.offerta_al = QDateTime(data(r.fine), QTime(0, 0));
    }
    return res;
}

}  // namespace promozioni
