#pragma once
// What the .xls library does not say of a workbook's cells, read from the workbook's own records beside
// it. The library hands a TRUE, FALSE or error cell over as the whole number 1 or 0 (an error as 1,
// #NULL! as 0), drops the result of a formula (a truth or an error among them) and gives a text without
// saying that its cell style marks it typed after an apostrophe; a reader of its cells alone would take
// TRUE, or #DIV/0!, for the figure 1.
//
// The records are followed as the library follows them: the same bytes of the file, the same records,
// the same ends, the same sheet for each substream (the sheet whose place in the workbook's sheet list is
// where the substream begins). Where the two readings could part, the workbook is not read at all: a
// substream begun inside another, a sheet whose substream is missing or does not end before the stream
// does, a record too short for what the library takes from it, a sheet record after the workbook's own
// substream, a size of a sheet given after its first cell or twice, an encrypted workbook, more sheets
// than the library can name (65,536). What the library then makes of the sheets (their number, names and
// sizes, and which of their cells hold a value) is held against what the records say by the caller.
//
// Held, for each sheet: its name and place, its size as the library gives it, the cells whose record the
// library reads a value from (a run of 8 bytes for the cells side by side in a row, as they first come),
// and a mark of 8 bytes for each cell the library misreads (a truth, an error, a formula giving one, a
// text typed after an apostrophe) or whose last record came after another of the same cell or of a cell
// further on: a cell written twice is its last record; and a figure of 16 bytes for each number cell in
// a style the library could read as a date or a time (or written again), which holds the number the
// library would not give. Besides, a few bytes per cell style (an Excel 2 to 4 workbook's styles are not
// read: none of its texts is marked, none of its numbers a date) and a hash of 8 bytes per shared text,
// held against the library's reading of the same texts. All of it, and the room a sort of the
// marks takes, is counted against a room given by the caller; a workbook that needs more is not read. Of
// the file only the piece of a stream being read and the compound document's sector table are held.
//
// The library empties a sheet it has read when another sheet gives no size (mend() below says how, and
// writes a workbook it reads whole).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dateformat.h"

namespace xlsrecords {

// What a cell's last record says beside the library's reading of it.
enum class Mark : uint8_t {
    Plain,         // nothing: the library's reading stands
    Truth,         // TRUE (1) or FALSE (0); the library holds the number 1 or 0
    Error,         // an error, by its code (7 is #DIV/0!); the library holds 1 (0 for #NULL!)
    FormulaTruth,  // a formula whose result is TRUE or FALSE; the library holds nothing of it
    FormulaError,  // a formula whose result is an error
    QuotedText,    // a text typed after an apostrophe; the library holds the text
    Unread,        // a record the library does not read (a formula of a number or a text, a blank), after
                   // another of the same cell: the cell holds nothing the library could tell
};

// A mark: the cell (row << 16 | column, both from 0) in the upper half, then the mark and its value.
inline uint32_t keyOf(uint64_t m) { return uint32_t(m >> 32); }
inline uint32_t rowOf(uint64_t m) { return keyOf(m) >> 16; }
inline uint16_t columnOf(uint64_t m) { return uint16_t(keyOf(m) & 0xFFFF); }
inline Mark markOf(uint64_t m) { return Mark((m >> 8) & 0xFF); }
inline uint8_t valueOf(uint64_t m) { return uint8_t(m & 0xFF); }
inline uint64_t packed(uint32_t row, uint16_t col, Mark mark, uint8_t value)
{
    return uint64_t(row << 16 | col) << 32 | uint64_t(uint8_t(mark)) << 8 | value;
}

// A run of cells side by side in a row: the first cell's key in the upper half, how many in the lower.
inline uint32_t runStart(uint64_t run) { return uint32_t(run >> 32); }
inline uint32_t runEnd(uint64_t run) { return runStart(run) + uint32_t(run); }

// A number cell's last record where its style could show it as a date or time, or where it came after
// another record of the cell: the number it holds, and the date format it shows it in (an index into
// Book::dateFormats), or kNoDate. The library hands such a number over as the date or time of day it
// reads it as, never the number; and marks as a date a number whose format has an m and an s in quoted
// text.
constexpr uint16_t kNoDate = 0xFFFF, kNoFigure = 0xFFFE;  // kNoFigure: the cell's last record is no number's
struct Figure {
    uint32_t key;  // row << 16 | column
    uint16_t format;
    double value;
};

struct Sheet {
    std::string name;        // as the library gives it, where the workbook holds it in Unicode
    bool nameKnown = false;  // (an older workbook's names are in its code page: not compared)
    uint32_t rows = 0;       // the sheet's size as the library gives it
    uint16_t columns = 0;
    std::vector<uint64_t> marks;  // by cell, rows first, one per cell
    // The cells whose first record the library reads a value from, in runs by cell, rows first. Where
    // a cell has a mark, the mark says what its last record holds.
    std::vector<uint64_t> values;
    std::vector<Figure> figures;  // by cell, rows first, one per cell

    // While the records are followed.
    uint64_t offset = 0;  // where its substream begins
    uint64_t listedAt = 0;  // where its record in the sheet list lies
    bool begun = false, ended = false, sized = false, written = false, any = false;
    uint32_t lastKey = 0;
    uint32_t highRow = 0;
    uint16_t highColumn = 0;
    bool ordered = true;
};

constexpr size_t kNone = SIZE_MAX;

struct Book {
    std::vector<Sheet> sheets;
    size_t held = 0;  // what was held at most, counted as the room counts it

    // Of an Excel 5 to 2003 workbook: its version (5 or 8), where the last substream ends in its stream,
    // and the sheet whose substream begins last (kNone: no sheet's).
    int version = 0;
    uint64_t end = 0;
    size_t last = kNone;
    // The stream is as long as the cutoff, in a document with a mini stream: the library looks for it
    // in the mini stream, where it does not lie.
    bool cutoffSized = false;

