// The whole price-list update on a full outlet: a price list of 100,000 articles (or as many as the first
// argument says) applied to a database that holds the previous ones, with 5,000 promotion lines, beside
// its floor in the same run.
//
// The floor is the same update rules done with the raw sqlite3 C API and plain C++ on a connection
// already open, in one transaction with the same page cache, committed: the price-list file read once a
// line at a time, each record's fields cut at their columns; codean and variazioni emptied and rebuilt
// (an EAN's first article gets its row; a new or re-priced article gets a variazioni row with its old
// price and the percentage); every article sought by its code and compared, written only when something
// differs, added when new; the outlet's price list (added when missing) and its dates; the promotions of the outlet read from their two
// files and applied (offers, new EANs and articles, locte and locmo); then the sweep of the old articles
// the list did not confirm, with their EANs. Both leave the same rows in articolo, codean, variazioni,
// listini, locte and locmo (count and checksum of every field, in table order), and the program's peak
// memory during the update is given.
#include "benchutil.h"
#include "downloads/listino.h"
#include "promotions/promozioni.h"

#include <QCoreApplication>
#include <QHash>
#include <cmath>
#include <vector>

namespace {

// Number of articles in the previous and in the new list. main replaces it from the first argument
// before seed and writeFile run, and seed, rigaListino and rigaPromo all size their data from it,
// so it must not change between them.
int kArticoli = 100000;
// Promotion lines written to the promotions file. seed marks the articles of the same kPromo lines
// as already on offer.
constexpr int kPromo = 5000;

// Pads with blanks on the right and cuts at width, so a field always fills its columns:
// fixed("GRUPPO 7", 20) gives "GRUPPO 7" followed by twelve blanks.
QByteArray fixed(const QByteArray& v, int width) { return v.leftJustified(width, ' ', true); }

// Fills with zeros on the left up to width, so numero(1001, 9) gives "000001001". A number wider
// than width is cut to width characters.
QByteArray numero(qint64 v, int width) { return QByteArray::number(v).rightJustified(width, '0', true); }

// Line i of the new price list: articles 1001..kArticoli + 1000 (the first thousand were withdrawn, the
// last thousand are new), every tenth re-priced.
QByteArray rigaListino(int i) {
    // The new list holds codes 1001..kArticoli + 1000, while seed wrote codes 1..kArticoli.
    const int code = 1000 + i;
    // The price is in ten-thousandths, as the floor reads it. Code 1010 gives 10000 + 10 * 1010 +
    // 7 = 20107, seven more than the 20100 that seed stores as 2.01. So every code ending in 0 is
    // re-priced and the others keep the seeded price.
    const int price = 10000 + (code % 5000) * 10 + (code % 10 == 0 ? 7 : 0);
    QByteArray l;
    // The 202 columns of a record plus CR LF.
    l.reserve(204);
    // Columns: code 1-9, description 10-39, unit 40-41, pack 42-44, VAT 45-46, price 47-53, EAN
    // 54-66, group 67-86, subgroup 87-106. The floor reads each field at these starts.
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
    // Columns 148-153. The list's start and end dates follow at 154 and 164, and the floor stores
    // them on the listini row.
    l += "012034";
    l += "01/12/2026";
    l += "31/12/2026";
    l += fixed("", 8);
    // Column 182, read by the floor as tipart. seed stores the same 1 + code % 3.
    l += QByteArray::number(1 + code % 3);
    l += fixed("", 20);
    l += "\r\n";
    return l;
}

QByteArray rigaPromo(int i) {
    // The (i * 19) % kArticoli step spreads the lines over codes 1001..kArticoli + 1000, the same
    // range as the new list.
    const int code = 1000 + (i * 19) % kArticoli + 1;
    // A 318-column record of blanks. put writes a value at a 1-based column, so each call below
    // names the column where the floor reads that field.
    QByteArray l(318, ' ');
    const auto put = [&](int start, const QByteArray& v) { l.replace(start - 1, v.size(), v); };
    put(1, "2026");
    // Promotion numbers 30 + i / 100, so 30..80 for i up to 5,000, with about a hundred lines
    // each.
    put(6, numero(30 + i / 100, 5));
    put(12, "01/12/26");
    put(21, numero(code, 9));
    // Every seventh line carries 80 followed by 900000 + i, an EAN no article has, so the update
    // adds it to codean and marks the line. The other lines carry their article's own EAN.
    put(31, "80" + numero(i % 7 == 0 ? 900000 + i : code, 11));
    put(45, fixed("PROMO " + QByteArray::number(code), 30));
    put(76, "0012");
    put(81, "PZ");
    put(84, "22");
    // Cost at 102 and public price at 136 are in thousandths: 9000 + i is read as 9.000 + i /
    // 1000.
    put(102, numero(9000 + i, 9));
    put(114, "05/12/26");
    put(125, "20/12/26");
    // Promotion type, copied as it stands to locte.tipo.
    put(134, "L");
    put(136, numero(15000 + i, 9));
    put(152, fixed("VOLANTINO", 50));
    return l + "\r\n";
}

bool writeFile(const QString& path, const std::function<QByteArray(int)>& line, int n) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The generator receives 1..n in turn, so generated lines are numbered from 1.
    for (int i = 1; i <= n; ++i)
        f.write(line(i));
    return true;
}

