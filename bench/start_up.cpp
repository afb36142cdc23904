// The start-up's database work (open, version check and bringing the file up to date, upgrade statements,
// the inventory database, the outlet's settings) on a first-version file of 100,000 articles and EAN codes,
// first and second start, each beside its floor in the same run.
//
// The first start's floor brings a copy of the same file up to date with the raw sqlite3 C API: in one
// transaction the tables, columns, indexes and views the file lacks are added (the schema the program
// ends with is the target), the version recorded, committed; the inventory database is created; the
// outlet's row is read. The second start's floor opens the file, reads its version and the outlet's row.
// Both files end with the same schema and the same rows (count and checksum).
//
// Then the whole start, as the user waits for it: the program itself (the sorvel executable beside this
// one) started on that data folder until its main window's first paint, beside a bare Qt window that
// reads the same rows raw and paints the same texts once with QPainter, no widgets (this executable with
// --bare-window, which links the same libraries and windows, so both load alike and the difference is
// what the program does before its first paint beyond reading and drawing what it shows). Each process ends
// right after that paint (SORVEL_EXIT_AT_FIRST_PAINT, app/firstpaint.h); they run in alternating pairs
// and the medians are compared, with the program's peak memory.
#include "app/firstpaint.h"
#include "app/modulo1.h"
#include "app/startup.h"
#include "benchutil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QPainter>
#include <QWidget>

