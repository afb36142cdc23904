#include "import/records.h"

#include "import/report.h"
#include "platform/safefile.h"
#include "platform/codec.h"
#include "platform/convert.h"
#include "platform/csv.h"
#include "platform/drive.h"
#include "platform/workbook.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace imports {

namespace {

// The parsing below reads a field as a view of decoded text (QStringView) or of a line's bytes
// (QLatin1StringView): digits, signs, points and blanks are the same characters in both. It walks the
// view's characters through a pointer: a field is read several times a record, in every file.
inline unsigned unitOf(char c) { return static_cast<unsigned char>(c); }
inline unsigned unitOf(QChar c) { return c.unicode(); }

template <class V>
unsigned unitAt(V v, qsizetype i) { return unitOf(v.data()[i]); }

inline bool isBlankUnit(unsigned c) { return c == ' ' || c == '\t'; }

template <class V>
Q_ALWAYS_INLINE V trimBlanks(V v) {
    const auto* d = v.data();
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && isBlankUnit(unitOf(d[b])))
        ++b;
    while (e > b && isBlankUnit(unitOf(d[e - 1])))
        --e;
    return v.mid(b, e - b);
}

// Nothing but blanks (an empty view too): read up to the first character that is not one.
template <class V>
bool allBlank(V v) {
    const auto* d = v.data();
    for (qsizetype i = 0, n = v.size(); i < n; ++i)
        if (!isBlankUnit(unitOf(d[i])))
            return false;
    return true;
}

template <class V>
bool isDigitAt(V v, qsizetype i) { return unitAt(v, i) - '0' <= 9; }

// What a line holds of a number written digits first, blanks after, can be that number with its trailing
// blanks trimmed: past blanks and a sign, a digit from 1 to 9 (a number written with zeros in front has no
// trailing blanks to lose, and blanks alone are no number).
template <class V>
bool trimmedNumber(V v) {
    V t = trimBlanks(v);
    if (!t.isEmpty() && (unitAt(t, 0) == '+' || unitAt(t, 0) == '-'))
        t = t.mid(1);
    return !t.isEmpty() && unitAt(t, 0) - '1' <= 8;
}

// An optional sign and digits; false (value untouched) otherwise. At most 18 digits fit.
template <class V>
Q_ALWAYS_INLINE bool parseSignedDigits(V t, qint64* value) {
    const auto* p = t.data();
    const auto* const e = p + t.size();
    if (p == e)
        return false;
    bool negative = false;
    if (unitOf(*p) == '+' || unitOf(*p) == '-') {
        negative = unitOf(*p) == '-';
        ++p;
    }
    if (p == e || e - p > 18)
        return false;
    qint64 v = 0;
    for (; p != e; ++p) {
        const unsigned digit = unitOf(*p) - '0';
        if (digit > 9)
            return false;
        v = v * 10 + digit;
    }
    *value = negative ? -v : v;
    return true;
}

// A field of an optional sign and digits with blanks around them: good for every strict number kind.
template <class V>
bool plainDigits(V field) {
    qint64 v = 0;
    return parseSignedDigits(trimBlanks(field), &v);
}

// Blanks alone, or an optional sign and digits with blanks around them: a number field read leniently that
// needs no further reading. One pass, no value: the check asks it of every such field of every record.
template <class V>
Q_ALWAYS_INLINE bool blanksOrDigits(V field) {
    const auto* p = field.data();
    const auto* const e = p + field.size();
    while (p != e && isBlankUnit(unitOf(*p)))
        ++p;
    if (p == e)
        return true;
    if (unitOf(*p) == '+' || unitOf(*p) == '-')
        ++p;
    const auto* const digits = p;
    while (p != e && unitOf(*p) - '0' <= 9)
        ++p;
    if (p == digits)
        return false;
    while (p != e && isBlankUnit(unitOf(*p)))
        ++p;
    return p == e;
}

