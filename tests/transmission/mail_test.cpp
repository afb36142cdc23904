/*
 * Tests how the order windows deliver a built workbook: trxord builds a CSV of the open orders
 * with Command1 and sends it with Command3, and `M().modo_invio` picks the path: SMTP to a local
 * test server, handing the file to an external mail program (1), or nothing from the window (2).
 * trxord2 mails a PDF of the current order instead. Each test checks what the server recorded as
 * JSON (sender, `rcpt_tos`, subject, body, base64 attachments), the window's log lines, and each
 * order's state ("I" open, "T" sent) with its lines' sent marks. The setup order matters: TestRoot
 * with its data folder, then `outlet()`, `account()` and `openOrders()`, then show the form, call
 * `Form_Activate`, build, send.
 */
#include "transmission/forms/trxord.h"
#include "transmission/forms/trxord2.h"
#include "transmission/trasmissione.h"

#include "platform/processes.h"
#include "support.h"
#include "support/servers.h"

#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

using namespace tx;

namespace {

// The password the test server demands and the settings supply; several tests check that no log
// line ever contains it.
const QString kPassword = QStringLiteral("Posta-Segreta1");

// The account the test server asks for, with plain SMTP allowed for it (it offers no TLS).
void account(int port) {
    settings::setValue(QStringLiteral("posta/port"), port);
    settings::setValue(QStringLiteral("posta/password"), kPassword);
    // Without this permission the sender will not log in over plain SMTP; the last test sets it to
    // 0 and expects nothing delivered.
    settings::setValue(QStringLiteral("posta/smtp_in_chiaro"), 1);
}

// Two open orders of 2026: order 3 with one line and order 7 with two. `M()` is then pointed at
// order 7 as the current one, which is why trxord2 shows number 7 and marks only that order.
void openOrders() {
    order(2026, 3, QStringLiteral("I"));
    line(2026, 3, 1, 1001, QStringLiteral("PASTA DI SEMOLA 500G"), QStringLiteral("8001234567890"), 0.8, 4, 24, 2);
    order(2026, 7, QStringLiteral("I"));
    line(2026, 7, 1, 2002, QStringLiteral("OLIO EXTRAVERGINE 1L"), QStringLiteral("8009876543210"), 5.5, 22, 6, 5);
    line(2026, 7, 2, 3003, QStringLiteral("CAFFE' MACINATO 250G"), QStringLiteral("8000000000017"), 2.25, 10, 12, 1);
    auto& m = M();
    m.anno_ord = 2026;
    m.numero_ord = 7;
    m.data_ord = QDateTime(QDate(2026, 12, 10), QTime());
    m.tipo_file_ord = 1;
}

// Runs `Form_Activate` by hand, then builds the workbook; a finished build must enable the send
// button. EXPECT rather than ASSERT lets a failed build still return the form, so the test's own
// checks report what went wrong.
trxord* built() {
    trxord* f = forms::show<trxord>();
    f->Form_Activate();
    button(f, "Command1")->click();
    EXPECT_TRUE(button(f, "Command3")->isEnabled());
    return f;
}

// The outlet with its extra recipients, the account on the test server and the two open orders, with
// the workbook built.
trxord* builtFor(const SmtpTestServer& server, const QString& extra1 = {}, const QString& extra2 = {}) {
    // The outlet gets the local host and up to two extra recipients, and everything must be in
    // place before `built()` clicks build, because the build reads the open orders.
    outlet(QStringLiteral("127.0.0.1"), extra1, extra2);
    account(server.port());
    openOrders();
    return built();
}

// Waits for the server's n-th message (1-based) and parses it; invalid or absent JSON yields an
// empty object, which the tests check with `isEmpty`.
QJsonObject message(const SmtpTestServer& s, int n) { return QJsonDocument::fromJson(s.waitMessage(n)).object(); }

// The envelope recipients, not the header ones; a non-string entry would come out as an empty
// string.
QStringList recipients(const QJsonObject& msg) {
    QStringList out;
    for (const QJsonValue& v : msg.value(QStringLiteral("rcpt_tos")).toArray())
        out.append(v.toString());
    return out;
}

// True if any log line contains the text as a substring; an empty log gives false.
bool logHolds(QWidget* f, const QString& text) {
    for (const QString& l : logLines(f))
        if (l.contains(text))
            return true;
    return false;
}

}  // namespace

