/*
 * Runs an FTP exchange for each calling procedure from a table of settings per caller. Each entry
 * gives the server account, which connect result counts as success, whether results go into
 * M().esito_ftp, the remote folder, and the Reaction (status text, message box, or both) for a
 * failed connect, a failed folder change, each step and the end. run reads the account from
 * settings, connects, changes folder, then runs the caller's Steps in order and stops at the first
 * failure. Placeholders %{host}, %{result} and %{error} are filled from the account, the connect
 * result and the client's last error text. run only returns the message; showMessage is what opens
 * the dialog.
 */
#include "common/ftp_exchange.h"

#include "app/modulo1.h"
#include "platform/settings.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace ftpx {

namespace {

using dialogs::Buttons;
using dialogs::Icon;
using dialogs::Message;

// A message with only an OK button. An empty title and no icon stay empty.
Message msg(const QString& text, Icon icon = Icon::None, const QString& title = {}) {
    Message m;
    m.text = text;
    m.icon = icon;
    m.title = title;
    m.buttons = Buttons::Ok;
    return m;
}

// A reaction with status text and no message box.
Reaction status(const QString& text, bool enableExit = false) {
    Reaction r;
    r.status = text;
    r.enableExit = enableExit;
    return r;
}

Reaction message(const Message& m, const QString& statusText = {}, bool enableExit = false) {
    Reaction r;
    r.status = statusText;
    r.message = m;
    r.enableExit = enableExit;
    return r;
}

const QString kConnecting = QStringLiteral("Mi sto connettendo al server....");
const QString kConnected = QStringLiteral("Server Connesso....");
const QString kReceived = QStringLiteral("Files ricevuti.....");
const QString kConnectFailed = QStringLiteral("Connessione al server non riuscita.Riprovare più tardi....");
// The documents' and the order's own wording.
const QString kConnectFailedR = QStringLiteral("Connessione al server non riuscita.Rprovare più tardi....");
const QString kNothingToFetch = QStringLiteral("Non ci sono documenti da scaricare.Riprovare più tardi....");
const QString kWait = QStringLiteral("Attendere...");
const QString kDone = QStringLiteral("Procedura terminata con successo .....");
// Filled with the client's last error text and nothing else.
const QString kLastError = QStringLiteral("%{error}");

// callerInfo looks up an entry at position int(caller) - 1, so each entry's place in this list
// must match its caller's value.
QList<CallerInfo> buildCallers() {
    QList<CallerInfo> list;

    CallerInfo c1;
    c1.caller = Caller::AggSoftware;
    c1.procedure = QStringLiteral("agg_software");
    c1.server = Server::Distribuzione;
    c1.connecting = kWait;
    c1.rule = ConnectRule::OnlyOne;
    // Here %{result} is filled with the connect result, added right after the text.
    c1.connectFailure = message(msg(QStringLiteral("Impossibile connettersi al server %{host}. Riprovare più tardi%{result}")));
    c1.folder = Folder::DownloadProgram;
    c1.folderTested = true;
    c1.folderFailure = message(msg(QStringLiteral("La Directory 'download' non esiste sul server ")));
    // Step texts are indexed by Step::text. This caller has one entry, with no status, and it
    // shows the client's error when any step fails.
    c1.steps = {{QString(), message(msg(kLastError))}};
    list << c1;

    CallerInfo c2;
    c2.caller = Caller::TrxManuale;
    c2.procedure = QStringLiteral("trxManuale");
    c2.server = Server::Distribuzione;
    c2.connecting = kWait;
    // Any nonzero connect result counts as connected.
    c2.rule = ConnectRule::AnyButZero;
    c2.connectFailure = message(msg(QStringLiteral("Impossibile connettersi al server %{host}. Riprovare più tardi"),
                                    Icon::Exclamation, QStringLiteral("Attenzione")));
    c2.folder = Folder::DownloadManuals;
    c2.folderTested = true;
    c2.folderFailure = message(msg(QStringLiteral("La Directory 'manuali' non esiste sul server "), Icon::Exclamation,
                                   QStringLiteral("Attenzione")));
    c2.steps = {{QString(), message(msg(QStringLiteral("Impossibile effettuare il download del file. Riprovare più tardi"),
                                        Icon::Exclamation, QStringLiteral("Attenzione")))}};
    // Names the folder the manual is really saved in.
    c2.done = message(msg(QStringLiteral("File scaricato!\nATTENZIONE: Il Manuale è stato salvato sulla cartella: c:\\sorvel\\"),
                          Icon::Information, QStringLiteral("Avviso")));
    list << c2;

    CallerInfo c3;
    c3.caller = Caller::ScaricoVosk;
    c3.procedure = QStringLiteral("TrxLis.scarico_vosk");
    c3.server = Server::Distribuzione;
    // Used only when the account sets no port of its own.
    c3.port = 21;
    c3.connecting = kConnecting;
    c3.connected = kConnected;
    c3.rule = ConnectRule::OnlyOne;
    c3.recordsConnect = true;
    c3.recordsSteps = true;
    // Only a status line, which also lets the user leave.
    c3.connectFailure = status(kConnectFailed, true);
    c3.folder = Folder::Download;
    c3.folderTested = false;
    c3.steps = {
        {QStringLiteral("Scarico il Listino...."), message(msg(kLastError), {}, true)},  // price list
        {QStringLiteral("Scarico le promozioni ....."), message(msg(kLastError))},     // promotion assignments
        {QString(), message(msg(kLastError))},                                         // promotions
    };
    c3.done = status(kReceived);
    list << c3;

    // A copy of c3 except for the connect failure, which here gives both a critical message with
    // the error and the status line.
    CallerInfo c4 = c3;
    c4.caller = Caller::ScaricoRar;
    c4.procedure = QStringLiteral("TrxLis.scarico_rar");
    c4.connectFailure = message(msg(QStringLiteral("Errore: %{error}"), Icon::Critical), kConnectFailed, true);
    list << c4;

    CallerInfo c5;
    c5.caller = Caller::ScaricoFatture;
    c5.procedure = QStringLiteral("TrxLis.scarico_fatture");
    c5.server = Server::Cooperativa;
    c5.connecting = QStringLiteral("Mi sto connettendo al server per le fatture ....");
    c5.connected = kConnected;
    c5.rule = ConnectRule::OnlyOne;
    c5.recordsConnect = true;
    c5.recordsSteps = true;
    c5.connectFailure = status(kConnectFailedR);
    c5.folder = Folder::None;
    c5.steps = {
        {QString(), Reaction{}},                                            // listing of the documents
        {QStringLiteral("Scarico Documenti...."), status(kNothingToFetch, true)},  // fetch by the outlet's code
    };
    c5.done = status(kReceived);
    list << c5;

    CallerInfo c6;
    c6.caller = Caller::ScrivoFattura;
    c6.procedure = QStringLiteral("TrxLis.scrivo_fattura");
    c6.server = Server::Cooperativa;
    c6.rule = ConnectRule::OnlyOne;
    // Only the deletions are recorded: a failed connect leaves the fetch's count in esito_ftp.
    c6.recordsSteps = true;
    c6.connectFailure = status(kConnectFailed, true);
    c6.folder = Folder::None;
    c6.steps = {{QString(), status(QStringLiteral("Cancellazione files  NON RIUSCITO ...."))}};
    c6.disconnects = false;
    c6.done = status(kDone);
    list << c6;

    CallerInfo c7;
    c7.caller = Caller::ViaFtp;
    c7.procedure = QStringLiteral("Trxvar.via_ftp");
    c7.server = Server::Cooperativa;
    c7.rule = ConnectRule::OnlyOne;
    c7.connectFailure = message(msg(QStringLiteral("Collegamento non riuscito,riprovare .... "), Icon::Critical));
    c7.folder = Folder::None;
    // One step text with an empty reaction, so a failed step here shows nothing unless it is a
    // listing that could not be read.
    c7.steps = {{QString(), Reaction{}}};
    c7.disconnects = false;  // the window disconnects when the user leaves it
    list << c7;

    CallerInfo c8;
    c8.caller = Caller::Exce;
    c8.procedure = QStringLiteral("ord02.exce");
    c8.server = Server::Distribuzione;
    c8.rule = ConnectRule::AnyButZero;
    c8.recordsConnect = true;
    c8.recordsSteps = true;
    // The order editor's messages carry their own titles, the connect failure a different one.
    c8.connectFailure = message(msg(QStringLiteral("ATTENZIONE !!! CONNESSIONE NON DISPONIBILE ...."), Icon::Critical,
                                    QStringLiteral("Calve")));
    c8.folder = Folder::Download;
    c8.folderTested = false;
    c8.steps = {{QString(), message(msg(QStringLiteral("ATTENZIONE !!! Invio file non riuscito ...."), Icon::Critical,
                                        QStringLiteral("sorvel")))}};
    c8.disconnects = false;
    c8.done = message(msg(QStringLiteral("FILE INVIATO CON SUCCESSO"), Icon::Information, QStringLiteral("sorvel")));
    list << c8;

    CallerInfo c9;
    c9.caller = Caller::ScaricoOrdine;
    c9.procedure = QStringLiteral("lis06b.scarico_ordine");
    c9.server = Server::Distribuzione;
    c9.connecting = QStringLiteral("Mi sto connettendo al server per l'ordine ....");
    c9.connected = kConnected;
    c9.rule = ConnectRule::OnlyOne;
    c9.recordsConnect = true;
    c9.recordsSteps = true;
    c9.connectFailure = status(kConnectFailedR);
    c9.folder = Folder::Download;
    c9.folderTested = false;
    c9.steps = {{QStringLiteral("Scarico Ordine...."), status(kNothingToFetch)}};
    c9.done = status(kReceived);
    list << c9;

    // Shows nothing until it ends; a failure is told, never passed off as the procedure's success.
    CallerInfo c10;
    c10.caller = Caller::ScaricoVoskB;
    c10.procedure = QStringLiteral("TrxLis.scarico_vosk_b");
    c10.server = Server::Distribuzione;
    c10.port = 21;
    c10.rule = ConnectRule::OnlyOne;
    c10.connectFailure = status(kConnectFailed, true);
    c10.folder = Folder::None;
    c10.steps = {{QString(), message(msg(kLastError), {}, true)}};
    c10.done = status(kDone, true);
    list << c10;

    return list;
}

// Fills the placeholders in one pass, so a server's text can never be taken for a placeholder.
QString fill(const QString& text, const QString& host, int result, const QString& error) {
    static const QRegularExpression re(QStringLiteral("%\\{(host|result|error)\\}"));
    QString out;
    qsizetype pos = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(pos, m.capturedStart() - pos);
        const QString key = m.captured(1);
        out += key == QLatin1String("host") ? host : key == QLatin1String("result") ? QString::number(result) : error;
        pos = m.capturedEnd();
    }
    out += text.mid(pos);
    return out;
}

