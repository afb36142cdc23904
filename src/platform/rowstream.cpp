// The row streams: an .xlsx sheet a stretch of its XML at a time, a text file a block at a time, an .xls
// as its reader sends the cells.
#include "platform/workbook_internal.h"
#include "platform/workbook_xls.h"

#include "platform/codec.h"
#include "platform/csv.h"
#include "platform/safefile.h"

#include <QFile>
#include <QFileInfo>

namespace workbook {

namespace {

// What a row stream reads at a time: an .xlsx sheet's stretch of unpacked XML, a text file's block. A
// stretch's rows are walked as soon as it is parsed: a stretch of some hundred kilobytes is then still in
// the processor's cache, XML and tree, where one of megabytes is read from memory again.
// An .xlsx sheet whose XML is no larger than kKeptXml is kept as the first pass unpacked it, and read
// again from there: unpacking it again costs about as much as parsing it.
struct StreamChunks {
    static constexpr qsizetype kStretch = qsizetype(256) << 10;
    static constexpr qsizetype kTextBlock = qsizetype(1) << 20;
    static constexpr qsizetype kKeptXml = qsizetype(4) << 20;
    qsizetype stretch = kStretch;
    qsizetype textBlock = kTextBlock;
    qsizetype keptXml = kKeptXml;
};
StreamChunks& streamChunks()
{
    static StreamChunks chunks;
    return chunks;
}

}  // namespace

qsizetype xlsxStretch() { return streamChunks().stretch; }

namespace {

// The records of a text file read a block at a time, each as the one CSV reader makes it of the whole
// text: a record that a block cuts short is read again with the next block behind it.
class TextRecords {
public:
    bool open(const QString& realPath)
    {
        file_.setFileName(realPath);
        return file_.open(QIODevice::ReadOnly) && rewind();
    }
    bool rewind()
    {
        buf_.clear();
        reader_.reset();
        eof_ = bad_ = false;
        index_ = 0;
        return file_.seek(0);
    }
    // The next record; false at the end of the file, or when it cannot be read on (failed()).
    bool next()
    {
        for (;;) {
            if (reader_ && reader_->next()) {
                // A record that reaches the end of what is read may go on in the next block (a CR may have
                // its LF there): unless the file ends, it is read again with more text.
                const qsizetype end = reader_->offset() + reader_->record().size();
                if (eof_ || end + 1 < buf_.size()) {
                    ++index_;
                    return true;
                }
                if (!more(reader_->offset()))
                    return false;
            } else if (eof_ || !more(buf_.size())) {
                return false;
            }
        }
    }
    const std::vector<QStringView>& fields() const { return reader_->fields(); }
    int index() const { return index_; }  // the record's number, from 1
    // A byte no text holds (a NUL: the file is no text), or the file failing to be read.
    bool failed() const { return bad_; }
    // Reads the file to its end past the records taken, as a text read whole is read: false at a NUL
    // or a read error (failed()). rewind() reads the records again.
    bool readRest()
    {
        while (!eof_) {
            const QByteArray block = file_.read(streamChunks().textBlock);
            if (block.isEmpty()) {
                bad_ = bad_ || file_.error() != QFileDevice::NoError;
                eof_ = true;
            } else if (block.contains('\0')) {
                bad_ = eof_ = true;
            }
        }
        return !bad_;
    }

private:
    // The text from keep on, with the next block behind it; false at a NUL or a read error. A record
    // that outgrows a block has as much text again read behind it rather than a block more: each time
    // it is read again from its start it has doubled, so that however long it is, it costs a few
    // readings of itself, not one per block.
    bool more(qsizetype keep)
    {
        buf_.remove(0, keep);
        const QByteArray block = file_.read(std::max<qint64>(streamChunks().textBlock, buf_.size()));
        if (block.isEmpty()) {
            if (file_.error() != QFileDevice::NoError)
                bad_ = true;
            eof_ = true;
        } else if (block.contains('\0')) {
            bad_ = eof_ = true;
        } else {
            const qsizetype at = buf_.size();
            buf_.resize(at + block.size());
            char16_t* out = reinterpret_cast<char16_t*>(buf_.data()) + at;
            buf_.resize(codec::decodeInto(block, out) - reinterpret_cast<const char16_t*>(buf_.constData()));
        }
        reader_.emplace(QStringView(buf_));
        return !bad_;
    }

