/*
 * Turns a libcurl result code into an Italian reason for the user. Several codes share one text
 * where the user's remedy is the same (a host that cannot be reached or not resolved, a connection
 * broken while sending or receiving). Codes without their own case fall back to a generic sentence
 * with libcurl's description in parentheses. A positive server reply code is added at the end
 * whatever the reason.
 */
#include "platform/curltext.h"

namespace curltext {

QString failure(CURLcode rc, long serverCode) {
    QString why;
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        why = QStringLiteral("server non raggiungibile");
        break;
    case CURLE_LOGIN_DENIED:
        why = QStringLiteral("accesso rifiutato dal server (utente o password errati)");
        break;
    case CURLE_OPERATION_TIMEDOUT:
        why = QStringLiteral("il server non risponde o trasmette troppo lentamente");
        break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
        why = QStringLiteral("file non trovato sul server");
        break;
    case CURLE_REMOTE_ACCESS_DENIED:
        why = QStringLiteral("accesso negato dal server");
        break;
    case CURLE_USE_SSL_FAILED:
        // The text names the setting that allows unencrypted mail, so the user learns how to
        // proceed without opening the program's sources.
        why = QStringLiteral("il server non offre una connessione cifrata (STARTTLS); la posta in chiaro va permessa "
                             "in sorvel.ini (posta/smtp_in_chiaro=1) solo per un server che non può fare di meglio");
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        why = QStringLiteral("il certificato del server non è valido o non corrisponde al suo nome");
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    // An empty reply and a short transfer are reported the same way as a failed send or receive:
    // to the user they are all a broken connection.
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        why = QStringLiteral("la connessione con il server si è interrotta");
        break;
    case CURLE_SSL_CONNECT_ERROR:
        why = QStringLiteral("impossibile stabilire una connessione cifrata con il server");
        break;
    case CURLE_WRITE_ERROR:
        why = QStringLiteral("impossibile scrivere i dati ricevuti");
        break;
    case CURLE_READ_ERROR:
        why = QStringLiteral("impossibile leggere i dati da inviare");
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        why = QStringLiteral("operazione interrotta");
        break;
    case CURLE_URL_MALFORMAT:
        why = QStringLiteral("indirizzo del server non valido");
        break;
    case CURLE_UPLOAD_FAILED:
        why = QStringLiteral("il server non ha accettato il file");
        break;
    case CURLE_OUT_OF_MEMORY:
        why = QStringLiteral("memoria insufficiente");
        break;
    default:
        // libcurl's own words stay after ours: they tell whoever looks after the program what happened.
        why = QStringLiteral("errore di comunicazione con il server (%1)")
                  .arg(QString::fromUtf8(curl_easy_strerror(rc)));
    }
    // Zero or less means no server reply code was obtained. With it, failure(CURLE_LOGIN_DENIED,
    // 535) gives "accesso rifiutato dal server (utente o password errati) (risposta 535)".
    if (serverCode > 0)
        why += QStringLiteral(" (risposta %1)").arg(serverCode);
    return why;
}

}  // namespace curltext
