#include "platform/mail.h"

#include "support/servers.h"
#include "support/testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

QByteArray attachmentBytes() {
    QByteArray data;
    for (int i = 0; i < 5000; ++i)
        data.append(char((i * 7) % 256));
    data.append("\r\n.\r\n");  // a lone dot line must not end the message early
    return data;
}

TEST(MailSender, AMessageWithAnAttachmentArrivesWhole) {
    TestRoot root;
    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    const QByteArray data = attachmentBytes();
    root.writeFile(QStringLiteral("c:\\sorvel\\123456ORD.CSV"), data);

    mail::MailSender m;
    m.setHost(QStringLiteral("127.0.0.1"));
    m.setPort(server.port());
    m.setTimeout(5);
    const int rc = m.send(QStringLiteral("negozio@esempio.it"),
                          {QStringLiteral("ordini@esempio.it"), QStringLiteral("copia@esempio.it")},
                          QStringLiteral("Ordine n. 12 – città"), QStringLiteral("Si trasmette l'ordine.\nSaluti"),
                          QStringLiteral("c:\\sorvel\\123456ORD.CSV"));
    ASSERT_EQ(rc, 0) << m.lastErrorText().toStdString();
    EXPECT_TRUE(m.lastErrorText().isEmpty());

    const QJsonObject msg = QJsonDocument::fromJson(server.waitMessage(1)).object();
    ASSERT_FALSE(msg.isEmpty());
    EXPECT_EQ(msg.value(QStringLiteral("mail_from")).toString(), QStringLiteral("negozio@esempio.it"));
    EXPECT_EQ(msg.value(QStringLiteral("rcpt_tos")).toArray().size(), 2);
    EXPECT_EQ(msg.value(QStringLiteral("subject")).toString(), QStringLiteral("Ordine n. 12 – città"));
    EXPECT_TRUE(msg.value(QStringLiteral("body")).toString().contains(QStringLiteral("Si trasmette l'ordine.")));
    const QJsonArray att = msg.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(att.size(), 1);
    EXPECT_EQ(att[0].toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("123456ORD.CSV"));
    EXPECT_EQ(QByteArray::fromBase64(att[0].toObject().value(QStringLiteral("data")).toString().toLatin1()), data);
}

TEST(MailSender, LogsInWhenTheServerAsksAndNeverShowsThePassword) {
    TestRoot root;
    SmtpTestServer server(QStringLiteral("negozio"), QStringLiteral("Posta-Segreta1"));
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    root.writeFile(QStringLiteral("c:\\a.txt"), "x");

    mail::MailSender m;
    m.setHost(QStringLiteral("127.0.0.1"));
    m.setPort(server.port());
    m.setTimeout(5);
    m.setUser(QStringLiteral("negozio"));
    m.setPassword(QStringLiteral("Errata-Segreta2"));
    EXPECT_NE(m.send(QStringLiteral("a@b.it"), {QStringLiteral("c@d.it")}, QStringLiteral("s"), QStringLiteral("b"),
                     QStringLiteral("c:\\a.txt")),
              0);
    EXPECT_FALSE(m.lastErrorText().isEmpty());
    EXPECT_FALSE(m.lastErrorText().contains(QStringLiteral("Errata-Segreta2")));
    EXPECT_TRUE(server.waitMessage(1, 300).isEmpty());

    m.setPassword(QStringLiteral("Posta-Segreta1"));
    EXPECT_EQ(m.send(QStringLiteral("a@b.it"), {QStringLiteral("c@d.it")}, QStringLiteral("s"), QStringLiteral("b"),
                     QStringLiteral("c:\\a.txt")),
              0)
        << m.lastErrorText().toStdString();
    EXPECT_FALSE(server.waitMessage(1).isEmpty());
}

TEST(MailSender, FailuresGiveATextAndSendNothing) {
    TestRoot root;
    mail::MailSender m;
    m.setTimeout(5);
    // No server set.
    EXPECT_NE(m.send(QStringLiteral("a@b.it"), {QStringLiteral("c@d.it")}, QStringLiteral("s"), QStringLiteral("b"), {}), 0);
    EXPECT_FALSE(m.lastErrorText().isEmpty());
    // Nobody listening.
    m.setHost(QStringLiteral("127.0.0.1"));
    m.setPort(unusedPort());
    EXPECT_NE(m.send(QStringLiteral("a@b.it"), {QStringLiteral("c@d.it")}, QStringLiteral("s"), QStringLiteral("b"), {}), 0);
    EXPECT_FALSE(m.lastErrorText().isEmpty());
    // A missing attachment is reported before anything is sent.
    EXPECT_NE(m.send(QStringLiteral("a@b.it"), {QStringLiteral("c@d.it")}, QStringLiteral("s"), QStringLiteral("b"),
                     QStringLiteral("c:\\manca.csv")),
              0);
    EXPECT_TRUE(m.lastErrorText().contains(QStringLiteral("c:\\manca.csv")));
}

TEST(MailSender, AHeaderValueCannotAddHeadersOrRecipients) {
    TestRoot root;
    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    mail::MailSender m;
    m.setHost(QStringLiteral("127.0.0.1"));
    m.setPort(server.port());
    m.setTimeout(5);
    ASSERT_EQ(m.send(QStringLiteral("a@b.it"), {QStringLiteral("c@d.it")}, QStringLiteral("Ordine\r\nBcc: spia@x.it"),
                     QStringLiteral("b"), {}),
              0)
        << m.lastErrorText().toStdString();
    const QJsonObject msg = QJsonDocument::fromJson(server.waitMessage(1)).object();
    EXPECT_EQ(msg.value(QStringLiteral("rcpt_tos")).toArray().size(), 1);
    EXPECT_EQ(msg.value(QStringLiteral("subject")).toString(), QStringLiteral("Ordine Bcc: spia@x.it"));
}

}  // namespace
