#pragma once
// The FTP client component: one server account, one connection at a time, blocking calls.
// Results follow the old component's conventions the windows are written against: 1 (or non-zero) when an
// operation was done, 0 when not, counts for listings and multi-file fetches. Transfers are binary and
// passive; every call gives up after the time-out instead of hanging the window.
//
// Remote folders are relative to the account's login folder. Local paths may be logical ("c:\sorvel\x")
// or real. The password is never part of a URL, a log line or the last error text: error texts are made
// of the program's and the library's words only, never of what the server said.
//
// Bounds against a misbehaving server: a transfer slower than 1 KB a second for a whole time-out is
// dropped as stalled; each operation ends after "limiti/ftp_durata_secondi" of sorvel.ini (default 3600);
// a listing may hold "limiti/ftp_elenco_byte" (default 16 MiB).
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace ftp {

class FtpClient {
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    void setHost(const QString& host);
    void setPort(int port);  // 0 or unset: 21
    void setUser(const QString& user);
    void setPassword(const QString& password);
    // Seconds allowed to reach the server and for each reply; a transfer that stalls that long is dropped.
    void setTimeout(int seconds);

    QString host() const;
    int port() const;

    // Logs in. 1 when connected, 0 when not (host missing or unreachable, login refused).
    int connect();
    bool isConnected() const;
    // Changes the current remote folder ("a/b", "/a/b": both from the login folder). Non-zero when done,
    // 0 when the folder does not exist (the current folder is then unchanged).
    int changeRemoteDir(const QString& dir);
    QString remoteDir() const;  // "" for the login folder, else "a/b"

    // A fetched file's own check, for a server that gave no size (a transfer it cut short could end
    // anywhere): the file's last bytes (up to kTail) and its size; "" accepts it, any other text says
    // why it is refused.
    static constexpr int kTail = 4096;
    using Check = std::function<QString(QByteArrayView tail, qint64 size)>;

    // Fetches a file of the current remote folder. The local file is written under a temporary name
    // and replaces the old one only when whole: its size as the server gave it, or, when the server gave
    // none, its own check passed. 1 when fetched, 0 when not.
    int getFile(const QString& remoteName, const QString& localPath, const Check& check = {});
    // Stores a local file in the current remote folder. Non-zero when stored, 0 when not.
    int putFile(const QString& localPath, const QString& remoteName);
    // Fetches every file of the current remote folder whose name matches the pattern ("*", "?",
    // case-blind) into the local folder, under the same names. Returns how many were fetched.
    int getMatching(const QString& pattern, const QString& localFolder);

    // Reads the listing of the current remote folder; returns the number of its entries. Names that could
    // not be a local file name (folders, backslashes, a drive letter, control characters) are left out.
    int entryCount();
    // The name of an entry of the last listing, from 0; "" out of range.
    QString entryName(int index) const;

    // Deletes a file of the current remote folder. Non-zero when deleted, 0 when not.
    int deleteRemote(const QString& remoteName);

    // A text describing the last failure ("" after a success).
    QString lastErrorText() const;

    void disconnect();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace ftp
