// An order workbook becomes a new order ("Importa" of lis06b with "Crea nuovo"), at 4,000 and 30,000 rows
// (or the sizes the arguments give) against 100,000 articles, beside its floor, with its progress shown on
// a window's bar as the user sees it run. Then the largest files the limits allow, for their peak memory:
// a .csv of 1,000,000 rows (some 120 MB, below "limiti/cartella_byte"'s 128 MiB), an .xlsx whose parts
// fill those 128 MiB once unpacked, an .xlsx of 30,000 rows whose shared texts are 7,000,000, most of them
// of one letter (some 120 MB of XML, packed in a few hundred KB), and an .xls whose cells make the most the
// reader's stream may carry
// (its cells played back by a stand-in for sorvel-xls, as no .xls writer is at hand: the memory is the
// program's own).
//
// The workbook is the order export's layout (sheet "foglio1": code A, EAN B, description C, unit D, pack E,
// price F, quantity G, VAT H), one row per article. Two rows in three carry the article's code; the third
// carries only the EAN, found through codean; every hundredth row only an EAN nobody has (refused and
// named by the program, left out by the floor); every 250th row a quantity 0 (passed over); every fifth a
// quantity with a half.
//
// The floor is the same work with libzip, pugixml and the raw sqlite3 C API on a connection already open:
// the workbook read once, in one transaction the order's number read and its header written, each row's
// code taken (or its EAN looked up in codean) and its article read, and the same order line inserted as
// the order document writes it, all through statements prepared once, committed. The lines of both
// orders are checked to be the same rows (a count and a checksum of every value but the order number).
// Each row orders in the unit its column D names when that is one of the program's units ("PZ" here: the
// quantity in pieces, priced per piece), else in packages. Rows of one article and unit become one line, as
// the program must make them of any workbook: the floor keeps the lines it wrote in a hash map by article
// and unit, and a row whose article has a line of its unit adds its quantity to that line (the rows here
// are of different articles, so it only looks).
//
// Each size and each of the largest files is measured on a database of its own, made afresh with the
// articles alone, and every run of the program or of its floor starts from that same state: the order a
// run wrote is removed and the file compacted by the side that wrote it, so that the other side, whose
// turn comes next, finds the file as the one before it did, and its own cache stale as the other's was.
// No figure depends on what ran before it.
#include "benchutil.h"
#include "rawsheet.h"
#include "platform/workbook.h"
#include "xlsreader/xlsframes.h"
#include "orders/orderdocument.h"
#include "spreadsheets/ordiniexcel.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <malloc.h>
#include <memory>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unordered_map>
#include <unistd.h>

