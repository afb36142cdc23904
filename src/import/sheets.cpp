#include "import/sheets.h"

#include "import/report.h"
#include "platform/drive.h"
#include "platform/workbook.h"

#include <algorithm>


namespace imports {

SheetReader::SheetReader(const Layout& layout, ImportReport* report) : layout_(layout), report_(report) {
    for (const Field& f : layout_.fields()) {
        columns_ = qMax(columns_, f.start);
        if (f.start >= 1)
            fieldColumns_.push_back(f.start);
    }
    std::sort(fieldColumns_.begin(), fieldColumns_.end());
    fieldColumns_.erase(std::unique(fieldColumns_.begin(), fieldColumns_.end()), fieldColumns_.end());
}

SheetReader::~SheetReader() = default;

bool SheetReader::open(const QString& logicalPath, const QString& sheetName) {
    name_ = logicalPath;
    error_.clear();
    stream_.reset();
    finished_ = false;
    first_ = next_ = 1;
    last_ = seen_ = 0;
    QFile probe;
    if (!openInput(probe, logicalPath, report_, &error_))
        return false;
    probe.close();
    const QString real = drive::realPath(logicalPath);
    stream_ = workbook::RowStream::open(real, sheetName, &error_);
    // The workbook layer names the file by its real path; the program names it as the user knows it.
    error_.replace(real, logicalPath);
    // A file that is no workbook, or lacks the sheet, holds nothing to read: the input is at fault.
    if (!stream_) {
        if (report_)
            report_->fail(error_, ErrorKind::Input);
        return false;
    }
    sheetName_ = stream_->sheetName();
    last_ = stream_->lastRow();
    if (report_)
        report_->files.append(name_);
    return true;
}

void SheetReader::setRows(int first, int last) {
    first_ = next_ = qMax(first, 1);
    last_ = stream_ ? qMin(last, stream_->lastRow()) : 0;
    seen_ = first_ - 1;
}

bool SheetReader::failed() {
    error_ = stream_->error();
    error_.replace(drive::realPath(name_), name_);
    stream_.reset();
    last_ = 0;
    if (report_)
        report_->fail(error_, ErrorKind::Input);
    return false;
}

bool SheetReader::load(Record& r, int row) {
    if (!stream_->seek(row))
        return failed();
    r.layout_ = &layout_;
    r.file_ = &name_;
    r.sheet_ = &sheetName_;
    r.line_ = row;
    r.column_ = 1;
    r.positional_ = true;
    r.cells_.assign(size_t(columns_), QVariant());
    r.quoted_.assign(size_t(columns_), false);
    // The cells the fields read, their texts as shown one after another: what the fields view. The row's
    // text, every cell up to the last field's, is made when the record is asked for it (rowText()). The
    // buffers keep their room from row to row.
    std::vector<qsizetype>& ends = ends_;
    ends.clear();
    r.own_.resize(0);
    QVariant v;
    QString shown;
    bool date = false, quoted = false;
    for (const int c : fieldColumns_) {
        if (stream_->cell(c, &v, &shown, &date, &quoted)) {
            r.own_ += shown;
            r.cells_[size_t(c - 1)] = date ? QVariant(stream_->toDate(v.toDouble())) : v;
            r.quoted_[size_t(c - 1)] = quoted;
        }
        ends.push_back(r.own_.size());
    }
    for (const Field& f : layout_.fields()) {
        if (f.start < 1)
            continue;
        // A number in a date field is a serial day, whatever its format shows.
        QVariant& cell = r.cells_[size_t(f.start - 1)];
        if (f.kind == Kind::Date && cell.typeId() == QMetaType::Double)
            cell = QVariant(stream_->toDate(cell.toDouble()));
    }
    r.setText({});
    r.rowOf_ = this;
    // A piece for every column up to the last field's; those of no field are never looked at.
    r.pieces_.assign(size_t(columns_), QStringView());
    const QStringView text(r.own_);
    qsizetype from = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        r.pieces_[size_t(fieldColumns_[i] - 1)] = text.mid(from, ends[i] - from);
        from = ends[i];
    }
    return true;
}

void SheetReader::rowText(QString& out) const {
    out.resize(0);
    QVariant v;
    QString shown;
    bool date = false;
    for (int c = 1; c <= columns_; ++c) {
        if (c > 1)
            out += QLatin1Char(';');
        if (stream_ && stream_->cell(c, &v, &shown, &date))
            out += shown;
    }
}

bool Record::quoted(Col c) const {
    // Only a sheet's row holds cells, and it holds their marks beside them.
    if (!cell(c))
        return false;
    return quoted_[size_t(layout_->field(c).start - 1)];
}

void Record::makeRowText() const {
    rowOf_->rowText(rowText_);
    text_ = rowText_;
    rowOf_ = nullptr;
}

bool SheetReader::next(Record& r) {
    if (!stream_)
        return false;
    while (next_ <= last_) {
        const int row = next_++;
        fresh_ = row > seen_;
        if (fresh_) {
            seen_ = row;
            if (report_)
                ++report_->linesRead;
        }
        if (!load(r, row))
            return false;
        if (!layout_.keepsBlankLines() && r.isBlank()) {
            if (report_ && fresh_)
                ++report_->blankLines;
            continue;
        }
        return true;
    }
    // The rows wanted are read: so must the rest of the file be, for a file that fails after them.
    if (!finished_) {
        finished_ = true;
        if (!stream_->finish())
            return failed();
    }
    return false;
}

bool SheetReader::nextValid(Record& r) {
    while (next(r))
        if (checked(r, report_, fresh_))
            return true;
    return false;
}

}  // namespace imports
