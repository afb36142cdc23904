// A 10,000-line terminal file against 100,000 articles becomes an order, beside the floor of reading the
// same file and inserting its lines with the raw sqlite3 C API.
#include "benchutil.h"
#include "import/records.h"
#include "terminals/models/models.h"
#include "terminals/pipeline.h"
#include "terminals/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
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

// ---- The record families of the Meteor, Cipherlab, velira/Datalogic and Telxon models ----------------
// Each is a 10,000-line file of its own, made into an order by its profile beside a floor that reads the
// same file with plain C++ and writes the same rows with the sqlite3 C API in one transaction, committed.
// The two orders are compared by their lines' count and a checksum of every field written.

const QDate kDataOrdine(2026, 3, 7);
constexpr int kNumeroFloor = 999999;

// The raw side: one connection, its statements prepared once, one transaction around the whole file.
class Grezzo {
public:
    struct Articolo {
        bool trovato = false;
        sqlite3_int64 codart = 0;
        QByteArray desart, umart, desgru, ea1art;
        double imb = 0, prz = 0;
        int iva = 0;
    };

    Grezzo(const QString& dbPath, int anno, const QByteArray& bdator) : anno_(anno), bdator_(bdator) {
        sqlite3_open(dbPath.toUtf8().constData(), &h_);
        sqlite3_exec(h_, "BEGIN", nullptr, nullptr, nullptr);
        const QByteArray testa = QStringLiteral("INSERT INTO testa (Anno, Numero, DataOr, fl3ts) VALUES (%1, %2, '2026-03-07', 'I')")
                                     .arg(anno)
                                     .arg(kNumeroFloor)
                                     .toUtf8();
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
        sqlite3_close(h_);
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
        sqlite3_bind_int(ins_, 2, kNumeroFloor);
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
    const QByteArray& oggi() const { return bdator_; }

private:
    sqlite3* h_ = nullptr;
    sqlite3_stmt *ean_ = nullptr, *primo_ = nullptr, *art_ = nullptr, *ins_ = nullptr, *promo_ = nullptr;
    int anno_ = 0;
    int bns_ = 0;
    QByteArray bdator_;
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

// The Cipherlab 8000 file: code before the comma (an EAN-8 zero-filled), quantity after it.
void floorCipherlab(Grezzo& g, const QList<QByteArray>& righe) {
    const QByteArray data = kDataOrdine.toString(Qt::ISODate).toLatin1();
    for (const QByteArray& riga : righe) {
        const QByteArray r = larga(riga, 40);
        const qsizetype virgola = r.indexOf(',');
        if (virgola < 0)
            continue;
        QByteArray codice = r.left(virgola);
        if (codice.size() == 8)
            codice.prepend("00000");
        const sqlite3_int64 codart = g.codice(codice);
        if (codart == 0)
            continue;
        const Grezzo::Articolo a = g.articolo(codart);
        if (a.trovato)
            g.riga(a, codice, valore(r.mid(virgola + 1, 5)), a.prz, data, false);
    }
}

// The velira file: code 1-13 under the shared code rules, quantity 14-18 (0 is one package).
void floorVelira(Grezzo& g, const QList<QByteArray>& righe) {
    const QByteArray data = kDataOrdine.toString(Qt::ISODate).toLatin1();
    for (const QByteArray& riga : righe) {
        const QByteArray r = larga(riga, 40);
        QByteArray e = r.left(13);
        const qsizetype blank = e.indexOf(' ');
        if (blank >= 1)
            e = e.left(blank).rightJustified(13, '0');
        qsizetype inizio = 0;
        while (inizio < e.size() && (e[inizio] < '1' || e[inizio] > '9'))
            ++inizio;
        const QByteArray sig = e.mid(inizio);
        sqlite3_int64 codart = 0;
        if (!sig.isEmpty() && sig.size() < 8)
            codart = sqlite3_int64(valore(sig));
        else if (sig.size() == 8 && sig[0] == '2')
            codart = sqlite3_int64(valore(sig.mid(1, 6)));
        QByteArray ean;
        if (codart != 0) {
            ean = g.primo(codart);
        } else if ((codart = g.codice(e)) != 0) {
            ean = e;
        }
        if (codart == 0)
            continue;
        const Grezzo::Articolo a = g.articolo(codart);
        const double q = valore(r.mid(13, 5));
        if (a.trovato)
            g.riga(a, ean, q == 0 ? 1 : q, a.prz, data, false);
    }
}

// The Telxon file: an EAN, or an internal code (zeros, then the article code in 9-13) with its main
// EAN; every record a line, priced from the promotions; the records not found go to a log.
void floorTelxon(Grezzo& g, const QList<QByteArray>& righe, const QString& registro) {
    const QByteArray giorno = kDataOrdine.toString(Qt::ISODate).toLatin1();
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
        const double promo = g.promozione(ean.leftJustified(13, ' ', true), giorno);
        g.riga(a, ean, q, promo != 0 ? promo : a.prz, g.oggi(), false);
    }
    FILE* f = std::fopen(QFile::encodeName(registro).constData(), "wb");
    if (f) {
        std::fwrite(log.constData(), 1, size_t(log.size()), f);
        std::fclose(f);
    }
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
        default: riga = riga57(i, r % 12 + 1, eanDi(i)); break;
        }
        out += riga.toLatin1() + "\r\n";
    }
    return out;
}

