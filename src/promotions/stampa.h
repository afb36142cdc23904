#pragma once
// The promotion print: the lines the promotion window shows (its query, in its order) as a boxed table
// on a page scaled 450 by 650, each page under its header (date, "OFFERTA SPECIALE Nr.", the sell-out
// period, the outlet, the page number, ten column titles). A row carries the line's EAN, description,
// offer cost, margin and selling price, and the article master's unit, pack, last cost and VAT rate; a
// line whose article is not in the article master is not printed.
#include "platform/printer.h"
#include "promotions/promozione.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace promozioni {

struct DatiStampa {
    int32_t numero = 0;  // the promotion's number, in the title
    QDate dal;           // sell-out period (a date not set prints empty)
    QDate al;
    QString societa;     // written after "Societa:"
    QDate oggi;          // the header's date; today when invalid
};

// The blanks before an amount of the columns "Ult.Cos.", "Cos.off." and "Prezzo V.": by the length of
// its integer part, so figures move to the right of their box (12,50 gets 4, 1.234,50 gets 1).
int spaziImporto(double v);
// The amount as the print writes it: those blanks and "###,##0.00"; an amount without a value is empty.
QString testoImporto(const QVariant& v);

// testap2: the page header from the top of the page; the position ends at the bottom of the titles.
void testap2(printer::Printer& p, const DatiStampa& d);

// stampa2: prints the rows of the query and ends the document. A query without rows prints the header
// page alone. False with the reason when the rows cannot be read (nothing is printed then).
bool stampa2(printer::Printer& p, QSqlDatabase db, const Interrogazione& q, const DatiStampa& d,
             printer::EndResult* esito = nullptr, QString* errore = nullptr);

}  // namespace promozioni
