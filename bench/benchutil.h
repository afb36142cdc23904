#pragma once
// What the benchmarks share: a throw-away program root with its data folder and database, filling
// tables in one transaction, timing, the raw sqlite3 side their floors are written on, the count and
// checksum that tell both sides made the same rows, peak memory, and the figure lines they print.
//
// A floor is the same work, with the same result, done as a competent hand-written program would do it
// on the raw sqlite3 C API and plain C++: prepared statements, one transaction, the same indexes, a
// connection already open, a commit, the file read once. Each benchmark says in its opening comment
// what its floor does, and checks that both produced the same rows (sameRows).
#include "app/modulo1.h"
#include "db/schema.h"
#include "platform/database.h"
#include "platform/drive.h"
#include "platform/printer.h"
#include "platform/forms/progress.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressBar>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <sqlite3.h>
#include <sys/resource.h>

namespace bench {

// Windows drawn without a screen, and printed documents not opened in a viewer.
inline void headless() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SORVEL_NO_VIEWER", "1");
}

// A temporary program root (SORVEL_ROOT) holding the data folder c:\sorvel, with the program-wide paths
// pointing at the database in it. Removed with everything in it when it goes.
class Root {
public:
    Root() {
        qputenv("SORVEL_ROOT", dir_.path().toLocal8Bit());
        Modulo1& m = M();
        m.unita_disco = QStringLiteral("c:");
        m.cartella_dati = QStringLiteral("\\sorvel\\");
        m.percorso_dati = QStringLiteral("c:\\sorvel\\dati.db");
        QDir().mkpath(drive::realPath(QStringLiteral("c:\\sorvel")));
    }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    QString filePath(const QString& name) const { return dir_.filePath(name); }
    const QTemporaryDir& dir() const { return dir_; }

    // The database at the program's data path with the whole schema; an invalid connection (the reason
    // on stderr) when it cannot be made.
    QSqlDatabase database() const {
        QString error;
        QSqlDatabase db = db::openOrCreate(M().percorso_dati, &error);
        if (!db.isOpen())
            std::fprintf(stderr, "%s\n", qPrintable(error));
        return db;
    }

    // The database file itself, for the raw sqlite3 side.
    QByteArray databaseFile() const { return drive::realPath(M().percorso_dati).toUtf8(); }

private:
    QTemporaryDir dir_;
};

// One statement of a fill: its SQL and what it binds for row i (1-based).
struct Insert {
    QString sql;
    std::function<void(QSqlQuery&, int)> bind;
};

// Runs every statement once for each row 1..rows, all in one transaction; false (the statement and
// the engine's reason on stderr) at the first failure.
inline bool insertRows(QSqlDatabase db, int rows, const QList<Insert>& inserts) {
    database::Transaction tx(db);
    QList<QSqlQuery> queries;
    for (const Insert& in : inserts) {
        QSqlQuery q(db);
        if (!q.prepare(in.sql)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(in.sql), qPrintable(q.lastError().text()));
            return false;
        }
        queries.append(q);
    }
    for (int i = 1; i <= rows; ++i) {
        for (qsizetype s = 0; s < inserts.size(); ++s) {
            inserts[s].bind(queries[s], i);
            if (!queries[s].exec()) {
                std::fprintf(stderr, "insert failed: %s\n", qPrintable(queries[s].lastError().text()));
                return false;
            }
        }
    }
    return tx.commit();
}

// The EAN of article i of fillArticles: "80" and i in eleven digits.
inline QString eanOf(int i) { return QStringLiteral("80%1").arg(i, 11, 10, QLatin1Char('0')); }

// The code that line r of a terminal file names: the articles of fillArticles(articles) spread over the
// file, every hundredth line a code that nobody has.
inline QString codeOfLine(int r, int articles) {
    return r % 100 == 99 ? QStringLiteral("8099999999999") : eanOf((r * 7919) % articles + 1);
}

