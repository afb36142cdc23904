/*
 * Tests mail::MailSender against a local SMTP test server that keeps each message it receives, as
 * JSON through waitMessage and as a raw msg-N.eml file in its folder. Each test makes a TestRoot,
 * starts the server and points a sender at it with host, port and a timeout. It then sends and
 * checks three things: the return code (0 on success), lastErrorText, and what the server got.
 * Settings written with settings::setValue between two sends change the second result, so the
 * sender reads them on each send. The free functions connectionUrl and newMessageId are checked
 * directly.
 */
#include "platform/mail.h"
#include "platform/settings.h"

#include "support/servers.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The test server speaks plain SMTP: sorvel.ini has to allow it.
void allowPlain() { ASSERT_TRUE(settings::setValue(QStringLiteral("posta/smtp_in_chiaro"), true)); }

// Byte i is (i * 7) % 256, and 7 shares no factor with 256, so every value from 0 to 255 appears,
// NUL, CR and LF included; for example, i = 37 gives 259 % 256 = 3.
QByteArray attachmentBytes() {
    QByteArray data;
    for (int i = 0; i < 5000; ++i)
        data.append(char((i * 7) % 256));
    data.append("\r\n.\r\n");  // a lone dot line must not end the message early
    return data;
}

// Two recipients, a subject with characters outside ASCII, and a binary attachment must all arrive
// unchanged.
TEST(MailSender, AMessageWithAnAttachmentArrivesWhole) {
    TestRoot root;
    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    allowPlain();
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

    // The server reports the first message it received as a JSON object; an empty object here
    // means nothing arrived.
    const QJsonObject msg = QJsonDocument::fromJson(server.waitMessage(1)).object();
    ASSERT_FALSE(msg.isEmpty());
    EXPECT_EQ(msg.value(QStringLiteral("mail_from")).toString(), QStringLiteral("negozio@esempio.it"));
    EXPECT_EQ(msg.value(QStringLiteral("rcpt_tos")).toArray().size(), 2);
    EXPECT_EQ(msg.value(QStringLiteral("subject")).toString(), QStringLiteral("Ordine n. 12 – città"));
    EXPECT_TRUE(msg.value(QStringLiteral("body")).toString().contains(QStringLiteral("Si trasmette l'ordine.")));
    const QJsonArray att = msg.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(att.size(), 1);
    EXPECT_EQ(att[0].toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("123456ORD.CSV"));
    // The attachment is compared after base64 decoding, so every byte, the lone dot line included,
    // must survive the transfer.
    EXPECT_EQ(QByteArray::fromBase64(att[0].toObject().value(QStringLiteral("data")).toString().toLatin1()), data);
}

// A wrong password fails, and the error text must not echo it; the same sender then succeeds once
// the right password is set.
TEST(MailSender, LogsInWhenTheServerAsksAndNeverShowsThePassword) {
    TestRoot root;
    SmtpTestServer server(QStringLiteral("negozio"), QStringLiteral("Posta-Segreta1"));
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    allowPlain();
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
    // With the shorter wait given as its second argument, an empty result shows the failed login
    // delivered nothing.
    EXPECT_TRUE(server.waitMessage(1, 300).isEmpty());

    m.setPassword(QStringLiteral("Posta-Segreta1"));
    EXPECT_EQ(m.send(QStringLiteral("a@b.it"), {QStringLiteral("c@d.it")}, QStringLiteral("s"), QStringLiteral("b"),
                     QStringLiteral("c:\\a.txt")),
              0)
        << m.lastErrorText().toStdString();
    EXPECT_FALSE(server.waitMessage(1).isEmpty());
}