namespace {

constexpr int kArticoli = 100000;
const int kAnno = QDate::currentDate().year();

// The article of row r: spread over the articles, every row a different one.
int articoloDi(int r) { return int((qint64(r) * 7919) % kArticoli) + 1; }

// The workbook of n rows, written in a child process so that the workbook built in memory does not count
// in the import's memory.
bool scrivoCartella(const QString& path, int righe) {
    const pid_t figlio = fork();
    if (figlio == 0) {
        auto book = workbook::Workbook::create(QStringLiteral("foglio1"));
        workbook::Sheet* s = book->sheet(0);
        for (int r = 1; r <= righe; ++r) {
            const int a = articoloDi(r);
            if (r % 3 != 0 && r % 100 != 0)
                s->setValue(r, 1, a);
            s->setValue(r, 2, r % 100 == 0 ? 8099999999999.0 : bench::eanOf(a).toDouble());
            s->setValue(r, 3, QStringLiteral("ARTICOLO %1").arg(a));
            s->setValue(r, 4, QStringLiteral("PZ"));
            s->setValue(r, 5, 6);
            s->setValue(r, 6, 1.25 + a % 100);
            s->setValue(r, 7, r % 250 == 0 ? 0.0 : r % 5 == 0 ? 0.5 + r % 4 : double(1 + r % 12));
            s->setValue(r, 8, 22);
        }
        _exit(book->saveAs(path, workbook::Workbook::Format::Xlsx).isEmpty() ? 0 : 1);
    }
    int stato = 0;
    return figlio > 0 && waitpid(figlio, &stato, 0) == figlio && WIFEXITED(stato) && WEXITSTATUS(stato) == 0;
}

// Every value of an order's lines but its number, in line order.
bench::Rows linee(sqlite3* h, int numero) {
    return bench::rowsOf(h,
                         "SELECT bannoc, bns, bdator, articoli, eanrig, descrizione, unitam, imballo, quantita, colli, prezzo, iva, "
                         "totrig, desgru, note, des50, bflag1, bflag3, desfor, bflag2 FROM movimenti WHERE bannoc = ? AND bnumer = ? "
                         "ORDER BY bns",
                         {kAnno, numero});
}

// A database of its own at a data path of its own, the program's connection and the floor's, holding the
// articles and nothing else; removed with its file when it goes.
class Base {
public:
    explicit Base(const QString& nome) : logico_(QStringLiteral("c:\\sorvel\\%1.db").arg(nome)) {
        M().percorso_dati = logico_;
        QString errore;
        db_ = db::openOrCreate(logico_, &errore);
        if (!db_.isOpen() || !bench::fillArticles(db_, kArticoli) ||
            !database::exec(db_, QStringLiteral("UPDATE articolo SET desgru = 'GRUPPO ' || (codart % 50)"), {}, &errore)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(logico_), qPrintable(errore));
            return;
        }
        raw_ = std::make_unique<bench::Raw>(drive::realPath(logico_).toUtf8());
        // Compacted by the floor's side, as after a floor's run: the program's first run finds what its later
        // ones find.
        raw_->exec("VACUUM");
    }
    ~Base() {
        raw_.reset();
        db_ = QSqlDatabase();
        database::close(logico_);
        QFile::remove(drive::realPath(logico_));
    }
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    bool isValid() const { return raw_ != nullptr; }
    QSqlDatabase db() const { return db_; }
    sqlite3* raw() const { return raw_->get(); }

    // The program's order removed and the file compacted through the program's own connection.
    bool sgomberoProgramma(int numero) const {
        QString errore;
        if (!orders::removeOrder(db_, {kAnno, numero}, &errore) || !database::exec(db_, QStringLiteral("VACUUM"), {}, &errore)) {
            std::fprintf(stderr, "removing order %d: %s\n", numero, qPrintable(errore));
            return false;
        }
        return true;
    }
    // The floor's order removed and the file compacted through the floor's connection.
    void sgomberoPavimento(int numero) const {
        char sql[160];
        std::snprintf(sql, sizeof sql, "DELETE FROM movimenti WHERE bannoc = %d AND bnumer = %d; DELETE FROM testa WHERE Anno = %d AND Numero = %d",
                      kAnno, numero, kAnno, numero);
        raw_->exec(sql);
        raw_->exec("VACUUM");
    }

private:
    QString logico_;
    QSqlDatabase db_;
    std::unique_ptr<bench::Raw> raw_;
};

// ---- the floor -----------------------------------------------------------------------------------

// A total to the cent as the order document rounds it: on 15 significant digits, halves to even.
double centesimi(double v) {
    char testo[32];
    std::snprintf(testo, sizeof testo, "%.15g", v * 100.0);
    return std::nearbyint(std::strtod(testo, nullptr)) / 100.0;
}

// The program's units; the first is that of a row whose column D names none.
const char* const kUnita[] = {"CT", "PZ", "BS", "FR", "PD"};
constexpr int kPezzi = 1;

// The unit of a row, as its place in kUnita: the text of its column D without the blanks around it, in
// any letter case, when it names one of them, else "CT".
int unitaDi(const char* d) {
    if (!d)
        return 0;
    while (std::isspace(static_cast<unsigned char>(*d)))
        ++d;
    size_t n = std::strlen(d);
    while (n > 0 && std::isspace(static_cast<unsigned char>(d[n - 1])))
        --n;
    for (int u = 0; u < int(std::size(kUnita)); ++u)
        if (n == 2 && std::toupper(static_cast<unsigned char>(d[0])) == kUnita[u][0] &&
            std::toupper(static_cast<unsigned char>(d[1])) == kUnita[u][1])
            return u;
    return 0;
}

