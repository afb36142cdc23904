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
        why = QStringLiteral("il server non offre una connessione cifrata (STARTTLS); la posta in chiaro va permessa "
                             "in sorvel.ini (posta/smtp_in_chiaro=1) solo per un server che non può fare di meglio");
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        why = QStringLiteral("il certificato del server non è valido o non corrisponde al suo nome");
        break;
    default:
        why = QString::fromUtf8(curl_easy_strerror(rc));
    }
    if (serverCode > 0)
        why += QStringLiteral(" (risposta %1)").arg(serverCode);
    return why;
}

}  // namespace curltext
