#include "downloads/ricevitori.h"

#include "downloads/lettore.h"
#include "downloads/sqlbulk.h"
#include "platform/codec.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace ricevitori {

namespace {

QString campo(const QString& b, int start, int width) { return b.mid(start - 1, width); }

bool intero(const QString& t) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    return re.match(t).hasMatch();
}

struct Stop {
    QString errore;
};

void check(sqlbulk::Stmt& s) {
    if (!s.ok() || !s.error().isEmpty())
        throw Stop{s.error()};
}
void run(sqlbulk::Stmt& s) {
    if (!s.run())
        throw Stop{s.error()};
}

QStringList leggi(const QString& file, Result* res) {
    QStringList out;
    lettore::Righe in(file);
    if (!in.isOpen()) {
        res->errore = QStringLiteral("Impossibile aprire il file %1").arg(QDir::toNativeSeparators(file));
        return out;
    }
    QString line;
    while (in.next(&line))
        out << line;
    res->righe = int(out.size());
    return out;
}

// Adds or rewrites the article of a code; the fields not named keep their value.
void scriviArticolo(sqlbulk::Stmt& seek, sqlbulk::Stmt& add, sqlbulk::Stmt& set, int64_t codice,
                    const std::function<void(sqlbulk::Stmt&)>& valori) {
    seek.bind(1, codice);
    const bool found = seek.step();
    check(seek);
    const int64_t rowid = found ? seek.int64(0) : 0;
    seek.reset();
    if (!found) {
        add.bind(1, codice);
        run(add);
        set.bind(1, sqlbulk::lastRowid(seek));
    } else {
        set.bind(1, rowid);
    }
    valori(set);
    run(set);
}

}  // namespace

QStringList righeTelxon(const QString& record, bool nuovoCodice) {
    const QString b = record.left(63).leftJustified(63, QLatin1Char(' '));
    const QString ean = campo(b, 51, 13);
    const QString dati = campo(b, 7, 30) + campo(b, 39, 3);
    const QString codice = conv::format(conv::roundHalfEven(conv::val(campo(b, 1, 6))), QStringLiteral("0000000000000"));
    const QString vuoto(33, QLatin1Char(' '));
    QStringList out{ean + vuoto + QLatin1Char('*'), ean + dati + QLatin1Char('*')};
    if (nuovoCodice)
        out << codice + vuoto + QLatin1Char('*') << codice + dati + QLatin1Char('*');
    return out;
}

Result variazioni(QSqlDatabase db, const QString& file, const QString& fileTelxon, const Avanzamento& avanzamento) {
    Result res;
    const QStringList lines = leggi(file, &res);
    if (!res.errore.isEmpty())
        return res;
    sqlite3* h = sqlbulk::handle(db);
    database::Transaction tx(db);
    QByteArray telxon;
    try {
        sqlbulk::Stmt seek(h, "SELECT rowid FROM articolo WHERE codart = ?1");
        sqlbulk::Stmt add(h, "INSERT INTO articolo (codart) VALUES (?1)");
        sqlbulk::Stmt set(h, "UPDATE articolo SET desart = ?2, umart = ?3, imbart = ?4, ivart = ?5, przart = ?6, ea1art = ?7,"
                             " fl3art = 'Si' WHERE rowid = ?1");
        sqlbulk::Stmt eanSeek(h, "SELECT rowid FROM codean WHERE eanare = ?1 ORDER BY eanare, rowid LIMIT 1");
        sqlbulk::Stmt eanAdd(h, "INSERT INTO codean (eanare, codare) VALUES (?1, ?2)");
        sqlbulk::Stmt eanSet(h, "UPDATE codean SET codare = ?2 WHERE rowid = ?1");
        for (sqlbulk::Stmt* s : {&seek, &add, &set, &eanSeek, &eanAdd, &eanSet})
            check(*s);
        const int passo = lines.isEmpty() ? 0 : int(20000 / lines.size());
        int valore = 0;
        int64_t precedente = 0;
        for (int i = 0; i < lines.size(); ++i) {
            const QString b = lines.at(i).left(63).leftJustified(63, QLatin1Char(' '));
            const QString codiceTesto = campo(b, 1, 6);
            valore = qMin(valore + passo, 20000);
            if (avanzamento && !avanzamento(valore, codiceTesto, campo(b, 7, 30)))
                throw Stop{};
            if (!intero(codiceTesto)) {
                res.scarti.append({i + 1, QStringLiteral("codice articolo non numerico")});
                continue;
            }
            const int64_t codice = conv::roundHalfEven(conv::val(codiceTesto));
            const QString ean = campo(b, 51, 13);
            scriviArticolo(seek, add, set, codice, [&](sqlbulk::Stmt& s) {
                s.bind(2, campo(b, 7, 30)).bind(3, campo(b, 37, 2)).bind(4, conv::val(campo(b, 39, 3)));
                s.bind(5, conv::roundHalfEven(conv::val(campo(b, 42, 2))));
                s.bind(6, double(conv::roundHalfEven(conv::val(campo(b, 44, 7)))) / 1000.0).bind(7, ean);
            });
            eanSeek.bind(1, ean);
            const bool found = eanSeek.step();
            check(eanSeek);
            const int64_t rowid = found ? eanSeek.int64(0) : 0;
            eanSeek.reset();
            if (found) {
                eanSet.bind(1, rowid).bind(2, codice);
                run(eanSet);
            } else {
                eanAdd.bind(1, ean).bind(2, codice);
                run(eanAdd);
            }
            for (const QString& t : righeTelxon(b, codice != precedente)) {
                telxon.append(codec::encode(t));
                telxon.append("\r\n");
            }
            precedente = codice;
            res.ultimoCodice = codiceTesto;
            res.ultimaDescrizione = campo(b, 7, 30);
            ++res.importate;
        }
        if (!tx.commit())
            throw Stop{QStringLiteral("salvataggio non riuscito")};
    } catch (const Stop& s) {
        res.errore = s.errore.isEmpty() ? QStringLiteral("Importazione interrotta: nessun articolo modificato") : s.errore;
        return res;
    }
    QDir().mkpath(QFileInfo(fileTelxon).absolutePath());
    const QString err = safefile::write(fileTelxon, telxon);
    if (!err.isEmpty()) {
        res.errore = err;
        return res;
    }
    res.ok = true;
    return res;
}