// The previous articles (1..kArticoli) as the last update left them, the articles of that update's
// promotions with their offers, their EAN codes and a listini row.
void seed(const QByteArray& dbFile) {
    // Opens its own connection on the file, and all rows go in in one transaction.
    bench::Raw db(dbFile);
    db.exec("BEGIN");
    bench::Stmt a(db.get(),
                  "INSERT INTO articolo (codart, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru, dessot, desfor, tipges,"
                  " tipart, stato, marchio, codrep, przpub, Colli, fl1art, przoff, data1, data2)"
                  " VALUES (?, ?, 'CT', ?, ?, ?, ?, 'Si', ?, '                    ', '                                   ', 'M',"
                  " ?, '', '', 0, 0, NULL, ?, ?, ?, ?)");
    bench::Stmt e(db.get(), "INSERT INTO codean (eanare, codare, statoe) VALUES (?, ?, '')");
    // Indexed by article code. It is sized kArticoli + 1001 because promotion codes reach
    // kArticoli + 1000, though only codes up to kArticoli are seeded.
    std::vector<bool> offerta(size_t(kArticoli) + 1001, false);
    for (int i = 1; i <= kPromo; ++i)
        offerta[size_t(1000 + (i * 19) % kArticoli + 1)] = true;
    for (int code = 1; code <= kArticoli; ++code) {
        const QByteArray desc = fixed("ARTICOLO " + QByteArray::number(code), 30);
        const QByteArray ean = "80" + numero(code, 11);
        const QByteArray gruppo = fixed("GRUPPO " + QByteArray::number(code % 40), 20);
        const QByteArray settore = QByteArray::number(1 + code % 3);
        const bool promo = offerta[size_t(code)];
        // An offered article gets przoff 0.9 and these dates. The rest get the zero date
        // 1899-12-30, which is what the floor writes, so on these fields only offered articles
        // fail the floor's equality test.
        const QByteArray dal = promo ? "2026-11-05" : "1899-12-30";
        const QByteArray al = promo ? "2026-11-20" : "1899-12-30";
        a.bind(1, code).bind(2, desc).bind(3, double(6 + code % 18)).bind(4, code % 3 ? 22 : 10);
        // The same price as rigaListino without its +7: code 1 gives 10010 / 10000 = 1.001.
        a.bind(5, double(10000 + (code % 5000) * 10) / 10000.0).bind(6, ean).bind(7, gruppo).bind(8, settore);
        a.bind(9, promo ? 1 : 0).bind(10, promo ? 0.9 : 0.0).bind(11, dal).bind(12, al).run();
        // One EAN row per article. The update empties codean and rebuilds it.
        e.bind(1, ean).bind(2, code).run();
    }
    // List '01' already has its row, so the floor's conditional insert adds nothing and only sets
    // its dates.
    db.exec("INSERT INTO listini (codlis, dsclistino) VALUES ('01', 'LISTINO')");
    // codfat '123' is the outlet number matched against columns 10-15 of the assignments file.
    db.exec("INSERT INTO clienti (codcliente, codfat) VALUES (1, '123')");
    db.exec("COMMIT");
}

// ---- the floor -----------------------------------------------------------------------------------

// A field of a record of fixed columns: the line is taken as filled with blanks to its width.
struct Line {
    // Holds up to 511 characters of a line plus its terminator, so the widths callers pass must
    // fit.
    char text[512];
    int length = 0;
    // Columns are 1-based, as the file layouts count them: at(1) is the first character.
    const char* at(int start) const { return text + start - 1; }
};

bool readLine(FILE* f, Line& l, int width) {
    // Trailing CR and LF are stripped so length counts the text alone. Blanks then fill up to
    // width, so fields past a short line's end read as blanks. With width 0 nothing is filled.
    if (!std::fgets(l.text, sizeof l.text, f))
        return false;
    int n = int(std::strlen(l.text));
    while (n > 0 && (l.text[n - 1] == '\n' || l.text[n - 1] == '\r'))
        --n;
    l.length = n;
    if (n < width)
        std::memset(l.text + n, ' ', size_t(width - n));
    return true;
}