// Reads the workbook and writes the order; its number, or 0 when something failed.
int pavimento(const QString& cartella, sqlite3* h) {
    bench::RawSheet foglio;
    if (!foglio.open(cartella, "foglio1"))
        return 0;
    const QByteArray oggi = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    bench::exec(h, "BEGIN");
    bench::Stmt ultimo(h, "SELECT MAX(Numero) FROM testa WHERE Anno = ?");
    ultimo.bind(1, kAnno);
    const int numero = (ultimo.row() ? int(ultimo.int64(0)) : 0) + 1;
    ultimo.reset();
    bench::Stmt testa(h, "INSERT INTO testa (Anno, Numero, DataOr, cliente, dsccliente, codsede, dscsede, codlis, fl3ts) "
                         "VALUES (?, ?, ?, 1, 'BENCH', 0, '', '01', 'I')");
    testa.bind(1, kAnno).bind(2, numero).bind(3, oggi).run();
    bench::Stmt ean(h, "SELECT codare FROM codean WHERE eanare = ?");
    bench::Stmt articolo(h, "SELECT desart, imbart, przart, ivart, desgru FROM articolo WHERE codart = ?");
    bench::Stmt riga(h, "INSERT INTO movimenti (bannoc, bnumer, bns, bdator, articoli, eanrig, descrizione, unitam, imballo, "
                        "quantita, colli, prezzo, iva, totrig, desgru, desfor, note, des50, bflag1, bflag2, bflag3) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ' ', NULL, NULL, 0, 0, 0)");
    riga.bind(1, kAnno).bind(2, numero).bind(4, oggi);
    bench::Stmt somma(h, "UPDATE movimenti SET quantita = ?, colli = ?, totrig = ? WHERE bannoc = ? AND bnumer = ? AND bns = ?");
    somma.bind(4, kAnno).bind(5, numero);
    // The lines written, by article and unit: their number, quantity, pack and price, and whether they are
    // priced per piece.
    struct Linea {
        int bns;
        double quantita, imballo, prezzo;
        bool pezzi;
        // Pieces and total: per piece the quantity, per package the quantity x pack.
        double colli() const { return pezzi ? quantita : quantita * imballo; }
        double totale() const { return centesimi(pezzi ? quantita * prezzo : quantita * (imballo * prezzo)); }
    };
    std::unordered_map<sqlite3_int64, Linea> scritte;  // by article x 8 + unit
    int bns = 0;
    for (pugi::xml_node row : foglio.rows()) {
        const char *a = nullptr, *b = nullptr, *d = nullptr, *g = nullptr;
        for (pugi::xml_node c : row.children("c")) {
            const int col = bench::RawSheet::column(c);
            if (col == 1)
                a = foglio.text(c);
            else if (col == 2)
                b = foglio.text(c);
            else if (col == 4)
                d = foglio.text(c);
            else if (col == 7)
                g = foglio.text(c);
        }
        const double quantita = g ? std::strtod(g, nullptr) : 0;
        if (quantita == 0)
            continue;
        char codiceEan[32];
        std::snprintf(codiceEan, sizeof codiceEan, "%013lld", b ? std::llround(std::strtod(b, nullptr)) : 0LL);
        sqlite3_int64 codice = a && std::strlen(a) < 10 ? std::llround(std::strtod(a, nullptr)) : 0;
        if (codice == 0) {
            ean.bind(1, codiceEan, 13);
            if (!ean.row())
                continue;
            codice = ean.int64(0);
            ean.reset();
        }
        const int unita = unitaDi(d);
        const sqlite3_int64 chiave = codice * 8 + unita;
        if (const auto l = scritte.find(chiave); l != scritte.end()) {
            Linea& linea = l->second;
            linea.quantita += quantita;
            somma.bind(1, linea.quantita).bind(2, linea.colli()).bind(3, linea.totale()).bind(6, linea.bns).run();
            continue;
        }
        articolo.bind(1, codice);
        if (!articolo.row())
            continue;
        const Linea linea{++bns, quantita, articolo.real(1), articolo.real(2), unita == kPezzi};
        scritte.emplace(chiave, linea);
        riga.bind(3, bns).bind(5, codice).bind(6, codiceEan, 13);
        sqlite3_bind_text(riga.get(), 7, articolo.text(0), std::min(articolo.bytes(0), 35), SQLITE_TRANSIENT);
        riga.bind(8, kUnita[unita], 2);
        riga.bind(9, linea.imballo).bind(10, quantita).bind(11, linea.colli()).bind(12, linea.prezzo).bind(13, articolo.int64(3));
        riga.bind(14, linea.totale());
        sqlite3_bind_text(riga.get(), 15, articolo.text(4), std::min(articolo.bytes(4), 20), SQLITE_TRANSIENT);
        articolo.reset();
        riga.run();
    }
    bench::exec(h, "COMMIT");
    return numero;
}

