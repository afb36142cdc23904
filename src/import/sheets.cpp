#include "import/sheets.h"

#include "import/report.h"
#include "platform/drive.h"
#include "platform/workbook.h"


namespace imports {

SheetReader::SheetReader(const Layout& layout, ImportReport* report) : layout_(layout), report_(report) {
    for (const Field& f : layout_.fields())
        columns_ = qMax(columns_, f.start);
}

SheetReader::~SheetReader() = default;

bool SheetReader::open(const QString& logicalPath, const QString& sheetName) {
    name_ = logicalPath;
    error_.clear();
    book_.reset();
    sheet_ = nullptr;
    first_ = next_ = 1;
    last_ = seen_ = 0;
    QFile probe;
    if (!openInput(probe, logicalPath, report_, &error_))
        return false;
    probe.close();
    const QString real = drive::realPath(logicalPath);
    book_ = workbook::Workbook::open(real, &error_);
    // The workbook layer names the file by its real path; the program names it as the user knows it.
    error_.replace(real, logicalPath);
    if (book_) {
        sheet_ = book_->sheet(sheetName);
        if (!sheet_)
            error_ = QStringLiteral("La cartella di lavoro %1 non contiene il foglio \"%2\"").arg(logicalPath, sheetName);
    }
    // A file that is no workbook, or lacks the sheet, holds nothing to read: the input is at fault.
    if (!sheet_) {
        book_.reset();
        if (report_)
            report_->fail(error_, ErrorKind::Input);
        return false;
    }
    sheetName_ = sheet_->name();
    last_ = sheet_->lastRow();
    if (report_)
        report_->files.append(name_);
    return true;
}

void SheetReader::setRows(int first, int last) {
    first_ = next_ = qMax(first, 1);
    last_ = sheet_ ? qMin(last, sheet_->lastRow()) : 0;
    seen_ = first_ - 1;
}

void SheetReader::load(Record& r, int row) const {
    r.layout_ = &layout_;
    r.file_ = &name_;
    r.sheet_ = &sheetName_;
    r.line_ = row;
    r.column_ = 1;
    r.positional_ = true;
    r.pieces_.clear();
    r.cells_.assign(size_t(columns_), QVariant());
    // The row's cells as shown, one after another: what the record's text is, and what its fields view.
    // The buffers keep their room from row to row.
    std::vector<qsizetype>& ends = ends_;
    ends.clear();
    r.own_.resize(0);
    QVariant v;
    QString shown;
    bool date = false;
    for (int c = 1; c <= columns_; ++c) {
        if (c > 1)
            r.own_ += QLatin1Char(';');
        if (sheet_->cell(row, c, &v, &shown, &date)) {
            r.own_ += shown;
            r.cells_[size_t(c - 1)] = date ? QVariant(book_->toDate(v.toDouble())) : v;
        }
        ends.push_back(r.own_.size());
    }
    for (const Field& f : layout_.fields()) {
        if (f.start < 1)
            continue;
        // A number in a date field is a serial day, whatever its format shows.
        QVariant& cell = r.cells_[size_t(f.start - 1)];
        if (f.kind == Kind::Date && cell.typeId() == QMetaType::Double)
            cell = QVariant(book_->toDate(cell.toDouble()));
    }
    const QStringView text(r.own_);
    r.setText(text);
    qsizetype from = 0;
    for (const qsizetype end : ends) {
        r.pieces_.push_back(text.mid(from, end - from));
        from = end + 1;
    }
}

bool SheetReader::next(Record& r) {
    if (!sheet_)
        return false;
    while (next_ <= last_) {
        const int row = next_++;
        fresh_ = row > seen_;
        if (fresh_) {
            seen_ = row;
            if (report_)
                ++report_->linesRead;
        }
        load(r, row);
        if (!layout_.keepsBlankLines() && r.isBlank()) {
            if (report_ && fresh_)
                ++report_->blankLines;
            continue;
        }
        return true;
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