// Only spaces and tabs count as blank, and an empty span is blank.
bool blank(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\t')
            return false;
    return true;
}

// A date of the files, "dd/mm/yy" or "dd/mm/yyyy", as ISO text; the zero date when it is none.
QByteArray isoDate(const char* p, int n) {
    int d = 0, m = 0, y = 0, parts = 0, len = 0;
    int* field[3] = {&d, &m, &y};
    int yearDigits = 0;
    // Scanning stops at the first blank, so "05/12/26  " ends after the year. The count of
    // separators picks day, month or year for each digit.
    for (int i = 0; i < n && p[i] != ' '; ++i) {
        if (p[i] == '/' || p[i] == '-' || p[i] == '.') {
            // A third separator means the text is no date.
            if (++parts > 2)
                return "1899-12-30";
            len = 0;
        } else if (p[i] >= '0' && p[i] <= '9') {
            *field[parts] = *field[parts] * 10 + (p[i] - '0');
            if (parts == 2)
                ++yearDigits;
            ++len;
        } else {
            return "1899-12-30";
        }
    }
    // Day, month and year are all needed, with at least one year digit: "05/12/" gives the zero
    // date.
    if (parts != 2 || yearDigits == 0)
        return "1899-12-30";
    // Two-digit years 00-29 are taken as 20xx and 30-99 as 19xx, so "05/12/26" becomes 2026-12-05.
    if (yearDigits <= 2)
        y += y < 30 ? 2000 : 1900;
    const QDate date(y, m, d);
    // QDate rejects impossible days, so "31/02/26" also gives the zero date.
    return date.isValid() ? date.toString(Qt::ISODate).toLatin1() : QByteArray("1899-12-30");
}

// Text of the files as stored: Windows-1252 made UTF-8 (ASCII as it is).
struct Utf8 {
    QByteArray bytes;
    // Returns its own buffer, which the next call on the same object rewrites. Each field that
    // must stay valid while another is read gets its own Utf8.
    const QByteArray& of(const char* p, int n) {
        bytes.resize(0);
        for (int i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(p[i]);
            // Bytes below 0x80 are the same in Windows-1252 and UTF-8. Each byte above is
            // converted on its own, which works because Windows-1252 uses one byte per character.
            if (c < 0x80)
                bytes += char(c);
            else
                bytes += bench::cp1252(p + i, 1).toUtf8();
        }
        return bytes;
    }
};