TEST(OrderMail, SendsTheWorkbookAndMarksEveryOrderItCarries) {
    TestRoot t;
    t.makeDataFolder();
    SmtpTestServer server(QStringLiteral("negozio@esempio.it"), kPassword);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    outlet();
    account(server.port());
    openOrders();
    order(2026, 5, QStringLiteral("T"));
    line(2026, 5, 1, 9009, QStringLiteral("GIA' INVIATO"), QStringLiteral("8000000000024"), 1, 4, 1, 9);
    // Order 5 is already sent, and its single line's mark is cleared so that the final `{0}` shows
    // the send left it untouched.
    run(QStringLiteral("UPDATE movimenti SET bflag3 = 0 WHERE bnumer = 5"));
    M().modo_invio = 0;

    trxord* f = built();
    button(f, "Command3")->click();

    const QJsonObject msg = message(server, 1);
    ASSERT_FALSE(msg.isEmpty());
    EXPECT_EQ(msg.value(QStringLiteral("mail_from")).toString(), QStringLiteral("negozio@esempio.it"));
    EXPECT_EQ(recipients(msg), QStringList{QStringLiteral("ordini@cedi.it")});
    // The name fills 35 characters; a header line loses its trailing blanks on the way.
    EXPECT_EQ(trasmissione::oggetto(7, M().desc_cliente), QStringLiteral("Ordine nr. 7  ") + QStringLiteral("Bottega Rossi").leftJustified(35));
    // The header loses the 35-character padding of the subject made above, so the server sees
    // "Ordine nr. 7  Bottega Rossi" with no trailing blanks.
    EXPECT_EQ(msg.value(QStringLiteral("subject")).toString(), QStringLiteral("Ordine nr. 7  Bottega Rossi"));
    // In the body the name keeps its width: "Bottega Rossi" is 13 characters, plus 22 blanks,
    // making the same 35 as in the subject.
    EXPECT_TRUE(msg.value(QStringLiteral("body")).toString().startsWith(
        QStringLiteral("Questo ordine è stato inviato dal cliente Bottega Rossi") + QString(22, QLatin1Char(' ')) +
        QStringLiteral(" In data ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) +
        QStringLiteral("  alle ore ")));
    const QJsonArray att = msg.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(att.size(), 1);
    EXPECT_EQ(att[0].toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("ordine.CSV"));
    // The decoded attachment must equal, byte for byte, the workbook the build wrote into the data
    // folder.
    EXPECT_EQ(QByteArray::fromBase64(att[0].toObject().value(QStringLiteral("data")).toString().toLatin1()),
              t.readFile(QStringLiteral("c:\\sorvel\\ordine.CSV")));

    // Both open orders travelled, so both are sent now, and the log names both, from the build on; the
    // order sent earlier is left alone.
    EXPECT_TRUE(logHolds(f, QStringLiteral("Il file contiene gli ordini Nr. 3/2026, Nr. 7/2026")));
    EXPECT_TRUE(logHolds(f, QStringLiteral("Sono stati inviati e segnati come trasmessi gli ordini Nr. 3/2026, Nr. 7/2026")));
    EXPECT_EQ(state(2026, 3), QStringLiteral("T"));
    EXPECT_EQ(state(2026, 7), QStringLiteral("T"));
    // One mark per line: order 3's single line and both of order 7's lines are set to 1, while
    // order 5 keeps its 0.
    EXPECT_EQ(sentMarks(2026, 3), QList<int>{1});
    EXPECT_EQ(sentMarks(2026, 7), (QList<int>{1, 1}));
    EXPECT_EQ(sentMarks(2026, 5), QList<int>{0});

    EXPECT_EQ(logLines(f).last(), QStringLiteral("L'ORDINE  E  STATO INVIATO AL SEGUENTE INDIRIZZO ordini@cedi.it"));
    EXPECT_FALSE(logHolds(f, kPassword));
    // After a successful send the send button is disabled and Command2 is enabled.
    EXPECT_FALSE(button(f, "Command3")->isEnabled());
    EXPECT_TRUE(button(f, "Command2")->isEnabled());
}

TEST(OrderMail, APasswordStillInTheOutletRowLogsIn) {
    TestRoot t;
    t.makeDataFolder();
    SmtpTestServer server(QStringLiteral("negozio@esempio.it"), kPassword);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    outlet();
    account(server.port());
    // With the settings password empty, the login takes the one stored in the outlet's
    // `clienti.passm` column, and that password still must not reach the log.
    settings::setValue(QStringLiteral("posta/password"), QString());
    run(QStringLiteral("UPDATE clienti SET passm = ? WHERE codcliente = 1"), {kPassword});
    openOrders();
    trxord* f = built();
    button(f, "Command3")->click();

    EXPECT_FALSE(message(server, 1).isEmpty());
    EXPECT_EQ(state(2026, 7), QStringLiteral("T"));
    EXPECT_FALSE(logHolds(f, kPassword));
}

// One mail per recipient, main first, then the extras in order. The log lists them the other way
// round, with the main address last, and only the first extra's line is in mixed case.
TEST(OrderMail, ExtraRecipientsGetTheMailAfterTheMainOne) {
    TestRoot t;
    t.makeDataFolder();
    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    trxord* f = builtFor(server, QStringLiteral("primo@esempio.it"), QStringLiteral("secondo@esempio.it"));
    button(f, "Command3")->click();

    EXPECT_EQ(recipients(message(server, 1)), QStringList{QStringLiteral("ordini@cedi.it")});
    EXPECT_EQ(recipients(message(server, 2)), QStringList{QStringLiteral("primo@esempio.it")});
    EXPECT_EQ(recipients(message(server, 3)), QStringList{QStringLiteral("secondo@esempio.it")});
    const QStringList log = logLines(f);
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log.mid(log.size() - 3),
              (QStringList{QStringLiteral("L'ordine  è  stato inviato al seguente indirizzo primo@esempio.it"),
                           QStringLiteral("L'ORDINE  E  STATO INVIATO AL SEGUENTE INDIRIZZO secondo@esempio.it"),
                           QStringLiteral("L'ORDINE  E  STATO INVIATO AL SEGUENTE INDIRIZZO ordini@cedi.it")}));
}

