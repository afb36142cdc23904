// A 10,000-line terminal file against 100,000 articles becomes an order, beside the floor of reading the
// same file and inserting its lines with the raw sqlite3 C API.
#include "benchutil.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"
#include "terminals/profile.h"

#include <QCoreApplication>
#include <QFile>
#include <sqlite3.h>

namespace {

constexpr int kArticoli = 100000;
constexpr int kRighe = 10000;

QString eanDi(int i) { return QStringLiteral("80%1").arg(i, 11, 10, QLatin1Char('0')); }

bool riempio(QSqlDatabase db) {
    return bench::insertRows(
        db, kArticoli,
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
              e.addBindValue(eanDi(i));
              e.addBindValue(i);
          }}});
}

QByteArray fileTerminale() {
    QByteArray out;
    for (int r = 0; r < kRighe; ++r) {
        // Every hundredth line names a code nobody has.
        const int i = (r * 7919) % kArticoli + 1;
        const QString codice = r % 100 == 99 ? QStringLiteral("8099999999999") : eanDi(i);
        out += QStringLiteral("ARTICOLO %1 %2%3\r\n").arg(r).arg(codice).arg(r % 12 + 1, 6, 10, QLatin1Char('0')).toLatin1();
    }
    return out;
}

void scrivo(const QString& real, const QByteArray& dati) {
    QFile f(real);
    f.open(QIODevice::WriteOnly);
    f.write(dati);
}

// The floor: read the file, find each line's code and quantity, look both tables up and insert the
// line, with prepared statements in one transaction.
double floorSqlite(const QString& dbPath, const QString& filePath, int anno, int numero) {
    QElapsedTimer t;
    t.start();
    QFile f(filePath);
    f.open(QIODevice::ReadOnly);
    const QList<QByteArray> righe = f.readAll().split('\n');
    sqlite3* h = nullptr;
    sqlite3_open(dbPath.toUtf8().constData(), &h);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(h, "INSERT INTO testa (Anno, Numero, fl3ts) VALUES (0, 0, 'I')", nullptr, nullptr, nullptr);
    sqlite3_stmt *ean = nullptr, *art = nullptr, *ins = nullptr;
    sqlite3_prepare_v2(h, "SELECT codare FROM codean WHERE eanare = ?", -1, &ean, nullptr);
    sqlite3_prepare_v2(h, "SELECT desart, umart, imbart, przart, ivart FROM articolo WHERE codart = ?", -1, &art, nullptr);
    sqlite3_prepare_v2(h,
                       "INSERT INTO movimenti (bannoc, bnumer, bns, articoli, eanrig, descrizione, unitam, imballo, quantita, colli, "
                       "prezzo, iva, totrig) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &ins, nullptr);
    int bns = 0;
    for (const QByteArray& riga : righe) {
        int cifre = 0, p = -1;
        for (int i = 0; i < riga.size(); ++i) {
            cifre = (riga[i] >= '0' && riga[i] <= '9') ? cifre + 1 : 0;
            if (cifre == 8) {
                p = i - 7;
                break;
            }
        }
        if (p < 0)
            continue;
        const QByteArray codice = riga.mid(p, 13);
        const double q = riga.mid(p + 13, 6).toDouble();
        sqlite3_bind_text(ean, 1, codice.constData(), int(codice.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(ean) == SQLITE_ROW) {
            const sqlite3_int64 codart = sqlite3_column_int64(ean, 0);
            sqlite3_bind_int64(art, 1, codart);
            if (sqlite3_step(art) == SQLITE_ROW) {
                const double imb = sqlite3_column_double(art, 2), prz = sqlite3_column_double(art, 3);
                sqlite3_bind_int(ins, 1, anno);
                sqlite3_bind_int(ins, 2, numero);
                sqlite3_bind_int(ins, 3, ++bns);
                sqlite3_bind_int64(ins, 4, codart);
                sqlite3_bind_text(ins, 5, codice.constData(), int(codice.size()), SQLITE_TRANSIENT);
                sqlite3_bind_value(ins, 6, sqlite3_column_value(art, 0));
                sqlite3_bind_value(ins, 7, sqlite3_column_value(art, 1));
                sqlite3_bind_double(ins, 8, imb);
                sqlite3_bind_double(ins, 9, q);
                sqlite3_bind_double(ins, 10, imb * q);
                sqlite3_bind_double(ins, 11, prz);
                sqlite3_bind_int(ins, 12, sqlite3_column_int(art, 4));
                sqlite3_bind_double(ins, 13, imb * q * prz);
                sqlite3_step(ins);
                sqlite3_reset(ins);
            }
            sqlite3_reset(art);
        }
        sqlite3_reset(ean);
    }
    sqlite3_finalize(ean);
    sqlite3_finalize(art);
    sqlite3_finalize(ins);
    // The floor leaves the database as it found it, so both runs meet the same tables.
    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    return bench::elapsedMs(t);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::Root root;
    auto& m = M();
    m.percorso_dao = m.percorso_dati;
    m.cod_cliente = 1;
    m.desc_cliente = QStringLiteral("BOTTEGA");
    m.cod_listino = QStringLiteral("01");
    QSqlDatabase db = root.database();
    if (!db.isOpen() || !riempio(db))
        return 1;
    const QString logico = QStringLiteral("c:\\sorvel\\ordine.txt");
    const QByteArray dati = fileTerminale();
    const QString reale = drive::realPath(logico);
    const QString dbReale = QString::fromUtf8(root.databaseFile());
    const int anno = QDate::currentDate().year();

    double migliore = 1e9, floorMigliore = 1e9;
    for (int giro = 0; giro < 5; ++giro) {
        scrivo(reale, dati);
        floorMigliore = std::min(floorMigliore, floorSqlite(dbReale, reale, anno, 999999));

        terminali::Richiesta r;
        r.anno = anno;
        r.data = QDate::currentDate();
        r.file = logico;
        terminali::Esito e;
        const double ms = bench::timeMs([&] { e = terminali::creaOrdine(terminali::pdtxxx(), r); });
        if (!e.ok() || e.report.rowsWritten != kRighe - kRighe / 100) {
            std::fprintf(stderr, "import failed: %s (%d rows)\n", qPrintable(e.report.error), e.report.rowsWritten);
            return 1;
        }
        migliore = std::min(migliore, ms);
    }
    bench::figure("terminal import (10,000 lines, 100,000 articles)", migliore);
    bench::figure("raw sqlite3 floor", floorMigliore);
    bench::ratio("terminal import", migliore, floorMigliore);
    return 0;
}
