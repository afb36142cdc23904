#pragma once
// Every file the program reads becomes rows through this one machinery.
//
//  1. A layout is data: each field's name, 1-based start column, length and kind. RecordReader reads
//     the file (Windows-1252; CR LF, LF or CR; a closing Ctrl-Z; blank lines skipped and counted) and
//     gives each line as a Record with its line number. Record::check() names the first field that is
//     not what its kind says; the getters give each value with the same verdict.
//     A workbook sheet is read the same way by a SheetReader (import/sheets.h): a row is a Record, a
//     field the cell of its column; separated text (quoted fields too) by a layout separatedBy(';').
//  2. Parse first: read and check every input file into the import's own rows before anything in the
//     database is touched. Bad lines go to the ImportReport (file, line, field, reason in Italian).
//  3. Then apply: an ImportRun opens one transaction; every look-up (ArticleLookup) and write goes
//     through the same connection inside it; progress and stop go through its ticker. commit() keeps
//     the change and only then deletes the files asked for (a failed deletion becomes a warning);
//     leaving without commit() — an error, a stop from the user — rolls everything back.
//  4. The window turns the report into the message or status its rules give, never a plain success
//     when lines were skipped (ImportReport::status()), and shows progress with forms::progressOn.
//
// Example: a price-list line.
//
//     const imports::Layout layout = imports::Layout{
//         {.name = "codice", .start = 1, .length = 9, .kind = imports::Kind::Whole},
//         {.name = "descrizione", .start = 10, .length = 30},
//         {.name = "prezzo", .start = 47, .length = 7, .kind = imports::Kind::Decimal, .decimals = 4},
//         {.name = "ean", .start = 54, .length = 13},
//     }.width(256);
//
//     imports::ImportReport report;
//     imports::RecordReader reader(layout, &report);
//     if (!reader.open(path)) return report;                 // report.error names the file
//     const auto code = layout.col("codice"), price = layout.col("prezzo");
//     QList<Row> rows;
//     imports::Record r;
//     while (reader.nextValid(r))                            // bad lines are in the report
//         rows.append({r.whole(code).value, r.decimal(price).value, r.text("ean")});
//
//     imports::ImportRun run(db, report, progress);
//     if (!run.begin()) return report;
//     run.setTotal(rows.size());
//     for (const Row& row : rows) {
//         if (!run.exec(sql, {row.code, row.price.toDouble()}) || !run.step()) return report;
//         ++report.rowsWritten;
//     }
//     run.deleteAfterCommit(path);
//     run.commit();
//     return report;
#include "import/articles.h"
#include "import/codes.h"
#include "platform/progress.h"
#include "import/records.h"
#include "import/report.h"
#include "import/run.h"
#include "import/sheets.h"
