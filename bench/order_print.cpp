// The order document's bulk line writes and the order print, each beside its floor in the same run.
//
// Order lines: 10,000 lines of a new order written through the order document (createOrder, one
// LineWriter, inside one transaction, committed). The floor does the same with the raw sqlite3 C API on a
// connection already open: in one transaction the order's number read, its header inserted, every line
// inserted through one prepared statement (dated today, as the document dates a line without a date),
// committed. Both are given the same lines, made before the clock starts; both orders' header and lines
// are checked to be the same rows.
//
// Order print: a 1,000-line order (some lines of half packages) printed to a PDF file. The floor reads the lines (with each article's
// rise) through one prepared query and draws the same pages with QPainter on one QPdfWriter: the same
// texts in the same fonts at the same places, the same rules; what both draw is checked as rows.
#include "benchutil.h"
#include "orders/orderdocument.h"
#include "orders/orderprint.h"
#include "platform/printer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <cmath>
#include <vector>

namespace {

constexpr int kYear = 2029;

// Packages of line i: 1 to 5, every seventh line half a package more.
double packagesOf(int i) { return 1 + i % 5 + (i % 7 == 0 ? 0.5 : 0); }

orders::OrderLine sampleLine(int i) {
    orders::OrderLine l;
    l.articoli = 100000 + i;
    l.eanrig = QStringLiteral("80%1").arg(i, 11, 10, QLatin1Char('0'));
    l.descrizione = QStringLiteral("ARTICOLO DI PROVA NUMERO %1").arg(i).leftJustified(35);
    l.unitam = QStringLiteral("CT");
    l.imballo = 6;
    l.quantita = packagesOf(i);
    l.colli = 6.0 * packagesOf(i);
    l.prezzo = 1.25 + i % 17;
    l.iva = 22;
    l.totrig = (1.25 + i % 17) * 6.0 * packagesOf(i);
    l.bflag1 = 1;
    return l;
}

// The same line as the floor is given it.
struct PlainLine {
    qint64 articoli;
    QByteArray eanrig, descrizione, unitam;
    double imballo, quantita, colli, prezzo;
    int iva;
    double totrig;
    int bflag1;
};

PlainLine plainLine(int i) {
    return {100000 + i,
            QStringLiteral("80%1").arg(i, 11, 10, QLatin1Char('0')).toUtf8(),
            QStringLiteral("ARTICOLO DI PROVA NUMERO %1").arg(i).leftJustified(35).toUtf8(),
            "CT",
            6,
            packagesOf(i),
            6.0 * packagesOf(i),
            1.25 + i % 17,
            22,
            (1.25 + i % 17) * 6.0 * packagesOf(i),
            1};
}

void floorLines(sqlite3* h, const std::vector<PlainLine>& lines) {
    bench::exec(h, "BEGIN");
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    bench::Stmt last(h, "SELECT IFNULL(MAX(Numero), 0) FROM testa WHERE Anno = ?");
    last.bind(1, kYear);
    const qint64 numero = last.row() ? last.int64(0) + 1 : 1;
    last.reset();
    bench::Stmt header(h, "INSERT INTO testa (Anno, Numero, DataOr, fl3ts) VALUES (?, ?, ?, 'I')");
    header.bind(1, kYear).bind(2, numero).bind(3, today).run();
    bench::Stmt ins(h,
                    "INSERT INTO movimenti (bannoc, bnumer, bns, bdator, articoli, eanrig, descrizione, unitam, imballo, quantita, colli, "
                    "prezzo, iva, totrig, bflag1, bflag3) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0)");
    ins.bind(1, kYear).bind(2, numero).bind(4, today);
    int bns = 0;
    for (const PlainLine& l : lines) {
        ins.bind(3, ++bns).bind(5, l.articoli).bind(6, l.eanrig).bind(7, l.descrizione).bind(8, l.unitam);
        ins.bind(9, l.imballo).bind(10, l.quantita).bind(11, l.colli).bind(12, l.prezzo).bind(13, l.iva).bind(14, l.totrig);
        ins.bind(15, l.bflag1).run();
    }
    bench::exec(h, "COMMIT");
}

const char* kOrderRows =
    "SELECT 'testa', Anno, Numero, DataOr, cliente, dsccliente, codsede, dscsede, codlis, fl3ts, fl1ts, ordine_tipo, data1, data2, "
    "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL FROM testa "
    "UNION ALL SELECT 'riga', bannoc, bnumer, bns, bdator, articoli, eanrig, descrizione, unitam, imballo, quantita, colli, prezzo, "
    "iva, totrig, desgru, note, des50, bflag1, bflag3, NULL, NULL FROM movimenti";

void emptyOrders(sqlite3* h) { bench::exec(h, "DELETE FROM testa; DELETE FROM movimenti"); }

// ---- the order print's floor -----------------------------------------------------------------------

// Texts keep their leftmost characters; figures are never cut.
QString left(const QString& s, int w) { return s.left(w).leftJustified(w, QLatin1Char(' ')); }
QString right(const QString& s, int w) { return s.left(w).rightJustified(w, QLatin1Char(' ')); }
QString figure(const QString& s, int w) { return s.rightJustified(w, QLatin1Char(' ')); }
// Packages and pieces: up to three decimals, none when whole, zero blank.
QString quantity(double v) {
    QString s = bench::formatted(v, 3, true, true);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char(',')))
        s.chop(1);
    return s == QLatin1String("0") ? QString() : s;
}

