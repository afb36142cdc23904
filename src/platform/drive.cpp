/*
 * Maps logical Windows paths onto real files under a root folder and matches names against Windows
 * wildcards. realPath splits a logical path into a drive letter and cleaned components, then
 * resolves each one below root(): first as written, then case-blind, then with trailing blanks and
 * dots stripped. Below a missing folder, the remaining components are appended without any lookup,
 * only stripped the Windows way. Patterns go through translate(), which turns '?', '*' and some
 * dots into DOS wildcard tokens, and then through matchFrom(), a recursive backtracking matcher
 * over the case-folded name. list() resolves a pattern's folder, filters its files with matches()
 * and sorts them; shown, exists, remove and listedFile build on list().
 */
#include "platform/drive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <algorithm>

namespace drive {

namespace {

// Pattern tokens after the translation Windows applies before matching (the DOS wildcards).
enum class Tok { Literal, Star, DosStar, DosQm, DosDot };

// ch holds the case-folded character of a literal, so it compares against a name folded the same
// way; wildcard tokens never compare it.
struct Token {
    Tok kind;
    QChar ch;
};

QVector<Token> translate(const QString& pattern) {
    QVector<Token> out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A null QChar stands for the end of the pattern, so a final '.' becomes DosDot.
        const QChar next = i + 1 < pattern.size() ? pattern.at(i + 1) : QChar();
        // '*' followed by '.' becomes DosStar, and '.' becomes DosDot only before '?', '*' or the
        // end. For example, "*.*" gives DosStar, DosDot, Star, while "a?.b" gives Literal a,
        // DosQm, Literal '.', Literal b.
        if (c == QLatin1Char('?'))
            out.append({Tok::DosQm, c});
        else if (c == QLatin1Char('*'))
            out.append({next == QLatin1Char('.') ? Tok::DosStar : Tok::Star, c});
        else if (c == QLatin1Char('.') && (next.isNull() || next == QLatin1Char('?') || next == QLatin1Char('*')))
            out.append({Tok::DosDot, c});
        else
            out.append({Tok::Literal, c.toCaseFolded()});
    }
    return out;
}

// pi and ni are the positions in the pattern and the name, and lastDot is the index of the name's
// last dot, or -1. The result is true only when pattern and name are used up together.
bool matchFrom(const QVector<Token>& p, qsizetype pi, const QString& name, qsizetype ni, qsizetype lastDot) {
    while (pi < p.size()) {
        const Token& t = p.at(pi);
        switch (t.kind) {
        case Tok::Literal:
            if (ni >= name.size() || name.at(ni) != t.ch)
                return false;
            ++pi;
            ++ni;
            break;
        case Tok::Star:
            // Every split point is tried, from the empty run to the whole rest of the name, so the
            // cost grows with each additional star.
            for (qsizetype k = ni; k <= name.size(); ++k)
                if (matchFrom(p, pi + 1, name, k, lastDot))
                    return true;
            return false;
        case Tok::DosStar: {
            // Any run of characters that does not swallow the name's last dot.
            const qsizetype limit = lastDot >= ni ? lastDot : name.size();
            for (qsizetype k = ni; k <= limit; ++k)
                if (matchFrom(p, pi + 1, name, k, lastDot))
                    return true;
            return false;
        }
        case Tok::DosQm:
            // One character, or nothing at a dot or at the end of the name.
            if (ni < name.size() && name.at(ni) != QLatin1Char('.'))
                ++ni;
            ++pi;
            break;
        case Tok::DosDot:
            // A dot, or nothing past the end of the name.
            if (ni < name.size()) {
                if (name.at(ni) != QLatin1Char('.'))
                    return false;
                ++ni;
            }
            ++pi;
            break;
        }
    }
    return ni == name.size();
}

bool matchName(const QVector<Token>& p, const QString& folded) {
    // lastIndexOf gives -1 for a name without a dot, so DosStar may then run to the end of the
    // name.
    return matchFrom(p, 0, folded, 0, folded.lastIndexOf(QLatin1Char('.')));
}

// Windows drops trailing blanks and dots from a file name.
QString windowsName(const QString& component) {
    qsizetype end = component.size();
    while (end > 0 && (component.at(end - 1) == QLatin1Char(' ') || component.at(end - 1) == QLatin1Char('.')))
        --end;
    // A name made only of blanks and dots is kept unchanged rather than emptied.
    return end == 0 ? component : component.left(end);
}

QString trimTrailingBlanks(const QString& s) {
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1) == QLatin1Char(' '))
        --end;
    // Only blanks are trimmed, never dots, because in a pattern a trailing dot is a DosDot token.
    return s.left(end);
}