TEST(OrderMail, ARefusedExtraRecipientIsLoggedAndTheOrdersStaySent) {
    TestRoot t;
    t.makeDataFolder();
    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // The first extra recipient holds no address the mail can go to.
    trxord* f = builtFor(server, QStringLiteral("<>"), QStringLiteral("secondo@esempio.it"));
    // Counting the lines before the send lets the checks below see only what Command3 added.
    const int before = int(logLines(f).size());
    button(f, "Command3")->click();

    EXPECT_EQ(recipients(message(server, 1)), QStringList{QStringLiteral("ordini@cedi.it")});
    EXPECT_EQ(recipients(message(server, 2)), QStringList{QStringLiteral("secondo@esempio.it")});
    const QStringList log = logLines(f);
    // Exactly five new lines: the marking line, the refusal's error text, the warning, then the
    // second extra's and the main confirmations. The orders stay sent because the main mail went
    // through.
    ASSERT_EQ(log.size(), before + 5);
    EXPECT_EQ(log[before], QStringLiteral("Sono stati inviati e segnati come trasmessi gli ordini Nr. 3/2026, Nr. 7/2026"));
    EXPECT_FALSE(log[before + 1].isEmpty());
    EXPECT_EQ(log.mid(before + 2),
              (QStringList{QStringLiteral("ATTENZIONE.... L'ORDINE NON E' STATO INVIATO"),
                           QStringLiteral("L'ORDINE  E  STATO INVIATO AL SEGUENTE INDIRIZZO secondo@esempio.it"),
                           QStringLiteral("L'ORDINE  E  STATO INVIATO AL SEGUENTE INDIRIZZO ordini@cedi.it")}));
    EXPECT_EQ(state(2026, 3), QStringLiteral("T"));
    EXPECT_EQ(state(2026, 7), QStringLiteral("T"));
}

