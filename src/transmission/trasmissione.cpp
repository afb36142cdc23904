/*
 * Collects every line of the open orders, writes them into the transmission workbook, mails the
 * workbook or the PDF print, marks the orders sent, and hands a file to the desktop mail client.
 * righeAperte feeds scrivoFoglio and ordiniDi, and the orders they return go to invioOrdine
 * through Invio. invioOrdine reads the account through leggoPosta, which overwrites the
 * program-wide M() mail variables and sets cod_cliente to 1. It sends to the main recipient first;
 * only after that succeeds does it call the caller's marca step, typically segnoInviati, and then
 * the extra recipients.
 */
#include "transmission/trasmissione.h"

#include "app/modulo1.h"
#include "common/pdf.h"
#include "orders/linequery.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/drive.h"
#include "platform/mail.h"
#include "platform/processes.h"
#include "platform/settings.h"
#include "platform/workbook.h"
#include "settings/outlet.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace trasmissione {

namespace {

// The own files of the transmission, by name.
bool fileProprio(const QString& nome) {
    // The match is on the bare name and ignores case, so "ORDINE.PDF" and "Ordine.csv" match.
    // "ordine.txt" and "ordine1.csv" do not match.
    return nome.compare(QLatin1String("ordine.csv"), Qt::CaseInsensitive) == 0
           || nome.compare(QLatin1String("ordine.pdf"), Qt::CaseInsensitive) == 0;
}

}  // namespace

// This is all or nothing: if either the header query or any order's line query fails, the result
// is an empty list with error set.
QList<Riga> righeAperte(QSqlDatabase db, QString* error) {
    QList<Riga> out;
    // No table here holds an order type per line, so every row's type is Null: sorted by it, the rows
    // keep the orders' own order. Each order's lines come through the order editor's line query.
    Recordset aperti = Recordset::query(db, QStringLiteral("SELECT Anno, Numero FROM testa WHERE fl3ts = ? ORDER BY Anno, Numero"),
                                        {QString::fromLatin1(orders::kStateOpen)});
    if (!aperti.isOpen()) {
        if (error)
            *error = aperti.lastError();
        return out;
    }
    // Orders come in Anno, Numero order, and each order's lines keep the order the line query
    // gives them.
    for (aperti.moveFirst(); !aperti.eof(); aperti.moveNext()) {
        const Ordine ordine{aperti.value(QStringLiteral("Anno")).toInt(), aperti.value(QStringLiteral("Numero")).toInt()};
        const orders::LineQuery q = orders::lineQuery(ordine, orders::LineView::Whole);
        Recordset rs = Recordset::query(db, q.sql(), q.params);
        if (!rs.isOpen()) {
            if (error)
                *error = rs.lastError();
            // Lines already gathered from earlier orders are dropped, so the caller never gets a
            // partial set.
            return {};
        }
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            Riga r;
            r.ordine = ordine;
            r.articoli = rs.value(QStringLiteral("Articoli"));
            r.descrizione = rs.value(QStringLiteral("Descrizione"));
            r.eanrig = rs.value(QStringLiteral("CodiceEan"));
            r.prezzo = rs.value(QStringLiteral("Prezzo_C"));
            r.iva = rs.value(QStringLiteral("Iva"));
            r.imballo = rs.value(QStringLiteral("Imb"));
            r.quantita = rs.value(QStringLiteral("Colli"));
            out.append(r);
        }
    }
    // Clearing the error on success lets the caller test it for emptiness.
    if (error)
        error->clear();
    return out;
}

// Null, empty and blank-led types are skipped. For example, types Null, " X", "O1" give "O"; if
// every line is skipped, the result is a single blank.
QString tipoDaRighe(const QList<Riga>& righe) {
    for (const Riga& r : righe) {
        if (r.tipart.isNull())
            continue;
        const QString t = r.tipart.toString();
        if (!t.isEmpty() && t.at(0) != QLatin1Char(' '))
            return t.left(1);
    }
    return QStringLiteral(" ");
}