    QFile file_;
    QString buf_;
    std::optional<csv::Reader> reader_;
    bool eof_ = false;
    bool bad_ = false;
    int index_ = 0;
};

}  // namespace

// ---- RowStream ----

struct RowStream::Source {
    virtual ~Source() = default;
    // Moves to the row; false when the file cannot be read on (error set).
    bool seek(int row)
    {
        if (!error.isEmpty())
            return false;
        return row == at || moveTo(row);
    }
    // Moves to a row other than the one held.
    virtual bool moveTo(int row) = 0;
    virtual bool finish() { return error.isEmpty(); }
    virtual bool cell(int col, QVariant* value, QString* text, bool* date, bool* quoted) const
    {
        // Of two cells at one place, the later one counts.
        auto it = std::upper_bound(cells.begin(), cells.end(), col, [](int c, const auto& e) { return c < e.first; });
        if (it == cells.begin())
            return false;
        --it;
        return it->first == col && shown(it->second, value, text, date, quoted);
    }
    // A cell as cell() gives it: false when it holds nothing.
    bool shown(const CellData& c, QVariant* value, QString* text, bool* date, bool* quoted) const
    {
        if (!c.value.isValid())
            return false;
        *value = c.value;
        *text = shownText(&book, c);
        *date = c.date && c.value.typeId() == QMetaType::Double;
        if (quoted)
            *quoted = c.quoted;
        return true;
    }
    virtual QDate toDate(double serial) const { return dateFromSerial(serial, book.date1904); }

    QString name;
    int lastRow = 0, lastCol = 0;
    int at = 0;  // the row whose cells are held
    QString error;
    // What shows a cell: text cells carry no formats of their own, .xls cells those of their dates.
    WorkbookData book;
    std::vector<std::pair<int, CellData>> cells;  // the row's, by column
};

namespace {

// A file of no kind the stream reads: Workbook::open says what it is.
struct BookRows : RowStream::Source {
    std::unique_ptr<Workbook> wb;
    Sheet* sheet = nullptr;
    bool moveTo(int row) override
    {
        at = row;
        return true;
    }
    bool cell(int col, QVariant* value, QString* text, bool* date, bool* quoted) const override
    {
        return sheet->cell(at, col, value, text, date, quoted);
    }
    QDate toDate(double serial) const override { return wb->toDate(serial); }
};

// Where a worksheet's rows start and end, and where each element among them ends, found by the tags an
// XmlTagScanner reads: a "<sheetData>" or a "</row>" in a comment, CDATA section or quoted value counts
// for nothing. Tags are only counted; whether they match is the parser's to say, stretch by stretch, but
// for the rows' end tag, which no stretch holds.
class RowsScanner : public XmlTagScanner<RowsScanner> {
public:
    // Found in the bytes read so far, as places in the buffer.
    bool rowsFound = false;
    qsizetype rowsAt = -1;       // the rows' element ("<sheetData"), the root's first of that name
    qsizetype rowsOpen = -1;     // just past its start tag
    bool rowsEnded = false;      // its end tag was read ("<sheetData/>" ends where it opens)
    qsizetype rowsEndAt = -1;    // where the end tag starts
    qsizetype rowsEndAfter = -1; // just past it
    qsizetype cut = 0;           // just past the last whole element among the rows; 0 for none
    bool endMismatch = false;    // the rows' end tag names another element
    QByteArray rootName;

    // Reads on to the end of the bytes, or until the rows' start or end is found.
    void scan(const QByteArray& buffer)
    {
        if (!rowsEnded)
            read(buffer);
    }
    // The first n bytes were taken off the buffer; none after a cut or the rows' start tag are.
    void shift(qsizetype n)
    {
        XmlTagScanner::shift(n);
        cut = std::max<qsizetype>(cut - n, 0);
        rowsAt -= n;
        rowsOpen -= n;
        rowsEndAt -= n;
        rowsEndAfter -= n;
    }

private:
    friend class XmlTagScanner<RowsScanner>;

    bool inRows() const { return rowsFound && !rowsEnded; }

    // False, to stop the scan, at the rows' start tag.
    bool startTagRead(const XmlTag& t)
    {
        if (t.depth <= 1) {
            const QByteArrayView name = t.name();
            if (t.depth == 0 && rootName.isEmpty())
                rootName = name.toByteArray();
            if (t.depth == 1 && !rowsFound && std::strcmp(localName(name.toByteArray().constData()), "sheetData") == 0) {
                rowsFound = true;
                rowsAt = t.at;
                rowsOpen = t.after;
                rowsName_ = name.toByteArray();
                if (t.empty) {
                    rowsEnded = true;
                    rowsEndAt = rowsEndAfter = t.after;
                }
                return false;
            }
        } else if (t.empty && t.depth == 2 && inRows()) {
            cut = t.after;
        }
        return true;
    }

    // False, to stop the scan, at the rows' end tag.
    bool endTagRead(const XmlTag& t)
    {
        if (!inRows())
            return true;
        if (t.depth == 2) {
            cut = t.after;
        } else if (t.depth == 1) {
            rowsEnded = true;
            rowsEndAt = t.at;
            rowsEndAfter = t.after;
            // "</" the name, blanks at the most, ">".
            const QByteArrayView name = t.name();
            bool blanksOnly = true;
            for (const char* p = name.end(); p < t.d + t.after - 1; ++p)
                blanksOnly = blanksOnly && isXmlSpace(*p);
            endMismatch = name != QByteArrayView(rowsName_) || !blanksOnly;
            return false;
        }
        return true;
    }

