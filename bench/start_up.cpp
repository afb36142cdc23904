// Times the start-up's database work (open, version check and migrations, upgrade statements, outlet
// settings) on a first-version file of 100,000 articles and EAN codes, first and second start, beside the
// raw sqlite3 open and schema read of the same file.
#include "app/modulo1.h"
#include "app/startup.h"
#include "db/schema.h"
#include "platform/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sqlite3.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("SORVEL_ROOT", dir.path().toUtf8());
    auto& m = M();
    m.unita_disco = QStringLiteral("c:");
    m.cartella_dati = QStringLiteral("\\sorvel\\");
    startup::costruiscoPercorsi();
    QDir().mkpath(dir.path() + QStringLiteral("/c/sorvel"));
    {
        QString err;
        QSqlDatabase db = db::openOrCreate(m.percorso_dati, &err);
        if (!db.isOpen()) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            return 1;
        }
        database::Statement art(db, QStringLiteral("INSERT INTO articolo (codart, desart, przart, ea1art) VALUES (?, ?, ?, ?)"));
        database::Statement ean(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?, ?)"));
        database::Transaction tx(db);
        for (int i = 0; i < 100000; ++i) {
            const QString e = QStringLiteral("800%1").arg(i, 10, 10, QLatin1Char('0'));
            art.exec({100000000 + i, QStringLiteral("ARTICOLO NUMERO %1").arg(i), 1.5 + i % 100, e});
            ean.exec({e, 100000000 + i});
        }
        database::exec(db, QStringLiteral("INSERT INTO clienti (codcliente, dsccliente) VALUES (1, 'Negozio')"));
        tx.commit();
        // Back to what the first program left: the later tables, view and indexes go.
        for (const char* s : {"DROP VIEW doppio", "DROP TABLE locte", "DROP TABLE locmo", "DROP TABLE indice",
                              "DROP TABLE promozioni", "DROP TABLE listi01", "DROP INDEX IF EXISTS articolo_gruppi",
                              "DROP INDEX IF EXISTS articolo_przart", "PRAGMA user_version = 0"})
            database::exec(db, QString::fromLatin1(s));
    }
    database::closeAll();

    for (const char* which : {"first start, bringing a first-version file up to date", "second start"}) {
        QElapsedTimer t;
        t.start();
        QStringList avvisi;
        const QString errore = startup::preparoDatabase(&avvisi);
        startup::leggoCliente();
        const qint64 ms = t.elapsed();
        if (!errore.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(errore));
            return 1;
        }
        database::closeAll();
        std::printf("start-up database work on 100,000 articles, %s: %lld ms\n", which, static_cast<long long>(ms));
    }

    QElapsedTimer t;
    t.start();
    sqlite3* h = nullptr;
    const QByteArray path = QFile::encodeName(dir.path() + QStringLiteral("/c/sorvel/dati.db"));
    sqlite3_open(path.constData(), &h);
    sqlite3_exec(h, "SELECT count(*) FROM sqlite_master; SELECT * FROM clienti WHERE codcliente = 1", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    std::printf("start-up database work, raw sqlite3 open and schema read: %lld ms\n", static_cast<long long>(t.elapsed()));
    return 0;
}