QString percorsoFoglio() { return QStringLiteral("C:") + M().cartella_dati + QStringLiteral("ordine") + QStringLiteral(".CSV"); }

QString percorsoPdf() {
    QString cartella = pdf::cartellaProgramma();
    return pdf::CompletePath(cartella) + QStringLiteral("ORDINE.PDF");
}

// Only the file name is tested, so a file of another folder that matches the pattern is kept when
// its name is one of the two.
QStringList fileVecchi(const QString& pattern) {
    QStringList out;
    for (const QString& real : drive::list(pattern))
        if (fileProprio(QFileInfo(real).fileName()))
            out.append(real);
    return out;
}

// The linear contains() keeps first-appearance order: lines of orders A, A, B, A give [A, B].
QList<Ordine> ordiniDi(const QList<Riga>& righe) {
    QList<Ordine> out;
    for (const Riga& r : righe)
        if (!out.contains(r.ordine))
            out.append(r.ordine);
    return out;
}

namespace {

// Each order is written number first, then year: numero 7, anno 2026 gives "Nr. 7/2026".
QString elenco(const QList<Ordine>& ordini) {
    QStringList nomi;
    for (const Ordine& o : ordini)
        nomi << QStringLiteral("Nr. %1/%2").arg(o.numero).arg(o.anno);
    return nomi.join(QStringLiteral(", "));
}

}  // namespace

// The singular form is used only for exactly one order; an empty list gets the plural wording with
// nothing after it.
QString lineaContenuto(const QList<Ordine>& ordini) {
    return (ordini.size() == 1 ? QStringLiteral("Il file contiene l'ordine ") : QStringLiteral("Il file contiene gli ordini "))
           + elenco(ordini);
}

QString lineaInviati(const QList<Ordine>& ordini) {
    return (ordini.size() == 1 ? QStringLiteral("È stato inviato e segnato come trasmesso l'ordine ")
                               : QStringLiteral("Sono stati inviati e segnati come trasmessi gli ordini "))
           + elenco(ordini);
}

// Each order's total comes from orders::computeTotals, and the sum is passed through Currency
// before formatting.
QString totaleOrdini(QSqlDatabase db, const QList<Ordine>& ordini) {
    double totale = 0;
    for (const Ordine& o : ordini)
        totale += orders::computeTotals(db, o).totale;
    return conv::format(Currency::fromDouble(totale).toDouble(), QStringLiteral("###,###,##0.00"));
}