    QByteArray rowsName_;  // the rows' element's name as its start tag writes it
};

// Why a sheet that cannot be read a row at a time is not held whole either: the words of the workbook read
// whole, and why the stream would hold it.
QString cannotHold(const QString& path, const QString& sheet, const QString& why, qint64 bytes, qint64 room)
{
    return tooLargeToHold(path, sheet, bytes, room) +
           QStringLiteral(". Andrebbe tenuto intero perché non si può leggere una riga alla volta (%1): salvatelo di nuovo "
                          "con il programma di fogli di calcolo, che scrive le righe in ordine")
               .arg(why);
}

// An .xlsx sheet unpacked and parsed a stretch of whole rows at a time, so that neither its XML nor its
// tree is ever held whole. A first pass reads every row, as Workbook::open does: how far the values
// reach, a text past the shared ones, a damaged part; the rows are then read again as they are asked
// for. A sheet of one stretch is parsed once. A row given again right after itself, or whose cells come
// out of order, is read as Workbook::open reads it: its copies' cells together, the later copy of a cell
// standing over an earlier one. A sheet whose rows go back to an earlier one, or that has no rows'
// element, cannot be read a row at a time: it is held whole, as Workbook::open holds it, within the room a
// sheet held whole may take (WorkbookData::room), and refused past that. A row or cell placed where no sheet
// has one refuses the sheet, as it does read whole; the first pass reads on to the sheet's end all the
// same, so that a sheet damaged after it is refused as damaged, as it is read whole. The sheet's entry
// is held to the size the package's directory gives it, which the workbook's limit was checked against:
// one that unpacks to more, or less, is damaged, and is refused as soon as it passes that size.
//
// The workbook's other sheets are read through in the same way, in the order Workbook::open reads them:
// a damaged one refuses the workbook, whichever sheet is asked for. As Workbook::open, the stream holds
// whole one sheet at a time while it checks them, each in its room alone: the sheet asked for, held
// whole, is let go while another is, and read again after.
struct XlsxRows : RowStream::Source {
    enum class Opened { Yes, Failed, NoRows };
    static constexpr QLatin1StringView kNoRows{"non vi sono le righe dove un foglio le tiene"};

    // The workbook's parts and texts: the stream's own, or those of the stream a sheet is checked for.
    WorkbookData* wb = &book;
    QString path, part;
    bool checking = false;  // the sheet is only read through, for the workbook to be refused if it is damaged
    zip_file_t* file = nullptr;
    zip_uint64_t declared = 0;  // the entry's size, by the package's directory
    zip_uint64_t unpackedBytes = 0;
    bool unpacked = false;  // the entry was read to its end
    bool rowsDone = false;  // every row was parsed
    RowsScanner scanner;    // over pending, on the first pass
    // Where the first pass cut the entry (each stretch's end) and found the rows' end tag: the passes
    // after it cut there, without looking at the bytes again.
    bool cutsKnown = false;
    std::vector<qint64> cuts;
    qint64 rowsEndAt = -1, rowsEndAfter = -1;
    QByteArray pending;     // unpacked and not yet parsed
    QByteArray parsed;      // the stretch the tree holds, parsed in place
    // The entry as the first pass unpacked it, when the directory gives it no more than the bytes kept
    // (streamChunks().keptXml): the passes after it read it from here.
    QByteArray kept;
    bool keeping = false;   // the first pass keeps what it unpacks
    bool keptWhole = false; // kept holds the entry, read to its end and found sound
    bool fromKept = false;  // the pass under way reads kept
    pugi::xml_document doc;
    pugi::xml_node nextNode;  // the stretch's next node
    int rowNumber = 0;        // of the row element last taken (a row without "r" follows it)
    int stretches = 0;
    pugi::xml_node held;      // a row taken from the stretch, later than the one asked for
    int heldNumber = 0;
    // The cells of the row moved to, as their elements in the stretch parsed, by column: a cell is read
    // when it is asked for (an import takes a few columns of a row), and they are all made cells before the
    // stretch is let go.
    std::vector<std::pair<int, pugi::xml_node>> elements;
    // A row is given again right after itself, or its cells out of order: each row's copies are made cells
    // and merged.
    bool merging = false;
    SheetData* sheet = nullptr;  // the workbook's, in which the sheet is held whole when it must be
    SheetData* whole = nullptr;  // the sheet held whole, as Workbook::open holds it
    // The first pass's refusal of the first row or cell placed where none can be, or naming a text past the
    // shared ones: the rest of the sheet is only read through.
    QString refusal;

