// Times the promotions beside their floors in the same run:
//  - the promotion list's load: the promotion import of 5,000 promotions (50,000 lines assigned to the
//    outlet out of 55,000) against 50,000 articles, and the grid's first page of headers; the floor
//    reads the same two files and writes the same rows with the sqlite3 C API in one transaction, then
//    reads the same first page;
//  - the promotion window's opening on a 2,000-line promotion (its query, its count, the first screen
//    written as the grid writes it), beside the same selection stepped through raw;
//  - the order made from all 2,000 lines, beside a raw program writing the same header and lines and
//    clearing the same quantities.
// Each pair is checked to leave the same rows (a count and a checksum); each figure is the best of three.
#include "benchutil.h"
#include "promotions/ordine.h"
#include "promotions/promozione.h"
#include "promotions/promozioni.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <sqlite3.h>

namespace {

constexpr int kArticoli = 50000;
constexpr int kAssegnate = 50000;    // lines of the promotions assigned to the outlet
constexpr int kAltre = 5000;         // lines of promotions of other outlets
constexpr int kGrande = 5000;        // the promotion of 2,000 lines
constexpr int kRigheGrande = 2000;
constexpr int kGiri = 3;
constexpr int kSchermo = 40;         // rows a grid shows at once

QByteArray numero(qint64 v, int width) { return QByteArray::number(v).rightJustified(width, '0', true); }
QByteArray largo(const QByteArray& v, int width) { return v.leftJustified(width, ' ', true); }

// Promotion of line i: 4,999 promotions of 9 or 10 lines, the 2,000-line one, then other outlets'.
int promozioneDi(int i) {
    if (i < kAssegnate - kRigheGrande)
        return 1 + int(qint64(i) * 4999 / (kAssegnate - kRigheGrande));
    if (i < kAssegnate)
        return kGrande;
    return 6001 + (i - kAssegnate) / 10;
}

QByteArray rigaPromo(int i) {
    // One line in twenty without EAN, one with a new EAN of a known article, one with a new article.
    const int tipo = i % 20;
    const qint64 codice = tipo == 2 ? 100000 + i : i % kArticoli + 1;
    const QByteArray ean = tipo == 0 ? QByteArray("0000000000000") : tipo == 1 ? "81" + numero(codice, 11)
                                                                   : tipo == 2 ? "82" + numero(codice, 11)
                                                                               : "80" + numero(codice, 11);
    QByteArray l(318, ' ');
    const auto put = [&](int start, const QByteArray& v) { l.replace(start - 1, v.size(), v); };
    put(1, "2026");
    put(6, numero(promozioneDi(i), 5));
    put(12, "01/12/26");
    put(21, numero(codice, 9));
    put(31, ean);
    put(45, largo("PROMO ARTICOLO " + QByteArray::number(codice), 30));
    put(76, numero(6 + i % 7, 4));
    put(81, i % 3 ? "PZ" : "CT");
    put(84, i % 4 ? "22" : "10");
    put(102, numero(900 + i % 9000, 9));
    put(114, "05/12/26");
    put(125, "20/12/26");
    put(134, i % 2 ? "L" : "V");
    put(136, numero(1500 + (i * 7) % 20000, 9));
    put(152, largo("VOLANTINO " + QByteArray::number(promozioneDi(i)), 50));
    put(203, i % 10 ? "NOVITA'        " : "Rifatturazione ");
    put(219, largo("DESCRIZIONE LUNGA " + QByteArray::number(i), 100));
    put(236, numero(i % 40, 3));
    return l + "\r\n";
}

bool scrivoFile(const QString& path, const QByteArray& dati) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(dati) == dati.size();
}

