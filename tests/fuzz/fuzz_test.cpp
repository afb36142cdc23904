// Each reader of outside files given a few hundred mutations of an honest input, from a fixed seed: none
// may crash or hang, and every outcome is a report (done, done with rejected lines, or an error), with
// no figure in the database that no honest file could give.
#include "downloads/documenti.h"
#include "downloads/listino.h"
#include "import/report.h"
#include "import/sheets.h"
#include "inventory/conteggio.h"
#include "orders/outletfiles.h"
#include "platform/codec.h"
#include "platform/database.h"
#include "platform/workbook.h"
#include "promotions/promozioni.h"
#include "terminals/profile.h"
#include "terminals/registry.h"

#include "app/modulo1.h"
#include "db/schema.h"
#include "support/testenv.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// Mutations of an input: bytes changed, inserted (line ends, Ctrl-Z, a byte-order mark, digits and
// signs, numbers past every field, long runs), removed, repeated, lines cut short or split; each input
// takes one to four of them. The same seed gives the same inputs.
std::vector<QByteArray> mutations(const QByteArray& seed, int count, quint32 seedValue) {
    std::mt19937 rng(seedValue);
    // below(n) gives a value from 0 to n-1, and 0 when n is zero or negative, so mutating an empty
    // input never takes a remainder by zero.
    const auto below = [&](qsizetype n) { return n <= 0 ? qsizetype(0) : qsizetype(rng() % quint32(n)); };
    // Each piece is inserted as it stands at a random place, so one piece can end up inside a
    // number, a date or a code of the honest line.
    static const QByteArray pieces[] = {"\r", "\n", "\r\n", "\x1A", "\xEF\xBB\xBF", "1e9999", "-1e308", "9e99", "21e9999x",
                                        "0", "9", "-", "+", ".", ",", ";", "\"", " ", "\t", "\0", "\xFF", "999999999999999999999"};
    std::vector<QByteArray> out;
    out.reserve(size_t(count));
    // Each of the count inputs starts again from the seed, so the mutations never pile up from one
    // input to the next.
    for (int i = 0; i < count; ++i) {
        QByteArray d = seed;
        // steps is from 1 to 4: rng() % 4 gives 0 to 3.
        const int steps = 1 + int(rng() % 4);
        for (int s = 0; s < steps; ++s) {
            // at runs from 0 to the current size, so an insertion can also land after the last
            // byte.
            const qsizetype at = below(d.size() + 1);
            // There are nine cases. Insertion of a piece (1 and 2) comes twice as often as each of
            // the others, and case 8 (default) repeats the whole input.
            switch (rng() % 9) {
            case 0:
                // at may equal the size, so it is clamped to the last byte before that byte is
                // overwritten.
                if (!d.isEmpty())
                    d[qMin(at, d.size() - 1)] = char(rng() & 0xFF);
                break;
            case 1:
            case 2: {
                const QByteArray& p = pieces[rng() % (sizeof pieces / sizeof pieces[0])];
                // The "\0" entry, built from a C string, holds no bytes at all, so it is swapped
                // for a single NUL byte here.
                d.insert(at, p.isEmpty() ? QByteArray(1, '\0') : p);
                break;
            }
            case 3:
                // Removes from 1 to 64 bytes starting at at. Qt shortens the count at the end of
                // the array.
                d.remove(at, below(64) + 1);
                break;
            case 4:
                d.truncate(at);
                break;
            case 5: {
                // from is 0 on an empty input. mid returns fewer than the asked 1 to 200 bytes
                // when the slice runs past the end.
                const qsizetype from = below(d.size());
                d.insert(at, d.mid(from, below(200) + 1));
                break;
            }
            case 6:
                // Inserts a run of 1 to 3000 copies of one of the four bytes of the literal.
                d.insert(at, QByteArray(below(3000) + 1, "x 0\xE9"[rng() % 4]));
                break;
            case 7: {
                // A line end where the line had none, or one taken away.
                const qsizetype end = d.indexOf('\n', at);
                // If a '\n' follows at (index above 0), it is removed, with a '\r' just before it.
                // For example, "AB\r\nCD" with at = 1 finds end = 3 and becomes "ABCD". Otherwise
                // a CRLF is inserted at at.
                if (end > 0)
                    d.remove(end - (d.at(end - 1) == '\r' ? 1 : 0), d.at(end - 1) == '\r' ? 2 : 1);
                else
                    d.insert(at, "\r\n");
                break;
            }
            default:
                // Repeating once leaves the input as it was. Two or three copies repeat every
                // line, the header and trailer lines included.
                d = d.repeated(1 + int(rng() % 3));
                break;
            }
        }
        out.push_back(d);
    }
    return out;
}

