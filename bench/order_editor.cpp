// The order editor ord02 on an order of 1,000, 5,000 and 32,767 lines (the most an order can hold), each
// size in a fresh process so that its peak memory is its own: the window opened headless until its grid
// shows its first rows (window built, customer and site lists and header read, the order's rows counted,
// the rows in view read, totals added up and kept in the header); a page change ("Avanti"); a jump to the
// last line (Ctrl+End) and one to the middle (the scroll bar dragged there); a description search typed
// (its first rows shown) and a jump to the middle of what it found. Each beside its floor in the same
// run; the best of 15 of each. Before each jump the grid lets go of the rows it holds, so every jump reads
// what it shows. With a size as argument only that size runs.
//
// A jump's floor is the page query done raw for the rows the grid then shows: the editor's own statement
// (its columns, its filter from a line number, its order, as many rows as are in view) prepared once on a
// connection already open, bound and stepped, every column of every row read. A search's floor is the
// search's own statement done the same way from its first row; a jump into what it found reads the rows
// in view by where they are stored (a prepared statement by rowid, stepped once for each row), from the
// lines the search found kept in its order, as a program that jumps about in them keeps them. The
// opening's floor is the page query, the count of the order's lines, the order's totals (one aggregate
// statement), the header's customer and the lists of the window's two boxes (customers, the customer's
// sites), done the same way in one read transaction: what any program must read to show the window. Both sides' rows (every value of the rows in view) are checked to be the same
// rows, and the totals, customer and lists the window shows to be the floor's. The program's time
// includes reading and writing the texts of the rows in view, as the grid paints them. The peak memory
// is that of the window's work.
#include "benchutil.h"
#include "orders/forms/ord02.h"
#include "orders/linequery.h"
#include "orders/orderdocument.h"
#include "platform/dialogs.h"
#include "platform/forms/forms.h"
#include "platform/forms/grid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kYear = 2030;
constexpr int kNumber = 1;
constexpr int kRuns = 15;

// The order: line i of article 100000 + i, a quantity of 1 to 5 packages (every seventh a half more), its
// pieces, price and total, some lines with a note.
bool fillOrder(QSqlDatabase db, int lines) {
    sqlite3* h = database::handle(db);
    database::Transaction tx(db);
    bench::exec(h, "INSERT INTO clienti (codcliente, dsccliente) VALUES (1, 'Bottega')");
    bench::Stmt header(h, "INSERT INTO testa (Anno, Numero, DataOr, cliente, dsccliente, codsede, codlis, fl3ts, fl1ts) "
                          "VALUES (?, ?, '2030-01-02', 1, 'Bottega', 0, '01', 'I', '1')");
    header.bind(1, kYear).bind(2, kNumber).run();
    bench::Stmt ins(h, "INSERT INTO movimenti (bannoc, bnumer, bns, bdator, articoli, eanrig, descrizione, unitam, imballo, "
                       "quantita, colli, prezzo, iva, totrig, desgru, note, bflag3) "
                       "VALUES (?, ?, ?, '2030-01-02', ?, ?, ?, 'CT', 6, ?, ?, ?, ?, ?, 'ALIMENTARI', ?, 0)");
    for (int i = 1; i <= lines; ++i) {
        const QByteArray ean = bench::eanOf(i).toLatin1();
        const QByteArray desc = "ARTICOLO DI PROVA " + QByteArray::number(i);
        const QByteArray note = "nota " + QByteArray::number(i);
        const double quantita = 1 + i % 5 + (i % 7 == 0 ? 0.5 : 0);
        const double prezzo = 1.25 + i % 17;
        ins.bind(1, kYear).bind(2, kNumber).bind(3, i).bind(4, sqlite3_int64(100000 + i)).bind(5, ean).bind(6, desc);
        ins.bind(7, quantita).bind(8, quantita * 6).bind(9, prezzo).bind(10, i % 3 == 0 ? 10 : 22);
        ins.bind(11, orders::round2(quantita * 6 * prezzo));
        if (i % 10 == 0)
            ins.bind(12, note);
        else
            ins.bindNull(12);
        ins.run();
    }
    return tx.commit();
}

