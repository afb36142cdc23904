// The engine's reasons in the words the program shows: Italian first, the engine's own words after.
#include "platform/database_internal.h"

#include <QSqlError>
#include <QSqlQuery>

namespace database::internal {

// The engine's code comes from the error's native code when that parses as a whole number;
// otherwise -1, whose low byte (255) matches no case, so the message text alone decides the
// reason. The driver's text stands in when the engine gave none.
QString reasonText(const QSqlError& e) {
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    const QString t = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return codeText(ok ? code : -1, t.trimmed().toUtf8().constData());
}

// Only the low byte of the code counts, so an extended code falls back to its primary one:
// SQLITE_IOERR_READ (266) gives 266 & 0xff = 10, which is SQLITE_IOERR, the disk error.
QString codeText(int code, const char* message) {
    // These reasons are complete in themselves and return without the engine's words.
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("il file non è un database");
    case SQLITE_CORRUPT:
        return QStringLiteral("il database è danneggiato");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("il database è bloccato da un altro programma");
    case SQLITE_CANTOPEN:
        return QStringLiteral("impossibile accedere al file");
    case SQLITE_READONLY:
        return QStringLiteral("il database è in sola lettura");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("accesso negato");
    case SQLITE_FULL:
        return QStringLiteral("il disco è pieno");
    case SQLITE_IOERR:
        return QStringLiteral("errore di lettura o scrittura sul disco");
    default:
        break;
    }
    // The engine's own words follow the Italian reason: they name the table or field at fault, which
    // whoever looks after the program needs.
    const QString detail = message && *message ? QString::fromUtf8(message).trimmed() : QString();
    QString why;
    // The reasons here keep the engine's words as their detail. In the default branch, a message
    // that names one of the reasons above calls back in with a null message, so the plain reason
    // returns with no detail.
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        // Masking drops the extended constraint code, so the kind of constraint is told from the
        // message text instead.
        if (detail.contains(QLatin1String("UNIQUE")) || detail.contains(QLatin1String("PRIMARY KEY")))
            why = QStringLiteral("il dato è già presente nell'archivio");
        else if (detail.contains(QLatin1String("NOT NULL")))
            why = QStringLiteral("manca un dato obbligatorio");
        else if (detail.contains(QLatin1String("FOREIGN KEY")))
            why = QStringLiteral("il dato è collegato ad altri dati dell'archivio");
        else
            why = QStringLiteral("il dato non è accettato dall'archivio");
        break;
    case SQLITE_TOOBIG:
        why = QStringLiteral("il dato è troppo grande");
        break;
    case SQLITE_NOMEM:
        why = QStringLiteral("memoria insufficiente");
        break;
    case SQLITE_INTERRUPT:
        why = QStringLiteral("operazione interrotta");
        break;
    case SQLITE_MISMATCH:
        why = QStringLiteral("tipo di dato non valido");
        break;
    case SQLITE_SCHEMA:
        why = QStringLiteral("la struttura del database è cambiata durante l'operazione");
        break;
    default:
        // This is reached for a code the first switch did not handle, including -1 when no code
        // could be read.
        if (detail.startsWith(QLatin1String("no such table")))
            why = QStringLiteral("tabella mancante nel database");
        else if (detail.startsWith(QLatin1String("no such column")) ||
                 detail.contains(QLatin1String("has no column named")))
            why = QStringLiteral("campo mancante nel database");
        else if (detail.contains(QLatin1String("database is locked")))
            return codeText(SQLITE_BUSY, nullptr);
        else if (detail.contains(QLatin1String("disk I/O error")))
            return codeText(SQLITE_IOERR, nullptr);
        else if (detail.contains(QLatin1String("readonly database")))
            return codeText(SQLITE_READONLY, nullptr);
        else if (detail.contains(QLatin1String("malformed")))
            return codeText(SQLITE_CORRUPT, nullptr);
        else if (detail.contains(QLatin1String("not a database")))
            return codeText(SQLITE_NOTADB, nullptr);
        else if (detail.contains(QLatin1String("database or disk is full")))
            return codeText(SQLITE_FULL, nullptr);
        else if (detail.contains(QLatin1String("unable to open database")))
            return codeText(SQLITE_CANTOPEN, nullptr);
        else
            why = QStringLiteral("errore del database");
    }
    // An empty detail leaves the bare reason. Otherwise the words follow in parentheses, for
    // example "campo mancante nel database (no such column: x)".
    return detail.isEmpty() ? why : why + QStringLiteral(" (") + detail + QLatin1Char(')');
}

// A null handle has no message, so only the code's own reason is given.
QString handleError(sqlite3* h, int code) { return codeText(code, h ? sqlite3_errmsg(h) : nullptr); }

}  // namespace database::internal

namespace database {

QString errorText(const QSqlQuery& q) { return reasonText(q.lastError()); }

// A null handle is reported as lack of memory.
QString engineReason(sqlite3* h, int code) {
    if (!h)
        return codeText(SQLITE_NOMEM, nullptr);
    // The handle's words belong to its last failure only.
    const QString words = sqlite3_errcode(h) != SQLITE_OK ? QString::fromUtf8(sqlite3_errmsg(h)).trimmed() : QString();
    // The message is passed only when the handle's last error is not OK, so words from an earlier
    // failure never become detail.
    const QString reason = codeText(code, words.isEmpty() ? nullptr : sqlite3_errmsg(h));
    // The words are added only when the reason does not already hold them. A constraint reason
    // already ends with "(words)", so they would otherwise appear twice.
    return words.isEmpty() || reason.contains(words) ? reason : reason + QStringLiteral(" (") + words + QLatin1Char(')');
}

}  // namespace database