    ~XlsxRows() override { closeEntry(); }
    void closeEntry()
    {
        if (file)
            zip_fclose(file);
        file = nullptr;
    }
    // The sheet cannot be read on: no more rows come.
    bool refuse(const QString& why)
    {
        error = why;
        cells.clear();
        elements.clear();
        closeEntry();
        return false;
    }
    bool damaged() { return refuse(unreadable(path)); }
    // The tree holds every row: a sheet of one stretch (or none) is read again from it.
    bool allParsed() const { return rowsDone && stretches <= 1; }
    // Where pending starts in the entry.
    qint64 pendingAt() const { return qint64(unpackedBytes) - pending.size(); }
    // The first node of the stretch parsed, inside the element it is parsed in.
    pugi::xml_node firstOfStretch() const { return doc.first_child().first_child(); }

    bool open(const QString& realPath, const QString& wanted)
    {
        path = realPath;
        QFile f(realPath);
        if (!f.open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("Impossibile aprire il file %1: %2").arg(realPath, safefile::errorText(f)));
        const qint64 cap = maxWorkbookBytes();
        if (f.size() > cap)
            return refuse(fileTooLarge(realPath, cap));
        if (!book.zip.open(f))
            return damaged();
        if (book.zip.unpackedSize() > cap)
            return refuse(tooLarge(realPath, cap));
        if (!openXlsx(book))
            return refuse(openingRefusal(book, path));
        SheetData* asked = nullptr;
        for (const auto& s : book.sheets) {
            if (s->name.compare(wanted, Qt::CaseInsensitive) == 0) {
                asked = s.get();
                break;
            }
        }
        for (SheetData* s : openingOrder(book)) {
            if (s == asked) {
                sheet = s;
                name = s->name;
                part = s->part;
                if (!readFirst())
                    return false;
            } else if (!check(*s)) {
                return false;
            }
        }
        // The sheet held whole was let go while another was held whole to be checked: it is read again,
        // taking the room it took before.
        if (whole && !whole->loaded && !wb->loadSheet(*whole))
            return damaged();
        return asked || refuse(noSuchSheet(realPath, wanted));
    }

    // Reads another sheet of the workbook through; false, with its refusal, when it is damaged.
    bool check(SheetData& s)
    {
        XlsxRows other;
        other.wb = wb;
        other.path = path;
        other.sheet = &s;
        other.name = s.name;
        other.part = s.part;
        other.checking = true;
        if (other.readFirst())
            return true;
        error = other.error;
        return false;
    }

    // The first pass over the sheet.
    bool readFirst()
    {
        const Opened rows = startRows();
        if (rows == Opened::NoRows)
            return holdWhole(kNoRows);
        return rows == Opened::Yes && scan();
    }

    // Unpacks a stretch more; false when the entry cannot be read on, or holds other than its size.
    bool unpackMore()
    {
        const qsizetype stretch = streamChunks().stretch;
        const qsizetype had = pending.size();
        pending.resize(had + stretch);
        zip_int64_t n = 0;
        if (fromKept) {
            n = std::min<zip_int64_t>(stretch, zip_int64_t(kept.size()) - zip_int64_t(unpackedBytes));
            std::memcpy(pending.data() + had, kept.constData() + unpackedBytes, size_t(n));
        } else {
            n = zip_fread(file, pending.data() + had, zip_uint64_t(stretch));
        }
        pending.resize(had + std::max<zip_int64_t>(n, 0));
        if (n < 0)
            return false;
        if (keeping)
            kept.append(pending.constData() + had, qsizetype(n));
        unpackedBytes += zip_uint64_t(n);
        unpacked = n == 0;
        return unpacked ? unpackedBytes == declared : unpackedBytes <= declared;
    }

    // Opens the entry and reads as far as its rows, checking what comes before them. NoRows when the sheet
    // has no rows' element (all of it then unpacked, within what may be held whole).
    Opened startRows()
    {
        closeEntry();
        doc.reset();
        pending.clear();
        parsed.clear();
        scanner = RowsScanner();
        nextNode = held = {};
        unpacked = rowsDone = false;
        unpackedBytes = 0;
        rowNumber = stretches = at = heldNumber = 0;
        cells.clear();
        elements.clear();
        // The first pass unpacks the entry, keeping it when it is small; a pass after it reads what was kept.
        fromKept = cutsKnown && keptWhole;
        if (!fromKept) {
            file = wb->zip.openEntry(part, &declared);
            if (!file)
                return damaged(), Opened::Failed;
            keeping = !checking && !cutsKnown && declared <= zip_uint64_t(streamChunks().keptXml);
            kept.clear();
            if (keeping)
                kept.reserve(qsizetype(declared));
        }
        for (;;) {
            scanner.scan(pending);
            if (scanner.rowsFound)
                break;
            if (unpacked)
                return Opened::NoRows;
            // Rows not found yet, past what a sheet held whole may take: it could be read neither way.
            if (pending.size() > wb->room)
                return refuse(cannotHold(path, name, kNoRows, qint64(declared), wb->room)), Opened::Failed;
            if (!unpackMore())
                return damaged(), Opened::Failed;
        }
        // What comes before the rows must be sound XML, as a sheet read whole is.
        pugi::xml_document head;
        const QByteArray before = pending.left(scanner.rowsAt) + "</" + scanner.rootName + ">";
        if (!head.load_buffer(before.constData(), size_t(before.size()), kParseFlags, pugi::encoding_utf8))
            return damaged(), Opened::Failed;
        const qsizetype open = scanner.rowsOpen;
        rowsDone = scanner.rowsEnded;
        pending.remove(0, open);
        scanner.shift(open);
        if (rowsDone)
            return checkTail() ? Opened::Yes : Opened::Failed;
        return Opened::Yes;
    }