double floorUpdate(sqlite3* h, const QString& listPath, const QString& promoPath, const QString& assPath) {
    QElapsedTimer t;
    t.start();
    // A negative cache_size is in KiB, so about 8 MiB for the update. The last step sets it back
    // to -2000.
    bench::exec(h, "PRAGMA cache_size = -8192");
    bench::exec(h, "BEGIN");
    // Holds the codes the list confirms; the sweep deletes old articles missing from it. It is
    // emptied first because a temp table can outlive a call on the same connection.
    bench::exec(h, "CREATE TEMP TABLE IF NOT EXISTS listino_visti (codart INTEGER PRIMARY KEY)");
    bench::exec(h, "DELETE FROM temp.listino_visti");
    // Highest rowid before anything is written. The sweep deletes only rows up to it, so articles
    // this update adds, from the list or from a promotion, are never swept.
    qint64 lastOldRow = 0;
    {
        bench::Stmt q(h, "SELECT IFNULL(MAX(rowid), 0) FROM articolo");
        if (q.row())
            lastOldRow = q.int64(0);
        q.reset();
    }
    // Both tables are rebuilt wholly from the list, so codean also loses the EANs that earlier
    // promotions added.
    bench::exec(h, "DELETE FROM variazioni");
    bench::exec(h, "DELETE FROM codean");
    bench::Stmt eanSeek(h, "SELECT 1 FROM codean WHERE eanare = ?1");
    bench::Stmt eanAdd(h, "INSERT INTO codean (eanare, statoe, codare) VALUES (?1, '', ?2)");
    bench::Stmt seen(h, "INSERT OR IGNORE INTO temp.listino_visti (codart) VALUES (?1)");
    // Column 2 is 1 only when every column equals what the line would write. IS compares NULL as a
    // value, and the fixed values include the cleared offer (fl1art 0, przoff 0, zero dates), so
    // an article still on offer counts as changed.
    bench::Stmt artSeek(h,
        "SELECT rowid, przart, (przart IS ?5 AND desart IS ?2 COLLATE BINARY AND umart IS 'CT' COLLATE BINARY"
        " AND imbart IS ?3 AND ivart IS ?4 AND ea1art IS ?6 COLLATE BINARY AND fl3art IS 'Si' COLLATE BINARY"
        " AND desgru IS ?7 COLLATE BINARY AND dessot IS '                    ' COLLATE BINARY"
        " AND desfor IS '                                   ' COLLATE BINARY AND tipges IS 'M' COLLATE BINARY"
        " AND tipart IS ?8 COLLATE BINARY AND stato IS '' AND marchio IS '' AND codrep IS 0 AND przpub IS 0 AND Colli IS NULL"
        " AND fl1art IS 0 AND przoff IS 0 AND data1 IS '1899-12-30' COLLATE BINARY AND data2 IS '1899-12-30' COLLATE BINARY)"
        " FROM articolo WHERE codart = ?1");
    bench::Stmt artAdd(h,
        "INSERT INTO articolo (codart, stato, Colli, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru, dessot, desfor,"
        " tipges, tipart, marchio, codrep, przpub) VALUES (?1, '', NULL, ?2, 'CT', ?3, ?4, ?5, ?6, 'Si', ?7,"
        " '                    ', '                                   ', 'M', ?8, '', 0, 0)");
    // Resets the offer fields. The promotions applied later in the same transaction set them again
    // for articles whose EAN is known.
    bench::Stmt artSet(h,
        "UPDATE articolo SET Colli = NULL, desart = ?2, umart = 'CT', imbart = ?3, ivart = ?4, przart = ?5, ea1art = ?6,"
        " fl3art = 'Si', desgru = ?7, dessot = '                    ', desfor = '                                   ', tipges = 'M',"
        " tipart = ?8, stato = '', marchio = '', codrep = 0, przpub = 0, fl1art = 0, przoff = 0, data1 = '1899-12-30',"
        " data2 = '1899-12-30' WHERE rowid = ?1");
    // ?6 is the old price and ?7 the percentage.
    bench::Stmt varAdd(h,
        "INSERT INTO variazioni (codart, stato, Colli, desart, umart, imbart, ivart, przart, przvec, perc, ea1art, fl3art, desgru,"
        " dessot, desfor, tipges, tipart) VALUES (?1, '', NULL, ?2, 'CT', ?3, ?4, ?5, ?6, ?7, ?8, 'Si', ?9,"
        " '                    ', '                                   ', 'M', ?10)");

    // The price list, a line at a time.
    FILE* f = std::fopen(QFile::encodeName(listPath).constData(), "rb");
    // Full buffering with 64 KiB; static storage keeps the buffer off the stack.
    static char buffer[1 << 16];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    Line l;
    Utf8 desc, group;
    QByteArray ean, settore, dal, al;
    bool any = false;
    // Width 256 reaches past column 182, the last field read.
    while (readLine(f, l, 256)) {
        qint64 codice = 0;
        // A line is skipped when it is blank, or when its code in columns 1-9 is not a whole
        // number within 32 bits.
        if (blank(l.text, l.length) || !bench::wholeField(l.at(1), 9, &codice) || codice > INT32_MAX || codice < INT32_MIN)
            continue;
        // At least one record must be read for the update to go on.
        any = true;
        const double imballo = double(bench::digitsField(l.at(42), 3));
        const int iva = int(bench::digitsField(l.at(45), 2));
        // Seven digits read as ten-thousandths: "0020107" is 20107, bound as 2.0107.
        const qint64 prezzo = bench::digitsField(l.at(47), 7);  // ten-thousandths
        ean = QByteArray(l.at(54), 13);
        settore = QByteArray(l.at(182), 1);
        desc.of(l.at(10), 30);
        group.of(l.at(67), 20);
        dal = QByteArray(l.at(154), 10);
        al = QByteArray(l.at(164), 10);

        // The first article of an EAN gets the codean row. A later line with the same EAN leaves
        // that row as it is.
        eanSeek.bind(1, ean);
        const bool eanKnown = eanSeek.row();
        eanSeek.reset();
        if (!eanKnown)
            eanAdd.bind(1, ean).bind(2, codice).run();
        // OR IGNORE records a code listed twice only once.
        seen.bind(1, codice).run();

        artSeek.bind(1, codice).bind(2, desc.bytes).bind(3, imballo).bind(4, iva).bind(5, double(prezzo) / 10000.0).bind(6, ean);
        artSeek.bind(7, group.bytes).bind(8, settore);
        const bool exists = artSeek.row();
        const qint64 rowid = exists ? artSeek.int64(0) : 0;
        const bool same = exists && artSeek.int64(2) == 1;
        // The stored price is rounded back to ten-thousandths, so 2.01 read as a double gives
        // 20100 and compares exactly with prezzo. It is read only when the article will be
        // written.
        const qint64 old = exists && !same ? std::llround(artSeek.real(1) * 10000.0) : 0;
        // Reset before the writes below touch articolo.
        artSeek.reset();
        // An article equal in every column is left untouched.
        if (same)
            continue;
        // variazioni gets a row only for a new article or a new price. A change to another field
        // alone updates articolo only.
        if (!exists || old != prezzo) {
            varAdd.bind(1, codice).bind(2, desc.bytes).bind(3, imballo).bind(4, iva).bind(5, double(prezzo) / 10000.0);
            varAdd.bind(6, double(old) / 10000.0).bind(8, ean).bind(9, group.bytes).bind(10, settore);
            if (!exists)
                varAdd.bind(7, 100);
            else if (old != 0)  // the whole part of the change in percent
                varAdd.bind(7, sqlite3_int64(std::trunc(std::nearbyint(double(prezzo - old) / double(old) * 100.0 * 10000.0) / 10000.0)));
            else
                varAdd.bindNull(7);
            varAdd.run();
        }
        // artSet takes the found rowid at ?1, artAdd takes the code.
        bench::Stmt& write = exists ? artSet : artAdd;
        write.bind(1, exists ? rowid : codice).bind(2, desc.bytes).bind(3, imballo).bind(4, iva).bind(5, double(prezzo) / 10000.0);
        write.bind(6, ean).bind(7, group.bytes).bind(8, settore).run();
    }
    std::fclose(f);
    // With no record the function returns -1, which main takes as failure.
    if (!any)
        return -1;
    {
        // The outlet's price list gets its row when it has none, then its dates.
        bench::Stmt list(h, "INSERT INTO listini (codlis, dsclistino) SELECT ?1, ?2 WHERE NOT EXISTS (SELECT 1 FROM listini WHERE codlis = ?1)");
        // A length of -1 lets the text run to its terminator.
        list.bind(1, "01", 2).bind(2, "Listino 01", -1).run();
        // The first listini row of '01' gets the start and end dates of the last record read,
        // since dal and al keep the last line's values.
        bench::Stmt dates(h, "UPDATE listini SET note = ?1, datafine = ?2 WHERE rowid = (SELECT rowid FROM listini WHERE codlis = ?3 "
                             "ORDER BY rowid LIMIT 1)");
        dates.bind(1, dal).bind(2, al).bind(3, "01", 2).run();
    }

    // The promotions: those the outlet is given, by number 30 and above or flagged "S".
    qint64 cliente = 0;
    {
        bench::Stmt q(h, "SELECT codfat FROM clienti WHERE codcliente = 1");
        // Stays 0 when the outlet has no row; the promotion filter then accepts every promotion.
        if (q.row())
            cliente = bench::digitsField(q.text(0), q.bytes(0));
        q.reset();
    }
    // Keyed by the (year, number) of the promotions given to the outlet; the value is never read.
    QHash<QPair<int, int>, bool> assegnate;
    {
        FILE* a = std::fopen(QFile::encodeName(assPath).constData(), "rb");
        // Width 16 fills a short line up to the flag column, so column 16 reads a blank.
        while (readLine(a, l, 16)) {
            qint64 c = 0;
            const int numero = int(bench::digitsField(l.at(5), 5));
            // Columns 10-15 must hold the outlet number. The flag "S" admits a promotion numbered
            // below 30.
            if (bench::wholeField(l.at(10), 6, &c) && c == cliente && (numero >= 30 || *l.at(16) == 'S'))
                assegnate.insert({int(bench::digitsField(l.at(1), 4)), numero}, true);
        }
        std::fclose(a);
    }
    // Headers and lines are rebuilt from the promotions file on every update.
    bench::exec(h, "DELETE FROM locte");
    bench::exec(h, "DELETE FROM locmo");
    bench::Stmt promoEanSeek(h, "SELECT 1 FROM codean WHERE eanare = ?1 LIMIT 1");
    bench::Stmt promoArtSeek(h, "SELECT imbart, umart FROM articolo WHERE codart = ?1");
    bench::Stmt promoEanAdd(h, "INSERT INTO codean (eanare, statoe, codare) VALUES (?1, 'PROM', ?2)");
    bench::Stmt offer(h, "UPDATE articolo SET przoff = ?2, data1 = ?3, data2 = ?4, fl1art = 1 WHERE codart = ?1");
    bench::Stmt promoArtAdd(h,
        "INSERT INTO articolo (codart, stato, Colli, desart, umart, imbart, ivart, przart, ea1art, fl3art, desgru, dessot, desfor,"
        " przoff, data1, data2, fl1art, tipges, tipart) VALUES (?1, 'PROM', NULL, ?2, ?3, ?4, ?5, ?6, ?7, 'Si', 'PROMOZIONI',"
        " 'ARTICOLI IN PROMOZ.', '..', ?6, ?8, ?9, 1, ?10, 'S')");
    bench::Stmt headAdd(h, "INSERT INTO locte (codutente, Numero, Anno, dataor, dsccliente, cliente, Data1, Data2, tipo)"
                           " VALUES (1, ?1, ?2, ?3, ?4, NULL, ?5, ?6, ?7)");
    bench::Stmt lineAdd(h,
        "INSERT INTO locmo (bnumer, bannoc, bdator, bns, articoli, imballo, prezzo, codute, costof, cosmp, quantita, bflag2, iva,"
        " przpub, unitam, eanrig, colli, codafo, sconto, scopro, przpro, codpro, commesso, descrizione, taglia, desfor, desgru, tipmov,"
        " bflag1, ric, marg, codrep, dsccolore, desa100) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, 1, ?7, NULL, 0, '.', ?8, ?9, ?10, ?11,"
        " 0, ?12, 0, 0, ?9, NULL, 0, ?13, ?14, ?15, NULL, 'AR', 0, ?16, ?17, ?18, ?19, ?20)");
    // The desfor of every line: 45 blanks, the same text main passes to promozioni::importa.
    const QByteArray fornitore(45, ' ');
    // Counts the lines written so far per promotion. A missing key means the promotion's header is
    // still to be written.
    QHash<QPair<int, int>, int> lastLine;
    FILE* p = std::fopen(QFile::encodeName(promoPath).constData(), "rb");
    Utf8 pdesc, plong, pnote, pdescPromo;
    // Width 0 leaves a short line unfilled; the generated lines are 318 columns long.
    while (readLine(p, l, 0)) {
        qint64 codice = 0;
        if (blank(l.text, l.length) || !bench::wholeField(l.at(21), 9, &codice))
            continue;
        const int anno = int(bench::digitsField(l.at(1), 4)), numero = int(bench::digitsField(l.at(6), 5));
        // With an outlet number only assigned promotions pass; with 0 all of them pass.
        if (cliente != 0 && !assegnate.contains({anno, numero}))
            continue;
        const QByteArray pean(l.at(31), 13), unita(l.at(81), 2), ivaText(l.at(84), 2), data(l.at(12), 8);
        // Nine digits in thousandths: "000009001" is 9.001.
        const double costo = double(bench::digitsField(l.at(102), 9)) / 1000.0, pubblico = double(bench::digitsField(l.at(136), 9)) / 1000.0;
        const double pezzi = double(bench::digitsField(l.at(76), 4));
        // ISO dates for articolo. locte keeps the dates as the file writes them.
        const QByteArray dal = isoDate(l.at(114), 8), al = isoDate(l.at(125), 8);
        double imballo = pezzi;
        QByteArray unitaRiga = unita;
        const char* marcatore = "";
        // Thirteen zeros mean no EAN, and such a line touches neither codean nor articolo.
        if (pean != "0000000000000") {
            // Both lookups run before any write, so each sees the state before this line.
            promoEanSeek.bind(1, pean);
            const bool eanKnown = promoEanSeek.row();
            promoEanSeek.reset();
            promoArtSeek.bind(1, codice);
            const bool art = promoArtSeek.row();
            const double pack = art ? promoArtSeek.real(0) : 0;
            const QByteArray umart = art ? QByteArray(promoArtSeek.text(1), promoArtSeek.bytes(1)) : QByteArray();
            promoArtSeek.reset();
            // A new EAN is attached to the line's code with statoe 'PROM' and marks the line. An
            // article is created only when its code is also unknown, priced and offered at cost,
            // with the line's own unit and pack.
            if (!eanKnown) {
                promoEanAdd.bind(1, pean).bind(2, codice).run();
                marcatore = "* NUOVO EAN *";
                if (!art)
                    promoArtAdd.bind(1, codice).bind(2, pdesc.of(l.at(45), 30)).bind(3, unita).bind(4, pezzi).bind(5, int(bench::digitsField(l.at(84), 2)))
                        .bind(6, costo).bind(7, pean).bind(8, dal).bind(9, al).bind(10, "M", 1).run();
            } else if (art) {
                // Known EAN and known article: the line takes the article's pack and unit, and the
                // article gets the offer at cost with the ISO dates. A known EAN with no article
                // changes nothing.
                imballo = pack;
                unitaRiga = umart;
                offer.bind(1, codice).bind(2, costo).bind(3, dal).bind(4, al).run();
            }
        }
        auto it = lastLine.find({anno, numero});
        if (it == lastLine.end()) {
            // The header comes from the promotion's first line in the file. Later lines of the
            // same promotion reuse it.
            const QByteArray inizio(l.at(114), 8), fine(l.at(125), 8), tipo(l.at(134), 1);
            headAdd.bind(1, numero).bind(2, anno).bind(3, data).bind(4, pdescPromo.of(l.at(152), 45)).bind(5, inizio);
            headAdd.bind(6, fine).bind(7, tipo).run();
            it = lastLine.insert({anno, numero}, 0);
        }
        // Cost plus VAT: 9.001 at 22 percent gives 10.98122.
        const double conIva = costo + costo * double(bench::digitsField(l.at(84), 2)) / 100.0;
        // Margin on the public price, in percent to two decimals. A public price of 15.001 against
        // 10.98122 gives 26.7968..., stored as 26.8. A zero public price gives 0.
        const double margine = pubblico == 0 ? 0 : std::nearbyint((pubblico - conIva) / pubblico * 100.0 * 100.0) / 100.0;
        const QByteArray codiceTesto(l.at(21), 9);
        // The 30-column description padded with blanks to 35.
        const QByteArray descrizione = fixed(pdesc.of(l.at(45), 30), 35);
        lineAdd.bind(1, numero).bind(2, anno).bind(3, data).bind(4, ++it.value()).bind(5, codice).bind(6, imballo).bind(7, costo);
        lineAdd.bind(8, ivaText).bind(9, pubblico).bind(10, unitaRiga).bind(11, pean).bind(12, codiceTesto);
        // ?14 is the note from columns 203-217. ?16 (ric) is always 25.
        lineAdd.bind(13, descrizione).bind(14, pnote.of(l.at(203), 15)).bind(15, fornitore).bind(16, 25);
        // ?18 is codrep from columns 236-238, and ?20 the long description from column 219.
        lineAdd.bind(17, margine).bind(18, double(bench::digitsField(l.at(236), 3))).bind(19, marcatore, -1).bind(20, plong.of(l.at(219), 100)).run();
    }
    std::fclose(p);

    // The sweep: the old articles the list did not confirm, with their EAN codes.
    bench::Stmt withdrawEan(h, "DELETE FROM codean WHERE codare IN (SELECT codart FROM articolo WHERE rowid <= ?1"
                               " AND codart NOT IN (SELECT codart FROM temp.listino_visti))");
    withdrawEan.bind(1, lastOldRow).run();
    bench::Stmt withdraw(h, "DELETE FROM articolo WHERE rowid <= ?1 AND codart NOT IN (SELECT codart FROM temp.listino_visti)");
    withdraw.bind(1, lastOldRow).run();
    // Emptied before the commit so the temp table starts empty next time.
    bench::exec(h, "DELETE FROM temp.listino_visti");
    bench::exec(h, "COMMIT");
    bench::exec(h, "PRAGMA cache_size = -2000");
    return bench::elapsedMs(t);
}

