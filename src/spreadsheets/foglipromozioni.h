#pragma once
// The promotion sheet print of the workbook order windows: the co-operative's promotions workbook (sheet
// "promozione") printed as a boxed table. Each row is either a section row, whose column A holds one of
// the section keywords, printed as a heading box, or an article row, printed as ten boxed cells (code,
// description, pieces, VAT, weight, the two transfer prices, discount, EAN, and a barcode made of "2", the
// article code in six digits and the EAN-8 check digit). A page that fills up goes on on a new page under
// the column titles.
#include "import/report.h"
#include "platform/printer.h"
#include "platform/progress.h"

#include <QString>

namespace fogli {

// The folder of the promotion workbooks, and the pattern of its list.
QString cartellaPromozioni();  // "C:\vosk\promozioni\"
QString schemaPromozioni();
QString foglioPromozioni();    // "promozione"

// The co-operative's regional title, a section keyword ("VOSK" and the region): sorvel.ini
// [promozioni] titolo; empty (no such sections) when not set.
QString titoloRegionale();

// What the keyword scan makes of column A.
enum class Sezione { Articolo, Regionale, Taglio, Volantino, Rifatturazione };
// The section of a text: at the first position where a keyword starts, the first keyword in the order
// regional title, "Taglio", "taglio", "Volantino", "volantino", "Rifatturazione" (letter case counts).
Sezione sezioneDi(const QString& testo, const QString& titoloRegionale);

struct EsitoStampa {
    imports::ImportReport report;  // rows read; rows printed as articles in rowsWritten; rows refused
    printer::EndResult fine;       // the document's end
    QString c1w;                   // what the window's boxes show afterwards: the last article code
    QString c3w;                   // and description
};

// Prints rows first..last of the workbook's sheet "promozione" and ends the document. The page counter
// num_pagina starts from 0 for each print.
EsitoStampa stampoFoglioPromozioni(printer::Printer& p, const QString& file, int prima, int ultima,
                                   const progress::Callback& progresso = {});

}  // namespace fogli
