#include "downloads/listino.h"

#include "downloads/lettore.h"
#include "downloads/sqlbulk.h"
#include "platform/database.h"

#include <QRegularExpression>

namespace listino {

namespace {

const QString kDataZero = QStringLiteral("1899-12-30");
const QString kDessot = QString(20, QLatin1Char(' '));
const QString kDesfor = QString(35, QLatin1Char(' '));
constexpr int kScala = 20000;

QString campo(const QString& buf, int start, int width) { return buf.mid(start - 1, width); }

// A running progress value that wraps at 20000, as the bar shows it.
class Avanzamento {
public:
    explicit Avanzamento(const Callbacks& cb) : cb_(cb) {}
    void passo(int conteggio) { step_ = conteggio > 0 ? Currency::fromDouble(double(kScala) / conteggio) : Currency(); }
    void azzera() { valore_ = Currency(); }
    // False when the window asked to stop.
    bool avanza() {
        valore_ += step_;
        if (valore_ > Currency::fromRaw(int64_t(kScala) * 10000))
            valore_ = Currency();
        const int v = int(valore_.raw() / 10000);
        if (v == shown_ && ++calls_ % 64 != 0)
            return true;
        shown_ = v;
        return !cb_.progress || cb_.progress(v);
    }
    bool mostra(int v) { return !cb_.progress || cb_.progress(v); }

private:
    const Callbacks& cb_;
    Currency step_;
    Currency valore_;
    int shown_ = -1;
    unsigned calls_ = 0;
};

struct Stop {
    QString errore;  // empty: stopped by the window
};

}  // namespace

QString buffer(const QString& line) {
    return line.left(256).leftJustified(256, QLatin1Char(' '));
}

bool valido(const QString& line) {
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\s*(\\d+[.,]?\\d*|[.,]\\d+)\\s*$"));
    return number.match(line.left(9)).hasMatch();
}

std::optional<Record> parse(const QString& line) {
    if (!valido(line))
        return std::nullopt;
    const QString b = buffer(line);
    Record r;
    QString code = campo(b, 1, 9);
    code.replace(QLatin1Char(','), QLatin1Char('.'));
    bool inRange = true;
    r.codice = conv::toInt32(conv::val(code), &inRange);
    if (!inRange)
        return std::nullopt;
    r.descrizione = campo(b, 10, 30);
    r.imballo = conv::val(campo(b, 42, 3));
    r.iva = int(conv::roundHalfEven(conv::val(campo(b, 45, 2))));
    r.prezzo = Currency::fromRaw(conv::roundHalfEven(conv::val(campo(b, 47, 7))));
    r.ean = campo(b, 54, 13);
    r.gruppo = campo(b, 67, 20);
    r.validoDal = campo(b, 154, 10);
    r.validoAl = campo(b, 164, 10);
    r.settore = campo(b, 182, 1);
    return r;
}

QString nomeFile(const QString& codListino) {
    return codListino == QStringLiteral("33") ? QStringLiteral("agelisrusel.txt") : QStringLiteral("lisrusel.txt");
}

int32_t percentuale(Currency vecchio, Currency nuovo) {
    const Currency variazione = nuovo - vecchio;
    const Currency perc = Currency::fromDouble(variazione.toDouble() / vecchio.toDouble() * 100.0);
    return int32_t(conv::val(conv::str(perc.toDouble()).left(6)));
}

Result aggiorna(QSqlDatabase db, const Options& o, const Callbacks& cb) {
    Result res;
    const auto status = [&](const QString& s) {
        res.stato = s;
        if (cb.status)
            cb.status(s);
    };
    const bool manuale = o.variante == Variante::Manuale;

    status(QStringLiteral("Controllo archivio.... attendere prego "));

    // Parse first: nothing changes unless the file holds at least one record.
    lettore::Righe file(o.file);
    if (!file.isOpen()) {
        res.esito = Result::Esito::Vuoto;
        status(kNonRiuscita);
        return res;
    }
    QString line;
    while (file.next(&line)) {
        ++res.righe;
        if (parse(line))
            ++res.record;
        else
            ++res.scartate;
    }
    if (res.record == 0) {
        res.esito = Result::Esito::Vuoto;
        res.record = 0;
        status(kNonRiuscita);
        return res;
    }
    const int validi = res.record;
    res.record = 0;
    res.scartate = 0;

    sqlite3* h = sqlbulk::handle(db);
    database::Transaction tx(db);
    Avanzamento av(cb);
    try {
        const auto check = [](sqlbulk::Stmt& s) {
            if (!s.ok() || !s.error().isEmpty())
                throw Stop{s.error()};
        };
        const auto exec = [&](const char* sql) {
            sqlbulk::Stmt s(h, sql);
            check(s);
            if (!s.run())
                throw Stop{s.error()};
        };

        // Marking: every article is withdrawn until the file confirms it.
        if (manuale) {
            exec("UPDATE articolo SET fl3art = 'DD'");
        } else {
            sqlbulk::Stmt mark(h, "UPDATE articolo SET fl3art = 'DD', fl1art = 0, przoff = 0, data1 = ?1, data2 = ?1");
            check(mark);
            mark.bind(1, kDataZero);
            if (!mark.run())
                throw Stop{mark.error()};
        }
        if (!av.mostra(0))
            throw Stop{};
        av.passo(res.righe);

        exec("DELETE FROM variazioni");
        exec("DELETE FROM codean");

        status(QStringLiteral("AGGIORNAMENTO ARTIICOLI IN CORSO..."));
        status(QStringLiteral("Aggiornamento Listino in corso ... Attendere prego"));

        sqlbulk::Stmt eanSeek(h, "SELECT 1 FROM codean WHERE eanare = ?1 LIMIT 1");
        sqlbulk::Stmt eanAdd(h, "INSERT INTO codean (eanare, statoe, codare) VALUES (?1, '', ?2)");
        sqlbulk::Stmt artSeek(h, "SELECT rowid, przart FROM articolo WHERE codart = ?1");
        sqlbulk::Stmt artAdd(h,
            "INSERT INTO articolo (codart, stato, Colli, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru,"
            " dessot, desfor, tipges, tipart, marchio, codrep, przpub)"
            " VALUES (?1, '', NULL, ?2, 'CT', ?3, ?4, ?5, ?6, 'Si', ?7, ?8, ?9, 'M', ?10, '', 0, 0)");
        sqlbulk::Stmt artSet(h,
            "UPDATE articolo SET Colli = NULL, desart = ?2, umart = 'CT', imbart = ?3, ivart = ?4, przart = ?5,"
            " ea1art = ?6, fl3art = 'Si', desgru = ?7, dessot = ?8, desfor = ?9, tipges = 'M', tipart = ?10,"
            " stato = '', marchio = '', codrep = 0, przpub = 0 WHERE rowid = ?1");
        sqlbulk::Stmt varAdd(h,
            "INSERT INTO variazioni (codart, stato, Colli, desart, umart, imbart, ivart, przart, przvec, perc, ea1art,"
            " fl3art, desgru, dessot, desfor, tipges, tipart)"
            " VALUES (?1, '', NULL, ?2, 'CT', ?3, ?4, ?5, ?6, ?7, ?8, 'Si', ?9, ?10, ?11, 'M', ?12)");
        sqlbulk::Stmt varSeen(h, "SELECT 1 FROM variazioni WHERE codart = ?1 LIMIT 1");
        for (sqlbulk::Stmt* s : {&eanSeek, &eanAdd, &artSeek, &artAdd, &artSet, &varAdd})
            check(*s);
        if (manuale)
            check(varSeen);

        const QString settoreManuale = QStringLiteral("S");
        std::optional<Record> last;
        file.rewind();
        while (file.next(&line)) {
            std::optional<Record> r = parse(line);
            if (!r) {
                ++res.scartate;
                continue;
            }
            ++res.record;
            if (!av.avanza())
                throw Stop{};
            const QString& settore = manuale ? settoreManuale : r->settore;
            const double prezzo = r->prezzo.toDouble();

            eanSeek.bind(1, r->ean);
            const bool eanKnown = eanSeek.step();
            check(eanSeek);
            eanSeek.reset();
            if (!eanKnown) {
                eanAdd.bind(1, r->ean).bind(2, int64_t(r->codice));
                if (!eanAdd.run())
                    throw Stop{eanAdd.error()};
            }

            artSeek.bind(1, int64_t(r->codice));
            const bool exists = artSeek.step();
            check(artSeek);
            const int64_t rowid = exists ? artSeek.int64(0) : 0;
            const Currency vecchio = exists ? Currency::fromDouble(artSeek.real(1)) : Currency();
            artSeek.reset();

            const bool nuovo = !exists;
            const bool variato = exists && vecchio != r->prezzo;
            if (nuovo || variato) {
                bool add = true;
                if (manuale) {
                    // A code met twice in the file gets one variazioni row.
                    varSeen.bind(1, int64_t(r->codice));
                    add = !varSeen.step();
                    check(varSeen);
                    varSeen.reset();
                }
                if (add) {
                    varAdd.bind(1, int64_t(r->codice)).bind(2, r->descrizione).bind(3, r->imballo).bind(4, int64_t(r->iva));
                    varAdd.bind(5, prezzo).bind(6, vecchio.toDouble());
                    if (nuovo)
                        varAdd.bind(7, int64_t(100));
                    else if (vecchio != Currency())
                        varAdd.bind(7, int64_t(percentuale(vecchio, r->prezzo)));
                    else
                        varAdd.bindNull(7);
                    varAdd.bind(8, r->ean).bind(9, r->gruppo).bind(10, kDessot).bind(11, kDesfor).bind(12, settore);
                    if (!varAdd.run())
                        throw Stop{varAdd.error()};
                    if (nuovo)
                        ++res.nuovi;
                    else
                        ++res.variati;
                }
            }

            sqlbulk::Stmt& w = nuovo ? artAdd : artSet;
            w.bind(1, nuovo ? int64_t(r->codice) : rowid);
            w.bind(2, r->descrizione).bind(3, r->imballo).bind(4, int64_t(r->iva)).bind(5, prezzo).bind(6, r->ean);
            w.bind(7, r->gruppo).bind(8, kDessot).bind(9, kDesfor).bind(10, settore);
            if (!w.run())
                throw Stop{w.error()};
            last = std::move(r);
        }
        Q_ASSERT(res.record == validi);

        // The validity dates of the outlet's price list; an outlet without a listini row stores none.
        {
            sqlbulk::Stmt dates(h,
                "UPDATE listini SET note = ?1, datafine = ?2"
                " WHERE rowid = (SELECT rowid FROM listini WHERE codlis = ?3 ORDER BY rowid LIMIT 1)");
            check(dates);
            dates.bind(1, last->validoDal).bind(2, last->validoAl).bind(3, o.codListino);
            if (!dates.run())
                throw Stop{dates.error()};
        }

        if (!manuale && o.promozioni) {
            status(QStringLiteral("Aggiorno promozioni ..."));
            QString err;
            if (!o.promozioni(db, cb, &err))
                throw Stop{err.isEmpty() ? QStringLiteral("importazione delle promozioni non riuscita") : err};
        }

        status(QStringLiteral("Pulizia Listini ..."));
        av.azzera();
        if (!av.mostra(0))
            throw Stop{};
        {
            sqlbulk::Stmt count(h, "SELECT COUNT(*) FROM articolo WHERE tipges = 'M'");
            check(count);
            const int64_t m = count.step() ? count.int64(0) : 0;
            av.passo(int(res.righe + m));
            sqlbulk::Stmt lastRow(h, "SELECT codart FROM articolo ORDER BY rowid DESC LIMIT 1");
            check(lastRow);
            if (lastRow.step())
                res.ultimoCodice = int32_t(lastRow.int64(0));
        }
        exec("DELETE FROM codean WHERE codare IN (SELECT codart FROM articolo WHERE fl3art = 'DD')");
        if (!av.avanza())
            throw Stop{};
        {
            sqlbulk::Stmt sweep(h, "DELETE FROM articolo WHERE fl3art = 'DD'");
            check(sweep);
            if (!sweep.run())
                throw Stop{sweep.error()};
            res.eliminati = int(sqlbulk::changes(h));
        }
        if (!av.mostra(kScala))
            throw Stop{};
        if (!tx.commit())
            throw Stop{QStringLiteral("salvataggio delle modifiche non riuscito")};
    } catch (const Stop& stop) {
        // The transaction rolls back when it goes out of scope.
        res.esito = stop.errore.isEmpty() ? Result::Esito::Interrotto : Result::Esito::Errore;
        res.errore = stop.errore;
        status(res.esito == Result::Esito::Interrotto
                   ? QStringLiteral("Aggiornamento interrotto: gli articoli non sono stati modificati")
                   : QStringLiteral("Aggiornamento non riuscito (%1): gli articoli non sono stati modificati").arg(stop.errore));
        return res;
    }
    status(QStringLiteral("Pulizia Listino terminata...."));
    res.esito = Result::Esito::Completato;
    status(kTerminata);
    return res;
}

}  // namespace listino
