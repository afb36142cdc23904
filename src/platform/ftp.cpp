#include "platform/ftp.h"

#include "platform/curltext.h"
#include "platform/safefile.h"
#include "platform/drive.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace ftp {

namespace {

constexpr int kDefaultTimeout = 20;
// Below this many bytes a second for a whole time-out, a transfer counts as stalled: a server that
// trickles a few bytes now and then is dropped like one that sends nothing.
constexpr long kLowSpeedBytes = 1024;
constexpr qint64 kDefaultMaxListing = qint64(16) * 1024 * 1024;
constexpr long kDefaultMaxSeconds = 3600;

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool hasControlChars(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// A name a server gave us, fit to become a local file name: no folders, no drive, no way out of the
// target folder, nothing that would reach a command line or a message as a control character.
bool isPlainFileName(const QString& name) { return drive::isPlainFileName(name); }

qint64 positiveSetting(const char* key, qint64 fallback) {
    bool ok = false;
    const qint64 v = settings::value(QString::fromLatin1(key), fallback).toLongLong(&ok);
    return ok && v > 0 ? v : fallback;
}


// "a/b/../c" -> {"a","c"}, from the login folder; false when the path climbs above it or holds control
// characters.
bool normalisedComponents(const QString& path, QStringList* out) {
    if (hasControlChars(path))
        return false;
    QStringList parts;
    for (const QString& p : path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (parts.isEmpty())
                return false;
            parts.removeLast();
            continue;
        }
        parts << p;
    }
    *out = parts;
    return true;
}

// A download as it is written: the file, its size so far and its last bytes (for its own check).
struct Download {
    QSaveFile* file = nullptr;
    qint64 size = 0;
    QByteArray tail;
};

size_t writeToSaveFile(char* data, size_t size, size_t n, void* user) {
    auto* d = static_cast<Download*>(user);
    const qint64 len = qint64(size * n);
    if (d->file->write(data, len) != len)
        return 0;
    d->size += len;
    if (len >= FtpClient::kTail) {
        d->tail = QByteArray(data + len - FtpClient::kTail, FtpClient::kTail);
    } else {
        d->tail.append(data, qsizetype(len));
        if (d->tail.size() > FtpClient::kTail)
            d->tail.remove(0, d->tail.size() - FtpClient::kTail);
    }
    return size_t(len);
}

struct Listing {
    QByteArray bytes;
    qint64 cap = 0;
    bool overflow = false;
};

size_t appendToListing(char* data, size_t size, size_t n, void* user) {
    auto* l = static_cast<Listing*>(user);
    if (l->bytes.size() + qint64(size * n) > l->cap) {
        l->overflow = true;
        return 0;  // ends the transfer
    }
    l->bytes.append(data, qsizetype(size * n));
    return size * n;
}

size_t readFromFile(char* buffer, size_t size, size_t n, void* user) {
    const qint64 got = static_cast<QFile*>(user)->read(buffer, qint64(size * n));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

}  // namespace

struct FtpClient::Impl {
    QString host;
    int port = 0;
    QString user;
    QString password;
    int timeout = kDefaultTimeout;

    CURL* curl = nullptr;
    bool connected = false;
    QStringList dir;  // current remote folder, from the login folder
    QStringList entries;
    QString lastError;

    ~Impl() { close(); }

    void close() {
        if (curl)
            curl_easy_cleanup(curl);  // says goodbye to the server and drops the connection
        curl = nullptr;
        connected = false;
        dir.clear();
        entries.clear();
    }

    bool validHost() const {
        static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._\\-]+$|^\\[[0-9A-Fa-f:.]+\\]$"));
        return re.match(host).hasMatch();
    }

    QByteArray url(const QStringList& folders, const QString& file = {}) const {
        QByteArray u = "ftp://" + host.toUtf8() + ':' + QByteArray::number(port > 0 ? port : 21) + '/';
        for (const QString& f : folders)
            u += QUrl::toPercentEncoding(f) + '/';
        if (!file.isEmpty())
            u += QUrl::toPercentEncoding(file);
        return u;
    }