bool exec(sqlite3* h, const char* sql) { return sqlite3_exec(h, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

sqlite3_stmt* prepara(sqlite3* h, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(h));
    return s;
}

// The articles and their EAN codes, the outlet and the promotions of an earlier import.
bool semina(const QString& dbPath) {
    sqlite3* h = nullptr;
    if (sqlite3_open(QFile::encodeName(dbPath).constData(), &h) != SQLITE_OK)
        return false;
    exec(h, "BEGIN");
    sqlite3_stmt* a = prepara(h, "INSERT INTO articolo (codart, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru, tipges, tipart)"
                                 " VALUES (?, ?, 'CT', ?, 22, ?, ?, 'Si', 'GRUPPO', 'M', 'S')");
    sqlite3_stmt* e = prepara(h, "INSERT INTO codean (eanare, codare, statoe) VALUES (?, ?, '')");
    for (int c = 1; c <= kArticoli; ++c) {
        const QByteArray desc = "ARTICOLO " + QByteArray::number(c);
        const QByteArray ean = "80" + numero(c, 11);
        sqlite3_bind_int(a, 1, c);
        sqlite3_bind_text(a, 2, desc.constData(), int(desc.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(a, 3, double(6 + c % 12));
        sqlite3_bind_double(a, 4, 1.0 + (c % 500) / 100.0);
        sqlite3_bind_text(a, 5, ean.constData(), int(ean.size()), SQLITE_TRANSIENT);
        sqlite3_step(a);
        sqlite3_reset(a);
        sqlite3_bind_text(e, 1, ean.constData(), int(ean.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(e, 2, c);
        sqlite3_step(e);
        sqlite3_reset(e);
    }
    sqlite3_finalize(a);
    sqlite3_finalize(e);
    exec(h, "INSERT INTO clienti (codcliente, codfat) VALUES (1, '123')");
    exec(h, "INSERT INTO locte (Anno, Numero, codutente, tipo) SELECT 2025, codart, 1, 'L' FROM articolo WHERE codart <= 5000");
    exec(h, "INSERT INTO locmo (bannoc, bnumer, bns, articoli, descrizione) SELECT 2025, 1 + codart % 5000, codart, codart, desart FROM articolo");
    const bool ok = exec(h, "COMMIT");
    sqlite3_close(h);
    return ok;
}

// ---- the floor of the list's load ---------------------------------------------------------------

struct Campi {
    const char* l;
    int n;
    // The field at its 1-based column, cut at the end of the line.
    std::pair<const char*, int> at(int start, int width) const {
        if (start - 1 >= n)
            return {l + n, 0};
        return {l + start - 1, std::min(width, n - (start - 1))};
    }
    long long intero(int start, int width) const {
        char buf[24] = {};
        const auto [p, w] = at(start, width);
        std::memcpy(buf, p, size_t(w));
        return std::atoll(buf);
    }
};

void testo(sqlite3_stmt* s, int i, std::pair<const char*, int> v) { sqlite3_bind_text(s, i, v.first, v.second, SQLITE_STATIC); }

// dd/mm/yy as ISO, the years 00-29 in this century.
std::string iso(std::pair<const char*, int> t) {
    if (t.second != 8)
        return "1899-12-30";
    const int yy = (t.first[6] - '0') * 10 + (t.first[7] - '0');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%.2s-%.2s", yy < 30 ? 2000 + yy : 1900 + yy, t.first + 3, t.first);
    return buf;
}

int primaPaginaRaw(sqlite3* h) {
    sqlite3_stmt* s = prepara(h, "SELECT [Anno],[Numero] ,[Data1] as Sell_OutI,[Data2] as Sell_outF,[dsccliente] as Descrizione,"
                                 "[codutente],[dataor],[cliente],[tipo] FROM locte ORDER BY [numero] ");
    int n = 0;
    while (n < kSchermo && sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < 9; ++c)
            n += sqlite3_column_bytes(s, c) >= 0 ? 0 : 1;
        ++n;
    }
    sqlite3_finalize(s);
    return n;
}

bool caricoRaw(sqlite3* h, const QString& promoPath, const QString& assPath) {
    QFile fa(assPath), fp(promoPath);
    if (!fa.open(QIODevice::ReadOnly) || !fp.open(QIODevice::ReadOnly))
        return false;
    const QByteArray ass = fa.readAll();
    const QByteArray promo = fp.readAll();
    long long cliente = 0;
    {
        sqlite3_stmt* c = prepara(h, "SELECT codfat FROM clienti WHERE codcliente = 1");
        if (sqlite3_step(c) == SQLITE_ROW)
            cliente = std::atoll(reinterpret_cast<const char*>(sqlite3_column_text(c, 0)));
        sqlite3_finalize(c);
    }
    QSet<qint64> assegnate;
    for (qsizetype i = 0; i < ass.size();) {
        qsizetype e = ass.indexOf('\n', i);
        if (e < 0)
            e = ass.size();
        const Campi r{ass.constData() + i, int(e - i - (e > i && ass[e - 1] == '\r' ? 1 : 0))};
        const long long anno = r.intero(1, 4), num = r.intero(5, 5), cli = r.intero(10, 6);
        if (cli == cliente && (num >= 30 || (r.n >= 16 && r.l[15] == 'S')))
            assegnate.insert(anno * 100000 + num);
        i = e + 1;
    }

    exec(h, "BEGIN");
    exec(h, "DELETE FROM locte");
    exec(h, "DELETE FROM locmo");
    sqlite3_stmt* eanSeek = prepara(h, "SELECT 1 FROM codean WHERE eanare = ?1 LIMIT 1");
    sqlite3_stmt* artSeek = prepara(h, "SELECT imbart, umart FROM articolo WHERE codart = ?1");
    sqlite3_stmt* eanAdd = prepara(h, "INSERT INTO codean (eanare, statoe, codare) VALUES (?1, 'PROM', ?2)");
    sqlite3_stmt* artOffer = prepara(h, "UPDATE articolo SET przoff = ?2, data1 = ?3, data2 = ?4, fl1art = 1 WHERE codart = ?1");
    sqlite3_stmt* artAdd = prepara(h,
        "INSERT INTO articolo (codart, stato, Colli, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru,"
        " dessot, desfor, przoff, data1, data2, fl1art, tipges, tipart)"
        " VALUES (?1, 'PROM', NULL, ?2, ?3, ?4, ?5, ?6, ?7, 'Si', 'PROMOZIONI', 'ARTICOLI IN PROMOZ.', '..', ?6, ?8, ?9, 1, ?10, 'S')");
    sqlite3_stmt* headAdd = prepara(h,
        "INSERT INTO locte (codutente, Numero, Anno, dataor, dsccliente, cliente, Data1, Data2, tipo) VALUES (1, ?1, ?2, ?3, ?4, NULL, ?5, ?6, ?7)");
    sqlite3_stmt* lineAdd = prepara(h,
        "INSERT INTO locmo (bnumer, bannoc, bdator, bns, articoli, imballo, prezzo, codute, costof, cosmp, quantita,"
        " bflag2, iva, przpub, unitam, eanrig, colli, codafo, sconto, scopro, przpro, codpro, commesso, descrizione,"
        " taglia, desfor, desgru, tipmov, bflag1, ric, marg, codrep, dsccolore, desa100)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, 1, ?7, NULL, 0, '.', ?8, ?9, ?10, ?11, 0, ?12, 0, 0, ?9, NULL, 0, ?13,"
        " ?14, ?15, NULL, 'AR', 0, ?16, ?17, ?18, ?19, ?20)");
    const std::string fornitore(45, ' ');
    QHash<qint64, int> righe;
    for (qsizetype i = 0; i < promo.size();) {
        qsizetype e = promo.indexOf('\n', i);
        if (e < 0)
            e = promo.size();
        const Campi r{promo.constData() + i, int(e - i - (e > i && promo[e - 1] == '\r' ? 1 : 0))};
        i = e + 1;
        if (r.n == 0)
            continue;
        const long long anno = r.intero(1, 4), num = r.intero(6, 5);
        if (cliente != 0 && !assegnate.contains(anno * 100000 + num))
            continue;
        const long long codice = r.intero(21, 9);
        const double costo = double(r.intero(102, 9)) / 1000.0;
        const double pubblico = double(r.intero(136, 9)) / 1000.0;
        const auto ean = r.at(31, 13);
        const auto pezzi = r.at(76, 4);
        const auto iva = r.at(84, 2);
        const double ivaN = double(r.intero(84, 2));
        const std::string dal = iso(r.at(114, 8)), al = iso(r.at(125, 8));
        double imballo = double(r.intero(76, 4));
        std::string unita(r.at(81, 2).first, size_t(r.at(81, 2).second));
        const char* marcatore = "";
        (void)pezzi;
        if (std::memcmp(ean.first, "0000000000000", 13) != 0) {
            sqlite3_bind_text(eanSeek, 1, ean.first, ean.second, SQLITE_STATIC);
            const bool eanNoto = sqlite3_step(eanSeek) == SQLITE_ROW;
            sqlite3_reset(eanSeek);
            sqlite3_bind_int64(artSeek, 1, codice);
            const bool art = sqlite3_step(artSeek) == SQLITE_ROW;
            double imbart = 0;
            std::string umart;
            if (art) {
                imbart = sqlite3_column_double(artSeek, 0);
                umart = reinterpret_cast<const char*>(sqlite3_column_text(artSeek, 1));
            }
            sqlite3_reset(artSeek);
            if (!eanNoto) {
                sqlite3_bind_text(eanAdd, 1, ean.first, ean.second, SQLITE_STATIC);
                sqlite3_bind_int64(eanAdd, 2, codice);
                sqlite3_step(eanAdd);
                sqlite3_reset(eanAdd);
                marcatore = "* NUOVO EAN *";
                if (!art) {
                    const auto rif = r.at(203, 14);
                    const bool d = rif.second == 14 && std::memcmp(rif.first, "Rifatturazione", 14) == 0;
                    sqlite3_bind_int64(artAdd, 1, codice);
                    testo(artAdd, 2, r.at(45, 30));
                    testo(artAdd, 3, r.at(81, 2));
                    sqlite3_bind_double(artAdd, 4, imballo);
                    sqlite3_bind_int(artAdd, 5, int(std::nearbyint(ivaN)));
                    sqlite3_bind_double(artAdd, 6, costo);
                    testo(artAdd, 7, ean);
                    sqlite3_bind_text(artAdd, 8, dal.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(artAdd, 9, al.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(artAdd, 10, d ? "D" : "M", 1, SQLITE_STATIC);
                    sqlite3_step(artAdd);
                    sqlite3_reset(artAdd);
                }
            } else if (art) {
                imballo = imbart;
                unita = umart;
                sqlite3_bind_int64(artOffer, 1, codice);
                sqlite3_bind_double(artOffer, 2, costo);
                sqlite3_bind_text(artOffer, 3, dal.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(artOffer, 4, al.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(artOffer);
                sqlite3_reset(artOffer);
            }
        }
        const qint64 chiave = anno * 100000 + num;
        auto it = righe.find(chiave);
        if (it == righe.end()) {
            sqlite3_bind_int64(headAdd, 1, num);
            sqlite3_bind_int64(headAdd, 2, anno);
            testo(headAdd, 3, r.at(12, 8));
            testo(headAdd, 4, r.at(152, 45));
            testo(headAdd, 5, r.at(114, 8));
            testo(headAdd, 6, r.at(125, 8));
            testo(headAdd, 7, r.at(134, 1));
            sqlite3_step(headAdd);
            sqlite3_reset(headAdd);
            it = righe.insert(chiave, 0);
        }
        const int bns = ++it.value();
        const double conIva = costo + costo * ivaN / 100.0;
        const double marg = pubblico == 0 ? 0 : std::nearbyint((pubblico - conIva) / pubblico * 100.0 * 100.0) / 100.0;
        char descrizione[36];
        std::snprintf(descrizione, sizeof descrizione, "%-35.*s", r.at(45, 30).second, r.at(45, 30).first);
        sqlite3_bind_int64(lineAdd, 1, num);
        sqlite3_bind_int64(lineAdd, 2, anno);
        testo(lineAdd, 3, r.at(12, 8));
        sqlite3_bind_int(lineAdd, 4, bns);
        sqlite3_bind_int64(lineAdd, 5, codice);
        sqlite3_bind_double(lineAdd, 6, imballo);
        sqlite3_bind_double(lineAdd, 7, costo);
        testo(lineAdd, 8, iva);
        sqlite3_bind_double(lineAdd, 9, pubblico);
        sqlite3_bind_text(lineAdd, 10, unita.c_str(), int(unita.size()), SQLITE_TRANSIENT);
        testo(lineAdd, 11, ean);
        testo(lineAdd, 12, r.at(21, 9));
        sqlite3_bind_text(lineAdd, 13, descrizione, 35, SQLITE_TRANSIENT);
        if (r.n < 203)
            sqlite3_bind_text(lineAdd, 14, ".", 1, SQLITE_STATIC);
        else
            testo(lineAdd, 14, r.at(203, 15));
        sqlite3_bind_text(lineAdd, 15, fornitore.c_str(), 45, SQLITE_STATIC);
        sqlite3_bind_int(lineAdd, 16, 25);
        sqlite3_bind_double(lineAdd, 17, marg);
        sqlite3_bind_double(lineAdd, 18, double(r.intero(236, 3)));
        sqlite3_bind_text(lineAdd, 19, marcatore, -1, SQLITE_STATIC);
        testo(lineAdd, 20, r.at(219, 100));
        sqlite3_step(lineAdd);
        sqlite3_reset(lineAdd);
    }
    for (sqlite3_stmt* s : {eanSeek, artSeek, eanAdd, artOffer, artAdd, headAdd, lineAdd})
        sqlite3_finalize(s);
    return exec(h, "COMMIT");
}

// ---- the window's opening and the order ----------------------------------------------------------

int aperturaRaw(sqlite3* h) {
    const QByteArray sql = promozioni::apertura({}).sql().toUtf8();
    sqlite3_stmt* s = prepara(h, sql.constData());
    sqlite3_bind_int(s, 1, kGrande);
    sqlite3_bind_int(s, 2, 2026);
    int n = 0, letti = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        if (n < kSchermo)
            for (int c = 0; c < promozioni::kColonne; ++c)
                letti += sqlite3_column_bytes(s, c);
        ++n;
    }
    sqlite3_finalize(s);
    return n + (letti < 0 ? 1 : 0);
}

// What the window does on opening: its query read (the grid model reads a selection of up to 5,000 rows
// at once), its count, and the first screen written as the grid writes each cell.
int aperturaSorvel(QSqlDatabase db) {
    const promozioni::Interrogazione q = promozioni::apertura({2026, kGrande});
    Recordset rs = Recordset::query(db, q.sql(), q.valori);
    const int n = rs.recordCount();
    int scritti = 0;
    for (int r = 0; r < std::min(n, kSchermo); ++r)
        for (int c = 0; c < promozioni::kColonne; ++c)
            scritti += int(promozioni::testoCella(c, rs.valueAt(r, c)).size());
    return n + (scritti < 0 ? 1 : 0);
}

bool ordineRaw(sqlite3* h) {
    exec(h, "BEGIN");
    sqlite3_stmt* t = prepara(h, "SELECT tipo FROM locte WHERE Numero = ?1 AND Anno = ?2 ORDER BY rowid LIMIT 1");
    sqlite3_bind_int(t, 1, kGrande);
    sqlite3_bind_int(t, 2, 2026);
    std::string tipo;
    if (sqlite3_step(t) == SQLITE_ROW)
        tipo = reinterpret_cast<const char*>(sqlite3_column_text(t, 0));
    sqlite3_finalize(t);
    const int anno = QDate::currentDate().year();
    sqlite3_stmt* ultimo = prepara(h, "SELECT MAX(Numero) FROM testa WHERE Anno = ?1");
    sqlite3_bind_int(ultimo, 1, anno);
    sqlite3_step(ultimo);
    const int n = sqlite3_column_int(ultimo, 0) + 1;
    sqlite3_finalize(ultimo);
    const QByteArray oggi = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    sqlite3_stmt* testa = prepara(h, "INSERT INTO testa (Anno, Numero, DataOr, cliente, dsccliente, codsede, dscsede, codlis, fl3ts,"
                                     " ordine_tipo, data1, data2) VALUES (?1, ?2, ?3, 1, ?5, 0, ' ', '01', 'I', ?4, '05/12/2026', '20/12/2026')");
    sqlite3_bind_int(testa, 1, anno);
    sqlite3_bind_int(testa, 2, n);
    sqlite3_bind_text(testa, 3, oggi.constData(), int(oggi.size()), SQLITE_STATIC);
    const char* ordine = tipo == "L" ? "VOLANTINO CASH" : tipo == "V" ? "GRAN RISPARMIO" : "";
    sqlite3_bind_text(testa, 4, ordine, -1, SQLITE_STATIC);
    const QByteArray cliente = QByteArray("BOTTEGA").leftJustified(35, ' ');
    sqlite3_bind_text(testa, 5, cliente.constData(), 35, SQLITE_STATIC);
    sqlite3_step(testa);
    sqlite3_finalize(testa);
    sqlite3_stmt* righe = prepara(h, "SELECT articoli, imballo, Sel, iva, costof, unitam, eanrig, descrizione, desgru, bflag1, rowid"
                                     " FROM locmo WHERE bnumer = ?1 AND bannoc = ?2 AND Sel > 0 ORDER BY bnumer, bns");
    sqlite3_stmt* art = prepara(h, "SELECT 1 FROM articolo WHERE codart = ?1");
    sqlite3_stmt* riga = prepara(h, "INSERT INTO movimenti (bannoc, bnumer, bns, bdator, articoli, eanrig, descrizione, unitam, imballo,"
                                    " quantita, colli, prezzo, iva, totrig, desgru, bflag1, bflag3) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8,"
                                    " ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, 0)");
    sqlite3_stmt* libero = prepara(h, "UPDATE locmo SET Sel = NULL WHERE rowid = ?1");
    sqlite3_bind_int(righe, 1, kGrande);
    sqlite3_bind_int(righe, 2, 2026);
    int bns = 0;
    while (sqlite3_step(righe) == SQLITE_ROW) {
        sqlite3_bind_int64(art, 1, sqlite3_column_int64(righe, 0));
        const bool presente = sqlite3_step(art) == SQLITE_ROW;
        sqlite3_reset(art);
        if (!presente)
            continue;
        const double sel = sqlite3_column_double(righe, 2), imballo = sqlite3_column_double(righe, 1),
                     costo = sqlite3_column_double(righe, 4);
        sqlite3_bind_int(riga, 1, anno);
        sqlite3_bind_int(riga, 2, n);
        sqlite3_bind_int(riga, 3, ++bns);
        sqlite3_bind_text(riga, 4, oggi.constData(), int(oggi.size()), SQLITE_STATIC);
        sqlite3_bind_int64(riga, 5, sqlite3_column_int64(righe, 0));
        sqlite3_bind_value(riga, 6, sqlite3_column_value(righe, 6));
        sqlite3_bind_value(riga, 7, sqlite3_column_value(righe, 7));
        sqlite3_bind_value(riga, 8, sqlite3_column_value(righe, 5));
        sqlite3_bind_double(riga, 9, imballo);
        sqlite3_bind_double(riga, 10, sel);
        sqlite3_bind_double(riga, 11, sel * imballo);
        // Cents on 15 significant digits first, as the order document rounds a price.
        char cents[32];
        std::snprintf(cents, sizeof cents, "%.15g", costo * 100.0);
        sqlite3_bind_double(riga, 12, std::nearbyint(std::atof(cents)) / 100.0);
        sqlite3_bind_int(riga, 13, int(std::nearbyint(std::atof(reinterpret_cast<const char*>(sqlite3_column_text(righe, 3))))));
        sqlite3_bind_double(riga, 14, sel * (imballo * costo));
        sqlite3_bind_value(riga, 15, sqlite3_column_value(righe, 8));
        sqlite3_bind_value(riga, 16, sqlite3_column_value(righe, 9));
        sqlite3_step(riga);
        sqlite3_reset(riga);
        sqlite3_bind_int64(libero, 1, sqlite3_column_int64(righe, 10));
        sqlite3_step(libero);
        sqlite3_reset(libero);
    }
    for (sqlite3_stmt* s : {righe, art, riga, libero})
        sqlite3_finalize(s);
    return exec(h, "COMMIT");
}

// ---- checks and figures -------------------------------------------------------------------------

QString somma(sqlite3* h, const char* sql) {
    sqlite3_stmt* s = prepara(h, sql);
    QString out;
    if (sqlite3_step(s) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(s); ++c)
            out += QString::number(sqlite3_column_double(s, c), 'f', 4) + QLatin1Char('|');
    sqlite3_finalize(s);
    return out;
}

QString controlloCarico(sqlite3* h) {
    return somma(h, "SELECT COUNT(*), SUM(bns), SUM(articoli), total(imballo), total(costof), total(marg), total(ric), total(codrep),"
                    " SUM(length(descrizione) + length(taglia) + length(desa100) + length(unitam)), SUM(dsccolore <> '') FROM locmo") +
           somma(h, "SELECT COUNT(*), SUM(Numero), SUM(length(dsccliente)) FROM locte") +
           somma(h, "SELECT COUNT(*), total(przoff), SUM(fl1art = 1), SUM(data1 = '2026-12-05') FROM articolo") +
           somma(h, "SELECT COUNT(*) FROM codean");
}

QString controlloOrdine(sqlite3* h) {
    return somma(h, "SELECT COUNT(*), SUM(bns), SUM(articoli), total(quantita), total(colli), total(prezzo), total(totrig), total(iva) FROM movimenti") +
           somma(h, "SELECT COUNT(*), SUM(Numero), SUM(length(ordine_tipo)) FROM testa") +
           somma(h, "SELECT COUNT(Sel) FROM locmo");
}

// Memory: the peak resident size reached by the work over what was resident before it.
long kb(const char* campo) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(campo))
            return l.mid(int(std::strlen(campo))).trimmed().split(' ').first().toLong();
    return 0;
}
void azzeroPicco() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
struct Memoria {
    long prima = 0;
    long mb = 0;
    void inizio() {
        azzeroPicco();
        prima = kb("VmRSS:");
    }
    void fine() { mb = std::max(mb, (kb("VmHWM:") - prima) / 1024); }
};

void figure(const char* cosa, double sorvel, double floor, long mb) {
    bench::figure(QString::fromLatin1(cosa), sorvel);
    bench::figure(QString::fromLatin1(cosa) + QStringLiteral(" floor"), floor);
    bench::ratio(QString::fromLatin1(cosa), sorvel, floor);
    std::printf("%s memory: %ld MB\n", cosa, mb);
}

bool copia(const QString& da, const QString& a) {
    QFile::remove(a);
    QFile::remove(a + QStringLiteral("-journal"));
    return QFile::copy(da, a);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::Root root;
    Modulo1& m = M();
    m.cod_cliente = 1;
    m.desc_cliente = QStringLiteral("BOTTEGA");
    m.cod_listino = QStringLiteral("01");
    QString err;
    const QString base = root.filePath(QStringLiteral("base.db"));
    if (!db::openOrCreate(base, &err).isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    database::close(base);
    QByteArray promo, ass;
    for (int i = 0; i < kAssegnate + kAltre; ++i)
        promo += rigaPromo(i);
    QSet<int> numeri;
    for (int i = 0; i < kAssegnate; ++i)
        numeri.insert(promozioneDi(i));
    for (int n : numeri)
        ass += "2026" + numero(n, 5) + "000123S\r\n";
    for (int n = 6001; n <= 6000 + kAltre / 10; ++n)
        ass += "2026" + numero(n, 5) + "000999S\r\n";
    const QString cartella = m.unita_disco + m.cartella_dati;
    const QString promoPath = drive::realPath(cartella + promozioni::kPromozioni);
    const QString assPath = drive::realPath(cartella + promozioni::kAssegnazioni);
    if (!semina(base) || !scrivoFile(promoPath, promo) || !scrivoFile(assPath, ass)) {
        std::fprintf(stderr, "cannot prepare the data\n");
        return 1;
    }
    const QString dbPath = drive::realPath(m.percorso_dati);
    const QString rawPath = root.filePath(QStringLiteral("raw.db"));

    double carico = 1e18, caricoFloor = 1e18, apertura = 1e18, aperturaFloor = 1e18, ordine = 1e18, ordineFloor = 1e18;
    Memoria memCarico, memApertura, memOrdine;
    QString checkCarico, checkOrdine;
    int righeApertura = 0;
    for (int giro = 0; giro < kGiri; ++giro) {
        database::close(m.percorso_dati);
        if (!copia(base, dbPath) || !copia(base, rawPath))
            return 1;
        QSqlDatabase db = database::open(m.percorso_dati, &err);
        sqlite3* raw = nullptr;
        sqlite3_open(QFile::encodeName(rawPath).constData(), &raw);
        // Warm connections: each has read the tables once.
        database::select(db, QStringLiteral("SELECT COUNT(*) FROM articolo")).next();
        somma(raw, "SELECT COUNT(*) FROM articolo");

        // The list's load.
        memCarico.inizio();
        promozioni::Result r;
        int pagina = 0;
        carico = std::min(carico, bench::timeMs([&] {
            r = promozioni::importa(db, cartella, 0, QString(45, QLatin1Char(' ')), {}, 20005);
            Recordset rs = Recordset::query(db, promozioni::queryLista());
            const int n = rs.recordCount();
            for (int i = 0; i < std::min(n, kSchermo); ++i)
                pagina += rs.valueAt(i, 4).toString().isEmpty() ? 0 : 1;
        }));
        memCarico.fine();
        if (r.report.failed() || r.accettate != kAssegnate) {
            std::fprintf(stderr, "import: %s (%d lines)\n", qPrintable(r.report.error), r.accettate);
            return 1;
        }
        caricoFloor = std::min(caricoFloor, bench::timeMs([&] {
            if (!caricoRaw(raw, promoPath, assPath))
                std::fprintf(stderr, "raw import failed\n");
            primaPaginaRaw(raw);
        }));
        sqlite3* sv = nullptr;
        sqlite3_open(QFile::encodeName(dbPath).constData(), &sv);
        checkCarico = controlloCarico(sv);
        if (checkCarico != controlloCarico(raw)) {
            std::fprintf(stderr, "the list's load and its floor differ:\n%s\n%s\n", qPrintable(checkCarico), qPrintable(controlloCarico(raw)));
            return 1;
        }

        // The window's opening on the 2,000-line promotion.
        memApertura.inizio();
        apertura = std::min(apertura, bench::timeMs([&] { righeApertura = aperturaSorvel(db); }));
        memApertura.fine();
        int righeRaw = 0;
        aperturaFloor = std::min(aperturaFloor, bench::timeMs([&] { righeRaw = aperturaRaw(raw); }));
        if (righeApertura != kRigheGrande || righeRaw != kRigheGrande) {
            std::fprintf(stderr, "the window shows %d lines, its floor %d\n", righeApertura, righeRaw);
            return 1;
        }

        // The order of all its lines.
        for (sqlite3* h : {sv, raw})
            exec(h, "UPDATE locmo SET Sel = 1 + bns % 5 WHERE bnumer = 5000 AND bannoc = 2026");
        memOrdine.inizio();
        promozioni::OrdineCreato o;
        ordine = std::min(ordine, bench::timeMs([&] { o = promozioni::creaOrdine(db, {2026, kGrande}, QDate(2026, 12, 5), QDate(2026, 12, 20)); }));
        memOrdine.fine();
        if (!o.errore.isEmpty() || o.righe != kRigheGrande) {
            std::fprintf(stderr, "order: %s (%d lines)\n", qPrintable(o.errore), o.righe);
            return 1;
        }
        ordineFloor = std::min(ordineFloor, bench::timeMs([&] { ordineRaw(raw); }));
        checkOrdine = controlloOrdine(sv);
        if (checkOrdine != controlloOrdine(raw)) {
            std::fprintf(stderr, "the order and its floor differ:\n%s\n%s\n", qPrintable(checkOrdine), qPrintable(controlloOrdine(raw)));
            return 1;
        }
        sqlite3_close(sv);
        sqlite3_close(raw);
    }
    std::printf("checked: list load %s; order %s\n", qPrintable(checkCarico), qPrintable(checkOrdine));
    figure("promotion list load", carico, caricoFloor, memCarico.mb);
    figure("promotion window opening", apertura, aperturaFloor, memApertura.mb);
    figure("order from a promotion", ordine, ordineFloor, memOrdine.mb);
    return 0;
}
