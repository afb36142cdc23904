#pragma once
// Sending an order to the distribution centre: the order transmission workbook built from every open
// order, the order mail with the workbook (or the PDF print) attached, the marks of what was sent, and
// the hand-over to the desktop mail client. The windows trxord and trxord2 drive these and show their
// results; nothing here shows a window.
#include "orders/orderdocument.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>

namespace trasmissione {

// Writes one line of a window's log.
using Log = std::function<void(const QString&)>;

// An order by its key.
using Ordine = orders::OrderKey;

// One line of an open order as the workbook carries it; values as stored (Null stays Null).
struct Riga {
    Ordine ordine;
    QVariant articoli, descrizione, eanrig, prezzo, iva, imballo, quantita;
    QVariant tipart;  // the type the join supplies; no table here holds one, so it is always Null
};

// Every line of every order in state "I", in the workbook's order. error is set when the database
// could not be read.
QList<Riga> righeAperte(QSqlDatabase db, QString* error = nullptr);

// The order type the workbook build leaves in tipo_ord: the first character of the first type that
// does not begin with a blank, or a blank.
QString tipoDaRighe(const QList<Riga>& righe);

// "C:" + data folder + "ordine" + ".CSV": the workbook, always on drive C.
QString percorsoFoglio();
// The PDF order print: "ORDINE.PDF" in the program's folder, where the prints write it and the two
// forms wait for it and send it.
QString percorsoPdf();

// The sweep of old order files: the files matching the pattern that are the transmission's own (the
// workbook and the PDF print). Files of others that share the prefix (a terminal's pending "ordine.txt",
// other outlets' order files) are never among them.
QStringList fileVecchi(const QString& pattern);

// What the workbook's first rows carry.
struct Intestazione {
    QString dataConsegna;  // the delivery date as typed
    int32_t codiceFat = 0;
    QString descCliente;   // padded to 35
    QString distributore;
    QString totale;        // the total of the orders carried, for the totals row
};

struct EsitoFoglio {
    QString errore;          // empty when the file was written
    QList<Ordine> ordini;    // the orders the workbook carries, in order of first appearance
    int righe = 0;
    double colli = 0;        // the packages of every line carried
};

// The orders the lines belong to, in order of first appearance.
QList<Ordine> ordiniDi(const QList<Riga>& righe);

// The log lines that name the orders a file carries, and the orders a mail marked sent:
// "Il file contiene gli ordini Nr. 3/2026, Nr. 7/2026" (or "l'ordine Nr. 7/2026" for one).
QString lineaContenuto(const QList<Ordine>& ordini);
QString lineaInviati(const QList<Ordine>& ordini);

// The total of the orders carried, each totalled as the order editor totals it (taxable amount plus
// VAT), formatted "###,###,##0.00".
QString totaleOrdini(QSqlDatabase db, const QList<Ordine>& ordini);

// Writes the workbook afresh (sheet "Foglio1": title, customer row, header, one row per line, totals)
// in the spreadsheet's own format whatever the ".CSV" name says; the old file is replaced only when the
// new one is whole.
EsitoFoglio scrivoFoglio(const QString& logicalPath, const Intestazione& testa, const QList<Riga>& righe);

// ---- The order mail ----

// The mail account and recipients, from the outlet record and sorvel.ini.
struct Posta {
    QString server;
    int porta = 25;
    QString mittente;
    QString password;
    QString destinatario;
    QString extra1, extra2;
    QString descCliente;  // 35 characters
};

// Reads the outlet row (codcliente 1) into the program-wide mail variables as the order mail does: a
// field that is empty or Null leaves its variable as it was; the extra recipients start empty. The
// password comes from sorvel.ini ([posta] password), else from a row that still holds it (passm); the
// port from [posta] port (25).
Posta leggoPosta(QSqlDatabase db);

// The address type "O" (ortofrutta) orders go to in place of the outlet's recipient ([posta]
// ortofrutta); empty when they are not redirected.
QString indirizzoOrtofrutta();

QString oggetto(int32_t numero, const QString& descCliente);
QString corpo(const QString& descCliente, const QDateTime& quando);

// One order mail to one recipient. 0 when the server accepted it, else non-zero with the reason.
int spedisco(const Posta& p, const QString& destinatario, const QString& oggettoMail, const QString& corpoMail,
             const QString& allegato, QString* errore);

struct Invio {
    QString allegato;        // logical path of the file to attach
    int32_t numero = 0;      // the order named in the subject
    bool ortofrutta = false; // tipo_ord is "O": the main recipient may be redirected
    QList<Ordine> ordini;    // every order the file carries, named in the log once they are marked sent
};

// The whole order mail with its log lines: the main recipient first; only when it accepted the mail
// does marca() run (the orders it marked are named, a marking that fails is logged) and the extra
// recipients get the mail. Returns true when the main recipient accepted the mail.
bool invioOrdine(QSqlDatabase db, const Invio& invio, const Log& log, const std::function<bool(QString*)>& marca);

// Marks the orders sent, all or none: state "T" on their headers and, with righe, bflag3 on their
// lines. An order whose header is gone is passed over.
bool segnoInviati(QSqlDatabase db, const QList<Ordine>& ordini, bool righe, QString* errore = nullptr);

// ---- The desktop mail client ----

// The command of the desktop mail client ([posta] client, "xdg-email --attach" unless set); the file is
// given as one more argument.
QString comandoClient();

struct Consegna {
    bool ok = false;
    QString messaggio;  // the log line when not ok
};

// Starts the desktop mail client with the file attached, never through a shell, without waiting for it
// (processes::startHandOver): ok when it started; a client missing, or a file missing, is not ok at once.
// A launcher that gives up later (no mail client behind xdg-email) is told then, through
// processes::reportLate, as messaggioClient() naming the launcher; what the launcher wrote goes to the
// log.
Consegna consegnoAlClient(const QString& logicalFile);
// The message of a hand-over that did not happen, with its reason.
QString messaggioClient(const QString& perche);

// Waits for a file to appear, at most the given seconds on a steady clock, keeping the windows painted;
// stops early when ancoraInArrivo() says nothing more is coming. True when the file is there.
bool aspettoFile(const QString& logicalFile, int secondi, const std::function<bool()>& ancoraInArrivo = {});

}  // namespace trasmissione
