// A 50,000-row supplier workbook replaces an article master of 50,000 articles, beside the floor of
// reading the same workbook with libzip and pugixml and writing the same rows with the raw sqlite3 C API
// (prepared statements, one transaction, the tables emptied first, a commit). The two are compared by the
// rows they leave in articolo, codean and gruppi: a count and a checksum of every value of every row.
#include "benchutil.h"
#include "rawsheet.h"
#include "platform/workbook.h"
#include "spreadsheets/listinofornitore.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kRighe = 50000;
constexpr int kGruppi = 200;

long picco() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The supplier's workbook: EAN text after an apostrophe, description, unit, VAT, pack, price in cents,
// code, group. Written in a child process, so the workbook built in memory does not count in the import's
// memory.
bool scrivoCartella(const QString& path) {
    const pid_t figlio = fork();
    if (figlio == 0) {
        auto book = workbook::Workbook::create(QStringLiteral("foglio1"));
        workbook::Sheet* s = book->sheet(0);
        for (int r = 1; r <= kRighe; ++r) {
            s->setValue(r, 1, QStringLiteral("'80%1").arg(r, 11, 10, QLatin1Char('0')));
            s->setValue(r, 2, QStringLiteral("ARTICOLO DEL FORNITORE NUMERO %1").arg(r));
            s->setValue(r, 3, r % 5 ? QStringLiteral("PZ") : QStringLiteral("CT"));
            s->setValue(r, 4, r % 3 ? 22 : 10);
            s->setValue(r, 5, 1 + r % 24);
            s->setValue(r, 6, 100 + (r * 37) % 90000);
            s->setValue(r, 7, 100000 + r);
            s->setValue(r, 8, QStringLiteral("GRUPPO %1").arg(r % kGruppi));
        }
        _exit(book->saveAs(path, workbook::Workbook::Format::Xlsx).isEmpty() ? 0 : 1);
    }
    int stato = 0;
    return figlio > 0 && waitpid(figlio, &stato, 0) == figlio && WIFEXITED(stato) && WEXITSTATUS(stato) == 0;
}

// The master as it stood before: 50,000 other articles with their EANs and groups.
bool riempio(QSqlDatabase db) {
    return bench::insertRows(
        db, kRighe,
        {{QStringLiteral("INSERT INTO articolo (codart, desart, umart, imbart, przart, ivart, ea1art, desgru, tipges) VALUES (?,?,?,?,?,?,?,?,'M')"),
          [](QSqlQuery& a, int i) {
              a.addBindValue(i);
              a.addBindValue(QStringLiteral("VECCHIO %1").arg(i));
              a.addBindValue(QStringLiteral("PZ"));
              a.addBindValue(6);
              a.addBindValue(1.5);
              a.addBindValue(22);
              a.addBindValue(QStringLiteral("79%1").arg(i, 11, 10, QLatin1Char('0')));
              a.addBindValue(QStringLiteral("VECCHIO"));
          }},
         {QStringLiteral("INSERT INTO codean (eanare, codare) VALUES (?,?)"),
          [](QSqlQuery& e, int i) {
              e.addBindValue(QStringLiteral("79%1").arg(i, 11, 10, QLatin1Char('0')));
              e.addBindValue(i);
          }}});
}

// ---- the floor -----------------------------------------------------------------------------------

struct Riga {
    long long codice = 0;
    std::string ean, descrizione, unita, gruppo;
    int iva = 0;
    double imballo = 0, prezzo = 0;
};