// A plain decimal number: optional sign, digits, at most one point, at least one digit.
template <class V>
bool isPlainNumber(V t) {
    qsizetype i = 0;
    if (!t.isEmpty() && (unitAt(t, 0) == '+' || unitAt(t, 0) == '-'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (isDigitAt(t, i))
            digits = true;
        else if (unitAt(t, i) == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

// A field's characters as a string of their own.
QString textOf(QStringView v) { return v.toString(); }
QString textOf(QLatin1StringView v) { return codec::decode(QByteArrayView(v.data(), v.size())); }

// A field's text as a reason quotes it. A control character (a NUL, a Ctrl-Z) would show as nothing, or cut
// the message where it stands: it is written by its name or its code ("00<NUL>12", "1<0x1A>2"), so the user
// sees what the file holds.
template <class V>
QString quoted(V v) {
    QString t = textOf(v);
    const auto control = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; };
    if (std::any_of(t.cbegin(), t.cend(), control)) {
        QString shown;
        for (const QChar c : std::as_const(t)) {
            if (c.unicode() == 0)
                shown += QStringLiteral("<NUL>");
            else if (control(c))
                shown += QStringLiteral("<0x") + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0')).toUpper() +
                         QLatin1Char('>');
            else
                shown += c;
        }
        t = shown;
    }
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// A sheet's number as a text file would hold it ("12.5"), for the reasons a field is refused.
QString plainNumber(double v) { return conv::general15(v); }

bool holdsNumber(const QVariant* v) { return v && v->typeId() == QMetaType::Double; }

// A sheet's date or time: no figure, whatever its format shows of it ("2023" of a day shown as its year,
// "36" of a day and a half shown as the hours gone by).
bool holdsDate(const QVariant* v) { return v && v->typeId() == QMetaType::QDate; }

template <class V>
int twoDigits(V t, qsizetype at) { return (t[at].unicode() - u'0') * 10 + (t[at + 1].unicode() - u'0'); }

template <class V>
bool allDigits(V t) {
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!isDigitAt(t, i))
            return false;
    return !t.isEmpty();
}

template <class V>
double numericOf(V text) {
    // Plain digits are by far the common case in the files; only anything else takes the general rule.
    const V t = trimBlanks(text);
    qint64 v = 0;
    if (t.size() <= 15 && parseSignedDigits(t, &v))
        return double(v);
    return conv::val(textOf(text));
}

template <class V>
QDate dateOf(V text, DateForm form) {
    const V t = trimBlanks(text);
    switch (form) {
    case DateForm::Separated:
        return conv::parseDate(textOf(t));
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
            return dateOf(t, t.size() == 8 ? DateForm::DDMMYYYY : DateForm::DDMMYY);
        return dateOf(t, DateForm::Separated);
    }
    return {};
}

}  // namespace

double numericValue(QStringView text) { return numericOf(text); }

double numericValue(QLatin1StringView bytes) { return numericOf(bytes); }

QDate parseDate(QStringView text, DateForm form) { return dateOf(text, form); }

// ---------------------------------------------------------------------------------------------------

int sheetColumn(QStringView name) { return workbook::columnNumber(name); }

Layout::Layout(std::initializer_list<Field> fields) : fields_(fields) {}

int Layout::extent() const {
    if (separated() || repeats())
        return 0;
    if (width_ > 0)
        return width_;
    int end = 0;
    for (const Field& f : fields_)
        end = qMax(end, f.start - 1 + f.length);
    return end;
}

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

void Record::setText(QStringView text) {
    text_ = text;
    rowOf_ = nullptr;
    bytes_ = false;
    bytesView_ = {};
    decodedValid_ = false;
}

void Record::setBytes(QLatin1StringView bytes) {
    bytesView_ = bytes;
    bytes_ = true;
    text_ = {};
    rowOf_ = nullptr;
    decodedValid_ = false;
}

QStringView Record::view() const {
    if (!bytes_)
        return textView();
    if (!decodedValid_) {
        decoded_ = textOf(bytesView_);
        decodedValid_ = true;
    }
    return decoded_;
}

QVariant Record::value(Col c) const {
    const QVariant* v = cell(c);
    return v ? *v : QVariant();
}

QString Record::head(int n) const {
    return bytes_ ? textOf(bytesView_.left(n)) : textView().left(n).toString();
}

void Record::reject(const QString& field, const QString& reason) const {
    if (report_)
        report_->reject(*this, field, reason);
}

QString Record::raw() const {
    const int w = layout_->recordWidth();
    const QString t = bytes_ ? textOf(bytesView_) : textView().toString();
    if (w > 0 && t.size() < w)
        return t.leftJustified(w, QLatin1Char(' '));
    return t;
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
    return bytes_ ? allBlank(bytesView_) : allBlank(textView());
}

Col Record::col(QAnyStringView name) const { return layout_->col(name); }

QStringView Record::piece(int index) const {
    if (index < 0 || size_t(index) >= pieces_.size())
        return {};
    return pieces_[size_t(index)];
}

namespace {

// The part of a line a fixed field covers: cut at the line's end, empty past it.
template <class V>
Q_ALWAYS_INLINE V columns(V line, const Field& f) {
    const qsizetype from = f.start - 1;
    if (from >= line.size() || from < 0)
        return {};
    return line.mid(from, qMin<qsizetype>(f.length, line.size() - from));
}

}  // namespace

QStringView Record::fieldView(Col c) const {
    if (!c.valid() || c.index >= layout_->fields().size())
        return {};
    const Field& f = layout_->field(c);
    if (positional_)
        return piece(f.start - 1);
    return columns(view(), f);
}

Q_ALWAYS_INLINE QLatin1StringView Record::fieldBytes(Col c) const {
    const QList<Field>& fields = layout_->fields();
    if (!c.valid() || c.index >= fields.size())
        return {};
    const Field& f = fields.constData()[c.index];
    const qsizetype from = f.start - 1;
    const qsizetype size = bytesView_.size();
    if (from < 0 || from >= size)
        return {};
    return QLatin1StringView(bytesView_.data() + from, qMin<qsizetype>(f.length, size - from));
}

QString Record::text(Col c) const {
    QString t = bytes_ ? textOf(fieldBytes(c)) : fieldView(c).toString();
    if (c.valid() && layout_->recordWidth() > 0 && !positional_) {
        const int len = layout_->field(c).length;
        if (t.size() < len)
            return t.leftJustified(len, QLatin1Char(' '));
    }
    return t;
}

void Record::textInto(Col c, QString& out) const {
    if (!bytes_) {
        out = text(c);
        return;
    }
    const QLatin1StringView b = fieldBytes(c);
    qsizetype n = b.size();
    if (c.valid() && layout_->recordWidth() > 0)
        n = qMax<qsizetype>(n, layout_->field(c).length);
    out.resize(n);  // keeps the string's storage when it is large enough and not shared
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    std::fill(codec::decodeInto(QByteArrayView(b.data(), b.size()), d), d + n, u' ');
}

QString Record::trimmed(Col c) const {
    return bytes_ ? textOf(trimBlanks(fieldBytes(c))) : trimBlanks(fieldView(c)).toString();
}

namespace {

// The part every strict getter shares: an unknown field, and a blank one (good only when allowed).
// True when the getter has its answer already; otherwise t holds the trimmed field.
template <class T, class V>
Q_ALWAYS_INLINE bool settledBeforeParsing(const Record& r, Col c, V field, Got<T>& g, V& t) {
    if (!c.valid()) {
        g.problem = QStringLiteral("campo sconosciuto");
        return true;
    }
    t = trimBlanks(field);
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

// The strict and lenient readings of a field's characters (a sheet's number cell is taken before them).
template <class V>
Got<qint64> wholeOf(const Record& r, Col c, V field, const QVariant* cell) {
    Got<qint64> g;
    V t;
    if (settledBeforeParsing(r, c, field, g, t))
        return g;
    if (holdsDate(cell)) {
        g.problem = quoted(t) + QStringLiteral(" non è un numero intero");
        return g;
    }
    if (holdsNumber(cell)) {
        const double d = cell->toDouble();
        g.value = conv::roundHalfEven(d);
        if (d != std::floor(d) || std::fabs(d) >= 1e18)
            g.problem = quoted(plainNumber(d)) + QStringLiteral(" non è un numero intero");
        return g;
    }
    if (!parseSignedDigits(t, &g.value)) {
        g.value = conv::roundHalfEven(numericOf(t));
        g.problem = quoted(t) + QStringLiteral(" non è un numero intero");
    }
    return g;
}

template <class V>
Got<Currency> decimalOf(const Record& r, Col c, V field, const QVariant* cell) {
    Got<Currency> g;
    V t;
    if (settledBeforeParsing(r, c, field, g, t))
        return g;
    const int decimals = r.layout().field(c).decimals;
    if (holdsDate(cell)) {
        g.problem = quoted(t) + QStringLiteral(" non è un numero");
        return g;
    }
    if (holdsNumber(cell)) {
        g.value = impliedDecimals(cell->toDouble(), decimals);
        return g;
    }
    qint64 v = 0;
    if (!parseSignedDigits(t, &v)) {
        g.value = impliedDecimals(numericOf(t), decimals);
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

template <class V>
bool hasExponentMark(V text) {
    for (const auto ch : text)
        if (ch == QLatin1Char('e') || ch == QLatin1Char('E'))
            return true;
    return false;
}

// A number a field can hold: finite and, in fixed columns, no larger than its characters write as
// digits (a field of 7 characters holds less than 10,000,000): "1e9999" or "9e99" are no honest value.
bool withinField(double v, int digits) {
    if (!std::isfinite(v))
        return false;
    if (digits <= 0 || digits > 18)
        return true;
    double limit = 1;
    for (int i = 0; i < digits; ++i)
        limit *= 10;
    return std::fabs(v) < limit;
}

QString outOfRange(const QString& quotedText) { return quotedText + QStringLiteral(" è fuori dai limiti del campo"); }

// The characters of a number field that are not blanks alone (t: trimmed), read leniently, with what is
// wrong with them: a value past what digits characters write, or a text that is no plain number.
template <class V>
Q_ALWAYS_INLINE void figureOf(V field, V t, int digits, Got<double>& g, bool* beyond) {
    // Plain digits, by far the common field, are a plain number within what the field's columns hold.
    qint64 whole = 0;
    if (t.size() <= 15 && parseSignedDigits(t, &whole)) {
        g.value = double(whole);
        return;
    }
    g.value = numericOf(field);
    if (!withinField(g.value, digits)) {
        // Never handed on: whatever a caller does with the value, it is not infinity or a figure that
        // overflows what it is stored in.
        g.problem = outOfRange(quoted(t));
        g.value = 0;
        *beyond = true;
    } else if (!isPlainNumber(t)) {
        g.problem = quoted(t) + QStringLiteral(" non è un numero");
    }
}

template <class V>
Got<double> numberOf(const Record& r, Col c, V field, const QVariant* cell, int digits, bool* beyond) {
    Got<double> g;
    V t;
    // The lenient kind reads a blank field as 0 without complaint.
    const bool lenient = c.valid() && r.layout().field(c).kind == Kind::Number;
    if (settledBeforeParsing(r, c, field, g, t)) {
        if (lenient)
            g.problem.clear();
        return g;
    }
    if (holdsDate(cell)) {
        g.problem = quoted(t) + QStringLiteral(" non è un numero");
        return g;
    }
    if (holdsNumber(cell)) {
        g.value = cell->toDouble();
        if (!withinField(g.value, 0)) {
            g.problem = outOfRange(quoted(plainNumber(g.value)));
            g.value = 0;
            *beyond = true;
        }
        return g;
    }
    figureOf(field, t, digits, g, beyond);
    return g;
}

template <class V>
Got<QDate> dateFrom(const Record& r, Col c, V field, const QVariant* cell) {
    Got<QDate> g;
    V t;
    if (settledBeforeParsing(r, c, field, g, t))
        return g;
    if (cell && cell->typeId() == QMetaType::QDate) {
        g.value = cell->toDate();
        if (!g.value.isValid())
            g.problem = quoted(t) + QStringLiteral(" non è una data valida");
        return g;
    } else if (holdsNumber(cell)) {
        g.problem = quoted(plainNumber(cell->toDouble())) + QStringLiteral(" non è una data valida");
        return g;
    }
    g.value = dateOf(t, r.layout().field(c).dateForm);
    if (!g.value.isValid())
        g.problem = quoted(t) + QStringLiteral(" non è una data valida");
    return g;
}

}  // namespace

Got<double> numberText(QStringView text) {
    Got<double> g;
    const QStringView t = trimBlanks(text);
    bool beyond = false;
    if (!t.isEmpty())
        figureOf(text, t, int(text.size()), g, &beyond);
    return g;
}

Got<qint64> Record::whole(Col c) const {
    return bytes_ ? wholeOf(*this, c, fieldBytes(c), nullptr) : wholeOf(*this, c, fieldView(c), cell(c));
}

Got<Currency> Record::decimal(Col c) const {
    return bytes_ ? decimalOf(*this, c, fieldBytes(c), nullptr) : decimalOf(*this, c, fieldView(c), cell(c));
}

Got<double> Record::number(Col c) const {
    bool beyond = false;
    return number(c, &beyond);
}

Got<double> Record::number(Col c, bool* beyond) const {
    const int digits = positional_ || !c.valid() || c.index >= layout_->fields().size() ? 0 : layout_->field(c).length;
    return bytes_ ? numberOf(*this, c, fieldBytes(c), nullptr, digits, beyond)
                  : numberOf(*this, c, fieldView(c), cell(c), digits, beyond);
}

Got<QDate> Record::date(Col c) const {
    return bytes_ ? dateFrom(*this, c, fieldBytes(c), nullptr) : dateFrom(*this, c, fieldView(c), cell(c));
}

std::optional<Problem> Record::lineProblem() const {
    if (cutFrom_ >= 0)
        return Problem{QString(), QStringLiteral("riga troppo lunga (%1 caratteri)").arg(cutFrom_)};
    // The piece is quoted as read, since the message is where the user finds which record was cut.
    if (split_)
        return Problem{QString(), QStringLiteral("riga spezzata da un ritorno a capo (CR) all'interno del record: ") +
                                      (bytes_ ? imports::quoted(bytesView_.left(ImportReport::kKeptText))
                                              : imports::quoted(textView().left(ImportReport::kKeptText)))};
    return std::nullopt;
}

std::optional<Problem> Record::check() const {
    const Layout& l = *layout_;
    const QList<Field>& fields = l.fields();
    if (cutFrom_ >= 0 || split_)
        return lineProblem();
    if (positional_) {
        for (int i = 0; i < fields.size(); ++i) {
            if (fields.at(i).start > int(pieces_.size()) && fields.at(i).kind != Kind::Text &&
                fields.at(i).kind != Kind::Number && !fields.at(i).blankAllowed)
                return Problem{fields.at(i).name, QStringLiteral("campo mancante")};
        }
    } else {
        const int wholeEnd = l.wholeStart() - 1 + l.wholeLength();
        const bool shortOfMinimum = l.minimumLength() > 0 && length() < l.minimumLength();
        const bool endsInsideWhole = l.wholeLength() > 0 && length() >= l.wholeStart() && length() < wholeEnd;
        if ((shortOfMinimum || endsInsideWhole) && !(l.keepsBlankLines() && isBlank())) {
            const qsizetype from = l.wholeStart() - 1;
            const bool trimmed = !shortOfMinimum && l.wholeTrailingBlanks() &&
                                 (bytes_ ? trimmedNumber(bytesView_.mid(from)) : trimmedNumber(textView().mid(from)));
            if (!trimmed) {
                // Name the first field the line does not hold whole among those within what it needs, or the
                // one it needs to reach or to hold whole (the field that begins at the minimum, or at the
                // whole columns).
                const int needed = shortOfMinimum ? l.minimumLength() : wholeEnd;
                const int begins = shortOfMinimum ? l.minimumLength() : l.wholeStart();
                QString at;
                for (const Field& f : fields) {
                    const int fieldEnd = f.start - 1 + f.length;
                    if (f.start == begins || (fieldEnd > length() && fieldEnd <= needed)) {
                        at = f.name;
                        break;
                    }
                }
                return Problem{at, QStringLiteral("riga troppo corta (%1 caratteri, ne servono almeno %2)").arg(length()).arg(needed)};
            }
        }
    }
    for (int i = 0; i < fields.size(); ++i) {
        const Field& f = fields.at(i);
        if (f.kind == Kind::Text)
            continue;
        const Col c{i};
        // Digits alone are good for every number kind, and so are blanks alone for a number read leniently
        // from a text file. A sheet's number read leniently is never past what its field holds when it has
        // no exponent ("1e9999") and is no number cell. Only the rest is read for its reason.
        const bool good = f.kind == Kind::Number
                              ? (bytes_ ? blanksOrDigits(fieldBytes(c))
                                        : !cell(c) && (sheet_ ? !hasExponentMark(fieldView(c)) : blanksOrDigits(fieldView(c))))
                          : f.kind == Kind::Date ? false
                                                 : (bytes_ ? plainDigits(fieldBytes(c)) : !cell(c) && plainDigits(fieldView(c)));
        if (good)
            continue;
        QString problem;
        switch (f.kind) {
        case Kind::Text:
            break;
        case Kind::Number: {
            // A text file's field holds a number and the blanks around it, or its record is refused: a NUL, a
            // letter or any other byte among its digits is no number, and the digits before it no reading of
            // it. A sheet's text is read leniently, refused only past what the field holds.
            bool beyond = false;
            const Got<double> n = number(c, &beyond);
            if (beyond || !sheet_)
                problem = n.problem;
            break;
        }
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
            return Problem{f.name, problem};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------

RecordReader::RecordReader(const Layout& layout, ImportReport* report) : layout_(layout), report_(report) {}

bool RecordReader::open(const QString& logicalPath) {
    name_ = logicalPath;
    bytes_.clear();
    text_.clear();
    starts_.clear();
    ends_.clear();
    rewind();
    seen_ = 0;
    error_.clear();
    QFile f;
    if (!openInput(f, logicalPath, report_, &error_))
        return false;
    // Read in one go into a buffer of the file's size: readAll() grows its buffer as it goes, and that
    // costs a large file three times the read itself.
    QByteArray data(f.size(), Qt::Uninitialized);
    qint64 got = 0;
    while (got < data.size()) {
        const qint64 n = f.read(data.data() + got, data.size() - got);
        if (n <= 0)
            break;
        got += n;
    }
    data.truncate(got);
    data += f.readAll();  // whatever the file grew by meanwhile
    piece_ = {};
    cut_.clear();
    load(data);
    return true;
}

void RecordReader::setData(const QByteArray& bytes, const QString& name) { setPiece(bytes, name, {}, {}); }

void RecordReader::setPiece(const QByteArray& bytes, const QString& name, Piece piece, std::vector<CutLine> cut) {
    name_ = name;
    error_.clear();
    rewind();
    seen_ = 0;
    piece_ = piece;
    cut_ = std::move(cut);
    load(bytes);
}

namespace {

// A UTF-8 byte-order mark some editors put before the first line: no part of any record.
constexpr char kBom[] = "\xEF\xBB\xBF";

}  // namespace

void RecordReader::load(const QByteArray& bytes) {
    const qsizetype from = piece_.fileStart && bytes.startsWith(kBom) ? qsizetype(sizeof kBom - 1) : 0;
    // Separated text is decoded whole: a quoted field may hold line ends. Fixed columns stay bytes.
    if (layout_.separated()) {
        bytes_.clear();
        text_ = codec::decode(QByteArrayView(bytes).sliced(from));
        from_ = 0;
    } else {
        bytes_ = bytes;
        text_.clear();
        from_ = from;
    }
    index();
}

qint64 RecordReader::cutLength(size_t i) const {
    if (cut_.empty())
        return -1;
    const auto at = std::lower_bound(cut_.cbegin(), cut_.cend(), starts_[i],
                                     [](const CutLine& c, qsizetype start) { return c.start < start; });
    return at != cut_.cend() && at->start == starts_[i] ? at->length : -1;
}

namespace {

// Where the text ends: a Ctrl-Z ends it as old programs wrote it, and whatever line ends follow it go
// with it.
template <class View>
qsizetype textEnd(View d) {
    qsizetype n = d.size();
    for (;;) {
        qsizetype k = n;
        while (k > 0 && (d[k - 1].unicode() == u'\r' || d[k - 1].unicode() == u'\n'))
            --k;
        if (k > 0 && d[k - 1].unicode() == 0x1A)
            n = k - 1;
        else
            break;
    }
    return n;
}

}  // namespace

void RecordReader::findLines(QLatin1StringView d, qsizetype from, bool lineFeeds) {
    // Line ends are looked for with memchr: the scan is most of the indexing of a large file.
    const char* data = d.data();
    const qsizetype n = d.size();
    starts_.reserve(size_t(n / 64 + 1));
    ends_.reserve(size_t(n / 64 + 1));
    const auto pastCrs = [&](qsizetype at) {
        while (at < n && data[at] == '\r')
            ++at;
        return at;
    };
    const auto cr = [&](qsizetype at, qsizetype to) { return static_cast<const char*>(std::memchr(data + at, '\r', size_t(to - at))); };
    if (!lineFeeds) {
        // A file of CR line ends: CRs, however many, end one line, and hold none between them or before the first.
        for (qsizetype start = pastCrs(from); start < n; start = pastCrs(start)) {
            const char* at = cr(start, n);
            starts_.push_back(start);
            ends_.push_back(at ? at - data : n);
            start = ends_.back();
        }
        return;
    }
    qsizetype start = from;
    // A piece that begins after a CR of the line before goes on past the CRs that follow it: to the next
    // line where an LF ends them, to the rest of a split line where text follows them.
    bool headSplit = false;
    if (piece_.head != Seam::None) {
        start = pastCrs(start);
        if (piece_.head == Seam::LineEnd && start < n && data[start] == '\n')
            ++start;
        headSplit = piece_.head == Seam::Split;
    }
    // The bytes end the file's text, unless a batch ends there inside CRs that more of the line, or its LF,
    // follows.
    const bool textEnds = piece_.fileEnd || piece_.tail == Seam::None;
    while (start < n) {
        const auto* lf = static_cast<const char*>(std::memchr(data + start, '\n', size_t(n - start)));
        const qsizetype lineEnd = lf ? lf - data : n;
        // The CRs at the line's end are its line end (CRs doubled before its LF, or before the text's end), or
        // where a batch ends before more of the line, the CR that cuts its last piece off.
        qsizetype upTo = lineEnd;
        while (upTo > start && data[upTo - 1] == '\r')
            --upTo;
        // CRs after the text's last line end hold no line.
        if (!lf && textEnds && upTo == start)
            break;
        // Any CR left in the line cuts it, and the pieces go on past the CRs.
        const char* at = cr(start, upTo);
        const bool split = headSplit || at || (!lf && piece_.tail == Seam::Split);
        headSplit = false;
        for (;;) {
            if (split)
                split_.push_back(starts_.size());
            starts_.push_back(start);
            ends_.push_back(at ? at - data : upTo);
            if (!at)
                break;
            start = pastCrs(ends_.back());
            at = cr(start, upTo);
        }
        start = lineEnd + 1;
    }
}

void RecordReader::index() {
    starts_.clear();
    ends_.clear();
    lineNo_.clear();
    split_.clear();
    if (layout_.separated()) {
        const qsizetype n = textEnd(QStringView(text_));
        // A quoted field may hold line ends: records are found by the one reader of separated text.
        csv::Reader records(QStringView(text_).left(n), layout_.separator());
        while (records.next()) {
            starts_.push_back(records.offset());
            ends_.push_back(records.offset() + records.record().size());
            lineNo_.push_back(records.line());
        }
        lines_ = records.linesRead();
    } else {
        const QLatin1StringView all(bytes_.constData(), bytes_.size());
        const QLatin1StringView text = all.left(qMax(from_, piece_.fileEnd ? textEnd(all) : all.size()));
        const bool lineFeeds = piece_.lineFeeds ? *piece_.lineFeeds
                                                : std::memchr(text.data() + from_, '\n', size_t(text.size() - from_)) != nullptr;
        findLines(text, from_, lineFeeds);
        lines_ = int(starts_.size());
    }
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
    const bool separated = layout_.separated();
    for (;;) {
        // The records still to come in a line of repeated records.
        if (repeatLine_ >= 0) {
            const size_t at = size_t(repeatLine_);
            const qsizetype size = ends_[at] - starts_[at];
            if (repeatAt_ < size) {
                const qsizetype width = qMin<qsizetype>(layout_.repeatWidth(), size - repeatAt_);
                if (separated)
                    r.setText(lineView(at).mid(repeatAt_, width));
                else
                    r.setBytes(lineBytes(at).mid(repeatAt_, width));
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
        const int w = layout_.recordWidth();
        if (separated) {
            QStringView line = lineView(i);
            if (w > 0 && line.size() > w)
                line.truncate(w);
            r.setText(line);
        } else {
            QLatin1StringView line = lineBytes(i);
            if (w > 0 && line.size() > w)
                line.truncate(w);
            r.setBytes(line);
        }
        r.line_ = lineOf(i);
        r.column_ = 1;
        r.sheet_ = nullptr;
        r.report_ = !fresh_ ? nullptr : verdicts_ ? verdicts_ : report_;
        r.cutFrom_ = cutLength(i);
        r.split_ = !split_.empty() && std::binary_search(split_.cbegin(), split_.cend(), i);
        r.positional_ = separated;
        r.cells_.clear();
        // A piece of a split line is refused, a blank one too: what the CR cut off may be all of the record.
        if (!layout_.keepsBlankLines() && r.isBlank() && !r.isSplitPiece()) {
            if (report_ && fresh_)
                report_->blankLines += linesOf(i);
            continue;
        }
        if (layout_.repeats()) {
            // A piece of a split line is given whole, not as the records along it: what the CR cut off the
            // records is refused rather than passed over, once, and named with the piece as the file holds it.
            if (r.isSplitPiece())
                return true;
            repeatLine_ = int(i);
            repeatAt_ = layout_.repeatColumn() - 1;
            continue;
        }
        if (separated)
            split(r, r.text_);
        return true;
    }
}

QStringView RecordReader::lineView(size_t i) const {
    return QStringView(text_).mid(starts_[i], ends_[i] - starts_[i]);
}

QLatin1StringView RecordReader::lineBytes(size_t i) const {
    return QLatin1StringView(bytes_.constData() + starts_[i], ends_[i] - starts_[i]);
}

bool openInput(QFile& f, const QString& path, ImportReport* report, QString* error) {
    f.setFileName(drive::realPath(path));
    const bool missing = !f.exists();
    if (missing)
        *error = QStringLiteral("Il file %1 non esiste").arg(path);
    else if (f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))  // the readers read large pieces
        return true;
    else
        *error = QStringLiteral("Impossibile leggere il file %1: %2").arg(path, safefile::errorText(f));
    if (report)
        report->fail(*error, missing ? ErrorKind::Input : ErrorKind::Work);
    return false;
}

QByteArray joinable(QByteArrayView bytes) {
    const qsizetype from = bytes.startsWith(kBom) ? qsizetype(sizeof kBom - 1) : 0;
    const QByteArrayView text = bytes.first(qMax(from, textEnd(QLatin1StringView(bytes)))).sliced(from);
    QByteArray out;
    if (text.contains('\n')) {
        // CRs after the last line's text are its line end, whatever follows the file.
        qsizetype n = text.size();
        while (n > 0 && text.at(n - 1) == '\r')
            --n;
        out = text.first(n).toByteArray();
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += "\r\n";
        return out;
    }
    // CRs however many end one line and hold none between them.
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\r', start);
        if (end < 0)
            end = text.size();
        if (end > start)
            out.append(text.sliced(start, end - start)).append("\r\n");
        start = end + 1;
    }
    return out;
}

QString eachLineAsItStands(RecordReader& reader, const QString& file, const QString& notDone,
                           const std::function<void(const Record&)>& take) {
    ImportReport pieces;
    Record r;
    while (reader.next(r)) {
        if (const std::optional<Problem> p = r.lineProblem())
            pieces.reject(r, p->field, p->reason);
        else
            take(r);
    }
    if (pieces.rejected == 0)
        return QString();
    return QStringLiteral("Il file %1 contiene record spezzati da un ritorno a capo (CR): %2.\n").arg(file, notDone) +
           pieces.shownRejections().join(QLatin1Char('\n'));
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