TEST(OrderMail, ARefusedConnectionLeavesTheOrdersOpenAndSaysSo) {
    TestRoot t;
    t.makeDataFolder();
    outlet(QStringLiteral("127.0.0.1"), QStringLiteral("primo@esempio.it"));
    // Nothing listens on this port, so the connection itself is refused.
    account(unusedPort());
    openOrders();
    trxord* f = built();
    const int before = int(logLines(f).size());
    button(f, "Command3")->click();

    const QStringList log = logLines(f);
    ASSERT_EQ(log.size(), before + 2);
    EXPECT_FALSE(log[before].isEmpty());
    EXPECT_FALSE(log[before].contains(kPassword));
    // The warning ends in a blank, unlike the one logged after a refused extra recipient.
    EXPECT_EQ(log[before + 1], QStringLiteral("ATTENZIONE.... L'ORDINE NON E' STATO INVIATO "));
    EXPECT_EQ(state(2026, 3), QStringLiteral("I"));
    EXPECT_EQ(state(2026, 7), QStringLiteral("I"));
    EXPECT_EQ(sentMarks(2026, 7), (QList<int>{0, 0}));
    // A failed send here also disables Command3, unlike trxord2 below, which keeps it enabled for
    // a retry.
    EXPECT_FALSE(button(f, "Command3")->isEnabled());
}

TEST(OrderMail, AnOrderDeletedAfterTheBuildDoesNotKeepTheOthersOpen) {
    TestRoot t;
    t.makeDataFolder();
    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // The workbook built here still lists order 3 when it is sent.
    trxord* f = builtFor(server);
    // Another window deletes the older order while the workbook waits to be sent.
    run(QStringLiteral("DELETE FROM movimenti WHERE bnumer = 3"));
    run(QStringLiteral("DELETE FROM testa WHERE Numero = 3"));
    button(f, "Command3")->click();

    ASSERT_FALSE(message(server, 1).isEmpty());
    EXPECT_EQ(state(2026, 7), QStringLiteral("T"));
    EXPECT_EQ(sentMarks(2026, 7), (QList<int>{1, 1}));
    // The vanished order causes no warning and does not stop order 7 from being marked sent.
    EXPECT_FALSE(logHolds(f, QStringLiteral("ATTENZIONE")));
    EXPECT_EQ(logLines(f).last(), QStringLiteral("L'ORDINE  E  STATO INVIATO AL SEGUENTE INDIRIZZO ordini@cedi.it"));
}

TEST(OrderMail, OrtofruttaGoesToTheConfiguredAddressOnly) {
    // Each pass gets its own root, server and settings, so the ortofrutta address set in the first
    // pass cannot leak into the second.
    for (const bool configured : {true, false}) {
        TestRoot t;
        t.makeDataFolder();
        SmtpTestServer server;
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        outlet();
        account(server.port());
        if (configured)
            settings::setValue(QStringLiteral("posta/ortofrutta"), QStringLiteral("frutta@esempio.it"));
        openOrders();
        trxord* f = built();
        // The order type is changed after the build and before the send, so the recipient is
        // chosen when Command3 runs.
        M().tipo_ord = QStringLiteral("O");
        button(f, "Command3")->click();
        const QString expected = configured ? QStringLiteral("frutta@esempio.it") : QStringLiteral("ordini@cedi.it");
        EXPECT_EQ(recipients(message(server, 1)), QStringList{expected});
        EXPECT_EQ(logLines(f).last(), QStringLiteral("L'ORDINE  E  STATO INVIATO AL SEGUENTE INDIRIZZO ") + expected);
    }
}

TEST(OrderMail, ManualModeSendsNothing) {
    TestRoot t;
    t.makeDataFolder();
    outlet();
    openOrders();
    M().modo_invio = 2;
    trxord* f = built();
    const QStringList before = logLines(f);
    button(f, "Command3")->click();
    // In mode 2 Command3 adds no log line and changes no order, yet it still leaves the send
    // button disabled and Command2 enabled.
    EXPECT_EQ(logLines(f), before);
    EXPECT_EQ(state(2026, 7), QStringLiteral("I"));
    EXPECT_FALSE(button(f, "Command3")->isEnabled());
    EXPECT_TRUE(button(f, "Command2")->isEnabled());
}

