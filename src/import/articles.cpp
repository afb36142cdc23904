#include "import/articles.h"

#include "platform/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <sqlite3.h>

namespace imports {

namespace {

// A column's value as the record layer gives it.
QVariant columnValue(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, c));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(st, c)),
                                sqlite3_column_bytes16(st, c) / int(sizeof(QChar))));
    }
}

}  // namespace

// The look-ups run once per line of an import: their statements are prepared once on the connection's
// own handle and reused, which costs a fraction of going through QSqlQuery each time.
struct ArticleLookup::Impl {
    QSqlDatabase db;
    sqlite3* h = nullptr;
    sqlite3_stmt* byCode = nullptr;
    sqlite3_stmt* byEan = nullptr;
    sqlite3_stmt* eanOfCode = nullptr;
    QSqlQuery containing;
    QSqlQuery startingWith;
    QString error;
    bool wholeRow = true;
    // The shape of an article row (its fields), taken once.
    QSqlRecord articleShape;
    int cCodart = -1, cDesart = -1, cUmart = -1, cImbart = -1, cPrzart = -1, cIvart = -1, cTipart = -1, cDesgru = -1,
        cEa1art = -1;

    explicit Impl(QSqlDatabase d) : db(d), h(database::handle(d)), containing(d), startingWith(d) {}
    ~Impl() {
        for (sqlite3_stmt* st : {byCode, byEan, eanOfCode})
            if (st)
                sqlite3_finalize(st);
    }

    // Prepares on first use, resets; false (error kept) when it cannot be prepared.
    bool ready(sqlite3_stmt*& st, const char* sql) {
        if (!st) {
            if (!h || !db.isOpen()) {
                error = QStringLiteral("database non aperto");
                return false;
            }
            if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) {
                error = QString::fromUtf8(sqlite3_errmsg(h));
                st = nullptr;
                return false;
            }
        }
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return true;
    }

    // Steps to the first row; false when there is none (a failure keeps its error).
    bool first(sqlite3_stmt* st) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            error = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_reset(st);
        return false;
    }

    bool bindText(sqlite3_stmt* st, const QString& text) {
        return sqlite3_bind_text16(st, 1, text.utf16(), int(text.size() * int(sizeof(QChar))), SQLITE_TRANSIENT) == SQLITE_OK;
    }

    // Prepares on first use, binds, runs; false (error kept) on failure.
    bool run(QSqlQuery& q, const char* sql, const QVariant& value) {
        if (q.lastQuery().isEmpty()) {
            q.setForwardOnly(true);
            if (!q.prepare(QString::fromLatin1(sql))) {
                error = q.lastError().text();
                q = QSqlQuery(db);
                return false;
            }
        }
        q.bindValue(0, database::bindable(value));
        if (!q.exec()) {
            error = q.lastError().text();
            return false;
        }
        return true;
    }

    void takeShape() {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT * FROM articolo LIMIT 0")))
            articleShape = q.record();
        cCodart = articleShape.indexOf(QStringLiteral("codart"));
        cDesart = articleShape.indexOf(QStringLiteral("desart"));
        cUmart = articleShape.indexOf(QStringLiteral("umart"));
        cImbart = articleShape.indexOf(QStringLiteral("imbart"));
        cPrzart = articleShape.indexOf(QStringLiteral("przart"));
        cIvart = articleShape.indexOf(QStringLiteral("ivart"));
        cTipart = articleShape.indexOf(QStringLiteral("tipart"));
        cDesgru = articleShape.indexOf(QStringLiteral("desgru"));
        cEa1art = articleShape.indexOf(QStringLiteral("ea1art"));
    }
};

ArticleLookup::ArticleLookup(QSqlDatabase db) : d(std::make_unique<Impl>(db)) {}
ArticleLookup::~ArticleLookup() = default;

QString ArticleLookup::error() const { return d->error; }

void ArticleLookup::setWholeRow(bool keep) { d->wholeRow = keep; }