// One grid value, folded as the raw side folds a column of the same row.
void fold(bench::Rows& r, const QVariant& v) {
    if (v.isNull()) {
        r.add(qint64(SQLITE_NULL));
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        r.add(qint64(SQLITE_INTEGER));
        r.add(v.toLongLong());
        break;
    case QMetaType::Double: {
        r.add(qint64(SQLITE_FLOAT));
        const double d = v.toDouble();
        r.add(&d, sizeof d);
        break;
    }
    default:
        r.add(qint64(SQLITE_TEXT));
        r.add(v.toString().toUtf8());
    }
}

// The grid rows in view (from the first to the last, 0-based).
struct InView {
    int first = 0, last = -1;
    int count() const { return last - first + 1; }
};

InView inView(QTableView* g) {
    InView v;
    const int rows = g->model()->rowCount();
    if (rows == 0)
        return v;
    v.first = std::max(0, g->rowAt(0));
    const int bottom = g->rowAt(g->viewport()->height() - 1);
    v.last = bottom < 0 ? rows - 1 : bottom;
    return v;
}

// What the grid paints of the rows in view: every cell's text (the rows are read when first shown).
qsizetype paintRows(QTableView* g) {
    const InView v = inView(g);
    const QAbstractItemModel* m = g->model();
    qsizetype chars = 0;
    for (int row = v.first; row <= v.last; ++row)
        for (int c = 0; c < m->columnCount(); ++c)
            chars += m->index(row, c).data(Qt::DisplayRole).toString().size();
    return chars;
}

// Every value of the rows in view, as the grid holds them.
bench::Rows gridRows(QTableView* g) {
    const InView v = inView(g);
    const QAbstractItemModel* m = g->model();
    bench::Rows r;
    for (int row = v.first; row <= v.last; ++row) {
        r.row();
        for (int c = 0; c < m->columnCount(); ++c)
            fold(r, m->index(row, c).data(Qt::UserRole));
    }
    return r;
}

// The raw side: the editor's page statement and the search's, prepared once.
class Floor {
public:
    explicit Floor(sqlite3* h)
        : page_(h, (orders::lineQuery({kYear, kNumber}, orders::LineView::Page).sql() + QStringLiteral(" LIMIT ?")).toUtf8().constData()),
          search_(h, (orders::lineQuery({kYear, kNumber}, orders::LineView::Description, 0, QStringLiteral("?")).sql() +
                      QStringLiteral(" LIMIT ? OFFSET ?"))
                         .toUtf8()
                         .constData()),
          found_(h, (QStringLiteral("SELECT rowid FROM movimenti") +
                     orders::lineQuery({kYear, kNumber}, orders::LineView::Description, 0, QStringLiteral("?")).filtro +
                     orders::lineQuery({kYear, kNumber}, orders::LineView::Description, 0, QStringLiteral("?")).ordina +
                     QStringLiteral(",[bns]"))
                        .toUtf8()
                        .constData()),
          byRowid_(h, (orders::lineColumns() + QStringLiteral(" WHERE rowid = ?")).toUtf8().constData()),
          begin_(h, "BEGIN"),
          commit_(h, "COMMIT"),
          count_(h, "SELECT COUNT(*) FROM movimenti WHERE bnumer = ? and  bannoc = ? and bns >= ?"),
          totals_(h, "SELECT COUNT(*), TOTAL(totrig), TOTAL(totrig * iva / 100.0), TOTAL(quantita) FROM movimenti "
                     "WHERE bannoc = ? AND bnumer = ?"),
          header_(h, "SELECT cliente, codsede, fl3ts, fl1ts, dsccliente, dscsede, codlis, DataOr FROM testa "
                     "WHERE numero = ? AND anno = ?"),
          customers_(h, "SELECT codcliente, dsccliente FROM clienti ORDER BY Dsccliente"),
          sites_(h, "SELECT codsede, dscsede FROM sedi WHERE codcliente = ? ORDER BY Dscsede") {}

    // The rest of what the window shows: the header's customer (code and name) and the two lists of
    // its boxes (customers, the customer's sites).
    struct Head {
        QString customer, customerName;
        int customers = 0, sites = 0;
    };
    Head head() {
        Head r;
        header_.bind(1, kNumber).bind(2, kYear);
        if (header_.row()) {
            r.customer = QString::number(header_.int64(0));
            r.customerName = QString::fromUtf8(header_.text(4));
        }
        header_.reset();
        while (customers_.row())
            ++r.customers;
        sites_.bind(1, sqlite3_int64(1));
        while (sites_.row())
            ++r.sites;
        return r;
    }

