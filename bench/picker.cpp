// Times the price-list picker's data work on 100,000 articles: the opening (on-order figures, group
// tree, first screen of the grid) and its searches, each beside the same statements run through the
// sqlite3 C API alone.
#include "benchutil.h"
#include "orders/picker.h"

#include <QCoreApplication>
#include <QSqlQueryModel>
#include <sqlite3.h>

namespace {

constexpr int kArticles = 100000;
constexpr int kScreen = 40;  // rows a grid shows at once

// The grid's first screen, as the window reads it.
int firstScreen(QSqlDatabase db, const orders::picker::GridQuery& g) {
    QSqlQueryModel model;
    QSqlQuery q(db);
    q.setForwardOnly(false);
    q.prepare(g.sql());
    for (const QVariant& p : g.params)
        q.addBindValue(p);
    q.exec();
    model.setQuery(std::move(q));
    int n = 0;
    for (int r = 0; r < std::min(kScreen, model.rowCount()); ++r)
        n += model.data(model.index(r, 1)).toString().size();
    return n;
}

// Steps a statement, reading the first rows (all when limit is 0).
int rawRows(sqlite3* h, const char* sql, const std::function<void(sqlite3_stmt*)>& bind, int limit) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
    if (bind)
        bind(st);
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        n += sqlite3_column_bytes(st, 1);
        if (limit && ++n >= limit)
            break;
    }
    sqlite3_finalize(st);
    return n;
}

