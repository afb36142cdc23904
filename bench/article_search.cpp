// The article search over 100,000 articles (or as many as the first argument says): art01 opening its
// description list, art01 answering a code with its card, and art08's description search over as many
// new and re-priced articles, each beside its floor in the same run.
//
// A window's floor runs the window's own query with the raw sqlite3 C API on a connection already open:
// the description list stepped as far as the list fetches on opening (255 rows), a card read by one
// prepared statement (every field of the article, reused for every code), the re-priced articles' search
// stepped to the rows the list shows. Both sides' first screens and cards are checked to be the same rows;
// the peak memory of the windows' work is given.
#include "articles/articoli.h"
#include "articles/variazioni.h"
#include "benchutil.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQueryModel>

namespace {

int articles = 100000;
constexpr int kSearches = 200;
constexpr int kScreen = 30;    // rows the list shows at once
constexpr int kFetched = 255;  // rows a list's model fetches when its query is set

bool fill(QSqlDatabase db) {
    QRandomGenerator rng(7);
    sqlite3* h = database::handle(db);
    database::Transaction tx(db);
    bench::Stmt a(h, "INSERT INTO articolo (codart, desart, umart, imbart, przart, ivart, ea1art, desgru, desfor, tipges, przoff, przpub) "
                     "VALUES (?, ?, 'CT', 6, ?, 22, ?, 'GRUPPO', 'FORNITORE', 'M', ?, ?)");
    for (int i = 1; i <= articles; ++i) {
        const QByteArray desart = QStringLiteral("ARTICOLO %1 %2").arg(rng.bounded(1000000), 6, 10, QLatin1Char('0')).arg(i).toUtf8();
        const QByteArray ean = QStringLiteral("8%1").arg(i, 12, 10, QLatin1Char('0')).toUtf8();
        a.bind(1, i * 7).bind(2, desart).bind(3, 1.0 + i % 100).bind(4, ean).bind(6, 2.0 + i % 100);
        if (i % 5 == 0)
            a.bind(5, 0.9 + i % 100);
        else
            a.bindNull(5);
        a.run();
    }
    bench::exec(h, "INSERT INTO variazioni (codart, desart, umart, przvec, przart, perc, ea1art, desfor, desgru) "
                   "SELECT codart, desart, umart, przart, przart * 1.1, 10, ea1art, desfor, desgru FROM articolo");
    return tx.commit();
}

// The rows a list shows: its first screen's first two columns.
bench::Rows shown(QSqlQueryModel& model) {
    bench::Rows r;
    for (int row = 0; row < std::min(kScreen, model.rowCount()); ++row) {
        r.row();
        r.add(model.data(model.index(row, 0)).toLongLong());
        r.add(model.data(model.index(row, 1)).toString());
    }
    return r;
}

// A list's query on the raw connection, stepped as far as the list fetches; the rows shown folded as
// shown() folds them.
bench::Rows rawList(sqlite3* h, const char* sql, const QByteArray& text = {}) {
    bench::Stmt st(h, sql);
    if (!text.isNull())
        st.bind(1, text);
    bench::Rows r;
    for (int row = 0; row < kFetched && st.row(); ++row) {
        if (row < kScreen) {
            r.row();
            r.add(qint64(st.int64(0)));
            r.add(QString::fromUtf8(st.text(1), st.bytes(1)));
        }
    }
    st.reset();
    return r;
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
    const QString n = bench::thousands(articles);
    QRandomGenerator rng(11);
    QList<int> codes;
    for (int i = 0; i < kSearches; ++i)
        codes << int(rng.bounded(articles) + 1) * 7;

    bench::resetPeak();
    double open = 1e18, openFloor = 1e18, card = 1e18, cardFloor = 1e18, art08 = 1e18, art08Floor = 1e18;
    bench::Rows list, listFloor, cards, cardsFloor, found, foundFloor;
    const variazioni::Filtro f = variazioni::ricerca(variazioni::Ricerca::Descrizione, QStringLiteral("ARTICOLO 5"));
    for (int r = 0; r < 7; ++r) {
        // art01 opens: the description list in description order, its first screen read.
        openFloor = std::min(openFloor, bench::timeMs([&] { listFloor = rawList(h, "SELECT codart, desart FROM articolo ORDER BY desart"); }));
        open = std::min(open, bench::timeMs([&] {
            QSqlQueryModel model;
            QString error;
            articoli::aproElencoDescrizioni(&model, db, &error);
            list = shown(model);
        }));

        // art01 answers a code: the article's card.
        cardFloor = std::min(cardFloor, bench::timeMs([&] {
            bench::Stmt st(h, "SELECT * FROM articolo WHERE codart = ?");
            cardsFloor = {};
            qint64 read = 0;
            for (const int code : codes) {
                st.bind(1, code);
                if (st.row()) {
                    cardsFloor.row();
                    cardsFloor.add(QString::fromUtf8(st.text(1), st.bytes(1)));
                    // The card shows every field.
                    for (int c = 2; c < sqlite3_column_count(st.get()); ++c)
                        read += sqlite3_column_type(st.get(), c) == SQLITE_TEXT ? st.bytes(c) : qint64(st.real(c));
                }
                st.reset();
            }
            cardsFloor.add(read * 0);
        }) / kSearches);
        card = std::min(card, bench::timeMs([&] {
            cards = {};
            for (const int code : codes) {
                if (const auto s = articoli::leggoScheda(db, code)) {
                    cards.row();
                    cards.add(s->desart);
                }
            }
            cards.add(qint64(0));
        }) / kSearches);

        // art08: the new and re-priced articles, searched by description.
        art08Floor = std::min(art08Floor, bench::timeMs([&] {
            foundFloor = rawList(h,
                                 "SELECT codart, desart, umart, przvec, przart, perc, ea1art, desfor, desgru FROM variazioni "
                                 "WHERE desart >= ? ORDER BY desart",
                                 "ARTICOLO 5");
        }));
        art08 = std::min(art08, bench::timeMs([&] {
            QSqlQueryModel model;
            database::setModelQuery(&model, db, variazioni::sqlCampi() + f.sql_filtro + f.sql_ordina, f.valori);
            found = shown(model);
        }));
    }
    const double memory = bench::peakMb();
    if (!bench::sameRows(QStringLiteral("art01 list"), list, listFloor) || !bench::sameRows(QStringLiteral("art01 cards"), cards, cardsFloor) ||
        !bench::sameRows(QStringLiteral("art08 search"), found, foundFloor) || cards.count != kSearches || list.count == 0 || found.count == 0)
        return 1;
    bench::beside(QStringLiteral("art01 opens over %1 articles").arg(n), open, openFloor, 2);
    bench::beside(QStringLiteral("art01 answers a code (its card) over %1 articles").arg(n), card, cardFloor, 3);
    bench::beside(QStringLiteral("art08 description search over %1 variations").arg(n), art08, art08Floor, 2);
    bench::memory(QStringLiteral("article search over %1 articles").arg(n), memory);
    db = QSqlDatabase();
    database::closeAll();
    return 0;
}