std::optional<Article> ArticleLookup::article(qint64 codart) {
    sqlite3_stmt*& st = d->byCode;
    if (!d->ready(st, "SELECT * FROM articolo WHERE codart = ? ORDER BY rowid LIMIT 1"))
        return std::nullopt;
    sqlite3_bind_int64(st, 1, codart);
    if (!d->first(st))
        return std::nullopt;
    if (d->articleShape.isEmpty())
        d->takeShape();
    Article a;
    const int n = std::min(int(d->articleShape.count()), sqlite3_column_count(st));
    if (d->wholeRow) {
        a.row = d->articleShape;
        for (int c = 0; c < n; ++c)
            a.row.setValue(c, columnValue(st, c));
    }
    auto v = [&a, st, n, whole = d->wholeRow](int c) {
        if (c < 0 || c >= n)
            return QVariant();
        return whole ? a.row.value(c) : columnValue(st, c);
    };
    a.codart = v(d->cCodart).toLongLong();
    a.desart = v(d->cDesart).toString();
    a.umart = v(d->cUmart).toString();
    a.imbart = v(d->cImbart).toDouble();
    a.przart = Currency::fromVariant(v(d->cPrzart));
    a.ivart = int(conv::roundHalfEven(v(d->cIvart).toDouble()));
    a.tipart = v(d->cTipart).toString();
    a.desgru = v(d->cDesgru).toString();
    a.ea1art = v(d->cEa1art).toString();
    sqlite3_reset(st);
    return a;
}

std::optional<qint64> ArticleLookup::codeOfEan(const QString& ean) {
    sqlite3_stmt*& st = d->byEan;
    if (!d->ready(st, "SELECT codare FROM codean WHERE eanare = ? ORDER BY rowid LIMIT 1") || !d->bindText(st, ean) ||
        !d->first(st))
        return std::nullopt;
    const qint64 code = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    return code;
}

std::optional<Article> ArticleLookup::articleOfEan(const QString& ean) {
    const auto code = codeOfEan(ean);
    if (!code)
        return std::nullopt;
    return article(*code);
}

std::optional<QString> ArticleLookup::firstEanOf(qint64 codart) {
    sqlite3_stmt*& st = d->eanOfCode;
    if (!d->ready(st, "SELECT eanare FROM codean WHERE codare = ? ORDER BY rowid LIMIT 1"))
        return std::nullopt;
    sqlite3_bind_int64(st, 1, codart);
    if (!d->first(st))
        return std::nullopt;
    const QString ean = columnValue(st, 0).toString();
    sqlite3_reset(st);
    return ean;
}

std::optional<std::pair<QString, qint64>> ArticleLookup::firstEanContaining(const QString& text) {
    QSqlQuery& q = d->containing;
    if (!d->run(q, "SELECT eanare, codare FROM codean WHERE instr(eanare, ?) > 0 ORDER BY rowid LIMIT 1", text) ||
        !q.next())
        return std::nullopt;
    std::pair<QString, qint64> r{q.value(0).toString(), q.value(1).toLongLong()};
    q.finish();
    return r;
}

std::optional<std::pair<QString, qint64>> ArticleLookup::firstEanStartingWith(const QString& prefix) {
    QSqlQuery& q = d->startingWith;
    if (!d->run(q, "SELECT eanare, codare FROM codean WHERE instr(eanare, ?) = 1 ORDER BY rowid LIMIT 1",
                prefix) ||
        !q.next())
        return std::nullopt;
    std::pair<QString, qint64> r{q.value(0).toString(), q.value(1).toLongLong()};
    q.finish();
    return r;
}

Resolved ArticleLookup::resolve(QStringView code, bool normaliseCode, const codes::ArticleCodeRules& rules) {
    Resolved r;
    const QString blanks(13, QLatin1Char(' '));
    r.lineEan = blanks;
    if (normaliseCode) {
        r.code = codes::normalise(code, rules);
    } else {
        r.code.key = code.toString();
        r.code.significant = codes::significant(code);
    }
    r.key = r.code.key;
    if (r.code.articleCode != 0) {
        r.articleCode = r.code.articleCode;
        if (const auto ean = firstEanOf(r.articleCode)) {
            r.key = *ean;
            r.lineEan = ean->leftJustified(13, QLatin1Char(' '), true);
        }
    } else if (const auto c = codeOfEan(r.key)) {
        r.articleCode = *c;
        r.lineEan = r.key.leftJustified(13, QLatin1Char(' '), true);
    }
    if (r.articleCode != 0)
        r.article = article(r.articleCode);
    return r;
}

}  // namespace imports
