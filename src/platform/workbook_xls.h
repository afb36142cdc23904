#pragma once
// .xls files, read by sorvel-xls in a process of its own: the frames it sends, read as they come.
#include "platform/workbook_internal.h"

#include "xlsreader/xlsframes.h"

#include <QElapsedTimer>
#include <QProcess>

#include <cmath>
#include <memory>

namespace workbook {

// Where sorvel-xls is looked for, and how long it may take.
struct XlsReader {
    QString program;  // empty: sorvel-xls beside the running program
    int limitMsecs = 60000;
};
XlsReader& xlsReader();
QString xlsReaderProgram();

enum class XlsRead { Done, Unreadable, TooLarge, NoReader, NoTempFolder };

// The frames of xlsframes.h as a running sorvel-xls writes them, read as they come: a reader of the cells
// need not hold them all. The stream is held to the workbook limit, and the reader to a time limit on how
// long it leaves us waiting in all (the time the caller spends on the cells it was given does not count).
class XlsChild {
public:
    enum class Frame { Sheet, Cell, End, Failed };

    XlsChild() = default;
    XlsChild(const XlsChild&) = delete;
    XlsChild& operator=(const XlsChild&) = delete;
    ~XlsChild() { stop(); }

    // Starts the reader on the file and reads the stream's opening: Done, or why not.
    XlsRead start(const QString& path, qint64 cap)
    {
        stop();
        cap_ = cap;
        why_ = XlsRead::Done;
        buf_.clear();
        pos_ = 0;
        read_ = 0;
        waited_ = 0;
        dateFormats_.clear();
        tempFolder_.clear();
        tempError_ = 0;
        child_ = std::make_unique<QProcess>();
        child_->setStandardInputFile(QProcess::nullDevice());
        child_->setStandardErrorFile(QProcess::nullDevice());
        child_->start(xlsReaderProgram(), {path});
        if (!child_->waitForStarted(10000))
            return why_ = XlsRead::NoReader;
        char magic[sizeof xlsframes::kMagic];
        if (!get(&magic) || std::memcmp(magic, xlsframes::kMagic, sizeof magic) != 0)
            failed();
        return why_;
    }

    // The next frame: after Sheet, name() and the sheet's bounds; after Cell, row(), column() and cell().
    // Failed when the stream breaks off, makes no sense, or passes a limit (why()). The date formats
    // before the sheets are taken on the way (dateFormats()).
    Frame next()
    {
        char tag = 0;
        if (why_ != XlsRead::Done || !get(&tag))
            return failed();
        while (tag == xlsframes::kDateFormat) {
            quint16 id = 0;
            QString code;
            if (!get(&id) || !text(&code) || !get(&tag))
                return failed();
            // A built-in format's code, as an .xlsx's styles would name it.
            dateFormats_.push_back(code.isEmpty() ? builtinFormat(id) : code);
        }
        if (tag == xlsframes::kNoCopy) {
            qint32 error = 0;
            if (!text(&tempFolder_) || !get(&error))
                return failed();
            tempError_ = error;
            why_ = XlsRead::NoTempFolder;
            return Frame::Failed;
        }
        if (tag == xlsframes::kEnd)
            return Frame::End;
        if (tag == xlsframes::kSheet) {
            quint32 rows = 0, cols = 0;
            if (!text(&name_) || !get(&rows) || !get(&cols) || rows > quint32(kMaxRows) || cols > quint32(kMaxCols))
                return failed();
            lastRow_ = int(rows);
            lastCol_ = int(cols);
            return Frame::Sheet;
        }
        quint32 r = 0;
        quint16 c = 0;
        char kind = 0;
        if (tag != xlsframes::kCell || !get(&r) || !get(&c) || !get(&kind) || r >= quint32(kMaxRows) || c >= kMaxCols)
            return failed();
        row_ = int(r) + 1;
        col_ = int(c) + 1;
        cell_ = CellData();
        QString text;
        if (kind == xlsframes::kNumber) {
            double v = 0;
            if (!get(&v))
                return failed();
            cell_.value = numberValue(v);
        } else if (kind == xlsframes::kDated) {
            // A number shown as a date or a time is the number it holds, marked as a date, with the
            // format it is shown in.
            double v = 0;
            quint16 format = 0;
            if (!get(&v) || !get(&format) || format >= dateFormats_.size())
                return failed();
            cell_.value = numberValue(v);
            cell_.date = std::isfinite(v);
            cell_.style = format;
        } else if (kind == xlsframes::kBool) {
            // A truth is a truth, as an .xlsx cell of t="b" is: never the figure 1 or 0.
            char truth = 0;
            if (!get(&truth))
                return failed();
            cell_.value = truth != 0;
        } else if (!this->text(&text)) {
            return failed();
        } else if (kind == xlsframes::kText || kind == xlsframes::kError) {
            // An error is its text ("#DIV/0!"), as an .xlsx cell of t="e" is.
            cell_.value = text;
        } else if (kind == xlsframes::kQuotedText) {
            cell_.value = text;
            cell_.quoted = true;
        } else {
            return failed();
        }
        return Frame::Cell;
    }

