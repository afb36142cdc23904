// Times the record layer against the raw sqlite3 C API doing the same work in the same run: 100,000
// articles and their EAN codes added through record sets and through database::exec, 100,000 seeks on
// the article key, a walk over the articles writing one variazioni row each, edits and removes of
// existing articles in a walk, and a query over every article (time and memory).
//
// Each floor is the same work on a connection already open to a file of the same schema: the same rows
// inserted through two prepared statements in one transaction, committed; the same seeks through one
// prepared statement reading the whole row; the same walk in key order inserting through one prepared
// statement; the same edits and removes as one UPDATE or DELETE by rowid each, in one transaction, of the
// rows read in key order; the same SELECT stepped to its end, reading the same columns of every row. The
// record layer's side is checked by what it read and wrote (counts and sums; the articles left after the
// edits and removes, and the query's rows, by count and checksum).
#include "benchutil.h"
#include "db/schema.h"
#include "platform/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kRows = 100000;

QString ean(int i) { return QStringLiteral("800%1").arg(i, 10, 10, QLatin1Char('0')); }
QString desc(int i) { return QStringLiteral("ARTICOLO DI PROVA %1").arg(i); }
int code(int i) { return 100000000 + i; }
// Seek order: every article once, not in key order.
int seekCode(int i) { return code(int((qint64(i) * 7919) % kRows)); }

long long residentKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * 4 : 0;
}

void fail(const char* what, const QString& why) {
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(why));
    std::exit(1);
}

void check(sqlite3* h, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(what, QString::fromUtf8(sqlite3_errmsg(h)));
}

void rawExec(sqlite3* h, const char* sql) { check(h, sqlite3_exec(h, sql, nullptr, nullptr, nullptr), sql); }

sqlite3_stmt* rawPrepare(sqlite3* h, const char* sql) {
    sqlite3_stmt* st = nullptr;
    check(h, sqlite3_prepare_v2(h, sql, -1, &st, nullptr), sql);
    return st;
}

const char* kInsertArticle =
    "INSERT INTO articolo (codart, desart, umart, imbart, przart, ivart, ea1art, desgru, fl3art) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char* kInsertEan = "INSERT INTO codean (eanare, codare) VALUES (?, ?)";

// The raw floor of the two additions.
qint64 rawAdd(sqlite3* h) {
    QElapsedTimer t;
    t.start();
    rawExec(h, "BEGIN");
    sqlite3_stmt* art = rawPrepare(h, kInsertArticle);
    sqlite3_stmt* e = rawPrepare(h, kInsertEan);
    // The texts that stay the same are bound once; the others are written into buffers on the stack.
    sqlite3_bind_text(art, 3, "PZ", 2, SQLITE_STATIC);
    sqlite3_bind_double(art, 4, 12);
    sqlite3_bind_int64(art, 6, 22);
    sqlite3_bind_text(art, 8, "GRUPPO", 6, SQLITE_STATIC);
    sqlite3_bind_text(art, 9, "Si", 2, SQLITE_STATIC);
    char code13[16], description[48];
    for (int i = 0; i < kRows; ++i) {
        const int eanBytes = std::snprintf(code13, sizeof code13, "800%010d", i);
        const int descBytes = std::snprintf(description, sizeof description, "ARTICOLO DI PROVA %d", i);
        sqlite3_bind_int64(art, 1, code(i));
        sqlite3_bind_text(art, 2, description, descBytes, SQLITE_STATIC);
        sqlite3_bind_double(art, 5, 1.25 + i % 100);
        sqlite3_bind_text(art, 7, code13, eanBytes, SQLITE_STATIC);
        check(h, sqlite3_step(art), "insert articolo");
        sqlite3_reset(art);
        sqlite3_bind_text(e, 1, code13, eanBytes, SQLITE_STATIC);
        sqlite3_bind_int64(e, 2, code(i));
        check(h, sqlite3_step(e), "insert codean");
        sqlite3_reset(e);
    }
    sqlite3_finalize(art);
    sqlite3_finalize(e);
    rawExec(h, "COMMIT");
    return t.elapsed();
}

