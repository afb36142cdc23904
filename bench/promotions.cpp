// Times the promotions beside their floors in the same run:
//  - the promotion list's load: the promotion import of 5,000 promotions (50,000 lines assigned to the
//    outlet out of 55,000) against 50,000 articles, and the grid's first page of headers; the floor
//    reads each of the two files once, whole, cuts every line's fields at their columns in place (text
//    copied only when it is not ASCII), and writes the same rows with the sqlite3 C API on a warm
//    connection in one transaction, committed, then reads the same first page. Both are checked to have
//    made the same rows: a count and a checksum of every column of every row of locte, locmo, articolo
//    and codean, and of every value of the first page;
//  - the promotion window's opening on a 2,000-line promotion (its query, its count, the first screen
//    written as the grid writes it), beside the same selection stepped through raw;
//  - the order made from all 2,000 lines, beside a raw program writing the same header and lines and
//    clearing the same quantities.
// The other two pairs are checked to leave the same rows (a count and sums of their figures); each figure
// is the best of three.
#include "benchutil.h"
#include "promotions/ordine.h"
#include "promotions/promozione.h"
#include "promotions/promozioni.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <sqlite3.h>

namespace {

// Seeded articles are codes 1..50,000, each with EAN 80 followed by its code in 11 digits.
constexpr int kArticoli = 50000;
constexpr int kAssegnate = 50000;    // lines of the promotions assigned to the outlet
constexpr int kAltre = 5000;         // lines of promotions of other outlets
// Number of the promotion that holds the 2,000 lines.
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
    // Lines from 50,000 on go ten to a promotion starting at 6001: i = 54,999 gives 6,500.
    return 6001 + (i - kAssegnate) / 10;
}

QByteArray rigaPromo(int i) {
    // One line in twenty without EAN, one with a new EAN of a known article, one with a new article.
    const int tipo = i % 20;
    // Type 2 uses codes 100,000 + i, beyond every seeded article. Other lines cycle through
    // 1..50,000.
    const qint64 codice = tipo == 2 ? 100000 + i : i % kArticoli + 1;
    // EANs starting 81 or 82 are not in codean after semina; those starting 80 are.
    const QByteArray ean = tipo == 0 ? QByteArray("0000000000000") : tipo == 1 ? "81" + numero(codice, 11)
                                                                   : tipo == 2 ? "82" + numero(codice, 11)
                                                                               : "80" + numero(codice, 11);
    // A 318-column record of blanks. put writes at a 1-based column, as the loads read it.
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
    // Columns 203-217, read as the note. A note starting "Rifatturazione" gives a new article
    // tipges 'D'.
    put(203, i % 10 ? "NOVITA'        " : "Rifatturazione ");
    put(219, largo("DESCRIZIONE LUNGA " + QByteArray::number(i), 100));
    // Written after the long description, so these three digits replace its columns 236-238.
    put(236, numero(i % 40, 3));
    return l + "\r\n";
}

bool scrivoFile(const QString& path, const QByteArray& dati) {
    QFile f(path);
    // True only if the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(dati) == dati.size();
}