bool fill(QSqlDatabase db) {
    static const char* words[] = {"PASTA", "OLIO", "ZUCCHERO", "CAFFE", "BISCOTTI", "ACQUA", "VINO", "SAPONE", "RISO", "LATTE"};
    const auto ean = [](int i) { return QStringLiteral("80%1").arg(i, 11, 10, QLatin1Char('0')); };
    return bench::insertRows(
               db, kArticles,
               {{QStringLiteral("INSERT INTO articolo (codart, desart, ea1art, desgru, dessot, umart, imbart, przart, ivart, "
                                "desfor, tipges, przoff, quantiuo, stato) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,0,'1')"),
                 [&](QSqlQuery& a, int i) {
                     a.addBindValue(i);
                     a.addBindValue(QStringLiteral("%1 %2 GR%3").arg(QLatin1String(words[i % 10])).arg(i % 977).arg(i));
                     a.addBindValue(ean(i));
                     a.addBindValue(QStringLiteral("GRUPPO %1").arg(i % 60, 2, 10, QLatin1Char('0')));
                     a.addBindValue(QStringLiteral("SOTTO %1").arg(i % 7));
                     a.addBindValue(QStringLiteral("CT"));
                     a.addBindValue(6);
                     a.addBindValue(1.0 + (i % 500) / 10.0);
                     a.addBindValue(22);
                     a.addBindValue(QStringLiteral("FORNITORE %1").arg(i % 300));
                     a.addBindValue(i % 10 == 0 ? QStringLiteral("D") : QStringLiteral("M"));
                     a.addBindValue(i % 50 == 0 ? 1.5 : 0.0);
                 }},
                {QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES (?,?,'1')"),
                 [&](QSqlQuery& e, int i) {
                     e.addBindValue(ean(i));
                     e.addBindValue(i);
                 }}})
           && bench::insertRows(db, 500,
                                {{QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns, articoli, quantita, bflag3) "
                                                 "VALUES (2030, 1, ?, ?, ?, 0)"),
                                  [](QSqlQuery& m, int i) {
                                      m.addBindValue(i);
                                      m.addBindValue(i * 97 % kArticles);
                                      m.addBindValue(i % 9 + 1);
                                  }}});
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::Root root;
    {
        QSqlDatabase db = root.database();
        if (!db.isOpen() || !fill(db))
            return 1;
        const QString t = QStringLiteral("M");
        namespace pk = orders::picker;

        const double open = bench::bestOf(5, [&] {
            pk::priceList(db, QStringLiteral("01"));
            pk::rebuildOnOrder(db);
            pk::groupTree(db, t);
            firstScreen(db, pk::openingQuery(t));
        });
        const double onOrder = bench::bestOf(5, [&] { pk::rebuildOnOrder(db); });
        const double tree = bench::bestOf(5, [&] { pk::groupTree(db, t); });
        const double screen = bench::bestOf(5, [&] { firstScreen(db, pk::openingQuery(t)); });
        const double description = bench::bestOf(5, [&] { firstScreen(db, pk::descriptionQuery(QStringLiteral("olio 5"), {}, t)); });
        const double rare = bench::bestOf(5, [&] { firstScreen(db, pk::descriptionQuery(QStringLiteral("GR99999"), {}, t)); });
        const double code = bench::bestOf(5, [&] { firstScreen(db, pk::codeQuery(QStringLiteral("50000"), t)); });
        const double ean = bench::bestOf(5, [&] {
            firstScreen(db, pk::articleQuery(pk::articleOfEan(db, QStringLiteral("8000000077777"))));
        });
        const double supplier = bench::bestOf(5, [&] { firstScreen(db, pk::supplierQuery(QStringLiteral("fornitore 17"), {}, {}, {}, t)); });
        const double group = bench::bestOf(5, [&] { firstScreen(db, pk::groupQuery(QStringLiteral("GRUPPO 17"), QString(), t)); });
        const double price = bench::bestOf(5, [&] { firstScreen(db, pk::priceOrder(pk::openingQuery(t), QStringLiteral("DESC"))); });

        // The same statements through the C API.
        sqlite3* h = nullptr;
        sqlite3_open(root.databaseFile().constData(), &h);
        const auto bindM = [](sqlite3_stmt* st) { sqlite3_bind_text(st, 1, "M", -1, SQLITE_STATIC); };
        const double rawOpen = bench::bestOf(5, [&] {
            sqlite3_exec(h, "SAVEPOINT a", nullptr, nullptr, nullptr);
            sqlite3_exec(h, "UPDATE articolo SET quantiuo = 0 WHERE quantiuo <> 0", nullptr, nullptr, nullptr);
            sqlite3_exec(h,
                         "UPDATE articolo SET quantiuo = (SELECT m.quantita FROM movimenti m WHERE m.bflag3 = 0 AND "
                         "m.articoli = articolo.codart ORDER BY m.rowid DESC LIMIT 1) WHERE codart IN (SELECT articoli "
                         "FROM movimenti WHERE bflag3 = 0)",
                         nullptr, nullptr, nullptr);
            sqlite3_exec(h, "RELEASE a", nullptr, nullptr, nullptr);
            rawRows(h, "SELECT desgru, dessot FROM articolo WHERE tipges = ? GROUP BY desgru, dessot ORDER BY desgru, dessot",
                    bindM, 0);
            rawRows(h, "SELECT * FROM articolo WHERE tipges = ? ORDER BY desart", bindM, kScreen);
        });
        const double rawDescription = bench::bestOf(5, [&] {
            rawRows(h, "SELECT * FROM articolo WHERE desart like '%olio 5%' and tipges = ? ORDER BY desart", bindM, kScreen);
        });
        sqlite3_close(h);

        bench::figure("picker open 100000 articles", open, 1);
        bench::figure("picker open 100000 articles raw sqlite3", rawOpen, 1);
        bench::ratio("picker open 100000 articles", open, rawOpen);
        bench::figure("picker open: on-order figures", onOrder, 1);
        bench::figure("picker open: group tree", tree, 1);
        bench::figure("picker open: first screen", screen, 1);
        bench::figure("picker description search", description, 1);
        bench::figure("picker description search raw sqlite3", rawDescription, 1);
        bench::ratio("picker description search", description, rawDescription);
        bench::figure("picker description search without match", rare, 1);
        bench::figure("picker code search", code, 1);
        bench::figure("picker ean search", ean, 1);
        bench::figure("picker supplier search", supplier, 1);
        bench::figure("picker group search", group, 1);
        bench::figure("picker price sort", price, 1);
    }
    database::closeAll();
    return 0;
}
