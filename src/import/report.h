#pragma once
// What an import did, as a value the window shows: the counts, every line it rejected (file, line,
// field, reason, in Italian), the files it could not delete, and whether it failed or was stopped.
#include <QList>
#include <QString>
#include <QStringList>

class QDateTime;

namespace imports {

class Record;

struct Rejection {
    QString file;
    int line = 0;    // a sheet's row
    QString field;   // empty when the fault is the line as a whole
    QString reason;
    QString text;    // the line as read (a sheet's row: its cells as shown, separated by ";")
    QString sheet;   // the sheet's name; empty for a text file
    int column = 0;  // where the field starts: character column, position in a separated line, or
                     // sheet column; 0 when the fault is the line as a whole
    // "lisrusel.txt, riga 12, campo prezzo: "12A4500" non è un numero"
    // "listino.xlsx, foglio Foglio1, riga 12, colonna C (prezzo): "12A4500" non è un numero"
    QString message() const;
};

// Which side of an import its error is on. Callers that can go on without an input tell the two apart.
enum class ErrorKind {
    Work,   // the import could not do its work: the database, a file it reads or writes failing
    Input,  // its input is not there, or holds nothing the import can take
};

class ImportReport {
public:
    // A file of nothing but bad lines must not hold every one of them: the first ones say what is wrong,
    // the count says how many. A line's text is kept up to kKeptText characters.
    static constexpr int kKept = 500;
    static constexpr int kKeptText = 512;
    // A message box of more rejected lines than this runs past the screen: a message shows this many.
    static constexpr int kShown = 20;

    QStringList files;      // the files read, as they were named
    int linesRead = 0;      // every line taken from the files, blank ones included
    int blankLines = 0;     // blank lines passed over
    int rowsWritten = 0;    // rows the import wrote (the import counts them)
    int skipped = 0;        // lines left out: rejected ones and those a rule skips
    int rejected = 0;       // every rejected line; the first kKept of them are in rejections
    QList<Rejection> rejections;
    QStringList warnings;   // things that went wrong after the change was made (a file not deleted)
    QString error;          // why the import did not change anything; empty when it did
    ErrorKind errorKind = ErrorKind::Work;  // of the error, when there is one
    bool cancelled = false; // stopped by the user; nothing was changed

    // The import cannot go on: the first reason given is the one kept, with its kind. Returns false,
    // for "return report.fail(...)".
    bool fail(const QString& reason, ErrorKind kind = ErrorKind::Work);

    // A bad line: counted as skipped and rejected, and listed while fewer than kKept are.
    void reject(const Record& r, const QString& field, const QString& reason);
    void reject(const QString& file, int line, const QString& field, const QString& reason,
                const QString& text = QString());
    void reject(Rejection r);
    // Lines a rule leaves out without a fault to name (counted only).
    void skip(int n = 1) { skipped += n; }
    void warn(const QString& text) { warnings.append(text); }

    bool failed() const { return cancelled || !error.isEmpty(); }
    // True only when everything was read and written and nothing is left to say.
    bool fullSuccess() const { return !failed() && skipped == 0 && warnings.isEmpty(); }

    // "Righe lette: 120; righe scritte: 118; righe scartate: 2"
    QString counts() const;
    // The rejected lines, one message each.
    QStringList rejectionMessages() const;
    // The rejected lines a message names: at most maxLines of them, then how many more, then `listed`
    // (where the user reads them all) when it is not empty.
    QStringList shownRejections(int maxLines = kShown, const QString& listed = QString()) const;
    // Everything, for a log box or a message: the error or the stop, the counts, the rejected lines
    // (as shownRejections gives them) and the warnings.
    QString text(int maxLines = kShown, const QString& listed = QString()) const;
    // Every rejected line kept, for a file the user reads beside the file it came from: a heading with
    // the time of the import, its outcome and counts, then each line's message with the line as read
    // under it, file by file in the order of their lines, then how many were rejected but not kept.
    // Lines end in LF; a control character is shown by its symbol (U+2400 on; U+FFFD past them), since
    // it would break the listing or show as nothing.
    QString rejectionListing(const QDateTime& when) const;
    // A closing status line: success, success with skipped lines or warnings, stopped, or the error.
    QString status() const;
};

}  // namespace imports
