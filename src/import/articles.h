#pragma once
// One article look-up for a whole import: by internal code (articolo, "primary" on codart), by EAN
// (codean, "keyean" on eanare, then its codare), and by a terminal code under the shared code rules.
// A codean row that names no article (its codare 0, Null, empty, or no whole number), and a row of the EAN
// 0000000000000 (no EAN at all), is no row to the look-ups by EAN: such an EAN is not found, and every
// import takes its own path for a code not found.
// Its statements are prepared once and reused for every line; it sees the import's own uncommitted
// rows, since it works on the import's connection.
#include "import/codes.h"
#include "platform/convert.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <memory>
#include <optional>

namespace imports {

// The fields of an article the imports take; every field of the row is in `row`.
struct Article {
    qint64 codart = 0;
    QString desart;
    QString umart;
    double imbart = 0;
    Currency przart;
    int ivart = 0;     // rounded half to even
    QString tipart;
    QString desgru;
    QString ea1art;
    QSqlRecord row;
};

// What the code rules and the look-up chain made of a terminal code.
struct Resolved {
    codes::TerminalCode code;  // key, significant part, article code from the rules
    QString key;               // the key after the look-up: a short code takes its article's first EAN
    QString lineEan;           // the EAN the order line keeps: 13 blanks when none was found
    qint64 articleCode = 0;    // 0: not found in codean (nor given by the rules)
    std::optional<Article> article;  // the article, when articolo has it
    bool found() const { return article.has_value(); }
};

// Whether a code sought inside the EAN codes, or at their start, finds no EAN whatever codean holds: a
// code of blanks, which every EAN holds, and a code of zeros alone, blanks around it or not, which nearly
// every EAN holds (the zeros of every code zero-filled to 13, and 0000000000000, the EAN of no EAN).
bool findsNoEan(QStringView code);

class ArticleLookup {
public:
    explicit ArticleLookup(QSqlDatabase db);
    ~ArticleLookup();
    ArticleLookup(const ArticleLookup&) = delete;
    ArticleLookup& operator=(const ArticleLookup&) = delete;

    // Whether each article found carries its whole row in Article::row (the default). An import that
    // needs only the named fields turns it off and saves building a record for every line.
    void setWholeRow(bool keep);

    // The article with this internal code; none for a code of 0 or below, whatever articolo holds.
    std::optional<Article> article(qint64 codart);
    // Whether articolo has the code, without reading the article (never for 0 or below).
    bool exists(qint64 codart);
    // The article code of an EAN: codare of the first codean row (in table order) with this eanare that
    // names an article; always above 0.
    std::optional<qint64> codeOfEan(const QString& ean);
    // Whether codean holds the EAN at all, whatever article its rows name: for the imports that keep one
    // row an EAN and mend it rather than add a second.
    bool eanKnown(const QString& ean);
    // The article of an EAN through codean.
    std::optional<Article> articleOfEan(const QString& ean);
    // The first EAN (in table order) of an article; nullopt when codean has none, or the code is 0 or below.
    std::optional<QString> firstEanOf(qint64 codart);
    // The first codean row naming an article whose eanare holds the text, or begins with it: its EAN and
    // article code; none for a text that findsNoEan.
    std::optional<std::pair<QString, qint64>> firstEanContaining(const QString& text);
    std::optional<std::pair<QString, qint64>> firstEanStartingWith(const QString& prefix);

    // A terminal code through the shared chain. With normaliseCode, the code rules run: a code that
    // carries an article code takes that article's first EAN as its key and line EAN (line EAN blank
    // when it has none), any other is looked up by its key in codean. Without, the code is looked up
    // exactly as read.
    Resolved resolve(QStringView code, bool normaliseCode = true, const codes::ArticleCodeRules& rules = {});

    // The engine's reason for the last failed look-up (a failure reads as "not found" otherwise).
    QString error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace imports