// Only SQLITE_OK counts as success; the error text is dropped.
bool exec(sqlite3* h, const char* sql) { return sqlite3_exec(h, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

sqlite3_stmt* prepara(sqlite3* h, const char* sql) {
    sqlite3_stmt* s = nullptr;
    // On failure the error is printed and s stays null.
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
        // Price is 1.00 + (c % 500) / 100, so code 7 gives 1.07.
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
    // Headers and lines of a 2025 import: 5,000 headers and 50,000 lines. Both loads delete them
    // all before writing.
    exec(h, "INSERT INTO locte (Anno, Numero, codutente, tipo) SELECT 2025, codart, 1, 'L' FROM articolo WHERE codart <= 5000");
    exec(h, "INSERT INTO locmo (bannoc, bnumer, bns, articoli, descrizione) SELECT 2025, 1 + codart % 5000, codart, codart, desart FROM articolo");
    // Only the result of COMMIT decides success.
    const bool ok = exec(h, "COMMIT");
    sqlite3_close(h);
    return ok;
}

// ---- the floor of the list's load ---------------------------------------------------------------

// A whole file, read once.
std::vector<char> leggoTutto(const QString& path) {
    std::vector<char> out;
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return out;
    // The size comes from seeking to the end. A missing file or a short read leaves the vector
    // empty.
    std::fseek(f, 0, SEEK_END);
    out.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(out.data(), 1, out.size(), f) != out.size())
        out.clear();
    std::fclose(f);
    return out;
}

// A line of fixed columns; a field past its end is cut there.
struct Linea {
    const char* p = nullptr;
    int n = 0;
    // Clamped to the line's end: at(203) on a 144-character line points at its end.
    const char* at(int start) const { return p + std::min(start - 1, n); }
    // Gives the characters actually present: on a 144-character line, width(203, 15) is 0 and
    // width(136, 9) is 9.
    int width(int start, int length) const { return std::max(0, std::min(length, n - (start - 1))); }
};

// The lines of a file in turn: CR LF, LF or CR ends a line.
struct Righe {
    const char* p;
    const char* end;
    // Lines point into the buffer with no copy, so the buffer must outlive them.
    bool next(Linea& l) {
        if (p >= end)
            return false;
        const char* e = p;
        while (e < end && *e != '\n' && *e != '\r')
            ++e;
        l.p = p;
        l.n = int(e - p);
        // A CR LF pair is skipped as one end, and a lone CR or LF as one. A last line without an
        // end is still returned, so "a\r\nb" gives "a" and then "b".
        p = e < end && *e == '\r' && e + 1 < end && e[1] == '\n' ? e + 2 : e + 1;
        return true;
    }
};

// An empty line also counts as vuota.
bool vuota(const Linea& l) {
    for (int i = 0; i < l.n; ++i)
        if (l.p[i] != ' ' && l.p[i] != '\t')
            return false;
    return true;
}

// Windows-1252 text as stored (UTF-8): ASCII as it is, without a copy.
struct Testo {
    std::string buf;
    // Returns the text in place when it is all ASCII. Otherwise it returns the converted copy in
    // buf, valid until the next call on the same Testo.
    std::pair<const char*, int> of(const char* p, int n) {
        int i = 0;
        while (i < n && static_cast<unsigned char>(p[i]) < 0x80)
            ++i;
        if (i == n)
            return {p, n};
        const QByteArray u = bench::cp1252(p, n).toUtf8();
        buf.assign(u.constData(), size_t(u.size()));
        return {buf.data(), int(buf.size())};
    }
};

// A date of the file, "dd/mm/yy", as ISO text (years 00-29 in this century); the zero date when it is
// none. The same text as the line before is not converted again.
struct DataIso {
    char testo[8] = {};
    int n = -1;
    char iso[11] = {};
    const char* of(const char* p, int len) {
        // The same text as the previous call returns the stored result. n starts at -1, so the
        // first call always converts.
        if (len == n && std::memcmp(p, testo, size_t(len)) == 0)
            return iso;
        n = len;
        std::memcpy(testo, p, size_t(len));
        const auto cifre = [&](int i) { return p[i] >= '0' && p[i] <= '9'; };
        // Only exactly "dd/mm/yy" counts; anything else is no date.
        const bool data = len == 8 && cifre(0) && cifre(1) && p[2] == '/' && cifre(3) && cifre(4) && p[5] == '/' && cifre(6) && cifre(7);
        const int d = data ? (p[0] - '0') * 10 + p[1] - '0' : 0, m = data ? (p[3] - '0') * 10 + p[4] - '0' : 0;
        const int yy = data ? (p[6] - '0') * 10 + p[7] - '0' : 0;
        // Years 00-29 are 20xx and 30-99 are 19xx. With no date, d and m are 0 and the QDate is
        // invalid.
        const QDate giorno(yy < 30 ? 2000 + yy : 1900 + yy, m, d);
        if (giorno.isValid())
            std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", giorno.year(), m, d);
        else
            std::memcpy(iso, "1899-12-30", 11);
        return iso;
    }
};

// The values of the list's first page, as the grid shows them (Null apart from empty text), folded.
void piegoValore(bench::Rows& r, bool nullo, const char* p, qsizetype n) {
    // The null flag goes in first, so a NULL and an empty text fold differently.
    r.add(qint64(nullo));
    if (!nullo)
        r.add(p, n);
}

bench::Rows primaPaginaRaw(sqlite3* h) {
    // The list's first-page query, with headers ordered by number.
    bench::Stmt s(h, "SELECT [Anno],[Numero] ,[Data1] as Sell_OutI,[Data2] as Sell_outF,[dsccliente] as Descrizione,"
                     "[codutente],[dataor],[cliente],[tipo] FROM locte ORDER BY [numero] ");
    bench::Rows r;
    // Stops at kSchermo rows; r.count counts the rows begun by r.row().
    while (r.count < kSchermo && s.row()) {
        r.row();
        for (int c = 0; c < 9; ++c)
            piegoValore(r, s.isNull(c), s.text(c), s.bytes(c));
    }
    s.reset();
    return r;
}

// The statements of the floor's load, prepared once on its connection.
struct Istruzioni {
    // Each statement is prepared once for the whole load.
    explicit Istruzioni(sqlite3* h)
        : eanSeek(h, "SELECT 1 FROM codean WHERE eanare = ?1 LIMIT 1"),
          artSeek(h, "SELECT imbart, umart FROM articolo WHERE codart = ?1"),
          eanAdd(h, "INSERT INTO codean (eanare, statoe, codare) VALUES (?1, 'PROM', ?2)"),
          artOffer(h, "UPDATE articolo SET przoff = ?2, data1 = ?3, data2 = ?4, fl1art = 1 WHERE codart = ?1"),
          artAdd(h, "INSERT INTO articolo (codart, stato, Colli, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru,"
                    " dessot, desfor, przoff, data1, data2, fl1art, tipges, tipart) VALUES (?1, 'PROM', NULL, ?2, ?3, ?4, ?5, ?6,"
                    " ?7, 'Si', 'PROMOZIONI', 'ARTICOLI IN PROMOZ.', '..', ?6, ?8, ?9, 1, ?10, 'S')"),
          headAdd(h, "INSERT INTO locte (codutente, Numero, Anno, dataor, dsccliente, cliente, Data1, Data2, tipo)"
                     " VALUES (1, ?1, ?2, ?3, ?4, NULL, ?5, ?6, ?7)"),
          lineAdd(h, "INSERT INTO locmo (bnumer, bannoc, bdator, bns, articoli, imballo, prezzo, codute, costof, cosmp, quantita,"
                     " bflag2, iva, przpub, unitam, eanrig, colli, codafo, sconto, scopro, przpro, codpro, commesso, descrizione,"
                     " taglia, desfor, desgru, tipmov, bflag1, ric, marg, codrep, dsccolore, desa100)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, 1, ?7, NULL, 0, '.', ?8, ?9, ?10, ?11, 0, ?12, 0, 0, ?9, NULL, 0, ?13,"
                     " ?14, ?15, NULL, 'AR', 0, ?16, ?17, ?18, ?19, ?20)") {}
    bench::Stmt eanSeek, artSeek, eanAdd, artOffer, artAdd, headAdd, lineAdd;
};

bool caricoRaw(sqlite3* h, const QString& promoPath, const QString& assPath) {
    // Both files are read whole, and lines are cut in place.
    const std::vector<char> ass = leggoTutto(assPath);
    const std::vector<char> promo = leggoTutto(promoPath);
    // An empty promotions file is a failure before anything is written.
    if (promo.empty())
        return false;
    bench::exec(h, "BEGIN");
    qint64 cliente = 0;
    {
        bench::Stmt c(h, "SELECT codfat FROM clienti WHERE codcliente = 1");
        // Stays 0 when the outlet has no row, and then every promotion passes.
        if (c.row())
            bench::wholeField(c.text(0), c.bytes(0), &cliente);
        c.reset();
    }
    // The promotions given to the outlet: by number 30 and above, or with the flag "S".
    std::unordered_set<qint64> assegnate;
    Linea l;
    for (Righe righe{ass.data(), ass.data() + ass.size()}; righe.next(l);) {
        qint64 cli = 0;
        const qint64 num = bench::digitsField(l.at(5), l.width(5, 5));
        // The flag is read only when the line reaches column 16.
        if (bench::wholeField(l.at(10), l.width(10, 6), &cli) && cli == cliente && (num >= 30 || (l.n >= 16 && l.p[15] == 'S')))
            assegnate.insert(bench::digitsField(l.at(1), l.width(1, 4)) * 100000 + num);
    }

    // The earlier import's headers and lines are deleted.
    bench::exec(h, "DELETE FROM locte; DELETE FROM locmo");
    Istruzioni st(h);
    const char* const fornitore = "                                             ";  // 45 blanks
    std::unordered_map<qint64, int> ultimaRiga;
    // One buffer for each text bound, so that every value lives until its statement has run.
    Testo tData, tCodice, tEan, tDesc, tUnita, tIva, tInizio, tFine, tTipo, tDescPromo, tNota, tLunga;
    std::string umart, descrizione35;
    DataIso dal, al;
    for (Righe righe{promo.data(), promo.data() + promo.size()}; righe.next(l);) {
        qint64 codice = 0;
        // Blank lines are skipped, as are lines shorter than 144 characters (the end of the public
        // price) and lines without a whole code.
        if (vuota(l) || l.n < 144 || !bench::wholeField(l.at(21), l.width(21, 9), &codice))
            continue;
        const qint64 anno = bench::digitsField(l.at(1), l.width(1, 4)), num = bench::digitsField(l.at(6), l.width(6, 5));
        const qint64 chiave = anno * 100000 + num;
        if (cliente != 0 && !assegnate.count(chiave))
            continue;
        // Fields are clamped to the line, each into its own Testo.
        const auto testo = [&](Testo& t, int start, int length) { return t.of(l.at(start), l.width(start, length)); };
        const double costo = double(bench::digitsField(l.at(102), 9)) / 1000.0;
        const double pubblico = double(bench::digitsField(l.at(136), 9)) / 1000.0;
        const double pezzi = double(bench::digitsField(l.at(76), 4));
        const double ivaN = double(bench::digitsField(l.at(84), 2));
        const auto ean = testo(tEan, 31, 13);
        const auto desc = testo(tDesc, 45, 30);
        // ISO dates for articolo, converted once per distinct text.
        const char* inizio = dal.of(l.at(114), l.width(114, 8));
        const char* fine = al.of(l.at(125), l.width(125, 8));
        double imballo = pezzi;
        // When set, imballo is written as NULL.
        bool imballoNullo = false;
        std::pair<const char*, int> unita = testo(tUnita, 81, 2);
        const char* marcatore = "";
        // Thirteen zeros mean no EAN. A shorter field is looked up as it stands.
        if (ean.second != 13 || std::memcmp(ean.first, "0000000000000", 13) != 0) {
            st.eanSeek.bind(1, ean.first, ean.second);
            const bool eanNoto = st.eanSeek.row();
            st.eanSeek.reset();
            st.artSeek.bind(1, codice);
            const bool art = st.artSeek.row();
            if (art && eanNoto) {
                // The line takes the article's pack and unit.
                imballoNullo = st.artSeek.isNull(0);
                imballo = st.artSeek.real(0);
                // A NULL unit becomes empty text.
                umart.assign(st.artSeek.text(1) ? st.artSeek.text(1) : "", size_t(st.artSeek.bytes(1)));
                unita = {umart.data(), int(umart.size())};
            }
            st.artSeek.reset();
            // A new EAN gets a row with 'PROM' and marks the line. A new article is created only
            // when its code is also unknown.
            if (!eanNoto) {
                st.eanAdd.bind(1, ean.first, ean.second).bind(2, codice).run();
                marcatore = "* NUOVO EAN *";
                if (!art) {
                    const bool rifatturazione = l.width(203, 14) == 14 && std::memcmp(l.at(203), "Rifatturazione", 14) == 0;
                    st.artAdd.bind(1, codice).bind(2, desc.first, desc.second).bind(3, unita.first, unita.second).bind(4, pezzi);
                    // VAT is rounded to a whole number.
                    st.artAdd.bind(5, sqlite3_int64(std::nearbyint(ivaN))).bind(6, costo).bind(7, ean.first, ean.second);
                    st.artAdd.bind(8, inizio, 10).bind(9, fine, 10).bind(10, rifatturazione ? "D" : "M", 1).run();
                }
            } else if (art) {
                // Known EAN and known article: offer at cost with the ISO dates. A known EAN with
                // no article changes nothing.
                st.artOffer.bind(1, codice).bind(2, costo).bind(3, inizio, 10).bind(4, fine, 10).run();
            }
        }
        // The order date as the file writes it.
        const auto data = testo(tData, 12, 8);
        auto it = ultimaRiga.find(chiave);
        if (it == ultimaRiga.end()) {
            // The header comes from the first line of each promotion, with its dates kept as
            // written.
            const auto descPromo = testo(tDescPromo, 152, 45), da = testo(tInizio, 114, 8), a = testo(tFine, 125, 8), tipo = testo(tTipo, 134, 1);
            st.headAdd.bind(1, num).bind(2, anno).bind(3, data.first, data.second).bind(4, descPromo.first, descPromo.second);
            st.headAdd.bind(5, da.first, da.second).bind(6, a.first, a.second).bind(7, tipo.first, tipo.second).run();
            it = ultimaRiga.emplace(chiave, 0).first;
        }
        // Cost plus VAT: 9.001 at 22 percent gives 10.98122.
        const double conIva = costo + costo * ivaN / 100.0;
        // Margin on the public price, to two decimals. A public price of 15.001 gives 26.7968...,
        // stored as 26.8. A zero public price gives 0.
        const double marg = pubblico == 0 ? 0 : std::nearbyint((pubblico - conIva) / pubblico * 100.0 * 100.0) / 100.0;
        // The description filled with blanks to 35 characters.
        descrizione35.assign(desc.first, size_t(desc.second));
        // Padding counts source columns, not converted bytes. Lines reach column 144, so the field
        // is always 30 columns and gets 5 blanks.
        descrizione35.append(size_t(35 - l.width(45, 30)), ' ');
        const auto codiceTesto = testo(tCodice, 21, 9), iva = testo(tIva, 84, 2), lunga = testo(tLunga, 219, 100);
        // A line without the note column gets ".".
        const auto nota = l.n < 203 ? std::pair<const char*, int>{".", 1} : testo(tNota, 203, 15);
        // Numbers each promotion's lines from 1 in file order.
        st.lineAdd.bind(1, num).bind(2, anno).bind(3, data.first, data.second).bind(4, ++it->second).bind(5, codice);
        if (imballoNullo)
            st.lineAdd.bindNull(6);
        else
            st.lineAdd.bind(6, imballo);
        st.lineAdd.bind(7, costo).bind(8, iva.first, iva.second).bind(9, pubblico).bind(10, unita.first, unita.second);
        st.lineAdd.bind(11, ean.first, ean.second).bind(12, codiceTesto.first, codiceTesto.second);
        st.lineAdd.bind(13, descrizione35.data(), int(descrizione35.size())).bind(14, nota.first, nota.second);
        // ?16 (ric) is always 25, and ?18 comes from columns 236-238.
        st.lineAdd.bind(15, fornitore, 45).bind(16, 25).bind(17, marg).bind(18, double(bench::digitsField(l.at(236), l.width(236, 3))));
        st.lineAdd.bind(19, marcatore, int(std::strlen(marcatore))).bind(20, lunga.first, lunga.second).run();
    }
    // Returns true once the commit has run.
    bench::exec(h, "COMMIT");
    return true;
}

// Every row the list's load leaves in the tables it writes (every column, in table order).
bench::Rows tabelleCarico(sqlite3* h) {
    // Table order and rowids both enter the checksum.
    bench::Rows all;
    for (const char* sql : {"SELECT rowid, * FROM locte ORDER BY rowid", "SELECT rowid, * FROM locmo ORDER BY rowid",
                            "SELECT rowid, * FROM articolo ORDER BY rowid", "SELECT rowid, * FROM codean ORDER BY rowid"}) {
        const bench::Rows r = bench::rowsOf(h, sql);
        all.count += r.count;
        all.add(qint64(r.sum));
    }
    return all;
}

// ---- the window's opening and the order ----------------------------------------------------------

int aperturaRaw(sqlite3* h) {
    // The SQL is built by the same call the window uses. Parameter 1 is the promotion number and
    // parameter 2 the year.
    const QByteArray sql = promozioni::apertura({}).sql().toUtf8();
    sqlite3_stmt* s = prepara(h, sql.constData());
    sqlite3_bind_int(s, 1, kGrande);
    sqlite3_bind_int(s, 2, 2026);
    int n = 0, letti = 0;
    // Every row is stepped so the count is complete, but only the first screen's bytes are read.
    while (sqlite3_step(s) == SQLITE_ROW) {
        if (n < kSchermo)
            for (int c = 0; c < promozioni::kColonne; ++c)
                letti += sqlite3_column_bytes(s, c);
        ++n;
    }
    sqlite3_finalize(s);
    // letti < 0 is false for any sum of byte counts, so the result is the row count.
    return n + (letti < 0 ? 1 : 0);
}

// What the window does on opening: its query read (the grid model reads a selection of up to 5,000 rows
// at once), its count, and the first screen written as the grid writes each cell.
int aperturaSorvel(QSqlDatabase db) {
    // The query and its bound values; recordCount gives the total.
    const promozioni::Interrogazione q = promozioni::apertura({2026, kGrande});
    Recordset rs = Recordset::query(db, q.sql(), q.valori);
    const int n = rs.recordCount();
    int scritti = 0;
    for (int r = 0; r < std::min(n, kSchermo); ++r)
        for (int c = 0; c < promozioni::kColonne; ++c)
            scritti += int(promozioni::testoCella(c, rs.valueAt(r, c)).size());
    // The same test as in aperturaRaw, so the result is the row count.
    return n + (scritti < 0 ? 1 : 0);
}

bool ordineRaw(sqlite3* h) {
    exec(h, "BEGIN");
    // The type of the promotion's first header chooses the order's kind.
    sqlite3_stmt* t = prepara(h, "SELECT tipo FROM locte WHERE Numero = ?1 AND Anno = ?2 ORDER BY rowid LIMIT 1");
    sqlite3_bind_int(t, 1, kGrande);
    sqlite3_bind_int(t, 2, 2026);
    std::string tipo;
    if (sqlite3_step(t) == SQLITE_ROW)
        tipo = reinterpret_cast<const char*>(sqlite3_column_text(t, 0));
    sqlite3_finalize(t);
    // Orders are numbered within the current year, from the highest existing number plus one. With
    // none, MAX is NULL and reads as 0, so the first order is 1.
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
    // Type L gives VOLANTINO CASH, type V gives GRAN RISPARMIO, any other gives empty text.
    const char* ordine = tipo == "L" ? "VOLANTINO CASH" : tipo == "V" ? "GRAN RISPARMIO" : "";
    sqlite3_bind_text(testa, 4, ordine, -1, SQLITE_STATIC);
    // The outlet description set in main, padded to 35.
    const QByteArray cliente = QByteArray("BOTTEGA").leftJustified(35, ' ');
    sqlite3_bind_text(testa, 5, cliente.constData(), 35, SQLITE_STATIC);
    sqlite3_step(testa);
    sqlite3_finalize(testa);
    // The selected lines (Sel > 0), in line order.
    sqlite3_stmt* righe = prepara(h, "SELECT articoli, imballo, Sel, iva, costof, unitam, eanrig, descrizione, desgru, bflag1, rowid"
                                     " FROM locmo WHERE bnumer = ?1 AND bannoc = ?2 AND Sel > 0 ORDER BY bnumer, bns");
    sqlite3_stmt* art = prepara(h, "SELECT 1 FROM articolo WHERE codart = ?1");
    sqlite3_stmt* riga = prepara(h, "INSERT INTO movimenti (bannoc, bnumer, bns, bdator, articoli, eanrig, descrizione, unitam, imballo,"
                                    " quantita, colli, prezzo, iva, totrig, desgru, bflag1, bflag3) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8,"
                                    " ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, 0)");
    sqlite3_stmt* libero = prepara(h, "UPDATE locmo SET Sel = NULL WHERE rowid = ?1");
    sqlite3_bind_int(righe, 1, kGrande);
    sqlite3_bind_int(righe, 2, 2026);
    // Renumbered from 1 over the lines actually written.
    int bns = 0;
    while (sqlite3_step(righe) == SQLITE_ROW) {
        sqlite3_bind_int64(art, 1, sqlite3_column_int64(righe, 0));
        const bool presente = sqlite3_step(art) == SQLITE_ROW;
        sqlite3_reset(art);
        // A line whose article is missing is skipped, and its Sel stays set.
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
        // Packages are quantity times pack: Sel 3 with pack 6 gives 18.
        sqlite3_bind_double(riga, 11, sel * imballo);
        // Cents on 15 significant digits first, as the order document rounds a price; the line is priced
        // at that price.
        char cents[32];
        // At 15 significant digits, a product that lands a hair under a half cent reads back as
        // the half. nearbyint, in the default rounding mode, then takes a half to the even cent.
        std::snprintf(cents, sizeof cents, "%.15g", costo * 100.0);
        const double prezzo = std::nearbyint(std::atof(cents)) / 100.0;
        sqlite3_bind_double(riga, 12, prezzo);
        // VAT is stored as text; it is parsed and rounded to an integer.
        sqlite3_bind_int(riga, 13, int(std::nearbyint(std::atof(reinterpret_cast<const char*>(sqlite3_column_text(righe, 3))))));
        // The total uses the rounded price.
        sqlite3_bind_double(riga, 14, sel * (imballo * prezzo));
        sqlite3_bind_value(riga, 15, sqlite3_column_value(righe, 8));
        sqlite3_bind_value(riga, 16, sqlite3_column_value(righe, 9));
        sqlite3_step(riga);
        sqlite3_reset(riga);
        // Sel is cleared to NULL so the line leaves the selection; controlloOrdine counts what
        // remains.
        sqlite3_bind_int64(libero, 1, sqlite3_column_int64(righe, 10));
        sqlite3_step(libero);
        sqlite3_reset(libero);
    }
    for (sqlite3_stmt* s : {righe, art, riga, libero})
        sqlite3_finalize(s);
    // Success is the result of COMMIT.
    return exec(h, "COMMIT");
}

// ---- checks and figures -------------------------------------------------------------------------

QString somma(sqlite3* h, const char* sql) {
    // Reads one row and writes each column as a double with four decimals, joined by '|'. A NULL
    // reads as 0.0000.
    sqlite3_stmt* s = prepara(h, sql);
    QString out;
    if (sqlite3_step(s) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(s); ++c)
            out += QString::number(sqlite3_column_double(s, c), 'f', 4) + QLatin1Char('|');
    sqlite3_finalize(s);
    return out;
}

QString controlloOrdine(sqlite3* h) {
    // Sums over movimenti, counts over testa, and the Sel values still set in locmo.
    return somma(h, "SELECT COUNT(*), SUM(bns), SUM(articoli), total(quantita), total(colli), total(prezzo), total(totrig), total(iva) FROM movimenti") +
           somma(h, "SELECT COUNT(*), SUM(Numero), SUM(length(ordine_tipo)) FROM testa") +
           somma(h, "SELECT COUNT(Sel) FROM locmo");
}

// Memory: the peak resident size reached by the work over what was resident before it.
long kb(const char* campo) {
    // Returns the number of kB after the label, or 0 when the file or the line is missing.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(campo))
            return l.mid(int(std::strlen(campo))).trimmed().split(' ').first().toLong();
    return 0;
}
void azzeroPicco() {
    // On Linux, writing 5 to clear_refs resets the peak resident size VmHWM.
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
    // Peak minus baseline in MB, keeping the largest over the runs.
    void fine() { mb = std::max(mb, (kb("VmHWM:") - prima) / 1024); }
};

void figure(const char* cosa, double sorvel, double floor, long mb) {
    // Prints the program's time, the floor's time, their ratio and the memory.
    bench::figure(QString::fromLatin1(cosa), sorvel);
    bench::figure(QString::fromLatin1(cosa) + QStringLiteral(" floor"), floor);
    bench::ratio(QString::fromLatin1(cosa), sorvel, floor);
    std::printf("%s memory: %ld MB\n", cosa, mb);
}

bool copia(const QString& da, const QString& a) {
    // The journal is removed with the old file so SQLite does not apply it to the new copy.
    QFile::remove(a);
    QFile::remove(a + QStringLiteral("-journal"));
    return QFile::copy(da, a);
}

}  // namespace