// ---- the largest files -------------------------------------------------------------------------------

// The article of row r of a large file: as many as an order may hold lines, no more.
int articoloGrande(int r) { return int((qint64(r) * 7919) % 30000) + 1; }

// The order export's layout as text, n rows, each some 120 bytes.
bool scrivoTesto(const QString& path, int righe) {
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    const std::string descrizione(80, 'D');
    for (int r = 1; r <= righe; ++r) {
        const int a = articoloGrande(r);
        if (r % 3 != 0)
            std::fprintf(f, "%d", a);
        std::fprintf(f, ";%s;ARTICOLO %d %s;PZ;6;%d,25;%d;22\r\n", qPrintable(bench::eanOf(a)), a, descrizione.c_str(), 1 + a % 100,
                     1 + r % 12);
    }
    return std::fclose(f) == 0;
}

// An .xlsx of the same layout, its parts together as large as the limit allows once unpacked, written
// straight with libzip in a child process (its texts shared, as spreadsheet programs write them). The
// number of rows, or 0 when it cannot be written. With testiInPiu, the shared texts go on with as many
// one-letter texts that no cell names, and the rows stop at righeMassime.
int scrivoCartellaGrande(const QString& path, qint64 limite, int testiInPiu = 0, int righeMassime = 1048576) {
    int fd[2];
    if (pipe(fd) != 0)
        return 0;
    const pid_t figlio = fork();
    if (figlio == 0) {
        close(fd[0]);
        const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/";
        std::vector<std::pair<const char*, QByteArray>> parti = {
            {"[Content_Types].xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types " + ns + "package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>"},
            {"_rels/.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships " + ns + "package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
             "Target=\"xl/workbook.xml\"/></Relationships>"},
            {"xl/workbook.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook " + ns + "spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets><sheet name=\"foglio1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships " + ns + "package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
             "Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
             "Target=\"sharedStrings.xml\"/></Relationships>"},
        };
        // Text 0 is the unit, text a the description of article a.
        QByteArray testi = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst " + ns + "spreadsheetml/2006/main\"><si><t>PZ</t></si>";
        for (int a = 1; a <= 30000; ++a)
            testi += "<si><t>ARTICOLO " + QByteArray::number(a) + "</t></si>";
        testi.reserve(testi.size() + qsizetype(testiInPiu) * 17 + 6);
        for (int i = 0; i < testiInPiu; ++i)
            testi.append("<si><t>").append(char('a' + i % 26)).append("</t></si>");
        testi += "</sst>";
        parti.emplace_back("xl/sharedStrings.xml", testi);
        qint64 usati = 0;
        for (const auto& p : parti)
            usati += p.second.size();
        const QByteArray fine = "</sheetData></worksheet>";
        QByteArray foglio = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet " + ns + "spreadsheetml/2006/main\"><sheetData>";
        QByteArray riga;
        int righe = 0;
        for (int r = 1; r <= righeMassime; ++r) {
            const int a = articoloGrande(r);
            const QByteArray n = QByteArray::number(r);
            riga = "<row r=\"" + n + "\">";
            if (r % 3 != 0)
                riga += "<c r=\"A" + n + "\"><v>" + QByteArray::number(a) + "</v></c>";
            riga += "<c r=\"B" + n + "\"><v>" + bench::eanOf(a).toLatin1() + "</v></c>";
            riga += "<c r=\"C" + n + "\" t=\"s\"><v>" + QByteArray::number(a) + "</v></c>";
            riga += "<c r=\"D" + n + "\" t=\"s\"><v>0</v></c><c r=\"E" + n + "\"><v>6</v></c>";
            riga += "<c r=\"F" + n + "\"><v>" + QByteArray::number(1 + a % 100) + ".25</v></c>";
            riga += "<c r=\"G" + n + "\"><v>" + QByteArray::number(1 + r % 12) + "</v></c><c r=\"H" + n + "\"><v>22</v></c></row>";
            if (usati + foglio.size() + riga.size() + fine.size() > limite)
                break;
            foglio += riga;
            righe = r;
        }
        foglio += fine;
        parti.emplace_back("xl/worksheets/sheet1.xml", foglio);
        int errore = 0;
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errore);
        bool ok = z != nullptr;
        for (const auto& p : parti) {
            zip_source_t* src = ok ? zip_source_buffer(z, p.second.constData(), zip_uint64_t(p.second.size()), 0) : nullptr;
            ok = src && zip_file_add(z, p.first, src, ZIP_FL_ENC_UTF_8) >= 0;
            if (!ok && src)
                zip_source_free(src);
        }
        ok = ok && zip_close(z) == 0;
        const int scritte = ok ? righe : 0;
        const bool inviato = write(fd[1], &scritte, sizeof scritte) == sizeof scritte;
        _exit(inviato ? 0 : 1);
    }
    close(fd[1]);
    int righe = 0;
    if (figlio <= 0 || read(fd[0], &righe, sizeof righe) != sizeof righe)
        righe = 0;
    close(fd[0]);
    int stato = 0;
    if (figlio > 0)
        waitpid(figlio, &stato, 0);
    return righe;
}

