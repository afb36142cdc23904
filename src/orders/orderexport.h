#pragma once
// The order export workbook: the lines of an order written into sheet "Foglio1" of a copy of the
// template "origine.xlsx" of the data folder, saved as "<outlet code, 6 digits>ordexc.xlsx" beside it,
// and uploaded to the distribution server, where the workbook order import of another installation
// with the same outlet code fetches it.
#include "orders/orderdocument.h"

#include <QString>

namespace ftp {
class FtpClient;
}

namespace orders {

// Logical paths in the data folder, always on drive C.
QString exportTemplatePath();   // "C:" + cartella_dati + "origine.xlsx"
QString exportWorkbookPath();   // "C:" + cartella_dati + codice_fat as 6 digits + "ordexc.xlsx"
// The file's own name, which is also its name on the server.
QString exportFileName();

// Installs the program's own template when the data folder has none. Empty on success, else the text.
QString ensureExportTemplate();

// Writes the whole order, in line-number order, into a fresh copy of the template and saves it under
// exportWorkbookPath(). Row 1 on, one row per line, columns A-H: articoli, eanrig, descrizione, unitam,
// imballo, prezzo, quantita, iva, as stored. Empty on success, else the Italian error text (the
// previous export is replaced only by a complete new one).
QString writeExportWorkbook(QSqlDatabase db, const OrderKey& key, int* rows = nullptr);

}  // namespace orders
