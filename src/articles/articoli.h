#pragma once
// The article card's contents, the article search's description list, and the barcode print of an
// article's EAN codes. The windows (forms/art03, art01, aggean) only show what these give.
#include "platform/printer.h"

#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <optional>

namespace articoli {

// The card's boxes, as texts. A box whose condition does not hold keeps its initial text: "0" for the
// prices, the offer, the percentage, the public price, the margin and the EAN; empty for the others.
struct Scheda {
    QString codart, desart, desfor, desgru, umart, imbart, ivart, stato;
    QString ea1art = QStringLiteral("0");
    QString przpub = QStringLiteral("0");
    QString margine = QStringLiteral("0");
    QString przart = QStringLiteral("0");
    QString przivato = QStringLiteral("0");
    QString przoff = QStringLiteral("0");
    QString perc = QStringLiteral("0");
    QString data1, data2;
    bool inOfferta = false;
    bool magazzino = false;  // "Magazzino" chosen, else "Delivery"
};

// The card of article codart; nullopt when no article has that code (error says why when the table
// could not be read).
std::optional<Scheda> leggoScheda(QSqlDatabase db, int32_t codart, QString* error = nullptr);

// Text typed as an article code: its whole number, or nullopt when it is not one.
std::optional<int32_t> codiceDigitato(const QString& text);

// Why an article code a file holds names no article (every article's code is a whole number above 0),
// quoting the code as written: the one wording of every import that refuses such a line.
QString nonCodiceArticolo(const QString& codice);

// The search's description list: code and description of every article in description order. Rows are
// read as the list scrolls, so a list of any length opens at once. Column 0 is codart, column 1 desart.
bool aproElencoDescrizioni(QSqlQueryModel* model, QSqlDatabase db, QString* error = nullptr);

// The EAN codes linked to an article, in the order of the EAN text.
QStringList codiciEan(QSqlDatabase db, int32_t codart, QString* error = nullptr);

// Prints each code as a barcode: a line holding a blank, then the glyph string of its first 12
// characters in "code ean13", 25 points. Ends the document when there was at least one code.
printer::EndResult stampoEan(printer::Printer& p, const QStringList& codici);

}  // namespace articoli
