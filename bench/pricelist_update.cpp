// The whole price-list update on a full outlet: a 100,000-article price list applied to a database that
// holds the previous 100,000 articles, with 5,000 promotion lines. The floor is the same file parsed
// and its article and EAN rows inserted with the raw sqlite3 C API (prepared statements, one
// transaction) into the same schema.
#include "app/modulo1.h"
#include "db/schema.h"
#include "downloads/listino.h"
#include "platform/database.h"
#include "platform/drive.h"
#include "promotions/promozioni.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The number of articles; a first argument gives another (to see that memory does not follow it).
int kArticoli = 100000;
constexpr int kPromo = 5000;


// Processor time of this process, in ms: on a busy machine it says more than the clock.
qint64 cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

QByteArray fixed(const QByteArray& v, int width) { return v.leftJustified(width, ' ', true); }

QByteArray numero(qint64 v, int width) { return QByteArray::number(v).rightJustified(width, '0', true); }

// Line i of the new price list: articles 1001..101000 (the first thousand were withdrawn, the last
// thousand are new), every tenth re-priced.
QByteArray rigaListino(int i) {
    const int code = 1000 + i;
    const int price = 10000 + (code % 5000) * 10 + (code % 10 == 0 ? 7 : 0);
    QByteArray l;
    l.reserve(204);
    l += numero(code, 9);
    l += fixed("ARTICOLO " + QByteArray::number(code), 30);
    l += "PZ";
    l += numero(6 + code % 18, 3);
    l += code % 3 ? "22" : "10";
    l += numero(price, 7);
    l += "80" + numero(code, 11);
    l += fixed("GRUPPO " + QByteArray::number(code % 40), 20);
    l += fixed("SOTTOGRUPPO", 20);
    l += fixed("", 41);
    l += "012034";
    l += "01/12/2026";
    l += "31/12/2026";
    l += fixed("", 8);
    l += QByteArray::number(1 + code % 3);
    l += fixed("", 20);
    l += "\r\n";
    return l;
}

QByteArray rigaPromo(int i) {
    const int code = 1000 + (i * 19) % kArticoli + 1;
    QByteArray l(318, ' ');
    const auto put = [&](int start, const QByteArray& v) { l.replace(start - 1, v.size(), v); };
    put(1, "2026");
    put(6, numero(30 + i / 100, 5));
    put(12, "01/12/26");
    put(21, numero(code, 9));
    put(31, "80" + numero(i % 7 == 0 ? 900000 + i : code, 11));
    put(45, fixed("PROMO " + QByteArray::number(code), 30));
    put(76, "0012");
    put(81, "PZ");
    put(84, "22");
    put(102, numero(9000 + i, 9));
    put(114, "05/12/26");
    put(125, "20/12/26");
    put(134, "L");
    put(136, numero(15000 + i, 9));
    put(152, fixed("VOLANTINO", 50));
    return l + "\r\n";
}

bool writeFile(const QString& path, const std::function<QByteArray(int)>& line, int n) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (int i = 1; i <= n; ++i)
        f.write(line(i));
    return true;
}