// The stream sorvel-xls writes for an .xls of the same layout, as many rows as stay within the limit.
int scrivoFlusso(const QString& path, qint64 limite) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return 0;
    QByteArray out(xlsframes::kMagic, sizeof xlsframes::kMagic);
    const auto raw = [&out](const auto& v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
    const QByteArray foglio = "foglio1";
    // The rows are counted first: the sheet's frame says how far they reach.
    const auto riga = [&](int r, QByteArray& o) {
        const auto cella = [&](int c, char kind) {
            o += xlsframes::kCell;
            const quint32 row = quint32(r - 1);
            const quint16 col = quint16(c - 1);
            o.append(reinterpret_cast<const char*>(&row), 4);
            o.append(reinterpret_cast<const char*>(&col), 2);
            o += kind;
        };
        const auto numero = [&](int c, double v) {
            cella(c, xlsframes::kNumber);
            o.append(reinterpret_cast<const char*>(&v), 8);
        };
        const auto testo = [&](int c, const QByteArray& t) {
            cella(c, xlsframes::kText);
            const quint32 n = quint32(t.size());
            o.append(reinterpret_cast<const char*>(&n), 4);
            o += t;
        };
        const int a = articoloGrande(r);
        if (r % 3 != 0)
            numero(1, a);
        numero(2, bench::eanOf(a).toDouble());
        testo(3, "ARTICOLO " + QByteArray::number(a));
        testo(4, "PZ");
        numero(5, 6);
        numero(6, 1.25 + a % 100);
        numero(7, 1 + r % 12);
        numero(8, 22);
    };
    QByteArray una;
    riga(1, una);
    const int righe = int((limite - 64) / (una.size() + 8));
    out += xlsframes::kSheet;
    raw(quint32(foglio.size()));
    out += foglio;
    raw(quint32(righe));
    raw(quint32(8));
    for (int r = 1; r <= righe; ++r) {
        riga(r, out);
        if (out.size() > (1 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    out += xlsframes::kEnd;
    f.write(out);
    return f.error() == QFileDevice::NoError ? righe : 0;
}

// Imports each of the largest files once, each on a database of its own, printing its time and peak memory.
bool piuGrandi(bench::ShownProgress& shown) {
    constexpr qint64 kLimite = qint64(128) * 1024 * 1024;  // limiti/cartella_byte by default
    const auto importo = [&](const QString& cosa, const QString& logico, int righe) {
        const Base base(QStringLiteral("grande"));
        if (!base.isValid())
            return false;
        QSqlDatabase db = base.db();
        fogli::RichiestaOrdine ric;
        ric.file = logico;
        ric.ultimaRiga = righe;
        // What the file before left free is given back first, so that each peak is the file's own.
        malloc_trim(0);
        bench::resetPeak();
        fogli::EsitoOrdine e;
        const double ms = bench::timeMs([&] { e = fogli::importoOrdine(db, ric, shown.callback()); });
        const double mb = bench::peakMb();
        if (e.report.failed() || e.report.rowsWritten == 0) {
            std::fprintf(stderr, "%s: import failed: %s\n", qPrintable(cosa), qPrintable(e.report.error));
            return false;
        }
        std::printf("%s: %.0f ms\n", qPrintable(cosa), ms);
        bench::memory(cosa, mb);
        std::fprintf(stderr, "(%s: %d lines from %d rows)\n", qPrintable(cosa), e.report.rowsWritten, e.righe);
        return true;
    };
    constexpr int kRigheTesto = 1000000;
    const QString testo = QStringLiteral("C:\\sorvel\\ordine-grande.csv");
    if (!scrivoTesto(drive::realPath(testo), kRigheTesto) ||
        !importo(QStringLiteral("order workbook, 1,000,000-row .csv of %1 MB").arg(QFileInfo(drive::realPath(testo)).size() >> 20), testo,
                 kRigheTesto))
        return false;
    QFile::remove(drive::realPath(testo));

    const QString cartella = QStringLiteral("C:\\sorvel\\ordine-grande.xlsx");
    const int righeCartella = scrivoCartellaGrande(drive::realPath(cartella), kLimite);
    if (righeCartella == 0 ||
        !importo(QStringLiteral("order workbook, %1-row .xlsx of %2 MB unpacked")
                     .arg(bench::thousands(righeCartella))
                     .arg(kLimite >> 20),
                 cartella, righeCartella))
        return false;
    QFile::remove(drive::realPath(cartella));

    // Shared texts past what the rows name: they are read, and held, all the same.
    constexpr int kTestiInPiu = 7000000 - 30001;
    const QString testiCondivisi = QStringLiteral("C:\\sorvel\\ordine-testi.xlsx");
    const int righeTesti = scrivoCartellaGrande(drive::realPath(testiCondivisi), kLimite, kTestiInPiu, 30000);
    if (righeTesti == 0 ||
        !importo(QStringLiteral("order workbook, %1-row .xlsx of %2 shared texts (%3 KB)")
                     .arg(bench::thousands(righeTesti), bench::thousands(kTestiInPiu + 30001))
                     .arg(QFileInfo(drive::realPath(testiCondivisi)).size() >> 10),
                 testiCondivisi, righeTesti))
        return false;
    QFile::remove(drive::realPath(testiCondivisi));

    const QString xls = QStringLiteral("C:\\sorvel\\ordine-grande.xls");
    const QString flusso = drive::realPath(QStringLiteral("C:\\sorvel\\flusso-xls"));
    const QString lettore = drive::realPath(QStringLiteral("C:\\sorvel\\lettore-xls"));
    const int righe = scrivoFlusso(flusso, kLimite);
    QFile h(drive::realPath(xls)), l(lettore);
    if (righe == 0 || !h.open(QIODevice::WriteOnly) || !l.open(QIODevice::WriteOnly))
        return false;
    h.write(QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
    h.close();
    l.write("#!/bin/sh\nexec cat '" + QFile::encodeName(flusso) + "'\n");
    l.close();
    l.setPermissions(l.permissions() | QFileDevice::ExeOwner);
    workbook::setXlsReader(lettore, 600000);
    const qint64 celle = qint64(righe) * 8 - (righe + 2) / 3;
    const bool ok = importo(QStringLiteral("order workbook, %1-row .xls of %2 cells").arg(bench::thousands(righe), bench::thousands(celle)), xls, righe);
    workbook::setXlsReader(QString());
    QFile::remove(flusso);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bench::headless();
    QApplication app(argc, argv);
    bench::ShownProgress shown;
    bench::Root root;

    // The sizes: the arguments ("4000", "30k"), else 4,000 and 30,000 rows.
    QList<int> misure;
    for (int i = 1; i < argc; ++i) {
        char* una[] = {argv[0], argv[i]};
        misure << bench::sizeArgument(2, una, 0);
    }
    if (misure.isEmpty() || misure.contains(0))
        misure = {4000, 30000};

    // The largest files first, so that their peak is not the one the workbooks below leave behind.
    if (!piuGrandi(shown))
        return 1;

    QList<double> perRiga;
    for (const int righe : std::as_const(misure)) {
        const QString logico = QStringLiteral("C:\\sorvel\\ordine%1.xlsx").arg(righe);
        const QString reale = drive::realPath(logico);
        if (!scrivoCartella(reale, righe)) {
            std::fprintf(stderr, "cannot write the workbook\n");
            return 1;
        }
        fogli::RichiestaOrdine ric;
        ric.file = logico;
        ric.primaRiga = 1;
        ric.ultimaRiga = righe;
        const Base base(QStringLiteral("dati%1").arg(righe));
        if (!base.isValid())
            return 1;
        QSqlDatabase db = base.db();
        sqlite3* h = base.raw();

        // The program and its floor in turns, the best of five runs each: the machine is shared.
        double programma = 1e18, minimo = 1e18, memoria = 0;
        for (int giro = 0; giro < 5; ++giro) {
            // What the runs before left free is given back first, so that the peak is this run's own.
            malloc_trim(0);
            bench::resetPeak();
            fogli::EsitoOrdine e;
            programma = std::min(programma, bench::timeMs([&] { e = fogli::importoOrdine(db, ric, shown.callback()); }));
            memoria = std::max(memoria, bench::peakMb());
            if (e.report.failed() || !e.nuovo) {
                std::fprintf(stderr, "import failed: %s\n", qPrintable(e.report.error));
                return 1;
            }
            const bench::Rows fatte = linee(h, e.ordine.numero);
            if (!base.sgomberoProgramma(e.ordine.numero))
                return 1;
            int numero = 0;
            minimo = std::min(minimo, bench::timeMs([&] { numero = pavimento(reale, h); }));
            if (numero == 0) {
                std::fprintf(stderr, "floor failed\n");
                return 1;
            }
            const bench::Rows attese = linee(h, numero);
            base.sgomberoPavimento(numero);
            if (!bench::sameRows(QStringLiteral("order workbook"), fatte, attese))
                return 1;
            // Every hundredth row refused, but for those of quantity 0.
            if (fatte.count != e.report.rowsWritten || e.report.rejected != righe / 100 - righe / 500) {
                std::fprintf(stderr, "unexpected counts: %d lines, %d refused\n", e.report.rowsWritten, e.report.rejected);
                return 1;
            }
            if (giro == 0)
                std::fprintf(stderr, "(%s)\n", qPrintable(fatte.text()));
        }
        const QString cosa = QStringLiteral("order workbook, %1 rows").arg(bench::thousands(righe));
        bench::beside(cosa, programma, minimo);
        bench::memory(cosa, memoria);
        perRiga << programma * 1000.0 / righe;
        std::printf("%s per row: %.1f us (floor %.1f us)\n", qPrintable(cosa), perRiga.last(), minimo * 1000.0 / righe);
        std::fflush(stdout);
    }
    if (perRiga.size() > 1)
        std::printf("order workbook per-row growth: %.2f\n", perRiga.last() / perRiga.first());
    return 0;
}
