#include "import/batchreader.h"

#include <algorithm>
#include <cstring>

namespace imports {

BatchReader::BatchReader(const Layout& layout, ImportReport* report, int lines, qsizetype bytes)
    : layout_(layout), report_(report), maxLines_(qMax(1, lines)), maxBytes_(qMax<qsizetype>(1, bytes)),
      chunk_(qMin<qsizetype>(1 << 18, maxBytes_)) {}

BatchReader::~BatchReader() = default;

bool BatchReader::open(const QString& path) {
    name_ = path;
    QString error;
    if (!openInput(file_, path, report_, &error))
        return false;
    size_ = file_.size();
    textEnd_ = findTextEnd();
    if (report_)
        report_->files.append(path);
    return true;
}

bool BatchReader::batch() {
    if (reader_) {
        merge();
        offset_ += batchLines_;
        reader_.reset();
    }
    if (ended_)
        return false;
    QByteArray data = std::move(carry_);
    carry_.clear();
    std::vector<RecordReader::CutLine> cut;
    qint64 dropped = 0;       // bytes of cut lines left out of data
    const bool separated = layout_.separated();
    // A line far longer than its record: what a record can use of it is kept, the rest passed over up to
    // the line's end, so one huge line costs no more memory than a short one.
    const int extent = layout_.extent();
    const qsizetype limit = extent > 0 ? qMax(extent, Layout::kLongLine) : 0;
    const qsizetype keep = qMin<qsizetype>(limit, qMax(extent, ImportReport::kKeptText));
    RecordReader::Piece piece;
    piece.head = seam_;
    int lines = 0;
    qsizetype scanned = 0;
    qsizetype lineStart = 0;  // where the line being scanned starts in data
    // Up to maxLines_ whole lines, or maxBytes_; a CR at the very end may still be followed by its LF.
    for (;;) {
        qsizetype cutAt = -1;
        for (qsizetype i = scanned; i < data.size(); ++i) {
            const char c = data.at(i);
            if (c == '\n' || (c == '\r' && i + 1 < data.size() && data.at(i + 1) != '\n')) {
                // The line's end (its CR, when it ends in CR LF).
                const qsizetype end = c == '\n' && i > lineStart && data.at(i - 1) == '\r' ? i - 1 : i;
                if (limit > 0 && end - lineStart > limit) {
                    cut.push_back({lineStart, end - lineStart});
                    const qsizetype from = lineStart + keep;
                    data.remove(from, end - from);
                    dropped += end - from;
                    i -= end - from;
                }
                lineStart = i + 1;
                // A quoted field of separated text may hold line ends: such text is one batch. A batch
                // ends at an LF, so that a line a lone CR split is whole in one batch (a file of CR line
                // ends has its batches end at a CR once past twice the bytes).
                if ((++lines >= maxLines_ || i + 1 >= maxBytes_) && !separated && (c == '\n' || i + 1 >= 2 * maxBytes_)) {
                    cutAt = i + 1;
                    break;
                }
            }
        }
        // Only a CR at the very end is looked at again, once its next byte is known.
        scanned = !data.isEmpty() && data.endsWith('\r') ? data.size() - 1 : data.size();
        if (cutAt >= 0) {
            // CRs that only more CRs follow to the end of the text end its last line: nothing is read past them.
            if (data.at(cutAt - 1) == '\r')
                piece.tail = seamAfter(data, cutAt - 1, &ended_);
            carry_ = ended_ ? QByteArray() : data.mid(cutAt);
            data.truncate(cutAt);
            piece.fileEnd = ended_ || (carry_.isEmpty() && file_.pos() >= textEnd_);
            break;
        }
        if (limit > 0 && scanned - lineStart > limit) {
            qint64 length = scanned - lineStart;
            const qsizetype from = lineStart + keep;
            dropped += scanned - from;
            // A CR at the very end ends the line: it stays, the line's end.
            data.remove(from, scanned - from);
            scanned = from;
            if (!data.endsWith('\r')) {
                for (;;) {
                    const QByteArray more = read(chunk_);
                    if (more.isEmpty())
                        break;
                    qsizetype end = 0;
                    while (end < more.size() && more.at(end) != '\n' && more.at(end) != '\r')
                        ++end;
                    length += end;
                    dropped += end;
                    if (end < more.size()) {
                        data.append(more.constData() + end, more.size() - end);
                        break;
                    }
                }
            }
            cut.push_back({lineStart, length});
            continue;
        }
        const QByteArray more = read(chunk_);
        if (more.isEmpty())
            break;
        data.append(more);
    }
    if (data.isEmpty())
        return false;
    piece.lineFeeds = lineFeeds(data, carry_);
    batchStart_ = nextStart_;
    nextStart_ += data.size() + dropped;
    piece.fileStart = batchStart_ == 0;
    seam_ = piece.tail;
    own_ = ImportReport();
    reader_ = std::make_unique<RecordReader>(layout_, &own_);
    reader_->setVerdicts(&verdicts_);
    reader_->setPiece(data, name_, piece, std::move(cut));
    batchLines_ = reader_->lineCount();
    return true;
}

RecordReader::Seam BatchReader::seamAfter(const QByteArray& data, qsizetype cr, bool* textEnds) {
    // CRs end a line of a file of CR line ends, whatever follows them.
    if (!lineFeeds(data, {}))
        return RecordReader::Seam::None;
    // In a file that has an LF, they are a line end where an LF follows them, and cut the line where more of
    // it does.
    qsizetype j = cr + 1;
    while (j < data.size() && data.at(j) == '\r')
        ++j;
    const std::optional<char> next = j < data.size() ? std::optional(data.at(j)) : ahead(crs_, [](char c) { return c != '\r'; });
    if (!next) {
        *textEnds = true;
        return RecordReader::Seam::None;
    }
    return *next == '\n' ? RecordReader::Seam::LineEnd : RecordReader::Seam::Split;
}

bool BatchReader::lineFeeds(const QByteArray& data, const QByteArray& rest) {
    if (!lineFeeds_) {
        const auto holds = [](const QByteArray& b) { return std::memchr(b.constData(), '\n', size_t(b.size())) != nullptr; };
        // The batches before were looked through as they were read: an LF there would have told already. A
        // file with none is looked through past the batch once, to the end of its text.
        if (holds(data) || holds(rest))
            lineFeeds_ = true;
        else if (std::memchr(data.constData(), '\r', size_t(data.size())))
            lineFeeds_ = ahead(lfs_, [](char c) { return c == '\n'; }).has_value();
    }
    return lineFeeds_.value_or(false);
}

qint64 BatchReader::findTextEnd() {
    // Read backwards from the file's end only as far as line ends and Ctrl-Zs go: each Ctrl-Z that nothing
    // else follows moves the end of the text before it.
    qint64 end = size_;
    qint64 at = size_;
    qsizetype block = qMin<qsizetype>(4096, chunk_);
    while (at > 0) {
        const qint64 from = qMax<qint64>(0, at - block);
        if (!file_.seek(from))
            break;
        const QByteArray bytes = file_.read(at - from);
        if (bytes.size() != at - from)
            break;
        for (qsizetype i = bytes.size(); i-- > 0;) {
            const char c = bytes.at(i);
            if (c == '\x1A') {
                end = from + i;
            } else if (c != '\r' && c != '\n') {
                file_.seek(0);
                return end;
            }
        }
        at = from;
        block = chunk_;
    }
    file_.seek(0);
    return end;
}

QByteArray BatchReader::read(qint64 most) {
    const qint64 left = textEnd_ - file_.pos();
    return left > 0 ? file_.read(qMin(most, left)) : QByteArray();
}

std::optional<char> BatchReader::ahead(Ahead& known, bool (*stop)(char)) {
    const qint64 from = file_.pos();
    if (!(known.from >= 0 && known.from <= from && from <= known.to)) {
        known = {from, from, {}};
        for (;;) {
            const QByteArray more = read(chunk_);
            const auto at = std::find_if(more.cbegin(), more.cend(), stop);
            known.to += at - more.cbegin();
            if (at != more.cend())
                known.byte = *at;
            if (at != more.cend() || more.isEmpty())
                break;
        }
        file_.seek(from);
    }
    return known.byte;
}

void BatchReader::mergeRejections(const ImportReport& from) {
    for (Rejection r : from.rejections) {
        r.line += offset_;
        report_->reject(std::move(r));
    }
    const int unlisted = from.rejected - int(from.rejections.size());
    report_->skipped += unlisted;
    report_->rejected += unlisted;
}

void BatchReader::merge() {
    if (!report_) {
        return;
    } else if (reporting_) {
        report_->linesRead += own_.linesRead;
        report_->blankLines += own_.blankLines;
        // Rejected lines are counted with the rest of the skipped ones as they come back.
        report_->skipped += own_.skipped - own_.rejected;
        mergeRejections(own_);
        report_->warnings += own_.warnings;
        mergeRejections(verdicts_);
        firstVerdicts_ += verdicts_.rejected;
    } else if (firstVerdicts_ == 0) {
        // Records are judged the same at every reading: a first reading that judged none left them here.
        mergeRejections(verdicts_);
    }
    own_ = ImportReport();
    verdicts_ = ImportReport();
}

bool BatchReader::take(Record& r, bool valid) {
    for (;;) {
        if (reader_ && (valid ? reader_->nextValid(r) : reader_->next(r)))
            return true;
        if (!batch()) {
            merge();
            return false;
        }
    }
}

bool BatchReader::next(Record& r) { return take(r, false); }

bool BatchReader::nextValid(Record& r) { return take(r, true); }

void BatchReader::reject(const Record& r, const QString& field, const QString& reason) {
    own_.reject(r, field, reason);
}

bool BatchReader::rewind() {
    merge();
    reader_.reset();
    carry_.clear();
    offset_ = 0;
    batchLines_ = 0;
    seam_ = RecordReader::Seam::None;
    ended_ = false;
    reporting_ = false;
    batchStart_ = nextStart_ = 0;
    return file_.seek(0);
}

}  // namespace imports