    // Fresh options on the handle that keeps the connection: each call says exactly what it needs.
    void prepare(const QByteArray& u) {
        globalInit();
        if (!curl)
            curl = curl_easy_init();
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, u.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(timeout));
        curl_easy_setopt(curl, CURLOPT_FTP_RESPONSE_TIMEOUT, long(timeout));
        curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, long(timeout) * 1000L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(timeout));
        // However it goes, one operation ends within a bound no real transfer meets.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(positiveSetting("limiti/ftp_durata_secondi", kDefaultMaxSeconds)));
        curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
        curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_MULTICWD));
    }

    bool perform(const QString& what) {
        const CURLcode rc = curl_easy_perform(curl);
        if (rc == CURLE_OK) {
            lastError.clear();
            return true;
        }
        long serverCode = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &serverCode);
        lastError = what + QStringLiteral(": ") + curltext::failure(rc, serverCode);
        return false;
    }

    bool requireConnection() {
        if (connected)
            return true;
        lastError = QStringLiteral("Non connesso al server FTP");
        return false;
    }

    // A remote file name of a transfer, split into its folder (relative to the current one) and its
    // name; false, with the error set, when not connected or the name is not acceptable.
    bool remoteFile(const QString& remoteName, QStringList* folder, QString* file) {
        if (!requireConnection())
            return false;
        if (!normalisedComponents(remoteName, folder) || folder->isEmpty()) {
            lastError = QStringLiteral("Nome di file remoto non valido: ") + remoteName;
            return false;
        }
        *file = folder->takeLast();
        return true;
    }
};

FtpClient::FtpClient() : d(std::make_unique<Impl>()) {}
FtpClient::~FtpClient() = default;

void FtpClient::setHost(const QString& host) { d->host = host.trimmed(); }
void FtpClient::setPort(int port) { d->port = port; }
void FtpClient::setUser(const QString& user) { d->user = user; }
void FtpClient::setPassword(const QString& password) { d->password = password; }
void FtpClient::setTimeout(int seconds) { d->timeout = seconds > 0 ? seconds : kDefaultTimeout; }
QString FtpClient::host() const { return d->host; }
int FtpClient::port() const { return d->port > 0 ? d->port : 21; }
bool FtpClient::isConnected() const { return d->connected; }
QString FtpClient::remoteDir() const { return d->dir.join(QLatin1Char('/')); }
QString FtpClient::lastErrorText() const { return d->lastError; }

int FtpClient::connect() {
    d->close();  // a connection left open by an earlier exchange is replaced
    if (d->host.isEmpty()) {
        d->lastError = QStringLiteral("Server FTP non impostato");
        return 0;
    }
    if (!d->validHost()) {
        d->lastError = QStringLiteral("Nome del server FTP non valido");
        return 0;
    }
    if (hasControlChars(d->user) || hasControlChars(d->password)) {
        d->lastError = QStringLiteral("Utente o password FTP non validi");
        return 0;
    }
    // Nothing to fetch: logging in and reaching the login folder is the whole request.
    d->prepare(d->url({}));
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    if (!d->perform(QStringLiteral("Connessione al server ") + d->host + QStringLiteral(" non riuscita"))) {
        d->close();
        return 0;
    }
    d->connected = true;
    return 1;
}

int FtpClient::changeRemoteDir(const QString& dir) {
    if (!d->requireConnection())
        return 0;
    QStringList target;
    if (!normalisedComponents(dir, &target)) {
        d->lastError = QStringLiteral("Cartella remota non valida: ") + dir;
        return 0;
    }
    d->prepare(d->url(target));
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    if (!d->perform(QStringLiteral("La cartella remota ") + dir + QStringLiteral(" non esiste")))
        return 0;
    d->dir = target;
    return 1;
}

int FtpClient::getFile(const QString& remoteName, const QString& localPath, const Check& check) {
    QStringList parts;
    QString file;
    if (!d->remoteFile(remoteName, &parts, &file))
        return 0;
    const QString real = drive::realPath(localPath);
    QDir().mkpath(QFileInfo(real).absolutePath());
    QSaveFile out(real);
    if (!out.open(QIODevice::WriteOnly)) {
        d->lastError = QStringLiteral("Impossibile scrivere il file ") + localPath + QStringLiteral(": ") +
                       safefile::errorText(out);
        return 0;
    }
    d->prepare(d->url(d->dir + parts, file));
    Download download{&out, 0, {}};
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, writeToSaveFile);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &download);
    const QString failed = QStringLiteral("Download del file ") + remoteName + QStringLiteral(" non riuscito");
    if (!d->perform(failed)) {
        out.cancelWriting();
        return 0;
    }
    // A size the server gave is held against what came (the library refuses a shorter file); without
    // one, a transfer cut short looks complete, and only the file itself can tell.
    curl_off_t announced = -1;
    curl_easy_getinfo(d->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced < 0 && check) {
        const QString why = check(QByteArrayView(download.tail), download.size);
        if (!why.isEmpty()) {
            out.cancelWriting();
            d->lastError = failed + QStringLiteral(": ") + why;
            return 0;
        }
    }
    if (!out.commit()) {
        d->lastError = QStringLiteral("Impossibile scrivere il file ") + localPath + QStringLiteral(": ") +
                       safefile::errorText(out);
        return 0;
    }
    return 1;
}