namespace {

// A stand-in mail client that writes the arguments it was started with, one a line.
QString recordingClient(const QString& folder) {
    const QString script = folder + QStringLiteral("/client.sh");
    QFile f(script);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Each argument goes on its own line into args.tmp, and the file is then renamed to args.txt,
    // so `waitArgs`, which waits only for the file to exist, never reads it half written. The
    // script needs a POSIX `/bin/sh`.
    f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
            "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// Polls every 20 ms for at most 10 s; on a timeout the open fails and the list is empty.
// `SkipEmptyParts` drops the empty piece after the final newline.
QStringList waitArgs(const QString& folder) {
    QDeadlineTimer t(10000);
    QFile f(folder + QStringLiteral("/args.txt"));
    while (!f.exists() && !t.hasExpired())
        QThread::msleep(20);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

TEST(MailClient, ModeOneHandsTheWorkbookToTheClientAndClosesTheWindows) {
    TestRoot t;
    t.makeDataFolder();
    outlet();
    // The main window's load reads the outlet's settings; the order list and the editor are open too.
    for (const char* other : {"Main", "Ord03", "ord02"})
        ASSERT_NE(forms::show(QString::fromLatin1(other)), nullptr) << other;
    openOrders();
    M().modo_invio = 1;
    const QString client = recordingClient(t.root());
    // The setting holds the program followed by fixed arguments; the client receives those
    // arguments first and then the workbook's absolute path, as the check below expects.
    settings::setValue(QStringLiteral("posta/client"), client + QStringLiteral(" --attach"));

    trxord* f = forms::show<trxord>();
    f->Form_Activate();
    button(f, "Command1")->click();

    // `waitArgs` blocks until the client has written its arguments, so by then the hand-over has
    // started and the windows can be checked as closed.
    EXPECT_EQ(waitArgs(t.root()),
              (QStringList{QStringLiteral("--attach"), QFileInfo(t.real(QStringLiteral("c:\\sorvel\\ordine.CSV"))).absoluteFilePath()}));
    // The program's windows close; nothing is ended by force.
    for (const char* name : {"trxord", "ord02", "Ord03", "Main"})
        EXPECT_FALSE(forms::isLoaded(QString::fromLatin1(name))) << name;
    // Nothing was sent from the program: the orders stay open.
    EXPECT_EQ(state(2026, 7), QStringLiteral("I"));
}

TEST(MailClient, AMissingClientIsLoggedAndTheWindowStays) {
    TestRoot t;
    t.makeDataFolder();
    outlet();
    openOrders();
    M().modo_invio = 1;
    settings::setValue(QStringLiteral("posta/client"), t.root() + QStringLiteral("/manca.sh --attach"));
    trxord* f = forms::show<trxord>();
    f->Form_Activate();
    button(f, "Command1")->click();
    ASSERT_TRUE(forms::isLoaded(QStringLiteral("trxord")));
    // The message names only the program part of the setting, without " --attach", and the window
    // and its send button stay usable.
    EXPECT_EQ(logLines(f).last(), QStringLiteral("Il file ") + t.root() + QStringLiteral("/manca.sh non esiste !!!"));
    EXPECT_TRUE(button(f, "Command3")->isEnabled());

    // "Invia ordine" in this mode tries the client again.
    const QString client = recordingClient(t.root());
    settings::setValue(QStringLiteral("posta/client"), client);
    // Now the setting has no extra arguments, so the client receives just the path.
    button(f, "Command3")->click();
    EXPECT_EQ(waitArgs(t.root()), QStringList{QFileInfo(t.real(QStringLiteral("c:\\sorvel\\ordine.CSV"))).absoluteFilePath()});
}

namespace {

// What the program writes to its log while alive.
class LogCatcher {
public:
    LogCatcher() {
        lines().clear();
        // A captureless lambda converts to the plain function pointer Qt needs, so it cannot reach
        // `this`; that is why the lines live in a function-level static. Every message type is
        // caught, and the list is cleared each time a catcher is made.
        before_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    // Puts back whatever handler was active before, so later tests log normally.
    ~LogCatcher() { qInstallMessageHandler(before_); }
    QString text() const { return lines().join(QLatin1Char('\n')); }

private:
    static QStringList& lines() {
        static QStringList kept;
        return kept;
    }
    QtMessageHandler before_;
};

}  // namespace

// xdg-email starts, then finds no mail client, at once or seconds later, often with dozens of lines of the
// desktop's own English on its error output. The windows do not wait for it: they close as the hand-over
// starts, and its failure, whenever it comes, is one Italian sentence naming the launcher, while what the
// launcher wrote goes to the log; nothing was sent, so the orders stay open.
TEST(MailClient, AClientThatGivesUpIsToldOnceAfterTheWindowsHaveClosed) {
    struct Case {
        const char* name;
        bool waits;  // gives up only once the test lets it
        int lines;   // of English it writes on its error output before giving up
    } cases[] = {{"gives up at once", false, 1}, {"gives up later", true, 1}, {"gives up with many lines", false, 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRoot t;
        t.makeDataFolder();
        outlet();
        for (const char* other : {"Main", "Ord03"})
            ASSERT_NE(forms::show(QString::fromLatin1(other)), nullptr) << other;
        openOrders();
        M().modo_invio = 1;
        // The waiting script loops until this file exists; creating it is what lets the script
        // give up.
        const QString go = t.root() + QStringLiteral("/via");
        const QString failing = t.root() + QStringLiteral("/senza-client.sh");
        {
            QFile f(failing);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
            if (c.waits)
                f.write("while [ ! -e '" + go.toLocal8Bit() + "' ]; do sleep 0.05; done\n");
            f.write("echo \"xdg-email: no method available for opening 'mailto:'\" >&2\n");
            f.write("i=2\nwhile [ $i -le " + QByteArray::number(c.lines) + " ]; do\n"
                    "  echo \"grep: /usr/share/applications//: Is a directory\" >&2\n"
                    "  echo \"/usr/bin/xdg-open: 882: x-www-browser: not found\" >&2\n"
                    "  i=$((i+2))\ndone\n");
            f.write("exit 3\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        settings::setValue(QStringLiteral("posta/client"), failing + QStringLiteral(" --attach"));
        // Reading the count first lets the waiting case check for exactly one more hand-over in
        // progress.
        const int before = processes::handOversUnderWay();
        LogCatcher log;
        trxord* f = forms::show<trxord>();
        f->Form_Activate();
        button(f, "Command1")->click();

        for (const char* name : {"trxord", "Ord03", "Main"})
            EXPECT_FALSE(forms::isLoaded(QString::fromLatin1(name))) << name;
        if (c.waits) {
            EXPECT_EQ(processes::handOversUnderWay(), before + 1);
            QCoreApplication::processEvents();
            // While the script is still waiting and the windows are already gone, no dialog has
            // appeared yet.
            EXPECT_TRUE(t.dialogs().messages.isEmpty());
            QFile flag(go);
            ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
        }
        // Waits for every hand-over to end, bounded by 60000, then processes events so that the
        // failure report can post its dialog.
        processes::settleHandOvers(60000);
        QCoreApplication::processEvents();
        ASSERT_EQ(t.dialogs().messages.size(), 1);
        EXPECT_EQ(t.dialogs().messages.first().icon, dialogs::Icon::Critical);
        // The sentence names the script only by its file name, with no folder and no arguments.
        EXPECT_EQ(t.dialogs().lastText(), QStringLiteral("ATTENZIONE.... Il programma di posta non si è aperto, l'ordine non è stato "
                                                         "consegnato: il programma senza-client.sh non è riuscito ad avviarlo"));
        const QString logged = log.text();
        EXPECT_TRUE(logged.contains(QFileInfo(t.real(QStringLiteral("c:\\sorvel\\ordine.CSV"))).absoluteFilePath()))
            << logged.toStdString();
        // The exit code 3 and the first line of error output are logged together; the other
        // English lines go to the log only, never to the dialog.
        EXPECT_TRUE(logged.contains(QStringLiteral("(codice 3): xdg-email: no method available for opening 'mailto:'")))
            << logged.toStdString();
        if (c.lines > 1) {
            EXPECT_TRUE(logged.contains(QStringLiteral("x-www-browser: not found"))) << logged.toStdString();
        }
        EXPECT_EQ(state(2026, 7), QStringLiteral("I"));
    }
}

TEST(SecondTransmissionForm, MailsThePdfMarksTheHeaderOnlyAndStopsAfterASuccess) {
    TestRoot t;
    t.makeDataFolder();
    outlet();
    openOrders();
    M().modo_invio = 2;  // the second form mails whatever the sending mode
    M().tipo_ord = QStringLiteral("O");
    settings::setValue(QStringLiteral("posta/ortofrutta"), QStringLiteral("frutta@esempio.it"));
    settings::setValue(QStringLiteral("posta/smtp_in_chiaro"), 1);

    trxord2* f = forms::show<trxord2>();
    f->Form_Activate();
    // The window shows the upper-case name. The test later writes "Ordine.pdf", and the send still
    // finds that file.
    EXPECT_EQ(box(f, "nomefile")->text(), QStringLiteral("c:\\sorvel\\ORDINE.PDF"));
    EXPECT_EQ(logLines(f), QStringList{QStringLiteral("Programma pronto per eseguire le operazioni desiderate")});
    EXPECT_EQ(box(f, "numerw")->text(), QStringLiteral("7"));

    // No file yet.
    button(f, "Command3")->click();
    EXPECT_EQ(t.dialogs().lastText(),
              QStringLiteral("File PDF c:\\sorvel\\ORDINE.PDF non esiste e non si può inviare al CEDI !!!"));

    t.writeFile(QStringLiteral("c:\\sorvel\\Ordine.pdf"), "%PDF-1.4 order");
    // A failed mail can be tried again.
    settings::setValue(QStringLiteral("posta/port"), unusedPort());
    button(f, "Command3")->click();
    EXPECT_EQ(logLines(f).last(), QStringLiteral("ATTENZIONE.... L'ORDINE NON E' STATO INVIATO "));
    // After a failure trxord2 keeps Command3 enabled and changes no order, so the same click can
    // try again.
    EXPECT_TRUE(button(f, "Command3")->isEnabled());
    EXPECT_EQ(state(2026, 7), QStringLiteral("I"));

    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    settings::setValue(QStringLiteral("posta/port"), server.port());
    button(f, "Command3")->click();
    const QJsonObject msg = message(server, 1);
    // It goes to the main address even though the order type is "O" and an ortofrutta address is
    // set.
    EXPECT_EQ(recipients(msg), QStringList{QStringLiteral("ordini@cedi.it")});
    const QJsonArray att = msg.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(att.size(), 1);
    EXPECT_EQ(QByteArray::fromBase64(att[0].toObject().value(QStringLiteral("data")).toString().toLatin1()),
              QByteArray("%PDF-1.4 order"));
    EXPECT_EQ(state(2026, 7), QStringLiteral("T"));
    // Only order 7's header becomes "T"; its lines keep mark 0, and order 3 stays open. Success
    // then disables Command3.
    EXPECT_EQ(sentMarks(2026, 7), (QList<int>{0, 0}));
    EXPECT_EQ(state(2026, 3), QStringLiteral("I"));
    EXPECT_FALSE(button(f, "Command3")->isEnabled());
}

TEST(OrderMail, AServerWithoutEncryptionGetsNothingUnlessTheSettingsAllowIt) {
    TestRoot t;
    t.makeDataFolder();
    SmtpTestServer server(QStringLiteral("negozio@esempio.it"), kPassword);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    outlet();
    account(server.port());
    settings::setValue(QStringLiteral("posta/smtp_in_chiaro"), 0);
    openOrders();
    trxord* f = built();
    button(f, "Command3")->click();
    const QStringList log = logLines(f);
    ASSERT_GE(log.size(), 2);
    // The error line just before the warning mentions STARTTLS.
    EXPECT_TRUE(log[log.size() - 2].contains(QStringLiteral("STARTTLS"))) << log[log.size() - 2].toStdString();
    EXPECT_EQ(log.last(), QStringLiteral("ATTENZIONE.... L'ORDINE NON E' STATO INVIATO "));
    // Waits only briefly (300) for a first message and expects none to have arrived.
    EXPECT_TRUE(server.waitMessage(1, 300).isEmpty());
    EXPECT_EQ(state(2026, 7), QStringLiteral("I"));
}
