// A workbook and its sheets as the program sees them: opening a file of any kind, a cell's value and
// text, setting one; the limit and the refusals both readers share.
#include "platform/workbook.h"

#include "platform/workbook_internal.h"
#include "platform/workbook_xls.h"

#include "platform/codec.h"
#include "platform/csv.h"
#include "platform/safefile.h"
#include "platform/settings.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace workbook {

// ---- Sheet ----

SheetData& Sheet::data() const
{
    SheetData& s = *book_->sheets[size_t(index_)];
    if (!s.loaded)
        book_->loadSheet(s);
    return s;
}

QString Sheet::name() const { return book_->sheets[size_t(index_)]->name; }

QVariant Sheet::value(int row, int col) const
{
    const CellData* c = book_->find(data(), row, col);
    return c ? c->value : QVariant();
}

bool Sheet::isDate(int row, int col) const
{
    const CellData* c = book_->find(data(), row, col);
    return c && c->date && c->value.typeId() == QMetaType::Double;
}

QString Sheet::text(int row, int col) const
{
    const CellData* c = book_->find(data(), row, col);
    return c ? shownText(book_, *c) : QString();
}

bool Sheet::cell(int row, int col, QVariant* value, QString* text, bool* date, bool* quoted) const
{
    const CellData* c = book_->find(data(), row, col);
    if (!c)
        return false;
    *value = c->value;
    *text = shownText(book_, *c);
    *date = c->date && c->value.typeId() == QMetaType::Double;
    if (quoted)
        *quoted = c->quoted;
    return true;
}

void Sheet::takeTextRows()
{
    // A sheet read from an .xlsx has no text rows: it is not read for them.
    if (!book_->sheets[size_t(index_)]->textRows)
        return;
    SheetData& s = data();
    const std::unique_ptr<TextRows> rows = std::move(s.textRows);
    s.rowMade = 0;
    s.rowCells.clear();
    std::vector<std::pair<int, CellData>> cells;
    for (int r = 1; r <= rows->lastRow; ++r) {
        textRowCells(*rows, r, cells);
        for (const auto& [c, cell] : cells)
            setValue(r, c, cell.value);
    }
}

int Sheet::lastRow() const
{
    SheetData& s = data();
    if (s.textRows)
        return s.textRows->lastRow;
    book_->findBounds(s);
    return s.lastRow;
}

int Sheet::lastColumn() const
{
    lastRow();
    const SheetData& s = *book_->sheets[size_t(index_)];
    return s.textRows ? s.textRows->lastCol : s.lastCol;
}

bool Sheet::setValue(int row, int col, const QVariant& value)
{
    if (book_->readOnly || row < 1 || row > kMaxRows || col < 1 || col > kMaxCols)
        return false;
    // No spreadsheet program reads "inf" or "nan" as a number: such a value is never written.
    if ((value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) && !std::isfinite(value.toDouble()))
        return false;
    takeTextRows();
    SheetData& s = data();
    // The cell keeps its style; the worksheet's XML takes the new value when the workbook is saved.
    const quint64 key = cellKey(row, col);
    auto it = s.cells.find(key);
    if (it == s.cells.end()) {
        CellData fresh;
        if (const CellData* was = book_->readCell(s, row, col))
            fresh.style = was->style;
        it = s.cells.emplace(key, std::move(fresh)).first;
        s.changed.push_back(key);
    }
    CellData& cell = it->second;
    cell.date = false;
    cell.quoted = false;
    const auto dateStyled = [&] { return cell.style >= 0 && size_t(cell.style) < book_->dateStyles.size() && book_->dateStyles[size_t(cell.style)]; };
    const int type = value.typeId();
    if (!value.isValid() || value.isNull() || (type == QMetaType::QString && value.toString().isEmpty())) {
        cell.value = QVariant();
    } else if (type == QMetaType::Bool) {
        cell.value = value.toBool();
    } else if (type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
               || type == QMetaType::ULongLong || type == QMetaType::Double || type == QMetaType::Float
               || type == QMetaType::Short || type == QMetaType::UShort || type == QMetaType::Long
               || type == QMetaType::ULong || type == QMetaType::QDate) {
        // A date without a date format would show as its serial number in a spreadsheet program.
        if (type == QMetaType::QDate && !dateStyled()) {
            const int style = book_->shortDateStyle();
            if (style > 0)
                cell.style = style;
        }
        cell.value = type == QMetaType::QDate ? serialFromDate(value.toDate(), book_->date1904) : value.toDouble();
        cell.date = type == QMetaType::QDate || dateStyled();
    } else {
        cell.value = value.toString();
        cell.quoted = book_->quotedStyle(cell.style);
    }
    if (cell.value.isValid())
        noteBounds(s, row, col);
    else if (row >= s.lastRow || col >= s.lastCol)
        s.boundsKnown = false;
    s.dirty = true;
    return true;
}