// Rows 1 to 3 are the title, the customer and the header, so lines start at row 4. Column 7
// (OFFERTA) is left empty. The totals go three rows below the last line: two lines fill rows 4 and
// 5, and the totals land on row 8. With no lines they land on row 6.
EsitoFoglio scrivoFoglio(const QString& logicalPath, const Intestazione& testa, const QList<Riga>& righe) {
    EsitoFoglio esito;
    std::unique_ptr<workbook::Workbook> book = workbook::Workbook::create();
    workbook::Sheet* s = book->sheet(QStringLiteral("Foglio1"));
    if (!s) {
        esito.errore = QStringLiteral("Il foglio Foglio1 non esiste");
        return esito;
    }
    s->setValue(1, 1, QStringLiteral("ORDINE NORMALE DEL  ") + testa.dataConsegna);
    // The customer code is padded to six digits, and the description is padded or cut to exactly
    // 35 characters.
    s->setValue(2, 1, QStringLiteral("CLIENTE : ") + conv::format(testa.codiceFat, QStringLiteral("000000")) + QLatin1Char(' ')
                          + testa.descCliente.leftJustified(35, QLatin1Char(' '), true) + QStringLiteral(" Agente: ")
                          + testa.distributore);
    const char* intestazioni[] = {"CODICE", "DESCRIZIONE", "EAN", "PREZZO", "IVA", "IMB", "OFFERTA", "QUANTITA"};
    for (int c = 0; c < 8; ++c)
        s->setValue(3, c + 1, QString::fromLatin1(intestazioni[c]));

    int riga = 3;
    for (const Riga& r : righe) {
        ++riga;
        s->setValue(riga, 8, r.quantita);
        s->setValue(riga, 2, r.descrizione);
        s->setValue(riga, 1, r.articoli);
        s->setValue(riga, 3, r.eanrig);
        s->setValue(riga, 4, r.prezzo);
        s->setValue(riga, 5, r.iva);
        s->setValue(riga, 6, r.imballo);
        // A Null or non-numeric quantity adds 0 to the package total.
        esito.colli += r.quantita.toDouble();
    }
    esito.ordini = ordiniDi(righe);
    esito.righe = int(righe.size());
    riga += 3;
    s->setValue(riga, 2, QStringLiteral("TOTALE IMPONIBILE ORDINE = €  ") + testa.totale + QStringLiteral(" TOTALE COLLI = ")
                             + conv::str(QVariant(esito.colli)));

    // The parent folder is made first so that saving into a new data folder does not fail. The
    // error text saveAs returns becomes the result's error.
    drive::makeParent(logicalPath);
    esito.errore = book->saveAs(drive::realPath(logicalPath), workbook::Workbook::Format::Xlsx);
    return esito;
}

// ---- Mail ----

Posta leggoPosta(QSqlDatabase db) {
    auto& m = M();
    // This changes the program-wide customer code as a side effect of reading the mail account.
    m.cod_cliente = 1;
    Posta p;
    QString passwordRiga;
    Recordset rs = Recordset::query(db, QStringLiteral("SELECT * FROM clienti WHERE codcliente = ?"), {m.cod_cliente});
    if (rs.isOpen() && !rs.isEmpty()) {
        rs.moveFirst();
        // Every field goes through conv::str, so a Null column reads as empty and leaves its M()
        // variable as an earlier read set it.
        auto campo = [&rs](const char* nome) { return conv::str(rs.value(QString::fromLatin1(nome))); };
        if (!campo("dsccliente").isEmpty())
            m.desc_cliente = campo("dsccliente");
        if (!campo("postad").isEmpty())
            m.posta_dest = campo("postad");
        // The extra recipients are read fresh on each call, trimmed, and are empty when the outlet
        // row is missing.
        p.extra1 = campo("telefono1").trimmed();
        p.extra2 = campo("telefono2").trimmed();
        if (!campo("postam").isEmpty())
            m.posta_mitt = campo("postam");
        if (!campo("server").isEmpty())
            m.posta_server = campo("server");
        passwordRiga = campo("passm");
    }
    // The password lives in sorvel.ini. An outlet row the settings window has not saved since still
    // holds it in the database: it is used, so the orders go out until that save moves it.
    QString password = outlet::mailPassword();
    // The sorvel.ini password wins; the database's passm is used only when the ini holds none.
    if (password.isEmpty())
        password = passwordRiga;
    if (!password.isEmpty())
        m.posta_passw = password;
    p.server = m.posta_server.trimmed();
    p.porta = settings::value(QStringLiteral("posta/port"), 25).toInt();
    // A zero, negative or unreadable port setting falls back to 25.
    if (p.porta <= 0)
        p.porta = 25;
    p.mittente = m.posta_mitt.trimmed();
    p.password = m.posta_passw;
    p.destinatario = m.posta_dest.trimmed();
    p.descCliente = outlet::blanksForNuls(m.desc_cliente.str());
    return p;
}

QString indirizzoOrtofrutta() { return settings::value(QStringLiteral("posta/ortofrutta")).toString().trimmed(); }

QString oggetto(int32_t numero, const QString& descCliente) {
    return QStringLiteral("Ordine nr. ") + QString::number(numero) + QStringLiteral("  ") + descCliente;
}

