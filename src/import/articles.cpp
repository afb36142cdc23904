#include "import/articles.h"

#include "platform/database.h"

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace imports {

// A codean row names an article only by a whole code above 0: one whose codare is 0, Null, empty or any
// other text, or a fraction, is no row of any look-up (an article 0 in articolo is never reached through
// it, nor another article by a code cut or rounded). Nor does the EAN 0000000000000, which lines and files
// write for "no EAN": the price-list update gives it, as any EAN, to the first article that carries it, and
// a line or a record without an EAN would otherwise become that article.
#define NAMES_AN_ARTICLE " typeof(codare) = 'integer' AND codare > 0 AND eanare <> '0000000000000' "

namespace {

// An EAN of nothing but blanks is no EAN: every eanare holds it and begins with it, and a codean row
// written for an article without one must not make it the article of every line without one.
bool blank(const QString& ean) {
    return ean.trimmed().isEmpty();
}

}  // namespace

bool findsNoEan(QStringView code) {
    const QStringView c = code.trimmed();
    return std::all_of(c.cbegin(), c.cend(), [](QChar ch) { return ch == QLatin1Char('0'); });
}

// The look-ups run once per line of an import: their statements are prepared once, on first use, and
// reused for every line.
struct ArticleLookup::Impl {
    QSqlDatabase db;
    database::Statement byCode;
    database::Statement fieldsByCode;  // the named fields only, when the whole row is not kept
    bool fieldsMissing = false;
    database::Statement hasCode;
    database::Statement byEan;
    database::Statement eanHeld;
    database::Statement eanOfCode;
    database::Statement containing;
    database::Statement startingWith;
    QString error;
    bool wholeRow = true;
    // The shape of an article row (its fields), taken once.
    QSqlRecord articleShape;
    int cCodart = -1, cDesart = -1, cUmart = -1, cImbart = -1, cPrzart = -1, cIvart = -1, cTipart = -1, cDesgru = -1,
        cEa1art = -1;

    explicit Impl(QSqlDatabase d) : db(d) {}

    // Prepares on first use; false (error kept) when it cannot be prepared.
    bool ready(database::Statement& st, const char* sql) {
        if (st.isValid())
            return true;
        if (!db.isOpen()) {
            error = QStringLiteral("database non aperto");
            return false;
        }
        st = database::Statement(db, QString::fromLatin1(sql));
        if (!st.isValid()) {
            error = st.lastError();
            return false;
        }
        return true;
    }

    // Runs what is bound (bound: the binding went well) and moves to the first row; false when there
    // is none (a failure keeps its error).
    bool first(database::Statement& st, bool bound) {
        if (!bound || !st.exec()) {
            error = st.lastError();
            return false;
        }
        // A failed step shows in exec(); here the selection is only empty.
        return st.next();
    }

    void takeShape() {
        QString why;
        const QSqlQuery q = database::select(db, QStringLiteral("SELECT * FROM articolo LIMIT 0"), {}, &why);
        if (why.isEmpty())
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

bool ArticleLookup::exists(qint64 codart) {
    // No article is 0 or below: a row of code 0 that an older import left in articolo is nobody's.
    if (codart <= 0)
        return false;
    database::Statement& st = d->hasCode;
    if (!d->ready(st, "SELECT 1 FROM articolo WHERE codart = ? LIMIT 1") || !d->first(st, st.bindInt64(0, codart)))
        return false;
    st.reset();
    return true;
}

std::optional<Article> ArticleLookup::article(qint64 codart) {
    if (codart <= 0)
        return std::nullopt;
    if (!d->wholeRow) {
        // Only the named fields, read as what they are: most of a bulk import's look-up is the row.
        database::Statement& st = d->fieldsByCode;
        if (!d->fieldsMissing && !st.isValid()) {
            st = database::Statement(d->db, QStringLiteral("SELECT codart, desart, umart, imbart, przart, ivart, tipart, desgru, ea1art "
                                                           "FROM articolo WHERE codart = ? ORDER BY rowid LIMIT 1"));
            // A table without one of them (made by an older program) is read whole, as below.
            d->fieldsMissing = !st.isValid();
        }
        if (!d->fieldsMissing) {
            if (!d->first(st, st.bindInt64(0, codart)))
                return std::nullopt;
            Article a;
            a.codart = st.int64(0);
            a.desart = st.text(1);
            a.umart = st.text(2);
            a.imbart = st.real(3);
            a.przart = Currency::fromVariant(st.value(4));
            a.ivart = int(conv::roundHalfEven(st.real(5)));
            a.tipart = st.text(6);
            a.desgru = st.text(7);
            a.ea1art = st.text(8);
            st.reset();
            return a;
        }
    }
    database::Statement& st = d->byCode;
    if (!d->ready(st, "SELECT * FROM articolo WHERE codart = ? ORDER BY rowid LIMIT 1") ||
        !d->first(st, st.bindInt64(0, codart)))
        return std::nullopt;
    if (d->articleShape.isEmpty())
        d->takeShape();
    Article a;
    const int n = std::min(int(d->articleShape.count()), st.columnCount());
    if (d->wholeRow) {
        a.row = d->articleShape;
        for (int c = 0; c < n; ++c)
            a.row.setValue(c, st.value(c));
    }
    auto v = [&a, &st, n, whole = d->wholeRow](int c) {
        if (c < 0 || c >= n)
            return QVariant();
        return whole ? a.row.value(c) : st.value(c);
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
    st.reset();
    return a;
}

std::optional<qint64> ArticleLookup::codeOfEan(const QString& ean) {
    if (blank(ean))
        return std::nullopt;
    database::Statement& st = d->byEan;
    if (!d->ready(st, "SELECT codare FROM codean WHERE eanare = ? AND" NAMES_AN_ARTICLE "ORDER BY rowid LIMIT 1") ||
        !d->first(st, st.bindText(0, ean)))
        return std::nullopt;
    const qint64 code = st.int64(0);
    st.reset();
    return code;
}

bool ArticleLookup::eanKnown(const QString& ean) {
    database::Statement& st = d->eanHeld;
    if (!d->ready(st, "SELECT 1 FROM codean WHERE eanare = ? LIMIT 1") || !d->first(st, st.bindText(0, ean)))
        return false;
    st.reset();
    return true;
}

std::optional<Article> ArticleLookup::articleOfEan(const QString& ean) {
    const auto code = codeOfEan(ean);
    if (!code)
        return std::nullopt;
    return article(*code);
}

std::optional<QString> ArticleLookup::firstEanOf(qint64 codart) {
    // The EANs of rows that name no article are nobody's.
    if (codart <= 0)
        return std::nullopt;
    database::Statement& st = d->eanOfCode;
    if (!d->ready(st, "SELECT eanare FROM codean WHERE codare = ? ORDER BY rowid LIMIT 1") ||
        !d->first(st, st.bindInt64(0, codart)))
        return std::nullopt;
    const QString ean = st.text(0);
    st.reset();
    return ean;
}

std::optional<std::pair<QString, qint64>> ArticleLookup::firstEanContaining(const QString& text) {
    if (findsNoEan(text))
        return std::nullopt;
    database::Statement& st = d->containing;
    if (!d->ready(st, "SELECT eanare, codare FROM codean WHERE instr(eanare, ?) > 0 AND" NAMES_AN_ARTICLE "ORDER BY rowid LIMIT 1") ||
        !d->first(st, st.bindText(0, text)))
        return std::nullopt;
    std::pair<QString, qint64> r{st.text(0), st.int64(1)};
    st.reset();
    return r;
}

std::optional<std::pair<QString, qint64>> ArticleLookup::firstEanStartingWith(const QString& prefix) {
    if (findsNoEan(prefix))
        return std::nullopt;
    database::Statement& st = d->startingWith;
    if (!d->ready(st, "SELECT eanare, codare FROM codean WHERE instr(eanare, ?) = 1 AND" NAMES_AN_ARTICLE "ORDER BY rowid LIMIT 1") ||
        !d->first(st, st.bindText(0, prefix)))
        return std::nullopt;
    std::pair<QString, qint64> r{st.text(0), st.int64(1)};
    st.reset();
    return r;
}

Resolved ArticleLookup::resolve(QStringView code, bool normaliseCode, const codes::ArticleCodeRules& rules) {
    Resolved r;
    static const QString blanks(13, QLatin1Char(' '));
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
