// A 50,000-line Telxon count file against 100,000 articles becomes Inventario rows through the count of
// Trxinvent, beside the floor of the same work with the raw sqlite3 C API on a connection already open:
// read the file, look each code up in codean and articolo, insert the row, in one transaction on datinv.db
// with dati.db attached, and commit. Both leave the same rows, checked by their count and a checksum.
#include "benchutil.h"
#include "inventory/conteggio.h"

#include <QCoreApplication>
#include <QFile>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

namespace {

// Every code in the count file is looked up among these many articles, which bench::fillArticles
// writes into dati.db.
constexpr int kArticoli = 100000;
constexpr int kRighe = 50000;

// Telxon records: code in 1-13, quantity in 14-17; every hundredth code is one nobody has.
QByteArray fileConteggio() {
    QByteArray out;
    // A line is the 13-column code followed by the quantity right-aligned in 4 columns and a CRLF:
    // for r = 0 the quantity is "   1", for r = 23 it is "  24", then the quantities cycle again.
    for (int r = 0; r < kRighe; ++r) {
        out += (bench::codeOfLine(r, kArticoli) + QStringLiteral("%1").arg(r % 24 + 1, 4)).toLatin1() + "\r\n";
    }
    return out;
}

void scrivo(const QString& real, const QByteArray& dati) {
    QFile f(real);
    f.open(QIODevice::WriteOnly);
    f.write(dati);
}

// The floor: the same rows with prepared statements in one transaction, committed.
double floorSqlite(const QByteArray& inventario, const QByteArray& articoli, const QString& filePath) {
    QElapsedTimer t;
    t.start();
    QFile f(filePath);
    f.open(QIODevice::ReadOnly);
    const QByteArray dati = f.readAll();
    sqlite3* h = bench::warm(inventario);
    sqlite3_stmt* attach = nullptr;
    // SQLite looks unqualified table names up in every attached database, so attaching dati.db
    // lets the lookups below name codean and articolo without a prefix.
    sqlite3_prepare_v2(h, "ATTACH DATABASE ? AS articoli", -1, &attach, nullptr);
    sqlite3_bind_text(attach, 1, articoli.constData(), int(articoli.size()), SQLITE_TRANSIENT);
    sqlite3_step(attach);
    sqlite3_finalize(attach);
    // All 50,000 inserts go into one transaction and are committed once at the end.
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *ean = nullptr, *art = nullptr, *ins = nullptr;
    // When a code or an article occurs more than once, ORDER BY rowid LIMIT 1 takes the first row
    // written.
    sqlite3_prepare_v2(h, "SELECT codare FROM codean WHERE eanare = ? ORDER BY rowid LIMIT 1", -1, &ean, nullptr);
    sqlite3_prepare_v2(h, "SELECT desart, przart, ivart, umart FROM articolo WHERE codart = ? ORDER BY rowid LIMIT 1", -1, &art, nullptr);
    sqlite3_prepare_v2(h,
                       "INSERT INTO Inventario (anno, mese, articolo, ean, imballo, prezzo, quantita, Colli, descrizione, iva, unitam, "
                       "totrig) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &ins, nullptr);
    static const char kNonTrovato[] = "AAA Articolo non Trovato !!!! ";
    const char* p = dati.constData();
    const char* fine = p + dati.size();
    while (p < fine) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(fine - p)));
        const char* fineRiga = eol ? eol : fine;
        const char* riga = p;
        p = eol ? eol + 1 : fine;
        qsizetype n = fineRiga - riga;
        if (n > 0 && riga[n - 1] == '\r')
            --n;
        // An empty piece with no newline after it (a lone "\r" at the end of the file) ends the
        // loop. An empty line that ends in a newline still gives a row, with a blank code.
        if (n == 0 && !eol)
            break;
        // The record is 17 columns wide: it is filled with blanks, and any longer line is cut.
        char rec[17];
        std::memset(rec, ' ', sizeof rec);
        std::memcpy(rec, riga, size_t(std::min<qsizetype>(n, 17)));
        // Columns 14-17 are copied without their blanks, so "  12" becomes "12" and parses to
        // 12.0. The buffer has room for the four digits and the terminating zero, and an all-blank
        // field parses to 0.
        char campo[5] = {};
        int k = 0;
        for (int c = 13; c < 17; ++c)
            if (rec[c] != ' ')
                campo[k++] = rec[c];
        const double quantita = std::strtod(campo, nullptr);