QString corpo(const QString& descCliente, const QDateTime& quando) {
    return QStringLiteral("Questo ordine è stato inviato dal cliente ") + descCliente + QStringLiteral(" In data ")
           + conv::formatDate(quando.date()) + QStringLiteral("  alle ore ") + quando.time().toString(QStringLiteral("HH:mm:ss"));
}

// The error text is cleared on success, so a reused string carries no stale reason.
int spedisco(const Posta& p, const QString& destinatario, const QString& oggettoMail, const QString& corpoMail,
             const QString& allegato, QString* errore) {
    mail::MailSender m;
    m.setHost(p.server);
    m.setPort(p.porta);
    m.setUser(p.mittente);
    m.setPassword(p.password);
    const int esito = m.send(p.mittente, {destinatario}, oggettoMail, corpoMail, allegato);
    if (errore)
        *errore = esito == 0 ? QString() : m.lastErrorText();
    return esito;
}

bool invioOrdine(QSqlDatabase db, const Invio& invio, const Log& log, const std::function<bool(QString*)>& marca) {
    Posta p = leggoPosta(db);
    // Redirection needs both an ortofrutta order and a non-empty [posta] ortofrutta setting;
    // otherwise the outlet's recipient stays.
    if (invio.ortofrutta) {
        const QString privato = indirizzoOrtofrutta();
        if (!privato.isEmpty())
            p.destinatario = privato;
    }
    const QString ogg = oggetto(invio.numero, p.descCliente);
    const QString testoMail = corpo(p.descCliente, QDateTime::currentDateTime());

    QString errore;
    // Returning here skips marca and the extra recipients, so an order the main recipient did not
    // accept is never marked sent.
    if (spedisco(p, p.destinatario, ogg, testoMail, invio.allegato, &errore) != 0) {
        log(errore);
        log(QStringLiteral("ATTENZIONE.... L'ORDINE NON E' STATO INVIATO "));
        return false;
    }
    // A marking failure is only logged; the function still returns true because the mail itself
    // went out.
    if (marca) {
        QString motivo;
        if (!marca(&motivo))
            log(QStringLiteral("ATTENZIONE.... L'ordine è stato inviato ma non è stato possibile segnarlo come inviato: ")
                + motivo);
        else if (!invio.ordini.isEmpty())
            log(lineaInviati(invio.ordini));
    }
    // Failures at the extra addresses are logged and do not change the result.
    if (!p.extra1.isEmpty()) {
        if (spedisco(p, p.extra1, ogg, testoMail, invio.allegato, &errore) == 0) {
            log(QStringLiteral("L'ordine  è  stato inviato al seguente indirizzo ") + p.extra1);
        } else {
            log(errore);
            log(QStringLiteral("ATTENZIONE.... L'ORDINE NON E' STATO INVIATO"));
        }
    }
    if (!p.extra2.isEmpty()) {
        if (spedisco(p, p.extra2, ogg, testoMail, invio.allegato, &errore) == 0) {
            log(QStringLiteral("L'ORDINE  E  STATO INVIATO AL SEGUENTE INDIRIZZO ") + p.extra2);
        } else {
            log(errore);
            log(QStringLiteral("ATTENZIONE.... L'ORDINE NON E' STATO INVIATO "));
        }
    }
    // The main recipient's line is logged last, after the extra recipients' lines.
    log(QStringLiteral("L'ORDINE  E  STATO INVIATO AL SEGUENTE INDIRIZZO ") + p.destinatario);
    return true;
}