struct Split {
    QString drive;           // lower-case letter
    QStringList components;  // without empty, "." and ".." parts
    bool trailingSeparator = false;
};

Split splitLogical(const QString& logical) {
    Split s;
    QString rest = logical;
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only an ASCII letter followed by ':' counts as a drive. "D:\dati\x.db" gives drive "d" and
    // the components dati and x.db, while "\windows\a.txt" falls to drive "c".
    if (rest.size() >= 2 && rest.at(1) == QLatin1Char(':') && rest.at(0).isLetter() && rest.at(0).unicode() < 128) {
        s.drive = rest.left(1).toLower();
        rest = rest.mid(2);
    } else {
        s.drive = QStringLiteral("c");
    }
    // Recorded before splitting, because SkipEmptyParts loses the trailing separator.
    s.trailingSeparator = rest.endsWith(QLatin1Char('/'));
    const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // Never climbs above the drive folder.
            if (!s.components.isEmpty())
                s.components.removeLast();
            continue;
        }
        s.components.append(part);
    }
    return s;
}

// The entry of folder `dir` named `name` without regard to case, or an empty string.
QString findCaseBlind(const QString& dir, const QString& name) {
    QDir d(dir);
    if (!d.exists())
        return {};
    const QStringList entries =
        d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return {};
}

// Appends one component to a real folder path, finding it case-blind. `found` tells whether it exists.
QString resolveComponent(const QString& dir, const QString& component, bool parentExists, bool* found) {
    const QString asWritten = dir + QLatin1Char('/') + component;
    *found = false;
    // Below a missing folder nothing can be found, so no directory is read.
    if (!parentExists)
        return asWritten;
    // The exact name is checked first, which spares a directory listing in the common case.
    if (QFileInfo::exists(asWritten)) {
        *found = true;
        return asWritten;
    }
    QString name = findCaseBlind(dir, component);
    const QString stripped = windowsName(component);
    // The stripped name is tried only after the case-blind search for the name as written has
    // failed. For example, "dati." finds an existing "DATI".
    if (name.isEmpty() && stripped != component) {
        if (QFileInfo::exists(dir + QLatin1Char('/') + stripped)) {
            *found = true;
            return dir + QLatin1Char('/') + stripped;
        }
        name = findCaseBlind(dir, stripped);
    }
    if (name.isEmpty())
        return asWritten;
    *found = true;
    return dir + QLatin1Char('/') + name;
}

QString lastComponent(const QString& logical) {
    // Either separator may end the folder part. When there is none, cut is -1 and a leading "x:"
    // is dropped, so "c:*.txt" gives "*.txt".
    const qsizetype cut = std::max(logical.lastIndexOf(QLatin1Char('\\')), logical.lastIndexOf(QLatin1Char('/')));
    QString last = logical.mid(cut + 1);
    if (cut < 0 && last.size() >= 2 && last.at(1) == QLatin1Char(':'))
        last = last.mid(2);
    return last;
}

// Real folder and pattern of a logical pattern.
void splitPattern(const QString& logical, QString* folder, QString* pattern) {
    const QString last = lastComponent(logical);
    // The parent part keeps its trailing separator. An empty parent, as in a bare "*.db", means
    // the folder of drive c:.
    const QString parentLogical = logical.left(logical.size() - last.size());
    *pattern = trimTrailingBlanks(last);
    *folder = realPath(parentLogical.isEmpty() ? QStringLiteral("c:") : parentLogical);
}

}  // namespace

QString root() {
    // SORVEL_ROOT wins when set. A relative XDG_DATA_HOME is ignored, as the XDG base directory
    // specification asks. The environment is read again on every call.
    QString r = qEnvironmentVariable("SORVEL_ROOT");
    if (r.isEmpty()) {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (data.isEmpty() || !QDir::isAbsolutePath(data))
            data = QDir::homePath() + QStringLiteral("/.local/share");
        r = data + QStringLiteral("/sorvel");
    }
    r = QDir::cleanPath(QFileInfo(r).absoluteFilePath());
    return r;
}

