#pragma once
// Orders from workbooks: the outlet's order export workbook fetched back from the distribution server,
// and two imports that turn a workbook into a purchase order of the year, a new one or more lines on the
// last open one:
//  - the order workbook (the export workbook's layout): sheet "foglio1", article code in column A, EAN
//    code in column B, unit in column D, quantity in that unit in column G. A unit cell that names one of
//    the program's units ("CT", "PZ", "BS", "FR", "PD", in small letters too) orders in it, any other
//    text or none in packages ("CT"), so that the program's own export comes back as the lines it went;
//  - the wholesaler's list with quantities ("Listino L3"): sheet "RUSL", article code (9 characters) or
//    EAN code in column B, a unit text in column G ("pz" in it orders pieces), quantity in column N.
// The rows are read once, in order, and merged into the order's lines as they come (rows of one article
// in one line of each unit; the wholesaler's pieces and packages meet by the pack), so that what an
// import holds is the order's lines, not the file's rows; a line is priced as the order document prices
// its unit ("PZ" per piece, any other per package). The order is written through the order document in
// one transaction, kept only when the whole file was read: a file that fails, or gives no article, leaves
// every order as it was.
#include "common/ftp_exchange.h"
#include "import/report.h"
#include "orders/orderdocument.h"
#include "platform/progress.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace ftp {
class FtpClient;
}
namespace printer {
class Printer;
}

namespace fogli {

// The folder of the order workbooks ("C:" + cartella_dati) and the pattern of its list.
QString cartellaOrdini();
QString schemaOrdini();

// The order export workbook fetched into the data folder ("<outlet code, 6 digits>ordexc.xlsx"). The
// file is written under a temporary name and replaces the old copy only when whole; no other workbook is
// touched. The status texts go to status as each step starts.
ftpx::Outcome scaricoOrdine(ftp::FtpClient& ftp, const ftpx::StatusFn& status);
// Where the download puts it (logical path).
QString ordineScaricato();

enum class Tracciato {
    Ordine,     // the order workbook
    ListinoL3,  // the wholesaler's list with quantities
};

struct RichiestaOrdine {
    Tracciato tracciato = Tracciato::Ordine;
    QString file;            // logical path of the workbook
    int primaRiga = 1;       // sheet rows, both included
    int ultimaRiga = 4000;
    bool aggiunge = false;   // "Aggiunge a ultimo": more lines on the year's last open order
    int32_t anno = 0;        // 0: the current year
};

struct EsitoOrdine {
    imports::ImportReport report;  // rows read, lines written, rows left out with the reason
    orders::OrderKey ordine;       // the order written to
    bool nuovo = false;            // its header was written by this import
    int ultimaRiga = 0;            // the order's last line number afterwards
    int righe = 0;                 // the row counter: rows of the range up to the last one read
    QString ultimaDescrizione;     // the description of the last article found
    QStringList eanMancanti;       // EAN codes missing from codean, in row order
    int righeNuove = 0;
    int righeAggiornate = 0;
};

// The sheet each layout reads.
QString foglioDi(Tracciato t);

// Reads the rows and writes the order, each cell read as spreadsheets/celle.h says. With "aggiunge" the
// lines go to the open order ("I") of the year with the highest number; when the year has none, a new order
// is made. A row whose quantity cell is empty (or blanks alone), or 0, is passed over; a quantity is a figure
// or the figure a word begins with ("12 pz"). A row whose quantity is no figure ("dodici", "x12", "-", TRUE,
// "#DIV/0!", a date), whose quantity or code does not fit its field ("1e9999"), whose EAN is not in codean,
// or whose article is not in articolo, is left out and reported (the missing EANs also in eanMancanti);
// nothing is ever ordered as article 0. When no row orders an article, no order is made or changed: the
// report fails with the reason (an input error).
EsitoOrdine importoOrdine(QSqlDatabase db, const RichiestaOrdine& richiesta, const progress::Callback& progresso = {});

// Prints "Codice non presente :" and the EAN code, one line each, on the printer (the document is left
// open). Returns how many lines were printed.
int stampoMancanti(printer::Printer& p, const QStringList& ean);

}  // namespace fogli