    // After the rows: what is left of the entry must close the sheet soundly.
    bool checkTail()
    {
        while (!unpacked)
            if (!unpackMore())
                return damaged();
        keptWhole = keptWhole || keeping;
        keeping = fromKept = false;
        closeEntry();
        const QByteArray after = "<" + scanner.rootName + ">" + pending;
        pending.clear();
        pugi::xml_document tail;
        return tail.load_buffer(after.constData(), size_t(after.size()), kParseFlags, pugi::encoding_utf8) || damaged();
    }

    // Parses the next stretch of whole rows into the tree; false after the last (error set when the
    // sheet cannot be read on). The tree is let go only for a stretch that follows: when the rows end
    // where a stretch did, the one parsed last stays.
    bool nextStretch()
    {
        if (rowsDone || !error.isEmpty())
            return false;
        qsizetype cut = 0, after = 0;
        bool atEnd = false;
        if (!nextCut(&cut, &atEnd, &after))
            return damaged();
        if (!cutsKnown) {
            if (cut > 0)
                cuts.push_back(pendingAt() + cut);
            if (atEnd) {
                rowsEndAt = pendingAt() + cut;
                rowsEndAfter = pendingAt() + after;
            }
        }
        if (cut > 0) {
            doc.reset();
            nextNode = {};
            // The stretch is parsed inside an element, as its rows lie inside the sheet's: what the parser
            // takes only outside every element (a declaration, a doctype) is refused as the sheet's parse
            // refuses it, and a byte at which the parser stops short (a NUL) leaves the element open.
            static constexpr char kOpen[] = "<rows>", kClose[] = "</rows>";
            constexpr qsizetype kOpenSize = sizeof kOpen - 1, kCloseSize = sizeof kClose - 1;
            parsed.resize(kOpenSize + cut + kCloseSize);
            char* to = parsed.data();
            std::memcpy(to, kOpen, kOpenSize);
            std::memcpy(to + kOpenSize, pending.constData(), size_t(cut));
            std::memcpy(to + kOpenSize + cut, kClose, kCloseSize);
            if (!doc.load_buffer_inplace(parsed.data(), size_t(parsed.size()), kParseFlags, pugi::encoding_utf8)) {
                doc.reset();
                return damaged();
            }
            ++stretches;
            nextNode = firstOfStretch();
        }
        if (atEnd) {
            pending.remove(0, after);
            rowsDone = true;
            if (!checkTail())
                return false;
        } else {
            pending.remove(0, cut);
            scanner.shift(cut);
        }
        return cut > 0;
    }

    // Where the next stretch ends, as a place in pending, unpacking as far as it: *atEnd when the rows
    // end there, *after then just past their end tag. False when the entry ends first, cannot be read
    // on or closes the rows with another element's tag.
    bool nextCut(qsizetype* cut, bool* atEnd, qsizetype* after)
    {
        if (cutsKnown) {
            const qint64 from = pendingAt();
            const qint64 to = size_t(stretches) < cuts.size() ? cuts[size_t(stretches)] : rowsEndAt;
            *atEnd = to == rowsEndAt;
            while (from + pending.size() < (*atEnd ? rowsEndAfter : to))
                if (unpacked || !unpackMore())
                    return false;
            *cut = qsizetype(to - from);
            *after = qsizetype(rowsEndAfter - from);
            return true;
        }
        const qsizetype stretch = streamChunks().stretch;
        for (;;) {
            scanner.scan(pending);
            if (scanner.rowsEnded || (pending.size() >= stretch && scanner.cut > 0))
                break;
            // The entry ending inside the rows is a sheet cut short.
            if (unpacked || !unpackMore())
                return false;
        }
        *atEnd = scanner.rowsEnded;
        *cut = *atEnd ? scanner.rowsEndAt : scanner.cut;
        *after = scanner.rowsEndAfter;
        return !(*atEnd && scanner.endMismatch);
    }