QByteArray fileCipherlab() {
    QByteArray out;
    for (int r = 0; r < kRighe; ++r) {
        const int i = (r * 7919) % kArticoli + 1;
        out += (r % 100 == 99 ? QStringLiteral("12345678") : eanDi(i)).toLatin1() + "," + QByteArray::number(r % 12 + 1) + "\r\n";
    }
    return out;
}

QByteArray fileVelira() {
    QByteArray out;
    for (int r = 0; r < kRighe; ++r) {
        const int i = (r * 7919) % kArticoli + 1;
        const QString codice = r % 100 == 99 ? QStringLiteral("8099999999999") : r % 10 == 9 ? QString::number(i) : eanDi(i);
        out += QStringLiteral("%1%2").arg(codice, -13).arg(r % 7, 5).toLatin1() + "\r\n";
    }
    return out;
}

QByteArray fileTelxon() {
    QByteArray out;
    for (int r = 0; r < kRighe; ++r) {
        const int i = (r * 7919) % kArticoli + 1;
        const QString codice = r % 100 == 99  ? QStringLiteral("8099999999999")
                               : r % 10 == 9 ? QStringLiteral("00000000%1").arg(i % 99999 + 1, 5, 10, QLatin1Char('0'))
                                             : eanDi(i);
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
                                   q.addBindValue(eanDi(i));
                                   q.addBindValue(i % 2 == 0 ? QStringLiteral("2026-03-01") : QStringLiteral("2026-04-01"));
                                   q.addBindValue(i % 2 == 0 ? QStringLiteral("2026-03-31") : QStringLiteral("2026-04-30"));
                                   q.addBindValue(0.5 + i % 50);
                               }},
                              {QStringLiteral("INSERT INTO promozioni (eanarp, dalarp, allarp, przarp) SELECT ?, '2026-03-01', '2026-03-31', 0.25 "
                                              "WHERE ? % 6 = 0"),
                               [](QSqlQuery& q, int n) {
                                   q.addBindValue(eanDi(n * 3));
                                   q.addBindValue(n * 3);
                               }}});
}

// The count and a checksum of every field of an order's lines, in line order.
QString impronta(const QByteArray& dbPath, int anno, int numero) {
    sqlite3* h = nullptr;
    sqlite3_open(dbPath.constData(), &h);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "SELECT bns, articoli, eanrig, quantita, colli, prezzo, totrig, bdator, descrizione, unitam, iva, imballo, "
                       "ifnull(desgru, ''), bflag3 FROM movimenti WHERE bannoc = ? AND bnumer = ? ORDER BY bns",
                       -1, &st, nullptr);
    sqlite3_bind_int(st, 1, anno);
    sqlite3_bind_int(st, 2, numero);
    quint64 hash = 1469598103934665603ULL;
    int righe = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++righe;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            for (const unsigned char* p = t; p && *p; ++p)
                hash = (hash ^ *p) * 1099511628211ULL;
            hash = (hash ^ 0x1f) * 1099511628211ULL;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return QStringLiteral("%1 righe, %2").arg(righe).arg(hash, 16, 16, QLatin1Char('0'));
}