qint64 layerAdd(QSqlDatabase db) {
    QElapsedTimer t;
    t.start();
    database::Transaction tx(db);
    Recordset art = Recordset::table(db, QStringLiteral("articolo"));
    Recordset e = Recordset::table(db, QStringLiteral("codean"));
    for (int i = 0; i < kRows; ++i) {
        const QString code13 = ean(i);
        art.addNew();
        art.setValue(QStringLiteral("codart"), code(i));
        art.setValue(QStringLiteral("desart"), desc(i));
        art.setValue(QStringLiteral("umart"), QStringLiteral("PZ"));
        art.setValue(QStringLiteral("imbart"), 12.0);
        art.setValue(QStringLiteral("przart"), 1.25 + i % 100);
        art.setValue(QStringLiteral("ivart"), 22);
        art.setValue(QStringLiteral("ea1art"), code13);
        art.setValue(QStringLiteral("desgru"), QStringLiteral("GRUPPO"));
        art.setValue(QStringLiteral("fl3art"), QStringLiteral("Si"));
        if (!art.update())
            fail("addNew articolo", art.lastError());
        e.addNew();
        e.setValue(QStringLiteral("eanare"), code13);
        e.setValue(QStringLiteral("codare"), code(i));
        if (!e.update())
            fail("addNew codean", e.lastError());
    }
    if (!tx.commit())
        fail("commit", QString());
    return t.elapsed();
}

qint64 execAdd(QSqlDatabase db) {
    QElapsedTimer t;
    t.start();
    database::Transaction tx(db);
    const QString art = QString::fromLatin1(kInsertArticle);
    const QString e = QString::fromLatin1(kInsertEan);
    QString err;
    for (int i = 0; i < kRows; ++i) {
        const QString code13 = ean(i);
        if (!database::exec(db, art,
                            {code(i), desc(i), QStringLiteral("PZ"), 12.0, 1.25 + i % 100, 22, code13, QStringLiteral("GRUPPO"),
                             QStringLiteral("Si")},
                            &err) ||
            !database::exec(db, e, {code13, code(i)}, &err))
            fail("exec", err);
    }
    if (!tx.commit())
        fail("commit", QString());
    return t.elapsed();
}

// A seek reads the whole row, as a record set does.
qint64 rawSeek(sqlite3* h) {
    QElapsedTimer t;
    t.start();
    rawExec(h, "BEGIN");
    sqlite3_stmt* st = rawPrepare(h, "SELECT rowid, * FROM articolo WHERE codart = ? ORDER BY codart, rowid LIMIT 1");
    double sum = 0;
    for (int i = 0; i < kRows; ++i) {
        sqlite3_bind_int64(st, 1, seekCode(i));
        if (sqlite3_step(st) != SQLITE_ROW)
            fail("raw seek", QStringLiteral("not found"));
        const int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sum += double(sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: sum += sqlite3_column_double(st, c); break;
            case SQLITE_TEXT: sum += sqlite3_column_bytes(st, c); break;
            default: break;
            }
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    rawExec(h, "COMMIT");
    if (sum == 0)
        fail("raw seek", QStringLiteral("nothing read"));
    return t.elapsed();
}

qint64 layerSeek(QSqlDatabase db) {
    QElapsedTimer t;
    t.start();
    database::Transaction tx(db);
    Recordset art = Recordset::table(db, QStringLiteral("articolo"));
    if (!art.setIndex(QStringLiteral("primary")))
        fail("setIndex", art.lastError());
    double sum = 0;
    for (int i = 0; i < kRows; ++i) {
        if (!art.seek(seekCode(i)))
            fail("seek", art.lastError());
        sum += art.value(QStringLiteral("przart")).toDouble();
    }
    tx.commit();
    if (sum == 0)
        fail("seek", QStringLiteral("nothing read"));
    return t.elapsed();
}

const char* kInsertVariation = "INSERT INTO variazioni (codart, desart, przart, przvec, perc) VALUES (?, ?, ?, ?, ?)";

qint64 rawWalk(sqlite3* h) {
    QElapsedTimer t;
    t.start();
    rawExec(h, "BEGIN");
    sqlite3_stmt* walk = rawPrepare(h, "SELECT rowid, * FROM articolo ORDER BY codart, rowid");
    sqlite3_stmt* ins = rawPrepare(h, kInsertVariation);
    int n = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
        sqlite3_bind_int64(ins, 1, sqlite3_column_int64(walk, 1));
        sqlite3_bind_text(ins, 2, reinterpret_cast<const char*>(sqlite3_column_text(walk, 2)), sqlite3_column_bytes(walk, 2),
                          SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 3, sqlite3_column_double(walk, 5) * 1.1);
        sqlite3_bind_double(ins, 4, sqlite3_column_double(walk, 5));
        sqlite3_bind_int64(ins, 5, 10);
        check(h, sqlite3_step(ins), "insert variazioni");
        sqlite3_reset(ins);
        ++n;
    }
    sqlite3_finalize(walk);
    sqlite3_finalize(ins);
    rawExec(h, "COMMIT");
    if (n != kRows)
        fail("raw walk", QStringLiteral("%1 rows").arg(n));
    return t.elapsed();
}