// What every outcome must be: a report whose counts agree with its lines.
void isAReport(const imports::ImportReport& r, const QByteArray& input) {
    // A failing check prints the first 300 bytes of the input, percent-encoded, so control bytes
    // and NULs can be read in the output.
    SCOPED_TRACE(input.left(300).toPercentEncoding().toStdString());
    // Only kKept rejections are stored, but rejected counts them all, and skipped counts every
    // rejected line and more.
    EXPECT_LE(r.rejections.size(), imports::ImportReport::kKept);
    EXPECT_GE(r.rejected, r.rejections.size());
    EXPECT_GE(r.skipped, r.rejected);
    EXPECT_GE(r.linesRead, 0);
    EXPECT_GE(r.rowsWritten, 0);
    for (const imports::Rejection& j : r.rejections) {
        EXPECT_GE(j.line, 1);
        EXPECT_FALSE(j.reason.isEmpty());
        // The text kept for each rejected line is cut to kKeptText.
        EXPECT_LE(j.text.size(), imports::ImportReport::kKeptText);
    }
    // A failed outcome must say why: either it was cancelled or it carries an error message.
    if (r.failed()) {
        EXPECT_TRUE(r.cancelled || !r.error.isEmpty());
    }
}

double number(QSqlDatabase db, const QString& sql) {
    QSqlQuery q = database::select(db, sql);
    // Reads the first column of the first row as a double, and gives 0 when there is no row.
    return q.next() ? q.value(0).toDouble() : 0;
}

QString articleLine(const QByteArray& code, const QByteArray& price, const QByteArray& ean) {
    // The line is 202 blanks. put writes v at the 1-based column start over v.size() characters,
    // so the length stays 202. For example, put(47, "0125000") fills columns 47 to 53.
    QString l(202, QLatin1Char(' '));
    const auto put = [&](int start, const QByteArray& v) { l.replace(start - 1, v.size(), QString::fromLatin1(v)); };
    put(1, code);
    put(10, "ARTICOLO DI PROVA");
    put(40, "PZ  6");
    put(45, "22");
    put(47, price);
    put(54, ean);
    put(67, "GRUPPO");
    put(154, "01/12/2026");
    put(164, "31/12/2026");
    put(182, "1");
    return l;
}

TEST(Fuzz, PriceList) {
    TestRoot root;
    root.makeDataFolder();
    // The database is the one makeDataFolder prepared. It persists across every input, so each MAX
    // below covers everything imported so far.
    QSqlDatabase db = database::open(M().percorso_dati);
    ASSERT_TRUE(db.isOpen());
    const QByteArray seed = codec::encode(QStringLiteral("LISTINO DEL 01/12/2026\r\n") + articleLine("000000001", "0125000", "8000000000001") +
                                          QStringLiteral("\r\n") + articleLine("000000002", "0065000", "8000000000002") +
                                          QStringLiteral("\r\nFINE\r\n"));
    // taken counts imports that did not fail, and rejecting counts imports that dropped at least
    // one line.
    int taken = 0, rejecting = 0;
    for (const QByteArray& input : mutations(seed, 250, 1)) {
        // The same file is overwritten for each input, and the options always point to it.
        root.writeFile(QStringLiteral("c:\\sorvel\\lisrusel.txt"), input);
        listino::Options o;
        o.file = QStringLiteral("c:\\sorvel\\lisrusel.txt");
        o.codListino = QStringLiteral("01");
        const listino::Result r = listino::aggiorna(db, o, {});
        isAReport(r.report, input);
        taken += r.report.failed() ? 0 : 1;
        rejecting += r.scartate > 0 ? 1 : 0;
        EXPECT_FALSE(r.stato.isEmpty());
        // Seven columns of price with four decimals: never a thousand or more.
        EXPECT_LT(number(db, QStringLiteral("SELECT IFNULL(MAX(ABS(przart)), 0) FROM articolo")), 1000);
        // The same bound holds for imbart.
        EXPECT_LT(number(db, QStringLiteral("SELECT IFNULL(MAX(ABS(imbart)), 0) FROM articolo")), 1000);
    }
    // The mutations reach both sides: lists taken, and lines rejected.
    EXPECT_GT(taken, 50);
    // Both counts are over the 250 inputs of seed 1.
    EXPECT_GT(rejecting, 20);
}

