// The order editor ord02 on an order of 1,000, 5,000 and 32,767 lines (the most an order can hold), each
// size in a fresh process so that its peak memory is its own: the window opened headless until its grid
// holds the first page (window built, customer and site lists and header read, first page shown, totals
// added up and kept in the header), and a page change ("Avanti", the grid filled with the next page),
// each beside its floor in the same run; the best of 15 of each. With a size as argument only that size
// runs.
//
// The page change's floor is the page query done raw: the editor's own statement (its columns, its
// filter from a line number, its order, one page of rows) prepared once on a connection already open,
// bound and stepped, every column of every row read. The opening's floor is that page query and the
// order's totals (one aggregate statement, prepared once), the header's customer and the lists of the
// window's two boxes (customers, the customer's sites), done the same way: what any program must read to
// show the window. Both sides' rows (every value of the page shown) are checked to be the same rows, and
// the totals, customer and lists the window shows to be the floor's. The peak memory is that of the window's work.
#include "benchutil.h"
#include "orders/forms/ord02.h"
#include "orders/linequery.h"
#include "orders/orderdocument.h"
#include "platform/dialogs.h"
#include "platform/forms/forms.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kYear = 2030;
constexpr int kNumber = 1;
constexpr int kPage = 19;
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

// The page the editor's grid shows: every value of its first page of rows, as it holds them.
bench::Rows gridRows(ord02* ed) {
    auto* model = ed->findChild<QTableView*>(QStringLiteral("flex1"))->model();
    bench::Rows r;
    for (int row = 0; row < std::min(kPage, model->rowCount()); ++row) {
        r.row();
        for (int c = 0; c < model->columnCount(); ++c)
            fold(r, model->index(row, c).data(Qt::UserRole));
    }
    return r;
}

// The raw side: the editor's page statement, prepared once.
class Floor {
public:
    explicit Floor(sqlite3* h)
        : page_(h, (orders::lineQuery({kYear, kNumber}, orders::LineView::Page).sql() + QStringLiteral(" LIMIT ?")).toUtf8().constData()),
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

    bench::Rows page(int from) {
        page_.bind(1, kNumber).bind(2, kYear).bind(3, from).bind(4, kPage);
        const int columns = sqlite3_column_count(page_.get());
        bench::Rows r;
        while (page_.row()) {
            r.row();
            for (int c = 0; c < columns; ++c) {
                const int type = sqlite3_column_type(page_.get(), c);
                r.add(qint64(type));
                if (type == SQLITE_INTEGER) {
                    r.add(qint64(page_.int64(c)));
                } else if (type == SQLITE_FLOAT) {
                    const double d = page_.real(c);
                    r.add(&d, sizeof d);
                } else if (type != SQLITE_NULL) {
                    r.add(page_.text(c), page_.bytes(c));
                }
            }
        }
        return r;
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
    bench::Stmt page_;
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
    openEditor();
    QApplication::processEvents();
    bench::resetPeak();

    // ---- opening
    std::vector<double> opened, openedFloor;
    bench::Rows shown, floorShown;
    orders::Totals floorTotals;
    Floor::Head floorHead;
    ord02* ed = nullptr;
    for (int r = 0; r < kRuns; ++r) {
        openedFloor.push_back(bench::timeMs([&] {
            floorShown = floor.page(0);
            floorTotals = floor.totals();
            floorHead = floor.head();
        }));
        forms::unload(QStringLiteral("ord02"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        opened.push_back(bench::timeMs([&] { ed = openEditor(); }));
        QApplication::processEvents();
    }
    shown = gridRows(ed);
    if (!bench::sameRows(what + QStringLiteral(" opened"), shown, floorShown) || shown.count != std::min(kPage, lines))
        return 1;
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

    // ---- page changes: "Avanti" from pages spread over the order, the last one included
    std::vector<double> paged, pagedFloor;
    auto* avanti = ed->findChild<QPushButton*>(QStringLiteral("Command3"));
    const int lastPage = (lines - 1) / kPage * kPage;
    for (int r = 0; r < kRuns; ++r) {
        const int from = std::min(lastPage, int(qint64(lines) * r / kRuns) / kPage * kPage);
        const int to = std::min(from + kPage, lastPage);
        m.prima_riga = int16_t(to == lastPage ? lastPage - kPage : from);
        const int shownFrom = m.prima_riga + kPage;
        pagedFloor.push_back(bench::timeMs([&] { floorShown = floor.page(shownFrom); }));
        paged.push_back(bench::timeMs([&] { avanti->click(); }));
        QApplication::processEvents();
        shown = gridRows(ed);
        if (!bench::sameRows(what + QStringLiteral(" page change"), shown, floorShown) || shown.count == 0)
            return 1;
    }
    const double peak = bench::peakMb();
    if (!said.messages.isEmpty()) {
        std::fprintf(stderr, "%s: the window said %s\n", qPrintable(what), qPrintable(said.lastText()));
        return 1;
    }
    forms::unloadAll();

    bench::beside(what + QStringLiteral(" opened"), best(opened), best(openedFloor), 2);
    bench::beside(what + QStringLiteral(" page change"), best(paged), best(pagedFloor), 2);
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
