#pragma once
// What an import did, as a value the window shows: the counts, every line it rejected (file, line,
// field, reason, in Italian), the files it could not delete, and whether it failed or was stopped.
#include <QList>
#include <QString>
#include <QStringList>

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
    // Everything, for a log box or a message: the error or the stop, the counts, the rejected lines
    // (at most maxLines of them, then how many more) and the warnings.
    QString text(int maxLines = 20) const;
    // A closing status line: success, success with skipped lines or warnings, stopped, or the error.
    QString status() const;
};

}  // namespace imports