// A walk over the articles in key order through a table record set, in one transaction, `work` done on
// each of the first `limit` rows (on every row when limit is kRows), timed.
qint64 layerWalkArticles(QSqlDatabase db, int limit, const char* what, const std::function<void(Recordset&)>& work) {
    QElapsedTimer t;
    t.start();
    database::Transaction tx(db);
    Recordset art = Recordset::table(db, QStringLiteral("articolo"));
    art.setIndex(QStringLiteral("primary"));
    int n = 0;
    for (art.moveFirst(); !art.eof() && n < limit; art.moveNext(), ++n)
        work(art);
    if (!tx.commit())
        fail("commit", QString());
    if (n != limit)
        fail(what, QStringLiteral("%1 rows").arg(n));
    return t.elapsed();
}

qint64 layerWalk(QSqlDatabase db) {
    Recordset var = Recordset::table(db, QStringLiteral("variazioni"));
    return layerWalkArticles(db, kRows, "walk", [&](Recordset& art) {
        var.addNew();
        var.setValue(QStringLiteral("codart"), art.value(QStringLiteral("codart")));
        var.setValue(QStringLiteral("desart"), art.value(QStringLiteral("desart")));
        var.setValue(QStringLiteral("przart"), art.value(QStringLiteral("przart")).toDouble() * 1.1);
        var.setValue(QStringLiteral("przvec"), art.value(QStringLiteral("przart")));
        var.setValue(QStringLiteral("perc"), 10);
        if (!var.update())
            fail("addNew variazioni", var.lastError());
    });
}

// Edits and removes of existing rows, in key order from the first article: each through a record set that
// has read the row, or raw by the rowid the walk read (the whole row, as a record set reads it).
constexpr int kEdits = 20000;
constexpr int kRemoves = 10000;
const char* kFirstArticles = "SELECT rowid, * FROM articolo ORDER BY codart, rowid LIMIT ?";
constexpr int kPrice = 5;  // przart in kFirstArticles

qint64 rawEdit(sqlite3* h) {
    QElapsedTimer t;
    t.start();
    rawExec(h, "BEGIN");
    bench::Stmt walk(h, kFirstArticles);
    bench::Stmt set(h, "UPDATE articolo SET przart = ? WHERE rowid = ?");
    walk.bind(1, kEdits);
    int n = 0;
    while (walk.row()) {
        set.bind(1, walk.real(kPrice) + 1).bind(2, walk.int64(0)).run();
        ++n;
    }
    rawExec(h, "COMMIT");
    if (n != kEdits)
        fail("raw edit", QStringLiteral("%1 rows").arg(n));
    return t.elapsed();
}