// Three failures on one sender, each of which must leave an error text: no host, a port nobody
// listens on, and an attachment that does not exist.
TEST(MailSender, FailuresGiveATextAndSendNothing) {
    TestRoot root;
    allowPlain();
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

// A CR LF inside the subject must not start a new header, so no Bcc recipient can be added this
// way.
TEST(MailSender, AHeaderValueCannotAddHeadersOrRecipients) {
    TestRoot root;
    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    allowPlain();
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
    // The CR LF pair is turned into one space, and the rest stays in the subject.
    EXPECT_EQ(msg.value(QStringLiteral("subject")).toString(), QStringLiteral("Ordine Bcc: spia@x.it"));
}

// Sets the local host, the port and a 5-second timeout, and returns the sender so calls can be
// chained.
mail::MailSender& account(mail::MailSender& m, int port) {
    m.setHost(QStringLiteral("127.0.0.1"));
    m.setPort(port);
    m.setTimeout(5);
    return m;
}

// The account of a test server that asks for the login.
mail::MailSender& login(mail::MailSender& m, int port) {
    account(m, port);
    m.setUser(QStringLiteral("negozio"));
    m.setPassword(QStringLiteral("Posta-Segreta1"));
    return m;
}

// Fixed sender, recipient and body; an empty attachment path sends no attachment, as the other
// tests pass {} for none.
int sendSimple(mail::MailSender& m, const QString& subject = QStringLiteral("s"), const QString& attachment = {}) {
    return m.send(QStringLiteral("a@b.it"), {QStringLiteral("c@d.it")}, subject, QStringLiteral("b"), attachment);
}

// allowPlain is not called first, so a server without encryption must not get the credentials. The
// error names both STARTTLS and the setting to change.
TEST(MailSender, AServerWithoutEncryptionGetsNoPasswordUnlessTheSettingsAllowIt) {
    TestRoot root;
    SmtpTestServer server(QStringLiteral("negozio"), QStringLiteral("Posta-Segreta1"));
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    mail::MailSender m;
    login(m, server.port());
    EXPECT_NE(sendSimple(m), 0);
    EXPECT_TRUE(m.lastErrorText().contains(QStringLiteral("STARTTLS"))) << m.lastErrorText().toStdString();
    EXPECT_TRUE(m.lastErrorText().contains(QStringLiteral("posta/smtp_in_chiaro")));
    // Nothing was delivered while the plain connection was refused.
    EXPECT_TRUE(server.waitMessage(1, 300).isEmpty());

    // sorvel.ini may allow it for this server.
    allowPlain();
    // The same sender now succeeds, because the setting is read on each send and not when the
    // sender is made.
    EXPECT_EQ(sendSimple(m), 0) << m.lastErrorText().toStdString();
    EXPECT_FALSE(server.waitMessage(1).isEmpty());
}

// The server offers STARTTLS with a certificate the client cannot verify, so the send is refused
// with a text about the certificate.
TEST(MailSender, AServerCertificateThatCannotBeCheckedIsRefused) {
    TestRoot root;
    SmtpTestServer server(QStringLiteral("negozio"), QStringLiteral("Posta-Segreta1"));
    server.setStartTls(true);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    mail::MailSender m;
    login(m, server.port());
    EXPECT_NE(sendSimple(m), 0);
    EXPECT_TRUE(m.lastErrorText().contains(QStringLiteral("certificato"))) << m.lastErrorText().toStdString();
    EXPECT_TRUE(server.waitMessage(1, 300).isEmpty());
}

// Only port 465 gets the smtps scheme, which means TLS from the connection's start; 587 and 25
// keep smtp.
TEST(MailSender, Port465IsTlsFromTheStart) {
    EXPECT_EQ(mail::connectionUrl(QStringLiteral("smtp.esempio.it"), 465), QByteArray("smtps://smtp.esempio.it:465"));
    EXPECT_EQ(mail::connectionUrl(QStringLiteral("smtp.esempio.it"), 587), QByteArray("smtp://smtp.esempio.it:587"));
    EXPECT_EQ(mail::connectionUrl(QStringLiteral("smtp.esempio.it"), 25), QByteArray("smtp://smtp.esempio.it:25"));
}

// If the password were masked wherever it appears, every "e" in the error would turn into "*". The
// text must start intact and contain no "*" at all.
TEST(MailSender, AOneLetterPasswordLeavesTheErrorTextWhole) {
    TestRoot root;
    allowPlain();
    mail::MailSender m;
    account(m, unusedPort());
    m.setUser(QStringLiteral("negozio"));
    m.setPassword(QStringLiteral("e"));
    EXPECT_NE(sendSimple(m), 0);
    EXPECT_TRUE(m.lastErrorText().startsWith(QStringLiteral("Invio della posta non riuscito: server non raggiungibile")))
        << m.lastErrorText().toStdString();
    EXPECT_FALSE(m.lastErrorText().contains(QStringLiteral("*")));
}

// The subject is 300 parts like "Ordine città 0 – " joined together, far longer than one header
// line. The attachment name holds a newline followed by "Bcc:".
TEST(MailSender, LongSubjectsAreFoldedAndFileNamesKeepToOneLine) {
    TestRoot root;
    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    allowPlain();
    QString subject;
    for (int i = 0; i < 300; ++i)
        subject += QStringLiteral("Ordine città %1 – ").arg(i);
    subject = subject.trimmed();
    // The newline is part of the file name itself, and the file is written under that name.
    root.writeFile(QStringLiteral("c:\\sorvel\\ord\nBcc: spia@x.it.csv"), "x");
    mail::MailSender m;
    account(m, server.port());
    ASSERT_EQ(sendSimple(m, subject, QStringLiteral("c:\\sorvel\\ord\nBcc: spia@x.it.csv")), 0) << m.lastErrorText().toStdString();
    const QJsonObject msg = QJsonDocument::fromJson(server.waitMessage(1)).object();
    ASSERT_FALSE(msg.isEmpty());
    EXPECT_EQ(msg.value(QStringLiteral("subject")).toString(), subject);
    EXPECT_EQ(msg.value(QStringLiteral("rcpt_tos")).toArray().size(), 1);
    const QJsonArray att = msg.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(att.size(), 1);
    // In the attachment's name, the newline becomes a space.
    EXPECT_EQ(att[0].toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("ord Bcc: spia@x.it.csv"));

    // The raw message lets the test check line lengths, which the parsed JSON hides.
    QFile raw(server.folder() + QStringLiteral("/msg-1.eml"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray eml = raw.readAll();
    // Every line within the hard limit, the subject's within the recommended one, over several lines.
    int subjectLines = 0;
    for (const QByteArray& line : eml.split('\n')) {
        // 998 is the hard line limit of the mail format and 78 the recommended one; trimmed()
        // drops the CR before the split point.
        EXPECT_LE(line.size(), 998);
        // Folded subject lines carry on with a space and a new UTF-8 base64 encoded word.
        if (line.startsWith("Subject:") || line.startsWith(" =?UTF-8?B?")) {
            ++subjectLines;
            EXPECT_LE(line.trimmed().size(), 78) << line.constData();
        }
    }
    // A subject this long can only fit the 78-character limit when it is spread over many lines.
    EXPECT_GT(subjectLines, 100);
    // No line of the message may begin a Bcc header.
    EXPECT_FALSE(eml.contains("\nBcc:"));
}

}  // namespace

// A mail server whose certificate the outlet's own authority signed is refused like any unknown one,
// until sorvel.ini names that authority's certificate; a name that is no file is told.
TEST(MailSender, TheOutletsOwnAuthorityCanBeNamed) {
    TestRoot root;
    // real() turns the logical folder into its path on disk, so the files made below can be handed
    // to the server.
    const QString folder = root.real(QStringLiteral("c:\\certificati"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString err;
    // Writes the authority's ca.pem and the server.pem and server.key it signed; the server uses
    // the last two, and ca.pem is named in the settings later.
    ASSERT_TRUE(makeCaSignedCertificate(folder, &err)) << err.toStdString();
    SmtpTestServer server(QStringLiteral("negozio"), QStringLiteral("Posta-Segreta1"));
    server.setCertificate(folder + QStringLiteral("/server.pem"), folder + QStringLiteral("/server.key"));
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    mail::MailSender m;
    login(m, server.port());
    EXPECT_NE(sendSimple(m), 0);
    EXPECT_TRUE(m.lastErrorText().contains(QStringLiteral("certificato"))) << m.lastErrorText().toStdString();

    // A CA path that names no file gives this exact text, which quotes the settings key and the
    // path as written.
    ASSERT_TRUE(settings::setValue(QStringLiteral("posta/certificato_ca"), QStringLiteral("c:\\certificati\\manca.pem")));
    EXPECT_NE(sendSimple(m), 0);
    EXPECT_EQ(m.lastErrorText(), QStringLiteral("Il certificato dell'autorità indicato in sorvel.ini ([posta] certificato_ca) "
                                                 "non esiste: c:\\certificati\\manca.pem"));
    EXPECT_TRUE(server.waitMessage(1, 300).isEmpty());

    // A logical path, as the other paths of the program, or a real one.
    for (const QString& named : {QStringLiteral("c:\\certificati\\ca.pem"), folder + QStringLiteral("/ca.pem")}) {
        ASSERT_TRUE(settings::setValue(QStringLiteral("posta/certificato_ca"), named));
        EXPECT_EQ(sendSimple(m), 0) << m.lastErrorText().toStdString();
    }
    // Both named forms succeeded, so a second message must arrive.
    EXPECT_FALSE(server.waitMessage(2).isEmpty());
}

// The mail format asks for a date and an identifier on every message; receiving servers penalise or
// refuse mail without them. Each message gets an identifier of its own, in the sender's domain.
TEST(MailSender, EveryMessageCarriesItsDateAndAnIdentifierOfItsOwn) {
    TestRoot root;
    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    allowPlain();
    mail::MailSender m;
    account(m, server.port());
    ASSERT_EQ(sendSimple(m), 0) << m.lastErrorText().toStdString();
    ASSERT_EQ(sendSimple(m), 0) << m.lastErrorText().toStdString();
    const QJsonObject first = QJsonDocument::fromJson(server.waitMessage(1)).object();
    const QJsonObject second = QJsonDocument::fromJson(server.waitMessage(2)).object();
    const QString id = first.value(QStringLiteral("message_id")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[0-9a-f-]{36}\\.\\d+@b\\.it>$")).match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(second.value(QStringLiteral("message_id")).toString(), id);
    // Python's mail parser reads the date back to the minute it was sent.
    const QDateTime date = QDateTime::fromString(first.value(QStringLiteral("date")).toString(), Qt::RFC2822Date);
    ASSERT_TRUE(date.isValid()) << first.value(QStringLiteral("date")).toString().toStdString();
    // Within two minutes of now, to allow for a slow run.
    EXPECT_LT(qAbs(date.secsTo(QDateTime::currentDateTime())), 120);
    // A sender with no "@" falls back to a fixed domain; the last 20 characters are exactly
    // "@sorvel.localdomain>".
    EXPECT_EQ(mail::newMessageId(QStringLiteral("senza dominio")).right(20), QByteArray("@sorvel.localdomain>"));
}
