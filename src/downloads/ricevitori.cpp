#include "downloads/ricevitori.h"

#include "articles/articoli.h"
#include "platform/codec.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/drive.h"
#include "platform/safefile.h"

namespace ricevitori {

namespace {

using imports::Kind;

double num(const imports::Record& r, const char* field) { return imports::numericValue(r.fieldView(r.layout().col(field))); }

// The status text holds the code and the description apart.
const QChar kTra = QLatin1Char('\t');

// The article code of a line that passed its check, or 0 with the line refused and named when the code is 0
// or below: no article is 0, and such a code would make one, or give an EAN's row to none.
qint64 codiceArticolo(const imports::Record& r, imports::ImportReport& report) {
    const qint64 codice = r.whole("codice").value;
    if (codice <= 0)
        report.reject(r, QStringLiteral("codice"), ::articoli::nonCodiceArticolo(r.text("codice")));
    return codice > 0 ? codice : 0;
}

// The codean rows the receivers write: an EAN keeps one row, and the first row of an EAN the table holds
// is given the article rather than a second row added beside it, whatever article it named, none
// included.
struct RigheEan {
    explicit RigheEan(QSqlDatabase db)
        : add(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?1, ?2)")),
          set(db, QStringLiteral("UPDATE codean SET codare = ?2 WHERE rowid ="
                                 " (SELECT rowid FROM codean WHERE eanare = ?1 ORDER BY rowid LIMIT 1)")) {}
    bool dai(imports::ImportRun& run, imports::ArticleLookup& lookup, const QString& ean, qint64 codice) {
        return run.exec(lookup.eanKnown(ean) ? set : add, ean, codice);
    }
    database::Statement add;
    database::Statement set;
};

}  // namespace

QString stato(const QString& codice, const QString& descrizione) { return codice + kTra + descrizione; }

Riga riga(const QString& stato) {
    const qsizetype at = stato.indexOf(kTra);
    if (at < 0)
        return {stato, QString()};
    return {stato.left(at), stato.mid(at + 1)};
}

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

Result variazioni(QSqlDatabase db, const QString& file, const QString& fileTelxon, const progress::Callback& progress) {
    Result res;
    imports::RecordReader reader(layoutVariazioni(), &res.report);
    if (!reader.open(file))
        return res;
    const int righe = reader.lineCount();
    imports::ImportRun run(db, res.report, progress);
    run.setTotal(kTotale);
    if (!run.begin())
        return res;
    imports::ArticleLookup lookup(db);
    database::Statement add(db, QStringLiteral("INSERT INTO articolo (codart) VALUES (?1)"));
    database::Statement set(db, QStringLiteral("UPDATE articolo SET desart = ?2, umart = ?3, imbart = ?4, ivart = ?5, przart = ?6,"
                                               " ea1art = ?7, fl3art = 'Si' WHERE codart = ?1"));
    RigheEan righeEan(db);
    if (!run.prepared({&add, &set, &righeEan.add, &righeEan.set}))
        return res;

    QByteArray telxon;
    const int passo = righe > 0 ? 20000 / righe : 0;
    int valore = 0;
    qint64 precedente = 0;
    imports::Record r;
    while (reader.next(r)) {
        valore = qMin(valore + passo, 20000);
        if (progress && !run.moveTo(valore, stato(r.text("codice"), r.text("descrizione"))))
            return res;
        // A line whose code is no article code is left out.
        if (const auto problem = r.check()) {
            res.report.reject(r, problem->field, problem->reason);
            continue;
        }
        const qint64 codice = codiceArticolo(r, res.report);
        if (codice == 0)
            continue;
        const QString ean = r.text("ean");
        if (!lookup.article(codice) && !run.exec(add, codice))
            return res;
        if (!run.exec(set, codice, r.text("descrizione"), r.text("unita"), num(r, "pezzi"), conv::roundHalfEven(num(r, "iva")),
                      double(conv::roundHalfEven(num(r, "prezzo"))) / 1000.0, ean))
            return res;
        if (!righeEan.dai(run, lookup, ean, codice))
            return res;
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
        return res;
    // The articles are kept whatever happens to the terminal file.
    drive::makeParent(fileTelxon);
    const QString errore = safefile::write(drive::realPath(fileTelxon), telxon);
    if (!errore.isEmpty())
        res.report.warn(errore);
    return res;
}

Result articoli(QSqlDatabase db, const QString& file) {
    Result res;
    imports::RecordReader reader(layoutArticoli(), &res.report);
    if (!reader.open(file))
        return res;
    imports::ImportRun run(db, res.report);
    if (!run.begin())
        return res;
    imports::ArticleLookup lookup(db);
    database::Statement add(db, QStringLiteral("INSERT INTO articolo (codart) VALUES (?1)"));
    database::Statement set(db, QStringLiteral("UPDATE articolo SET desart = ?2, umart = ?3, imbart = ?4, ivart = ?5, przart = ?6,"
                                               " ea1art = '' WHERE codart = ?1"));
    if (!run.prepared({&add, &set}))
        return res;
    imports::Record r;
    while (reader.nextValid(r)) {
        const qint64 codice = codiceArticolo(r, res.report);
        if (codice == 0)
            continue;
        if (!lookup.article(codice) && !run.exec(add, codice))
            return res;
        if (!run.exec(set, codice, r.text("descrizione"), r.text("unita"), num(r, "pezzi"), conv::roundHalfEven(num(r, "iva")),
                      double(conv::roundHalfEven(num(r, "prezzo")))))
            return res;
        ++res.importate;
        ++res.report.rowsWritten;
    }
    run.commit();
    return res;
}

Result ean(QSqlDatabase db, const QString& file) {
    Result res;
    imports::RecordReader reader(layoutEan(), &res.report);
    if (!reader.open(file))
        return res;
    imports::ImportRun run(db, res.report);
    if (!run.begin())
        return res;
    imports::ArticleLookup lookup(db);
    // A row of articolo whose code is no whole number above 0 (one an older import left) is no article:
    // its EAN would find none.
    database::Statement seek(db, QStringLiteral("SELECT rowid, codart FROM articolo WHERE desart = ?1"
                                                " AND typeof(codart) = 'integer' AND codart > 0 ORDER BY desart, rowid LIMIT 1"));
    database::Statement set(db, QStringLiteral("UPDATE articolo SET ea1art = ?2 WHERE rowid = ?1"));
    RigheEan righeEan(db);
    if (!run.prepared({&seek, &set, &righeEan.add, &righeEan.set}))
        return res;
    imports::Record r;
    while (reader.nextValid(r)) {
        const QString code = r.text("ean");
        bool found = false;
        if (!run.seek(seek, &found, r.text("descrizione")))
            return res;
        const qint64 rowid = found ? seek.int64(0) : 0;
        const qint64 codart = found ? seek.int64(1) : 0;
        seek.reset();
        if (!found) {
            res.report.skip();
            continue;
        }
        if (!run.exec(set, rowid, code))
            return res;
        // An EAN that already finds an article keeps it; one whose rows name none has its first row
        // given this article, so that the EAN finds it. 0000000000000 is no EAN: its rows are left as
        // they are.
        if (code != QStringLiteral("0000000000000") && !lookup.codeOfEan(code) && !righeEan.dai(run, lookup, code, codart))
            return res;
        ++res.importate;
        ++res.report.rowsWritten;
    }
    // A look-up that failed read as "not found": nothing of the run is kept.
    if (!lookup.error().isEmpty())
        run.fail(lookup.error());
    run.commit();
    return res;
}

}  // namespace ricevitori
