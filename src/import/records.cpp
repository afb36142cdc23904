#include "import/records.h"

#include "import/report.h"
#include "platform/safefile.h"
#include "platform/codec.h"
#include "platform/csv.h"
#include "platform/drive.h"
#include "platform/workbook.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace imports {

namespace {

bool isBlankChar(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QStringView trimBlanks(QStringView v) {
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && isBlankChar(v[b]))
        ++b;
    while (e > b && isBlankChar(v[e - 1]))
        --e;
    return v.mid(b, e - b);
}

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// An optional sign and digits; false (value untouched) otherwise. At most 18 digits fit.
bool parseSignedDigits(QStringView t, qint64* value) {
    if (t.isEmpty())
        return false;
    qsizetype i = 0;
    bool negative = false;
    if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) {
        negative = t[0] == QLatin1Char('-');
        ++i;
    }
    if (i == t.size() || t.size() - i > 18)
        return false;
    qint64 v = 0;
    for (; i < t.size(); ++i) {
        if (!isDigit(t[i]))
            return false;
        v = v * 10 + (t[i].unicode() - '0');
    }
    *value = negative ? -v : v;
    return true;
}

// A plain decimal number: optional sign, digits, at most one point, at least one digit.
bool isPlainNumber(QStringView t) {
    qsizetype i = 0;
    if (!t.isEmpty() && (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (isDigit(t[i]))
            digits = true;
        else if (t[i] == QLatin1Char('.') && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

QString quoted(QStringView v) { return QLatin1Char('"') + v.toString() + QLatin1Char('"'); }

// A sheet's number as a text file would hold it ("12.5"), for the reasons a field is refused.
QString plainNumber(double v) { return QString::number(v, 'g', 15); }

bool holdsNumber(const QVariant* v) { return v && v->typeId() == QMetaType::Double; }

int twoDigits(QStringView t, qsizetype at) { return (t[at].unicode() - '0') * 10 + (t[at + 1].unicode() - '0'); }

bool allDigits(QStringView t) {
    for (const QChar c : t)
        if (!isDigit(c))
            return false;
    return !t.isEmpty();
}

}  // namespace

double numericValue(QStringView text) {
    // Plain digits are by far the common case in the files; only anything else takes the general rule.
    const QStringView t = trimBlanks(text);
    qint64 v = 0;
    if (t.size() <= 15 && parseSignedDigits(t, &v))
        return double(v);
    return conv::val(text.toString());
}

QDate parseDate(QStringView text, DateForm form) {
    const QStringView t = trimBlanks(text);
    switch (form) {
    case DateForm::Separated:
        return conv::parseDate(t.toString());
    case DateForm::DDMMYYYY:
        if (t.size() != 8 || !allDigits(t))
            return {};
        return QDate(twoDigits(t, 4) * 100 + twoDigits(t, 6), twoDigits(t, 2), twoDigits(t, 0));
    case DateForm::DDMMYY:
        if (t.size() != 6 || !allDigits(t))
            return {};
        return QDate(conv::expandYear(twoDigits(t, 4)), twoDigits(t, 2), twoDigits(t, 0));
    case DateForm::YYYYMMDD:
        if (t.size() != 8 || !allDigits(t))
            return {};
        return QDate(twoDigits(t, 0) * 100 + twoDigits(t, 2), twoDigits(t, 4), twoDigits(t, 6));
    case DateForm::Any:
        if (allDigits(t))
            return parseDate(t, t.size() == 8 ? DateForm::DDMMYYYY : DateForm::DDMMYY);
        return parseDate(t, DateForm::Separated);
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------

int sheetColumn(QStringView name) { return workbook::columnNumber(name); }

Layout::Layout(std::initializer_list<Field> fields) : fields_(fields) {}

Col Layout::col(QAnyStringView name) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (QAnyStringView::compare(fields_.at(i).name, name, Qt::CaseInsensitive) == 0)
            return Col{i};
    return Col{};
}

// ---------------------------------------------------------------------------------------------------

QString Record::file() const { return file_ ? *file_ : QString(); }

QString Record::sheet() const { return sheet_ ? *sheet_ : QString(); }

int Record::fieldColumn(Col c) const {
    if (!c.valid() || c.index >= layout_->fields().size())
        return 0;
    const int start = layout_->field(c).start;
    return positional_ ? start : column_ + start - 1;
}

const QVariant* Record::cell(Col c) const {
    if (cells_.empty() || !c.valid())
        return nullptr;
    const int at = layout_->field(c).start - 1;
    if (at < 0 || size_t(at) >= cells_.size())
        return nullptr;
    return &cells_[size_t(at)];
}

QVariant Record::value(Col c) const {
    const QVariant* v = cell(c);
    return v ? *v : QVariant();
}

QString Record::raw() const {
    const int w = layout_->recordWidth();
    if (w > 0 && text_.size() < w)
        return text_.toString().leftJustified(w, QLatin1Char(' '));
    return text_.toString();
}

bool Record::isBlank() const {
    // A sheet's row is blank when the cells of the layout's fields are; its text holds every cell up
    // to the last column read.
    if (!cells_.empty()) {
        for (int i = 0; i < layout_->fields().size(); ++i)
            if (!trimBlanks(fieldView(Col{i})).isEmpty())
                return false;
        return true;
    }
    return trimBlanks(text_).isEmpty();
}

Col Record::col(QAnyStringView name) const { return layout_->col(name); }

QStringView Record::piece(int index) const {
    if (index < 0 || size_t(index) >= pieces_.size())
        return {};
    return pieces_[size_t(index)];
}

QStringView Record::fieldView(Col c) const {
    if (!c.valid() || c.index >= layout_->fields().size())
        return {};
    const Field& f = layout_->field(c);
    if (positional_)
        return piece(f.start - 1);
    const qsizetype from = f.start - 1;
    if (from >= text_.size() || from < 0)
        return {};
    return text_.mid(from, qMin<qsizetype>(f.length, text_.size() - from));
}

QString Record::text(Col c) const {
    const QStringView v = fieldView(c);
    if (c.valid() && layout_->recordWidth() > 0 && !positional_) {
        const int len = layout_->field(c).length;
        if (v.size() < len)
            return v.toString().leftJustified(len, QLatin1Char(' '));
    }
    return v.toString();
}

QString Record::trimmed(Col c) const { return trimBlanks(fieldView(c)).toString(); }

namespace {

// The part every strict getter shares: an unknown field, and a blank one (good only when allowed).
// True when the getter has its answer already; otherwise t holds the trimmed field.
template <class T>
bool settledBeforeParsing(const Record& r, Col c, Got<T>& g, QStringView& t) {
    if (!c.valid()) {
        g.problem = QStringLiteral("campo sconosciuto");
        return true;
    }
    t = trimBlanks(r.fieldView(c));
    if (!t.isEmpty())
        return false;
    if (!r.layout().field(c).blankAllowed)
        g.problem = QStringLiteral("campo vuoto");
    return true;
}

Currency impliedDecimals(double v, int decimals) {
    for (int i = 0; i < decimals; ++i)
        v /= 10.0;
    return Currency::fromDouble(v);
}

}  // namespace

Got<qint64> Record::whole(Col c) const {
    Got<qint64> g;
    QStringView t;
    if (settledBeforeParsing(*this, c, g, t))
        return g;
    if (const QVariant* v = cell(c); holdsNumber(v)) {
        const double d = v->toDouble();
        g.value = conv::roundHalfEven(d);
        if (d != std::floor(d) || std::fabs(d) >= 1e18)
            g.problem = quoted(plainNumber(d)) + QStringLiteral(" non è un numero intero");
        return g;
    }
    if (!parseSignedDigits(t, &g.value)) {
        g.value = conv::roundHalfEven(numericValue(t));
        g.problem = quoted(t) + QStringLiteral(" non è un numero intero");
    }
    return g;
}

Got<Currency> Record::decimal(Col c) const {
    Got<Currency> g;
    QStringView t;
    if (settledBeforeParsing(*this, c, g, t))
        return g;
    const int decimals = layout_->field(c).decimals;
    if (const QVariant* cellValue = cell(c); holdsNumber(cellValue)) {
        g.value = impliedDecimals(cellValue->toDouble(), decimals);
        return g;
    }
    qint64 v = 0;
    if (!parseSignedDigits(t, &v)) {
        g.value = impliedDecimals(numericValue(t), decimals);
        g.problem = quoted(t) + QStringLiteral(" non è un numero");
    } else if (decimals <= 4) {
        // Currency keeps four decimals: fewer implied decimals are exact, more are rounded half to even.
        for (int i = decimals; i < 4; ++i)
            v *= 10;
        g.value = Currency::fromRaw(v);
    } else {
        g.value = impliedDecimals(double(v), decimals);
    }
    return g;
}

Got<double> Record::number(Col c) const {
    Got<double> g;
    QStringView t;
    // The lenient kind reads a blank field as 0 without complaint.
    const bool lenient = c.valid() && layout_->field(c).kind == Kind::Number;
    if (settledBeforeParsing(*this, c, g, t)) {
        if (lenient)
            g.problem.clear();
        return g;
    }
    if (const QVariant* v = cell(c); holdsNumber(v)) {
        g.value = v->toDouble();
        return g;
    }
    g.value = numericValue(fieldView(c));
    if (!isPlainNumber(t))
        g.problem = quoted(t) + QStringLiteral(" non è un numero");
    return g;
}

Got<QDate> Record::date(Col c) const {
    Got<QDate> g;
    QStringView t;
    if (settledBeforeParsing(*this, c, g, t))
        return g;
    if (const QVariant* v = cell(c); v && v->typeId() == QMetaType::QDate) {
        g.value = v->toDate();
        if (!g.value.isValid())
            g.problem = quoted(t) + QStringLiteral(" non è una data valida");
        return g;
    } else if (holdsNumber(v)) {
        g.problem = quoted(plainNumber(v->toDouble())) + QStringLiteral(" non è una data valida");
        return g;
    }
    g.value = parseDate(t, layout_->field(c).dateForm);
    if (!g.value.isValid())
        g.problem = quoted(t) + QStringLiteral(" non è una data valida");
    return g;
}

std::optional<Problem> Record::check() const {
    const Layout& l = *layout_;
    const QList<Field>& fields = l.fields();
    if (positional_) {
        for (int i = 0; i < fields.size(); ++i) {
            if (fields.at(i).start > int(pieces_.size()) && fields.at(i).kind != Kind::Text &&
                fields.at(i).kind != Kind::Number && !fields.at(i).blankAllowed)
                return Problem{fields.at(i).name, QStringLiteral("campo mancante")};
        }
    } else if (l.minimumLength() > 0 && text_.size() < l.minimumLength()) {
        // Name the first field the line does not hold whole.
        QString at;
        for (const Field& f : fields) {
            if (f.start - 1 + f.length > text_.size() && f.start - 1 + f.length <= l.minimumLength()) {
                at = f.name;
                break;
            }
        }
        return Problem{at, QStringLiteral("riga troppo corta (%1 caratteri, ne servono almeno %2)")
                               .arg(text_.size())
                               .arg(l.minimumLength())};
    }
    for (int i = 0; i < fields.size(); ++i) {
        const Col c{i};
        QString problem;
        switch (fields.at(i).kind) {
        case Kind::Text:
        case Kind::Number:
            continue;
        case Kind::Whole:
            problem = whole(c).problem;
            break;
        case Kind::Decimal:
            problem = decimal(c).problem;
            break;
        case Kind::Date:
            problem = date(c).problem;
            break;
        }
        if (!problem.isEmpty())
            return Problem{fields.at(i).name, problem};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------

RecordReader::RecordReader(const Layout& layout, ImportReport* report) : layout_(layout), report_(report) {}

bool RecordReader::open(const QString& logicalPath) {
    name_ = logicalPath;
    text_.clear();
    starts_.clear();
    ends_.clear();
    rewind();
    seen_ = 0;
    error_.clear();
    QFile f;
    if (!openInput(f, logicalPath, report_, &error_))
        return false;
    text_ = codec::decode(f.readAll());
    index();
    return true;
}

void RecordReader::setData(const QByteArray& bytes, const QString& name) {
    name_ = name;
    error_.clear();
    rewind();
    seen_ = 0;
    text_ = codec::decode(bytes);
    index();
}

void RecordReader::index() {
    // A Ctrl-Z ends the text as old programs wrote it; whatever line ends follow it go with it.
    qsizetype n = text_.size();
    for (;;) {
        qsizetype k = n;
        while (k > 0 && (text_[k - 1] == QLatin1Char('\r') || text_[k - 1] == QLatin1Char('\n')))
            --k;
        if (k > 0 && text_[k - 1] == QChar(0x1A))
            n = k - 1;
        else
            break;
    }
    starts_.clear();
    ends_.clear();
    lineNo_.clear();
    if (layout_.separated()) {
        // A quoted field may hold line ends: records are found by the one reader of separated text.
        csv::Reader records(QStringView(text_).left(n), layout_.separator());
        while (records.next()) {
            starts_.push_back(records.offset());
            ends_.push_back(records.offset() + records.record().size());
            lineNo_.push_back(records.line());
        }
        lines_ = records.linesRead();
        if (report_)
            report_->files.append(name_);
        return;
    }
    starts_.reserve(size_t(n / 64 + 1));
    ends_.reserve(size_t(n / 64 + 1));
    const QChar* d = text_.constData();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = d[i].unicode();
        if (c == u'\r' || c == u'\n') {
            starts_.push_back(start);
            ends_.push_back(i);
            if (c == u'\r' && i + 1 < n && d[i + 1].unicode() == u'\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < n) {
        starts_.push_back(start);
        ends_.push_back(n);
    }
    lines_ = int(starts_.size());
    if (report_)
        report_->files.append(name_);
}

int RecordReader::linesOf(size_t i) const {
    if (lineNo_.empty())
        return 1;
    return (i + 1 < lineNo_.size() ? lineNo_[i + 1] : lines_ + 1) - lineNo_[i];
}

int RecordReader::linesRead() const {
    if (next_ == 0)
        return 0;
    return lineOf(size_t(next_ - 1)) + linesOf(size_t(next_ - 1)) - 1;
}

void RecordReader::split(Record& r, QStringView text) const {
    r.pieces_.clear();
    r.own_.clear();
    csv::Reader fields(text, layout_.separator());
    if (!fields.next()) {
        r.pieces_.push_back(text);
        return;
    }
    // Fields whose quotes were undone live in the splitter: the record keeps its own copy of them.
    const auto inText = [&](QStringView f) { return f.isEmpty() || (f.data() >= text.data() && f.data() + f.size() <= text.data() + text.size()); };
    qsizetype own = 0;
    for (const QStringView f : fields.fields())
        if (!inText(f))
            own += f.size();
    r.own_.reserve(own);  // no reallocation below: the views taken stay valid
    for (const QStringView f : fields.fields()) {
        if (inText(f)) {
            r.pieces_.push_back(f);
        } else {
            const qsizetype at = r.own_.size();
            r.own_.append(f);
            r.pieces_.push_back(QStringView(r.own_).mid(at, f.size()));
        }
    }
}

bool RecordReader::next(Record& r) {
    r.layout_ = &layout_;
    r.file_ = &name_;
    for (;;) {
        // The records still to come in a line of repeated records.
        if (repeatLine_ >= 0) {
            const QStringView line = lineView(size_t(repeatLine_));
            if (repeatAt_ < line.size()) {
                r.text_ = line.mid(repeatAt_, qMin<qsizetype>(layout_.repeatWidth(), line.size() - repeatAt_));
                r.line_ = repeatLine_ + 1;
                r.column_ = int(repeatAt_) + 1;
                repeatAt_ += layout_.repeatWidth();
                return true;
            }
            repeatLine_ = -1;
        }
        if (size_t(next_) >= starts_.size())
            return false;
        const size_t i = size_t(next_++);
        // A file read again (after rewind) is counted and reported once.
        fresh_ = i >= size_t(seen_);
        if (fresh_) {
            seen_ = int(i) + 1;
            if (report_)
                report_->linesRead += linesOf(i);
        }
        QStringView line = lineView(i);
        const int w = layout_.recordWidth();
        if (w > 0 && line.size() > w)
            line.truncate(w);
        r.text_ = line;
        r.line_ = lineOf(i);
        r.column_ = 1;
        r.sheet_ = nullptr;
        r.positional_ = layout_.separated();
        r.cells_.clear();
        if (!layout_.keepsBlankLines() && r.isBlank()) {
            if (report_ && fresh_)
                report_->blankLines += linesOf(i);
            continue;
        }
        if (layout_.repeats()) {
            repeatLine_ = int(i);
            repeatAt_ = layout_.repeatColumn() - 1;
            continue;
        }
        if (layout_.separated())
            split(r, line);
        return true;
    }
}

QStringView RecordReader::lineView(size_t i) const {
    return QStringView(text_).mid(starts_[i], ends_[i] - starts_[i]);
}

bool openInput(QFile& f, const QString& path, ImportReport* report, QString* error) {
    f.setFileName(drive::realPath(path));
    const bool missing = !f.exists();
    if (missing)
        *error = QStringLiteral("Il file %1 non esiste").arg(path);
    else if (f.open(QIODevice::ReadOnly))
        return true;
    else
        *error = QStringLiteral("Impossibile leggere il file %1: %2").arg(path, safefile::errorText(f));
    if (report)
        report->fail(*error, missing ? ErrorKind::Input : ErrorKind::Work);
    return false;
}

bool checked(const Record& r, ImportReport* report, bool firstTime) {
    const auto problem = r.check();
    if (!problem)
        return true;
    if (report && firstTime)
        report->reject(r, problem->field, problem->reason);
    return false;
}

bool RecordReader::nextValid(Record& r) {
    while (next(r))
        if (checked(r, report_, fresh_))
            return true;
    return false;
}

}  // namespace imports
