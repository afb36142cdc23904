/*
 * Runs the helper Python scripts as child processes and reads their port from the first line of
 * their output. launch starts a script and waits for the line "PORT n". The destructor closes the
 * script's input, waits, and kills it if needed. The FTP and SMTP start() methods turn the options
 * set before them into script arguments, with the served files kept in each object's temporary
 * folder. Also makes a CA-signed certificate with openssl and finds a loopback port with no
 * listener.
 */
#include "support/servers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString python() {
    // The system interpreter carries the Debian server packages; a user-level one on PATH may not.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStringLiteral("python3");
}

QString script(const QString& name) {
    // SORVEL_SOURCE_DIR comes from the build as the source tree's root.
    return QStringLiteral(SORVEL_SOURCE_DIR) + QStringLiteral("/tests/support/") + name;
}

}  // namespace

TestServerProcess::~TestServerProcess() {
    // A server never started, or already ended, needs no stopping.
    if (proc_.state() == QProcess::NotRunning)
        return;
    proc_.closeWriteChannel();  // the scripts stop when their input closes
    // It waits 2 s for a clean end, then kills the script and waits again.
    if (!proc_.waitForFinished(2000)) {
        proc_.kill();
        proc_.waitForFinished(2000);
    }
}

bool TestServerProcess::launch(const QString& scriptName, const QStringList& args) {
    // The channels are kept apart so that stdout carries only the port line, while stderr is kept
    // for the error text.
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.start(python(), QStringList{script(scriptName)} + args);
    if (!proc_.waitForStarted(5000)) {
        error_ = proc_.errorString();
        return false;
    }
    QByteArray out;
    QDeadlineTimer deadline(10000);
    // Reads until a newline arrives, all within 10 s; each wait gets only the time that remains.
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (!proc_.waitForReadyRead(int(deadline.remainingTime())))
            break;
        out += proc_.readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("PORT ")) {
        // On failure, the error holds both what the script printed and what it wrote to stderr.
        error_ = QString::fromUtf8(out + proc_.readAllStandardError());
        return false;
    }
    // For example, "PORT 2121" gives 2121; a non-number gives 0, and launch then reports failure.
    port_ = line.mid(5).toInt();
    return port_ > 0;
}

FtpTestServer::FtpTestServer(const QString& user, const QString& password) : user_(user), password_(password) {}

bool FtpTestServer::start() {
    QStringList args{dir_.path(), user_, password_};
    // The arguments are positional: trickle is passed whenever cutAfter is, so cutAfter 100 with
    // no trickle sends "0 100" after the credentials.
    if (trickle_ > 0 || cutAfter_ >= 0)
        args << QString::number(trickle_);
    if (cutAfter_ >= 0)
        args << QString::number(cutAfter_);
    return launch(QStringLiteral("ftpserver.py"), args);
}

void FtpTestServer::put(const QString& relative, const QByteArray& data) const {
    const QString path = dir_.path() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

QByteArray FtpTestServer::read(const QString& relative) const {
    QFile f(dir_.path() + QLatin1Char('/') + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool FtpTestServer::exists(const QString& relative) const {
    return QFileInfo::exists(dir_.path() + QLatin1Char('/') + relative);
}

SmtpTestServer::SmtpTestServer(const QString& user, const QString& password) : user_(user), password_(password) {}

bool SmtpTestServer::start() {
    QStringList args;
    // A given certificate takes precedence over the self-signed STARTTLS.
    if (!cert_.isEmpty())
        args << QStringLiteral("--cert") << cert_ << key_;
    else if (startTls_)
        args << QStringLiteral("--starttls");
    args << dir_.path();
    // The login arguments go last, and only when a user is set.
    if (!user_.isEmpty())
        args << user_ << password_;
    return launch(QStringLiteral("smtpserver.py"), args);
}

QByteArray SmtpTestServer::waitMessage(int n, int msecs) const {
    const QString path = dir_.path() + QStringLiteral("/msg-%1.json").arg(n);
    QDeadlineTimer deadline(msecs);
    // Polls every 20 ms for msg-N.json until the deadline, returning empty on time-out.
    while (!deadline.hasExpired()) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            return f.readAll();
        QThread::msleep(20);
    }
    return {};
}

bool makeCaSignedCertificate(const QString& folder, QString* error) {
    // openssl runs inside folder so that relative names resolve there. It fails on a time-out, a
    // crash or a non-zero exit, and the reason is stored only when error is given.
    const auto openssl = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            if (error)
                *error = QStringLiteral("openssl %1: %2").arg(args.join(QLatin1Char(' ')),
                                                              QString::fromLocal8Bit(p.readAllStandardError()));
            return false;
        }
        return true;
    };
    QFile ext(folder + QStringLiteral("/server.ext"));
    // The extensions file is needed by the last openssl step; failing to write it returns false
    // without setting error.
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n"
              "subjectAltName=IP:127.0.0.1\n");
    ext.close();
    // The steps are chained by &&, so each runs only after the one before succeeds: the
    // self-signed CA, then the server's key and request, then the request signed by the CA with
    // the extensions.
    return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "1",
                    "-subj", "/CN=Autorita del negozio", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"}) &&
           openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                    "/CN=127.0.0.1"}) &&
           openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                    "server.pem", "-days", "1", "-extfile", "server.ext"});
}

int unusedPort() {
    // Port 0 lets the system choose a free port, which getsockname then reads. Any failure returns
    // 0, and closing frees the port again.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}