// ---- Workbook ----

Workbook::Workbook() : d_(std::make_unique<WorkbookData>()) {}
Workbook::~Workbook() = default;

void Workbook::makeSheets()
{
    sheets_.clear();
    for (size_t i = 0; i < d_->sheets.size(); ++i)
        sheets_.push_back(std::unique_ptr<Sheet>(new Sheet(d_.get(), int(i))));
}

qint64 maxWorkbookBytes()
{
    // 128 MiB of parts is five times a price list of 100,000 articles in ten columns. A sheet held whole
    // takes some six times its XML, and is bounded apart (heldSheetBytes).
    constexpr qint64 kDefault = qint64(128) * 1024 * 1024;
    bool ok = false;
    const qint64 v = settings::value(QStringLiteral("limiti/cartella_byte"), kDefault).toLongLong(&ok);
    return ok && v > 0 ? v : kDefault;
}

// The words both readers refuse a file with: one that is no workbook they read, or is damaged; one whose
// cells name texts its shared texts do not hold.
QString unreadable(const QString& path) { return QStringLiteral("Il file %1 non è una cartella di lavoro leggibile").arg(path); }
QString damagedTexts(const QString& path)
{
    return QStringLiteral("La cartella di lavoro %1 è danneggiata (testi mancanti o non validi): non se ne può leggere nulla").arg(path);
}

QString noSuchSheet(const QString& path, const QString& sheet)
{
    return QStringLiteral("La cartella di lavoro %1 non contiene il foglio \"%2\"").arg(path, sheet);
}

QString tooLarge(const QString& path, qint64 cap)
{
    return QStringLiteral("La cartella di lavoro %1 è troppo grande: una volta aperta supera il limite di %2 byte "
                          "(limiti/cartella_byte in sorvel.ini)")
        .arg(path)
        .arg(cap);
}

// A file larger than the workbook limit, refused before it is read.
QString fileTooLarge(const QString& path, qint64 cap)
{
    return QStringLiteral("Il file %1 è troppo grande: supera il limite di %2 byte (limiti/cartella_byte in sorvel.ini)").arg(path).arg(cap);
}

// A sheet whose tree, held whole, would take more than a sheet may.
QString tooLargeToHold(const QString& path, const QString& sheet, qint64 xmlBytes, qint64 room)
{
    return QStringLiteral("Il foglio \"%1\" della cartella di lavoro %2 è troppo grande per essere tenuto intero in memoria: "
                          "i suoi %3 byte di XML vi occuperebbero più dei %4 byte che vi può occupare un foglio")
        .arg(sheet, path)
        .arg(xmlBytes)
        .arg(room);
}

namespace {

// What a file wrote where no place of a sheet holds it, as much of it as names it.
QString quoted(const QString& text)
{
    constexpr qsizetype kShown = 40;
    return QLatin1Char('"') + (text.size() > kShown ? text.left(kShown) + QChar(0x2026) : text) + QLatin1Char('"');
}

}  // namespace

// A sheet that goes past its last row or column, or names a row or cell by what names none.
QString placeRefusal(const QString& path, const QString& sheet, const PlaceFault& f)
{
    const QString of = QStringLiteral("Il foglio \"%1\" della cartella di lavoro %2 ").arg(sheet, path);
    const QString pastRow = of + QStringLiteral("va oltre l'ultima riga che un foglio può avere, la 1.048.576: ");
    const QString pastColumn = of + QStringLiteral("va oltre l'ultima colonna che un foglio può avere, la XFD: ");
    switch (f.kind) {
    case PlaceFault::RowPast:
        return pastRow + (f.text.isNull() ? QStringLiteral("ha una riga senza numero dopo la riga 1.048.576")
                                          : QStringLiteral("ha una riga numerata %1").arg(quoted(f.text)));
    case PlaceFault::RowNumber:
        return of + (f.row ? QStringLiteral("ha dopo la riga %1 una riga numerata %2, che non è il numero di una riga").arg(f.row)
                           : QStringLiteral("ha come prima riga una riga numerata %1, che non è il numero di una riga"))
                        .arg(quoted(f.text));
    case PlaceFault::CellPastColumn:
        return pastColumn + (f.text.isNull() ? QStringLiteral("alla riga %1 ha una cella senza riferimento dopo la colonna XFD").arg(f.row)
                                             : QStringLiteral("alla riga %1 ha la cella %2").arg(f.row).arg(quoted(f.text)));
    case PlaceFault::CellPastRow:
        return pastRow + QStringLiteral("alla riga %1 ha la cella %2").arg(f.row).arg(quoted(f.text));
    case PlaceFault::CellReference:
        return of + QStringLiteral("ha alla riga %1 una cella con riferimento %2, che non è il riferimento di una cella")
                        .arg(f.row)
                        .arg(quoted(f.text));
    case PlaceFault::ValuePastRow:
        return pastRow + QStringLiteral("la riga %1 ha %2 nella colonna %3").arg(f.row).arg(quoted(f.text), columnName(f.col));
    case PlaceFault::ValuePastColumn:
        return pastColumn + QStringLiteral("la riga %1 ha %2 nel campo %3").arg(f.row).arg(quoted(f.text)).arg(f.col);
    case PlaceFault::None:
        break;
    }
    return unreadable(path);
}