// Fills only the status and the message text. The message title is used as it stands.
Reaction filled(const Reaction& r, const QString& host, int result, const QString& error) {
    Reaction out = r;
    out.status = fill(r.status, host, result, error);
    if (out.message)
        out.message->text = fill(out.message->text, host, result, error);
    return out;
}

// Get succeeds only on 1, while Put, GetMatching and Delete succeed on any nonzero result. A
// listing always passes here, because run judges it separately through listingFailed.
bool stepSucceeded(Step::Kind kind, int result) {
    switch (kind) {
    case Step::Kind::Get:
        return result == 1;
    case Step::Kind::List:
        return true;
    case Step::Kind::Put:
    case Step::Kind::GetMatching:
    case Step::Kind::Delete:
        return result != 0;
    }
    return false;
}

}  // namespace

namespace {

// Any server other than Distribuzione reads the cooperativa section.
QString sectionOf(Server server) {
    return server == Server::Distribuzione ? QStringLiteral("distribuzione") : QStringLiteral("cooperativa");
}

}  // namespace

QString notSet(Server server) {
    return QStringLiteral("Server FTP non impostato: scrivere host, user, password (e, se servono, port e cartella) "
                          "nella sezione [%1] del file delle impostazioni %2")
        .arg(sectionOf(server), settings::iniPath());
}

