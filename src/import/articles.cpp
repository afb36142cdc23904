#include "import/articles.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace imports {

struct ArticleLookup::Impl {
    QSqlDatabase db;
    QSqlQuery byCode;
    QSqlQuery byEan;
    QSqlQuery eanOfCode;
    QSqlQuery containing;
    QSqlQuery startingWith;
    QString error;

    explicit Impl(QSqlDatabase d) : db(d), byCode(d), byEan(d), eanOfCode(d), containing(d), startingWith(d) {}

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
        q.bindValue(0, value);
        if (!q.exec()) {
            error = q.lastError().text();
            return false;
        }
        return true;
    }
};

ArticleLookup::ArticleLookup(QSqlDatabase db) : d(std::make_unique<Impl>(db)) {}
ArticleLookup::~ArticleLookup() = default;

QString ArticleLookup::error() const { return d->error; }

std::optional<Article> ArticleLookup::article(qint64 codart) {
    QSqlQuery& q = d->byCode;
    if (!d->run(q, "SELECT * FROM articolo WHERE codart = ? ORDER BY rowid LIMIT 1", codart) || !q.next())
        return std::nullopt;
    Article a;
    a.row = q.record();
    a.codart = a.row.value(QStringLiteral("codart")).toLongLong();
    a.desart = a.row.value(QStringLiteral("desart")).toString();
    a.umart = a.row.value(QStringLiteral("umart")).toString();
    a.imbart = a.row.value(QStringLiteral("imbart")).toDouble();
    a.przart = Currency::fromVariant(a.row.value(QStringLiteral("przart")));
    a.ivart = int(conv::roundHalfEven(a.row.value(QStringLiteral("ivart")).toDouble()));
    a.tipart = a.row.value(QStringLiteral("tipart")).toString();
    a.desgru = a.row.value(QStringLiteral("desgru")).toString();
    a.ea1art = a.row.value(QStringLiteral("ea1art")).toString();
    q.finish();
    return a;
}

std::optional<qint64> ArticleLookup::codeOfEan(const QString& ean) {
    QSqlQuery& q = d->byEan;
    if (!d->run(q, "SELECT codare FROM codean WHERE eanare = ? ORDER BY rowid LIMIT 1", ean) || !q.next())
        return std::nullopt;
    const qint64 code = q.value(0).toLongLong();
    q.finish();
    return code;
}

std::optional<Article> ArticleLookup::articleOfEan(const QString& ean) {
    const auto code = codeOfEan(ean);
    if (!code)
        return std::nullopt;
    return article(*code);
}

std::optional<QString> ArticleLookup::firstEanOf(qint64 codart) {
    QSqlQuery& q = d->eanOfCode;
    if (!d->run(q, "SELECT eanare FROM codean WHERE codare = ? ORDER BY rowid LIMIT 1", codart) || !q.next())
        return std::nullopt;
    const QString ean = q.value(0).toString();
    q.finish();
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