qint64 layerEdit(QSqlDatabase db) {
    return layerWalkArticles(db, kEdits, "edit", [](Recordset& art) {
        if (!art.edit())
            fail("edit", art.lastError());
        art.setValue(QStringLiteral("przart"), art.value(QStringLiteral("przart")).toDouble() + 1);
        if (!art.update())
            fail("edit", art.lastError());
    });
}

qint64 rawRemove(sqlite3* h) {
    QElapsedTimer t;
    t.start();
    rawExec(h, "BEGIN");
    std::vector<sqlite3_int64> rowids;
    rowids.reserve(kRemoves);
    {
        bench::Stmt walk(h, kFirstArticles);
        walk.bind(1, kRemoves);
        while (walk.row())
            rowids.push_back(walk.int64(0));
    }
    bench::Stmt del(h, "DELETE FROM articolo WHERE rowid = ?");
    for (const sqlite3_int64 rowid : rowids)
        del.bind(1, rowid).run();
    rawExec(h, "COMMIT");
    if (rowids.size() != size_t(kRemoves))
        fail("raw remove", QStringLiteral("%1 rows").arg(rowids.size()));
    return t.elapsed();
}

qint64 layerRemove(QSqlDatabase db) {
    return layerWalkArticles(db, kRemoves, "remove", [](Recordset& art) {
        if (!art.remove())
            fail("remove", art.lastError());
    });
}

// Both sides added the same rows: every column of every row of the two tables, in rowid order.
bool sameAdded(sqlite3* layer, sqlite3* raw) {
    for (const char* sql : {"SELECT rowid, * FROM articolo ORDER BY rowid", "SELECT rowid, * FROM codean ORDER BY rowid"})
        if (!bench::sameRows(QString::fromLatin1(sql), bench::rowsOf(layer, sql), bench::rowsOf(raw, sql)))
            return false;
    return true;
}

// The articles as both sides left them, every row's rowid, code and price.
bench::Rows articles(sqlite3* h) { return bench::rowsOf(h, "SELECT rowid, codart, przart FROM articolo ORDER BY rowid"); }

