#pragma once
// The supplier price-list import: a supplier's workbook replaces the article master. The rows of its
// sheet "foglio1" are read by the columns of the import profile (spreadsheets/profilo.h); every row that
// yields an EAN code becomes an article (articolo) with that EAN (codean), and the group texts become the
// article groups (gruppi) in the order they first appear.
//
// The workbook and its sheet are opened and every row read and checked before anything is emptied, and
// nothing is emptied unless some row gives an article; the three tables are then emptied and rebuilt in
// one transaction, so a workbook that cannot be read or gives no article, or a failure half-way, leaves
// the article master as it was. The import report is its one outcome: the rows read, the articles
// written, the rows rejected (sheet, row, column and reason).
#include "import/report.h"
#include "platform/progress.h"
#include "spreadsheets/profilo.h"

#include <QSqlDatabase>
#include <QString>
#include <array>
#include <optional>

namespace fogli {

// The folder the supplier workbooks are picked from, and the pattern of its list.
QString cartellaListini();         // "C:\sorvel\"
QString schemaListini();           // "C:\sorvel\*.xls*"
QString foglioListino();           // "foglio1"

struct ImpostazioniListino {
    QString file;                    // logical path of the workbook
    int primaRiga = 1;               // sheet rows, both included
    int ultimaRiga = 4000;
    // The 0-based column of each field read (Ean .. Gruppo); nullopt: the field is off.
    std::array<std::optional<int>, kCampiLetti> colonne;
    int decimali = 0;                // 1 to 5: the price cell holds the price times 10^decimali
};

struct EsitoListino {
    imports::ImportReport report;
    int articoli = 0;      // articolo rows added
    int ean = 0;           // codean rows added
    int gruppi = 0;        // gruppi rows added
    int righe = 0;         // the row counter: rows of the range up to the last one read
    // What each of the form's value boxes last showed (c1w .. C8W, by field); nullopt: never set.
    std::array<std::optional<QString>, kCampiLetti> caselle;
};

// The EAN is the text after an apostrophe ('8001234567890), which the cell's text holds or, typed so in a
// spreadsheet program, the cell's format marks (the program keeps the apostrophe out of the text): a text
// with neither, or a number, refuses its row ("manca l'apostrofo").
//
// Reads the workbook and replaces articolo, codean and gruppi with what its rows give, each cell read as
// spreadsheets/celle.h says: a price, pack or VAT is a figure or the figure a word begins with ("7,5 EUR"
// is 7.5), a cell of blanks alone is empty. A row whose number cells do not fit their fields is refused and
// named: a pack or code "1e9999", a price, pack or VAT that is a word ("sei", "x6", TRUE, "#DIV/0!") or a
// date, a code that is no whole number above 0 ("abc", "12 pz", 0, 1.5), a VAT that is not 0 to 99 once
// rounded.
// When no row gives an article, nothing is replaced: the report fails with the reason (an input error).
// progress hears the rows read (of the range) and, before the tables are written, a status text.
EsitoListino importoListino(QSqlDatabase db, const ImpostazioniListino& imp, const progress::Callback& progresso = {});

}  // namespace fogli