QString realPath(const QString& logical) {
    if (logical.isEmpty())
        return {};
    // Already a real path, so it is returned without any lookup.
    if (logical.startsWith(QLatin1Char('/')))
        return logical;

    const Split s = splitLogical(logical);
    const QString base = root();
    // exists tracks whether the folder built so far is real; once it is false, later components
    // are appended without listing directories.
    bool exists = QFileInfo(base).isDir();
    bool found = false;
    // The drive letter is itself a folder below the root and is found case-blind like any
    // component.
    QString path = resolveComponent(base, s.drive, exists, &found);
    exists = found;
    for (qsizetype i = 0; i < s.components.size(); ++i) {
        const QString& c = s.components.at(i);
        const bool last = i + 1 == s.components.size();
        // Only a last component holding a wildcard is kept as a pattern, trimmed of trailing
        // blanks for list() to match; it is never resolved.
        if (last && (c.contains(QLatin1Char('*')) || c.contains(QLatin1Char('?')))) {
            path += QLatin1Char('/') + trimTrailingBlanks(c);
            break;
        }
        path = resolveComponent(path, c, exists, &found);
        if (!found) {
            // Not there: keep the name as Windows would create it.
            const QString stripped = windowsName(c);
            // resolveComponent returned dir + "/" + c here, so cutting c's length off the end and
            // adding the stripped name replaces just that component; "note. " becomes "note".
            if (stripped != c)
                path = path.left(path.size() - c.size()) + stripped;
        }
        exists = found;
    }
    // The real path keeps the logical path's trailing separator.
    if (s.trailingSeparator && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

bool isPattern(const QString& logical) {
    const QString last = lastComponent(logical);
    return last.contains(QLatin1Char('*')) || last.contains(QLatin1Char('?'));
}

bool matches(const QString& pattern, const QString& fileName) {
    const QString p = trimTrailingBlanks(pattern);
    // The two catch-all patterns are answered without tokenising.
    if (p == QLatin1String("*") || p == QLatin1String("*.*"))
        return true;
    const QVector<Token> tokens = translate(p);
    // Pattern literals and the name are case-folded alike, which makes the match case-blind.
    const QString name = fileName.toCaseFolded();
    if (matchName(tokens, name))
        return true;
    // The short (8.3) name of "book.xlsx" ends in ".XLS", and Windows matches patterns against it too.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only an extension longer than three characters gets this second try, cut to three:
    // "book.xlsx" is also tried as "book.xls". A name whose only dot is its first character is not
    // retried.
    if (dot > 0 && name.size() - dot - 1 > 3)
        return matchName(tokens, name.left(dot + 4));
    return false;
}

QStringList list(const QString& logicalPathOrPattern) {
    if (logicalPathOrPattern.isEmpty())
        return {};
    // A path without a wildcard lists only itself, and only when it is a file; a folder gives an
    // empty list.
    if (!isPattern(logicalPathOrPattern)) {
        const QString path = realPath(logicalPathOrPattern);
        if (QFileInfo(path).isFile())
            return {path};
        return {};
    }
    QString folder, pattern;
    splitPattern(logicalPathOrPattern, &folder, &pattern);
    QDir dir(folder);
    if (!dir.exists())
        return {};
    QStringList out;
    // All files, hidden ones included, are listed here; shown() drops dot-names afterwards.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString& n : names)
        if (matches(pattern, n))
            out.append(n);
    // The order is case-blind, with a case-sensitive tie-break so names differing only in case
    // still sort in a fixed order.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    // folder may already end in '/', because realPath keeps the parent part's trailing separator.
    QString prefix = folder;
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    for (QString& n : out)
        n.prepend(prefix);
    return out;
}

QStringList shown(const QString& logicalPattern) {
    QStringList out = list(logicalPattern);
    out.removeIf([](const QString& path) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // Only the file name is tested, so a dot-folder further up the path does not hide its
        // files.
        return path.mid(slash + 1).startsWith(QLatin1Char('.'));
    });
    return out;
}

bool exists(const QString& logicalPathOrPattern) {
    if (logicalPathOrPattern.isEmpty())
        return false;
    if (isPattern(logicalPathOrPattern))
        return !list(logicalPathOrPattern).isEmpty();
    // For a plain path this is true for folders as well as files, unlike list().
    return QFileInfo::exists(realPath(logicalPathOrPattern));
}

int remove(const QString& logicalPathOrPattern) {
    int n = 0;
    // Files that QFile::remove fails on are not counted.
    for (const QString& path : list(logicalPathOrPattern))
        if (QFile::remove(path))
            ++n;
    return n;
}

bool isPlainFileName(const QString& name) {
    // Any control character, DEL included, rules the name out.
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    // Any letter followed by ':' counts as a drive here, which is wider than splitLogical's ASCII
    // test.
    const bool drive = name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter();
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !drive &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString listedFile(const QString& logicalPattern, const QString& name) {
    // A wildcard is refused so a name cannot select several files. The search covers only shown()
    // files, so a hidden file is never returned.
    if (!isPlainFileName(name) || name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')))
        return {};
    for (const QString& path : shown(logicalPattern))
        if (QFileInfo(path).fileName().compare(name, Qt::CaseInsensitive) == 0)
            return path;
    return {};
}

bool makeParent(const QString& logicalFile) {
    const QString path = realPath(logicalFile);
    if (path.isEmpty())
        return false;
    // QDir::mkpath also returns true when the folder exists already.
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

}  // namespace drive
