#include "platform/mail.h"

#include "platform/curltext.h"
#include "platform/drive.h"
#include "platform/settings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>
#include <curl/curl.h>
#include <algorithm>
#include <mutex>

namespace mail {

namespace {

constexpr int kDefaultTimeout = 30;

// Header values come from settings and the user: a line end inside one would start a header of its own.
QString oneLine(const QString& s) {
    QString out = s;
    out.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]+")), QStringLiteral(" "));
    return out.trimmed();
}

bool isAscii(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() > 0x7e)
            return false;
    return true;
}

// The subject as its header line: plain when short and plain ASCII, else encoded words of at most 64
// characters, one per folded line, so no line of the message passes the mail line limits. A word never
// splits a character.
QByteArray subjectHeader(const QString& subject) {
    const QByteArray head = "Subject: ";
    if (isAscii(subject) && head.size() + subject.size() <= 78)
        return head + subject.toLatin1();
    constexpr qsizetype kBytesPerWord = 39;  // 52 base64 characters
    const QByteArray utf8 = subject.toUtf8();
    QByteArray out = head;
    qsizetype at = 0;
    bool first = true;
    while (at < utf8.size()) {
        qsizetype end = std::min(at + kBytesPerWord, utf8.size());
        while (end < utf8.size() && end > at && (quint8(utf8[end]) & 0xC0) == 0x80)
            --end;  // back to the start of a character
        if (!first)
            out += "\r\n ";
        out += "=?UTF-8?B?" + utf8.mid(at, end - at).toBase64() + "?=";
        first = false;
        at = end;
    }
    return out;
}

// The address inside "Name <addr>" or the text itself.
QString address(const QString& s) {
    const QString t = oneLine(s);
    const qsizetype lt = t.lastIndexOf(QLatin1Char('<'));
    const qsizetype gt = t.lastIndexOf(QLatin1Char('>'));
    if (lt >= 0 && gt > lt)
        return t.mid(lt + 1, gt - lt - 1).trimmed();
    return t;
}

}  // namespace

QByteArray newMessageId(const QString& senderAddress) {
    // The sender's own domain, as receiving servers expect; a sender without one gets the host's name.
    const qsizetype at = senderAddress.lastIndexOf(QLatin1Char('@'));
    QString domain = at >= 0 ? senderAddress.mid(at + 1).trimmed() : QString();
    static const QRegularExpression domainRe(QStringLiteral("^[A-Za-z0-9.\\-]+$"));
    if (domain.isEmpty() || !domainRe.match(domain).hasMatch())
        domain = QStringLiteral("sorvel.localdomain");
    return '<' + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '.' +
           QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '@' + domain.toLatin1() + '>';
}

struct MailSender::Impl {
    QString host;
    int port = 25;
    QString user;
    QString password;
    int timeout = kDefaultTimeout;
    QString lastError;
};

QByteArray connectionUrl(const QString& host, int port) {
    // Port 465 speaks TLS from the first byte; every other port starts plain and turns to TLS.
    const QByteArray scheme = port == 465 ? "smtps://" : "smtp://";
    return scheme + host.toUtf8() + ':' + QByteArray::number(port);
}

MailSender::MailSender() : d(std::make_unique<Impl>()) {}
MailSender::~MailSender() = default;

void MailSender::setHost(const QString& host) { d->host = host.trimmed(); }
void MailSender::setPort(int port) { d->port = port > 0 ? port : 25; }
void MailSender::setUser(const QString& user) { d->user = user; }
void MailSender::setPassword(const QString& password) { d->password = password; }
void MailSender::setTimeout(int seconds) { d->timeout = seconds > 0 ? seconds : kDefaultTimeout; }
QString MailSender::lastErrorText() const { return d->lastError; }