int FtpClient::putFile(const QString& localPath, const QString& remoteName) {
    QStringList parts;
    QString file;
    if (!d->remoteFile(remoteName, &parts, &file))
        return 0;
    QFile in(drive::realPath(localPath));
    if (!in.open(QIODevice::ReadOnly)) {
        d->lastError = QStringLiteral("Impossibile leggere il file ") + localPath + QStringLiteral(": ") +
                       safefile::errorText(in);
        return 0;
    }
    d->prepare(d->url(d->dir + parts, file));
    curl_easy_setopt(d->curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(d->curl, CURLOPT_READFUNCTION, readFromFile);
    curl_easy_setopt(d->curl, CURLOPT_READDATA, &in);
    curl_easy_setopt(d->curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(in.size()));
    return d->perform(QStringLiteral("Invio del file ") + remoteName + QStringLiteral(" non riuscito")) ? 1 : 0;
}

int FtpClient::getMatching(const QString& pattern, const QString& localFolder) {
    if (!d->requireConnection())
        return 0;
    const int n = entryCount();
    const QStringList names = d->entries;
    if (n == 0 && !d->lastError.isEmpty())
        return 0;
    const QString folder = drive::realPath(localFolder);
    int fetched = 0;
    QString failure;
    for (const QString& name : names) {
        if (!drive::matches(pattern, name))
            continue;
        if (!isPlainFileName(name)) {
            failure = QStringLiteral("Nome di file remoto non valido: ") + name;
            continue;
        }
        if (getFile(name, folder + QLatin1Char('/') + name))
            ++fetched;
        else
            failure = d->lastError;
    }
    d->lastError = failure;
    return fetched;
}

int FtpClient::entryCount() {
    d->entries.clear();
    if (!d->requireConnection())
        return 0;
    Listing listing;
    listing.cap = positiveSetting("limiti/ftp_elenco_byte", kDefaultMaxListing);
    d->prepare(d->url(d->dir));
    curl_easy_setopt(d->curl, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, appendToListing);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &listing);
    if (!d->perform(QStringLiteral("Lettura della cartella remota non riuscita"))) {
        if (listing.overflow)
            d->lastError = QStringLiteral("Lettura della cartella remota non riuscita: l'elenco dei file supera il limite di "
                                          "%1 byte (limiti/ftp_elenco_byte in sorvel.ini)")
                               .arg(listing.cap);
        return 0;
    }
    for (QString line : QString::fromUtf8(listing.bytes).split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char('\r'));
        // Some servers answer NLST with paths; the entries are the names.
        const qsizetype slash = line.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            line = line.mid(slash + 1);
        // A name that could not be a local file name is no entry at all, wherever the listing goes.
        if (!isPlainFileName(line))
            continue;
        d->entries << line;
    }
    return int(d->entries.size());
}

QString FtpClient::entryName(int index) const {
    return index >= 0 && index < d->entries.size() ? d->entries.at(index) : QString();
}

int FtpClient::deleteRemote(const QString& remoteName) {
    if (!d->requireConnection())
        return 0;
    // The name travels inside a command line: it must not carry a line end of its own.
    if (remoteName.isEmpty() || hasControlChars(remoteName)) {
        d->lastError = QStringLiteral("Nome di file remoto non valido: ") + remoteName;
        return 0;
    }
    const QByteArray command = "DELE " + remoteName.toUtf8();
    curl_slist* cmds = curl_slist_append(nullptr, command.constData());
    // The command goes after the change to the current folder, so the name is taken relative to it.
    d->prepare(d->url(d->dir));
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(d->curl, CURLOPT_POSTQUOTE, cmds);
    const bool ok = d->perform(QStringLiteral("Cancellazione del file ") + remoteName + QStringLiteral(" non riuscita"));
    curl_easy_setopt(d->curl, CURLOPT_POSTQUOTE, nullptr);
    curl_slist_free_all(cmds);
    return ok ? 1 : 0;
}

void FtpClient::disconnect() { d->close(); }

}  // namespace ftp