// Gives only the settings file's name, where notSet gives its full path.
QString notSetStatus(Server server) {
    return QStringLiteral("Connessione non tentata: server FTP non impostato nella sezione [%1] di %2")
        .arg(sectionOf(server), QFileInfo(settings::iniPath()).fileName());
}

// A missing port reads as 0, and run then falls back to the caller's port. Host and folder are
// trimmed; user and password are kept as stored.
Account account(Server server) {
    const QString section = server == Server::Distribuzione ? QStringLiteral("distribuzione/") : QStringLiteral("cooperativa/");
    Account a;
    a.host = settings::value(section + QStringLiteral("host")).toString().trimmed();
    a.port = settings::value(section + QStringLiteral("port"), 0).toInt();
    a.user = settings::value(section + QStringLiteral("user")).toString();
    a.password = settings::value(section + QStringLiteral("password")).toString();
    a.cartella = settings::value(section + QStringLiteral("cartella")).toString().trimmed();
    return a;
}

const QList<CallerInfo>& callers() {
    // Built once, on the first call, and shared by every lookup after that.
    static const QList<CallerInfo> list = buildCallers();
    return list;
}

const CallerInfo& callerInfo(Caller caller) { return callers().at(int(caller) - 1); }

// Trailing slashes are removed first, so "pub/" with DownloadManuals gives "pub/download/manuali".
// An empty folder gives "/download" for DownloadProgram.
QString remoteFolder(Folder folder, const QString& cartella) {
    QString base = cartella;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    switch (folder) {
    case Folder::None:
        return {};
    case Folder::Download:
        return base;
    case Folder::DownloadProgram:
        return base + QStringLiteral("/download");
    case Folder::DownloadManuals:
        return base + QStringLiteral("/download/manuali");
    }
    return {};
}