bool exec(sqlite3* h, const char* sql) { return sqlite3_exec(h, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The previous articles (1..100000) as the last update left them, the articles of that update's
// promotions with their offers, their EAN codes and a listini row.
bool seed(const QString& dbPath) {
    sqlite3* h = nullptr;
    if (sqlite3_open(QFile::encodeName(dbPath).constData(), &h) != SQLITE_OK)
        return false;
    exec(h, "BEGIN");
    sqlite3_stmt* a = nullptr;
    sqlite3_stmt* e = nullptr;
    sqlite3_prepare_v2(h,
        "INSERT INTO articolo (codart, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru, dessot, desfor, tipges,"
        " tipart, stato, marchio, codrep, przpub, Colli, fl1art, przoff, data1, data2)"
        " VALUES (?, ?, 'CT', ?, ?, ?, ?, 'Si', ?, '                    ', '                                   ', 'M',"
        " ?, '', '', 0, 0, NULL, ?, ?, ?, ?)", -1, &a, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO codean (eanare, codare, statoe) VALUES (?, ?, '')", -1, &e, nullptr);
    std::vector<bool> offerta(size_t(kArticoli) + 1001, false);
    for (int i = 1; i <= kPromo; ++i)
        offerta[size_t(1000 + (i * 19) % kArticoli + 1)] = true;
    for (int code = 1; code <= kArticoli; ++code) {
        const QByteArray desc = fixed("ARTICOLO " + QByteArray::number(code), 30);
        const QByteArray ean = "80" + numero(code, 11);
        const QByteArray gruppo = fixed("GRUPPO " + QByteArray::number(code % 40), 20);
        const QByteArray settore = QByteArray::number(1 + code % 3);
        const bool promo = offerta[size_t(code)];
        const QByteArray dal = promo ? "2026-11-05" : "1899-12-30";
        const QByteArray al = promo ? "2026-11-20" : "1899-12-30";
        sqlite3_bind_int(a, 1, code);
        sqlite3_bind_text(a, 2, desc.constData(), int(desc.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(a, 3, double(6 + code % 18));
        sqlite3_bind_int(a, 4, code % 3 ? 22 : 10);
        sqlite3_bind_double(a, 5, double(10000 + (code % 5000) * 10) / 10000.0);
        sqlite3_bind_text(a, 6, ean.constData(), int(ean.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(a, 7, gruppo.constData(), int(gruppo.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(a, 8, settore.constData(), int(settore.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(a, 9, promo ? 1 : 0);
        sqlite3_bind_double(a, 10, promo ? 0.9 : 0.0);
        sqlite3_bind_text(a, 11, dal.constData(), int(dal.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(a, 12, al.constData(), int(al.size()), SQLITE_TRANSIENT);
        sqlite3_step(a);
        sqlite3_reset(a);
        sqlite3_bind_text(e, 1, ean.constData(), int(ean.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(e, 2, code);
        sqlite3_step(e);
        sqlite3_reset(e);
    }
    sqlite3_finalize(a);
    sqlite3_finalize(e);
    exec(h, "INSERT INTO listini (codlis, dsclistino) VALUES ('01', 'LISTINO')");
    exec(h, "INSERT INTO clienti (codcliente, codfat) VALUES (1, '123')");
    const bool ok = exec(h, "COMMIT");
    sqlite3_close(h);
    return ok;
}

// The floor: the file read a line at a time, the fields cut at their columns, article and EAN rows
// inserted through prepared statements in one transaction.
qint64 floorMs(const QString& listPath, const QString& dbPath) {
    QElapsedTimer t;
    t.start();
    sqlite3* h = nullptr;
    sqlite3_open(QFile::encodeName(dbPath).constData(), &h);
    exec(h, "BEGIN");
    sqlite3_stmt* a = nullptr;
    sqlite3_stmt* e = nullptr;
    sqlite3_prepare_v2(h,
        "INSERT INTO articolo (codart, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru, tipges, tipart)"
        " VALUES (?, ?, 'CT', ?, ?, ?, ?, 'Si', ?, 'M', ?)", -1, &a, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO codean (eanare, statoe, codare) VALUES (?, '', ?)", -1, &e, nullptr);
    FILE* f = std::fopen(QFile::encodeName(listPath).constData(), "rb");
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strlen(line) < 190)
            continue;
        const auto num = [&](int start, int width) {
            char buf[16] = {};
            std::memcpy(buf, line + start - 1, size_t(width));
            return std::atoll(buf);
        };
        const long long code = num(1, 9);
        sqlite3_bind_int64(a, 1, code);
        sqlite3_bind_text(a, 2, line + 9, 30, SQLITE_TRANSIENT);
        sqlite3_bind_double(a, 3, double(num(42, 3)));
        sqlite3_bind_int(a, 4, int(num(45, 2)));
        sqlite3_bind_double(a, 5, double(num(47, 7)) / 10000.0);
        sqlite3_bind_text(a, 6, line + 53, 13, SQLITE_TRANSIENT);
        sqlite3_bind_text(a, 7, line + 66, 20, SQLITE_TRANSIENT);
        sqlite3_bind_text(a, 8, line + 181, 1, SQLITE_TRANSIENT);
        sqlite3_step(a);
        sqlite3_reset(a);
        sqlite3_bind_text(e, 1, line + 53, 13, SQLITE_TRANSIENT);
        sqlite3_bind_int64(e, 2, code);
        sqlite3_step(e);
        sqlite3_reset(e);
    }
    std::fclose(f);
    sqlite3_finalize(a);
    sqlite3_finalize(e);
    exec(h, "COMMIT");
    sqlite3_close(h);
    return t.elapsed();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::atoi(argv[1]) > 0)
        kArticoli = std::atoi(argv[1]);
    QTemporaryDir dir;
    qputenv("SORVEL_ROOT", dir.path().toLocal8Bit());
    Modulo1& m = M();
    m.unita_disco = QStringLiteral("c:");
    m.cartella_dati = QStringLiteral("\\sorvel\\");
    m.percorso_dati = QStringLiteral("c:\\sorvel\\dati.db");
    QDir().mkpath(drive::realPath(QStringLiteral("c:\\sorvel")));
    QDir().mkpath(drive::realPath(QStringLiteral("c:\\basi")));
    QString err;
    // Two starting points made once: the empty schema (for the floor) and the outlet holding the
    // previous price list (for the update). Each run works on a fresh copy.
    const QString vuoto = drive::realPath(QStringLiteral("c:\\basi\\vuoto.db"));
    const QString pieno = drive::realPath(QStringLiteral("c:\\basi\\pieno.db"));
    for (const QString& base : {vuoto, pieno}) {
        if (!db::openOrCreate(base, &err).isOpen()) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            return 1;
        }
        database::close(base);
    }
    const QString listPath = drive::realPath(QStringLiteral("c:\\sorvel\\lisrusel.txt"));
    if (!seed(pieno) || !writeFile(listPath, rigaListino, kArticoli) ||
        !writeFile(drive::realPath(QStringLiteral("c:\\sorvel\\promorusel.txt")), rigaPromo, kPromo) ||
        !writeFile(drive::realPath(QStringLiteral("c:\\sorvel\\abiprorusel.txt")),
                   [](int i) { return "2026" + numero(29 + i, 5) + "000123S\r\n"; }, 100)) {
        std::fprintf(stderr, "cannot prepare the files\n");
        return 1;
    }
    const QString dbPath = drive::realPath(m.percorso_dati);
    const auto fresh = [](const QString& from, const QString& to) {
        QFile::remove(to);
        QFile::remove(to + QStringLiteral("-journal"));
        return QFile::copy(from, to);
    };

    // On a shared machine a run can be slowed by others; the best of three says what the work costs.
    constexpr int kGiri = 3;
    qint64 floor = -1, floorCpu = -1, update = -1, updateCpu = -1;
    const long before = peakKb();
    listino::Result r;
    int promoLines = 0;
    for (int giro = 0; giro < kGiri; ++giro) {
        const QString floorDb = drive::realPath(QStringLiteral("c:\\basi\\floor.db"));
        if (!fresh(vuoto, floorDb))
            return 1;
        const qint64 c0 = cpuMs();
        const qint64 f = floorMs(listPath, floorDb);
        const qint64 fc = cpuMs() - c0;
        floor = floor < 0 ? f : qMin(floor, f);
        floorCpu = floorCpu < 0 ? fc : qMin(floorCpu, fc);

        database::close(m.percorso_dati);
        if (!fresh(pieno, dbPath))
            return 1;
        QSqlDatabase d = database::open(m.percorso_dati, &err);
        QElapsedTimer t;
        t.start();
        const qint64 cpu0 = cpuMs();
        listino::Options o;
        o.file = m.unita_disco + m.cartella_dati + QStringLiteral("lisrusel.txt");
        o.codListino = QStringLiteral("01");
        o.promozioni = [&](QSqlDatabase db, const progress::Callback& p, QString* e) {
            const promozioni::Result pr = promozioni::importa(db, m.unita_disco + m.cartella_dati, 0, QString(45, QLatin1Char(' ')), p);
            promoLines = pr.accettate;
            *e = pr.report.error;
            return !pr.report.failed();
        };
        r = listino::aggiorna(d, o, {});
        const qint64 u = t.elapsed();
        const qint64 uc = cpuMs() - cpu0;
        if (r.report.failed()) {
            std::fprintf(stderr, "update failed: %s\n", qPrintable(r.stato));
            return 1;
        }
        update = update < 0 ? u : qMin(update, u);
        updateCpu = updateCpu < 0 ? uc : qMin(updateCpu, uc);
    }
    std::printf("records %d, new %d, re-priced %d, withdrawn %d, promotion lines %d\n", r.record, r.nuovi, r.variati, r.eliminati,
                promoLines);
    std::printf("pricelist update: %lld ms\n", static_cast<long long>(update));
    std::printf("raw sqlite3 floor: %lld ms\n", static_cast<long long>(floor));
    std::printf("pricelist update ratio: %.2f\n", floor > 0 ? double(update) / double(floor) : 0.0);
    std::printf("pricelist update cpu: %lld ms\n", static_cast<long long>(updateCpu));
    std::printf("raw sqlite3 floor cpu: %lld ms\n", static_cast<long long>(floorCpu));
    std::printf("pricelist update cpu ratio: %.2f\n", floorCpu > 0 ? double(updateCpu) / double(floorCpu) : 0.0);
    // The file is read a batch at a time: the peak does not follow the number of articles.
    std::printf("peak memory before the updates: %ld KB\n", before);
    std::printf("peak memory after the updates: %ld KB\n", peakKb());
    return 0;
}