int main(int argc, char** argv) {
    bench::headless();
    QApplication app(argc, argv);
    // The import runs with its progress on a window's bar, as the user sees it.
    bench::ShownProgress shown;
    bench::Root root;
    Modulo1& m = M();
    // Outlet 1 matches the clienti row semina writes, and its description is the text ordineRaw
    // writes as dsccliente.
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
    // 55,000 lines: 50,000 assigned to the outlet and 5,000 for others.
    for (int i = 0; i < kAssegnate + kAltre; ++i)
        promo += rigaPromo(i);
    QSet<int> numeri;
    // Each promotion of the assigned lines (1..5,000) gets an assignment to 000123 flagged "S".
    for (int i = 0; i < kAssegnate; ++i)
        numeri.insert(promozioneDi(i));
    for (int n : numeri)
        ass += "2026" + numero(n, 5) + "000123S\r\n";
    // Promotions 6001..6500 go to 000999, another outlet, so both loads drop their 5,000 lines.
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
        // Each run starts both databases from fresh copies of base.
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
        bench::Rows pagina, paginaRaw;
        // The timed work includes reading the first page, as the floor's timed work does.
        carico = std::min(carico, bench::timeMs([&] {
            r = promozioni::importa(db, cartella, 0, QString(45, QLatin1Char(' ')), shown.callback(), 20005);
            Recordset rs = Recordset::query(db, promozioni::queryLista());
            const int n = rs.recordCount();
            for (int i = 0; i < std::min(n, kSchermo); ++i) {
                pagina.row();
                for (int c = 0; c < 9; ++c) {
                    const QVariant v = rs.valueAt(i, c);
                    // Values are folded as UTF-8 text, as the grid shows them.
                    const QByteArray t = v.toString().toUtf8();
                    piegoValore(pagina, v.isNull(), t.constData(), t.size());
                }
            }
        }));
        memCarico.fine();
        // Exactly 50,000 lines must be accepted.
        if (r.report.failed() || r.accettate != kAssegnate) {
            std::fprintf(stderr, "import: %s (%d lines)\n", qPrintable(r.report.error), r.accettate);
            return 1;
        }
        caricoFloor = std::min(caricoFloor, bench::timeMs([&] {
            if (!caricoRaw(raw, promoPath, assPath))
                std::fprintf(stderr, "raw import failed\n");
            paginaRaw = primaPaginaRaw(raw);
        }));
        sqlite3* sv = nullptr;
        // The program's database is opened raw to take its checksum.
        sqlite3_open(QFile::encodeName(dbPath).constData(), &sv);
        const bench::Rows tabelle = tabelleCarico(sv);
        // Both the loads and the first pages must match, and the page must hold all 40 rows.
        if (!bench::sameRows(QStringLiteral("the list's load (locte, locmo, articolo, codean)"), tabelle, tabelleCarico(raw)) ||
            !bench::sameRows(QStringLiteral("the list's first page"), pagina, paginaRaw) || pagina.count != kSchermo)
            return 1;
        checkCarico = tabelle.text() + QStringLiteral("; first page ") + pagina.text();

        // The window's opening on the 2,000-line promotion.
        memApertura.inizio();
        apertura = std::min(apertura, bench::timeMs([&] { righeApertura = aperturaSorvel(db); }));
        memApertura.fine();
        int righeRaw = 0;
        aperturaFloor = std::min(aperturaFloor, bench::timeMs([&] { righeRaw = aperturaRaw(raw); }));
        // Both sides must see all 2,000 lines.
        if (righeApertura != kRigheGrande || righeRaw != kRigheGrande) {
            std::fprintf(stderr, "the window shows %d lines, its floor %d\n", righeApertura, righeRaw);
            return 1;
        }

        // The order of all its lines.
        for (sqlite3* h : {sv, raw})
            exec(h, "UPDATE locmo SET Sel = 1 + bns % 5 WHERE bnumer = 5000 AND bannoc = 2026");
        memOrdine.inizio();
        promozioni::OrdineCreato o;
        // The order dates match those ordineRaw writes.
        ordine = std::min(ordine, bench::timeMs([&] { o = promozioni::creaOrdine(db, {2026, kGrande}, QDate(2026, 12, 5), QDate(2026, 12, 20)); }));
        memOrdine.fine();
        if (!o.errore.isEmpty() || o.righe != kRigheGrande) {
            std::fprintf(stderr, "order: %s (%d lines)\n", qPrintable(o.errore), o.righe);
            return 1;
        }
        // ordineRaw's result is not checked; the comparison below catches any difference.
        ordineFloor = std::min(ordineFloor, bench::timeMs([&] { ordineRaw(raw); }));
        checkOrdine = controlloOrdine(sv);
        if (checkOrdine != controlloOrdine(raw)) {
            std::fprintf(stderr, "the order and its floor differ:\n%s\n%s\n", qPrintable(checkOrdine), qPrintable(controlloOrdine(raw)));
            return 1;
        }
        sqlite3_close(sv);
        sqlite3_close(raw);
    }
    // Prints the checks of the last run.
    std::printf("checked: list load %s; order %s\n", qPrintable(checkCarico), qPrintable(checkOrdine));
    figure("promotion list load", carico, caricoFloor, memCarico.mb);
    figure("promotion window opening", apertura, aperturaFloor, memApertura.mb);
    figure("order from a promotion", ordine, ordineFloor, memOrdine.mb);
    return 0;
}