namespace {

Step step(Step::Kind kind, int text, const QString& remote = {}, const QString& local = {}) {
    Step s;
    s.kind = kind;
    s.text = text;
    s.remote = remote;
    s.local = local;
    return s;
}

}  // namespace

Step Step::get(const QString& remote, const QString& localPath, int text) { return step(Kind::Get, text, remote, localPath); }

// The local path comes first in the arguments, but it is stored in local like every other kind.
Step Step::put(const QString& localPath, const QString& remote, int text) { return step(Kind::Put, text, remote, localPath); }

// The pattern travels in remote and the destination folder in local.
Step Step::getMatching(const QString& pattern, const QString& localFolder, int text) {
    return step(Kind::GetMatching, text, pattern, localFolder);
}

// An empty keep function keeps every name in the listing.
Step Step::list(std::function<bool(const QString&)> keep, int text) {
    Step s = step(Kind::List, text);
    s.keep = std::move(keep);
    return s;
}

Step Step::remove(const QString& remote, int text) { return step(Kind::Delete, text, remote); }

Outcome run(ftp::FtpClient& ftp, Caller caller, const QList<Step>& steps, const StatusFn& status) {
    const CallerInfo& info = callerInfo(caller);
    const Account acc = account(info.server);
    // Empty texts and a missing status callback are skipped, so callers with no connecting or
    // connected text show nothing at those points.
    const auto show = [&](const QString& text) {
        if (!text.isEmpty() && status)
            status(text);
    };
    Outcome out;

    show(info.connecting);
    ftp.setHost(acc.host);
    ftp.setUser(acc.user);
    ftp.setPassword(acc.password);
    // A port written in the account wins over the caller's, which is only ever the standard one.
    ftp.setPort(acc.port > 0 ? acc.port : info.port);

    // An account nobody has written yet: the caller's failure, with a message that says where to write it.
    const bool unset = acc.host.isEmpty();
    // With no host, no connection is tried. Result 0 fails under both connect rules.
    out.connectResult = unset ? 0 : ftp.connect();
    out.lastResult = out.connectResult;
    // Written before success is decided, so a failed connect also leaves its result in esito_ftp.
    if (info.recordsConnect)
        M().esito_ftp = out.connectResult;
    // A result of 2 counts as connected for AnyButZero callers but not for OnlyOne callers.
    const bool connected = info.rule == ConnectRule::OnlyOne ? out.connectResult == 1 : out.connectResult != 0;
    if (!connected) {
        out.stage = Outcome::Stage::Connect;
        out.reaction = filled(info.connectFailure, acc.host, out.connectResult, ftp.lastErrorText());
        // An unset account always gets the critical message naming the settings file, even for
        // callers whose failure was only a status line. The status is replaced only when the
        // caller had one.
        if (unset) {
            // The status says the same as the message, not that the server could not be reached.
            if (!out.reaction.status.isEmpty())
                out.reaction.status = notSetStatus(info.server);
            out.reaction.message = msg(notSet(info.server), Icon::Critical);
        }
        show(out.reaction.status);
        return out;
    }
    show(info.connected);

    // A failed folder change stops the run only for callers that test it. For the others its
    // result is recorded and the steps go ahead.
    if (info.folder != Folder::None) {
        const int r = ftp.changeRemoteDir(remoteFolder(info.folder, acc.cartella));
        out.lastResult = r;
        if (r == 0 && info.folderTested) {
            out.stage = Outcome::Stage::Folder;
            // %{result} is the connect result here, not the result of the folder change.
            out.reaction = filled(info.folderFailure, acc.host, out.connectResult, ftp.lastErrorText());
            show(out.reaction.status);
            return out;
        }
    }

    for (int i = 0; i < steps.size(); ++i) {
        const Step& step = steps.at(i);
        // A text index past the caller's list gives an empty StepText: no status, and a failure
        // reaction that shows nothing.
        const StepText text = info.steps.value(step.text);
        show(text.status);
        int r = 0;
        bool listingFailed = false;
        switch (step.kind) {
        case Step::Kind::Get:
            r = ftp.getFile(step.remote, step.local, step.check);
            break;
        case Step::Kind::Put:
            r = ftp.putFile(step.local, step.remote);
            break;
        case Step::Kind::GetMatching:
            r = ftp.getMatching(step.remote, step.local);
            break;
        case Step::Kind::Delete:
            r = ftp.deleteRemote(step.remote);
            break;
        case Step::Kind::List:
            // The entry count also counts as the step's result. Names are added to out.listed only
            // when keep accepts them.
            r = ftp.entryCount();
            // An empty folder is no failure; a listing that could not be read (or was too large) is.
            listingFailed = r == 0 && !ftp.lastErrorText().isEmpty();
            for (int e = 0; e < r; ++e) {
                const QString name = ftp.entryName(e);
                if (!step.keep || step.keep(name))
                    out.listed << name;
            }
            break;
        }
        out.lastResult = r;
        // Listing results are never written into esito_ftp, even for callers that record their
        // steps.
        if (info.recordsSteps && step.kind != Step::Kind::List)
            M().esito_ftp = r;
        // failedStep indexes the steps passed in, not the caller's step texts.
        if (!stepSucceeded(step.kind, r) || listingFailed) {
            out.stage = Outcome::Stage::Step;
            out.failedStep = i;
            Reaction failure = text.failure;
            // The message is added only when the caller's reaction has none of its own.
            if (listingFailed && !failure.message)
                failure.message = msg(kLastError, Icon::Critical);  // an empty list must not read as a full one
            out.reaction = filled(failure, acc.host, out.connectResult, ftp.lastErrorText());
            show(out.reaction.status);
            return out;
        }
    }

    // Callers that set disconnects to false leave the connection open for their own later use.
    if (info.disconnects)
        ftp.disconnect();
    out.ok = true;
    out.stage = Outcome::Stage::Done;
    out.reaction = filled(info.done, acc.host, out.connectResult, ftp.lastErrorText());
    show(out.reaction.status);
    return out;
}

void showMessage(const Reaction& reaction) {
    // A reaction with no message opens nothing; its status was already shown by run.
    if (!reaction.message)
        return;
    const dialogs::Message& m = *reaction.message;
    dialogs::msgBox(m.text, m.buttons, m.icon, m.title, m.defaultButton);
}

}  // namespace ftpx
