// The pickers' data work over 100,000 articles (or as many as the first argument says): the price-list
// picker art06b (its opening: title, on-order figures, group tree, first screen of the grid; and each of
// its searches) and the article list art07 (its opening), each beside its floor in the same run.
//
// A window's floor runs the window's own statements with the raw sqlite3 C API on a connection already
// open: the on-order figures rebuilt by the same two updates in one savepoint, the group tree read, each
// grid's query prepared, bound and stepped as far as the grid fetches on opening (255 rows). Both sides'
// first screens (codes and descriptions of the rows shown), group trees and on-order figures are checked to
// be the same rows; the peak memory of the program's windows' work is given.
#include "benchutil.h"
#include "orders/articlelist.h"
#include "orders/picker.h"

#include <QCoreApplication>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace {

int articles = 100000;
constexpr int kScreen = 40;   // rows a grid shows at once
constexpr int kFetched = 255;  // rows a grid's model fetches when its query is set

namespace pk = orders::picker;

// The grid's first screen as the window reads it: the query set on a model, the rows shown read.
bench::Rows firstScreen(QSqlDatabase db, const QString& sql, const QVariantList& params) {
    QSqlQueryModel model;
    database::setModelQuery(&model, db, sql, params);
    bench::Rows r;
    const int code = model.record().indexOf(QStringLiteral("Codice"));
    const int desc = model.record().indexOf(QStringLiteral("Descrizione"));
    for (int row = 0; row < std::min(kScreen, model.rowCount()); ++row) {
        r.row();
        r.add(model.data(model.index(row, code)).toLongLong());
        r.add(model.data(model.index(row, desc)).toString());
    }
    return r;
}

bench::Rows firstScreen(QSqlDatabase db, const pk::GridQuery& q) { return firstScreen(db, q.sql(), q.params); }