    // The number formats that show a date or a time, as the cells' figures name them: the format's
    // number, and its code (UTF-8) where the workbook writes it out (none for a built-in one). A date in
    // a workbook of the 1904 date system is counted from 1900 (its figures are moved so).
    std::vector<std::pair<uint16_t, std::string>> dateFormats;
    bool date1904 = false;
    // Of an Excel 97 to 2003 workbook: a hash (hashOf) of each of its shared texts, in order, as UTF-8 up
    // to its first character 0.
    std::vector<uint64_t> texts;
};

// The hash of a text's UTF-8, compared with the library's reading of the same text.
inline uint64_t hashOf(const char* text, size_t n, uint64_t h = 14695981039346656037ull)
{
    for (size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    return h;
}

// Whether the cell of this key is in a sheet's runs.
inline bool valueIn(const std::vector<uint64_t>& runs, uint32_t key)
{
    const auto after = std::upper_bound(runs.begin(), runs.end(), key, [](uint32_t k, uint64_t run) { return k < runStart(run); });
    return after != runs.begin() && key < runEnd(*(after - 1));
}

// The library can name a sheet by a 16-bit number only.
constexpr size_t kMostSheets = 65536;

// The text an error shows, as an .xlsx holds it.
inline const char* errorText(uint8_t code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#ERR!";
    }
}

namespace detail {

inline uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline double le64double(const unsigned char* p)
{
    const uint64_t bits = uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
// A number of 30 bits: whole, or a double's upper bits; either a hundredth of it where its lowest bit says.
inline double rkValue(uint32_t rk)
{
    double d;
    if (rk & 2) {
        d = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return rk & 1 ? d / 100 : d;
}

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;

// What is held, against the room it may take.
class Room {
public:
    explicit Room(size_t limit) : limit_(limit) {}
    bool take(size_t n)
    {
        if (n > limit_ - used_)
            return false;
        used_ += n;
        most_ = std::max(most_, used_);
        return true;
    }
    void give(size_t n) { used_ -= std::min(n, used_); }
    size_t most() const { return most_; }

    // Room for one more element, the vector grown by halves: while it moves, the old and the new
    // together.
    template <class T>
    bool roomForOne(std::vector<T>& v)
    {
        if (v.size() < v.capacity())
            return true;
        const size_t before = v.capacity(), after = before + std::max<size_t>(16, before / 2);
        if (!take(after * sizeof(T)))
            return false;
        v.reserve(after);
        give(before * sizeof(T));
        return true;
    }

private:
    size_t limit_;
    size_t used_ = 0;
    size_t most_ = 0;
};

// A stream of the file, read a piece at a time: pieces at the places given, in order, or (no places) the
// file itself from its start.
class Stream {
public:
    Stream(FILE* f, std::vector<uint64_t> pieces, uint32_t pieceSize, uint64_t size)
        : f_(f), pieces_(std::move(pieces)), pieceSize_(pieceSize), size_(size)
    {
    }
    uint64_t size() const { return size_; }
    size_t held() const { return pieces_.capacity() * sizeof(uint64_t) + pieceSize_; }
    // n bytes from the position into out; false past the stream's end or when the file cannot be read.
    bool read(uint64_t at, size_t n, unsigned char* out)
    {
        if (at > size_ || n > size_ - at)
            return false;
        while (n > 0) {
            const uint64_t piece = at / pieceSize_;
            const uint32_t within = uint32_t(at % pieceSize_);
            if (piece != loaded_ && !load(piece))
                return false;
            const size_t take = std::min<size_t>(n, pieceSize_ - within);
            std::memcpy(out, buffer_.data() + within, take);
            out += take;
            at += take;
            n -= take;
        }
        return true;
    }

private:
    bool load(uint64_t piece)
    {
        const bool whole = pieces_.empty();
        if (!whole && piece >= pieces_.size())
            return false;
        const uint64_t from = whole ? piece * pieceSize_ : pieces_[piece];
        const size_t n = whole ? size_t(std::min<uint64_t>(pieceSize_, size_ - from)) : pieceSize_;
        buffer_.resize(pieceSize_);
        if (std::fseek(f_, long(from), SEEK_SET) != 0 || std::fread(buffer_.data(), 1, n, f_) != n)
            return false;
        loaded_ = piece;
        return true;
    }

    FILE* f_;
    std::vector<uint64_t> pieces_;
    uint32_t pieceSize_;
    uint64_t size_;
    std::string buffer_;
    uint64_t loaded_ = UINT64_MAX;
};

// The compound document's sectors: where each lies and which follows which.
class Compound {
public:
    // False when the file is no compound document (an .xls of the oldest kinds is its workbook stream).
    bool open(FILE* f, uint64_t fileSize, bool* compound)
    {
        f_ = f;
        unsigned char h[512];
        static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        *compound = fileSize >= sizeof h && std::fseek(f, 0, SEEK_SET) == 0 && std::fread(h, 1, sizeof h, f) == sizeof h &&
                    std::memcmp(h, kSignature, sizeof kSignature) == 0;
        if (!*compound)
            return false;
        const uint16_t shift = le16(h + 0x1E);
        if (shift != 9 && shift != 12)
            return false;
        sectorSize_ = 1u << shift;
        sectors_ = fileSize / sectorSize_;  // after the header's sector, at most
        const uint32_t fatCount = le32(h + 0x2C);
        directory_ = le32(h + 0x30);
        cutoff_ = le32(h + 0x38);
        miniFatSectors_ = le32(h + 0x40);
        if (fatCount > sectors_)
            return false;
        // The sectors of the table: the first 109 named in the header, the others in a chain of sectors
        // of their own, each naming as many as it holds but one and the next of the chain last.
        std::vector<uint32_t> fatSectors;
        for (uint32_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(le32(h + 0x4C + 4 * i));
        std::vector<unsigned char> sector(sectorSize_);
        uint32_t next = le32(h + 0x44);
        for (uint64_t steps = 0; fatSectors.size() < fatCount; ++steps) {
            if (steps > sectors_ || !readSector(next, sector.data()))
                return false;
            const uint32_t perSector = sectorSize_ / 4 - 1;
            for (uint32_t i = 0; i < perSector && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(le32(sector.data() + 4 * i));
            next = le32(sector.data() + 4 * perSector);
        }
        fat_.reserve(size_t(fatCount) * (sectorSize_ / 4));
        for (const uint32_t s : fatSectors) {
            if (!readSector(s, sector.data()))
                return false;
            for (uint32_t i = 0; i < sectorSize_ / 4; ++i)
                fat_.push_back(le32(sector.data() + 4 * i));
        }
        return true;
    }

    size_t held() const { return fat_.capacity() * sizeof(uint32_t) + sectorSize_; }

    // The sectors of a chain, in order; false when it leads out of the file or goes round.
    bool chain(uint32_t first, std::vector<uint32_t>* out) const
    {
        out->clear();
        for (uint32_t s = first; s != kEndOfChain; s = fat_[s]) {
            if (s >= fat_.size() || s >= sectors_ || out->size() >= fat_.size())
                return false;
            out->push_back(s);
        }
        return true;
    }

    // The workbook stream ("Workbook", or "Book" in older files), as the .xls library finds it: the first
    // entry of the directory of either name. A stream shorter than the cutoff (when the document has a
    // mini stream at all) lies in the mini stream, read from its start, its pieces taken as they lie
    // there; any other, one of the cutoff's size among them, in its own sectors to the end of their
    // chain. Here the bytes are the same, and a chain longer or shorter than its stream is not read.
    bool workbook(std::unique_ptr<Stream>* out, bool* mini, bool* cutoffSized = nullptr)
    {
        std::vector<uint32_t> dir;
        if (!chain(directory_, &dir))
            return false;
        std::vector<unsigned char> sector(sectorSize_);
        uint32_t rootStart = kEndOfChain;
        uint64_t rootSize = 0;
        for (const uint32_t s : dir) {
            if (!readSector(s, sector.data()))
                return false;
            for (uint32_t e = 0; e + 128 <= sectorSize_; e += 128) {
                const unsigned char* entry = sector.data() + e;
                const std::string name = nameOf(entry);
                const uint32_t start = le32(entry + 0x74);
                const uint32_t size = le32(entry + 0x78);
                if (name == "Root Entry") {
                    rootStart = start;
                    rootSize = size;
                } else if (name == "Workbook" || name == "Book") {
                    *mini = miniFatSectors_ > 0 && size < cutoff_;
                    if (cutoffSized)
                        *cutoffSized = miniFatSectors_ > 0 && size == cutoff_;
                    if (*mini)
                        return size <= rootSize && streamOf(rootStart, size, rootSize, out);
                    return streamOf(start, size, size, out);
                }
            }
        }
        return false;
    }

private:
    static std::string nameOf(const unsigned char* entry)
    {
        std::string name;
        const uint16_t bytes = std::min<uint16_t>(le16(entry + 0x40), 64);
        for (uint16_t i = 0; i + 1 < bytes; i += 2) {
            const uint16_t ch = le16(entry + i);
            if (ch == 0)
                break;
            name.push_back(ch < 0x80 ? char(ch) : '?');
        }
        return name;
    }

    uint64_t offsetOf(uint32_t sector) const { return (uint64_t(sector) + 1) * sectorSize_; }

    bool readSector(uint32_t s, unsigned char* out) const
    {
        return s < sectors_ && std::fseek(f_, long(offsetOf(s)), SEEK_SET) == 0 && std::fread(out, 1, sectorSize_, f_) == sectorSize_;
    }

    // The first size bytes of the stream of the chain from start, whose whole is chainSize bytes long.
    bool streamOf(uint32_t start, uint64_t size, uint64_t chainSize, std::unique_ptr<Stream>* out) const
    {
        std::vector<uint32_t> sectors;
        if (!chain(start, &sectors) || sectors.size() != (chainSize + sectorSize_ - 1) / sectorSize_)
            return false;
        std::vector<uint64_t> pieces;
        for (const uint32_t s : sectors)
            pieces.push_back(offsetOf(s));
        *out = std::make_unique<Stream>(f_, std::move(pieces), sectorSize_, size);
        return true;
    }

    FILE* f_ = nullptr;
    uint32_t sectorSize_ = 512;
    uint64_t sectors_ = 0;
    uint32_t directory_ = kEndOfChain;
    uint32_t cutoff_ = 4096;
    uint32_t miniFatSectors_ = 0;
    std::vector<uint32_t> fat_;
};

// How a stream's records end, as the library reads each kind of stream.
struct Ends {
    bool zeroEnds;       // a record of type 0 and length 0 ends the stream
    uint32_t endPast;    // a record longer than this ends the stream
    uint32_t refusePast; // a record longer than this makes the workbook unreadable
};
constexpr Ends kSectorEnds{true, 8224, UINT32_MAX};
constexpr Ends kMiniEnds{true, UINT32_MAX, 8191};
constexpr Ends kLegacyEnds{false, UINT32_MAX, UINT32_MAX};

enum class Step { Next, Stop, Refuse };

constexpr size_t kLongestBody = 65536;

// The records of a stream, handed one by one (its place, type and body) to take, until the stream ends
// or take stops. False when a record runs past the stream, or take refuses one.
template <class Take>
bool follow(Stream& s, const Ends& ends, Take&& take)
{
    std::vector<unsigned char> body(kLongestBody);
    unsigned char head[4];
    for (uint64_t at = 0; at + 4 <= s.size();) {
        if (!s.read(at, 4, head))
            return false;
        const uint16_t type = le16(head), length = le16(head + 2);
        if ((ends.zeroEnds && type == 0 && length == 0) || length > ends.endPast)
            return true;
        if (length > ends.refusePast || !s.read(at + 4, length, body.data()))
            return false;
        const Step step = take(at, type, body.data(), length);
        if (step != Step::Next)
            return step == Step::Stop;
        at += 4 + uint64_t(length);
    }
    return true;
}

inline void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | c >> 6));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | c >> 12));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | c >> 18));
        out.push_back(char(0x80 | (c >> 12 & 0x3F)));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// UTF-8 of a text as the library makes it: one byte per character, or UTF-16; up to the first
