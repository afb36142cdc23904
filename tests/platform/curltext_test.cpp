#include "platform/curltext.h"

#include <gtest/gtest.h>

TEST(CurlText, EveryFailureIsToldInItalianWithTheServersAnswer) {
    EXPECT_EQ(curltext::failure(CURLE_COULDNT_CONNECT, 0), QStringLiteral("server non raggiungibile"));
    EXPECT_EQ(curltext::failure(CURLE_RECV_ERROR, 0),
              QStringLiteral("la connessione con il server si è interrotta"));
    EXPECT_EQ(curltext::failure(CURLE_LOGIN_DENIED, 530),
              QStringLiteral("accesso rifiutato dal server (utente o password errati) (risposta 530)"));
    // A failure without words of our own still opens with ours; libcurl's follow for whoever looks
    // after the program.
    const QString other = curltext::failure(CURLE_FTP_WEIRD_PASV_REPLY, 0);
    EXPECT_TRUE(other.startsWith(QStringLiteral("errore di comunicazione con il server ("))) << other.toStdString();
    EXPECT_TRUE(other.contains(QString::fromUtf8(curl_easy_strerror(CURLE_FTP_WEIRD_PASV_REPLY))));
}
