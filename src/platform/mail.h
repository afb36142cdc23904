#pragma once
// The mail-sending component: an SMTP account and one send call with a file attached.
// The password never travels in clear: the connection is TLS from the start on port 465 and turns to TLS
// (STARTTLS, required) on any other port, with the server's certificate checked against the system's
// authorities, or against the outlet's own authority when "posta/certificato_ca" in sorvel.ini names its
// certificate (a PEM file). Only "posta/smtp_in_chiaro=1" in sorvel.ini lets a server that offers no TLS
// be used. The password is never part of a log line or of the error text. Every message carries its
// Date and a Message-ID of its own.
#include <QString>
#include <QStringList>
#include <memory>

namespace mail {

class MailSender {
public:
    MailSender();
    ~MailSender();
    MailSender(const MailSender&) = delete;
    MailSender& operator=(const MailSender&) = delete;

    void setHost(const QString& host);
    void setPort(int port);  // 25 unless set
    void setUser(const QString& user);  // no login when empty
    void setPassword(const QString& password);
    void setTimeout(int seconds);

    // Sends one message with a plain-text body and, when attachmentPath is not empty, that file
    // (logical or real path) attached in base64. Returns 0 when the server accepted the message,
    // otherwise a non-zero code with the reason in lastErrorText().
    int send(const QString& sender, const QStringList& recipients, const QString& subject, const QString& body,
             const QString& attachmentPath);
    QString lastErrorText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The server's address as the connection uses it: "smtps://host:465" for port 465, else "smtp://host:port".
QByteArray connectionUrl(const QString& host, int port);

// A Message-ID of its own for every message, in the sender's domain: "<uuid.millis@domain>".
QByteArray newMessageId(const QString& senderAddress);

}  // namespace mail
