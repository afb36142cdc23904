/*
 * Runs the window-free start-up steps and leaves their results in the program-wide variables of
 * M(). leggoPuntatore yields the data folder, which together with unita_disco feeds
 * costruiscoPercorsi. preparoDatabase and leggoCliente then work on percorso_dati, and leggoSede
 * uses the cod_cliente and cod_sede that leggoCliente fixes, so they belong in that order.
 * Failures come back as Italian message texts instead of dialogs, and conditions the start
 * survives go to a separate warning list.
 */
#include "app/startup.h"

#include "app/modulo1.h"
#include "db/schema.h"
#include "db/upgrade.h"
#include "platform/printer.h"
#include "platform/codec.h"
#include "platform/convert.h"
#include "platform/database.h"
#include "platform/drive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace startup {

namespace {
// Returned whenever the pointer file cannot be made or read, so a failure still yields a usable
// folder.
const QString kCartellaDefault = QStringLiteral("\\sorvel\\");

// The old runtime's conversion of a stored value to a 16-bit integer: numbers are rounded half to even,
// text goes through its numeric value. Out-of-range values are clamped rather than ending the program.
int16_t intero16(const QVariant& v) {
    // The variant's type picks the path: numeric values convert through their double, anything
    // else, text or Null, through conv::val of its text.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return conv::toInt16(v.toDouble());
    default:
        return conv::toInt16(conv::val(v.toString()));
    }
}
}  // namespace

QString cartellaDaRighe(const QStringList& righe) {
    QString cartella = kCartellaDefault;
    // Each line replaces the result, so only the last counts: lines dati and " negozio " give
    // \negozio\, while a trailing empty line or an empty list gives the default.
    for (const QString& riga : righe) {
        if (riga.isEmpty())
            cartella = kCartellaDefault;
        else
            cartella = QLatin1Char('\\') + riga.trimmed() + QLatin1Char('\\');
    }
    return cartella;
}

QString leggoPuntatore(const QString& unita, QString* error) {
    const QString logico = unita + QStringLiteral("\\windows\\sorvel.txt");
    const QString reale = drive::realPath(logico);
    // Messages name the file as the user knows it, never the folder behind the drive letter.
    if (!QFileInfo::exists(reale)) {
        QString motivo;
        // A missing file is made by creating its folder and then writing the single line sorvel,
        // which cartellaDaRighe below turns into \sorvel\; a non-empty return from writeLines
        // counts as failure.
        if (!QDir().mkpath(QFileInfo(reale).absolutePath()))
            motivo = QStringLiteral("la cartella %1 non può essere creata").arg(unita + QStringLiteral("\\windows"));
        else if (!codec::writeLines(reale, {QStringLiteral("sorvel")}).isEmpty())
            motivo = QStringLiteral("scrittura non riuscita");
        if (!motivo.isEmpty()) {
            if (error)
                *error = QStringLiteral("ATTENZIONE !!! Impossibile creare il file %1: %2.").arg(logico, motivo);
            return kCartellaDefault;
        }
    }
    const auto righe = codec::readLines(reale);
    // An empty optional means the file exists but could not be read.
    if (!righe) {
        if (error)
            *error = QStringLiteral("ATTENZIONE !!! Impossibile leggere il file %1.").arg(logico);
        return kCartellaDefault;
    }
    return cartellaDaRighe(*righe);
}

