#pragma once
// The one way the program exchanges files with an FTP server: set the account, connect, change to the
// caller's remote folder, run the caller's steps in order stopping at the first failure, disconnect.
// Each window that exchanges files is one of the callers below; their status texts, messages and
// reactions are kept here as data, and the routine hands back the reaction the window has to show.
//
// The two accounts come from sorvel.ini, sections [distribuzione] and [cooperativa]: host, port, user,
// password, cartella (the distribution server's download folder). Nothing about them is built in: with
// no host nothing is tried, and the caller's connect-failure reaction carries the message notSet() and,
// where it shows a status, notSetStatus().
#include "platform/dialogs.h"
#include "platform/ftp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ftpx {

enum class Server { Distribuzione, Cooperativa };

struct Account {
    QString host;
    int port = 0;  // 0: the caller's port, else the standard one
    QString user;
    QString password;
    QString cartella;  // download folder, from the login folder
};

// The account as sorvel.ini holds it.
Account account(Server server);
// The message when an account has no host: it names sorvel.ini (its real path) and the section.
QString notSet(Server server);
// The status a window shows then, in place of its connect failure's: the section and the file's name.
QString notSetStatus(Server server);

enum class Caller {
    AggSoftware = 1,  // agg_software: program archive
    TrxManuale,       // trxManuale: user manual
    ScaricoVosk,      // TrxLis.scarico_vosk: price-list and promotion text files
    ScaricoRar,       // TrxLis.scarico_rar: the same as archives
    ScaricoFatture,   // TrxLis.scarico_fatture: delivery documents
    ScrivoFattura,    // TrxLis.scrivo_fattura: deletion of the fetched documents
    ViaFtp,           // Trxvar.via_ftp: order receipts listing
    Exce,             // ord02.exce: order export workbook upload
    ScaricoOrdine,    // lis06b/lis06c.scarico_ordine: order export workbook download
    ScaricoVoskB,     // TrxLis.scarico_vosk_b: the ".dat" price list and promotions, from the login folder
};

enum class ConnectRule { OnlyOne, AnyButZero };

enum class Folder {
    None,             // stay in the login folder
    Download,         // the download folder
    DownloadProgram,  // its subfolder "download"
    DownloadManuals,  // its subfolder "download/manuali"
};

// What a caller does at an outcome. Message texts may hold %{host} (the server), %{result} (the
// connect result) and %{error} (the component's last error text); run() fills them in.
struct Reaction {
    QString status;                           // status text to show, "" for none
    std::optional<dialogs::Message> message;  // message box to show, after the status
    bool enableExit = false;                  // the window's exit button is enabled again
};

// One kind of step of a caller: the status shown before it and the reaction to its failure.
struct StepText {
    QString status;
    Reaction failure;
};

struct CallerInfo {
    Caller caller;
    QString procedure;  // the window and procedure that make the exchange
    Server server;
    int port = 0;  // the port the caller asks for (0: the component's default)
    QString connecting;  // first status text, shown before connecting
    QString connected;   // shown after a connect; "" when the caller has no status label
    ConnectRule rule = ConnectRule::OnlyOne;
    bool recordsConnect = false;  // the connect result goes to esito_ftp
    bool recordsSteps = false;    // the transfer results go to esito_ftp
    Reaction connectFailure;
    Folder folder = Folder::None;
    bool folderTested = false;  // a missing folder ends the exchange
    Reaction folderFailure;
    QList<StepText> steps;  // by Step::text
    bool disconnects = true;  // after the last step
    Reaction done;
};

// The table of the callers.
const CallerInfo& callerInfo(Caller caller);
const QList<CallerInfo>& callers();

// The remote folder of a caller, from the login folder ("" for Folder::None).
QString remoteFolder(Folder folder, const QString& cartella);

// One transfer step.
struct Step {
    enum class Kind { Get, Put, GetMatching, List, Delete };
    Kind kind = Kind::Get;
    int text = 0;    // index into the caller's steps: status before, reaction to failure
    QString remote;  // remote file name or pattern
    QString local;   // local file path (Get, Put) or folder (GetMatching); logical or real
    std::function<bool(const QString&)> keep;  // List: the names to keep (all when unset)
    ftp::FtpClient::Check check;  // Get: the file's own check when the server gives no size

    static Step get(const QString& remote, const QString& localPath, int text = 0);
    static Step put(const QString& localPath, const QString& remote, int text = 0);
    static Step getMatching(const QString& pattern, const QString& localFolder, int text = 0);
    static Step list(std::function<bool(const QString&)> keep = {}, int text = 0);
    static Step remove(const QString& remote, int text = 0);
};

struct Outcome {
    enum class Stage { Connect, Folder, Step, Done };
    bool ok = false;
    Stage stage = Stage::Connect;
    int connectResult = 0;
    int failedStep = -1;  // index into the steps run
    int lastResult = 0;   // result of the last call made
    QStringList listed;   // names kept by list steps, in listing order
    // The caller's reaction, texts filled in. Its status has already been shown; the window shows
    // the message (showMessage) and enables its exit button when asked to.
    Reaction reaction;
};

// Called with each status text; the window sets its label, makes it visible and redraws it at once.
using StatusFn = std::function<void(const QString&)>;

// Runs an exchange for a caller on the window's component. A failure leaves the connection as it is;
// the next exchange on the same component replaces it.
Outcome run(ftp::FtpClient& ftp, Caller caller, const QList<Step>& steps, const StatusFn& status);

// Shows the reaction's message box, when it has one.
void showMessage(const Reaction& reaction);

}  // namespace ftpx
