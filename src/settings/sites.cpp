/*
 * Numbers the sites of a customer, checks the card's two numeric boxes, and saves the card into
 * table sedi. save runs checkNumbers first, fills the empty-box defaults, then adds or edits the
 * row through a Recordset.
 */
#include "settings/sites.h"

#include "platform/database.h"

#include <limits>

namespace sites {

// The rows are sorted by codsede, so the last row holds the highest code. For codes 1, 2 and 5 the
// result is 6. A query that fails to open gives 1, the same as no rows.
int64_t nextCode(QSqlDatabase db, int32_t codcliente) {
    Recordset rs = Recordset::query(db, QStringLiteral("SELECT codsede FROM sedi WHERE codcliente = ? ORDER BY codsede"),
                                    {codcliente});
    if (!rs.isOpen() || rs.isEmpty())
        return 1;
    rs.moveLast();
    return rs.value(QStringLiteral("codsede")).toLongLong() + 1;
}

namespace {

// Trimmed text must convert whole to a 64-bit integer; empty text, letters or a value past
// qlonglong give nullopt. The callers apply the ranges.
std::optional<int64_t> wholeNumber(const QString& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

}  // namespace

// The range is that of int16 even though the result is int32: "40000" gives nullopt.
std::optional<int32_t> parseMarkup(const QString& text) {
    const auto v = wholeNumber(text);
    if (!v || *v < std::numeric_limits<int16_t>::min() || *v > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return int32_t(*v);
}

std::optional<int32_t> parseCustomerCode(const QString& text) {
    const auto v = wholeNumber(text);
    if (!v || *v < 0 || *v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(*v);
}

// Empty boxes are not checked, since save stores them as 10 and 0.
QString checkNumbers(const Card& card) {
    if (!card.ric.isEmpty() && !parseMarkup(card.ric))
        return QStringLiteral("Il campo % Lis +/- deve contenere un numero intero (per esempio 10 o -5) !!!");
    if (!card.codfat.isEmpty() && !parseCustomerCode(card.codfat))
        return QStringLiteral("Il campo Codice Cedi deve contenere solo cifre !!!");
    return {};
}

bool save(QSqlDatabase db, int32_t codcliente, int32_t codsede, const Card& card, QString* error) {
    const QString bad = checkNumbers(card);
    if (!bad.isEmpty()) {
        if (error)
            *error = bad;
        return false;
    }
    // checkNumbers has already accepted any non-empty text, so these parses succeed here.
    const int32_t ric = card.ric.isEmpty() ? 10 : *parseMarkup(card.ric);
    const int32_t codfat = card.codfat.isEmpty() ? 0 : *parseCustomerCode(card.codfat);

    Recordset rs = Recordset::query(
        db, QStringLiteral("SELECT * FROM sedi WHERE codcliente = ? AND codsede = ? ORDER BY codsede"),
        {codcliente, codsede});
    if (!rs.isOpen()) {
        if (error)
            *error = rs.lastError();
        return false;
    }
    // Only a new row gets its key columns set; an existing match is edited in place through its
    // first row.
    if (rs.isEmpty()) {
        rs.addNew();
        rs.setValue(QStringLiteral("codcliente"), codcliente);
        rs.setValue(QStringLiteral("codsede"), codsede);
    } else {
        rs.moveFirst();
        rs.edit();
    }
    rs.setValue(QStringLiteral("indirizzo"), card.indirizzo);
    rs.setValue(QStringLiteral("dscsede"), card.dscsede);
    rs.setValue(QStringLiteral("note"), card.note);
    rs.setValue(QStringLiteral("cap"), card.cap);
    rs.setValue(QStringLiteral("citta"), card.citta);
    rs.setValue(QStringLiteral("provincia"), card.provincia);
    rs.setValue(QStringLiteral("telefono1"), card.telefono1);
    rs.setValue(QStringLiteral("telefono2"), card.telefono2);
    rs.setValue(QStringLiteral("fax"), card.fax);
    // codpagamento is forced to 1 on every save, for new and edited rows alike.
    rs.setValue(QStringLiteral("codpagamento"), 1);
    rs.setValue(QStringLiteral("ric"), ric);
    rs.setValue(QStringLiteral("codfat"), codfat);
    // A failed write returns the recordset's own error text.
    if (!rs.update()) {
        if (error)
            *error = rs.lastError();
        return false;
    }
    return true;
}

}  // namespace sites