// Articles 1..n ("ARTICOLO i", unit PZ, pack 6, price 1.25 + i % 100, VAT 22), each with its EAN, in one
// transaction. Written through the engine's own handle of the connection: a million articles take seconds.
inline bool fillArticles(QSqlDatabase db, int n) {
    sqlite3* h = database::handle(db);
    if (!h)
        return false;
    database::Transaction tx(db);
    sqlite3_stmt* a = nullptr;
    sqlite3_stmt* e = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO articolo (codart, desart, umart, imbart, przart, ivart, tipart, tipges) VALUES (?,?,'PZ',6,?,22,'1','M')",
                       -1, &a, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO codean (eanare, codare) VALUES (?,?)", -1, &e, nullptr);
    bool ok = a && e;
    for (int i = 1; ok && i <= n; ++i) {
        const QByteArray desart = "ARTICOLO " + QByteArray::number(i);
        const QByteArray ean = eanOf(i).toLatin1();
        sqlite3_bind_int64(a, 1, i);
        sqlite3_bind_text(a, 2, desart.constData(), int(desart.size()), SQLITE_STATIC);
        sqlite3_bind_double(a, 3, 1.25 + i % 100);
        sqlite3_bind_text(e, 1, ean.constData(), int(ean.size()), SQLITE_STATIC);
        sqlite3_bind_int64(e, 2, i);
        ok = sqlite3_step(a) == SQLITE_DONE && sqlite3_step(e) == SQLITE_DONE;
        sqlite3_reset(a);
        sqlite3_reset(e);
    }
    if (!ok)
        std::fprintf(stderr, "filling the articles: %s\n", sqlite3_errmsg(h));
    sqlite3_finalize(a);
    sqlite3_finalize(e);
    return ok && tx.commit();
}

inline double elapsedMs(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The time of one run of work, in ms.
inline double timeMs(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return elapsedMs(t);
}

// The best time of a few runs of work, in ms: on a busy machine the best run says most.
inline double bestOf(int runs, const std::function<void()>& work) {
    double best = 1e18;
    for (int r = 0; r < runs; ++r)
        best = std::min(best, timeMs(work));
    return best;
}

// "<what>: <n> ms", with as many decimals as asked.
inline void figure(const QString& what, double ms, int decimals = 0) {
    std::printf("%s: %.*f ms\n", qPrintable(what), decimals, ms);
}

// "<what> ratio: <x>": the time over its floor.
inline void ratio(const QString& what, double ms, double floor) {
    std::printf("%s ratio: %.2f\n", qPrintable(what), floor > 0 ? ms / floor : 0.0);
}


// ---- sizes ---------------------------------------------------------------------------------------

// The number of articles a benchmark works on: its first argument ("100000", "100k", "1M"), else the
// fallback. The README gives the figures at 10,000, 100,000 and 1,000,000.
inline int sizeArgument(int argc, char** argv, int fallback) {
    if (argc < 2)
        return fallback;
    char* end = nullptr;
    const double n = std::strtod(argv[1], &end);
    const double unit = (*end == 'k' || *end == 'K') ? 1e3 : (*end == 'm' || *end == 'M') ? 1e6 : 1;
    return n > 0 ? int(n * unit) : fallback;
}

// 100000 -> "100,000", for the figure lines.
inline QString thousands(qint64 n) {
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

// ---- progress shown ------------------------------------------------------------------------------

// A window's progress bar, shown offscreen, for timing an import as the user sees it run: the callback is
// the windows' own (forms::progressOn). Needs a QApplication.
class ShownProgress {
public:
    ShownProgress() : bar_(&window_) {
        window_.resize(400, 60);
        bar_.setGeometry(10, 10, 380, 24);
        window_.show();
        QApplication::processEvents();
    }
    progress::Callback callback() { return forms::progressOn(&bar_); }
    int value() const { return bar_.value(); }

private:
    QWidget window_;
    QProgressBar bar_;
};

// ---- memory --------------------------------------------------------------------------------------

// Starts the peak over from what the process holds now, so that peakMb() tells the work that follows
// apart from the filling of tables and files before it.
inline void resetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The peak resident size of the process since it started (or since resetPeak()), in MB.
inline double peakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// "<what> memory: <n> MB".
inline void memory(const QString& what, double mb) {
    std::printf("%s memory: %.0f MB\n", qPrintable(what), mb);
    std::fflush(stdout);
}

// ---- the raw side ----------------------------------------------------------------------------------

// A statement of a floor: prepared once, bound, stepped, reset. A failure to prepare ends the benchmark
// (a floor that silently does nothing would read as a fast one).
class Stmt {
public:
    Stmt(sqlite3* h, const char* sql) : h_(h) {
        if (sqlite3_prepare_v2(h, sql, -1, &st_, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(h));
            std::exit(1);
        }
    }
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    sqlite3_stmt* get() const { return st_; }
    // Placeholders count from 1, as in the C API.
    Stmt& bind(int i, sqlite3_int64 v) { sqlite3_bind_int64(st_, i, v); return *this; }
    Stmt& bind(int i, int v) { sqlite3_bind_int64(st_, i, v); return *this; }
    Stmt& bind(int i, double v) { sqlite3_bind_double(st_, i, v); return *this; }
    // Text the caller keeps alive until the statement has run.
    Stmt& bind(int i, const char* text, int bytes) { sqlite3_bind_text(st_, i, text, bytes, SQLITE_STATIC); return *this; }
    Stmt& bind(int i, const QByteArray& text) { return bind(i, text.constData(), int(text.size())); }
    Stmt& bind(int i, QByteArray&& text) = delete;  // bound text must outlive the run: name it
    Stmt& bindNull(int i) { sqlite3_bind_null(st_, i); return *this; }
    // A row (true) or the end (false, the statement reset); an error ends the benchmark.
    bool row() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE) {
            std::fprintf(stderr, "%s: %s\n", sqlite3_sql(st_), sqlite3_errmsg(h_));
            std::exit(1);
        }
        sqlite3_reset(st_);
        return false;
    }
    // Runs a statement without rows (or skips them) and resets it.
    void run() {
        while (row()) {
        }
    }
    void reset() { sqlite3_reset(st_); }
    sqlite3_int64 int64(int c) const { return sqlite3_column_int64(st_, c); }
    double real(int c) const { return sqlite3_column_double(st_, c); }
    bool isNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
    const char* text(int c) const { return reinterpret_cast<const char*>(sqlite3_column_text(st_, c)); }
    int bytes(int c) const { return sqlite3_column_bytes(st_, c); }

private:
    sqlite3* h_;
    sqlite3_stmt* st_ = nullptr;
};

