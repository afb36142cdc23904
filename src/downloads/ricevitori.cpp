#include "downloads/ricevitori.h"

#include "downloads/sqlbulk.h"
#include "platform/codec.h"
#include "platform/convert.h"
#include "platform/drive.h"
#include "platform/safefile.h"

namespace ricevitori {

namespace {

using imports::Kind;

double num(const imports::Record& r, const char* field) { return imports::numericValue(r.fieldView(r.layout().col(field))); }

// The run of one receiver: the file read whole and checked, then one transaction.
struct Lettura {
    imports::RecordReader reader;
    Lettura(const imports::Layout& l, Result& res, const QString& file) : reader(l, &res.report) {
        if (!reader.open(file))
            res.errore = reader.error();
    }
};

bool check(imports::ImportRun& run, sqlbulk::Stmt& s) { return (s.ok() && s.error().isEmpty()) || run.fail(s.error()); }
bool go(imports::ImportRun& run, sqlbulk::Stmt& s) { return s.run() || run.fail(s.error()); }

QString fine(const imports::ImportReport& rep) {
    if (rep.cancelled)
        return QStringLiteral("importazione interrotta");
    return rep.error;
}

}  // namespace

const imports::Layout& layoutVariazioni() {
    static const imports::Layout l = imports::Layout{
        {.name = QStringLiteral("codice"), .start = 1, .length = 6, .kind = Kind::Whole},
        {.name = QStringLiteral("descrizione"), .start = 7, .length = 30},
        {.name = QStringLiteral("unita"), .start = 37, .length = 2},
        {.name = QStringLiteral("pezzi"), .start = 39, .length = 3, .kind = Kind::Number},
        {.name = QStringLiteral("iva"), .start = 42, .length = 2, .kind = Kind::Number},
        {.name = QStringLiteral("prezzo"), .start = 44, .length = 7, .kind = Kind::Number},
        {.name = QStringLiteral("ean"), .start = 51, .length = 13},
    }.width(63);
    return l;
}

const imports::Layout& layoutArticoli() {
    static const imports::Layout l = imports::Layout{
        {.name = QStringLiteral("codice"), .start = 1, .length = 7, .kind = Kind::Whole},
        {.name = QStringLiteral("descrizione"), .start = 8, .length = 30},
        {.name = QStringLiteral("unita"), .start = 38, .length = 2},
        {.name = QStringLiteral("pezzi"), .start = 42, .length = 3, .kind = Kind::Number},
        {.name = QStringLiteral("iva"), .start = 45, .length = 2, .kind = Kind::Number},
        {.name = QStringLiteral("prezzo"), .start = 50, .length = 7, .kind = Kind::Number},
    }.width(70);
    return l;
}

const imports::Layout& layoutEan() {
    static const imports::Layout l = imports::Layout{
        {.name = QStringLiteral("ean"), .start = 2, .length = 13},
        {.name = QStringLiteral("descrizione"), .start = 15, .length = 30},
    }.width(49);
    return l;
}

QStringList righeTelxon(const QString& record, bool nuovoCodice) {
    const QString b = record.left(63).leftJustified(63, QLatin1Char(' '));
    const QString ean = b.mid(50, 13);
    const QString dati = b.mid(6, 30) + b.mid(38, 3);
    const QString codice = conv::format(double(conv::roundHalfEven(conv::val(b.left(6)))), QStringLiteral("0000000000000"));
    const QString vuoto(33, QLatin1Char(' '));
    QStringList out{ean + vuoto + QLatin1Char('*'), ean + dati + QLatin1Char('*')};
    if (nuovoCodice)
        out << codice + vuoto + QLatin1Char('*') << codice + dati + QLatin1Char('*');
    return out;
}

Result variazioni(QSqlDatabase db, const QString& file, const QString& fileTelxon, const Avanzamento& avanzamento) {
    Result res;
    Lettura in(layoutVariazioni(), res, file);
    if (!res.errore.isEmpty())
        return res;
    const int righe = in.reader.lineCount();
    imports::ImportRun run(db, res.report);
    if (!run.begin())
        return res.errore = fine(res.report), res;
    imports::ArticleLookup lookup(db);
    sqlbulk::Stmt add(db, "INSERT INTO articolo (codart) VALUES (?1)");
    sqlbulk::Stmt set(db, "UPDATE articolo SET desart = ?2, umart = ?3, imbart = ?4, ivart = ?5, przart = ?6, ea1art = ?7,"
                         " fl3art = 'Si' WHERE codart = ?1");
    sqlbulk::Stmt eanAdd(db, "INSERT INTO codean (eanare, codare) VALUES (?1, ?2)");
    sqlbulk::Stmt eanSet(db, "UPDATE codean SET codare = ?2 WHERE rowid ="
                            " (SELECT rowid FROM codean WHERE eanare = ?1 ORDER BY rowid LIMIT 1)");
    for (sqlbulk::Stmt* s : {&add, &set, &eanAdd, &eanSet})
        if (!check(run, *s))
            return res.errore = fine(res.report), res;

    QByteArray telxon;
    const int passo = righe > 0 ? 20000 / righe : 0;
    int valore = 0;
    qint64 precedente = 0;
    imports::Record r;
    while (in.reader.next(r)) {
        valore = qMin(valore + passo, 20000);
        if (avanzamento && !avanzamento(valore, r.text("codice"), r.text("descrizione"))) {
            res.report.cancelled = true;
            return res.errore = fine(res.report), res;
        }
        // A line whose code is not a number would make an article 0: it is left out.
        if (const auto problem = r.check()) {
            res.report.reject(r, problem->field, problem->reason);
            continue;
        }
        const qint64 codice = r.whole("codice").value;
        const QString ean = r.text("ean");
        if (!lookup.article(codice) && !go(run, add.bind(1, int64_t(codice))))
            return res.errore = fine(res.report), res;
        set.bind(1, int64_t(codice)).bind(2, r.text("descrizione")).bind(3, r.text("unita")).bind(4, num(r, "pezzi"));
        set.bind(5, int64_t(conv::roundHalfEven(num(r, "iva")))).bind(6, double(conv::roundHalfEven(num(r, "prezzo"))) / 1000.0);
        if (!go(run, set.bind(7, ean)))
            return res.errore = fine(res.report), res;
        sqlbulk::Stmt& e = lookup.codeOfEan(ean) ? eanSet : eanAdd;
        if (!go(run, e.bind(1, ean).bind(2, int64_t(codice))))
            return res.errore = fine(res.report), res;
        for (const QString& t : righeTelxon(r.raw(), codice != precedente)) {
            telxon.append(codec::encode(t));
            telxon.append("\r\n");
        }
        precedente = codice;
        res.ultimoCodice = r.text("codice");
        res.ultimaDescrizione = r.text("descrizione");
        ++res.importate;
        ++res.report.rowsWritten;
    }
    if (!lookup.error().isEmpty())
        run.fail(lookup.error());
    if (!run.commit())
        return res.errore = fine(res.report), res;
    res.salvati = true;
    drive::makeParent(fileTelxon);
    res.errore = safefile::write(drive::realPath(fileTelxon), telxon);
    res.ok = res.errore.isEmpty();
    return res;
}

Result articoli(QSqlDatabase db, const QString& file) {
    Result res;
    Lettura in(layoutArticoli(), res, file);
    if (!res.errore.isEmpty())
        return res;
    imports::ImportRun run(db, res.report);
    if (!run.begin())
        return res.errore = fine(res.report), res;
    imports::ArticleLookup lookup(db);
    sqlbulk::Stmt add(db, "INSERT INTO articolo (codart) VALUES (?1)");
    sqlbulk::Stmt set(db, "UPDATE articolo SET desart = ?2, umart = ?3, imbart = ?4, ivart = ?5, przart = ?6, ea1art = ''"
                         " WHERE codart = ?1");
    for (sqlbulk::Stmt* s : {&add, &set})
        if (!check(run, *s))
            return res.errore = fine(res.report), res;
    imports::Record r;
    while (in.reader.nextValid(r)) {
        const qint64 codice = r.whole("codice").value;
        if (!lookup.article(codice) && !go(run, add.bind(1, int64_t(codice))))
            return res.errore = fine(res.report), res;
        set.bind(1, int64_t(codice)).bind(2, r.text("descrizione")).bind(3, r.text("unita")).bind(4, num(r, "pezzi"));
        set.bind(5, int64_t(conv::roundHalfEven(num(r, "iva")))).bind(6, double(conv::roundHalfEven(num(r, "prezzo"))));
        if (!go(run, set))
            return res.errore = fine(res.report), res;
        ++res.importate;
        ++res.report.rowsWritten;
    }
    if (!run.commit())
        return res.errore = fine(res.report), res;
    res.ok = true;
    return res;
}

Result ean(QSqlDatabase db, const QString& file) {
    Result res;
    Lettura in(layoutEan(), res, file);
    if (!res.errore.isEmpty())
        return res;
    imports::ImportRun run(db, res.report);
    if (!run.begin())
        return res.errore = fine(res.report), res;
    imports::ArticleLookup lookup(db);
    sqlbulk::Stmt seek(db, "SELECT rowid, codart FROM articolo WHERE desart = ?1 ORDER BY desart, rowid LIMIT 1");
    sqlbulk::Stmt set(db, "UPDATE articolo SET ea1art = ?2 WHERE rowid = ?1");
    sqlbulk::Stmt eanAdd(db, "INSERT INTO codean (eanare, codare) VALUES (?1, ?2)");
    for (sqlbulk::Stmt* s : {&seek, &set, &eanAdd})
        if (!check(run, *s))
            return res.errore = fine(res.report), res;
    imports::Record r;
    while (in.reader.next(r)) {
        const QString code = r.text("ean");
        seek.bind(1, r.text("descrizione"));
        const bool found = seek.step();
        const int64_t rowid = found ? seek.int64(0) : 0;
        const int64_t codart = found ? seek.int64(1) : 0;
        seek.reset();
        if (!check(run, seek))
            return res.errore = fine(res.report), res;
        if (!found) {
            res.report.skip();
            continue;
        }
        if (!go(run, set.bind(1, rowid).bind(2, code)))
            return res.errore = fine(res.report), res;
        // The EAN keeps one row: a code the table already holds is not added twice.
        if (!lookup.codeOfEan(code) && !go(run, eanAdd.bind(1, code).bind(2, codart)))
            return res.errore = fine(res.report), res;
        ++res.importate;
        ++res.report.rowsWritten;
    }
    if (!run.commit())
        return res.errore = fine(res.report), res;
    res.ok = true;
    return res;
}

}  // namespace ricevitori
