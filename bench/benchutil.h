#pragma once
// What the benchmarks share: a throw-away program root with its data folder and database, filling
// tables in one transaction, timing, and the figure lines they print.
#include "app/modulo1.h"
#include "db/schema.h"
#include "platform/database.h"
#include "platform/drive.h"

#include <QDir>
#include <QElapsedTimer>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace bench {

// Windows drawn without a screen, and printed documents not opened in a viewer.
inline void headless() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SORVEL_NO_VIEWER", "1");
}

// A temporary program root (SORVEL_ROOT) holding the data folder c:\sorvel, with the program-wide paths
// pointing at the database in it. Removed with everything in it when it goes.
class Root {
public:
    Root() {
        qputenv("SORVEL_ROOT", dir_.path().toLocal8Bit());
        Modulo1& m = M();
        m.unita_disco = QStringLiteral("c:");
        m.cartella_dati = QStringLiteral("\\sorvel\\");
        m.percorso_dati = QStringLiteral("c:\\sorvel\\dati.db");
        QDir().mkpath(drive::realPath(QStringLiteral("c:\\sorvel")));
    }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    QString filePath(const QString& name) const { return dir_.filePath(name); }
    const QTemporaryDir& dir() const { return dir_; }

    // The database at the program's data path with the whole schema; an invalid connection (the reason
    // on stderr) when it cannot be made.
    QSqlDatabase database() const {
        QString error;
        QSqlDatabase db = db::openOrCreate(M().percorso_dati, &error);
        if (!db.isOpen())
            std::fprintf(stderr, "%s\n", qPrintable(error));
        return db;
    }

    // The database file itself, for the raw sqlite3 side.
    QByteArray databaseFile() const { return drive::realPath(M().percorso_dati).toUtf8(); }

private:
    QTemporaryDir dir_;
};

// One statement of a fill: its SQL and what it binds for row i (1-based).
struct Insert {
    QString sql;
    std::function<void(QSqlQuery&, int)> bind;
};

// Runs every statement once for each row 1..rows, all in one transaction; false (the statement and
// the engine's reason on stderr) at the first failure.
inline bool insertRows(QSqlDatabase db, int rows, const QList<Insert>& inserts) {
    database::Transaction tx(db);
    QList<QSqlQuery> queries;
    for (const Insert& in : inserts) {
        QSqlQuery q(db);
        if (!q.prepare(in.sql)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(in.sql), qPrintable(q.lastError().text()));
            return false;
        }
        queries.append(q);
    }
    for (int i = 1; i <= rows; ++i) {
        for (qsizetype s = 0; s < inserts.size(); ++s) {
            inserts[s].bind(queries[s], i);
            if (!queries[s].exec()) {
                std::fprintf(stderr, "insert failed: %s\n", qPrintable(queries[s].lastError().text()));
                return false;
            }
        }
    }
    return tx.commit();
}

// The EAN of article i of fillArticles: "80" and i in eleven digits.
inline QString eanOf(int i) { return QStringLiteral("80%1").arg(i, 11, 10, QLatin1Char('0')); }

// The code that line r of a terminal file names: the articles of fillArticles(articles) spread over the
// file, every hundredth line a code that nobody has.
inline QString codeOfLine(int r, int articles) {
    return r % 100 == 99 ? QStringLiteral("8099999999999") : eanOf((r * 7919) % articles + 1);
}

// Articles 1..n ("ARTICOLO i", unit PZ, pack 6, price 1.25 + i % 100, VAT 22), each with its EAN, in one
// transaction.
inline bool fillArticles(QSqlDatabase db, int n) {
    return insertRows(
        db, n,
        {{QStringLiteral("INSERT INTO articolo (codart, desart, umart, imbart, przart, ivart, tipart, tipges) VALUES (?,?,?,?,?,?,?,?)"),
          [](QSqlQuery& a, int i) {
              a.addBindValue(i);
              a.addBindValue(QStringLiteral("ARTICOLO %1").arg(i));
              a.addBindValue(QStringLiteral("PZ"));
              a.addBindValue(6);
              a.addBindValue(1.25 + i % 100);
              a.addBindValue(22);
              a.addBindValue(QStringLiteral("1"));
              a.addBindValue(QStringLiteral("M"));
          }},
         {QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?,?)"),
          [](QSqlQuery& e, int i) {
              e.addBindValue(eanOf(i));
              e.addBindValue(i);
          }}});
}

inline double elapsedMs(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The time of one run of work, in ms.
inline double timeMs(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return elapsedMs(t);
}

// The best time of a few runs of work, in ms: on a busy machine the best run says most.
inline double bestOf(int runs, const std::function<void()>& work) {
    double best = 1e18;
    for (int r = 0; r < runs; ++r)
        best = std::min(best, timeMs(work));
    return best;
}

// "<what>: <n> ms", with as many decimals as asked.
inline void figure(const QString& what, double ms, int decimals = 0) {
    std::printf("%s: %.*f ms\n", qPrintable(what), decimals, ms);
}

// "<what> ratio: <x>": the time over its floor.
inline void ratio(const QString& what, double ms, double floor) {
    std::printf("%s ratio: %.2f\n", qPrintable(what), floor > 0 ? ms / floor : 0.0);
}

}  // namespace bench