void costruiscoPercorsi() {
    auto& m = M();
    const QString& d = m.unita_disco;
    const QString& c = m.cartella_dati;
    m.percorso_dati = d + c + QStringLiteral("dati.db");
    m.percorso_dao = d + c + QStringLiteral("dati.db");
    m.percorso_esterno = d + QStringLiteral("\\programmi\\calve\\dati.mdb");
    m.prefisso_lis = d + c + QStringLiteral("lis");
    m.file_eacq = d + c + QStringLiteral("eacq.dat");
    // From here on the drive is fixed to c: whatever unita_disco holds; only the folder follows
    // cartella_dati.
    m.file_datiazi = QStringLiteral("c:") + c + QStringLiteral("datiazi.txt");
    m.file_varart = QStringLiteral("c:\\Telxon\\dati\\varart.txt");
    m.bat_tcom = QStringLiteral("C:\\Telxon\\dati\\tcom.bat");
    m.exe_rsfter = QStringLiteral("C:\\programmi\\RSFTer~1\\RSFTer~1.exe");
    m.bat_aggt = QStringLiteral("C:") + c + QStringLiteral("aggt.bat");
    m.bat_aggo = QStringLiteral("C:") + c + QStringLiteral("aggo.bat");
    m.percorso_datinv = QStringLiteral("C:") + c + QStringLiteral("datinv.db");
    printer::setPrintsFolder(printer::printsFolderOf(d.isEmpty() ? QString() : d + c));
}

bool soloLettura(const QString& percorso) {
    const QString reale = drive::realPath(percorso);
    // The engine writes its journal beside the file, so the folder must take new files as well.
    const QByteArray file = QFile::encodeName(reale);
    const QByteArray cartella = QFile::encodeName(QFileInfo(reale).absolutePath());
    // A missing file also fails this check, so it counts as read-only without an open; only when
    // both checks pass is the connection asked.
    if (::access(file.constData(), W_OK) != 0 || ::access(cartella.constData(), W_OK) != 0)
        return true;
    QSqlDatabase db = database::open(percorso);
    return database::isReadOnly(db);
}

QString preparoDatabase(QStringList* avvisi) {
    const auto& m = M();
    const QString reale = drive::realPath(m.percorso_dati);
    const QString cartella = QFileInfo(reale).absolutePath();
    if (!QDir().mkpath(cartella))
        return QStringLiteral("ATTENZIONE !!! Impossibile creare la cartella dei dati %1").arg(m.unita_disco + m.cartella_dati);
    QString err;
    QSqlDatabase db = db::openOrCreate(m.percorso_dati, &err);
    if (!db.isOpen())
        return QStringLiteral("ATTENZIONE !!! ") + err;
    // Checked before the upgrade, yet the upgrade still runs: a failed upgrade ends the start,
    // while a locked file only adds a warning once the upgrade has gone through.
    const bool bloccato = soloLettura(m.percorso_dati);
    const db::UpgradeResult esito = db::inserisco_nuovi_campi(m.percorso_dati);
    if (!esito.ok)
        return QStringLiteral("ATTENZIONE !!! Aggiornamento del database %1 non riuscito.\n%2").arg(m.percorso_dati, esito.error);
    if (bloccato && avvisi)
        *avvisi << QStringLiteral("ATTENZIONE !!! Il database %1 è in sola lettura: nessuna modifica potrà essere salvata.")
                       .arg(m.percorso_dati);

    // The inventory counts live in a file of their own; without it only the inventory windows fail,
    // so the start goes on with a warning.
    const QString inventario = drive::realPath(m.percorso_datinv);
    QString errInv;
    if (!QDir().mkpath(QFileInfo(inventario).absolutePath()))
        errInv = QStringLiteral("Impossibile creare la cartella del database %1").arg(m.percorso_datinv);
    else if (!db::openOrCreate(m.percorso_datinv, db::File::Inventario, &errInv).isOpen() && errInv.isEmpty())
        errInv = QStringLiteral("Impossibile aprire il database %1").arg(m.percorso_datinv);
    if (!errInv.isEmpty() && avvisi)
        *avvisi << QStringLiteral("ATTENZIONE !!! ") + errInv;
    // Empty means the start may go on, with or without warnings.
    return {};
}