// Runs SQL without rows on a floor's connection; a failure ends the benchmark.
inline void exec(sqlite3* h, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(h, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
        std::exit(1);
    }
}

// A connection of a floor to a database file; closed when it goes.
class Raw {
public:
    explicit Raw(const QByteArray& file, bool readOnly = false) {
        if (sqlite3_open_v2(file.constData(), &h_, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", file.constData(), sqlite3_errmsg(h_));
            std::exit(1);
        }
    }
    ~Raw() { sqlite3_close_v2(h_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    sqlite3* get() const { return h_; }
    void exec(const char* sql) { bench::exec(h_, sql); }

private:
    sqlite3* h_ = nullptr;
};

// A floor's connection to a database file, opened on first use and kept for the rest of the run, as the
// program keeps its own: a floor timed on it pays no opening and meets a warm page cache.
inline sqlite3* warm(const QByteArray& file) {
    static QHash<QByteArray, sqlite3*> open;
    sqlite3*& h = open[file];
    if (!h && sqlite3_open_v2(file.constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", file.constData(), sqlite3_errmsg(h));
        std::exit(1);
    }
    return h;
}

// Windows-1252 bytes as text, the way a plain program decodes the files (a table for 0x80-0x9F).
inline QString cp1252(const char* bytes, qsizetype n) {
    static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                           0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out(n, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
    }
    return out;
}

// A field of a fixed-column line as a floor reads it: blanks around an optional sign and at most 18
// digits, or false (the field is not a whole number).
inline bool wholeField(const char* p, int n, qint64* value) {
    int b = 0, e = n;
    while (b < e && (p[b] == ' ' || p[b] == '\t'))
        ++b;
    while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\t'))
        --e;
    bool negative = false;
    if (b < e && (p[b] == '-' || p[b] == '+'))
        negative = p[b++] == '-';
    if (b == e || e - b > 18)
        return false;
    qint64 v = 0;
    for (int i = b; i < e; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    *value = negative ? -v : v;
    return true;
}

// The digits of a field of plain digits and blanks, as a number (the files' counts, prices and codes).
inline qint64 digitsField(const char* p, int n) {
    qint64 v = 0;
    for (int i = 0; i < n; ++i)
        if (p[i] >= '0' && p[i] <= '9')
            v = v * 10 + (p[i] - '0');
    return v;
}

// ---- same rows -------------------------------------------------------------------------------------

// What a piece of work produced, as a count and a checksum (of every value in order, FNV-like), so a
// floor is checked to have made the same rows as the program.
struct Rows {
    qint64 count = 0;
    quint64 sum = 14695981039346656037ULL;

    void add(const void* data, qsizetype n) {
        // Eight bytes at a time: the check must cost little beside the work it checks.
        const auto* p = static_cast<const unsigned char*>(data);
        for (; n >= 8; p += 8, n -= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            sum = (sum ^ w) * 1099511628211ULL;
            sum ^= sum >> 29;
        }
        for (; n > 0; ++p, --n)
            sum = (sum ^ *p) * 1099511628211ULL;
        sum = (sum ^ 0xFF) * 1099511628211ULL;  // values apart: "ab","c" is not "a","bc"
    }
    void add(qint64 v) { add(&v, sizeof v); }
    void add(const QByteArray& v) { add(v.constData(), v.size()); }
    void add(QStringView v) { add(v.utf16(), v.size() * 2); }
    void row() { ++count; }
    bool operator==(const Rows& o) const { return count == o.count && sum == o.sum; }
    QString text() const { return QStringLiteral("%1 rows, checksum %2").arg(count).arg(sum, 16, 16, QLatin1Char('0')); }
};

// The rows of a query (every column: its type and its value as the engine holds it), with whole numbers
// bound to its placeholders.
inline Rows rowsOf(sqlite3* h, const char* sql, std::initializer_list<qint64> values = {}) {
    Rows r;
    Stmt q(h, sql);
    int i = 0;
    for (const qint64 v : values)
        q.bind(++i, sqlite3_int64(v));
    const int columns = sqlite3_column_count(q.get());
    while (q.row()) {
        r.row();
        for (int c = 0; c < columns; ++c) {
            const qint64 type = sqlite3_column_type(q.get(), c);
            r.add(type);
            if (type == SQLITE_INTEGER)
                r.add(qint64(q.int64(c)));
            else if (type == SQLITE_FLOAT) {
                const double d = q.real(c);
                r.add(&d, sizeof d);
            } else if (type != SQLITE_NULL)
                r.add(sqlite3_column_blob(q.get(), c), q.bytes(c));
        }
    }
    return r;
}

inline Rows rowsOf(const QByteArray& file, const char* sql) {
    Raw h(file, true);
    return rowsOf(h.get(), sql);
}

// False (both sides on stderr) when the program and its floor did not make the same rows.
inline bool sameRows(const QString& what, const Rows& program, const Rows& floor) {
    if (program == floor)
        return true;
    std::fprintf(stderr, "%s: the program made %s, its floor %s\n", qPrintable(what), qPrintable(program.text()),
                 qPrintable(floor.text()));
    return false;
}

// ---- prints ----------------------------------------------------------------------------------------

// A print's floor: the same pages drawn straight with QPainter on one QPdfWriter, in twips (1440 to the
// inch) on an A4 page with 5 mm margins, as the printer draws them; what it draws is folded into rows
// the same way as a recorded document's operations (documentRows), so both are checked alike.
class PdfFloor {
public:
    // fold: whether what is drawn is folded into drawn, for the check of the floor's rows; a timed floor
    // folds nothing, as the program's print does not.
    explicit PdfFloor(const QString& path, bool fold = true) : fold_(fold), writer_(path) {
        writer_.setResolution(1440);
        writer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
        painter_.begin(&writer_);
        painter_.setRenderHint(QPainter::Antialiasing, false);
    }

    // The font of the texts that follow: an installed family, a size in points.
    void font(const QString& family, double points, bool bold) {
        if (current_ && current_->points == points && current_->bold == bold && current_->family == family)
            return;
        const QString key = family + QLatin1Char('|') + QString::number(points) + QLatin1Char(bold ? 'b' : '-');
        auto it = fonts_.find(key);
        if (it == fonts_.end()) {
            QFont f(family);
            f.setPixelSize(std::max(1, int(std::lround(points * 20))));
            f.setBold(bold);
            f.setHintingPreference(QFont::PreferNoHinting);
            const QFontMetricsF m(f);
            it = fonts_.insert(key, Font{f, m.ascent(), m.lineSpacing(), family, points, bold});
        }
        if (current_ != &*it) {
            current_ = &*it;
            painter_.setFont(it->font);
        }
    }
    double lineSpacing() const { return current_->lineSpacing; }

    // A text with its top left corner at (x, y).
    void text(double x, double y, const QString& t) {
        if (t.isEmpty())
            return;
        painter_.drawText(QPointF(x, y + current_->ascent), t);
        if (!fold_)
            return;
        drawn.row();
        drawn.add(qint64(pages));
        drawn.add(qint64(std::lround(x)));
        drawn.add(qint64(std::lround(y)));
        drawn.add(t);
        drawn.add(current_->family);
        drawn.add(qint64(std::lround(current_->points * 10)));
        drawn.add(qint64(current_->bold));
    }
    // A line or an outlined box, of a width in dots of a 600 dpi printer.
    void line(double x1, double y1, double x2, double y2, int width = 1) { shape(false, x1, y1, x2, y2, width); }
    void box(double x1, double y1, double x2, double y2, int width = 1) { shape(true, x1, y1, x2, y2, width); }
    void newPage() {
        writer_.newPage();
        ++pages;
    }
    bool finish() { return painter_.end(); }

    Rows drawn;
    int pages = 1;

private:
    struct Font {
        QFont font;
        double ascent, lineSpacing;
        QString family;
        double points;
        bool bold;
    };
    void shape(bool box, double x1, double y1, double x2, double y2, int width) {
        if (width != penWidth_) {
            QPen pen(Qt::black, width * 2.4);  // 1440 / 600 twips to the dot
            pen.setJoinStyle(Qt::MiterJoin);
            painter_.setPen(pen);
            penWidth_ = width;
        }
        if (box)
            painter_.drawRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized());
        else
            painter_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
        if (!fold_)
            return;
        drawn.row();
        drawn.add(qint64(pages));
        drawn.add(qint64(box));
        for (const double v : {x1, y1, x2, y2})
            drawn.add(qint64(std::lround(v)));
        drawn.add(qint64(width));
    }

    bool fold_;
    QPdfWriter writer_;
    QPainter painter_;
    QHash<QString, Font> fonts_;
    const Font* current_ = nullptr;
    int penWidth_ = 0;
};

// What a recorded document draws, folded as PdfFloor folds what it draws.
inline Rows documentRows(const printer::Document& d) {
    Rows r;
    for (const printer::Op& op : d.ops) {
        if (op.kind == printer::Op::Text && !op.barcode && !op.text.isEmpty()) {
            r.row();
            r.add(qint64(op.page));
            r.add(qint64(std::lround(op.tx)));
            r.add(qint64(std::lround(op.ty)));
            r.add(op.text);
            r.add(op.family);
            r.add(qint64(std::lround(op.fontSize * 10)));
            r.add(qint64(op.bold));
        } else if (op.kind == printer::Op::Line || op.kind == printer::Op::Box) {
            r.row();
            r.add(qint64(op.page));
            r.add(qint64(op.kind == printer::Op::Box));
            for (const double v : {op.tx, op.ty, op.tx2, op.ty2})
                r.add(qint64(std::lround(v)));
            r.add(qint64(op.drawWidth));
        }
    }
    return r;
}

// What a print draws, recorded once without a file, folded as documentRows folds it, and its pages. print
// takes the recording printer; false when it recorded no document.
template <class Print>
bool recordedPrint(Print&& print, Rows* rows, int* pages) {
    printer::Printer recorder;
    recorder.setMode(printer::Printer::Mode::Recording);
    print(recorder);
    if (recorder.recorded().isEmpty())
        return false;
    *rows = documentRows(recorder.recorded().constLast());
    *pages = recorder.recorded().constLast().pages;
    return true;
}

// A number as the prints show it with a pattern of the old system: Italian separators (a point between
// thousands when grouped, a decimal comma), halves away from zero, and a zero whole part left out when
// the pattern has no 0 before its decimals ("#,###.00" shows 0.5 as ",50", "###" shows 0 as nothing).
inline QString formatted(double v, int decimals, bool grouped, bool zeroWhole) {
    double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const qint64 scaled = std::llround(std::fabs(v) * scale);
    const qint64 whole = scaled / qint64(scale);
    QString out = whole == 0 && !zeroWhole ? QString() : QString::number(whole);
    if (grouped)
        for (qsizetype at = out.size() - 3; at > 0; at -= 3)
            out.insert(at, QLatin1Char('.'));
    if (decimals > 0)
        out += QLatin1Char(',') + QString::number(scaled % qint64(scale)).rightJustified(decimals, QLatin1Char('0'));
    return (v < 0 && scaled != 0 ? QStringLiteral("-") : QString()) + out;
}

// ---- figures ---------------------------------------------------------------------------------------

// "<what>: <n> ms", "<what> floor: <n> ms", "<what> ratio: <x>": a figure beside its floor.
inline void beside(const QString& what, double ms, double floor, int decimals = 0) {
    std::printf("%s: %.*f ms\n", qPrintable(what), decimals, ms);
    std::printf("%s floor: %.*f ms\n", qPrintable(what), decimals, floor);
    std::printf("%s ratio: %.2f\n", qPrintable(what), floor > 0 ? ms / floor : 0.0);
    std::fflush(stdout);
}

}  // namespace bench