    // `rows` lines from line number `from` on.
    bench::Rows page(int from, int rows) {
        page_.bind(1, kNumber).bind(2, kYear).bind(3, from).bind(4, rows);
        return read(page_);
    }

    // `rows` lines of the description search for `text`, after the first `skip`.
    bench::Rows search(const QByteArray& text, int skip, int rows) {
        search_.bind(1, kNumber).bind(2, kYear).bind(3, text).bind(4, rows).bind(5, skip);
        return read(search_);
    }

    // Where the lines the search for `text` finds are stored, in its order: found once when the search is
    // typed, as a program that jumps about in what it found keeps it.
    std::vector<sqlite3_int64> found(const QByteArray& text) {
        found_.bind(1, kNumber).bind(2, kYear).bind(3, text);
        std::vector<sqlite3_int64> rowids;
        while (found_.row())
            rowids.push_back(found_.int64(0));
        return rowids;
    }

    // A read transaction around several statements: the file is locked and checked once, not for each.
    void begin() { begin_.row(); }
    void commit() { commit_.row(); }

    // `rows` of those lines after the first `skip`, each read by where it is stored, in one read
    // transaction.
    bench::Rows foundRows(const std::vector<sqlite3_int64>& rowids, int skip, int rows) {
        bench::Rows r;
        begin_.row();
        for (size_t i = size_t(skip); i < rowids.size() && i < size_t(skip) + size_t(rows); ++i) {
            byRowid_.bind(1, rowids[i]);
            read(byRowid_, r);
        }
        commit_.row();
        return r;
    }

    qint64 count(int from) {
        count_.bind(1, kNumber).bind(2, kYear).bind(3, from);
        qint64 n = -1;
        if (count_.row())
            n = count_.int64(0);
        count_.reset();
        return n;
    }

    orders::Totals totals() {
        totals_.bind(1, kYear).bind(2, kNumber);
        orders::Totals t;
        if (totals_.row()) {
            t.hasLines = totals_.int64(0) > 0;
            t.imponibile = totals_.real(1);
            t.imposta = totals_.real(2);
            t.colli = totals_.real(3);
            t.totale = t.imponibile + t.imposta;
        }
        totals_.reset();
        return t;
    }

private:
    static bench::Rows read(bench::Stmt& s) {
        bench::Rows r;
        read(s, r);
        return r;
    }
    static void read(bench::Stmt& s, bench::Rows& r) {
        const int columns = sqlite3_column_count(s.get());
        while (s.row()) {
            r.row();
            for (int c = 0; c < columns; ++c) {
                const int type = sqlite3_column_type(s.get(), c);
                r.add(qint64(type));
                if (type == SQLITE_INTEGER) {
                    r.add(qint64(s.int64(c)));
                } else if (type == SQLITE_FLOAT) {
                    const double d = s.real(c);
                    r.add(&d, sizeof d);
                } else if (type != SQLITE_NULL) {
                    r.add(s.text(c), s.bytes(c));
                }
            }
        }
    }

    bench::Stmt page_;
    bench::Stmt search_;
    bench::Stmt found_;
    bench::Stmt byRowid_;
    bench::Stmt begin_;
    bench::Stmt commit_;
    bench::Stmt count_;
    bench::Stmt totals_;
    bench::Stmt header_;
    bench::Stmt customers_;
    bench::Stmt sites_;
};