// The same statement prepared and stepped on the raw connection, as far as the grid fetches.
bench::Rows rawScreen(sqlite3* h, const QString& sql, const QVariantList& params) {
    bench::Stmt st(h, sql.toUtf8().constData());
    std::vector<QByteArray> texts;
    texts.reserve(size_t(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& p = params[i];
        if (p.typeId() == QMetaType::QString) {
            texts.push_back(p.toString().toUtf8());
            st.bind(i + 1, texts.back());
        } else {
            st.bind(i + 1, sqlite3_int64(p.toLongLong()));
        }
    }
    int code = -1, desc = -1;
    for (int c = 0; c < sqlite3_column_count(st.get()); ++c) {
        const char* name = sqlite3_column_name(st.get(), c);
        if (qstricmp(name, "Codice") == 0)
            code = c;
        else if (qstricmp(name, "Descrizione") == 0)
            desc = c;
    }
    bench::Rows r;
    for (int row = 0; row < kFetched && st.row(); ++row) {
        if (row < kScreen) {
            r.row();
            r.add(qint64(st.int64(code)));
            r.add(QString::fromUtf8(st.text(desc), st.bytes(desc)));
        }
    }
    st.reset();
    return r;
}

bench::Rows rawScreen(sqlite3* h, const pk::GridQuery& q) { return rawScreen(h, q.sql(), q.params); }

bench::Rows treeRows(const QList<pk::Group>& groups) {
    bench::Rows r;
    for (const pk::Group& g : groups) {
        r.row();
        r.add(g.name);
        for (const QString& s : g.subgroups)
            r.add(s);
    }
    return r;
}

// The group tree's statement on the raw connection, folded as the tree folds it.
bench::Rows rawTree(sqlite3* h, const char* tipges) {
    bench::Stmt st(h, "SELECT desgru, dessot FROM articolo WHERE tipges = ? GROUP BY desgru, dessot ORDER BY desgru, dessot");
    st.bind(1, tipges, -1);
    bench::Rows r;
    QString last;
    bool first = true;
    while (st.row()) {
        const QString g = QString::fromUtf8(st.text(0), st.bytes(0));
        const QString s = QString::fromUtf8(st.text(1), st.bytes(1));
        if (first || last.compare(g, Qt::CaseInsensitive) != 0) {
            r.row();
            r.add(g);
            last = g;
            first = false;
        }
        if (!s.isEmpty())
            r.add(s);
    }
    return r;
}

// The on-order figures rebuilt by the picker's two updates (year 0: every order year).
void rawOnOrder(sqlite3* h, int year) {
    bench::exec(h, "SAVEPOINT a");
    bench::Stmt reset(h, "UPDATE articolo SET quantiuo = 0 WHERE quantiuo <> 0 AND codart NOT IN (SELECT articoli FROM movimenti "
                         "WHERE bflag3 = 0 AND (?1 = 0 OR bannoc = ?1) AND articoli IS NOT NULL)");
    reset.bind(1, year).run();
    bench::Stmt set(h, "UPDATE articolo SET quantiuo = ultima.quantita FROM (SELECT articoli, quantita, max(rowid) FROM movimenti "
                       "WHERE bflag3 = 0 AND (?1 = 0 OR bannoc = ?1) GROUP BY articoli) AS ultima "
                       "WHERE articolo.codart = ultima.articoli AND articolo.quantiuo IS NOT ultima.quantita");
    set.bind(1, year).run();
    bench::exec(h, "RELEASE a");
}

bench::Rows onOrderRows(sqlite3* h) {
    return bench::rowsOf(h, "SELECT codart, quantiuo FROM articolo WHERE quantiuo <> 0 ORDER BY quantiuo, codart");
}

void rawPriceList(sqlite3* h) {
    bench::Stmt st(h, "SELECT dsclistino, note, datafine FROM listini WHERE codlis = ?");
    st.bind(1, "01", 2);
    while (st.row()) {
    }
}

bool fill(QSqlDatabase db) {
    static const char* words[] = {"PASTA", "OLIO", "ZUCCHERO", "CAFFE", "BISCOTTI", "ACQUA", "VINO", "SAPONE", "RISO", "LATTE"};
    sqlite3* h = database::handle(db);
    database::Transaction tx(db);
    bench::Stmt a(h, "INSERT INTO articolo (codart, desart, ea1art, desgru, dessot, umart, imbart, przart, ivart, desfor, tipges, przoff, "
                     "quantiuo, stato) VALUES (?,?,?,?,?,'CT',6,?,22,?,?,?,0,'1')");
    bench::Stmt e(h, "INSERT INTO codean (eanare, codare, statoe) VALUES (?,?,'1')");
    for (int i = 1; i <= articles; ++i) {
        const QByteArray desart = QStringLiteral("%1 %2 GR%3").arg(QLatin1String(words[i % 10])).arg(i % 977).arg(i).toUtf8();
        const QByteArray ean = bench::eanOf(i).toUtf8();
        const QByteArray gruppo = QStringLiteral("GRUPPO %1").arg(i % 60, 2, 10, QLatin1Char('0')).toUtf8();
        const QByteArray sotto = "SOTTO " + QByteArray::number(i % 7);
        const QByteArray fornitore = "FORNITORE " + QByteArray::number(i % 300);
        a.bind(1, i).bind(2, desart).bind(3, ean).bind(4, gruppo).bind(5, sotto).bind(6, 1.0 + (i % 500) / 10.0).bind(7, fornitore);
        a.bind(8, i % 10 == 0 ? "D" : "M", 1).bind(9, i % 50 == 0 ? 1.5 : 0.0).run();
        e.bind(1, ean).bind(2, i).run();
    }
    // Lines not yet sent, of two order years: their articles show what is on order.
    bench::Stmt m(h, "INSERT INTO movimenti (bannoc, bnumer, bns, articoli, quantita, bflag3) VALUES (?, 1, ?, ?, ?, 0)");
    for (int i = 1; i <= 500; ++i)
        m.bind(1, i % 5 ? 2030 : 2029).bind(2, i).bind(3, i * 97 % articles).bind(4, double(i % 9 + 1)).run();
    bench::exec(h, "INSERT INTO listini (codlis, dsclistino, note, datafine) VALUES ('01', 'LISTINO', '01/12/2026', '31/12/2026')");
    return tx.commit();
}

// Folds what a side left behind (read after its clock stopped) into what it gave.
void fold(bench::Rows& into, const bench::Rows& more) {
    into.add(qint64(more.sum));
    into.count += more.count;
}

// A piece of the windows' work beside its floor, the two taking turns; both must give the same rows, and
// leave the same rows behind when after reads them.
bool compare(const QString& what, const std::function<bench::Rows()>& program, const std::function<bench::Rows()>& floor,
             const std::function<bench::Rows()>& after = {}, int decimals = 1) {
    bench::Rows got, expected;
    double best = 1e18, floorBest = 1e18;
    for (int r = 0; r < 7; ++r) {
        floorBest = std::min(floorBest, bench::timeMs([&] { expected = floor(); }));
        if (after)
            fold(expected, after());
        best = std::min(best, bench::timeMs([&] { got = program(); }));
        if (after)
            fold(got, after());
    }
    if (!bench::sameRows(what, got, expected) || got.count == 0)
        return false;
    bench::beside(what, best, floorBest, decimals);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    articles = bench::sizeArgument(argc, argv, articles);
    bench::Root root;
    QSqlDatabase db = root.database();
    if (!db.isOpen() || !fill(db))
        return 1;
    sqlite3* h = bench::warm(root.databaseFile());
    const QString t = QStringLiteral("M");
    const QString n = bench::thousands(articles);
    QString error;

    bench::resetPeak();
    bool ok =
        compare(QStringLiteral("art06b opens over %1 articles").arg(n),
                [&] {
                    pk::priceList(db, QStringLiteral("01"));
                    pk::rebuildOnOrder(db, &error);
                    bench::Rows r = treeRows(pk::groupTree(db, t));
                    fold(r, firstScreen(db, pk::openingQuery(t)));
                    return r;
                },
                [&] {
                    rawPriceList(h);
                    rawOnOrder(h, 0);
                    bench::Rows r = rawTree(h, "M");
                    fold(r, rawScreen(h, pk::openingQuery(t)));
                    return r;
                },
                [&] { return onOrderRows(h); });
    ok = ok && compare(QStringLiteral("art06b on-order figures over %1 articles").arg(n),
                       [&] {
                           pk::rebuildOnOrder(db, &error);
                           return bench::Rows{};
                       },
                       [&] {
                           rawOnOrder(h, 0);
                           return bench::Rows{};
                       },
                       [&] { return onOrderRows(h); });
    ok = ok && compare(QStringLiteral("art06b group tree over %1 articles").arg(n), [&] { return treeRows(pk::groupTree(db, t)); },
                       [&] { return rawTree(h, "M"); });
    namespace al = orders::articlelist;
    ok = ok && compare(QStringLiteral("art07 opens over %1 articles").arg(n),
                       [&] {
                           pk::rebuildOnOrder(db, &error, 2030);
                           const al::Query q = al::opening(t);
                           bench::Rows r = firstScreen(db, q.sql(), q.params);
                           pk::priceList(db, QStringLiteral("01"));
                           return r;
                       },
                       [&] {
                           rawOnOrder(h, 2030);
                           const al::Query q = al::opening(t);
                           bench::Rows r = rawScreen(h, q.sql(), q.params);
                           rawPriceList(h);
                           return r;
                       },
                       [&] { return onOrderRows(h); });
    // The searches: each grid query beside the same statement raw.
    const QList<std::pair<QString, pk::GridQuery>> searches = {
        {QStringLiteral("art06b description search"), pk::descriptionQuery(QStringLiteral("olio 5"), {}, t)},
        {QStringLiteral("art06b description search without match"), pk::descriptionQuery(QStringLiteral("GR9999999"), {}, t)},
        {QStringLiteral("art06b code search"), pk::codeQuery(QString::number(articles / 2), t)},
        {QStringLiteral("art06b supplier search"), pk::supplierQuery(QStringLiteral("fornitore 17"), {}, {}, {}, t)},
        {QStringLiteral("art06b group search"), pk::groupQuery(QStringLiteral("GRUPPO 17"), QString(), t)},
        {QStringLiteral("art06b price sort"), pk::priceOrder(pk::openingQuery(t), QStringLiteral("DESC"))},
    };
    for (const auto& [what, q] : searches) {
        ok = ok && compare(QStringLiteral("%1 over %2 articles").arg(what, n),
                           [&] {
                               bench::Rows r = firstScreen(db, q);
                               r.row();  // a search without match still answers
                               return r;
                           },
                           [&] {
                               bench::Rows r = rawScreen(h, q);
                               r.row();
                               return r;
                           });
    }
    ok = ok && compare(QStringLiteral("art06b ean search over %1 articles").arg(n),
                       [&] { return firstScreen(db, pk::articleQuery(pk::articleOfEan(db, bench::eanOf(articles / 3)))); },
                       [&] {
                           bench::Stmt e(h, "SELECT codare FROM codean WHERE eanare = ? ORDER BY rowid LIMIT 1");
                           const QByteArray ean = bench::eanOf(articles / 3).toUtf8();
                           e.bind(1, ean);
                           const qint64 code = e.row() ? e.int64(0) : 0;
                           e.reset();
                           return rawScreen(h, pk::articleQuery(code));
                       },
                       {}, 2);
    const double memory = bench::peakMb();
    if (!ok)
        return 1;
    bench::memory(QStringLiteral("pickers over %1 articles").arg(n), memory);
    db = QSqlDatabase();
    database::closeAll();
    return 0;
}
