// A 10,000-line terminal file against 100,000 articles becomes an order, beside the floor of reading the
// same file and inserting its lines with the raw sqlite3 C API.
#include "benchutil.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"
#include "terminals/profile.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdlib>
#include <functional>
#include <sqlite3.h>

namespace {

constexpr int kArticoli = 100000;
constexpr int kRighe = 10000;

QByteArray fileTerminale() {
    QByteArray out;
    for (int r = 0; r < kRighe; ++r) {
        const QString codice = bench::codeOfLine(r, kArticoli);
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

// ---- the record families of the other models ---------------------------------------------------

// A line's code and quantity as a family's record gives them: the code under the terminals' rules (an
// article code, or the key sought in codean), or none when the line holds no order record.
struct Lettura {
    bool record = false;
    QByteArray chiave;
    long long articolo = 0;
    double quantita = 0;
};

QByteArray campo(const QByteArray& riga, int larghezza) { return riga.left(larghezza).leftJustified(larghezza, ' '); }

// Blank stop, zero fill, leading zeros dropped; short codes and in-store codes carry an article code.
Lettura regoleTerminale(const QByteArray& codice, double quantita) {
    Lettura l{true, codice, 0, quantita};
    const int spazio = int(codice.indexOf(' '));
    if (spazio > 0)
        l.chiave = codice.left(spazio).rightJustified(13, '0');
    int i = 0;
    while (i < l.chiave.size() && !(l.chiave[i] >= '1' && l.chiave[i] <= '9'))
        ++i;
    const QByteArray corto = l.chiave.mid(i);
    if (!corto.isEmpty() && corto.size() < 8)
        l.articolo = std::strtoll(corto.constData(), nullptr, 10);
    else if (corto.size() == 8 && corto[0] == '2')
        l.articolo = corto.mid(1, 6).toLongLong();
    return l;
}

Lettura rigaHoneywell(const QByteArray& riga) {
    const QByteArray r = campo(riga, 40);
    return regoleTerminale(r.left(13), std::strtod(r.mid(17, 5).constData(), nullptr));
}

Lettura rigaDolphin(const QByteArray& riga) {
    if (!riga.startsWith('2'))
        return {};
    return regoleTerminale(campo(riga, 40).mid(1, 13), 1);
}

Lettura rigaFalcon(const QByteArray& riga) {
    const QByteArray r = campo(riga, 25);
    return regoleTerminale(r.left(13), std::strtod(r.mid(14, 8).constData(), nullptr));
}

// The code read as a number, written with 13 digits; quantities 0 hold no record.
Lettura rigaAllegro(const QByteArray& riga) {
    const double q = std::strtod(riga.mid(43, 6).constData(), nullptr);
    if (q == 0)
        return {};
    const QByteArray codice = riga.mid(23, 13).trimmed();
    return {true, codice.rightJustified(13, '0'), 0, q};
}

// 10,000 lines of a family: EANs of the articles, article codes of up to seven digits, in-store codes
// ("2", six digits, a check character), every hundredth code one nobody has; lines of their own where the
// family has them.
QByteArray fileFamiglia(const std::function<QByteArray(const QByteArray& codice, int quantita, int r)>& riga) {
    QByteArray out;
    for (int r = 0; r < kRighe; ++r) {
        const int i = (r * 7919) % kArticoli + 1;
        QByteArray codice;
        if (r % 100 == 99)
            codice = "8099999999999";
        else if (r % 3 == 1)
            codice = QByteArray::number(i);
        else if (r % 3 == 2 && i < 1000000)
            codice = "2" + QByteArray::number(i).rightJustified(6, '0') + "5";
        else
            codice = bench::eanOf(i).toLatin1();
        out += riga(codice, r % 12 + 1, r);
    }
    return out;
}

QByteArray fileHoneywell() {
    return fileFamiglia([](const QByteArray& c, int q, int) { return c.leftJustified(17, ' ') + QByteArray::number(q).rightJustified(5, '0') + "                  \r\n"; });
}

QByteArray fileDolphin() {
    // Every tenth line is a line of another type.
    return fileFamiglia([](const QByteArray& c, int, int r) { return (r % 10 == 9 ? "1" : "2") + c.leftJustified(39, ' ') + "\r\n"; });
}

QByteArray fileFalcon() {
    return fileFamiglia([](const QByteArray& c, int q, int) { return c.leftJustified(13, ' ') + " " + QByteArray::number(q).rightJustified(8, ' ') + "   \r\n"; });
}

QByteArray fileAllegro() {
    // The code of EANs only, where it stands in its columns; every tenth quantity 0; lines longer than 40.
    return fileFamiglia([](const QByteArray& c, int q, int r) {
        const QByteArray codice = c.size() == 13 ? c : bench::eanOf(r + 1).toLatin1();
        return QByteArray(23, '#') + codice + QByteArray(7, ' ') + QByteArray::number(r % 10 == 9 ? 0 : q).rightJustified(6, '0') + "   FINE RIGA\r\n";
    });
}

// The floor of a family: read the file, take each line's record, look the code up (an article code's
// first EAN, or the key's article), insert the line, in one transaction with a commit; then the file goes.
// Returns the time; the lines written and their checksum come back for the comparison.
double floorFamiglia(const QString& dbPath, const QString& filePath, int anno, int numero,
                     Lettura (*leggo)(const QByteArray&), int* righeScritte) {
    QElapsedTimer t;
    t.start();
    QFile f(filePath);
    f.open(QIODevice::ReadOnly);
    const QByteArray testo = f.readAll();
    f.close();
    sqlite3* h = nullptr;
    sqlite3_open(dbPath.toUtf8().constData(), &h);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* testa = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO testa (Anno, Numero, fl3ts) VALUES (?, ?, 'I')", -1, &testa, nullptr);
    sqlite3_bind_int(testa, 1, anno);
    sqlite3_bind_int(testa, 2, numero);
    sqlite3_step(testa);
    sqlite3_finalize(testa);
    sqlite3_stmt *ean = nullptr, *eanArt = nullptr, *art = nullptr, *ins = nullptr;
    sqlite3_prepare_v2(h, "SELECT codare FROM codean WHERE eanare = ?", -1, &ean, nullptr);
    sqlite3_prepare_v2(h, "SELECT eanare FROM codean WHERE codare = ?", -1, &eanArt, nullptr);
    sqlite3_prepare_v2(h, "SELECT desart, umart, imbart, przart, ivart FROM articolo WHERE codart = ?", -1, &art, nullptr);
    sqlite3_prepare_v2(h,
                       "INSERT INTO movimenti (bannoc, bnumer, bns, bdator, articoli, eanrig, descrizione, unitam, imballo, quantita, colli, "
                       "prezzo, iva, totrig) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &ins, nullptr);
    const QByteArray data = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    int bns = 0;
    qsizetype inizio = 0;
    while (inizio < testo.size()) {
        qsizetype fine = testo.indexOf('\n', inizio);
        if (fine < 0)
            fine = testo.size();
        QByteArray riga = testo.mid(inizio, fine - inizio);
        inizio = fine + 1;
        if (riga.endsWith('\r'))
            riga.chop(1);
        const Lettura l = leggo(riga);
        if (!l.record)
            continue;
        long long codart = l.articolo;
        QByteArray eanRiga(13, ' ');
        if (codart != 0) {
            sqlite3_bind_int64(eanArt, 1, codart);
            if (sqlite3_step(eanArt) == SQLITE_ROW)
                eanRiga = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(eanArt, 0)));
            sqlite3_reset(eanArt);
        } else {
            sqlite3_bind_text(ean, 1, l.chiave.constData(), int(l.chiave.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(ean) == SQLITE_ROW) {
                codart = sqlite3_column_int64(ean, 0);
                eanRiga = l.chiave;
            }
            sqlite3_reset(ean);
        }
        if (codart == 0)
            continue;
        sqlite3_bind_int64(art, 1, codart);
        if (sqlite3_step(art) == SQLITE_ROW) {
            const double imb = sqlite3_column_double(art, 2), prz = sqlite3_column_double(art, 3);
            sqlite3_bind_int(ins, 1, anno);
            sqlite3_bind_int(ins, 2, numero);
            sqlite3_bind_int(ins, 3, ++bns);
            sqlite3_bind_text(ins, 4, data.constData(), int(data.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(ins, 5, codart);
            sqlite3_bind_text(ins, 6, eanRiga.constData(), int(eanRiga.size()), SQLITE_TRANSIENT);
            sqlite3_bind_value(ins, 7, sqlite3_column_value(art, 0));
            sqlite3_bind_value(ins, 8, sqlite3_column_value(art, 1));
            sqlite3_bind_double(ins, 9, imb);
            sqlite3_bind_double(ins, 10, l.quantita);
            sqlite3_bind_double(ins, 11, imb * l.quantita);
            sqlite3_bind_double(ins, 12, prz);
            sqlite3_bind_int(ins, 13, sqlite3_column_int(art, 4));
            sqlite3_bind_double(ins, 14, imb * l.quantita * prz);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_reset(art);
    }
    sqlite3_finalize(ean);
    sqlite3_finalize(eanArt);
    sqlite3_finalize(art);
    sqlite3_finalize(ins);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    QFile::remove(filePath);
    *righeScritte = bns;
    return bench::elapsedMs(t);
}

// The lines of an order, and a checksum of their articles, EANs, quantities and totals.
QString somma(QSqlDatabase db, int anno, int numero) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*), SUM(articoli), SUM(quantita), ROUND(SUM(totrig), 4), SUM(CAST(eanrig AS INTEGER) % 1000) "
                             "FROM movimenti WHERE bannoc = ? AND bnumer = ?"));
    q.addBindValue(anno);
    q.addBindValue(numero);
    if (!q.exec() || !q.next())
        return {};
    QStringList out;
    for (int i = 0; i < 5; ++i)
        out << q.value(i).toString();
    return out.join(QLatin1Char(' '));
}

// An order and its lines gone, so that every run meets the same tables.
void tolgo(QSqlDatabase db, int anno, int numero) {
    for (const char* sql : {"DELETE FROM movimenti WHERE bannoc = ? AND bnumer = ?", "DELETE FROM testa WHERE Anno = ? AND Numero = ?"}) {
        QSqlQuery q(db);
        q.prepare(QString::fromLatin1(sql));
        q.addBindValue(anno);
        q.addBindValue(numero);
        q.exec();
    }
}

// A family's file through its model's profile, beside its floor: the best of five runs each, the same
// lines and checksum from both.
bool famiglia(QSqlDatabase db, const QString& dbReale, const QString& cosa, const terminali::Profilo& profilo, const QString& logico,
              const QByteArray& dati, Lettura (*leggo)(const QByteArray&)) {
    drive::makeParent(logico);
    const QString reale = drive::realPath(logico);
    const int anno = QDate::currentDate().year();
    constexpr int kNumeroFloor = 999999;
    double migliore = 1e9, floorMigliore = 1e9;
    for (int giro = 0; giro < 5; ++giro) {
        scrivo(reale, dati);
        int righeFloor = 0;
        floorMigliore = std::min(floorMigliore, floorFamiglia(dbReale, reale, anno, kNumeroFloor, leggo, &righeFloor));
        const QString attesa = somma(db, anno, kNumeroFloor);
        tolgo(db, anno, kNumeroFloor);

        scrivo(reale, dati);
        terminali::Richiesta r;
        r.anno = anno;
        r.data = QDate::currentDate();
        r.file = logico;
        terminali::Esito e;
        const double ms = bench::timeMs([&] { e = terminali::creaOrdine(profilo, r); });
        if (!e.ok() || e.report.rowsWritten != righeFloor || QFile::exists(reale)) {
            std::fprintf(stderr, "%s: import failed: %s (%d rows, floor %d)\n", qPrintable(cosa), qPrintable(e.report.error),
                         e.report.rowsWritten, righeFloor);
            return false;
        }
        const QString fatta = somma(db, anno, e.ordini.first().numero);
        if (fatta != attesa) {
            std::fprintf(stderr, "%s: lines differ from the floor's: %s against %s\n", qPrintable(cosa), qPrintable(fatta), qPrintable(attesa));
            return false;
        }
        tolgo(db, anno, e.ordini.first().numero);
        migliore = std::min(migliore, ms);
    }
    bench::figure(QStringLiteral("terminal import, %1 (10,000 lines)").arg(cosa), migliore);
    bench::figure(QStringLiteral("raw sqlite3 floor, %1").arg(cosa), floorMigliore);
    bench::ratio(QStringLiteral("terminal import, %1").arg(cosa), migliore, floorMigliore);
    return true;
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
    if (!db.isOpen() || !bench::fillArticles(db, kArticoli))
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

    const bool famiglie =
        famiglia(db, dbReale, QStringLiteral("Honeywell 40-column records"), terminali::honey2(), QStringLiteral("c:\\kvordini\\ordini.txt"),
                 fileHoneywell(), rigaHoneywell)
        && famiglia(db, dbReale, QStringLiteral("Dolphin typed records"), terminali::dolphin(), QStringLiteral("c:\\sorvel\\coe0001.txt"),
                    fileDolphin(), rigaDolphin)
        && famiglia(db, dbReale, QStringLiteral("Allegro lines of their own length"), terminali::allegro(),
                    QStringLiteral("c:\\MC3000\\dati\\ordine.txt"), fileAllegro(), rigaAllegro)
        && famiglia(db, dbReale, QStringLiteral("PSC Falcon 25-column records"), terminali::falcon(),
                    QStringLiteral("c:\\KVTerminal\\ordini.txt"), fileFalcon(), rigaFalcon);
    return famiglie ? 0 : 1;
}
