// Times the order document's bulk line writes (a 10,000-line terminal import) against plain sqlite3
// inserts of the same rows, and the print of a 1,000-line order to PDF.
#include "benchutil.h"
#include "orders/orderdocument.h"
#include "orders/orderprint.h"
#include "platform/printer.h"

#include <QGuiApplication>
#include <sqlite3.h>

namespace {

orders::OrderLine sampleLine(int i) {
    orders::OrderLine l;
    l.articoli = 100000 + i;
    l.eanrig = QStringLiteral("80%1").arg(i, 11, 10, QLatin1Char('0'));
    l.descrizione = QStringLiteral("ARTICOLO DI PROVA NUMERO %1").arg(i).leftJustified(35);
    l.unitam = QStringLiteral("CT");
    l.imballo = 6;
    l.quantita = 1 + i % 5;
    l.colli = 6.0 * (1 + i % 5);
    l.prezzo = 1.25 + i % 17;
    l.iva = 22;
    l.totrig = (1.25 + i % 17) * 6.0 * (1 + i % 5);
    l.bflag1 = 1;
    return l;
}

// The same rows through the engine alone: one prepared insert, one transaction.
double rawInserts(const QString& file, int rows) {
    sqlite3* h = nullptr;
    sqlite3_open(file.toUtf8().constData(), &h);
    QElapsedTimer t;
    t.start();
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO movimenti (bannoc, bnumer, bns, bdator, articoli, eanrig, descrizione, unitam, imballo, "
                       "quantita, colli, prezzo, iva, totrig, desgru, note, des50, bflag1, bflag3) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    for (int i = 1; i <= rows; ++i) {
        const QByteArray ean = QStringLiteral("80%1").arg(i, 11, 10, QLatin1Char('0')).toUtf8();
        const QByteArray des = QStringLiteral("ARTICOLO DI PROVA NUMERO %1").arg(i).leftJustified(35).toUtf8();
        sqlite3_bind_int(st, 1, 2030);
        sqlite3_bind_int(st, 2, 1);
        sqlite3_bind_int(st, 3, i);
        sqlite3_bind_text(st, 4, "2030-01-01", -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 5, 100000 + i);
        sqlite3_bind_text(st, 6, ean.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 7, des.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 8, "CT", -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 9, 6);
        sqlite3_bind_double(st, 10, 1 + i % 5);
        sqlite3_bind_double(st, 11, 6.0 * (1 + i % 5));
        sqlite3_bind_double(st, 12, 1.25 + i % 17);
        sqlite3_bind_int(st, 13, 22);
        sqlite3_bind_double(st, 14, (1.25 + i % 17) * 6.0 * (1 + i % 5));
        sqlite3_bind_null(st, 15);
        sqlite3_bind_null(st, 16);
        sqlite3_bind_null(st, 17);
        sqlite3_bind_int(st, 18, 1);
        sqlite3_bind_int(st, 19, 0);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = bench::elapsedMs(t);
    sqlite3_close(h);
    return ms;
}

int run(const bench::Root& root) {
    QSqlDatabase db = root.database();
    if (!db.isOpen())
        return 1;

    // 10,000 lines of one order, as a terminal import writes them inside its transaction.
    constexpr int kImport = 10000;
    const double docMs = bench::timeMs([&] {
        database::Transaction tx(db);
        const orders::OrderKey key = orders::createOrder(db, 2029, orders::OrderHeader{});
        orders::LineWriter w(db, key);
        for (int i = 1; i <= kImport; ++i)
            w.add(sampleLine(i));
        tx.commit();
    });

    QTemporaryDir rawDir;
    const QString rawFile = rawDir.filePath(QStringLiteral("raw.db"));
    {
        sqlite3* h = nullptr;
        sqlite3_open(rawFile.toUtf8().constData(), &h);
        for (const QString& s : db::schemaStatements())
            sqlite3_exec(h, s.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    const double rawMs = rawInserts(rawFile, kImport);
    bench::figure("order lines 10000 written", docMs);
    bench::figure("order lines 10000 raw sqlite3", rawMs);
    bench::ratio("order lines 10000 written", docMs, rawMs);

    // A 1,000-line order printed to a PDF file.
    {
        database::Transaction tx(db);
        const orders::OrderKey key{2030, 1};
        orders::LineWriter w(db, key);
        for (int i = 1; i <= 1000; ++i)
            w.add(sampleLine(i));
        database::exec(db, QStringLiteral("INSERT INTO variazioni (codart, perc) VALUES (100010, 5), (100020, 7)"));
        tx.commit();
    }
    orders::OrderPrintInfo info;
    info.key = {2030, 1};
    info.dataOr = QDate(2030, 1, 1);
    info.codCliente = 1;
    info.descCliente = QStringLiteral("Bottega");
    printer::Printer& p = printer::current();
    p.setOutputPath(root.filePath(QStringLiteral("ordine.pdf")));
    printer::EndResult r;
    const double printMs = bench::timeMs([&] { r = orders::printOrder(p, db, info); });
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(r.error));
        return 1;
    }
    bench::figure("order print 1000 lines to PDF", printMs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::headless();
    bench::Root root;
    QGuiApplication app(argc, argv);
    const int rc = run(root);
    database::closeAll();
    return rc;
}