void line(const char* what, qint64 layer, qint64 raw) { bench::beside(QString::fromUtf8(what), double(layer), double(raw)); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("SORVEL_ROOT", dir.path().toUtf8());
    QDir().mkpath(dir.path() + QStringLiteral("/c/bench"));

    QString err;
    QSqlDatabase db = db::openOrCreate(QStringLiteral("c:\\bench\\layer.db"), &err);
    if (!db.isOpen())
        fail("open", err);
    sqlite3* raw = nullptr;
    const QByteArray rawPath = QFile::encodeName(dir.path() + QStringLiteral("/c/bench/raw.db"));
    if (sqlite3_open(rawPath.constData(), &raw) != SQLITE_OK)
        fail("raw open", QString());
    rawExec(raw, "BEGIN");
    for (const QString& s : db::schemaStatements())
        rawExec(raw, s.toUtf8().constData());
    rawExec(raw, "COMMIT");

    // Each pair runs three times, raw first, and the best time of each side counts: the machine may
    // be busy with other work.
    const auto best = [](qint64& keep, qint64 got) { keep = keep < 0 ? got : std::min(keep, got); };
    const auto emptyBoth = [&] {
        rawExec(raw, "DELETE FROM articolo; DELETE FROM codean; DELETE FROM variazioni");
        database::exec(db, QStringLiteral("DELETE FROM articolo"));
        database::exec(db, QStringLiteral("DELETE FROM codean"));
        database::exec(db, QStringLiteral("DELETE FROM variazioni"));
    };
    qint64 rawAdded = -1, layerAdded = -1, execAdded = -1;  // both additions have the one floor
    qint64 rawSeeks = -1, layerSeeks = -1, rawWalked = -1, layerWalked = -1;
    qint64 rawEdited = -1, layerEdited = -1, rawRemoved = -1, layerRemoved = -1;
    for (int round = 0; round < 3; ++round) {
        emptyBoth();
        best(rawAdded, rawAdd(raw));
        best(execAdded, execAdd(db));
        if (!sameAdded(database::handle(db), raw))
            fail("exec", QStringLiteral("the rows added differ from the raw ones"));
        emptyBoth();
        best(rawAdded, rawAdd(raw));
        best(layerAdded, layerAdd(db));
        if (!sameAdded(database::handle(db), raw))
            fail("addNew", QStringLiteral("the rows added differ from the raw ones"));
        best(rawSeeks, rawSeek(raw));
        best(layerSeeks, layerSeek(db));
        best(rawWalked, rawWalk(raw));
        best(layerWalked, layerWalk(db));
        best(rawEdited, rawEdit(raw));
        best(layerEdited, layerEdit(db));
        if (!bench::sameRows(QStringLiteral("edits"), articles(database::handle(db)), articles(raw)))
            fail("edit", QStringLiteral("the articles differ from the raw ones"));
        best(rawRemoved, rawRemove(raw));
        best(layerRemoved, layerRemove(db));
        if (!bench::sameRows(QStringLiteral("removes"), articles(database::handle(db)), articles(raw)))
            fail("remove", QStringLiteral("the articles differ from the raw ones"));
    }
    // The query reads every article: the removed ones are put back.
    emptyBoth();
    rawAdd(raw);
    layerAdd(db);
    line("addNew/update 100,000 articolo + 100,000 codean, one transaction", layerAdded, rawAdded);
    line("the same through database::exec", execAdded, rawAdded);
    line("100,000 seeks on articolo \"primary\" in a transaction", layerSeeks, rawSeeks);
    line("walk 100,000 articolo rows, one variazioni row each", layerWalked, rawWalked);
    line("edit/update 20,000 articolo rows in a walk, one transaction", layerEdited, rawEdited);
    line("remove 10,000 articolo rows in a walk, one transaction", layerRemoved, rawRemoved);

    // A query over every article read to the end, beside the same rows stepped through raw: each side
    // reads every row's code and price, checked by count and checksum. Three runs each, the best counts.
    double rawQuery = 1e18, layerQuery = 1e18;
    long long added = 0;
    int counted = 0;
    bench::Rows rawRows, layerRows;
    for (int round = 0; round < 3; ++round) {
        rawQuery = std::min(rawQuery, bench::timeMs([&] {
            rawRows = {};
            bench::Stmt all(raw, "SELECT * FROM articolo");
            const int codart = 0, przart = 4;  // codart, desart, umart, imbart, przart, ...
            while (all.row()) {
                rawRows.row();
                rawRows.add(qint64(all.int64(codart)));
                const double price = all.real(przart);
                rawRows.add(&price, sizeof price);
            }
        }));
        QElapsedTimer t;
        t.start();
        const long long before = residentKb();
        Recordset all = Recordset::query(db, QStringLiteral("SELECT * FROM articolo"));
        layerRows = {};
        for (all.moveFirst(); !all.eof(); all.moveNext()) {
            layerRows.row();
            layerRows.add(qint64(all.value(QStringLiteral("codart")).toLongLong()));
            const double price = all.value(QStringLiteral("przart")).toDouble();
            layerRows.add(&price, sizeof price);
        }
        layerQuery = std::min(layerQuery, bench::elapsedMs(t));
        added = std::max(added, residentKb() - before);
        counted = all.recordCount();
    }
    if (!bench::sameRows(QStringLiteral("query"), layerRows, rawRows) || counted != kRows)
        fail("query", QStringLiteral("the rows read differ from the raw ones"));
    bench::beside(QStringLiteral("query over %1 articles read to the end").arg(bench::thousands(counted)), layerQuery, rawQuery);
    std::printf("query over %d articles read to the end, memory added: %lld MB\n", counted, added / 1024);

    // Opening the same file again, as every window does.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 100000; ++i)
        database::open(QStringLiteral("c:\\bench\\layer.db"));
    std::printf("100,000 database::open of an open file: %lld ms\n", static_cast<long long>(t.elapsed()));

    sqlite3_close(raw);
    db = QSqlDatabase();
    database::closeAll();
    return 0;
}
