#pragma once
// The outlet's delivery sites (table sedi): code numbering, the checks of the site card and its save.
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <optional>

namespace sites {

// The code a new site of the owner gets: 1 for the first, otherwise the highest code + 1 (freed codes
// are not reused). Computed wide so that the caller can refuse a code it cannot hold.
int64_t nextCode(QSqlDatabase db, int32_t codcliente);

// The boxes of the site card as typed.
struct Card {
    QString dscsede, indirizzo, cap, citta, provincia, telefono1, telefono2, fax, note;
    QString ric;     // markup in whole percent; empty means 10
    QString codfat;  // customer code at the wholesaler; empty means 0
};

// Whole-number checks of the card's numeric boxes. The value, or nullopt when the text is no whole
// number in range. Blanks around the number are allowed.
std::optional<int32_t> parseMarkup(const QString& text);      // -32768..32767
std::optional<int32_t> parseCustomerCode(const QString& text);  // 0..2147483647

// Italian message for a card whose numeric boxes cannot be stored, or empty when they can (after the
// empty-box defaults of 10 and 0).
QString checkNumbers(const Card& card);

// Writes the card into the row (codcliente, codsede), adding it when missing; codpagamento becomes 1.
// Empty markup is stored as 10, empty customer code as 0. False with an error text on failure.
bool save(QSqlDatabase db, int32_t codcliente, int32_t codsede, const Card& card, QString* error = nullptr);

}  // namespace sites
