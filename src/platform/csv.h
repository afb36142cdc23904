#pragma once
// Text whose fields are separated by a character (";" as Italian spreadsheet programs write it under a
// ".csv" name): the one reader and the one field writer of such text.
//
// A field may be quoted: inside double quotes the separator and line ends belong to the field and a
// doubled quote stands for one quote. A quote opens a quoted field only as the field's first
// character; anywhere else it is an ordinary character, and what follows a closing quote up to the
// separator is kept as written. Lines end with CR LF, LF or CR. Every record knows the line it starts
// on, so a record that follows a field spanning lines is still reported at its own line.
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace csv {

class Reader {
public:
    explicit Reader(QStringView text, QChar separator = QLatin1Char(';'));

    // Moves to the next record; false at the end of the text. The text's last line end makes no
    // record of its own; an empty line is a record of one empty field.
    bool next();

    int line() const { return line_; }          // 1-based line the record starts on
    int lastLine() const { return lastLine_; }  // the line it ends on (later than line() when a
                                                // quoted field holds line ends)
    QStringView record() const { return record_; }  // the record as written, without its line end
    qsizetype offset() const { return start_; }     // where the record starts in the text
    // The fields, quotes taken off; valid until the next call.
    const std::vector<QStringView>& fields() const { return fields_; }
    // Lines of the text read so far: a record's last line counts once the record has been read.
    int linesRead() const { return nextLine_ - 1; }

private:
    struct Piece {
        qsizetype from = 0;
        qsizetype length = 0;
        bool own = false;  // in own_ (a field whose quotes had to be undone), else in the text
    };
    void lineEndsIn(qsizetype from, qsizetype to);

    QStringView text_;
    QChar separator_;
    qsizetype pos_ = 0;
    qsizetype start_ = 0;
    int nextLine_ = 1;
    int line_ = 0;
    int lastLine_ = 0;
    QStringView record_;
    std::vector<Piece> pieces_;
    std::vector<QStringView> fields_;
    QString own_;
};

// Every record of a text, each as its list of fields.
std::vector<QStringList> parse(QStringView text, QChar separator = QLatin1Char(';'));

// A field as written into such text: quoted (quotes doubled) when it holds the separator, a quote or
// a line end, else as it is.
QString field(const QString& text, QChar separator = QLatin1Char(';'));

}  // namespace csv