// character 0, as the library's text ends there.
inline std::string utf8Name(const unsigned char* p, unsigned chars, bool wide)
{
    std::string out;
    for (unsigned i = 0; i < chars; ++i) {
        uint32_t c = wide ? le16(p + 2 * i) : p[i];
        if (wide && c >= 0xD800 && c < 0xDC00 && i + 1 < chars) {
            const uint32_t low = le16(p + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c == 0)
            break;
        appendUtf8(out, c);
    }
    return out;
}

namespace type {
constexpr uint16_t kEof = 0x000A, kContinue = 0x003C, kFilePass = 0x002F, kBoundSheet = 0x0085, kSheetsOffset = 0x008E,
                   kXf = 0x00E0, kBof = 0x0809, kBof2 = 0x0009, kBof3 = 0x0209, kBof4 = 0x0409, kDimension = 0x0200,
                   kDimension2 = 0x0000, kNumber = 0x0203, kNumber2 = 0x0003, kInteger2 = 0x0002, kBoolErr = 0x0205,
                   kBoolErr2 = 0x0005, kRk = 0x027E, kMulRk = 0x00BD, kLabel = 0x0204, kLabel2 = 0x0004, kLabelSst = 0x00FD,
                   kRString = 0x00D6, kBlank = 0x0201, kBlank2 = 0x0001, kMulBlank = 0x00BE, kFormula = 0x0006,
                   kFormula3 = 0x0206, kFormula4 = 0x0406, kFormat = 0x041E, kDateMode = 0x0022, kSst = 0x00FC;
}

// Where the reading of the shared texts stands, their records cut anywhere.
struct Texts {
    bool active = false;  // the records being read are the shared texts'
    uint32_t left = 0;    // texts still to come
    bool within = false;  // a text begun
    enum class Part { Head, Chars, Tail } part = Part::Head;
    unsigned char head[9] = {};  // its length, flags, count of runs and size of phonetic marks
    unsigned have = 0, need = 3;
    uint32_t chars = 0;  // characters still to come
    uint64_t tail = 0;   // bytes of runs and phonetic marks still to come
    bool wide = false, charsCut = false;
    uint64_t hash = hashOf(nullptr, 0);
    bool ended = false;  // a character 0 came
    uint32_t high = 0;   // a surrogate waiting for its pair
};

// The sheets of a workbook, from its records in the order the stream holds them.
class Reader {
public:
    Reader(Book* book, size_t room) : book_(book), room_(room) {}

    // What the reading holds besides (the sector table, the places of a stream's pieces, a piece).
    bool hold(size_t n) { return room_.take(n); }

    // The records of an Excel 5 to 2003 workbook stream. Next, or Refuse when the two readings could part.
    Step biff(uint64_t at, uint16_t t, const unsigned char* b, uint16_t n)
    {
        if (t == type::kContinue)
            return texts_.active && !sharedTexts(b, n, true) ? Step::Refuse : Step::Next;
        texts_.active = false;
        if (state_ == State::First) {
            if (t != type::kBof || n < 2 || (le16(b) != 0x0500 && le16(b) != 0x0600))
                return Step::Refuse;
            version_ = book_->version = le16(b) == 0x0600 ? 8 : 5;
            state_ = State::Within;
            return Step::Next;
        }
        if (state_ == State::Between) {
            // After a substream's end the library takes nothing but the start of another.
            if (t != type::kBof)
                return Step::Refuse;
            state_ = State::Within;
            active_ = sheetAt(at);
            book_->last = active_ ? size_t(active_ - book_->sheets.data()) : kNone;
            if (active_)
                active_->begun = true;
            return Step::Next;
        }
        switch (t) {
        case type::kEof:
            state_ = State::Between;
            book_->end = at + 4;
            if (active_)
                active_->ended = true;
            active_ = nullptr;
            if (!globalsRead_) {
                globalsRead_ = true;
                return placeSheets() && classifyStyles() ? Step::Next : Step::Refuse;
            }
            return Step::Next;
        case type::kBof:
        case type::kFilePass:
            return Step::Refuse;
        case type::kBoundSheet: {
            const unsigned chars = n >= 7 ? b[6] : 0;
            const bool wide = version_ == 8 && n >= 8 && b[7] != 0;
            const size_t nameAt = version_ == 8 ? 8 : 7;
            if (globalsRead_ || chars == 0 || n < nameAt + chars * (wide ? 2 : 1) || book_->sheets.size() >= kMostSheets ||
                !room_.roomForOne(book_->sheets))
                return Step::Refuse;
            Sheet s;
            s.offset = le32(b);
            s.listedAt = at;
            s.nameKnown = version_ == 8;
            if (s.nameKnown) {
                s.name = utf8Name(b + nameAt, chars, wide);
                if (!room_.take(s.name.size()))
                    return Step::Refuse;
            }
            book_->sheets.push_back(std::move(s));
            return Step::Next;
        }
        case type::kDimension:
            if (!active_)
                return Step::Next;
            if (active_->sized || active_->written || n < (version_ == 8 ? 12 : 8))
                return Step::Refuse;
            active_->sized = true;
            active_->rows = version_ == 8 ? le32(b + 4) : le16(b + 2);
            active_->columns = le16(b + (version_ == 8 ? 10 : 6));
            return Step::Next;
        case type::kXf:
            if (n < 6 || !room_.roomForOne(quoted_) || !room_.roomForOne(styleFormats_))
                return Step::Refuse;
            quoted_.push_back((b[4] & 0x08) != 0);
            styleFormats_.push_back(le16(b + 2));
            return Step::Next;
        case type::kFormat:
            return format(b, n) ? Step::Next : Step::Refuse;
        case type::kDateMode:
            if (!active_ && n >= 2)
                book_->date1904 = le16(b) == 1;
            return Step::Next;
        case type::kSst:
            if (version_ != 8 || active_)
                return Step::Next;
            if (n < 8 || textsRead_)
                return Step::Refuse;
            textsRead_ = texts_.active = true;
            texts_.left = le32(b + 4);
            return sharedTexts(b + 8, n - 8, false) ? Step::Next : Step::Refuse;
        case type::kNumber:
            return n < 14 ? Step::Refuse : number(b, false);
        case type::kRk:
            return n < 10 ? Step::Refuse : number(b, true);
        case type::kBoolErr:
            return n < 8 ? Step::Refuse : cell(b, b[7] ? Mark::Error : Mark::Truth, b[6], true);
        case type::kLabel:
            return n < (version_ == 8 ? 9 : 8) ? Step::Refuse : cell(b, styleMark(b), 0, true);
        case type::kLabelSst:
            if (version_ != 8)
                return Step::Next;
            return n < 10 ? Step::Refuse : cell(b, styleMark(b), 0, true);
        case type::kMulRk: {
            if (n < 6)
                return Step::Refuse;
            const uint16_t row = le16(b), first = le16(b + 2);
            uint16_t col = first;
            for (unsigned at = 4; at + 6 < n; at += 6, ++col) {
                Step step = place(row, col, Mark::Plain, 0, true, col == first);
                if (step == Step::Next && needsFigure(le16(b + at)))
                    step = figure(row, col, le16(b + at), rkValue(le32(b + at + 2)));
                if (step != Step::Next)
                    return step;
            }
            return Step::Next;
        }
        case type::kMulBlank:
            return n < 6 ? Step::Refuse : run(b, n, 2, Mark::Unread, false);
        case type::kBlank:
        case type::kRString:
            return n < 6 ? Step::Refuse : cell(b, Mark::Unread, 0, false);
        case type::kFormula:
            return n < 20 ? Step::Refuse : formula(b, b + 6);
        default:
            return Step::Next;
        }
    }

    // The records of an Excel 2 to 4 workbook, a single sheet, up to its end. Next, Stop at its end, or
    // Refuse.
    Step legacy(uint64_t, uint16_t t, const unsigned char* b, uint16_t n)
    {
        if (state_ == State::First) {
            version_ = t == type::kBof2 ? 2 : t == type::kBof3 ? 3 : t == type::kBof4 ? 4 : 0;
            if (!version_)
                return Step::Refuse;
            state_ = State::Within;
            return Step::Next;
        }
        const bool two = version_ == 2;
        if (t == type::kEof) {
            state_ = State::Between;
            if (active_)
                active_->begun = active_->ended = true;
            return Step::Stop;
        }
        if (t == type::kSheetsOffset || t == type::kFilePass)
            return Step::Refuse;
        if (t == (two ? type::kDimension2 : type::kDimension)) {
            if (!legacySheet() || active_->sized || active_->written || n < 8)
                return Step::Refuse;
            active_->sized = true;
            active_->rows = le16(b + 2);
            active_->columns = le16(b + 6);
            return Step::Next;
        }
        const bool writer = (two && (t == type::kInteger2 || t == type::kNumber2 || t == type::kBoolErr2 || t == type::kLabel2)) ||
                            (!two && (t == type::kNumber || t == type::kBoolErr || t == type::kRk || t == type::kLabel));
        if (writer) {
            if (!legacySheet())
                return Step::Refuse;
            switch (t) {
            case type::kInteger2: return n < 9 ? Step::Refuse : cell(b, Mark::Plain, 0, true);
            case type::kNumber2: return n < 15 ? Step::Refuse : cell(b, Mark::Plain, 0, true);
            case type::kBoolErr2: return n < 9 ? Step::Refuse : cell(b, b[8] ? Mark::Error : Mark::Truth, b[7], true);
            case type::kLabel2: return n < 8 || n < 8u + b[7] ? Step::Refuse : cell(b, Mark::Plain, 0, true);
            case type::kNumber: return n < 14 ? Step::Refuse : cell(b, Mark::Plain, 0, true);
            case type::kBoolErr: return n < 8 ? Step::Refuse : cell(b, b[7] ? Mark::Error : Mark::Truth, b[6], true);
            case type::kRk: return n < 10 ? Step::Refuse : cell(b, Mark::Plain, 0, true);
            default: return n < 8 || n < 8u + le16(b + 6) ? Step::Refuse : cell(b, Mark::Plain, 0, true);
            }
        }
        if (t == (two ? type::kBlank2 : type::kBlank))
            return n < 4 ? Step::Refuse : cell(b, Mark::Unread, 0, false);
        if (t == (version_ == 2 ? type::kFormula : version_ == 3 ? type::kFormula3 : type::kFormula4)) {
            // The oldest kind has three bytes of style where the others have a 16-bit index.
            const size_t result = two ? 7 : 6;
            return n < result + 8 ? Step::Refuse : formula(b, b + result);
        }
        return Step::Next;
    }

    // After the stream's end: false when a sheet was not read to its end, or the marks take too much.
    bool finish()
    {
        if (state_ != State::Between)
            return false;
        for (Sheet& s : book_->sheets) {
            if (!s.begun || !s.ended || !settle(s))
                return false;
            if (!s.sized) {
                // The library sizes a sheet that does not say its size by its cells' furthest row and
                // column (of a run of them, its first), read in a second pass.
                s.rows = s.highRow + 1;
                s.columns = uint16_t(s.highColumn + 1);
            }
        }
        book_->held = room_.most();
        return true;
    }

private:
    enum class State { First, Within, Between };

    // The sheet whose substream begins at a place, as the library finds it: the first the list places
    // there; none when the list places none.
    Sheet* sheetAt(uint64_t at)
    {
        const auto found = std::lower_bound(places_.begin(), places_.end(), std::make_pair(at, uint32_t(0)));
        return found != places_.end() && found->first == at ? &book_->sheets[found->second] : nullptr;
    }

    bool placeSheets()
    {
        if (!room_.take(book_->sheets.size() * sizeof(places_[0])))
            return false;
        places_.reserve(book_->sheets.size());
        for (uint32_t i = 0; i < book_->sheets.size(); ++i)
            places_.emplace_back(book_->sheets[i].offset, i);
        std::sort(places_.begin(), places_.end());
        return true;
    }

    // An Excel 2 to 4 workbook's one sheet, made by its size or its first cell, as the library makes it.
    bool legacySheet()
    {
        if (!active_) {
            if (!room_.roomForOne(book_->sheets))
                return false;
            book_->sheets.emplace_back();
            active_ = &book_->sheets.back();
            active_->name = "Worksheet";
        }
        return true;
    }

    // A text's mark: whether its cell style says it was typed after an apostrophe.
    Mark styleMark(const unsigned char* b) const
    {
        const uint16_t style = le16(b + 4);
        return style < quoted_.size() && quoted_[style] ? Mark::QuotedText : Mark::Plain;
    }

    // A number's record (of 64 bits, or of 30 as rk): its cell, then its figure where it needs one.
    Step number(const unsigned char* b, bool rk)
    {
        const Step step = cell(b, Mark::Plain, 0, true);
        if (step != Step::Next || !needsFigure(le16(b + 4)))
            return step;
        return figure(le16(b), le16(b + 2), le16(b + 4), rk ? rkValue(le32(b + 6)) : le64double(b + 6));
    }

    // Whether a number cell just placed takes a figure: where its style could show it as a date, or it
    // came after another record of the cell (the last figure of a cell says whether its number is a date).
    bool needsFigure(uint16_t style) const
    {
        return again_ || (style < styleKinds_.size() && styleKinds_[style] != kPlainStyle);
    }

    Step figure(uint16_t row, uint16_t col, uint16_t style, double value)
    {
        if (!active_)
            return Step::Next;
        const uint16_t kind = style < styleKinds_.size() ? styleKinds_[style] : kPlainStyle;
        if (!room_.roomForOne(active_->figures))
            return Step::Refuse;
        const uint16_t format = kind == kPlainStyle || kind == kTimelessStyle ? kNoDate : kind;
        // A date of the 1904 system, counted from 1900.
        const double days = format != kNoDate && book_->date1904 ? value + 1462 : value;
        active_->figures.push_back(Figure{uint32_t(row) << 16 | col, format, days});
        return Step::Next;
    }

    // A number format the workbook writes out: its number and code, 8-bit in an Excel 5 workbook.
    bool format(const unsigned char* b, uint16_t n)
    {
        if (n < 3)
            return true;  // the library reads no code of it either
        const bool eight = version_ == 8;
        const unsigned chars = eight ? (n >= 5 ? le16(b + 2) : 0) : b[2];
        const bool wide = eight && n >= 5 && (b[4] & 1);
        const unsigned from = eight ? 5 : 3;
        if (n < from + chars * (wide ? 2 : 1))
            return true;
        std::u16string code;
        for (unsigned i = 0; i < chars; ++i)
            code.push_back(char16_t(wide ? le16(b + from + 2 * i) : b[from + i]));
        const bool dated = workbook::isDateCode(-1, code);
        Format f{le16(b), dated, dated || mayShowDate(code), dated ? utf8Name(b + from, chars, wide) : std::string()};
        if (!room_.roomForOne(formats_) || !room_.take(f.code.size()))
            return false;
        formats_.push_back(std::move(f));
        return true;
    }

    // A code whose letters the library could take for a date's or a time's, wherever they stand.
    static bool mayShowDate(std::u16string_view code)
    {
        return code.find_first_of(u"dmyhsDMYHS") != std::u16string_view::npos;
    }

    // Each cell style's kind of number, by its format once every format is read: a date format (its
    // place in dateFormats), one the library could read as a date or time but that shows none, or none.
    bool classifyStyles()
    {
        if (!room_.take(styleFormats_.size() * sizeof(uint16_t)))
            return false;
        styleKinds_.reserve(styleFormats_.size());
        for (const uint16_t id : styleFormats_) {
            const auto f = std::find_if(formats_.rbegin(), formats_.rend(), [&](const Format& x) { return x.id == id; });
            const bool builtin = f == formats_.rend();
            const bool dated = builtin ? workbook::isDateCode(id, u"") : f->dated;
            const bool plainId = id <= 13 || (id >= 37 && id <= 44) || id == 48 || id == 49;
            if (!dated) {
                styleKinds_.push_back((builtin ? !plainId : f->suspect) || workbook::isDateCode(id, u"") ? kTimelessStyle : kPlainStyle);
                continue;
            }
            const std::string code = builtin ? std::string() : f->code;
            auto& known = book_->dateFormats;
            auto at = std::find(known.begin(), known.end(), std::make_pair(id, code));
            if (at == known.end()) {
                if (known.size() >= kTimelessStyle || !room_.roomForOne(known) || !room_.take(code.size()))
                    return false;
                known.emplace_back(id, code);
                at = known.end() - 1;
            }
            styleKinds_.push_back(uint16_t(at - known.begin()));
        }
        return true;
    }

    // The shared texts' bytes, from the record of the texts or of one continuing them (continued): each
    // text hashed as the library gives it. False where the library reads them otherwise: a rich text
    // (or one of phonetic marks) whose characters a record cuts and whose runs (or marks) the next cuts,
    // after which the library leaves the texts empty or out of step.
    bool sharedTexts(const unsigned char* p, size_t n, bool continued)
    {
        Texts& x = texts_;
        if (continued && x.within) {
            if (x.part == Texts::Part::Chars) {
                if (n == 0)
                    return true;
                x.wide = p[0] & 1;  // where a record cuts the characters, the next says their width again
                ++p;
                --n;
                x.charsCut = true;
            } else if (x.part == Texts::Part::Tail && x.charsCut) {
                return false;
            }
        }
        for (;;) {
            if (!x.within) {
                if (x.left == 0 || n == 0)
                    return true;
                const uint32_t left = x.left;
                x = Texts{};
                x.active = x.within = true;
                x.left = left;
            }
            if (x.part == Texts::Part::Head) {
                while (n > 0 && x.have < x.need) {
                    x.head[x.have++] = *p++;
                    --n;
                    if (x.have == 3)
                        x.need = 3 + ((x.head[2] & 0x08) ? 2 : 0) + ((x.head[2] & 0x04) ? 4 : 0);
                }
                if (x.have < x.need)
                    return true;
                const uint8_t flags = x.head[2];
                x.chars = le16(x.head);
                x.wide = flags & 1;
                x.tail = (flags & 0x08) ? 4u * le16(x.head + 3) : 0;
                if (flags & 0x04)
                    x.tail += le32(x.head + ((flags & 0x08) ? 5 : 3));
                x.part = Texts::Part::Chars;
            }
            if (x.part == Texts::Part::Chars) {
                const size_t unit = x.wide ? 2 : 1;
                while (x.chars > 0 && n >= unit) {
                    take(x, x.wide ? le16(p) : *p);
                    p += unit;
                    n -= unit;
                    --x.chars;
                }
                if (x.chars > 0) {
                    if (n > 0)
                        return false;  // a character cut in two
                    return true;
                }
                take(x, 0x10000);  // flushes a lone surrogate
                x.part = Texts::Part::Tail;
            }
            const size_t skip = size_t(std::min<uint64_t>(x.tail, n));
            p += skip;
            n -= skip;
            x.tail -= skip;
            if (x.tail > 0)
                return true;
            if (!room_.roomForOne(book_->texts))
                return false;
            book_->texts.push_back(x.hash);
            x.within = false;
            --x.left;
        }
    }

    // A character of a shared text into its hash; 0x10000 at the text's end.
    static void take(Texts& x, uint32_t c)
    {
        const auto put = [&x](uint32_t ch) {
            if (x.ended || ch == 0) {
                x.ended = true;
                return;
            }
            std::string u;
            appendUtf8(u, ch);
            x.hash = hashOf(u.data(), u.size(), x.hash);
        };
        if (x.high) {
            const uint32_t high = x.high;
            x.high = 0;
            if (c >= 0xDC00 && c < 0xE000) {
                put(0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
                return;
            }
            put(high);
        }
        if (c == 0x10000)
            return;
        if (c >= 0xD800 && c < 0xDC00)
            x.high = c;
        else
            put(c);
    }

    Step formula(const unsigned char* b, const unsigned char* result)
    {
        // A result that is no number has 0xFFFF where a number's last two bytes would be, and its kind
        // first: 1 a truth, 2 an error, its value third.
        if (result[6] == 0xFF && result[7] == 0xFF && (result[0] == 1 || result[0] == 2))
            return cell(b, result[0] == 1 ? Mark::FormulaTruth : Mark::FormulaError, result[2], false);
        return cell(b, Mark::Unread, 0, false);
    }

    // A run of cells from a record's first column, each of size bytes, as the library counts them.
    Step run(const unsigned char* b, uint16_t n, unsigned size, Mark mark, bool writer)
    {
        const uint16_t row = le16(b), first = le16(b + 2);
        uint16_t col = first;
        for (unsigned at = 4; at + size < n; at += size, ++col) {
            const Step step = place(row, col, mark, 0, writer, col == first);
            if (step != Step::Next)
                return step;
        }
        return Step::Next;
    }

    Step cell(const unsigned char* b, Mark mark, uint8_t value, bool writer)
    {
        return place(le16(b), le16(b + 2), mark, value, writer, true);
    }

    // A record of a cell. The library keeps the last value it reads of a cell; a cell's record that
    // comes after another of the same place or further on is kept whatever it says, so that the last
    // one can decide.
    Step place(uint16_t row, uint16_t col, Mark mark, uint8_t value, bool writer, bool bounds)
    {
        if (!active_)
            return writer ? Step::Refuse : Step::Next;  // the library takes no value outside a sheet
        Sheet& s = *active_;
        const uint32_t key = uint32_t(row) << 16 | col;
        const bool again = s.any && key <= s.lastKey;
        again_ = again;
        if (again) {
            s.ordered = false;
            // A figure the cell had is not its last record's, but where a number's record follows.
            if (!s.figures.empty()) {
                if (!room_.roomForOne(s.figures))
                    return Step::Refuse;
                s.figures.push_back(Figure{key, kNoFigure, 0});
            }
        }
        s.lastKey = std::max(s.lastKey, key);
        s.any = true;
        if (writer) {
            s.written = true;
            if (bounds && !s.sized) {
                s.highRow = std::max<uint32_t>(s.highRow, row);
                s.highColumn = std::max(s.highColumn, col);
            }
            // The first record of a cell further on than any before: the runs grow in order. A later
            // record of a cell is a mark, below.
            if (!again) {
                if (!s.values.empty() && key == runEnd(s.values.back()) && col != 0) {
                    ++s.values.back();
                } else {
                    if (!room_.roomForOne(s.values))
                        return Step::Refuse;
                    s.values.push_back(uint64_t(key) << 32 | 1);
                }
            }
        }
        if ((mark == Mark::Plain || mark == Mark::Unread) && !again)
            return Step::Next;
        if (!room_.roomForOne(s.marks))
            return Step::Refuse;
        s.marks.push_back(packed(row, col, mark, value));
        return Step::Next;
    }

    // A sheet's marks by cell, the last record of each cell: a cell whose last record the library reads
    // as it is needs none where the runs hold it already. (Once a record of a cell comes late, every
    // later one of it does: the last record of a cell with a mark is its last mark.)
    bool settle(Sheet& s)
    {
        if (s.ordered)
            return true;
        const size_t scratch = (s.marks.size() + 1) / 2 * sizeof(uint64_t);
        if (!room_.take(scratch))
            return false;
        std::stable_sort(s.marks.begin(), s.marks.end(), [](uint64_t a, uint64_t b) { return keyOf(a) < keyOf(b); });
        room_.give(scratch);
        const size_t figureScratch = (s.figures.size() + 1) / 2 * sizeof(Figure);
        if (!room_.take(figureScratch))
            return false;
        std::stable_sort(s.figures.begin(), s.figures.end(), [](const Figure& a, const Figure& b) { return a.key < b.key; });
        room_.give(figureScratch);
        size_t lastOfEach = 0;
        for (size_t i = 0; i < s.figures.size(); ++i) {
            if ((i + 1 == s.figures.size() || s.figures[i + 1].key != s.figures[i].key) && s.figures[i].format != kNoFigure)
                s.figures[lastOfEach++] = s.figures[i];
        }
        s.figures.resize(lastOfEach);
        size_t kept = 0;
        for (size_t i = 0; i < s.marks.size(); ++i) {
            if (i + 1 < s.marks.size() && keyOf(s.marks[i + 1]) == keyOf(s.marks[i]))
                continue;
            if (markOf(s.marks[i]) != Mark::Plain || !valueIn(s.values, keyOf(s.marks[i])))
                s.marks[kept++] = s.marks[i];
        }
        s.marks.resize(kept);
        s.ordered = true;
        return true;
    }

    Book* book_;
    Room room_;
    State state_ = State::First;
    int version_ = 0;
    bool globalsRead_ = false;
    Sheet* active_ = nullptr;
    std::vector<std::pair<uint64_t, uint32_t>> places_;
    std::vector<uint8_t> quoted_;  // by cell style: whether it marks a text typed after an apostrophe
    bool again_ = false;           // the cell of the last record placed had a record before

    struct Format {
        uint16_t id;
        bool dated;    // shows a date or a time
        bool suspect;  // has a letter the library could take for a date's
        std::string code;  // UTF-8, of a dated one
    };
    static constexpr uint16_t kPlainStyle = 0xFFFF, kTimelessStyle = 0xFFFE;
    std::vector<Format> formats_;
    std::vector<uint16_t> styleFormats_;  // by cell style: its format's number
    std::vector<uint16_t> styleKinds_;    // by cell style, once the formats are read: see classifyStyles

    Texts texts_;
    bool textsRead_ = false;
};

}  // namespace detail

// The sheets of the file as the .xls library will read them, with the marks of the cells it misreads.
// False when its sectors or records cannot be followed, the library could read them otherwise, or
// holding them would take more than room bytes.
inline bool read(const char* path, size_t room, Book* out)
{
    *out = Book{};
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    bool ok = false;
    detail::Reader reader(out, room);
    const auto biff = [&](uint64_t at, uint16_t t, const unsigned char* b, uint16_t n) { return reader.biff(at, t, b, n); };
    const auto legacy = [&](uint64_t at, uint16_t t, const unsigned char* b, uint16_t n) { return reader.legacy(at, t, b, n); };
    if (std::fseek(f, 0, SEEK_END) == 0 && reader.hold(detail::kLongestBody)) {
        const long end = std::ftell(f);
        const uint64_t size = end > 0 ? uint64_t(end) : 0;
        detail::Compound book;
        bool compound = false;
        if (book.open(f, size, &compound)) {
            std::unique_ptr<detail::Stream> stream;
            bool mini = false;
            ok = reader.hold(book.held()) && book.workbook(&stream, &mini, &out->cutoffSized) && reader.hold(stream->held()) &&
                 detail::follow(*stream, mini ? detail::kMiniEnds : detail::kSectorEnds, biff) && reader.finish();
        } else if (!compound && size > 0) {
            detail::Stream whole(f, {}, 4096, size);
            ok = reader.hold(whole.held()) && detail::follow(whole, detail::kLegacyEnds, legacy) && reader.finish();
        }
    }
    std::fclose(f);
    if (!ok)
        *out = Book{};
    return ok;
}

// The sheet the library reads as holding nothing, or kNone. Where a sheet gives no size, the library
// sizes it by its cells once it has read the whole stream, and makes room for its cells then; but it
// makes that room in the sheet whose substream it read last rather than in the sheet of no size, and
// reads the cells again only of the sheets of no size. The sheet read last, where it gives its size,
// has lost every cell it had.
inline size_t emptiedByLibrary(const Book& b)
{
    if (b.last >= b.sheets.size() || !b.sheets[b.last].sized || !b.sheets[b.last].written)
        return kNone;
    return std::any_of(b.sheets.begin(), b.sheets.end(), [](const Sheet& s) { return !s.sized; }) ? b.last : kNone;
}

// Whether the library reads the workbook whole only from a copy (mend()).
inline bool needsCopy(const Book& b) { return emptiedByLibrary(b) != kNone || b.cutoffSized; }

// The workbook again, as a compound document of its own written to out, which the library reads whole:
// the same stream up to the end of its last substream, in sectors of its own (a stream of the cutoff's
// size is read from them, there being no mini stream); where the library would empty a sheet, but for
// the place a sheet of no size and no value (empty, of formulas or blanks alone, a chart) has in the
// sheet list, which names a substream of a start and an end alone put after the others. That sheet is
// then the one the library reads last, and the one it makes room in again; the substream it had is no
// sheet's, and holds nothing the library reads. False when the workbook needs no copy or has no such
// sheet, or cannot be read again or written. It holds what the records' reading held of the file, a
// piece of the stream in place of a record.
inline bool mend(const char* path, const Book& b, FILE* out)
{
    using namespace detail;
    const bool emptied = emptiedByLibrary(b) != kNone;
    const auto blank = emptied ? std::find_if(b.sheets.begin(), b.sheets.end(), [](const Sheet& s) { return !s.sized && !s.written; }) : b.sheets.end();
    if (!needsCopy(b) || (emptied && blank == b.sheets.end()) || b.end > UINT32_MAX)
        return false;
    const auto le = [](std::string* to, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            to->push_back(char(v >> (8 * i) & 0xFF));
    };
    std::string tail;  // a worksheet's start and its end, for the blank sheet
    if (emptied) {
        le(&tail, type::kBof, 2);
        le(&tail, b.version == 8 ? 16 : 8, 2);
        le(&tail, b.version == 8 ? 0x0600 : 0x0500, 2);
        le(&tail, 0x0010, 2);
        tail.resize(tail.size() + (b.version == 8 ? 12 : 4), '\0');
        le(&tail, type::kEof, 2);
        le(&tail, 0, 2);
    }

    // Sectors of 4096 bytes: the table's, the stream's, the directory's; the header names every sector of
    // the table (109 of them: a stream of some 440 MB).
    constexpr uint32_t kSector = 4096, kPerSector = kSector / 4, kTableSector = 0xFFFFFFFD, kFree = 0xFFFFFFFF;
    const uint64_t size = b.end + tail.size();
    const uint64_t streamSectors = (size + kSector - 1) / kSector;
    uint64_t tableSectors = 1;
    while (tableSectors * kPerSector < tableSectors + streamSectors + 1)
        ++tableSectors;
    if (tableSectors > 109 || size > UINT32_MAX)
        return false;
    const uint32_t table = uint32_t(tableSectors), stream = uint32_t(streamSectors);
    std::string sector;
    const auto write = [&](std::string* s) {
        s->resize((s->size() + kSector - 1) / kSector * kSector, '\0');
        const bool ok = std::fwrite(s->data(), 1, s->size(), out) == s->size();
        s->clear();
        return ok;
    };
    sector.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    sector.resize(24, '\0');
    for (const auto& [v, bytes] : {std::pair<uint32_t, int>{0x003E, 2}, {4, 2}, {0xFFFE, 2}, {12, 2}, {6, 2}, {0, 2}, {0, 4},
                                   {1, 4}, {table, 4}, {table + stream, 4}, {0, 4}, {kSector, 4}, {kEndOfChain, 4}, {0, 4},
                                   {kEndOfChain, 4}, {0, 4}})
        le(&sector, v, bytes);
    for (uint32_t i = 0; i < 109; ++i)
        le(&sector, i < table ? i : kFree, 4);
    if (!write(&sector))
        return false;
    for (uint32_t i = 0; i < table * kPerSector; ++i) {
        const uint32_t next = i < table ? kTableSector : i + 1 < table + stream ? i + 1 : i <= table + stream ? kEndOfChain : kFree;
        le(&sector, next, 4);
        if (sector.size() == kSector && !write(&sector))
            return false;
    }

    // The stream, a piece at a time from the file, the sheet's place changed on its way.
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    bool ok = false;
    Compound book;
    bool compound = false, mini = false;
    std::unique_ptr<Stream> in;
    const long fileEnd = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    if (fileEnd > 0 && book.open(f, uint64_t(fileEnd), &compound) && book.workbook(&in, &mini) && in->size() >= b.end) {
        std::string piece(kLongestBody, '\0');
        ok = true;
        for (uint64_t at = 0; ok && at < b.end; at += piece.size()) {
            piece.resize(size_t(std::min<uint64_t>(kLongestBody, b.end - at)));
            ok = in->read(at, piece.size(), reinterpret_cast<unsigned char*>(piece.data()));
            for (int i = 0; emptied && i < 4; ++i) {
                const uint64_t byte = blank->listedAt + 4 + uint64_t(i);
                if (byte >= at && byte < at + piece.size())
                    piece[size_t(byte - at)] = char(b.end >> (8 * i) & 0xFF);
            }
            ok = ok && std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
        }
    }
    std::fclose(f);
    tail.resize(size_t(streamSectors * kSector - b.end), '\0');  // then records of type and length 0: the end
    if (!ok || std::fwrite(tail.data(), 1, tail.size(), out) != tail.size())
        return false;

    const auto entry = [&](const char* name, uint8_t kind, uint32_t child, uint32_t start, uint32_t bytes) {
        const size_t at = sector.size();
        for (const char* c = name; *c; ++c)
            le(&sector, uint8_t(*c), 2);
        le(&sector, 0, 2);
        const uint32_t nameBytes = uint32_t(sector.size() - at);
        sector.resize(at + 64, '\0');
        le(&sector, nameBytes, 2);
        sector.push_back(char(kind));
        sector.push_back(1);
        le(&sector, kFree, 4);
        le(&sector, kFree, 4);
        le(&sector, child, 4);
        sector.resize(sector.size() + 36, '\0');
        le(&sector, start, 4);
        le(&sector, bytes, 4);
        le(&sector, 0, 4);
    };
    entry("Root Entry", 5, 1, kEndOfChain, 0);
    entry("Workbook", 2, kFree, table, uint32_t(size));
    return write(&sector);
}

}  // namespace xlsrecords