// Reads the rows of sheet "foglio1" and writes them as the import does: the EAN after the apostrophe,
// zero-filled to 13 digits; the VAT "10" when 0; prices with two implied decimals; the groups numbered as
// they first appear; each EAN once.
bool pavimento(const QString& cartella, sqlite3* h) {
    bench::RawSheet foglio;
    if (!foglio.open(cartella, "foglio1"))
        return false;

    std::vector<Riga> righe;
    righe.reserve(kRighe);
    for (pugi::xml_node row : foglio.rows()) {
        std::string celle[9];
        for (pugi::xml_node c : row.children("c")) {
            const int col = bench::RawSheet::column(c);
            if (col >= 1 && col <= 8)
                celle[col] = foglio.text(c);
        }
        const size_t apostrofo = celle[1].find('\'');
        if (apostrofo == std::string::npos)
            continue;
        Riga r;
        r.ean = celle[1].substr(apostrofo + 1);
        r.ean = std::string(r.ean.size() < 13 ? 13 - r.ean.size() : 0, '0') + r.ean;
        r.ean.resize(13);
        r.descrizione = celle[2].substr(0, 50);
        r.unita = celle[3].substr(0, 2);
        r.iva = int(std::lround(std::atof(celle[4].c_str())));
        if (r.iva == 0)
            r.iva = 10;
        r.imballo = std::atof(celle[5].c_str());
        r.prezzo = std::atof(celle[6].c_str()) / 100.0;
        r.codice = std::atoll(celle[7].c_str());
        r.gruppo = celle[8].substr(0, 20);
        righe.push_back(std::move(r));
    }

    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(h, "DELETE FROM articolo; DELETE FROM codean; DELETE FROM gruppi", nullptr, nullptr, nullptr);
    sqlite3_stmt *art = nullptr, *ean = nullptr, *gru = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO articolo (codart, ea1art, ivart, imbart, desart, przart, desgru, tipges, tipart, Colli, umart, "
                       "codrep, przoff, data1, data2, przpub) VALUES (?, ?, ?, ?, ?, ?, ?, 'M', NULL, NULL, ?, ?, 0, NULL, NULL, 0)",
                       -1, &art, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO codean (eanare, codare) VALUES (?, ?)", -1, &ean, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO gruppi (codice, descrizione) VALUES (?, ?)", -1, &gru, nullptr);
    std::unordered_map<std::string, int> gruppi;
    bool ok = true;
    for (const Riga& r : righe) {
        int codrep = 0;
        const auto g = gruppi.find(r.gruppo);
        if (g == gruppi.end()) {
            codrep = int(gruppi.size()) + 1;
            gruppi.emplace(r.gruppo, codrep);
            sqlite3_bind_int(gru, 1, codrep);
            sqlite3_bind_text(gru, 2, r.gruppo.c_str(), int(r.gruppo.size()), SQLITE_STATIC);
            ok = ok && sqlite3_step(gru) == SQLITE_DONE;
            sqlite3_reset(gru);
        } else {
            codrep = g->second;
        }
        sqlite3_bind_int64(art, 1, r.codice);
        sqlite3_bind_text(art, 2, r.ean.c_str(), 13, SQLITE_STATIC);
        sqlite3_bind_int(art, 3, r.iva);
        sqlite3_bind_double(art, 4, r.imballo);
        sqlite3_bind_text(art, 5, r.descrizione.c_str(), int(r.descrizione.size()), SQLITE_STATIC);
        sqlite3_bind_double(art, 6, r.prezzo);
        sqlite3_bind_text(art, 7, r.gruppo.c_str(), int(r.gruppo.size()), SQLITE_STATIC);
        sqlite3_bind_text(art, 8, r.unita.c_str(), int(r.unita.size()), SQLITE_STATIC);
        sqlite3_bind_int(art, 9, codrep);
        ok = ok && sqlite3_step(art) == SQLITE_DONE;
        sqlite3_reset(art);
        sqlite3_bind_text(ean, 1, r.ean.c_str(), 13, SQLITE_STATIC);
        sqlite3_bind_int64(ean, 2, r.codice);
        ok = ok && sqlite3_step(ean) == SQLITE_DONE;
        sqlite3_reset(ean);
    }
    sqlite3_finalize(art);
    sqlite3_finalize(ean);
    sqlite3_finalize(gru);
    ok = ok && sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    return ok;
}

// Every value of every row of the three tables the import writes, in key order.
struct Tabelle {
    bench::Rows articoli, ean, gruppi;
};

Tabelle tabelle(sqlite3* h) {
    return {bench::rowsOf(h, "SELECT * FROM articolo ORDER BY codart"), bench::rowsOf(h, "SELECT * FROM codean ORDER BY eanare, codare"),
            bench::rowsOf(h, "SELECT * FROM gruppi ORDER BY codice")};
}

bool stesse(const Tabelle& fatte, const Tabelle& attese) {
    return bench::sameRows(QStringLiteral("articolo"), fatte.articoli, attese.articoli) &&
           bench::sameRows(QStringLiteral("codean"), fatte.ean, attese.ean) &&
           bench::sameRows(QStringLiteral("gruppi"), fatte.gruppi, attese.gruppi);
}

}  // namespace

int main(int argc, char** argv) {
    bench::headless();
    QApplication app(argc, argv);
    // The import runs with its progress on a window's bar, as the user sees it.
    bench::ShownProgress shown;
    bench::Root root;
    const QString logico = QStringLiteral("C:\\sorvel\\fornitore.xlsx");
    const QString reale = drive::realPath(logico);
    if (!scrivoCartella(reale)) {
        std::fprintf(stderr, "cannot write the workbook\n");
        return 1;
    }
    QSqlDatabase db = root.database();
    if (!db.isOpen() || !riempio(db))
        return 1;

    fogli::ImpostazioniListino imp;
    imp.file = logico;
    imp.ultimaRiga = kRighe;
    for (int f = 0; f < fogli::kCampiLetti; ++f)
        imp.colonne[size_t(f)] = f;
    imp.decimali = 2;

    sqlite3* h = nullptr;
    sqlite3_open(root.databaseFile().constData(), &h);
    sqlite3_busy_timeout(h, 5000);

    std::fprintf(stderr, "(peak before the import: %ld MB)\n", picco() / 1024);
    double migliore = 1e18, floorMigliore = 1e18;
    Tabelle fatte;
    for (int giro = 0; giro < 3; ++giro) {
        fogli::EsitoListino e;
        migliore = std::min(migliore, bench::timeMs([&] { e = fogli::importoListino(db, imp, shown.callback()); }));
        if (e.report.failed() || e.articoli != kRighe) {
            std::fprintf(stderr, "import failed: %s (%d articles)\n", qPrintable(e.report.error), e.articoli);
            return 1;
        }
        fatte = tabelle(h);
        // The process's peak: the database filled before, and the import (the workbook was written by a child).
        if (giro == 0)
            bench::memory(QStringLiteral("supplier import"), double(picco()) / 1024.0);
        bool ok = false;
        floorMigliore = std::min(floorMigliore, bench::timeMs([&] { ok = pavimento(reale, h); }));
        if (!ok) {
            std::fprintf(stderr, "floor failed: %s\n", sqlite3_errmsg(h));
            return 1;
        }
        if (!stesse(fatte, tabelle(h)))
            return 1;
    }
    sqlite3_close(h);
    bench::beside(QStringLiteral("supplier import, %1 rows").arg(bench::thousands(kRighe)), migliore, floorMigliore);
    std::fprintf(stderr, "(articolo %s; codean %s; gruppi %s)\n", qPrintable(fatte.articoli.text()), qPrintable(fatte.ean.text()),
                 qPrintable(fatte.gruppi.text()));
    return 0;
}