ord02* openEditor() {
    forms::unload(QStringLiteral("ord02"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto& m = M();
    m.anno_ord = kYear;
    m.numero_ord = kNumber;
    m.data_ord = QDateTime(QDate(2030, 1, 2), QTime(0, 0));
    return forms::show<ord02>();
}

double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The grid lets go of the rows it holds, outside the clock: the next rows shown are read.
void forget(QTableView* g) {
    if (auto* m = qobject_cast<grid::BlockModel*>(g->model()))
        m->reload();
    QApplication::processEvents();
}

void key(QTableView* g, int k, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(g, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(g, &release);
}

int run(int lines) {
    bench::Root root;
    QSqlDatabase db = root.database();
    if (!db.isOpen() || !fillOrder(db, lines))
        return 1;
    dialogs::ScriptedDialogs& said = dialogs::installScripted();
    auto& m = M();
    m.cod_cliente = 1;
    m.desc_cliente = QStringLiteral("Bottega");
    m.cod_listino = QStringLiteral("01");
    sqlite3* raw = bench::warm(root.databaseFile());
    Floor floor(raw);
    const QString what = QStringLiteral("order editor %1 lines").arg(bench::thousands(lines));

    // A first opening outside the clock: the fonts, styles and statements every later one finds ready.
    ord02* ed = openEditor();
    QApplication::processEvents();
    QTableView* g = ed->findChild<QTableView*>(QStringLiteral("flex1"));
    const int shownRows = inView(g).count();
    bench::resetPeak();

    // ---- opening
    std::vector<double> opened, openedFloor;
    bench::Rows shown, floorShown;
    orders::Totals floorTotals;
    Floor::Head floorHead;
    qint64 floorCount = 0;
    for (int r = 0; r < kRuns; ++r) {
        openedFloor.push_back(bench::timeMs([&] {
            floor.begin();
            floorCount = floor.count(0);
            floorShown = floor.page(0, shownRows);
            floorTotals = floor.totals();
            floorHead = floor.head();
            floor.commit();
        }));
        forms::unload(QStringLiteral("ord02"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        opened.push_back(bench::timeMs([&] {
            ed = openEditor();
            g = ed->findChild<QTableView*>(QStringLiteral("flex1"));
            paintRows(g);
        }));
        QApplication::processEvents();
    }
    shown = gridRows(g);
    if (!bench::sameRows(what + QStringLiteral(" opened"), shown, floorShown) || shown.count != std::min(shownRows, lines) ||
        g->model()->rowCount() != floorCount) {
        std::fprintf(stderr, "%s: the grid holds %d rows, its floor counts %lld\n", qPrintable(what), g->model()->rowCount(),
                     floorCount);
        return 1;
    }
    const auto* customers = ed->findChild<QComboBox*>(QStringLiteral("DBCombo1"));
    const auto* sites = ed->findChild<QComboBox*>(QStringLiteral("DBCombo2"));
    if (ed->findChild<QLineEdit*>(QStringLiteral("codcliw"))->text() != floorHead.customer ||
        customers->currentText() != floorHead.customerName || customers->count() != floorHead.customers ||
        sites->count() != floorHead.sites) {
        std::fprintf(stderr, "%s: the window shows customer %s (%s) of %d, %d sites; its floor %s (%s) of %d, %d sites\n",
                     qPrintable(what), qPrintable(ed->findChild<QLineEdit*>(QStringLiteral("codcliw"))->text()),
                     qPrintable(customers->currentText()), int(customers->count()), int(sites->count()), qPrintable(floorHead.customer),
                     qPrintable(floorHead.customerName), floorHead.customers, floorHead.sites);
        return 1;
    }
    const QString total = ed->findChild<QLineEdit*>(QStringLiteral("txttot"))->text();
    const QString packages = ed->findChild<QLineEdit*>(QStringLiteral("totcow"))->text();
    if (total != orders::formatAmount(floorTotals.totale) || packages != orders::formatPackages(floorTotals.colli)) {
        std::fprintf(stderr, "%s: the window shows %s and %s packages, its floor %s and %s\n", qPrintable(what),
                     qPrintable(total), qPrintable(packages), qPrintable(orders::formatAmount(floorTotals.totale)),
                     qPrintable(orders::formatPackages(floorTotals.colli)));
        return 1;
    }

    // The rows in view after `jump`, timed with their reading, beside the floor's reading of the same rows;
    // `prepare` puts the grid where the jump starts, outside the clock.
    const auto jumps = [&](const QString& name, const std::function<void(int)>& prepare, const std::function<void(int)>& jump,
                           const std::function<bench::Rows(const InView&)>& floorOf) {
        std::vector<double> program, raw;
        for (int r = 0; r < kRuns; ++r) {
            prepare(r);
            forget(g);
            program.push_back(bench::timeMs([&] {
                jump(r);
                paintRows(g);
            }));
            const InView v = inView(g);
            bench::Rows floorRows;
            raw.push_back(bench::timeMs([&] { floorRows = floorOf(v); }));
            QApplication::processEvents();
            if (!bench::sameRows(what + QStringLiteral(" ") + name, gridRows(g), floorRows) || v.count() <= 0)
                return false;
        }
        bench::beside(what + QStringLiteral(" ") + name, best(program), best(raw), 2);
        return true;
    };
    bench::beside(what + QStringLiteral(" opened"), best(opened), best(openedFloor), 2);
    // Lines are numbered 1, 2, 3 ..: the order's view from `prima_riga` on has line prima_riga + r in row r
    // (line r + 1 from 0).
    const auto byLine = [&](const InView& v) { return floor.page(std::max<int>(m.prima_riga, 1) + v.first, v.count()); };

    // ---- page changes: "Avanti" from the first page, which leaves the most lines to show
    auto* avanti = ed->findChild<QPushButton*>(QStringLiteral("Command3"));
    if (!jumps(QStringLiteral("page change"), [&](int) { m.prima_riga = 0; }, [&](int) { avanti->click(); }, byLine))
        return 1;

    // ---- jumps over the whole order: Ctrl+End, and the scroll bar dragged to the middle
    QScrollBar* bar = g->verticalScrollBar();
    const auto whole = [&](int) {
        m.prima_riga = 0;
        ed->vedo();
        g->setCurrentIndex(g->model()->index(0, 0));
        QApplication::processEvents();
    };
    if (!jumps(QStringLiteral("Ctrl+End"), whole, [&](int) { key(g, Qt::Key_End, Qt::ControlModifier); }, byLine))
        return 1;
    if (g->currentIndex().row() != lines - 1) {
        std::fprintf(stderr, "%s: Ctrl+End stops at row %d\n", qPrintable(what), g->currentIndex().row() + 1);
        return 1;
    }
    if (!jumps(QStringLiteral("middle"), whole, [&](int) { bar->setValue(bar->maximum() / 2); }, byLine))
        return 1;

    // ---- a description search typed, and a jump to the middle of what it found
    auto* ricw = ed->findChild<QLineEdit*>(QStringLiteral("ricw"));
    const QString text = QStringLiteral("ARTICOLO DI PROVA 2");
    const QByteArray textUtf8 = text.toUtf8();
    if (!jumps(
            QStringLiteral("search"),
            [&](int) {
                ricw->setText(QStringLiteral("ARTICOLO"));
                bar->setValue(0);
            }, [&](int) { ricw->setText(text); },
            [&](const InView& v) { return floor.search(textUtf8, v.first, v.count()); }))
        return 1;
    const std::vector<sqlite3_int64> found = floor.found(textUtf8);
    if (!jumps(
            QStringLiteral("search middle"), [&](int) { bar->setValue(0); }, [&](int) { bar->setValue(bar->maximum() / 2); },
            [&](const InView& v) { return floor.foundRows(found, v.first, v.count()); }))
        return 1;

    const double peak = bench::peakMb();
    if (!said.messages.isEmpty()) {
        std::fprintf(stderr, "%s: the window said %s\n", qPrintable(what), qPrintable(said.lastText()));
        return 1;
    }
    forms::unloadAll();
    bench::memory(what, peak);
    return 0;
}

// The offscreen platform says at every window shown that it cannot raise it: that line is dropped.
void quietRaise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!text.contains(QLatin1String("does not support raise()")))
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

int runOne(int argc, char** argv, int lines) {
    bench::headless();
    qInstallMessageHandler(quietRaise);
    QApplication app(argc, argv);
    forms::setQuitWhenLastUnloaded(false);
    const int rc = run(lines);
    database::closeAll();
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        return runOne(argc, argv, std::min(bench::sizeArgument(argc, argv, 1000), orders::kMaxLine));
    // Each size in a process of its own: a peak of one size never hides in the next.
    for (const int lines : {1000, 5000, orders::kMaxLine}) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0)
            return 1;
        if (child == 0) {
            const int rc = runOne(argc, argv, lines);
            std::fflush(stdout);
            _exit(rc);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 1;
    }
    return 0;
}