        // These are the values of a code that no one has: the 30-character "not found"
        // description, unit "00", and zero for the price, VAT, packs and total.
        double prezzo = 0, colli = 0, totrig = 0;
        int iva = 0;
        char descrizione[30], unitam[2] = {'0', '0'};
        std::memcpy(descrizione, kNonTrovato, 30);
        // The code is bound as its 13 columns, blanks included. SQLITE_STATIC is enough because
        // rec still exists when the statement is stepped.
        sqlite3_bind_text(ean, 1, rec, 13, SQLITE_STATIC);
        if (sqlite3_step(ean) == SQLITE_ROW) {
            sqlite3_bind_int64(art, 1, sqlite3_column_int64(ean, 0));
            if (sqlite3_step(art) == SQLITE_ROW) {
                const auto* d = reinterpret_cast<const char*>(sqlite3_column_text(art, 0));
                const int ld = std::min(sqlite3_column_bytes(art, 0), 30);
                // The description is filled with blanks to 30 columns and cut if it is longer; the
                // unit below is handled the same way at 2 columns.
                std::memset(descrizione, ' ', 30);
                std::memcpy(descrizione, d, size_t(ld));
                prezzo = sqlite3_column_double(art, 1);
                iva = sqlite3_column_int(art, 2);
                const auto* u = reinterpret_cast<const char*>(sqlite3_column_text(art, 3));
                const int lu = std::min(sqlite3_column_bytes(art, 3), 2);
                unitam[0] = unitam[1] = ' ';
                std::memcpy(unitam, u, size_t(lu));
                colli = quantita;
                // The line total is rounded to four decimals: 3 × 1.23456 = 3.70368, times 10000
                // is 37036.8, rounded 37037, which gives 3.7037.
                totrig = std::round(quantita * prezzo * 10000) / 10000;
            }
            // Each statement is reset after use so it can be bound and stepped again for the next
            // line.
            sqlite3_reset(art);
        }
        sqlite3_reset(ean);
        // The year 2026 and month 3 are the same as the ones the import is called with below.
        sqlite3_bind_int(ins, 1, 2026);
        sqlite3_bind_int(ins, 2, 3);
        sqlite3_bind_int(ins, 3, 0);
        sqlite3_bind_text(ins, 4, rec, 13, SQLITE_STATIC);
        sqlite3_bind_int(ins, 5, 1);
        sqlite3_bind_double(ins, 6, prezzo);
        sqlite3_bind_double(ins, 7, quantita);
        sqlite3_bind_double(ins, 8, colli);
        sqlite3_bind_text(ins, 9, descrizione, 30, SQLITE_STATIC);
        sqlite3_bind_int(ins, 10, iva);
        sqlite3_bind_text(ins, 11, unitam, 2, SQLITE_STATIC);
        sqlite3_bind_double(ins, 12, totrig);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ean);
    sqlite3_finalize(art);
    sqlite3_finalize(ins);
    // The detach comes after the commit, which leaves the connection as it was for the next run.
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(h, "DETACH DATABASE articoli", nullptr, nullptr, nullptr);
    return bench::elapsedMs(t);
}

// The rows of Inventario, counted and folded into a checksum of every field, then removed for the next run.
bench::Rows svuoto(const QByteArray& inventario) {
    // The ns column is read as well, which the floor never sets. Emptying the table afterwards
    // lets each run start from an empty Inventario.
    sqlite3* h = bench::warm(inventario);
    const bench::Rows r = bench::rowsOf(h,
                                        "SELECT anno, mese, articolo, ean, imballo, prezzo, quantita, Colli, descrizione, iva, unitam, "
                                        "totrig, ns FROM Inventario ORDER BY rowid");
    bench::exec(h, "DELETE FROM Inventario");
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    bench::headless();
    QApplication app(argc, argv);
    // The import runs with its progress on a window's bar, as the user sees it.
    bench::ShownProgress shown;
    bench::Root root;
    auto& m = M();
    m.percorso_dao = m.percorso_dati;
    m.percorso_datinv = QStringLiteral("C:\\sorvel\\datinv.db");
    QSqlDatabase db = root.database();
    if (!db.isOpen() || !bench::fillArticles(db, kArticoli))
        return 1;
    QString errore;
    // The inventory database is created if it does not exist yet, so that both sides find the
    // Inventario table.
    if (!db::openOrCreate(m.percorso_datinv, db::File::Inventario, &errore).isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(errore));
        return 1;
    }
    // The import is given the logical path and maps it itself, while the floor reads the real file
    // that drive::realPath resolves it to.
    const QString logico = QStringLiteral("c:\\sorvel\\00809.DAT");
    const QString reale = drive::realPath(logico);
    scrivo(reale, fileConteggio());
    const QByteArray inventario = drive::realPath(m.percorso_datinv).toUtf8();

    double migliore = 1e9, floorMigliore = 1e9, memoria = 0;
    // In each round the floor runs first, and its rows become the expectation that the program's
    // rows must match; the best time of each side is kept.
    for (int giro = 0; giro < 5; ++giro) {
        floorMigliore = std::min(floorMigliore, floorSqlite(inventario, root.databaseFile(), reale));
        const bench::Rows attese = svuoto(inventario);

        // The peak memory is reset just before the import, so it measures the program's run and
        // not the floor's.
        bench::resetPeak();
        terminali::Esito e;
        const double ms = bench::timeMs([&] { e = inventario::importa(inventario::telxon(), logico, 2026, 3, shown.callback()); });
        memoria = std::max(memoria, bench::peakMb());
        const bench::Rows fatte = svuoto(inventario);
        // Every line must give a row, unknown codes included, so rowsWritten has to equal kRighe.
        if (!e.ok() || e.report.rowsWritten != kRighe || !bench::sameRows(QStringLiteral("inventory import"), fatte, attese)) {
            std::fprintf(stderr, "import failed: %s (%d rows)\n", qPrintable(e.report.error), e.report.rowsWritten);
            return 1;
        }
        migliore = std::min(migliore, ms);
    }
    bench::beside(QStringLiteral("inventory import (50,000 lines, 100,000 articles)"), migliore, floorMigliore);
    bench::memory(QStringLiteral("inventory import"), memoria);
    return 0;
}