namespace {

// The schema of a file and its rows of articolo, codean and clienti, as rows.
bench::Rows fileRows(const QByteArray& file) {
    bench::Raw h(file, true);
    bench::Rows all;
    for (const char* sql : {"SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name", "PRAGMA user_version",
                            "SELECT * FROM articolo ORDER BY rowid", "SELECT * FROM codean ORDER BY rowid",
                            "SELECT * FROM clienti ORDER BY rowid"}) {
        const bench::Rows r = bench::rowsOf(h.get(), sql);
        all.count += r.count;
        all.add(qint64(r.sum));
    }
    return all;
}

// What a file should become: its objects in creation order, each table's columns, the version.
struct Target {
    struct Object {
        QByteArray type, name, table, sql;
    };
    std::vector<Object> objects;
    QHash<QByteArray, std::vector<std::pair<QByteArray, QByteArray>>> columns;  // name, declared type
    int version = 0;
};

Target targetOf(const QByteArray& file) {
    Target t;
    bench::Raw h(file, true);
    bench::Stmt q(h.get(), "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
    while (q.row())
        t.objects.push_back({q.text(0), q.text(1), q.text(2), q.text(3)});
    for (const Target::Object& o : t.objects) {
        if (o.type != "table")
            continue;
        bench::Stmt c(h.get(), "SELECT name, type FROM pragma_table_info(?) ORDER BY cid");
        c.bind(1, o.name);
        while (c.row())
            t.columns[o.name].push_back({c.text(0), c.text(1)});
    }
    bench::Stmt v(h.get(), "PRAGMA user_version");
    t.version = v.row() ? int(v.int64(0)) : 0;
    return t;
}

// Brings an open file up to the target: what it lacks added, in one transaction.
void bringUpToDate(sqlite3* h, const Target& t) {
    bench::exec(h, "BEGIN");
    QHash<QByteArray, QByteArray> have;  // lower-case name -> type
    {
        bench::Stmt q(h, "SELECT lower(name), type FROM sqlite_master");
        while (q.row())
            have.insert(q.text(0), q.text(1));
    }
    for (const Target::Object& o : t.objects) {
        const QByteArray existing = have.value(o.name.toLower());
        if (existing.isEmpty()) {
            bench::exec(h, o.sql.constData());
            continue;
        }
        if (o.type != "table" || existing != "table")
            continue;
        QSet<QByteArray> present;
        bench::Stmt c(h, "SELECT lower(name) FROM pragma_table_info(?)");
        c.bind(1, o.name);
        while (c.row())
            present.insert(c.text(0));
        for (const auto& [name, type] : t.columns.value(o.name))
            if (!present.contains(name.toLower()))
                bench::exec(h, "ALTER TABLE \"" + o.name + "\" ADD COLUMN " + name + ' ' + type);
    }
    bench::exec(h, "PRAGMA user_version = " + QByteArray::number(t.version));
    bench::exec(h, "COMMIT");
}

void createFile(const QByteArray& file, const Target& t) {
    QFile::remove(QString::fromUtf8(file));
    bench::Raw h(file);
    bench::exec(h.get(), "BEGIN");
    for (const Target::Object& o : t.objects)
        bench::exec(h.get(), o.sql.constData());
    bench::exec(h.get(), "PRAGMA user_version = " + QByteArray::number(t.version));
    bench::exec(h.get(), "COMMIT");
}

qint64 outletRow(sqlite3* h) {
    bench::Stmt q(h, "SELECT * FROM clienti ORDER BY dsccliente");
    qint64 n = 0;
    while (q.row())
        n += q.bytes(1);
    return n;
}

// The floor of the first paint: a bare window of the main window's size that reads what the main window
// shows of the database with the sqlite3 C API (the file's version, the outlet's row) and paints, once,
// with QPainter alone, the same texts: menu titles, the outlet's code and name, the version and the
// file's place, the logo's caption in its bold type on its rounded box, the frames' titles, the buttons'
// captions, the help lines and the list's title. No widget but the window.
class BareWindow : public QWidget {
public:
    explicit BareWindow(const QString& file) {
        resize(820, 520);
        place_ = file;
        bench::Raw h(QFile::encodeName(file), true);
        bench::Stmt v(h.get(), "PRAGMA user_version");
        v.run();
        bench::Stmt q(h.get(), "SELECT codfat, dsccliente FROM clienti WHERE codcliente = 1 ORDER BY dsccliente");
        if (!q.row()) {
            std::fprintf(stderr, "%s: no outlet row\n", qPrintable(file));
            std::exit(1);
        }
        code_ = QString::fromUtf8(q.text(0));
        name_ = QString::fromUtf8(q.text(1));
        q.reset();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        static const char* const kMenus[] = {"Articoli", "Ordini", "Aggiornamenti", "Inventario", "Utiliy", "Controlli"};
        static const char* const kFrames[][4] = {{"Ordini", "Gestione", "Acquisizione", "Ricezione"},
                                                 {"Listino", "Offerte", "Variazioni Prezzi", "Listino"},
                                                 {"Aggiornamenti", "Aggiorna Software", "Importa Listino da Excel", "Agg.Listino Via Internet"}};
        static const char* const kHelp[] = {"Assistenza software", "Indirizzo del servizio assistenza", "CAP e località",
                                            "Telefono assistenza", "Sito web assistenza"};
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        int x = 8;
        for (const char* m : kMenus) {
            const QString t = QString::fromUtf8(m);
            p.drawText(x, 16, t);
            x += p.fontMetrics().horizontalAdvance(t) + 16;
        }
        // The logo.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0, 90, 160));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRect(10, 30, 180, 70).adjusted(1, 1, -1, -1), 10, 10);
        p.setPen(Qt::white);
        QFont bold = p.font();
        bold.setBold(true);
        bold.setPointSize(13);
        p.setFont(bold);
        p.drawText(QRect(10, 30, 180, 70), Qt::AlignCenter, QStringLiteral("Gestione\nOrdini"));
        p.restore();
        // The outlet, the version, the file.
        const auto box = [&](const QRect& r, const QString& t) {
            p.drawRect(r);
            p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, t);
        };
        box(QRect(200, 30, 110, 22), code_);
        box(QRect(316, 30, 490, 22), name_);
        box(QRect(200, 56, 606, 22), startup::versione);
        p.drawText(200, 96, place_);
        // The frames and their buttons, the help lines, the list.
        for (int f = 0; f < 3; ++f) {
            const QRect frame(10 + f * 200, 110, 190, 170);
            p.drawRect(frame);
            p.drawText(frame.x() + 8, frame.y() + 4, QString::fromUtf8(kFrames[f][0]));
            for (int b = 1; b < 4; ++b)
                box(QRect(frame.x() + 8, frame.y() + 12 + (b - 1) * 40, 174, 34), QString::fromUtf8(kFrames[f][b]));
        }
        p.drawRect(10, 290, 590, 200);
        p.drawText(18, 294, QStringLiteral("Assistenza"));
        for (int i = 0; i < 5; ++i)
            p.drawText(18, 316 + i * 24, QString::fromUtf8(kHelp[i]));
        p.drawText(610, 120, QStringLiteral("Controllo Ordini"));
        p.drawRect(610, 126, 196, 364);
    }

private:
    QString code_, name_, place_;
};

int bareWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    BareWindow w(QString::fromLocal8Bit(argv[2]));
    startup::exitAtFirstPaint(&w);
    w.show();
    return app.exec();
}