// The size, at most `points`, at which the printable width holds the text whole (its blanks at the end
// take no room), by the twentieth of a point: a page header line wider than the page is printed smaller.
double fitted(const QString& family, double points, bool bold, const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    const QString inked = text.left(n);
    const auto width = [&](double s) {
        QFont f(family);
        f.setPixelSize(std::max(1, int(std::lround(s * 20))));
        f.setBold(bold);
        f.setHintingPreference(QFont::PreferNoHinting);
        return QFontMetricsF(f).horizontalAdvance(inked);
    };
    const double room = printer::Printer::printableTwips().width();
    const double w = width(points);
    if (w <= room)
        return points;
    double s = std::floor(points * room / w * 20) / 20;
    while (s > 0.05 && width(s) > room)
        s -= 0.05;
    return s;
}

struct PrintedOrder {
    orders::OrderPrintInfo info;
    QString heading;
};

int floorPrint(sqlite3* h, const QString& pdf, const PrintedOrder& o, bench::Rows* drawn) {
    const QString mono = QStringLiteral("Liberation Mono");
    bench::PdfFloor f(pdf, drawn != nullptr);
    double y = 0;
    const auto print = [&](const QString& t) {
        f.text(0, y, t);
        y += f.lineSpacing();
    };
    const auto rule = [&] {
        y += 1;
        f.line(0, y, 16000, y);
    };
    const QString cliente = o.info.descCliente.left(35).leftJustified(35);
    const QString sede = o.info.descSede.left(35).leftJustified(35);
    const auto header = [&](bool first) {
        const auto fitting = [&](double points, const QString& t) {
            f.font(mono, fitted(mono, points, false, t), false);
            print(t);
        };
        fitting(16, QString(20, QLatin1Char(' ')) + QStringLiteral("***   STAMPA ORDINE   ***"));
        fitting(12, first ? QStringLiteral("Cliente:--%1--%2 %3").arg(o.info.codCliente).arg(cliente, sede)
                          : QStringLiteral("Cliente:  %1  %2").arg(cliente, sede));
        f.font(mono, 12, false);
        print(QStringLiteral("       "));
        fitting(10, QStringLiteral("        Ordine numero %1 Anno %2 del %3        Richiesta il %4         Pag. %5")
                        .arg(o.info.key.numero)
                        .arg(o.info.key.anno)
                        .arg(o.info.dataOr.toString(QStringLiteral("dd/MM/yyyy")).leftJustified(10))
                        .arg(o.info.today.toString(QStringLiteral("dd/MM/yyyy")))
                        .arg(f.pages));
        f.font(mono, 10, false);
        rule();
        print({});
        f.font(mono, 8, true);
        print(o.heading);
        rule();
        print({});
    };
    header(true);
    bench::Stmt q(h,
                  "SELECT m.articoli, m.descrizione, m.eanrig, m.imballo, m.unitam, m.quantita, m.colli, m.prezzo, m.totrig, m.iva, "
                  "(SELECT v.perc FROM variazioni v WHERE v.codart = m.articoli ORDER BY v.rowid LIMIT 1) "
                  "FROM movimenti m WHERE m.bannoc = ? AND m.bnumer = ? ORDER BY m.bns");
    q.bind(1, o.info.key.anno).bind(2, o.info.key.numero);
    int onPage = 0, lines = 0;
    bool bold = false;
    double totColli = 0, imponibile = 0, imposta = 0;
    while (q.row()) {
        ++lines;
        const double rise = q.real(10);
        bold = rise > 0;
        const QString riseText = bold ? bench::formatted(rise, 0, false, false) : QString();
        const double colli = q.real(5), totale = q.real(8);
        totColli += colli;
        imposta += q.real(9) / 100.0 * totale;
        imponibile += totale;
        f.font(mono, 8, bold);
        print(figure(QString::number(q.int64(0)), 9) + QLatin1Char(' ') + left(QString::fromUtf8(q.text(1), q.bytes(1)), 30) +
              QStringLiteral("   ") + left(QString::fromUtf8(q.text(2), q.bytes(2)), 13) + QStringLiteral("  ") +
              figure(QString::number(q.real(3)), 3) + QStringLiteral("   ") + right(QString::fromUtf8(q.text(4), q.bytes(4)), 3) +
              QLatin1Char(' ') + figure(quantity(colli), 9) + QLatin1Char(' ') + figure(quantity(q.real(6)), 9) + QStringLiteral("  ") +
              figure(bench::formatted(q.real(7), 4, true, true), 9) + QStringLiteral("  ") + riseText + QLatin1Char(' ') +
              figure(bench::formatted(totale, 2, true, true), 11) + QStringLiteral("  ") + figure(QString::number(q.int64(9)), 3));
        if (++onPage == orders::kLinesPerPage) {
            rule();
            f.newPage();
            y = 0;
            print({});
            header(false);
            onPage = 0;
        }
    }
    rule();
    print({});
    f.font(mono, 10, true);
    print(QStringLiteral("   Totale Colli = ") + quantity(totColli).leftJustified(11, QLatin1Char(' ')));
    const double generale = Currency::fromDouble(imponibile).toDouble() + imposta;
    print(QStringLiteral("   Totale Imponibile = ") + bench::formatted(imponibile, 2, true, false) + QStringLiteral("   Totale Iva = ") +
          bench::formatted(imposta, 2, true, true) + QStringLiteral("   Totale generale = ") +
          bench::formatted(Currency::fromDouble(generale).toDouble(), 2, true, true));
    f.finish();
    if (drawn)
        *drawn = f.drawn;
    return lines;
}