bool segnoInviati(QSqlDatabase db, const QList<Ordine>& ordini, bool righe, QString* errore) {
    // All markings run inside one transaction. An early return leaves it uncommitted, so no order
    // of the mail is marked unless all are.
    database::Transaction tx(db);
    for (const Ordine& o : ordini) {
        // An order deleted since the file was built has nothing left to mark; it must not keep the
        // others that went in the same mail open, or they would be sent again.
        if (!orders::headerExists(db, o))
            continue;
        // With righe, orders::markSent also flags the lines; without it, only the header state
        // becomes "T".
        const bool ok = righe ? orders::markSent(db, o, errore)
                              : orders::setState(db, o, QString::fromLatin1(orders::kStateSent), errore);
        if (!ok)
            return false;
    }
    QString motivo;
    if (!tx.commit(&motivo)) {
        if (errore)
            *errore = QStringLiteral("salvataggio non riuscito: %1").arg(motivo);
        return false;
    }
    return true;
}

// ---- Mail client ----

QString comandoClient() {
    const QString c = settings::value(QStringLiteral("posta/client")).toString().trimmed();
    return c.isEmpty() ? QStringLiteral("xdg-email --attach") : c;
}

QString messaggioClient(const QString& perche) {
    return QStringLiteral("ATTENZIONE.... Il programma di posta non si è aperto, l'ordine non è stato consegnato: ") + perche;
}

Consegna consegnoAlClient(const QString& logicalFile) {
    Consegna esito;
    const QString comando = comandoClient();
    // The first word of the command is the program and the rest are its arguments. The file goes
    // last, as one argument, with no shell involved.
    QStringList parti = QProcess::splitCommand(comando);
    const QString programma = parti.isEmpty() ? QString() : parti.takeFirst();
    const QString trovato = processes::resolveProgram(programma);
    if (trovato.isEmpty()) {
        esito.messaggio = QStringLiteral("Il file ") + programma + QStringLiteral(" non esiste !!!");
        return esito;
    }
    const QString real = drive::realPath(logicalFile);
    // The program is checked before the file, so a missing client is reported even when the file
    // is missing too.
    if (logicalFile.isEmpty() || !QFileInfo(real).isFile()) {
        esito.messaggio = QStringLiteral("Il file ") + comando + QLatin1Char(' ') + logicalFile + QStringLiteral(" non esiste !!!");
        return esito;
    }
    const QString file = QFileInfo(real).absoluteFilePath();
    parti.append(file);
    // A launcher such as xdg-email starts and may then take seconds to find no mail client to hand the
    // file to: the window goes on at once, and a hand-over that fails, however late, is told then. The
    // shop reads one sentence; what the launcher wrote (often dozens of lines of the desktop's own
    // English) is for the log.
    const QString nome = QFileInfo(trovato).fileName();
    const QString frase = messaggioClient(QStringLiteral("il programma %1 non è riuscito ad avviarlo").arg(nome));
    // The callback captures the file and the message by value because it may run after this
    // function has returned.
    const processes::Started s = processes::startHandOver(programma, parti, [file, frase](const QString& perche) {
        qWarning().noquote() << QStringLiteral("Programma di posta non aperto per %1: %2").arg(file, perche);
        processes::reportLate(frase);
    });
    // ok only means the launcher started; a hand-over that fails later arrives through the
    // callback, not here.
    esito.ok = s.ok;
    if (!s.ok)
        esito.messaggio = messaggioClient(s.error);
    return esito;
}

bool aspettoFile(const QString& logicalFile, int secondi, const std::function<bool()>& ancoraInArrivo) {
    QElapsedTimer t;  // a steady clock: a change of the wall clock neither shortens nor stretches the wait
    t.start();
    for (;;) {
        // The file is checked before the deadline, so a file already present returns true even
        // with zero seconds.
        if (!logicalFile.isEmpty() && QFileInfo(drive::realPath(logicalFile)).isFile())
            return true;
        if (t.elapsed() >= qint64(secondi) * 1000 || (ancoraInArrivo && !ancoraInArrivo()))
            return false;
        // User input is excluded so that clicks do not run form actions during the wait, while
        // paint events still run. Pending events are handled, then a 50 ms sleep follows before
        // the next check.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(50);
    }
}

}  // namespace trasmissione