// One process started and waited for: the time from its start to its end at the first paint, and its
// peak memory as it reported it; false when it did not end so.
struct Run {
    double ms = 0;
    double peakMb = 0;
    bool ok = false;
};

Run timedStart(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setProcessEnvironment(env);
    Run r;
    QElapsedTimer t;
    t.start();
    p.start();
    const bool ended = p.waitForFinished(60000);
    r.ms = bench::elapsedMs(t);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    static const QRegularExpression painted(QStringLiteral("first paint, peak memory (\\d+) KB"));
    const QRegularExpressionMatch m = painted.match(QString::fromLatin1(p.readAllStandardOutput()));
    r.ok = ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && m.hasMatch();
    r.peakMb = m.captured(1).toDouble() / 1024.0;
    if (!r.ok)
        std::fprintf(stderr, "%s: no first paint (%s)\n", qPrintable(program), p.readAllStandardError().constData());
    return r;
}

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The program started on the data folder under root until its first paint, in pairs with the bare
// window, the order of each pair alternating; after one start of each not timed.
bool firstPaint(const QString& root, const QString& dati, const QString& articles) {
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/sorvel");
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "%s: not found\n", qPrintable(program));
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SORVEL_NO_VIEWER"), QStringLiteral("1"));
    env.insert(QStringLiteral("SORVEL_EXIT_AT_FIRST_PAINT"), QStringLiteral("1"));
    env.insert(QStringLiteral("SORVEL_ROOT"), root);
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList bare{QStringLiteral("--bare-window"), dati};
    constexpr int kPairs = 21;
    QList<double> starts, floors, peaks;
    for (int i = -1; i < kPairs; ++i) {
        Run a, b;
        if (i % 2 == 0) {
            a = timedStart(program, {}, env);
            b = timedStart(self, bare, env);
        } else {
            b = timedStart(self, bare, env);
            a = timedStart(program, {}, env);
        }
        if (!a.ok || !b.ok)
            return false;
        if (i < 0)
            continue;  // the first start makes the pointer file, and brings the files into the cache
        starts << a.ms;
        floors << b.ms;
        peaks << a.peakMb;
    }
    const QString what = QStringLiteral("start to the main window's first paint on %1 articles").arg(articles);
    bench::beside(what, median(starts), median(floors));
    bench::memory(what, median(peaks));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && qstrcmp(argv[1], "--bare-window") == 0)
        return bareWindow(argc, argv);
    QCoreApplication app(argc, argv);
    const int articles = bench::sizeArgument(argc, argv, 100000);
    QTemporaryDir dir;
    qputenv("SORVEL_ROOT", dir.path().toUtf8());
    auto& m = M();
    m.unita_disco = QStringLiteral("c:");
    m.cartella_dati = QStringLiteral("\\sorvel\\");
    startup::costruiscoPercorsi();
    QDir().mkpath(dir.path() + QStringLiteral("/c/sorvel"));
    const QString dati = drive::realPath(m.percorso_dati);
    const QString inventario = drive::realPath(m.percorso_datinv);
    const QString first = dir.filePath(QStringLiteral("primo.db"));
    {
        QString err;
        QSqlDatabase db = db::openOrCreate(m.percorso_dati, &err);
        if (!db.isOpen()) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            return 1;
        }
        database::Transaction tx(db);
        sqlite3* h = database::handle(db);
        bench::Stmt art(h, "INSERT INTO articolo (codart, desart, przart, ea1art) VALUES (?, ?, ?, ?)");
        bench::Stmt ean(h, "INSERT INTO codean (eanare, codare) VALUES (?, ?)");
        for (int i = 0; i < articles; ++i) {
            const QByteArray e = "800" + QByteArray::number(i).rightJustified(10, '0');
            const QByteArray d = "ARTICOLO NUMERO " + QByteArray::number(i);
            art.bind(1, 100000000 + i).bind(2, d).bind(3, 1.5 + i % 100).bind(4, e).run();
            ean.bind(1, e).bind(2, 100000000 + i).run();
        }
        database::exec(db, QStringLiteral("INSERT INTO clienti (codcliente, dsccliente) VALUES (1, 'Negozio')"));
        tx.commit();
        // Back to what the first program left: the later tables, view and indexes go.
        for (const char* s : {"DROP VIEW doppio", "DROP TABLE locte", "DROP TABLE locmo", "DROP TABLE indice",
                              "DROP TABLE promozioni", "DROP TABLE listi01", "DROP INDEX IF EXISTS articolo_gruppi",
                              "DROP INDEX IF EXISTS articolo_przart", "DROP INDEX IF EXISTS articolo_ordinato",
                              "DROP INDEX IF EXISTS articolo_colli", "PRAGMA user_version = 0"})
            database::exec(db, QString::fromLatin1(s));
    }
    database::closeAll();
    QFile::copy(dati, first);

    // What the program makes of the file, once: the floor's target.
    QString errore = startup::preparoDatabase();
    database::closeAll();
    if (!errore.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(errore));
        return 1;
    }
    const Target target = targetOf(QFile::encodeName(dati));
    const Target inventoryTarget = targetOf(QFile::encodeName(inventario));

    const QString floorDati = dir.filePath(QStringLiteral("floor.db"));
    const QString floorInventario = dir.filePath(QStringLiteral("floorinv.db"));
    double firstStart = 1e18, firstFloor = 1e18, secondStart = 1e18, secondFloor = 1e18;
    bench::Rows program, floor;
    for (int run = 0; run < 3; ++run) {
        for (const QString& f : {dati, inventario, floorDati, floorInventario})
            QFile::remove(f);
        QFile::copy(first, dati);
        QFile::copy(first, floorDati);
        firstFloor = std::min(firstFloor, bench::timeMs([&] {
            bench::Raw h(QFile::encodeName(floorDati));
            bringUpToDate(h.get(), target);
            createFile(QFile::encodeName(floorInventario), inventoryTarget);
            outletRow(h.get());
        }));
        firstStart = std::min(firstStart, bench::timeMs([&] {
            errore = startup::preparoDatabase();
            startup::leggoCliente();
        }));
        database::closeAll();
        secondFloor = std::min(secondFloor, bench::timeMs([&] {
            bench::Raw h(QFile::encodeName(floorDati));
            bench::Stmt v(h.get(), "PRAGMA user_version");
            v.run();
            outletRow(h.get());
        }));
        secondStart = std::min(secondStart, bench::timeMs([&] {
            errore += startup::preparoDatabase();
            startup::leggoCliente();
        }));
        database::closeAll();
        program = fileRows(QFile::encodeName(dati));
        floor = fileRows(QFile::encodeName(floorDati));
    }
    if (!errore.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(errore));
        return 1;
    }
    if (!bench::sameRows(QStringLiteral("start-up"), program, floor))
        return 1;
    const QString n = bench::thousands(articles);
    bench::beside(QStringLiteral("first start on a first-version file of %1 articles").arg(n), firstStart, firstFloor);
    bench::beside(QStringLiteral("second start on %1 articles").arg(n), secondStart, secondFloor, 1);
    return firstPaint(dir.path(), dati, n) ? 0 : 1;
}
