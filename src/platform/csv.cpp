/*
 * Splits delimited text into records and fields, and quotes single fields for writing.
 * Reader::next() scans one record at a time from pos_, first as a list of pieces: each piece is
 * either a span of the text itself or, when quotes had to be undone, a span of the own_ buffer.
 * Only once the whole record is read are the pieces turned into the views in fields_. nextLine_
 * advances for each line end inside quoted fields (through lineEndsIn) and once per record end,
 * which is how line() and lastLine() stay right across multi-line fields.
 */
#include "platform/csv.h"

namespace csv {

namespace {

bool isLineEnd(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

}  // namespace

Reader::Reader(QStringView text, QChar separator) : text_(text), separator_(separator) {}

// Counts the line ends in [from, to) into nextLine_, with CR LF as one: a CR counts only when the
// next character in the range is not an LF. So "a\r\nb" adds 1 and "a\r\rb" adds 2.
void Reader::lineEndsIn(qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = text_[i];
        if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && (i + 1 >= to || text_[i + 1] != QLatin1Char('\n'))))
            ++nextLine_;
    }
}

bool Reader::next() {
    const qsizetype n = text_.size();
    if (pos_ >= n)
        return false;
    const QChar quote = QLatin1Char('"');
    const qsizetype start = start_ = pos_;
    line_ = nextLine_;
    pieces_.clear();
    own_.clear();
    for (;;) {
        // A field starts out as a span of the text at the current position; its length is set once
        // its end is known.
        Piece piece{pos_, 0, false};
        if (pos_ < n && text_[pos_] == quote) {
            const qsizetype open = pos_;
            qsizetype from = ++pos_;
            for (;;) {
                const qsizetype q = text_.indexOf(quote, pos_);
                if (q < 0) {
                    // An unclosed quote runs to the end of the text.
                    pos_ = n;
                } else if (q + 1 < n && text_[q + 1] == quote) {
                    // A doubled quote: the field is no longer a piece of the text.
                    if (!piece.own) {
                        // The field moves to the end of own_, so pieces already stored there for
                        // earlier fields of this record keep their spans.
                        piece = Piece{own_.size(), 0, true};
                    }
                    // Copies up to and including the first quote of the pair, so one quote
                    // survives. For "a""b" this appends a", then the closing search appends b,
                    // giving a"b.
                    own_ += text_.mid(from, q + 1 - from);
                    pos_ = from = q + 2;
                    continue;
                } else {
                    pos_ = q;
                }
                break;
            }
            if (piece.own)
                own_ += text_.mid(from, pos_ - from);
            else
                piece = Piece{from, pos_ - from, false};
            // Line ends between the opening quote and the closing one belong to the field and are
            // counted here.
            lineEndsIn(open, pos_);
            if (pos_ < n)
                ++pos_;  // the closing quote
            // Whatever follows the closing quote up to the separator belongs to the field as written.
            qsizetype e = pos_;
            while (e < n && text_[e] != separator_ && !isLineEnd(text_[e]))
                ++e;
            if (e > pos_) {
                // Characters after the closing quote must be joined to the field, which a span of
                // the text cannot express, so the unquoted contents move into own_ first. For
                // "ab"c the field becomes abc.
                if (!piece.own) {
                    const QStringView inside = text_.mid(piece.from, piece.length);
                    piece = Piece{own_.size(), 0, true};
                    own_ += inside;
                }
                own_ += text_.mid(pos_, e - pos_);
                pos_ = e;
            }
            // The length is taken only after every append for this field, doubled quotes and
            // trailing characters alike.
            if (piece.own)
                piece.length = own_.size() - piece.from;
        } else {
            qsizetype e = pos_;
            while (e < n && text_[e] != separator_ && !isLineEnd(text_[e]))
                ++e;
            piece.length = e - pos_;
            pos_ = e;
        }
        pieces_.push_back(piece);
        // After a separator there is always one more field, so a record ending in ";" has an empty
        // last field.
        if (pos_ < n && text_[pos_] == separator_) {
            ++pos_;
            continue;
        }
        break;
    }
    record_ = text_.mid(start, pos_ - start);
    lastLine_ = nextLine_;
    // The end of the text closes the last line as a line end would, so linesRead() counts it.
    if (pos_ < n) {
        // The line end: CR LF counts once.
        if (text_[pos_] == QLatin1Char('\r') && pos_ + 1 < n && text_[pos_ + 1] == QLatin1Char('\n'))
            ++pos_;
        ++pos_;
        ++nextLine_;
    } else {
        ++nextLine_;
    }
    // The views are built only now: appending to own_ can reallocate it, which would leave views
    // taken earlier pointing at freed memory.
    fields_.clear();
    fields_.reserve(pieces_.size());
    const QStringView own(own_);
    for (const Piece& p : pieces_)
        fields_.push_back(p.own ? own.mid(p.from, p.length) : text_.mid(p.from, p.length));
    return true;
}

// Each view is copied into a QString, because the reader's fields are replaced by its next call.
std::vector<QStringList> parse(QStringView text, QChar separator) {
    std::vector<QStringList> rows;
    Reader reader(text, separator);
    while (reader.next()) {
        QStringList fields;
        fields.reserve(qsizetype(reader.fields().size()));
        for (const QStringView f : reader.fields())
            fields.append(f.toString());
        rows.push_back(std::move(fields));
    }
    return rows;
}

// Text without the separator, a quote, CR or LF is written as it is; anything else is quoted, so
// parse reads it back as one field.
QString field(const QString& text, QChar separator) {
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace csv