    // The next row element of the sheet, within the rows a sheet may hold; false after the last.
    bool takeRow(pugi::xml_node* row, int* number)
    {
        for (;;) {
            while (!nextNode) {
                keepCells();
                if (!nextStretch())
                    return false;
            }
            const pugi::xml_node n = nextNode;
            nextNode = nextNode.next_sibling();
            if (!refusal.isEmpty() || n.type() != pugi::node_element || !isNamed(n, "row"))
                continue;
            PlaceFault fault;
            if (!rowNumberOf(n, rowNumber, &rowNumber, &fault)) {
                refusal = placeRefusal(path, name, fault);
                continue;
            }
            *row = n;
            *number = rowNumber;
            return true;
        }
    }

    // The first pass: every row read, how far the values reach found, as the later copy of a cell says.
    bool scan()
    {
        QByteArray textBuffer;
        bool broken = false;
        int previous = 0;
        int backTo = 0, backFrom = 0;  // the first row that goes back, and the row it follows
        std::vector<std::pair<int, bool>> rowCells;  // each cell of the copies of row `previous`: its column, whether it holds a value
        bool rowInOrder = true;
        const auto noteRow = [&] {
            if (!rowInOrder)
                laterOfEachColumn(rowCells);
            for (const auto& [col, holds] : rowCells) {
                if (holds) {
                    lastRow = std::max(lastRow, previous);
                    lastCol = std::max(lastCol, col);
                }
            }
            rowCells.clear();
            rowInOrder = true;
        };
        pugi::xml_node row;
        int number = 0;
        while (takeRow(&row, &number)) {
            if (number != previous) {
                noteRow();
                if (number < previous && !backTo) {
                    backTo = number;
                    backFrom = previous;
                }
            } else {
                merging = true;
            }
            previous = number;
            PlaceFault fault;
            const bool placed = forEachCellOf(row, [&](const pugi::xml_node& c, int col) {
                if (!rowCells.empty() && col <= rowCells.back().first) {
                    rowInOrder = false;
                    merging = true;
                }
                rowCells.emplace_back(col, cellHolds(partsOf(c), wb->sharedTexts.size(), textBuffer, &broken));
            }, &fault);
            // A row given in many copies keeps what stands at each of its places, not every copy.
            if (rowCells.size() > size_t(4 * kMaxCols))
                laterOfEachColumn(rowCells);
            // The cells before the one misplaced were read: a text among them past the shared ones comes first.
            if (broken) {
                refusal = damagedTexts(path);
            } else if (!placed) {
                fault.row = number;
                refusal = placeRefusal(path, name, fault);
            }
        }
        if (!error.isEmpty())
            return false;
        noteRow();
        // A sheet held whole is refused as the workbook read whole refuses it, for its size first.
        if (backTo)
            return holdWhole(QStringLiteral("la riga %1 viene dopo la riga %2").arg(backTo).arg(backFrom));
        if (!refusal.isEmpty())
            return refuse(refusal);
        if (checking) {
            closeEntry();
            return true;
        }
        // A sheet of one stretch is kept as parsed; a longer one is read again from its start.
        if (allParsed()) {
            kept = QByteArray();
            keptWhole = false;
            nextNode = firstOfStretch();
            rowNumber = 0;
            return true;
        }
        cutsKnown = true;
        return startRows() == Opened::Yes;
    }

    // A sheet that cannot be read a row at a time, held whole as Workbook::open holds it, and refused as it
    // refuses it: past the room a sheet held whole may take, or for a row or cell misplaced. One only
    // checked was read through by its first pass, unless it has no rows.
    bool holdWhole(const QString& why)
    {
        closeEntry();
        doc.reset();
        nextNode = held = {};
        pending = parsed = kept = QByteArray();
        if (checking && scanner.rowsFound)
            return refusal.isEmpty() || refuse(refusal);
        // In the workbook's own sheet, so that what the workbook holds whole at once is held to its room.
        if (!wb->loadSheet(*sheet))
            return refuse(sheet->tooLarge ? cannotHold(path, name, why, sheet->xmlBytes, wb->room) : sheetRefusal(*wb, *sheet, path));
        if (checking) {
            wb->release(*sheet);
            return true;
        }
        whole = sheet;
        wb->findBounds(*whole);
        lastRow = whole->lastRow;
        lastCol = whole->lastCol;
        return true;
    }

    bool moveTo(int row) override
    {
        if (whole) {
            at = row;
            return true;
        }
        if (row < at) {
            if (allParsed()) {
                nextNode = firstOfStretch();
                rowNumber = 0;
                held = {};
                heldNumber = 0;
            } else if (startRows() != Opened::Yes) {
                return error.isEmpty() ? damaged() : false;
            }
        }
        cells.clear();
        elements.clear();
        at = row;
        for (;;) {
            if (!held && !takeRow(&held, &heldNumber))
                return error.isEmpty() && rowTaken();
            if (heldNumber > row)
                return rowTaken();
            if (heldNumber == row)
                forEachCellOf(held, [&](const pugi::xml_node& c, int col) { elements.emplace_back(col, c); });
            held = {};
        }
    }

