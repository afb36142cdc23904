// A 10,000-line terminal file against 100,000 articles (or as many as the first argument says) becomes an
// order, for the PDT file and each family of record layouts, beside its floor.
//
// A family's floor is the same work with the raw sqlite3 C API on a connection already open: the file read
// once, each line's record taken by the family's rule, its code looked up (an article code's first EAN, or
// the key's article in codean) and its article read, the line inserted, all through statements prepared
// once in one transaction, committed; then the file is deleted. The order lines of both are checked to be
// the same rows (count and checksum of every field), and the import's peak memory is given.
#include "benchutil.h"
#include "import/records.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"
#include "terminals/profile.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sqlite3.h>

namespace {

int kArticoli = 100000;  // the first argument gives another number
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

// The PDT file's free text: the code is the 13 characters from the first run of eight digits, looked up as
// read; the quantity the 6 after it.
Lettura rigaPdt(const QByteArray& riga) {
    int cifre = 0;
    for (qsizetype i = 0; i < riga.size(); ++i) {
        cifre = (riga[i] >= '0' && riga[i] <= '9') ? cifre + 1 : 0;
        if (cifre == 8) {
            const qsizetype p = i - 7;
            return {true, riga.mid(p, 13), 0, std::strtod(riga.mid(p + 13, 6).constData(), nullptr)};
        }
    }
    return {};
}

// The code read as a number, written with 13 digits; quantities 0 hold no record.
Lettura rigaAllegro(const QByteArray& riga) {
    const double q = std::strtod(riga.mid(43, 6).constData(), nullptr);
    if (q == 0)
        return {};
    const QByteArray codice = riga.mid(23, 13).trimmed();
    return {true, codice.rightJustified(13, '0'), 0, q};
}

// velira: code 1-13 under the shared rules, quantity 14-18, a quantity of 0 one package.
Lettura rigaVelira(const QByteArray& riga) {
    const QByteArray r = campo(riga, 40);
    const double q = std::strtod(r.mid(13, 5).constData(), nullptr);
    return regoleTerminale(r.left(13), q == 0 ? 1 : q);
}

// Cipherlab 8000: the code before the comma as it stands (an EAN-8 zero-filled), the quantity after it.
Lettura rigaCipherlab(const QByteArray& riga) {
    const QByteArray r = campo(riga, 40);
    const qsizetype virgola = r.indexOf(',');
    if (virgola < 0)
        return {true, QByteArray(), 0, 0};
    QByteArray codice = r.left(virgola);
    if (codice.size() == 8)
        codice.prepend("00000");
    return {true, codice, 0, std::strtod(r.mid(virgola + 1, 5).constData(), nullptr)};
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

QByteArray fileVelira() {
    // Every seventh quantity 0, which is one package.
    return fileFamiglia([](const QByteArray& c, int q, int r) {
        return c.leftJustified(13, ' ') + QByteArray::number(r % 7 == 6 ? 0 : q).rightJustified(5, ' ') + "\r\n";
    });
}

QByteArray fileCipherlab() {
    // The terminal scans EANs: 13 digits, or 8 that are zero-filled.
    return fileFamiglia([](const QByteArray& c, int q, int r) {
        const QByteArray codice = c.size() == 13 ? c : r % 2 ? bench::eanOf(r + 1).toLatin1() : QByteArray::number(10000000 + r);
        return codice + "," + QByteArray::number(q) + "\r\n";
    });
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
                     Lettura (*leggo)(const QByteArray&), int* righeScritte, const terminali::Profilo* profilo = nullptr) {
    // The profile's choices the line follows: the order type from the article's, its group.
    const bool tipo = profilo ? profilo->tipoDaArticolo : true;
    const bool gruppo = profilo ? profilo->gruppo : false;
    QElapsedTimer t;
    t.start();
    QFile f(filePath);
    f.open(QIODevice::ReadOnly);
    const QByteArray testo = f.readAll();
    f.close();
    sqlite3* h = bench::warm(dbPath.toUtf8());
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
    sqlite3_prepare_v2(h, "SELECT desart, umart, imbart, przart, ivart, tipart, desgru FROM articolo WHERE codart = ?", -1, &art, nullptr);
    sqlite3_prepare_v2(h,
                       "INSERT INTO movimenti (bannoc, bnumer, bns, bdator, articoli, eanrig, descrizione, unitam, imballo, quantita, colli, "
                       "prezzo, iva, totrig, bflag1, desgru, bflag3) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0)",
                       -1, &ins, nullptr);
    // Texts as the order keeps them: cut or filled with blanks to their width.
    const auto fisso = [](const char* t, int n, int larghezza) {
        return QByteArray(t, std::min(n, larghezza)).leftJustified(larghezza, ' ');
    };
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
            const auto testo = [](sqlite3_stmt* st, int c) { return reinterpret_cast<const char*>(sqlite3_column_text(st, c)); };
            const QByteArray descrizione = fisso(testo(art, 0), sqlite3_column_bytes(art, 0), 35);
            const QByteArray unita = fisso(testo(art, 1), sqlite3_column_bytes(art, 1), 2);
            const QByteArray ean13 = fisso(eanRiga.constData(), int(eanRiga.size()), 13);
            sqlite3_bind_int(ins, 1, anno);
            sqlite3_bind_int(ins, 2, numero);
            sqlite3_bind_int(ins, 3, ++bns);
            sqlite3_bind_text(ins, 4, data.constData(), int(data.size()), SQLITE_STATIC);
            sqlite3_bind_int64(ins, 5, codart);
            sqlite3_bind_text(ins, 6, ean13.constData(), int(ean13.size()), SQLITE_STATIC);
            sqlite3_bind_text(ins, 7, descrizione.constData(), int(descrizione.size()), SQLITE_STATIC);
            sqlite3_bind_text(ins, 8, unita.constData(), int(unita.size()), SQLITE_STATIC);
            sqlite3_bind_double(ins, 9, imb);
            sqlite3_bind_double(ins, 10, l.quantita);
            sqlite3_bind_double(ins, 11, imb * l.quantita);
            sqlite3_bind_double(ins, 12, prz);
            sqlite3_bind_int(ins, 13, int(std::nearbyint(sqlite3_column_double(art, 4))));
            sqlite3_bind_double(ins, 14, l.quantita * (imb * prz));
            if (tipo)
                sqlite3_bind_int64(ins, 15, std::llround(std::strtod(testo(art, 5) ? testo(art, 5) : "0", nullptr)));
            else
                sqlite3_bind_null(ins, 15);
            if (gruppo)
                sqlite3_bind_value(ins, 16, sqlite3_column_value(art, 6));
            else
                sqlite3_bind_null(ins, 16);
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
    QFile::remove(filePath);
    *righeScritte = bns;
    return bench::elapsedMs(t);
}

// The lines of an order: their count and a checksum of every field they hold.
QString somma(QSqlDatabase db, int anno, int numero) {
    return bench::rowsOf(database::handle(db),
                         "SELECT bns, bdator, articoli, eanrig, descrizione, unitam, imballo, quantita, colli, prezzo, iva, totrig, "
                         "desgru, note, des50, bflag1, bflag3 FROM movimenti WHERE bannoc = ? AND bnumer = ? ORDER BY bns",
                         {anno, numero})
        .text();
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

// A family's floor: the time it took over the file, and the lines it wrote.
// The window's bar every import shows its progress on (main makes it).
bench::ShownProgress* barra = nullptr;

using Floor = std::function<double(const QString& dbPath, const QString& filePath, int anno, int numero, int* righeScritte)>;

// A family's file through its model's profile, beside its floor: the best of nine runs each, the same
// lines and checksum from both. The file is gone after either, unless the model keeps it.
bool famiglia(QSqlDatabase db, const QString& dbReale, const QString& cosa, const terminali::Profilo& profilo, const QString& logico,
              const QByteArray& dati, const Floor& floor, bool cancella = true) {
    drive::makeParent(logico);
    const QString reale = drive::realPath(logico);
    const int anno = QDate::currentDate().year();
    constexpr int kNumeroFloor = 999999;
    double migliore = 1e9, floorMigliore = 1e9, memoria = 0;
    for (int giro = 0; giro < 9; ++giro) {
        scrivo(reale, dati);
        int righeFloor = 0;
        floorMigliore = std::min(floorMigliore, floor(dbReale, reale, anno, kNumeroFloor, &righeFloor));
        const QString attesa = somma(db, anno, kNumeroFloor);
        tolgo(db, anno, kNumeroFloor);

        scrivo(reale, dati);
        terminali::Richiesta r;
        r.anno = anno;
        r.data = QDate::currentDate();
        r.file = logico;
        terminali::Esito e;
        bench::resetPeak();
        const double ms = bench::timeMs([&] { e = terminali::creaOrdine(profilo, r, barra->callback()); });
        memoria = std::max(memoria, bench::peakMb());
        if (!e.ok() || e.report.rowsWritten != righeFloor || QFile::exists(reale) == cancella) {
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
    const QString figura = QStringLiteral("terminal import, %1 (10,000 lines, %2 articles)").arg(cosa, bench::thousands(kArticoli));
    bench::beside(figura, migliore, floorMigliore);
    bench::memory(figura, memoria);
    return true;
}

// A family whose records the common floor reads.
bool famiglia(QSqlDatabase db, const QString& dbReale, const QString& cosa, const terminali::Profilo& profilo, const QString& logico,
              const QByteArray& dati, Lettura (*leggo)(const QByteArray&)) {
    return famiglia(db, dbReale, cosa, profilo, logico, dati,
                    [leggo, &profilo](const QString& d, const QString& f, int anno, int numero, int* righe) {
                        return floorFamiglia(d, f, anno, numero, leggo, righe, &profilo);
                    });
}

// ---- the families with lines for records not found: METEOR dati1 and Telxon ----------------------------


// The raw side: one connection already open, its statements prepared once, one transaction around the
// whole file.
class Grezzo {
public:
    struct Articolo {
        bool trovato = false;
        sqlite3_int64 codart = 0;
        QByteArray desart, umart, desgru, ea1art;
        double imb = 0, prz = 0;
        int iva = 0;
    };

    Grezzo(const QString& dbPath, int anno, int numero) : anno_(anno), numero_(numero) {
        h_ = bench::warm(dbPath.toUtf8());
        sqlite3_exec(h_, "BEGIN", nullptr, nullptr, nullptr);
        const QByteArray testa =
            QStringLiteral("INSERT INTO testa (Anno, Numero, DataOr, fl3ts) VALUES (%1, %2, '%3', 'I')").arg(anno).arg(numero).arg(oggi_).toUtf8();
        sqlite3_exec(h_, testa.constData(), nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(h_, "SELECT codare FROM codean WHERE eanare = ? ORDER BY rowid LIMIT 1", -1, &ean_, nullptr);
        sqlite3_prepare_v2(h_, "SELECT eanare FROM codean WHERE codare = ? ORDER BY rowid LIMIT 1", -1, &primo_, nullptr);
        sqlite3_prepare_v2(h_, "SELECT desart, umart, imbart, przart, ivart, desgru, ea1art FROM articolo WHERE codart = ? ORDER BY rowid LIMIT 1",
                           -1, &art_, nullptr);
        sqlite3_prepare_v2(h_,
                           "INSERT INTO movimenti (bannoc, bnumer, bns, bdator, articoli, eanrig, descrizione, unitam, imballo, quantita, "
                           "colli, prezzo, iva, totrig, desgru, bflag3) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0)",
                           -1, &ins_, nullptr);
        sqlite3_prepare_v2(h_, "SELECT przarp FROM promozioni WHERE eanarp = ? AND substr(dalarp, 1, 10) <= ? AND substr(allarp, 1, 10) >= ? "
                               "ORDER BY rowid LIMIT 1", -1, &promo_, nullptr);
    }
    ~Grezzo() {
        for (sqlite3_stmt* st : {ean_, primo_, art_, ins_, promo_})
            sqlite3_finalize(st);
        sqlite3_exec(h_, "COMMIT", nullptr, nullptr, nullptr);
    }

    // codare of an EAN; 0 when codean has none.
    sqlite3_int64 codice(const QByteArray& ean) {
        sqlite3_bind_text(ean_, 1, ean.constData(), int(ean.size()), SQLITE_STATIC);
        const sqlite3_int64 c = sqlite3_step(ean_) == SQLITE_ROW ? sqlite3_column_int64(ean_, 0) : 0;
        sqlite3_reset(ean_);
        return c;
    }
    // The first EAN of an article; empty when it has none.
    QByteArray primo(sqlite3_int64 codart) {
        sqlite3_bind_int64(primo_, 1, codart);
        QByteArray e;
        if (sqlite3_step(primo_) == SQLITE_ROW)
            e = reinterpret_cast<const char*>(sqlite3_column_text(primo_, 0));
        sqlite3_reset(primo_);
        return e;
    }
    Articolo articolo(sqlite3_int64 codart) {
        Articolo a;
        a.codart = codart;
        sqlite3_bind_int64(art_, 1, codart);
        if (sqlite3_step(art_) == SQLITE_ROW) {
            const auto testo = [this](int c) { return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(art_, c))); };
            a.trovato = true;
            a.desart = testo(0);
            a.umart = testo(1);
            a.imb = sqlite3_column_double(art_, 2);
            a.prz = sqlite3_column_double(art_, 3);
            a.iva = sqlite3_column_int(art_, 4);
            a.desgru = testo(5);
            a.ea1art = testo(6);
        }
        sqlite3_reset(art_);
        return a;
    }
    // The first promotion of the EAN holding the day; 0 when none.
    double promozione(const QByteArray& ean, const QByteArray& giorno) {
        sqlite3_bind_text(promo_, 1, ean.constData(), int(ean.size()), SQLITE_STATIC);
        sqlite3_bind_text(promo_, 2, giorno.constData(), int(giorno.size()), SQLITE_STATIC);
        sqlite3_bind_text(promo_, 3, giorno.constData(), int(giorno.size()), SQLITE_STATIC);
        const double p = sqlite3_step(promo_) == SQLITE_ROW ? sqlite3_column_double(promo_, 0) : 0;
        sqlite3_reset(promo_);
        return p;
    }
    // One line: the article's, or (not found) the line of the given code.
    void riga(const Articolo& a, const QByteArray& ean, double q, double prezzo, const QByteArray& bdator, bool gruppo) {
        static const QByteArray kNonTrovato = QByteArray("Articolo non Trovato !!!!!!!").leftJustified(35, ' ');
        const QByteArray eanrig = ean.leftJustified(13, ' ', true);
        sqlite3_bind_int(ins_, 1, anno_);
        sqlite3_bind_int(ins_, 2, numero_);
        sqlite3_bind_int(ins_, 3, ++bns_);
        sqlite3_bind_text(ins_, 4, bdator.constData(), int(bdator.size()), SQLITE_STATIC);
        sqlite3_bind_int64(ins_, 5, a.codart);
        sqlite3_bind_text(ins_, 6, eanrig.constData(), int(eanrig.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins_, 10, q);
        if (a.trovato) {
            const QByteArray des = a.desart.leftJustified(35, ' ', true), um = a.umart.leftJustified(2, ' ', true);
            sqlite3_bind_text(ins_, 7, des.constData(), int(des.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(ins_, 8, um.constData(), int(um.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(ins_, 9, a.imb);
            sqlite3_bind_double(ins_, 11, a.imb * q);
            sqlite3_bind_double(ins_, 12, prezzo);
            sqlite3_bind_int(ins_, 13, a.iva);
            sqlite3_bind_double(ins_, 14, q * (a.imb * prezzo));
            if (gruppo)
                sqlite3_bind_text(ins_, 15, a.desgru.constData(), int(a.desgru.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(ins_, 15);
        } else {
            sqlite3_bind_text(ins_, 7, kNonTrovato.constData(), int(kNonTrovato.size()), SQLITE_STATIC);
            sqlite3_bind_text(ins_, 8, "00", 2, SQLITE_STATIC);
            for (int c : {9, 11, 12, 14})
                sqlite3_bind_double(ins_, c, 0);
            sqlite3_bind_int(ins_, 13, 0);
            sqlite3_bind_null(ins_, 15);
        }
        sqlite3_step(ins_);
        sqlite3_reset(ins_);
    }
    const QByteArray& oggi() const { return oggi_; }
    int righe() const { return bns_; }

private:
    sqlite3* h_ = nullptr;
    sqlite3_stmt *ean_ = nullptr, *primo_ = nullptr, *art_ = nullptr, *ins_ = nullptr, *promo_ = nullptr;
    int anno_ = 0;
    int numero_ = 0;
    int bns_ = 0;
    // Today: the lines' date, and the order date the promotions are sought at.
    const QByteArray oggi_ = QDate::currentDate().toString(Qt::ISODate).toLatin1();
};

// The lines of a file as plain C++ reads them (CR LF ends).
QList<QByteArray> righeDi(const QString& filePath) {
    QList<QByteArray> righe;
    FILE* f = std::fopen(QFile::encodeName(filePath).constData(), "rb");
    if (!f)
        return righe;
    QByteArray tutto;
    char buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        tutto.append(buf, qsizetype(n));
    std::fclose(f);
    for (QByteArray& r : tutto.split('\n')) {
        if (r.endsWith('\r'))
            r.chop(1);
        righe.append(r);
    }
    if (!righe.isEmpty() && righe.last().isEmpty())
        righe.removeLast();
    return righe;
}

// A record of a fixed width: the line cut or filled with blanks.
QByteArray larga(const QByteArray& riga, int larghezza) { return riga.leftJustified(larghezza, ' ', true); }

double valore(const QByteArray& testo) { return imports::numericValue(QString::fromLatin1(testo)); }

// The METEOR dati1 file of every outlet but 809: article code 1-6, quantity 7-11, EAN field 12-24.
void floorMeteor(Grezzo& g, const QList<QByteArray>& righe) {
    for (const QByteArray& riga : righe) {
        const QByteArray r = larga(riga, 57);
        sqlite3_int64 codart = sqlite3_int64(valore(r.left(6)));
        const double q = valore(r.mid(6, 5));
        QByteArray ean = r.mid(11, 13);
        const qsizetype blank = ean.left(6).indexOf(' ');
        if (blank >= 1)
            ean = ean.left(blank).rightJustified(6, '0');
        if (ean.startsWith(' ')) {
            const QByteArray primo = g.primo(codart);
            if (!primo.isEmpty())
                ean = primo;
        } else if (const sqlite3_int64 c = g.codice(ean)) {
            codart = c;
        }
        const Grezzo::Articolo a = g.articolo(codart);
        g.riga(a, ean.size() < 13 ? ean.rightJustified(13, '0') : ean, q, a.prz, g.oggi(), true);
    }
}

// The Telxon file: an EAN, or an internal code (zeros, then the article code in 9-13) with its main
// EAN; every record a line, priced from the promotions; the records not found go to a log.
void floorTelxon(Grezzo& g, const QList<QByteArray>& righe, const QString& registro) {
    QByteArray log;
    for (const QByteArray& riga : righe) {
        const QByteArray r = larga(riga, 17);
        const QByteArray c = r.left(13);
        QByteArray ean = c;
        sqlite3_int64 codart = g.codice(c);
        bool interno = false;
        if (codart == 0) {
            const double numero = valore(c.mid(8, 5));
            if (numero > 0 && valore(c.left(8)) == 0) {
                codart = sqlite3_int64(numero);
                interno = true;
            }
        }
        Grezzo::Articolo a = codart != 0 ? g.articolo(codart) : Grezzo::Articolo{};
        const double q = valore(r.mid(13, 4));
        if (!a.trovato) {
            a.codart = 999999;
            g.riga(a, c, q, 0, g.oggi(), false);
            log += r + "\r\n";
            continue;
        }
        if (interno)
            ean = a.ea1art;
        const double promo = g.promozione(ean.leftJustified(13, ' ', true), g.oggi());
        g.riga(a, ean, q, promo != 0 ? promo : a.prz, g.oggi(), false);
    }
    FILE* f = std::fopen(QFile::encodeName(registro).constData(), "wb");
    if (f) {
        std::fwrite(log.constData(), 1, size_t(log.size()), f);
        std::fclose(f);
    }
}

// A floor on the raw side's connection: the file's lines read, the rows written and committed, the file
// deleted unless the model keeps it.
Floor grezzo(std::function<void(Grezzo&, const QList<QByteArray>&)> leggo, bool cancella = true) {
    return [leggo, cancella](const QString& dbPath, const QString& filePath, int anno, int numero, int* righeScritte) {
        return bench::timeMs([&] {
            {
                Grezzo g(dbPath, anno, numero);
                leggo(g, righeDi(filePath));
                *righeScritte = g.righe();
            }
            if (cancella)
                QFile::remove(filePath);
        });
    };
}

QString riga57(int codice, int quantita, const QString& ean) {
    return QStringLiteral("%1%2%3").arg(codice, 6, 10, QLatin1Char('0')).arg(quantita, 5, 10, QLatin1Char('0')).arg(ean, -13)
        + QStringLiteral("DESCRIZIONE DELL'ARTICOLO LETTO").leftJustified(33);
}

// The files: mostly EANs of the articles; a hundredth of codes nobody has; the other codes each model
// knows (article codes, short codes, internal codes, EANs to find by the article).
QByteArray fileMeteor() {
    QByteArray out;
    for (int r = 0; r < kRighe; ++r) {
        const int i = (r * 7919) % kArticoli + 1;
        QString riga;
        switch (r % 100) {
        case 97: riga = riga57(i, r % 12 + 1, QStringLiteral("8099999999999")); break;
        case 98: riga = riga57(i, r % 12 + 1, QString()); break;
        case 99: riga = riga57(0, r % 12 + 1, QStringLiteral("8099999999999")); break;
        default: riga = riga57(i, r % 12 + 1, bench::eanOf(i)); break;
        }
        out += riga.toLatin1() + "\r\n";
    }
    return out;
}

QByteArray fileTelxon() {
    QByteArray out;
    for (int r = 0; r < kRighe; ++r) {
        const int i = (r * 7919) % kArticoli + 1;
        const QString codice = r % 100 == 99  ? QStringLiteral("8099999999999")
                               : r % 10 == 9 ? QStringLiteral("00000000%1").arg(i % 99999 + 1, 5, 10, QLatin1Char('0'))
                                             : bench::eanOf(i);
        out += QStringLiteral("%1%2").arg(codice, -13).arg(r % 12 + 1, 4).toLatin1() + "\r\n";
    }
    return out;
}

// Promotions for a third of the articles: half of them cover the order date; every sixth article has a
// second, later row covering it too (the first in the index's order prices).
bool promozioni(QSqlDatabase db) {
    if (!database::exec(db, QStringLiteral("UPDATE articolo SET ea1art = '80' || substr('00000000000' || codart, -11)")))
        return false;
    return bench::insertRows(db, kArticoli / 3,
                             {{QStringLiteral("INSERT INTO promozioni (eanarp, dalarp, allarp, przarp) VALUES (?,?,?,?)"),
                               [](QSqlQuery& q, int n) {
                                   const int i = n * 3;
                                   q.addBindValue(bench::eanOf(i));
                                   const QDate oggi = QDate::currentDate();
                                   q.addBindValue((i % 2 == 0 ? oggi.addDays(-15) : oggi.addDays(30)).toString(Qt::ISODate));
                                   q.addBindValue((i % 2 == 0 ? oggi.addDays(15) : oggi.addDays(60)).toString(Qt::ISODate));
                                   q.addBindValue(0.5 + i % 50);
                               }},
                              {QStringLiteral("INSERT INTO promozioni (eanarp, dalarp, allarp, przarp) SELECT ?, ?, ?, 0.25 WHERE ? % 6 = 0"),
                               [](QSqlQuery& q, int n) {
                                   const QDate oggi = QDate::currentDate();
                                   q.addBindValue(bench::eanOf(n * 3));
                                   q.addBindValue(oggi.addDays(-1).toString(Qt::ISODate));
                                   q.addBindValue(oggi.addDays(1).toString(Qt::ISODate));
                                   q.addBindValue(n * 3);
                               }}});
}

}  // namespace

int main(int argc, char** argv) {
    bench::headless();
    QApplication app(argc, argv);
    // The import runs with its progress on a window's bar, as the user sees it.
    bench::ShownProgress shown;
    barra = &shown;
    kArticoli = bench::sizeArgument(argc, argv, kArticoli);
    bench::Root root;
    auto& m = M();
    m.percorso_dao = m.percorso_dati;
    m.cod_cliente = 1;
    m.desc_cliente = QStringLiteral("BOTTEGA");
    m.cod_listino = QStringLiteral("01");
    QSqlDatabase db = root.database();
    if (!db.isOpen() || !bench::fillArticles(db, kArticoli))
        return 1;
    const QString dbReale = QString::fromUtf8(root.databaseFile());
    const bool famiglie =
        famiglia(db, dbReale, QStringLiteral("PDT free text"), terminali::pdtxxx(), QStringLiteral("c:\\sorvel\\ordine.txt"), fileTerminale(),
                 rigaPdt)
        && famiglia(db, dbReale, QStringLiteral("Honeywell 40-column records"), terminali::honey2(), QStringLiteral("c:\\kvordini\\ordini.txt"),
                 fileHoneywell(), rigaHoneywell)
        && famiglia(db, dbReale, QStringLiteral("Dolphin typed records"), terminali::dolphin(), QStringLiteral("c:\\sorvel\\coe0001.txt"),
                    fileDolphin(), rigaDolphin)
        && famiglia(db, dbReale, QStringLiteral("Allegro lines of their own length"), terminali::allegro(),
                    QStringLiteral("c:\\MC3000\\dati\\ordine.txt"), fileAllegro(), rigaAllegro)
        && famiglia(db, dbReale, QStringLiteral("PSC Falcon 25-column records"), terminali::falcon(),
                    QStringLiteral("c:\\KVTerminal\\ordini.txt"), fileFalcon(), rigaFalcon);
    if (!famiglie)
        return 1;

    if (!promozioni(db))
        return 1;
    m.file_meteor = QStringLiteral("c:\\meteor\\dati1.dat");
    m.codice_fat = 0;
    const QString registro = drive::realPath(terminali::fileNonTrovati());
    const bool nostre =
        famiglia(db, dbReale, QStringLiteral("METEOR 57-column records"), terminali::meteorDati1(), m.file_meteor, fileMeteor(),
                 grezzo(floorMeteor))
        && famiglia(db, dbReale, QStringLiteral("Cipherlab comma-separated records"), terminali::cipherlab8000(),
                    QStringLiteral("c:\\cipherlab\\dati.txt"), fileCipherlab(), rigaCipherlab)
        && famiglia(db, dbReale, QStringLiteral("velira records"), terminali::velira(), QStringLiteral("c:\\ordini\\ordine.txt"),
                    fileVelira(), rigaVelira)
        && famiglia(db, dbReale, QStringLiteral("Telxon records with their promotions"), terminali::telxon(),
                    QStringLiteral("c:\\sorvel\\00000.DAT"), fileTelxon(),
                    grezzo([registro](Grezzo& g, const QList<QByteArray>& righe) { floorTelxon(g, righe, registro); }, false), false);
    return nostre ? 0 : 1;
}
