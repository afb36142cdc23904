#pragma once
// A large file read through the record reader a batch of lines at a time, so memory holds one batch
// and never the whole file; of a line far longer than its layout's record (Layout::kLongLine) only what
// the record can use is kept, and the record is rejected. Line numbers, counts and rejected lines reach the report as if the file
// had been read in one go. Separated text, whose quoted fields may hold line ends, is read as one batch.
#include "import/records.h"
#include "import/report.h"

#include <QFile>
#include <memory>
#include <optional>

namespace imports {

class BatchReader {
public:
    // Lines per batch, and bytes: a batch ends at the first LF that reaches either (at a CR alone only
    // past twice the bytes), so that a line a lone CR split is read whole in one batch.
    static constexpr int kLines = 4096;
    static constexpr qsizetype kBytes = 4 << 20;

    // Batches of fewer lines and bytes than kLines and kBytes put their ends where a test wants them in a
    // small file; the file is then read in pieces of at most `bytes` too.
    BatchReader(const Layout& layout, ImportReport* report, int lines = kLines, qsizetype bytes = kBytes);
    ~BatchReader();

    // The file (logical or real path). False when it cannot be read (the report's error says why).
    bool open(const QString& path);
    // The next record, the next good record (bad ones go to the report), as the record reader does.
    bool next(Record& r);
    bool nextValid(Record& r);
    // Line number in the whole file of the record last given.
    int line(const Record& r) const { return offset_ + r.line(); }
    // Rejects a record on a rule of the caller, with its line in the whole file.
    void reject(const Record& r, const QString& field, const QString& reason);
    // Lines read so far (all of them once the file has been read to its end).
    int lines() const { return offset_ + (reader_ ? reader_->linesRead() : 0); }
    // The size of the file when it was opened, and where in it the record last given starts (bytes):
    // what a bar shows of a file read once.
    qint64 size() const { return size_; }
    qint64 position() const { return batchStart_ + (reader_ ? reader_->lastOffset() : 0); }
    // Reads the file again from its start; the second reading is neither counted nor reported, but for
    // the records' own rejections (Record::reject) when the first reading made none: a caller may leave
    // its records' rules to the second reading.
    bool rewind();

private:
    // What the file goes on with past the CR at data[cr] where a batch ends, as its whole reading sees it;
    // textEnds is set when nothing but CRs follow it to the end of the text.
    RecordReader::Seam seamAfter(const QByteArray& data, qsizetype cr, bool* textEnds);
    // Whether the file's text holds an LF (RecordReader says what that makes of a CR): an LF of the bytes
    // read so far, of which data and rest are those not yet looked at, or else of the text past them.
    bool lineFeeds(const QByteArray& data, const QByteArray& rest);
    // Where the file's text ends as its whole reading finds it: before a Ctrl-Z that only line ends follow.
    qint64 findTextEnd();
    // Up to `most` bytes of the file from where it is, none past the end of its text.
    QByteArray read(qint64 most);
    // A stretch of the file past where it has been read: from `from` up to `to` no byte stops the search;
    // the byte at `to` is the first that does (none: the text ends there).
    struct Ahead {
        qint64 from = -1;
        qint64 to = -1;
        std::optional<char> byte;
    };
    // The first byte past what has been read that `stop` takes, none when the text ends first. A stretch
    // is looked through once, whatever number of batches ask about it.
    std::optional<char> ahead(Ahead& known, bool (*stop)(char));
    bool batch();
    bool take(Record& r, bool valid);
    void merge();
    void mergeRejections(const ImportReport& from);

    Layout layout_;
    ImportReport* report_;
    const int maxLines_;
    const qsizetype maxBytes_;
    const qsizetype chunk_;  // what is read from the file at a time
    ImportReport own_;  // the batch being read
    ImportReport verdicts_;  // its records' own rejections
    int firstVerdicts_ = 0;  // those of the first reading
    bool reporting_ = true;
    QString name_;
    QFile file_;
    QByteArray carry_;
    std::unique_ptr<RecordReader> reader_;
    int offset_ = 0;     // lines of the batches before this one
    int batchLines_ = 0;
    qint64 size_ = 0;
    qint64 textEnd_ = 0;     // where the file's text ends (a Ctrl-Z that ends it, or the file's end)
    std::optional<bool> lineFeeds_;  // whether the text holds an LF, once a batch needs to know
    bool ended_ = false;     // the text was found to end where the last batch did
    qint64 batchStart_ = 0;  // where in the file the batch being read starts
    qint64 nextStart_ = 0;   // and where the next one will
    RecordReader::Seam seam_ = RecordReader::Seam::None;  // what the last batch ended inside
    Ahead crs_;              // the CRs past the end of a batch
    Ahead lfs_;              // the text up to the next LF
};

}  // namespace imports