    // The row moved to is taken whole: a row given in copies has its copies' cells made one row, each
    // place's later copy counting.
    bool rowTaken()
    {
        if (merging)
            keepCells();
        return true;
    }

    // The row's elements made cells, the tree about to go. Merging, an empty cell is kept too: a later
    // copy that empties a place stands over an earlier one; and a row given in copies over many stretches
    // keeps what stands at each place, not every copy.
    void keepCells()
    {
        for (const auto& [col, c] : elements) {
            CellData cell = wb->cellOf(c);
            if (merging || cell.value.isValid() || cell.style > 0)
                cells.emplace_back(col, std::move(cell));
        }
        elements.clear();
        if (merging)
            laterOfEachColumn(cells);
    }

    bool cell(int col, QVariant* value, QString* text, bool* date, bool* quoted) const override
    {
        if (whole) {
            const CellData* c = wb->find(*whole, at, col);
            return c && shown(*c, value, text, date, quoted);
        }
        if (elements.empty())
            return Source::cell(col, value, text, date, quoted);
        // The rows streamed hold each column once (a sheet that gives one again is merged).
        const auto it = std::lower_bound(elements.begin(), elements.end(), col, [](const auto& e, int c) { return e.first < c; });
        if (it == elements.end() || it->first != col)
            return false;
        return shown(wb->cellOf(it->second), value, text, date, quoted);
    }
};

// A text file, a block at a time.
struct TextFileRows : RowStream::Source {
    TextRecords records;
    QString path;
    bool open(const QString& realPath)
    {
        path = realPath;
        if (!records.open(realPath))
            return fail();
        // One pass finds how far the rows reach, as Workbook::open does; the cells are made on the next. A
        // value past the last row or column refuses the file, once it is read to its end: a NUL after it
        // makes it no text, as it does read whole.
        PlaceFault fault;
        while (!fault.found() && records.next()) {
            const auto& fields = records.fields();
            if (!textRecordFits(fields, records.index(), &fault))
                break;
            for (int c = int(fields.size()); c > 0 && records.index() <= kMaxRows; --c) {
                if (!fields[size_t(c - 1)].isEmpty()) {
                    lastRow = records.index();
                    lastCol = std::max(lastCol, c);
                    break;
                }
            }
        }
        if (!records.readRest() || !records.rewind())
            return fail();
        if (fault.found()) {
            error = placeRefusal(path, name, fault);
            return false;
        }
        return true;
    }
    bool fail()
    {
        error = unreadable(path);
        cells.clear();
        return false;
    }
    bool moveTo(int row) override
    {
        if (row < at) {
            if (!records.rewind())
                return fail();
            at = 0;
        }
        cells.clear();
        while (at < row) {
            if (at >= kMaxRows || !records.next()) {
                if (records.failed())
                    return fail();
                at = row;
                return true;
            }
            at = records.index();
        }
        textCells(records.fields(), cells);
        return true;
    }
};

// An .xls, as sorvel-xls sends its cells: the rows before the one asked for are passed over, the cells
// of a later row wait for it.
struct XlsRows : RowStream::Source {
    XlsChild child;
    QString path, wanted;
    qint64 cap = 0;
    int lastSeen = 0;      // the row of the last cell sent
    bool waiting = false;  // the child's current cell, of a later row, is not taken yet
    bool sheetDone = false;
    bool ended = false;    // the end frame was read