// Shared texts that would take more than the room a workbook's sheets and texts are held in.
QString textsTooLarge(const QString& path, qint64 xmlBytes, qint64 room)
{
    return QStringLiteral("I testi condivisi della cartella di lavoro %1 sono troppo grandi per essere tenuti in memoria: "
                          "i loro %2 byte di XML vi occuperebbero più dei %3 byte che vi può occupare la cartella")
        .arg(path)
        .arg(xmlBytes)
        .arg(room);
}

QString openingRefusal(const WorkbookData& d, const QString& path)
{
    if (d.sharedTextsTooLarge)
        return textsTooLarge(path, d.sharedTextsXml, d.room);
    return d.sharedStringsBroken ? damagedTexts(path) : unreadable(path);
}

QString sheetRefusal(const WorkbookData& d, const SheetData& s, const QString& path)
{
    if (s.tooLarge)
        return tooLargeToHold(path, s.name, s.xmlBytes, d.room);
    if (s.fault.found())
        return placeRefusal(path, s.name, s.fault);
    return d.sharedStringsBroken ? damagedTexts(path) : unreadable(path);
}

// The order the sheets of a workbook are read in at opening: the sheet the workbook opens on last, so
// that it stays loaded.
std::vector<SheetData*> openingOrder(WorkbookData& d)
{
    std::vector<SheetData*> order;
    for (size_t i = 0; i < d.sheets.size(); ++i)
        if (int(i) != d.activeSheet)
            order.push_back(d.sheets[i].get());
    order.push_back(d.sheets[size_t(d.activeSheet)].get());
    return order;
}

std::unique_ptr<Workbook> Workbook::open(const QString& realPath, QString* error)
{
    auto fail = [&](const QString& message) -> std::unique_ptr<Workbook> {
        if (error)
            *error = message;
        return nullptr;
    };
    const QFileInfo info(realPath);
    if (!info.isFile())
        return fail(QStringLiteral("Il file %1 non esiste").arg(realPath));
    QFile file(realPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Impossibile aprire il file %1: %2").arg(realPath, safefile::errorText(file)));
    const QByteArray head = file.peek(8);
    const QString notWorkbook = unreadable(realPath);

    if (head.startsWith("PK")) {
        // The package is bounded before a byte of it is read, and then read from its file as it is needed.
        const qint64 cap = maxWorkbookBytes();
        if (file.size() > cap)
            return fail(fileTooLarge(realPath, cap));
        std::unique_ptr<Workbook> wb(new Workbook());
        if (!wb->d_->zip.open(file))
            return fail(notWorkbook);
        file.close();
        // The whole workbook is bounded, not each part: six large sheets are as much as one huge one.
        if (wb->d_->zip.unpackedSize() > cap)
            return fail(tooLarge(realPath, cap));
        if (!openXlsx(*wb->d_))
            return fail(openingRefusal(*wb->d_, realPath));
        // Every worksheet is read now, one at a time, each let go for the next, so a damaged one is reported
        // here rather than read as empty.
        for (SheetData* sheet : openingOrder(*wb->d_))
            if (!wb->d_->loadSheet(*sheet))
                return fail(sheetRefusal(*wb->d_, *sheet, realPath));
        wb->d_->path = realPath;
        wb->makeSheets();
        return wb;
    }
    if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
        file.close();
        std::unique_ptr<Workbook> wb(new Workbook());
        const qint64 cap = maxWorkbookBytes();
        const QString refusal = openXls(*wb->d_, realPath, cap);
        if (!refusal.isEmpty())
            return fail(refusal);
        wb->d_->path = realPath;
        wb->d_->readOnly = true;
        wb->makeSheets();
        return wb;
    }
    if (info.suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
        // Text is bounded by its own size, before a byte of it is read: every field becomes a cell.
        const qint64 cap = maxWorkbookBytes();
        if (file.size() > cap)
            return fail(fileTooLarge(realPath, cap));
        QByteArray bytes = file.readAll();
        file.close();
        if (bytes.contains('\0'))
            return fail(notWorkbook);
        std::unique_ptr<Workbook> wb = create();
        // One pass finds where each row starts and how far the rows reach; no cell is made here.
        auto rows = std::make_unique<TextRows>();
        rows->text = codec::decode(bytes);
        bytes = QByteArray();
        csv::Reader reader(rows->text);
        PlaceFault fault;
        for (int record = 1; reader.next(); ++record) {
            const auto& fields = reader.fields();
            if (!textRecordFits(fields, record, &fault))
                return fail(placeRefusal(realPath, wb->d_->sheets[0]->name, fault));
            // Past the last row only empty records come: nothing of them is a cell.
            if (record > kMaxRows)
                continue;
            rows->starts.push_back(reader.offset());
            for (int c = int(fields.size()); c > 0; --c) {
                if (!fields[size_t(c - 1)].isEmpty()) {
                    rows->lastRow = int(rows->starts.size());
                    rows->lastCol = std::max(rows->lastCol, c);
                    break;
                }
            }
        }
        rows->starts.resize(size_t(rows->lastRow));
        wb->d_->sheets[0]->textRows = std::move(rows);
        wb->d_->path = realPath;
        return wb;
    }
    return fail(notWorkbook);
}

