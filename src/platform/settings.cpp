#include "platform/settings.h"

#include "platform/codec.h"
#include "platform/safefile.h"
#include "platform/drive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <cctype>

namespace settings {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QByteArray kBom("\xEF\xBB\xBF");

QString& lastError() {
    static QString text;
    return text;
}

// The file as lines. People edit it by hand with any editor: a byte-order mark, comment lines
// (";" or "#") and lines that are not "name=value" are kept as they are and written back untouched.
struct IniFile {
    bool bom = false;
    // Lines an editor saved in the Windows code page rather than UTF-8 (each line is told apart, as a
    // file the program wrote may have been added to by hand): they are read and written back in it, so
    // their accented letters stay as they were.
    QSet<QString> windows1252Lines;
    QSet<QString> utf8Lines;
    QStringList lines;

    struct Entry {
        int line = -1;
        QString value;
    };

    static QString sectionOf(const QString& line) {
        const QString t = line.trimmed();
        if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
            return t.mid(1, t.size() - 2).trimmed();
        return {};
    }
    static bool isSectionLine(const QString& line) {
        const QString t = line.trimmed();
        return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
    }
    static bool isComment(const QString& line) {
        const QString t = line.trimmed();
        return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
    }

    // Where a key of a section stands ({-1} when it is not there) and, for a missing key, the line after
    // which it goes (-1: the section is missing too).
    Entry find(const QString& section, const QString& name, int* insertAfter = nullptr) const {
        QString current = QStringLiteral("General");
        bool inSection = section.compare(current, Qt::CaseInsensitive) == 0;
        int last = -1;
        for (int i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (isSectionLine(line)) {
                current = sectionOf(line);
                inSection = current.compare(section, Qt::CaseInsensitive) == 0;
                if (inSection)
                    last = i;
                continue;
            }
            if (!inSection || isComment(line))
                continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0) {
                continue;
            }
            last = i;
            if (line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return {i, decode(line.mid(eq + 1).trimmed())};
        }
        if (insertAfter)
            *insertAfter = last;
        return {};
    }

    // Values are read as the Qt settings writer wrote them before: quoted when they hold special
    // characters, with backslash escapes. A plain hand-written value is taken as it stands.
    static QString decode(const QString& raw) {
        QString out;
        bool quoted = false;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const QChar c = raw[i];
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
                continue;
            }
            if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
                const QChar n = raw[++i];
                switch (n.unicode()) {
                case 'n': out += QLatin1Char('\n'); break;
                case 'r': out += QLatin1Char('\r'); break;
                case 't': out += QLatin1Char('\t'); break;
                case '0': out += QChar(0); break;
                case 'x': {
                    // "\x1b": a control character as the Qt settings writer escaped it.
                    qsizetype end = i + 1;
                    while (end < raw.size() && end - i <= 4 && isxdigit(raw[end].toLatin1()))
                        ++end;
                    bool ok = false;
                    const uint code = raw.mid(i + 1, end - i - 1).toUInt(&ok, 16);
                    if (ok) {
                        out += QChar(char16_t(code));
                        i = end - 1;
                    } else {
                        out += n;
                    }
                    break;
                }
                default: out += n; break;
                }
                continue;
            }
            if (!quoted && (c == QLatin1Char(';') || c == QLatin1Char('#')) && i > 0 && raw[i - 1].isSpace()) {
                // A comment after the value.
                while (out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char('\t')))
                    out.chop(1);
                break;
            }
            out += c;
        }
        if (out.startsWith(QLatin1String("@@")))
            out.remove(0, 1);  // the Qt settings writer doubled a leading "@"
        return out;
    }

    static QString encode(const QString& v) {
        bool needsQuotes = v.isEmpty() ? false : (v.front().isSpace() || v.back().isSpace());
        QString body;
        for (const QChar c : v) {
            switch (c.unicode()) {
            case '"': body += QStringLiteral("\\\""); break;
            case '\\': body += QStringLiteral("\\\\"); break;
            case '\n': body += QStringLiteral("\\n"); break;
            case '\r': body += QStringLiteral("\\r"); break;
            case '\t': body += QStringLiteral("\\t"); break;
            case 0: body += QStringLiteral("\\0"); break;
            case ';':
            case '#':
            case ',':
            case '=':
                needsQuotes = true;
                body += c;
                break;
            default:
                body += c;
            }
        }
        if (body.startsWith(QLatin1Char('@')))
            body.prepend(QLatin1Char('@'));
        return needsQuotes ? QLatin1Char('"') + body + QLatin1Char('"') : body;
    }

    bool read(const QString& path, QString* error) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("Impossibile leggere il file delle impostazioni %1: %2").arg(path, safefile::errorText(f));
            return false;
        }
        QByteArray bytes = f.readAll();
        bom = bytes.startsWith(kBom);
        if (bom)
            bytes.remove(0, kBom.size());
        lines.clear();
        windows1252Lines.clear();
        utf8Lines.clear();
        for (QByteArray raw : bytes.split('\n')) {
            if (raw.endsWith('\r'))
                raw.chop(1);
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString line = utf8.decode(raw);
            if (utf8.hasError()) {
                line = codec::decode(raw);
                windows1252Lines.insert(line);
            } else {
                utf8Lines.insert(line);
            }
            lines << line;
        }
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return true;
    }

    QByteArray bytes() const {
        QByteArray out = bom ? kBom : QByteArray();
        for (const QString& l : lines) {
            // Every line goes back as it was read; a new one in a file written in the code page goes in it too,
            // unless the code page cannot hold it.
            const QByteArray legacy = codec::encode(l);
            const bool inCodePage = windows1252Lines.contains(l) ||
                                    (!utf8Lines.contains(l) && !windows1252Lines.isEmpty() && codec::decode(legacy) == l);
            out += (inCodePage ? legacy : l.toUtf8()) + '\n';
        }
        return out;
    }
};