TEST(Fuzz, Promotions) {
    TestRoot root;
    root.makeDataFolder();
    QSqlDatabase db = database::open(M().percorso_dati);
    // The import runs with a customer whose codfat is '123' and a second file written beside the
    // promotion file.
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO clienti (codcliente, codfat) VALUES (1, '123')")));
    root.writeFile(QStringLiteral("c:\\sorvel\\abiprorusel.txt"), "202600031000123S\r\n");
    // put here measures v with qstrlen. For example, put(76, "0012 PZ 22") fills columns 76 to 85
    // of the 318.
    QString line(318, QLatin1Char(' '));
    const auto put = [&](int start, const char* v) { line.replace(start - 1, int(qstrlen(v)), QLatin1String(v)); };
    put(1, "2026 00031 01/12/26 000000001 8000000000001 ARTICOLO IN OFFERTA");
    put(76, "0012 PZ 22");
    put(102, "000010000   05/12/26   20/12/26 L 000012500");
    put(152, "VOLANTINO DICEMBRE");
    put(203, "NOTA");
    put(219, "DESCRIZIONE LUNGA");
    // The seed is the same promotion line twice, each ended by CRLF.
    const QByteArray seed = codec::encode(line + QStringLiteral("\r\n") + line + QStringLiteral("\r\n"));
    for (const QByteArray& input : mutations(seed, 250, 2)) {
        root.writeFile(QStringLiteral("c:\\sorvel\\promorusel.txt"), input);
        // The folder is passed rather than a file, so the import finds promorusel.txt and
        // abiprorusel.txt in it.
        const promozioni::Result r = promozioni::importa(db, QStringLiteral("c:\\sorvel\\"), 0, QString(45, QLatin1Char(' ')));
        isAReport(r.report, input);
        // Nine columns with three decimals.
        EXPECT_LT(number(db, QStringLiteral("SELECT IFNULL(MAX(ABS(costof)) + MAX(ABS(przpub)), 0) FROM locmo")), 2e6);
    }
}

// Every terminal model's record rules (and its append's): records only with finite quantities within a
// terminal's figures, and code rules that give every code an article code or none.
TEST(Fuzz, TerminalRecordRules) {
    // Each seed line has a different shape, so that each terminal model's rule finds some line it
    // can read. The same 300 inputs go through every rule.
    const QByteArray seed = "8001234567890000003  2.5\r\n"
                            "R8001234567890  0002\r\n"
                            "PASTA 80012345678900000012|0003|\r\n"
                            "123456000028001234567890\r\n"
                            "21234567     00000001\r\n";
    const std::vector<QByteArray> inputs = mutations(seed, 300, 3);
    int records = 0;
    for (const terminali::Finestra& f : terminali::finestre()) {
        const terminali::Profilo& p = f.profilo();
        // The list is copied so that the append's rule can be added without touching the profile.
        QList<terminali::RegolaRecord> regole = p.regole;
        // An append may read under the profile's own rule (and have none of its own).
        if (p.aggiunta && p.aggiunta->regola.voci)
            regole << p.aggiunta->regola;
        for (const terminali::RegolaRecord& regola : std::as_const(regole)) {
            for (const QByteArray& input : inputs) {
                imports::ImportReport report;
                imports::RecordReader lettore(regola.layout, &report);
                lettore.setData(input, QStringLiteral("dati.txt"));
                QList<terminali::Voce> voci;
                imports::Record r;
                // next hands over bad records too, so each rule sees every record and must not
                // turn a bad field into a figure.
                while (lettore.next(r))
                    regola.voci(r, voci);
                isAReport(report, input);
                for (const terminali::Voce& v : std::as_const(voci)) {
                    // An ASSERT stops at the first non-finite quantity, since the bounds after it
                    // mean nothing then. The message names the window.
                    ASSERT_TRUE(std::isfinite(v.quantita)) << f.nome.toStdString();
                    EXPECT_LE(std::fabs(v.quantita), terminali::kQuantitaMassima);
                    const imports::codes::TerminalCode c = imports::codes::normalise(v.codice);
                    // Any code the rules produce, once normalised, gives an article code of fewer
                    // than ten digits, or 0.
                    EXPECT_LT(std::llabs(c.articleCode), 1000000000LL);
                }
                records += int(voci.size());
            }
        }
    }
    // At least one rule must produce records, or the checks above would have run on nothing.
    EXPECT_GT(records, 0);
}

