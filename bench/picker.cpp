// Times the price-list picker's data work on 100,000 articles: the opening (on-order figures, group
// tree, first screen of the grid) and its searches, each beside the same statements run through the
// sqlite3 C API alone.
#include "app/modulo1.h"
#include "db/schema.h"
#include "orders/picker.h"
#include "platform/database.h"
#include "platform/drive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {

constexpr int kArticles = 100000;
constexpr int kScreen = 40;  // rows a grid shows at once

double timeMs(const std::function<void()>& f, int runs = 5) {
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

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

void fill(QSqlDatabase db) {
    database::Transaction tx(db);
    QSqlQuery a(db), e(db);
    a.prepare(QStringLiteral("INSERT INTO articolo (codart, desart, ea1art, desgru, dessot, umart, imbart, przart, ivart, "
                             "desfor, tipges, przoff, quantiuo, stato) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,0,'1')"));
    e.prepare(QStringLiteral("INSERT INTO codean (eanare, codare, statoe) VALUES (?,?,'1')"));
    static const char* words[] = {"PASTA", "OLIO", "ZUCCHERO", "CAFFE", "BISCOTTI", "ACQUA", "VINO", "SAPONE", "RISO", "LATTE"};
    for (int i = 1; i <= kArticles; ++i) {
        const QString ean = QStringLiteral("80%1").arg(i, 11, 10, QLatin1Char('0'));
        a.addBindValue(i);
        a.addBindValue(QStringLiteral("%1 %2 GR%3").arg(QLatin1String(words[i % 10])).arg(i % 977).arg(i));
        a.addBindValue(ean);
        a.addBindValue(QStringLiteral("GRUPPO %1").arg(i % 60, 2, 10, QLatin1Char('0')));
        a.addBindValue(QStringLiteral("SOTTO %1").arg(i % 7));
        a.addBindValue(QStringLiteral("CT"));
        a.addBindValue(6);
        a.addBindValue(1.0 + (i % 500) / 10.0);
        a.addBindValue(22);
        a.addBindValue(QStringLiteral("FORNITORE %1").arg(i % 300));
        a.addBindValue(i % 10 == 0 ? QStringLiteral("D") : QStringLiteral("M"));
        a.addBindValue(i % 50 == 0 ? 1.5 : 0.0);
        a.exec();
        e.addBindValue(ean);
        e.addBindValue(i);
        e.exec();
    }
    QSqlQuery m(db);
    m.prepare(QStringLiteral("INSERT INTO movimenti (bannoc, bnumer, bns, articoli, quantita, bflag3) VALUES (2030, 1, ?, ?, ?, 0)"));
    for (int i = 1; i <= 500; ++i) {
        m.addBindValue(i);
        m.addBindValue(i * 97 % kArticles);
        m.addBindValue(i % 9 + 1);
        m.exec();
    }
    tx.commit();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("SORVEL_ROOT", dir.path().toLocal8Bit());
    auto& m = M();
    m.unita_disco = QStringLiteral("c:");
    m.cartella_dati = QStringLiteral("\\sorvel\\");
    m.percorso_dati = QStringLiteral("c:\\sorvel\\dati.db");
    QDir().mkpath(drive::realPath(QStringLiteral("c:\\sorvel")));
    QString err;
    {
        QSqlDatabase db = db::openOrCreate(m.percorso_dati, &err);
        if (!db.isOpen()) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            return 1;
        }
        fill(db);
        const QString t = QStringLiteral("M");
        namespace pk = orders::picker;

        const double open = timeMs([&] {
            pk::priceList(db, QStringLiteral("01"));
            pk::rebuildOnOrder(db);
            pk::groupTree(db, t);
            firstScreen(db, pk::openingQuery(t));
        });
        const double onOrder = timeMs([&] { pk::rebuildOnOrder(db); });
        const double tree = timeMs([&] { pk::groupTree(db, t); });
        const double screen = timeMs([&] { firstScreen(db, pk::openingQuery(t)); });
        const double description = timeMs([&] { firstScreen(db, pk::descriptionQuery(QStringLiteral("olio 5"), {}, t)); });
        const double rare = timeMs([&] { firstScreen(db, pk::descriptionQuery(QStringLiteral("GR99999"), {}, t)); });
        const double code = timeMs([&] { firstScreen(db, pk::codeQuery(QStringLiteral("50000"), t)); });
        const double ean = timeMs([&] {
            firstScreen(db, pk::articleQuery(pk::articleOfEan(db, QStringLiteral("8000000077777"))));
        });
        const double supplier = timeMs([&] { firstScreen(db, pk::supplierQuery(QStringLiteral("fornitore 17"), {}, {}, {}, t)); });
        const double group = timeMs([&] { firstScreen(db, pk::groupQuery(QStringLiteral("GRUPPO 17"), QString(), t)); });
        const double price = timeMs([&] { firstScreen(db, pk::priceOrder(pk::openingQuery(t), QStringLiteral("DESC"))); });

        // The same statements through the C API.
        sqlite3* h = nullptr;
        sqlite3_open(drive::realPath(m.percorso_dati).toUtf8().constData(), &h);
        const auto bindM = [](sqlite3_stmt* st) { sqlite3_bind_text(st, 1, "M", -1, SQLITE_STATIC); };
        const double rawOpen = timeMs([&] {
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
        const double rawDescription = timeMs([&] {
            rawRows(h, "SELECT * FROM articolo WHERE desart like '%olio 5%' and tipges = ? ORDER BY desart", bindM, kScreen);
        });
        sqlite3_close(h);

        std::printf("picker open 100000 articles: %.1f ms\n", open);
        std::printf("picker open 100000 articles raw sqlite3: %.1f ms\n", rawOpen);
        std::printf("picker open 100000 articles ratio: %.2f\n", open / rawOpen);
        std::printf("picker open: on-order figures: %.1f ms\n", onOrder);
        std::printf("picker open: group tree: %.1f ms\n", tree);
        std::printf("picker open: first screen: %.1f ms\n", screen);
        std::printf("picker description search: %.1f ms\n", description);
        std::printf("picker description search raw sqlite3: %.1f ms\n", rawDescription);
        std::printf("picker description search ratio: %.2f\n", description / rawDescription);
        std::printf("picker description search without match: %.1f ms\n", rare);
        std::printf("picker code search: %.1f ms\n", code);
        std::printf("picker ean search: %.1f ms\n", ean);
        std::printf("picker supplier search: %.1f ms\n", supplier);
        std::printf("picker group search: %.1f ms\n", group);
        std::printf("picker price sort: %.1f ms\n", price);
    }
    database::closeAll();
    return 0;
}