int run(const bench::Root& root, int count) {
    QSqlDatabase db = root.database();
    if (!db.isOpen())
        return 1;
    // The floor's database: the same empty schema, its own file.
    const QByteArray floorFile = root.filePath(QStringLiteral("floor.db")).toUtf8();
    if (!QFile::copy(QString::fromUtf8(root.databaseFile()), QString::fromUtf8(floorFile)))
        return 1;
    bench::Raw floorDb(floorFile);

    // ---- order lines
    QList<orders::OrderLine> lines;
    std::vector<PlainLine> plain;
    for (int i = 1; i <= count; ++i) {
        lines.append(sampleLine(i));
        plain.push_back(plainLine(i));
    }
    bench::Raw programDb(root.databaseFile());
    double best = 1e18, floorBest = 1e18;
    bench::Rows written, floorWritten;
    for (int r = 0; r < 7; ++r) {
        floorBest = std::min(floorBest, bench::timeMs([&] { floorLines(floorDb.get(), plain); }));
        floorWritten = bench::rowsOf(floorDb.get(), kOrderRows);
        emptyOrders(floorDb.get());

        best = std::min(best, bench::timeMs([&] {
            database::Transaction tx(db);
            const orders::OrderKey key = orders::createOrder(db, kYear, orders::OrderHeader{});
            orders::LineWriter w(db, key);
            for (const orders::OrderLine& l : std::as_const(lines))
                w.add(l);
            tx.commit();
        }));
        written = bench::rowsOf(programDb.get(), kOrderRows);
        database::exec(db, QStringLiteral("DELETE FROM testa"));
        database::exec(db, QStringLiteral("DELETE FROM movimenti"));
    }
    if (!bench::sameRows(QStringLiteral("order lines"), written, floorWritten) || written.count != count + 1)
        return 1;
    bench::beside(QStringLiteral("order lines %1 written").arg(bench::thousands(count)), best, floorBest);

    // ---- order print: 1,000 lines, some of them re-priced articles
    {
        database::Transaction tx(db);
        const orders::OrderKey key{2030, 1};
        orders::LineWriter w(db, key);
        for (int i = 1; i <= 1000; ++i)
            w.add(sampleLine(i));
        database::exec(db, QStringLiteral("INSERT INTO variazioni (codart, perc) VALUES (100010, 5), (100020, 7), (100020, 9)"));
        tx.commit();
    }
    PrintedOrder o;
    o.info.key = {2030, 1};
    o.info.dataOr = QDate(2030, 1, 1);
    o.info.codCliente = 1;
    o.info.descCliente = QStringLiteral("Bottega");
    o.info.today = QDate::currentDate();
    o.heading = orders::orderPrintHeading();

    bench::Rows printed;
    int pages = 0;
    if (!bench::recordedPrint([&](printer::Printer& recorder) { orders::printOrder(recorder, db, o.info); }, &printed, &pages))
        return 1;

    printer::Printer p;
    double printBest = 1e18, printFloor = 1e18;
    bench::Rows floorDrawn;
    int floorLinesRead = 0;
    for (int r = 0; r < 5; ++r) {
        printFloor = std::min(printFloor, bench::timeMs([&] {
            floorLinesRead = floorPrint(programDb.get(), root.filePath(QStringLiteral("floor.pdf")), o, nullptr);
        }));
        p.setOutputPath(root.filePath(QStringLiteral("ordine.pdf")));
        printer::EndResult e;
        printBest = std::min(printBest, bench::timeMs([&] { e = orders::printOrder(p, db, o.info); }));
        if (!e.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(e.error));
            return 1;
        }
    }
    // What the floor draws, folded once outside the clock.
    floorPrint(programDb.get(), root.filePath(QStringLiteral("floor.pdf")), o, &floorDrawn);
    if (!bench::sameRows(QStringLiteral("order print"), printed, floorDrawn) || floorLinesRead != 1000)
        return 1;
    bench::beside(QStringLiteral("order print 1,000 lines to PDF (%1 pages)").arg(pages), printBest, printFloor);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::headless();
    bench::Root root;
    QGuiApplication app(argc, argv);
    const int rc = run(root, bench::sizeArgument(argc, argv, 10000));
    database::closeAll();
    return rc;
}