    // Starts the reader and reads as far as the sheet; a workbook without it is said so.
    bool start()
    {
        at = lastSeen = 0;
        waiting = sheetDone = ended = false;
        cells.clear();
        XlsRead read = child.start(path, cap);
        while (read == XlsRead::Done) {
            const XlsChild::Frame f = child.next();
            if (f == XlsChild::Frame::Sheet && child.name().compare(wanted, Qt::CaseInsensitive) == 0) {
                name = child.name();
                book.styleFormats = child.dateFormats();
                lastRow = child.lastRow();
                lastCol = child.lastColumn();
                return true;
            }
            if (f == XlsChild::Frame::End) {
                read = child.finish();
                if (read == XlsRead::Done) {
                    error = noSuchSheet(path, wanted);
                    return false;
                }
            } else if (f == XlsChild::Frame::Failed) {
                read = child.why();
            }
        }
        error = xlsRefusal(read, child, path, cap);
        return false;
    }
    bool fail()
    {
        error = xlsRefusal(child.why() == XlsRead::Done ? XlsRead::Unreadable : child.why(), child, path, cap);
        cells.clear();
        return false;
    }
    // The next cell of the sheet into the child; false at the sheet's end or a failure (error set).
    bool nextCell()
    {
        if (sheetDone)
            return false;
        const XlsChild::Frame f = child.next();
        if (f == XlsChild::Frame::Cell) {
            // The cells come row by row: one of a row already passed makes no sense.
            if (child.row() < lastSeen)
                return !fail();
            lastSeen = child.row();
            return true;
        }
        sheetDone = true;
        ended = f == XlsChild::Frame::End;
        if (f == XlsChild::Frame::Failed)
            fail();
        return false;
    }
    bool moveTo(int row) override
    {
        if (row < at && !start())
            return false;
        cells.clear();
        at = row;
        for (;;) {
            if (!waiting) {
                if (!nextCell())
                    return error.isEmpty();
                waiting = true;
            }
            if (child.row() > row)
                return true;
            if (child.row() == row)
                cells.emplace_back(child.column(), std::move(child.cell()));
            waiting = false;
        }
    }
    bool finish() override
    {
        if (!error.isEmpty())
            return false;
        while (nextCell()) {
        }
        waiting = false;
        if (!error.isEmpty())
            return false;
        while (!ended) {
            const XlsChild::Frame f = child.next();
            if (f == XlsChild::Frame::Failed)
                return fail();
            ended = f == XlsChild::Frame::End;
        }
        return child.finish() == XlsRead::Done || fail();
    }
};

}  // namespace

RowStream::RowStream(std::unique_ptr<Source> source) : source_(std::move(source)) {}
RowStream::~RowStream() = default;

std::unique_ptr<RowStream> RowStream::open(const QString& realPath, const QString& sheetName, QString* error)
{
    auto fail = [&](const QString& message) -> std::unique_ptr<RowStream> {
        if (error)
            *error = message;
        return nullptr;
    };
    QFile file(realPath);
    if (QFileInfo(realPath).isFile() && file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.peek(8);
        const qint64 size = file.size();
        file.close();
        if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
            auto xls = std::make_unique<XlsRows>();
            xls->path = realPath;
            xls->wanted = sheetName;
            xls->cap = maxWorkbookBytes();
            if (!xls->start())
                return fail(xls->error);
            return std::unique_ptr<RowStream>(new RowStream(std::move(xls)));
        }
        if (head.startsWith("PK")) {
            auto xlsx = std::make_unique<XlsxRows>();
            if (!xlsx->open(realPath, sheetName))
                return fail(xlsx->error);
            return std::unique_ptr<RowStream>(new RowStream(std::move(xlsx)));
        }
        if (!head.startsWith("PK") && QFileInfo(realPath).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
            // A text file has one sheet, named as a new workbook's.
            const qint64 cap = maxWorkbookBytes();
            if (size > cap)
                return fail(fileTooLarge(realPath, cap));
            auto text = std::make_unique<TextFileRows>();
            text->name = QStringLiteral("Foglio1");
            if (!text->open(realPath))
                return fail(text->error);
            if (text->name.compare(sheetName, Qt::CaseInsensitive) != 0)
                return fail(noSuchSheet(realPath, sheetName));
            return std::unique_ptr<RowStream>(new RowStream(std::move(text)));
        }
    }
    auto book = std::make_unique<BookRows>();
    QString why;
    book->wb = Workbook::open(realPath, &why);
    if (!book->wb)
        return fail(why);
    book->sheet = book->wb->sheet(sheetName);
    if (!book->sheet)
        return fail(noSuchSheet(realPath, sheetName));
    book->name = book->sheet->name();
    book->lastRow = book->sheet->lastRow();
    book->lastCol = book->sheet->lastColumn();
    return std::unique_ptr<RowStream>(new RowStream(std::move(book)));
}

QString RowStream::sheetName() const { return source_->name; }
int RowStream::lastRow() const { return source_->lastRow; }
int RowStream::lastColumn() const { return source_->lastCol; }
bool RowStream::seek(int row) { return source_->seek(row); }
bool RowStream::cell(int col, QVariant* value, QString* text, bool* date, bool* quoted) const
{
    return source_->cell(col, value, text, date, quoted);
}
bool RowStream::finish() { return source_->finish(); }
QString RowStream::error() const { return source_->error; }
QDate RowStream::toDate(double serial) const { return source_->toDate(serial); }

void setStreamChunks(qsizetype xlsxStretch, qsizetype textBlock, qsizetype keptXml, qsizetype held)
{
    streamChunks().stretch = xlsxStretch > 0 ? xlsxStretch : StreamChunks::kStretch;
    streamChunks().textBlock = textBlock > 0 ? textBlock : StreamChunks::kTextBlock;
    streamChunks().keptXml = keptXml >= 0 ? keptXml : StreamChunks::kKeptXml;
    setHeldSheetBytes(held);
}

}  // namespace workbook