void splitKey(const QString& key, QString* section, QString* name) {
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    *section = slash < 0 ? QStringLiteral("General") : key.left(slash);
    *name = slash < 0 ? key : key.mid(slash + 1);
}

QString valueText(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

bool failWith(const QString& text) {
    lastError() = text;
    return false;
}

}  // namespace

QString iniPath() { return drive::realPath(QStringLiteral("c:\\windows\\sorvel.ini")); }

QString lastErrorText() { return lastError(); }

QVariant value(const QString& key, const QVariant& defaultValue) {
    const QString path = iniPath();
    if (!QFileInfo(path).isFile())
        return defaultValue;
    // Read afresh each time: the root (and so the file) may change between calls, and a person may
    // have edited it.
    IniFile ini;
    QString error;
    if (!ini.read(path, &error)) {
        lastError() = error;
        return defaultValue;
    }
    QString section, name;
    splitKey(key, &section, &name);
    const IniFile::Entry e = ini.find(section, name);
    if (e.line < 0)
        return defaultValue;
    return e.value;
}

bool setValue(const QString& key, const QVariant& v) {
    const QString path = iniPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return failWith(QStringLiteral("Impossibile scrivere il file delle impostazioni %1: la cartella %2 non può essere creata")
                            .arg(path, folder));
    IniFile ini;
    const QFileInfo info(path);
    if (info.exists()) {
        if (!info.isFile())
            return failWith(QStringLiteral("Impossibile scrivere il file delle impostazioni %1: non è un file").arg(path));
        QString error;
        if (!ini.read(path, &error))
            return failWith(error);
    }
    QString section, name;
    splitKey(key, &section, &name);
    int after = -1;
    const IniFile::Entry e = ini.find(section, name, &after);
    const QString line = name + QLatin1Char('=') + IniFile::encode(valueText(v));
    if (e.line >= 0) {
        ini.lines[e.line] = line;
    } else if (after >= 0) {
        ini.lines.insert(after + 1, line);
    } else {
        if (!ini.lines.isEmpty() && !ini.lines.last().trimmed().isEmpty())
            ini.lines << QString();
        ini.lines << QLatin1Char('[') + section + QLatin1Char(']') << line;
    }

    // The file holds passwords: the new content is owner-only before it takes the old one's place.
    QSaveFile out(path);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return failWith(QStringLiteral("Impossibile scrivere il file delle impostazioni %1: %2").arg(path, safefile::errorText(out)));
    out.setPermissions(kOwnerOnly);
    const QByteArray bytes = ini.bytes();
    if (out.write(bytes) != bytes.size() || !out.commit())
        return failWith(QStringLiteral("Impossibile scrivere il file delle impostazioni %1: %2").arg(path, safefile::errorText(out)));
    if (!QFile::setPermissions(path, kOwnerOnly))
        return failWith(QStringLiteral("Impossibile proteggere il file delle impostazioni %1").arg(path));
    lastError().clear();
    return true;
}

}  // namespace settings