// What the update leaves behind.
bench::Rows tables(sqlite3* h) {
    // Adds each table's count and folds in each table's checksum in turn, so the order of the six
    // queries is part of the result. rowid is included, so rows must also have been inserted in
    // the same order.
    bench::Rows all;
    for (const char* sql : {"SELECT rowid, * FROM articolo ORDER BY rowid", "SELECT rowid, * FROM codean ORDER BY rowid",
                            "SELECT rowid, * FROM variazioni ORDER BY rowid", "SELECT rowid, * FROM listini ORDER BY rowid",
                            "SELECT rowid, * FROM locte ORDER BY rowid", "SELECT rowid, * FROM locmo ORDER BY rowid"}) {
        const bench::Rows r = bench::rowsOf(h, sql);
        all.count += r.count;
        all.add(qint64(r.sum));
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    // Called before the QApplication is built.
    bench::headless();
    QApplication app(argc, argv);
    // The import runs with its progress on a window's bar, as the user sees it.
    bench::ShownProgress shown;
    // Set before seed runs and the files are made, since both size their data from it.
    kArticoli = bench::sizeArgument(argc, argv, kArticoli);
    bench::Root root;
    Modulo1& m = M();
    QDir().mkpath(drive::realPath(QStringLiteral("c:\\basi")));
    QString err;
    // The outlet holding the previous price list, made once; each run works on a fresh copy.
    const QString pieno = drive::realPath(QStringLiteral("c:\\basi\\pieno.db"));
    // Creates the schema. The database is then closed so seed writes through its own connection.
    if (!db::openOrCreate(pieno, &err).isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    database::close(pieno);
    // seed runs once; every run starts from a copy of this file.
    seed(QFile::encodeName(pieno));
    const QString listPath = drive::realPath(QStringLiteral("c:\\sorvel\\lisrusel.txt"));
    const QString promoPath = drive::realPath(QStringLiteral("c:\\sorvel\\promorusel.txt"));
    const QString assPath = drive::realPath(QStringLiteral("c:\\sorvel\\abiprorusel.txt"));
    // The assignments are numbers 30..129 for outlet 000123, all flagged "S", which covers the
    // promotions 30..80 that rigaPromo writes.
    if (!writeFile(listPath, rigaListino, kArticoli) || !writeFile(promoPath, rigaPromo, kPromo) ||
        !writeFile(assPath, [](int i) { return "2026" + numero(29 + i, 5) + "000123S\r\n"; }, 100)) {
        std::fprintf(stderr, "cannot prepare the files\n");
        return 1;
    }
    const QString dbPath = drive::realPath(m.percorso_dati);
    const QString floorPath = root.filePath(QStringLiteral("floor.db"));
    // SQLite would take a leftover -journal next to the copy as a hot journal and roll it back, so
    // it is removed with the old file.
    const auto fresh = [&](const QString& to) {
        QFile::remove(to);
        QFile::remove(to + QStringLiteral("-journal"));
        return QFile::copy(pieno, to);
    };

    // On a shared machine a run can be slowed by others; the best of five (three of the largest lists)
    // says what the work costs.
    double best = 1e18, floorBest = 1e18, memory = 0;
    listino::Result r;
    int promoLines = 0;
    bench::Rows program, floor;
    // Three runs from a million articles up, otherwise five.
    for (int run = 0; run < (kArticoli >= 1000000 ? 3 : 5); ++run) {
        if (!fresh(floorPath))
            return 1;
        {
            bench::Raw h(QFile::encodeName(floorPath));
            // A negative time means the floor found no record.
            const double ms = floorUpdate(h.get(), listPath, promoPath, assPath);
            if (ms < 0)
                return 1;
            floorBest = std::min(floorBest, ms);
            // Counted on the floor's own connection while it is still open.
            floor = tables(h.get());
        }

        // The program's database is closed before its file is replaced, then opened again on the
        // copy.
        database::close(m.percorso_dati);
        if (!fresh(dbPath))
            return 1;
        QSqlDatabase d = database::open(m.percorso_dati, &err);
        listino::Options o;
        o.file = m.unita_disco + m.cartella_dati + QStringLiteral("lisrusel.txt");
        o.codListino = QStringLiteral("01");
        // The update calls this for its promotions. It imports with outlet 0 and 45 blanks, the
        // same blanks the floor writes as desfor, and keeps the accepted line count for the
        // report.
        o.promozioni = [&](QSqlDatabase db, const progress::Callback& p, QString* e, listino::EsitoPromozioni* esito) {
            const promozioni::Result pr = promozioni::importa(db, m.unita_disco + m.cartella_dati, 0, QString(45, QLatin1Char(' ')), p);
            promoLines = pr.accettate;
            *e = pr.report.error;
            esito->scartate = pr.report.rejected;
            return !pr.report.failed();
        };
        // The peak is reset before each run, and memory keeps the largest peak.
        bench::resetPeak();
        best = std::min(best, bench::timeMs([&] { r = listino::aggiorna(d, o, shown.callback()); }));
        memory = std::max(memory, bench::peakMb());
        if (r.report.failed()) {
            std::fprintf(stderr, "update failed: %s\n", qPrintable(r.stato));
            return 1;
        }
        // Only the last run's rows are kept on each side; every run starts from the same copy.
        program = tables(database::handle(d));
    }
    // The count and checksum must match on both sides, else the program exits with 1.
    if (!bench::sameRows(QStringLiteral("price-list update"), program, floor))
        return 1;
    std::printf("records %d, new %d, re-priced %d, withdrawn %d, promotion lines %d\n", r.record, r.nuovi, r.variati, r.eliminati,
                promoLines);
    const QString what = QStringLiteral("price-list update of %1 articles, %2 promotion lines")
                             .arg(bench::thousands(kArticoli), bench::thousands(kPromo));
    bench::beside(what, best, floorBest);
    bench::memory(what, memory);
    database::closeAll();
    return 0;
}