    // After the end frame: Done when nothing follows it and the reader ends well.
    XlsRead finish()
    {
        if (why_ != XlsRead::Done)
            return why_;
        char more = 0;
        if (get(&more)) {
            failed();
            return why_;
        }
        if (why_ == XlsRead::TooLarge || !child_ || child_->state() != QProcess::NotRunning)
            return failedWhy();
        if (child_->exitStatus() != QProcess::NormalExit || child_->exitCode() != 0)
            return broken();
        why_ = XlsRead::Done;
        return why_;
    }

    XlsRead why() const { return why_; }
    // The formats of the cells marked as dates, by their style; where the reader could not keep its
    // copy (NoTempFolder), the folder and the system's error number.
    const std::vector<QString>& dateFormats() const { return dateFormats_; }
    const QString& tempFolder() const { return tempFolder_; }
    int tempError() const { return tempError_; }
    const QString& name() const { return name_; }
    int lastRow() const { return lastRow_; }
    int lastColumn() const { return lastCol_; }
    int row() const { return row_; }
    int column() const { return col_; }
    CellData& cell() { return cell_; }

private:
    // A number no cell can hold is handed on as C writes it ("inf", "nan"), as an .xlsx cell that holds
    // one is: a reader refuses it as the same text, rather than finding an error text it reads as nought.
    static QVariant numberValue(double v)
    {
        return std::isfinite(v) ? QVariant(v) : QVariant(QString::fromLatin1(std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf"));
    }
    XlsRead broken() { return why_ = XlsRead::Unreadable; }
    // A stream that makes no sense is read to its end all the same: one that would pass the workbook
    // limit is refused as too large, whatever it holds.
    Frame failed()
    {
        while (why_ == XlsRead::Done) {
            buf_.clear();
            pos_ = 0;
            if (!fill(1) && why_ == XlsRead::Done)
                why_ = XlsRead::Unreadable;
        }
        return Frame::Failed;
    }
    XlsRead failedWhy() { return why_ == XlsRead::Done ? broken() : why_; }

    // At least n bytes ahead of pos_, read from the reader as it writes them; false when it ends first
    // or passes a limit (why_ says which).
    bool fill(size_t n)
    {
        while (size_t(buf_.size() - pos_) < n) {
            if (pos_ > 0) {
                buf_.remove(0, pos_);
                pos_ = 0;
            }
            if (child_->bytesAvailable() == 0) {
                if (child_->state() == QProcess::NotRunning)
                    return false;
                QElapsedTimer waiting;
                waiting.start();
                const qint64 left = xlsReader().limitMsecs - waited_;
                if (left <= 0) {
                    why_ = XlsRead::Unreadable;
                    return false;
                }
                if (!child_->waitForReadyRead(int(std::min<qint64>(left, 1000))) && child_->state() != QProcess::NotRunning)
                    child_->waitForFinished(50);
                waited_ += waiting.elapsed();
                continue;
            }
            const QByteArray more = child_->read(std::max<qint64>(child_->bytesAvailable(), 1));
            read_ += more.size();
            if (read_ > cap_) {
                why_ = XlsRead::TooLarge;
                return false;
            }
            buf_ += more;
        }
        return true;
    }
    template <class T>
    bool get(T* v)
    {
        if (!fill(sizeof(T)))
            return false;
        std::memcpy(v, buf_.constData() + pos_, sizeof(T));
        pos_ += qsizetype(sizeof(T));
        return true;
    }
    bool text(QString* out)
    {
        quint32 n = 0;
        // A text longer than the stream may be is no text: it is not waited for.
        if (!get(&n) || qint64(n) > cap_ || !fill(n))
            return false;
        *out = QString::fromUtf8(buf_.constData() + pos_, qsizetype(n));
        pos_ += qsizetype(n);
        return true;
    }
    void stop()
    {
        if (child_ && child_->state() != QProcess::NotRunning) {
            child_->kill();
            child_->waitForFinished(5000);
        }
        child_.reset();
    }

    std::unique_ptr<QProcess> child_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    qint64 read_ = 0;
    qint64 cap_ = 0;
    qint64 waited_ = 0;
    XlsRead why_ = XlsRead::Done;
    QString name_;
    std::vector<QString> dateFormats_;
    QString tempFolder_;
    int tempError_ = 0;
    int lastRow_ = 0, lastCol_ = 0;
    int row_ = 0, col_ = 0;
    CellData cell_;
};

// A workbook read whole from its .xls (Workbook::open): empty, or why it cannot be, in its words; and
// why a reader's stream failed (workbook_xls.cpp).
QString openXls(WorkbookData& d, const QString& path, qint64 cap);
QString xlsRefusal(XlsRead why, const XlsChild& child, const QString& path, qint64 cap);

}  // namespace workbook