// Applies the current clienti row to the settings variables.
static void applicoCliente(const Recordset& r) {
    auto& m = M();
    auto campo = [&r](const char* nome) { return r.value(QString::fromLatin1(nome)); };
    auto testo = [&](const char* nome) { return conv::str(campo(nome)); };
    auto nullo = [&](const char* nome) { return campo(nome).isNull(); };

    m.cod_listino = testo("listino").left(2);
    const QString riferi = testo("riferi");
    m.riferi_modello = riferi.left(6);
    // The seventh character of riferi is skipped: ABC123-0001 gives model ABC123 and variant 0001.
    m.riferi_variante = riferi.mid(7, 4);
    // codfat goes through its text, not through intero16, and is stored as a 32-bit number.
    m.codice_fat = conv::toInt32(conv::val(campo("codfat").toString()));
    m.tipo_file_ord = intero16(campo("cedi"));
    m.modo_ftp = intero16(campo("iper"));
    m.desc_cliente = testo("dsccliente");
    m.distributore = testo("distri");
    m.tipo_terminale = testo("cc");
    m.modo_invio = intero16(campo("cash"));
    m.stampa_non_trov = nullo("bofa") ? int16_t(0) : intero16(campo("bofa"));
    // A Null tiposcarico leaves whatever value the variable already held.
    if (!nullo("tiposcarico"))
        m.tipo_scarico = testo("tiposcarico").left(1);
    // Null and 0 both mean search mode 1.
    if (nullo("arro")) {
        m.modo_ricerca = 1;
    } else {
        m.modo_ricerca = intero16(campo("arro"));
        if (m.modo_ricerca == 0)
            m.modo_ricerca = 1;
    }
    m.tipo_gestione = QStringLiteral("M");
}

Impostazioni leggoCliente() {
    auto& m = M();
    // The row sought is always codcliente 1, and cod_sede 0 is the site leggoSede looks up
    // afterwards.
    m.cod_cliente = 1;
    m.cod_sede = 0;
    Impostazioni esito;
    QSqlDatabase db = database::open(m.percorso_dati);
    Recordset rs = Recordset::query(db, QStringLiteral("SELECT * FROM clienti ORDER BY [Dsccliente]"));
    // Pages of the file overwritten past its table list show here first; going on with the defaults
    // would hide it until the first save.
    const auto illeggibile = [&] {
        esito.errore = QStringLiteral("ATTENZIONE !!! Impossibile leggere i dati del punto vendita dal database %1: %2.")
                           .arg(m.percorso_dati, rs.lastError());
        return esito;
    };
    if (!rs.isOpen())
        return illeggibile();
    // A row not found with no error is a plain absence: trovato stays false and errore empty. With
    // an error it is the unreadable case.
    if (!rs.findFirst(QStringLiteral("codcliente = ?"), {m.cod_cliente}))
        return rs.lastError().isEmpty() ? esito : illeggibile();
    applicoCliente(rs);
    esito.trovato = true;
    esito.codfat = conv::str(rs.value(QStringLiteral("codfat")));
    esito.dsccliente = conv::str(rs.value(QStringLiteral("dsccliente")));
    return esito;
}

QString leggoSede() {
    auto& m = M();
    QSqlDatabase db = database::open(m.percorso_dati);
    Recordset rs = Recordset::query(db, QStringLiteral("SELECT * FROM sedi WHERE codcliente = ? and  codsede = ?"),
                                    {m.cod_cliente, m.cod_sede});
    if (!rs.isOpen())
        return QStringLiteral("ATTENZIONE !!! Impossibile leggere la sede del punto vendita dal database %1: %2.")
            .arg(m.percorso_dati, rs.lastError());
    // A missing site is no error: cod_sede falls back to 0 and the description empties.
    if (!rs.isEmpty()) {
        rs.moveFirst();
        m.desc_sede = conv::str(rs.value(QStringLiteral("dscsede")));
    } else {
        m.cod_sede = 0;
        m.desc_sede = QString();
    }
    return {};
}

bool logoAlternativo(const QString& distributore) {
    // Compares the first six characters exactly, so case matters.
    return distributore.left(6) == QStringLiteral("ZORNIA");
}

}  // namespace startup