int MailSender::send(const QString& sender, const QStringList& recipients, const QString& subject,
                     const QString& body, const QString& attachmentPath) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    static const QRegularExpression hostRe(QStringLiteral("^[A-Za-z0-9._\\-]+$"));
    if (d->host.isEmpty() || !hostRe.match(d->host).hasMatch()) {
        d->lastError = QStringLiteral("Server di posta non impostato o non valido");
        return 1;
    }
    QStringList to;
    for (const QString& r : recipients)
        if (!address(r).isEmpty())
            to << oneLine(r);
    if (address(sender).isEmpty() || to.isEmpty()) {
        d->lastError = QStringLiteral("Mittente o destinatario mancante");
        return 1;
    }
    QString attachment;
    if (!attachmentPath.isEmpty()) {
        attachment = drive::realPath(attachmentPath);
        if (!QFileInfo(attachment).isFile()) {
            d->lastError = QStringLiteral("Allegato non trovato: ") + attachmentPath;
            return 1;
        }
    }

    // A mail server whose certificate the outlet's own authority signed: sorvel.ini names that
    // authority's certificate, and the server's is checked against it.
    const QString authority = settings::value(QStringLiteral("posta/certificato_ca")).toString().trimmed();
    QString authorityFile;
    if (!authority.isEmpty()) {
        authorityFile = drive::realPath(authority);
        if (!QFileInfo(authorityFile).isFile()) {
            d->lastError = QStringLiteral("Il certificato dell'autorità indicato in sorvel.ini ([posta] certificato_ca) "
                                          "non esiste: ") + authority;
            return 1;
        }
    }

    CURL* curl = curl_easy_init();
    const QByteArray url = connectionUrl(d->host, d->port);
    // The password never travels in clear: TLS is required and the server's certificate checked, unless
    // sorvel.ini says this server cannot do better.
    const bool plainAllowed = settings::value(QStringLiteral("posta/smtp_in_chiaro"), false).toBool();
    const QByteArray from = '<' + address(sender).toUtf8() + '>';
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(d->timeout));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(d->timeout));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(d->timeout));
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(plainAllowed ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray authorityPath = QFile::encodeName(authorityFile);
    if (!authorityFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, authorityPath.constData());
    if (!d->user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, d->user.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, d->password.toUtf8().constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_slist* rcpt = nullptr;
    for (const QString& r : to)
        rcpt = curl_slist_append(rcpt, ('<' + address(r).toUtf8() + '>').constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);

    curl_slist* headers = nullptr;
    // Receiving servers penalise or refuse a message without its date and its own identifier.
    const QByteArray date = "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1();
    const QByteArray messageId = "Message-ID: " + newMessageId(address(sender));
    const QByteArray fromHeader = "From: " + oneLine(sender).toUtf8();
    const QByteArray toHeader = "To: " + to.join(QStringLiteral(", ")).toUtf8();
    const QByteArray subjectLine = subjectHeader(oneLine(subject));
    for (const QByteArray* h : {&date, &messageId, &fromHeader, &toHeader, &subjectLine})
        headers = curl_slist_append(headers, h->constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    curl_mime* mime = curl_mime_init(curl);
    curl_mimepart* text = curl_mime_addpart(mime);
    QByteArray bodyText = body.toUtf8();
    bodyText.replace("\r\n", "\n").replace('\n', "\r\n");
    curl_mime_data(text, bodyText.constData(), size_t(bodyText.size()));
    curl_mime_type(text, "text/plain; charset=utf-8");
    curl_mime_encoder(text, "quoted-printable");
    if (!attachment.isEmpty()) {
        curl_mimepart* file = curl_mime_addpart(mime);
        curl_mime_filedata(file, QFile::encodeName(attachment).constData());
        // The name goes into a header line of its own part: a line end in it would start a new header.
        curl_mime_filename(file, oneLine(QFileInfo(attachment).fileName()).toUtf8().constData());
        curl_mime_type(file, "application/octet-stream");
        curl_mime_encoder(file, "base64");
    }
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);

    const CURLcode rc = curl_easy_perform(curl);
    int result = 0;
    if (rc != CURLE_OK) {
        long serverCode = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &serverCode);
        d->lastError = QStringLiteral("Invio della posta non riuscito: ") + curltext::failure(rc, serverCode);
        result = int(rc);
    } else {
        d->lastError.clear();
    }
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace mail