Result articoli(QSqlDatabase db, const QString& file) {
    Result res;
    const QStringList lines = leggi(file, &res);
    if (!res.errore.isEmpty())
        return res;
    sqlite3* h = sqlbulk::handle(db);
    database::Transaction tx(db);
    try {
        sqlbulk::Stmt seek(h, "SELECT rowid FROM articolo WHERE codart = ?1");
        sqlbulk::Stmt add(h, "INSERT INTO articolo (codart) VALUES (?1)");
        sqlbulk::Stmt set(h, "UPDATE articolo SET desart = ?2, umart = ?3, imbart = ?4, ivart = ?5, przart = ?6, ea1art = ''"
                             " WHERE rowid = ?1");
        for (sqlbulk::Stmt* s : {&seek, &add, &set})
            check(*s);
        for (int i = 0; i < lines.size(); ++i) {
            const QString b = lines.at(i).left(70).leftJustified(70, QLatin1Char(' '));
            if (!intero(campo(b, 1, 7))) {
                res.scarti.append({i + 1, QStringLiteral("codice articolo non numerico")});
                continue;
            }
            scriviArticolo(seek, add, set, conv::roundHalfEven(conv::val(campo(b, 1, 7))), [&](sqlbulk::Stmt& s) {
                s.bind(2, campo(b, 8, 30)).bind(3, campo(b, 38, 2)).bind(4, conv::val(campo(b, 42, 3)));
                s.bind(5, conv::roundHalfEven(conv::val(campo(b, 45, 2))));
                s.bind(6, double(conv::roundHalfEven(conv::val(campo(b, 50, 7)))));
            });
            ++res.importate;
        }
        if (!tx.commit())
            throw Stop{QStringLiteral("salvataggio non riuscito")};
    } catch (const Stop& s) {
        res.errore = s.errore;
        return res;
    }
    res.ok = true;
    return res;
}

Result ean(QSqlDatabase db, const QString& file) {
    Result res;
    const QStringList lines = leggi(file, &res);
    if (!res.errore.isEmpty())
        return res;
    sqlite3* h = sqlbulk::handle(db);
    database::Transaction tx(db);
    try {
        sqlbulk::Stmt seek(h, "SELECT rowid, codart FROM articolo WHERE desart = ?1 ORDER BY desart, rowid LIMIT 1");
        sqlbulk::Stmt set(h, "UPDATE articolo SET ea1art = ?2 WHERE rowid = ?1");
        sqlbulk::Stmt eanSeek(h, "SELECT 1 FROM codean WHERE eanare = ?1 LIMIT 1");
        sqlbulk::Stmt eanAdd(h, "INSERT INTO codean (eanare, codare) VALUES (?1, ?2)");
        for (sqlbulk::Stmt* s : {&seek, &set, &eanSeek, &eanAdd})
            check(*s);
        for (int i = 0; i < lines.size(); ++i) {
            const QString b = lines.at(i).left(49).leftJustified(49, QLatin1Char(' '));
            const QString code = campo(b, 2, 13);
            seek.bind(1, campo(b, 15, 30));
            const bool found = seek.step();
            check(seek);
            const int64_t rowid = found ? seek.int64(0) : 0;
            const int64_t codart = found ? seek.int64(1) : 0;
            seek.reset();
            if (!found) {
                res.scarti.append({i + 1, QStringLiteral("descrizione non trovata")});
                continue;
            }
            set.bind(1, rowid).bind(2, code);
            run(set);
            // The EAN keeps one row: a code the table already holds is not added twice.
            eanSeek.bind(1, code);
            const bool known = eanSeek.step();
            check(eanSeek);
            eanSeek.reset();
            if (!known) {
                eanAdd.bind(1, code).bind(2, codart);
                run(eanAdd);
            }
            ++res.importate;
        }
        if (!tx.commit())
            throw Stop{QStringLiteral("salvataggio non riuscito")};
    } catch (const Stop& s) {
        res.errore = s.errore;
        return res;
    }
    res.ok = true;
    return res;
}

}  // namespace ricevitori
