#pragma once
// The point-of-sale article record of a promotion line: a fixed-width record of 404 characters (layout
// "1") or a comma-separated one of 72 (layouts "4" and "5"), carrying the EAN code, the description, the
// price in cents, the VAT class and today's date; and the EAN check-digit test the records depend on.
#include "platform/printer.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace promozioni::cassa {

// What a record is made of: the price, the description and the VAT rate of the line.
struct Articolo {
    QVariant prezzo;
    QString descrizione;
    QVariant iva;
};

// The price in cents, right-aligned in 8 characters, blanks or zeros (riempi) in front; empty when the
// price needs more than 8 characters.
QString testoPrezzo(double prezzo, QChar riempi);
// The VAT class of a rate: 4 gives 1, 10 gives 2, 20 gives 3, every other rate (an empty one too) 4.
int classeIva(const QString& iva);
// The EAN with its leading zeros as blanks.
QString eanConSpazi(const QString& ean);

// ctrbar: the check-digit test of the code in ean (13 characters; the code ends at its first blank).
// A blank when it passes; "E" when it fails. A code whose check digit is wrong is written as one line on
// the printer (when one is given); a code with no digit to weigh (a letter among them, all zeros, none)
// becomes 13 blanks.
QChar ctrbar(QString& ean, printer::Printer* stampante = nullptr);

// dalmirt: the records of one line in the layout ("1", "4" or "5"), without line ends: the layout "1"
// record whatever the test gives, the "4" and "5" records only for a code that passes. Nothing for a
// price of 0 (no test either), for a price that does not fit, or for another layout. ean is the line's
// code (13 characters, filled with blanks): the test may blank it.
QStringList dalmirt(const Articolo& a, const QString& tracciato, QString& ean, printer::Printer* stampante = nullptr,
                    const QDate& oggi = {});

}  // namespace promozioni::cassa