QString Workbook::path() const { return d_->path; }
bool Workbook::isReadOnly() const { return d_->readOnly; }

QStringList Workbook::sheetNames() const
{
    QStringList names;
    for (const auto& s : d_->sheets)
        names << s->name;
    return names;
}

int Workbook::sheetCount() const { return int(d_->sheets.size()); }

Sheet* Workbook::sheet(const QString& name)
{
    for (size_t i = 0; i < d_->sheets.size(); ++i)
        if (d_->sheets[i]->name.compare(name, Qt::CaseInsensitive) == 0)
            return sheets_[i].get();
    return nullptr;
}

Sheet* Workbook::sheet(int index)
{
    return index >= 0 && size_t(index) < sheets_.size() ? sheets_[size_t(index)].get() : nullptr;
}

Sheet* Workbook::activeSheet() { return sheet(d_->activeSheet); }

QDate Workbook::toDate(double serial) const { return dateFromSerial(serial, d_->date1904); }

QString Workbook::save()
{
    if (d_->path.isEmpty())
        return QStringLiteral("La cartella di lavoro non ha ancora un nome");
    return saveAs(d_->path);
}

QString columnName(int col)
{
    QString letters;
    while (col > 0) {
        const int rem = (col - 1) % 26;
        letters.prepend(QChar(u'A' + rem));
        col = (col - 1) / 26;
    }
    return letters;
}

int columnNumber(QStringView name)
{
    const QStringView t = name.trimmed();
    if (t.isEmpty())
        return 0;
    bool digits = false;
    const int n = t.toInt(&digits);
    if (digits)
        return n >= 1 && n <= kMaxCols ? n : 0;
    int c = 0;
    for (const QChar ch : t) {
        const char16_t u = ch.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return 0;
        c = c * 26 + (u - u'A' + 1);
        if (c > kMaxCols)
            return 0;
    }
    return c;
}

QDate dateFromSerial(double serial, bool date1904)
{
    if (std::isnan(serial) || serial < (date1904 ? 0 : 1) || serial > 2958465)
        return {};
    const qint64 day = qint64(std::floor(serial));
    if (date1904)
        return QDate(1904, 1, 1).addDays(day);
    if (day == 60)
        return {};  // 29 February 1900, a day that never was
    return day < 60 ? QDate(1899, 12, 31).addDays(day) : QDate(1899, 12, 30).addDays(day);
}

double serialFromDate(const QDate& date, bool date1904)
{
    if (!date.isValid())
        return 0;
    if (date1904)
        return double(QDate(1904, 1, 1).daysTo(date));
    const qint64 days = QDate(1899, 12, 30).daysTo(date);
    return double(days < 61 ? days - 1 : days);
}

}  // namespace workbook
