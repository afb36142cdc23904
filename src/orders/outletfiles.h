#pragma once
// Order files received from other outlets: "ord*" text files in the folder "\sorvel\" of the program's
// drive. Each holds one order: an "A" header record (date, customer, site) and "B" (EAN) or "C"
// (article code) lines of 49 columns. They are listed, deleted, or imported as a new order.
#include "platform/progress.h"
#include "import/report.h"
#include "orders/orderdocument.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace orders::outlet {

// unita_disco & "\sorvel\"
QString folder();
// Whether a file name is an outlet order file: it matches "ord*.*" and is none of the program's own
// files of that folder ("ordine.*": the transmission workbook, its PDF, a terminal's order file).
bool isOrderFile(const QString& name);
// The outlet order files of the folder (names only), sorted.
QStringList orderFiles();
// Deletes the named files of the folder that are outlet order files; returns how many went.
int deleteFiles(const QStringList& names);

// The first free order number of the year: the last number + 1, 1 for a year without orders.
int32_t firstFree(QSqlDatabase db, int32_t year);


struct Imported {
    OrderKey key;
    QDate date;
    int cliente = 0;
    int sede = 0;
    int lines = 0;
    int notFound = 0;
};

// Reads the whole file first: a file without lines, without a header record or with a second one, or
// with a date, code or quantity that is not one, is refused whole (the report says which line). Then,
// in one transaction, writes the header as a new order of the year (its first free number at that
// moment), state "I", and one line per non-header record, numbered 1, 2, 3 in file order; an article
// that is not found becomes a line of article 999999. The file is deleted once the order is kept (a
// failed deletion is a warning of the report).
imports::ImportReport importOrder(QSqlDatabase db, const QString& logicalPath, int32_t year, const QString& codlis,
                                  Imported* out, progress::Callback progress = {});

}  // namespace orders::outlet