TEST(Fuzz, DeliveryDocuments) {
    TestRoot root;
    root.makeDataFolder();
    QSqlDatabase db = database::open(M().percorso_dati);
    // The EAN row lets the conversion find an article for at least some lines of the fixture.
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8001111111111', 4321)")));
    QFile f(fixturePath(QStringLiteral("documenti/ibbe0001.000123")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray seed = f.readAll();
    const QString cartella = root.real(QStringLiteral("c:\\sorvel"));
    for (const QByteArray& input : mutations(seed, 250, 4)) {
        root.writeFile(QStringLiteral("c:\\sorvel\\ibbe0001.000123"), input);
        // A non-empty result from unisci ends this input before any conversion.
        const QString unione = documenti::unisci(cartella);
        if (!unione.isEmpty())
            continue;
        const documenti::Conversione c = documenti::converti(db, cartella, QStringLiteral("c:"));
        isAReport(c.report, input);
        // A conversion that did not fail must name the file it wrote.
        if (!c.report.failed()) {
            EXPECT_FALSE(c.file.isEmpty());
        }
    }
}

TEST(Fuzz, WorkbooksAndCsv) {
    TestRoot root;
    QTemporaryDir dir;
    // An .xlsx made here, and a .csv.
    const QString xlsx = dir.filePath(QStringLiteral("seme.xlsx"));
    {
        auto wb = workbook::Workbook::create();
        workbook::Sheet* s = wb->sheet(0);
        // Row 1 holds the headers. Rows 2 to 5 hold codes 1002 to 1005, prices 5, 7.5, 10 and
        // 12.5, and a text in column 3.
        s->setValue(1, 1, QStringLiteral("CODICE"));
        s->setValue(1, 2, QStringLiteral("PREZZO"));
        for (int r = 2; r < 6; ++r) {
            s->setValue(r, 1, 1000 + r);
            s->setValue(r, 2, 2.5 * r);
            s->setValue(r, 3, QStringLiteral("TESTO %1").arg(r));
        }
        // saveAs returns an empty string on success.
        ASSERT_EQ(wb->saveAs(xlsx), QString());
    }
    QFile f(xlsx);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray seedXlsx = f.readAll();
    const QByteArray seedCsv = "CODICE;PREZZO;DESCRIZIONE\r\n1001;2,5;\"PASTA; SEMOLA\"\r\n1002;12;RISO\r\n";
    // The columns are taken by position, 1 to 3, and the same layout serves the sheet and the CSV.
    const imports::Layout layout = imports::Layout{
        {.name = QStringLiteral("codice"), .start = 1, .kind = imports::Kind::Whole},
        {.name = QStringLiteral("prezzo"), .start = 2, .kind = imports::Kind::Number},
        {.name = QStringLiteral("descrizione"), .start = 3},
    };
    int opened = 0;
    // Each seed has its own salt (5 and 6), so the two sets of mutations differ.
    for (const auto& [seed, name, salt] : {std::tuple{seedXlsx, "prova.xlsx", 5u}, std::tuple{seedCsv, "prova.csv", 6u}}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        for (const QByteArray& input : mutations(seed, 200, salt)) {
            QFile out(path);
            // Truncate makes sure a shorter mutation leaves none of the previous input's bytes
            // behind.
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(input);
            out.close();
            QString error;
            // open either returns a workbook or leaves an error, never neither.
            if (auto wb = workbook::Workbook::open(path, &error)) {
                ++opened;
                imports::ImportReport report;
                imports::SheetReader reader(layout, &report);
                // value(0) gives an empty name when there is no sheet.
                if (reader.open(path, wb->sheetNames().value(0))) {
                    imports::Record r;
                    // nextValid passes only records that clear their checks, and each price it
                    // gives must be finite.
                    while (reader.nextValid(r))
                        EXPECT_TRUE(std::isfinite(r.number("prezzo").value));
                }
                isAReport(report, input);
            } else {
                EXPECT_FALSE(error.isEmpty());
            }
        }
    }
    // At least one mutation must still open, or the reader would never have run.
    EXPECT_GT(opened, 0);
}

TEST(Fuzz, OutletOrderFiles) {
    TestRoot root;
    root.makeDataFolder();
    QSqlDatabase db = database::open(M().percorso_dati);
    // Article 100 and its EAN give the seed's B lines an article to resolve to.
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO articolo (codart, desart, imbart, przart, tipges) VALUES (100, 'ZUCCHERO', 6, 2.5, 'M')")));
    ASSERT_TRUE(database::exec(db, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8000000000100', 100)")));
    const QByteArray seed = "A15/03/xx0004203\r\nB800000000010000003\r\nC        0020000002\r\nB800000000999900001\r\n";
    for (const QByteArray& input : mutations(seed, 250, 7)) {
        root.writeFile(QStringLiteral("c:\\sorvel\\ord0001.txt"), input);
        orders::outlet::Imported imported;
        // The order is imported for year 2026 with the code "01". Imported rows land in movimenti,
        // which persists across inputs.
        const imports::ImportReport r =
            orders::outlet::importOrder(db, QStringLiteral("c:\\sorvel\\ord0001.txt"), 2026, QStringLiteral("01"), &imported);
        isAReport(r, input);
        // The sum of the two maxima must stay below 1e15 over every input so far.
        EXPECT_LT(number(db, QStringLiteral("SELECT IFNULL(MAX(ABS(quantita)) + MAX(ABS(totrig)), 0) FROM movimenti")), 1e15);
    }
}

TEST(Fuzz, CountFiles) {
    TestRoot root;
    root.makeDataFolder();
    QString error;
    // The inventory database must exist before any count is imported, and its error is printed if
    // it cannot be opened.
    ASSERT_TRUE(db::openOrCreate(M().percorso_datinv, db::File::Inventario, &error).isOpen()) << error.toStdString();
    QSqlDatabase dati = database::open(M().percorso_dati);
    ASSERT_TRUE(database::exec(dati, QStringLiteral("INSERT INTO articolo (codart, desart, przart, ivart) VALUES (10, 'BISCOTTI', 1.5, 10)")));
    ASSERT_TRUE(database::exec(dati, QStringLiteral("INSERT INTO codean (eanare, codare) VALUES ('8001234567890', 10)")));
    const QByteArray seed = "8001234567890   4XXXXXX\r\n8009999999999\r\n12345          2\r\n8001234567890  12\r\n";
    // Each variant is held by reference, with its own salt (8, 9 or 10), so each variant gets a
    // different set of 150 inputs.
    const struct {
        const inventario::Variante& variante;
        quint32 salt;
    } varianti[] = {{inventario::telxon(), 8}, {inventario::eacq(), 9}, {inventario::meteor(false), 10}};
    for (const auto& v : varianti) {
        for (const QByteArray& input : mutations(seed, 150, v.salt)) {
            root.writeFile(QStringLiteral("c:\\conta.dat"), input);
            // The import is for year 2026, with 3 as its last argument.
            const terminali::Esito e = inventario::importa(v.variante, QStringLiteral("c:\\conta.dat"), 2026, 3);
            isAReport(e.report, input);
        }
    }
    // After all 450 imports, the inventory database still holds at least one table.
    QSqlQuery q = database::select(database::open(M().percorso_datinv), QStringLiteral("SELECT * FROM sqlite_master WHERE type = 'table'"));
    EXPECT_TRUE(q.next());
}

}  // namespace
