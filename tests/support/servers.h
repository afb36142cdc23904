#pragma once
// FTP (pyftpdlib) and SMTP (aiosmtpd) servers for tests, each a child process on 127.0.0.1 on a free
// port with its own temporary folder, stopped when the object goes.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TestServerProcess {
public:
    ~TestServerProcess();
    int port() const { return port_; }
    // Why start() failed.
    QString error() const { return error_; }

protected:
    bool launch(const QString& script, const QStringList& args);

private:
    QProcess proc_;
    int port_ = 0;
    QString error_;
};

class FtpTestServer : public TestServerProcess {
public:
    FtpTestServer(const QString& user = QStringLiteral("ordini"), const QString& password = QStringLiteral("Pw-segreta_9"));
    // Before start(): send file data and listings at this many bytes a second (0: as fast as it can).
    void setTrickle(int bytesPerSecond) { trickle_ = bytesPerSecond; }
    // Before start(): send only this many bytes of every file fetched, with no size and a closing 226, as
    // a server that cuts a transfer short without saying so (-1: whole files).
    void setCutAfter(int bytes) { cutAfter_ = bytes; }
    bool start();
    // The account's login folder (real path).
    QString home() const { return dir_.path(); }
    QString user() const { return user_; }
    QString password() const { return password_; }
    // Writes a file below the login folder ("download/sorvel.rar"), creating folders.
    void put(const QString& relative, const QByteArray& data) const;
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;

private:
    QTemporaryDir dir_;
    QString user_, password_;
    int trickle_ = 0;
    int cutAfter_ = -1;
};

class SmtpTestServer : public TestServerProcess {
public:
    // With a user, the server asks for that login.
    explicit SmtpTestServer(const QString& user = {}, const QString& password = {});
    // Before start(): offer STARTTLS with a self-signed certificate (one no client should trust).
    void setStartTls(bool on) { startTls_ = on; }
    // Before start(): offer STARTTLS with this certificate and key (PEM files, real paths).
    void setCertificate(const QString& certPem, const QString& keyPem) {
        cert_ = certPem;
        key_ = keyPem;
    }
    bool start();
    // Waits for message n (from 1) and returns its JSON summary (see smtpserver.py); "" on time-out.
    QByteArray waitMessage(int n, int msecs = 5000) const;
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString user_, password_;
    bool startTls_ = false;
    QString cert_, key_;
};

// An authority of the outlet's own and a server certificate for 127.0.0.1 signed by it, made with
// openssl in a folder: ca.pem, server.pem and server.key there. False with the reason when openssl fails.
bool makeCaSignedCertificate(const QString& folder, QString* error = nullptr);

// A port on 127.0.0.1 where nothing listens (bound and released).
int unusedPort();