void togliOrdine(QSqlDatabase db, int anno, int numero) {
    database::exec(db, QStringLiteral("DELETE FROM movimenti WHERE bannoc = ? AND bnumer = ?"), {anno, numero});
    database::exec(db, QStringLiteral("DELETE FROM testa WHERE Anno = ? AND Numero = ?"), {anno, numero});
}

struct Famiglia {
    QString nome;
    QString file;  // logical
    QByteArray dati;
    const terminali::Profilo& (*profilo)();
    std::function<void(Grezzo&, const QList<QByteArray>&)> floor;
    bool cancella = true;  // the import deletes the file it read
};

// Best of five runs of the profile and of its floor, each order checked against the other's.
bool misuro(QSqlDatabase db, const Famiglia& f) {
    const QString reale = drive::realPath(f.file);
    const QByteArray dbReale = drive::realPath(M().percorso_dati).toUtf8();
    const int anno = QDate::currentDate().year();
    const QByteArray oggi = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    double migliore = 1e18, floorMigliore = 1e18;
    for (int giro = 0; giro < 5; ++giro) {
        scrivo(reale, f.dati);
        floorMigliore = std::min(floorMigliore, bench::timeMs([&] {
            {
                Grezzo g(QString::fromUtf8(dbReale), anno, oggi);
                f.floor(g, righeDi(reale));
            }
            if (f.cancella)
                std::remove(QFile::encodeName(reale).constData());
        }));
        const QString grezza = impronta(dbReale, anno, kNumeroFloor);
        togliOrdine(db, anno, kNumeroFloor);

        scrivo(reale, f.dati);
        terminali::Richiesta r;
        r.anno = anno;
        r.data = kDataOrdine;
        r.file = f.file;
        terminali::Esito e;
        migliore = std::min(migliore, bench::timeMs([&] { e = terminali::creaOrdine(f.profilo(), r); }));
        if (!e.ok()) {
            std::fprintf(stderr, "%s: import failed: %s\n", qPrintable(f.nome), qPrintable(e.report.error));
            return false;
        }
        const QString nostra = impronta(dbReale, anno, e.ordini.first().numero);
        togliOrdine(db, anno, e.ordini.first().numero);
        if (nostra != grezza) {
            std::fprintf(stderr, "%s: the order differs from the floor's: %s against %s\n", qPrintable(f.nome), qPrintable(nostra),
                         qPrintable(grezza));
            return false;
        }
        if (giro == 0)
            std::printf("%s: %s\n", qPrintable(f.nome), qPrintable(nostra));
    }
    bench::figure(f.nome + QStringLiteral(" (10,000 lines)"), migliore);
    bench::figure(f.nome + QStringLiteral(" raw sqlite3 floor"), floorMigliore);
    bench::ratio(f.nome, migliore, floorMigliore);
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

    if (!promozioni(db))
        return 1;
    m.file_meteor = QStringLiteral("c:\\meteor\\dati1.dat");
    m.codice_fat = 0;
    const QString registro = drive::realPath(terminali::fileNonTrovati());
    const QList<Famiglia> famiglie = {
        {QStringLiteral("METEOR 57-column import"), m.file_meteor, fileMeteor(), terminali::meteorDati1, floorMeteor},
        {QStringLiteral("Cipherlab comma-separated import"), QStringLiteral("c:\\cipherlab\\dati.txt"), fileCipherlab(),
         terminali::cipherlab8000, floorCipherlab},
        {QStringLiteral("velira import"), QStringLiteral("c:\\ordini\\ordine.txt"), fileVelira(), terminali::velira, floorVelira},
        {QStringLiteral("Telxon import with promotions"), QStringLiteral("c:\\sorvel\\00000.DAT"), fileTelxon(), terminali::telxon,
         [registro](Grezzo& g, const QList<QByteArray>& righe) { floorTelxon(g, righe, registro); }, false},
    };
    for (const Famiglia& f : famiglie) {
        QDir().mkpath(QFileInfo(drive::realPath(f.file)).absolutePath());
        if (!misuro(db, f))
            return 1;
    }
    return 0;
}
