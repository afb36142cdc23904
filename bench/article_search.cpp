// Times the article search over 100,000 articles: opening its description list and answering a code,
// each beside the same work done straight on the sqlite3 C API.
#include "articles/articoli.h"
#include "articles/variazioni.h"
#include "benchutil.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQueryModel>
#include <sqlite3.h>

namespace {

constexpr int kArticles = 100000;
constexpr int kSearches = 200;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::Root root;
    QSqlDatabase db = root.database();
    if (!db.isOpen())
        return 1;
    QRandomGenerator fillRng(7);
    if (!bench::insertRows(db, kArticles,
                           {{QStringLiteral("INSERT INTO articolo (codart, desart, umart, imbart, przart, ivart, ea1art, desgru, "
                                            "desfor, tipges, przoff, przpub) VALUES (?, ?, 'CT', 6, ?, 22, ?, 'GRUPPO', "
                                            "'FORNITORE', 'M', ?, ?)"),
                             [&fillRng](QSqlQuery& q, int i) {
                                 q.addBindValue(i * 7);
                                 q.addBindValue(QStringLiteral("ARTICOLO %1 %2")
                                                    .arg(fillRng.bounded(1000000), 6, 10, QLatin1Char('0'))
                                                    .arg(i));
                                 q.addBindValue(1.0 + i % 100);
                                 q.addBindValue(QStringLiteral("8%1").arg(i, 12, 10, QLatin1Char('0')));
                                 q.addBindValue(i % 5 == 0 ? QVariant(0.9 + i % 100) : QVariant());
                                 q.addBindValue(2.0 + i % 100);
                             }}}))
        return 1;
    QString error;
    const QByteArray real = root.databaseFile();

    // Opening the search: the description list in description order, its first screen read.
    QElapsedTimer t;
    t.start();
    QSqlQueryModel model;
    if (!articoli::aproElencoDescrizioni(&model, db, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QString first;
    for (int r = 0; r < 30 && r < model.rowCount(); ++r)
        first += model.data(model.index(r, 1)).toString();
    const double open = bench::elapsedMs(t);

    sqlite3* raw = nullptr;
    sqlite3_open_v2(real.constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    t.restart();
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT codart, desart FROM articolo ORDER BY desart", -1, &st, nullptr);
        int n = 0;
        while (n < 256 && sqlite3_step(st) == SQLITE_ROW)
            n += sqlite3_column_bytes(st, 1) >= 0 ? 1 : 0;
        sqlite3_finalize(st);
    }
    const double openFloor = bench::elapsedMs(t);
    bench::figure("art01 open over 100000 articles", open, 2);
    bench::figure("art01 open sqlite3 floor", openFloor, 2);
    bench::ratio("art01 open", open, openFloor);

    // A search: the card of a typed code.
    QRandomGenerator rng(11);
    QList<int> codes;
    for (int i = 0; i < kSearches; ++i)
        codes << int(rng.bounded(kArticles) + 1) * 7;
    t.restart();
    int found = 0;
    for (int code : codes)
        found += articoli::leggoScheda(db, code).has_value() ? 1 : 0;
    const double search = bench::elapsedMs(t) / kSearches;
    t.restart();
    // Each card reads its article on its own: one statement per look-up.
    for (int code : codes) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT * FROM articolo WHERE codart = ?", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, code);
        if (sqlite3_step(st) == SQLITE_ROW)
            found += sqlite3_column_int(st, 0) == code ? 0 : 1;
        sqlite3_finalize(st);
    }
    const double searchFloor = bench::elapsedMs(t) / kSearches;
    sqlite3_close(raw);
    bench::figure("art01 search (card of a code)", search, 2);
    bench::figure("art01 search sqlite3 floor", searchFloor, 2);
    bench::ratio("art01 search", search, searchFloor);
    // The new and re-priced articles list: a search by description over as many variations.
    {
        database::Transaction tx(db);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO variazioni (codart, desart, umart, przvec, przart, perc, ea1art, desfor, desgru) "
                                 "SELECT codart, desart, umart, przart, przart * 1.1, 10, ea1art, desfor, desgru FROM articolo"));
        q.exec();
        tx.commit();
    }
    t.restart();
    QSqlQueryModel list;
    const variazioni::Filtro f = variazioni::ricerca(variazioni::Ricerca::Descrizione, QStringLiteral("ARTICOLO 5"));
    database::setModelQuery(&list, db, variazioni::sqlCampi() + f.sql_filtro + f.sql_ordina, f.valori);
    const int shown = list.rowCount();
    const double art08 = bench::elapsedMs(t);
    sqlite3_open_v2(real.constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    t.restart();
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT codart, desart, umart, przvec, przart, perc, ea1art, desfor, desgru FROM variazioni "
                                "WHERE desart >= ? ORDER BY desart", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, "ARTICOLO 5", -1, SQLITE_STATIC);
        int n = 0;
        while (n < shown && sqlite3_step(st) == SQLITE_ROW)
            ++n;
        sqlite3_finalize(st);
    }
    const double art08Floor = bench::elapsedMs(t);
    sqlite3_close(raw);
    bench::figure("art08 search by description over 100000 variations", art08, 2);
    bench::figure("art08 search sqlite3 floor", art08Floor, 2);
    bench::ratio("art08 search", art08, art08Floor);

    if (found != kSearches) {
        std::fprintf(stderr, "found %d of %d\n", found, kSearches);
        return 1;
    }
    return first.isEmpty() ? 1 : 0;
}
