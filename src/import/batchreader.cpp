#include "import/batchreader.h"

namespace imports {

BatchReader::BatchReader(const Layout& layout, ImportReport* report) : layout_(layout), report_(report) {}

BatchReader::~BatchReader() = default;

bool BatchReader::open(const QString& path) {
    name_ = path;
    QString error;
    if (!openInput(file_, path, report_, &error))
        return false;
    size_ = file_.size();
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
    QByteArray data = std::move(carry_);
    carry_.clear();
    int lines = 0;
    qsizetype scanned = 0;
    // Up to kLines whole lines; a CR at the very end may still be followed by its LF.
    for (;;) {
        qsizetype cut = -1;
        for (qsizetype i = scanned; i < data.size(); ++i) {
            const char c = data.at(i);
            if (c == '\n' || (c == '\r' && i + 1 < data.size() && data.at(i + 1) != '\n')) {
                // A quoted field of separated text may hold line ends: such text is one batch.
                if (++lines == kLines && !layout_.separated()) {
                    cut = i + 1;
                    break;
                }
            }
        }
        // Only a CR at the very end is looked at again, once its next byte is known.
        scanned = !data.isEmpty() && data.endsWith('\r') ? data.size() - 1 : data.size();
        if (cut >= 0) {
            carry_ = data.mid(cut);
            data.truncate(cut);
            break;
        }
        const QByteArray more = file_.read(1 << 18);
        if (more.isEmpty())
            break;
        data.append(more);
    }
    if (data.isEmpty())
        return false;
    batchStart_ = nextStart_;
    nextStart_ += data.size();
    own_ = ImportReport();
    reader_ = std::make_unique<RecordReader>(layout_, &own_);
    reader_->setData(data, name_);
    batchLines_ = reader_->lineCount();
    return true;
}

void BatchReader::merge() {
    if (!reporting_ || !report_)
        return;
    report_->linesRead += own_.linesRead;
    report_->blankLines += own_.blankLines;
    // Rejected lines are counted with the rest of the skipped ones as they come back.
    report_->skipped += own_.skipped - own_.rejected;
    for (Rejection r : own_.rejections) {
        r.line += offset_;
        report_->reject(std::move(r));
    }
    const int unlisted = own_.rejected - int(own_.rejections.size());
    report_->skipped += unlisted;
    report_->rejected += unlisted;
    report_->warnings += own_.warnings;
    own_ = ImportReport();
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
    reporting_ = false;
    batchStart_ = nextStart_ = 0;
    return file_.seek(0);
}

}  // namespace imports
