#pragma once
// The cells of an .xls that hold TRUE, FALSE or an error, read from the workbook's own records. The .xls
// library hands such a cell over as the whole number 1 or 0 (an error as 1, #NULL! as 0) and drops the
// result of a formula that gives one, so that a reader of its cells would take TRUE, or #DIV/0!, for the
// figure 1. Here the workbook stream is found in the file's compound document (or, in a file of the
// oldest kinds, is the file) and its records followed one by one, a sector at a time: nothing of the file
// is held but the sector being read and the sector tables.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace xlsrecords {

// A TRUE or FALSE cell (code 1 or 0), or an error cell (its code: 7 is #DIV/0!).
struct Logical {
    bool error = false;
    uint8_t code = 0;
};

// By sheet, in the order of the workbook's sheets; in a sheet by row << 16 | column (both from 0).
using Sheets = std::vector<std::map<uint64_t, Logical>>;

inline uint64_t key(uint32_t row, uint16_t col) { return uint64_t(row) << 16 | col; }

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

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;

// A stream of the file as the places of its pieces, read in order.
class Stream {
public:
    Stream(FILE* f, std::vector<uint64_t> pieces, uint32_t pieceSize, uint64_t size)
        : f_(f), pieces_(std::move(pieces)), pieceSize_(pieceSize), size_(size)
    {
    }
    uint64_t size() const { return size_; }
    // n bytes from the position into out; false past the stream's end or when the file cannot be read.
    bool read(uint64_t at, size_t n, unsigned char* out)
    {
        if (at > size_ || n > size_ - at)
            return false;
        while (n > 0) {
            const uint64_t piece = at / pieceSize_;
            const uint32_t within = uint32_t(at % pieceSize_);
            if (piece >= pieces_.size())
                return false;
            if (piece != loaded_) {
                buffer_.resize(pieceSize_);
                if (std::fseek(f_, long(pieces_[piece]), SEEK_SET) != 0 || std::fread(buffer_.data(), 1, pieceSize_, f_) != pieceSize_)
                    return false;
                loaded_ = piece;
            }
            const size_t take = std::min<size_t>(n, pieceSize_ - within);
            std::memcpy(out, buffer_.data() + within, take);
            out += take;
            at += take;
            n -= take;
        }
        return true;
    }

private:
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
        miniFat_ = le32(h + 0x3C);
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
    // entry of the directory of either name.
    bool workbook(std::unique_ptr<Stream>* out)
    {
        std::vector<uint32_t> dir;
        if (!chain(directory_, &dir))
            return false;
        std::vector<unsigned char> sector(sectorSize_);
        uint32_t miniStart = kEndOfChain;
        uint64_t miniSize = 0;
        for (const uint32_t s : dir) {
            if (!readSector(s, sector.data()))
                return false;
            for (uint32_t e = 0; e + 128 <= sectorSize_; e += 128) {
                const unsigned char* entry = sector.data() + e;
                const std::string name = nameOf(entry);
                const uint32_t start = le32(entry + 0x74);
                const uint32_t size = le32(entry + 0x78);
                if (name == "Root Entry") {
                    miniStart = start;
                    miniSize = size;
                } else if (name == "Workbook" || name == "Book") {
                    return streamOf(start, size, miniStart, miniSize, out);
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

    // A stream shorter than the cutoff lies in the mini stream (the root entry's), in pieces of 64 bytes
    // chained by the mini table; any other in sectors chained by the table.
    bool streamOf(uint32_t start, uint64_t size, uint32_t miniStart, uint64_t miniSize, std::unique_ptr<Stream>* out) const
    {
        std::vector<uint32_t> sectors;
        if (size >= cutoff_) {
            if (!chain(start, &sectors) || uint64_t(sectors.size()) * sectorSize_ < size)
                return false;
            std::vector<uint64_t> pieces;
            for (const uint32_t s : sectors)
                pieces.push_back(offsetOf(s));
            *out = std::make_unique<Stream>(f_, std::move(pieces), sectorSize_, size);
            return true;
        }
        std::vector<uint32_t> root, miniFatSectors;
        if (!chain(miniStart, &root) || uint64_t(root.size()) * sectorSize_ < miniSize || !chain(miniFat_, &miniFatSectors))
            return false;
        std::vector<uint32_t> miniFat;
        std::vector<unsigned char> sector(sectorSize_);
        for (const uint32_t s : miniFatSectors) {
            if (!readSector(s, sector.data()))
                return false;
            for (uint32_t i = 0; i < sectorSize_ / 4; ++i)
                miniFat.push_back(le32(sector.data() + 4 * i));
        }
        constexpr uint32_t kMini = 64;
        std::vector<uint64_t> pieces;
        for (uint32_t m = start; m != kEndOfChain; m = miniFat[m]) {
            const uint64_t at = uint64_t(m) * kMini;
            if (m >= miniFat.size() || at + kMini > miniSize || pieces.size() >= miniFat.size())
                return false;
            pieces.push_back(offsetOf(root[size_t(at / sectorSize_)]) + at % sectorSize_);
        }
        if (uint64_t(pieces.size()) * kMini < size)
            return false;
        *out = std::make_unique<Stream>(f_, std::move(pieces), kMini, size);
        return true;
    }

    FILE* f_ = nullptr;
    uint32_t sectorSize_ = 512;
    uint64_t sectors_ = 0;
    uint32_t directory_ = kEndOfChain;
    uint32_t cutoff_ = 4096;
    uint32_t miniFat_ = kEndOfChain;
    std::vector<uint32_t> fat_;
};

// The records of a workbook stream, as the .xls library reads them: a record of type 0 and length 0, or
// one longer than any record may be, ends the stream. Each sheet's records run from the BOF record the
// workbook's sheet list places it at to its EOF record.
inline bool scan(Stream& s, bool legacy, Sheets* out)
{
    constexpr uint16_t kBof8 = 0x0809, kBoundSheet = 0x0085, kEof = 0x000A, kBoolErr = 0x0205, kBoolErr2 = 0x0005,
                       kFormula = 0x0006, kFormula3 = 0x0206, kFormula4 = 0x0406;
    constexpr uint16_t kLongest = 8224;
    std::vector<uint64_t> starts;  // where each sheet's BOF record lies
    int sheet = legacy ? 0 : -1;
    if (legacy)
        out->resize(1);
    unsigned char head[4];
    unsigned char body[16];
    for (uint64_t at = 0; at + 4 <= s.size();) {
        if (!s.read(at, 4, head))
            return false;
        const uint16_t type = le16(head), length = le16(head + 2);
        if ((type == 0 && length == 0) || length > kLongest)
            break;
        const size_t wanted = std::min<size_t>(length, sizeof body);
        if (!s.read(at + 4, wanted, body))
            return false;
        const auto note = [&](uint16_t row, uint16_t col, bool error, uint8_t code) {
            if (sheet >= 0 && size_t(sheet) < out->size())
                (*out)[size_t(sheet)][key(row, col)] = Logical{error, code};
        };
        if (!legacy && type == kBoundSheet && length >= 4) {
            starts.push_back(le32(body));
            out->resize(starts.size());
        } else if (!legacy && type == kBof8) {
            sheet = -1;
            for (size_t i = 0; i < starts.size(); ++i)
                if (starts[i] == at)
                    sheet = int(i);
        } else if (!legacy && type == kEof) {
            sheet = -1;
        } else if (type == kBoolErr && length >= 8) {
            note(le16(body), le16(body + 2), body[7] != 0, body[6]);
        } else if (legacy && type == kBoolErr2 && length >= 9) {
            note(le16(body), le16(body + 2), body[8] != 0, body[7]);
        } else if ((type == kFormula || (legacy && (type == kFormula3 || type == kFormula4))) && length >= 14) {
            // The result of a formula that gives no number: its kind first (1 a truth, 2 an error), its
            // value third, and 0xFFFF where a number's last two bytes would be. The oldest kind (no cell
            // style index) has it a byte further on.
            const bool oldest = legacy && type == kFormula && length >= 15;
            const unsigned char* result = body + (oldest ? 7 : 6);
            if (result[6] == 0xFF && result[7] == 0xFF && (result[0] == 1 || result[0] == 2))
                note(le16(body), le16(body + 2), result[0] == 2, result[2]);
        }
        at += 4 + uint64_t(length);
    }
    return true;
}

}  // namespace detail

// The TRUE, FALSE and error cells of the file, by sheet. False when its sectors or records cannot be
// followed.
inline bool read(const char* path, Sheets* out)
{
    out->clear();
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    bool ok = false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long end = std::ftell(f);
        const uint64_t size = end > 0 ? uint64_t(end) : 0;
        detail::Compound book;
        bool compound = false;
        if (book.open(f, size, &compound)) {
            std::unique_ptr<detail::Stream> stream;
            ok = book.workbook(&stream) && detail::scan(*stream, false, out);
        } else if (!compound) {
            detail::Stream whole(f, {0}, uint32_t(std::min<uint64_t>(size, UINT32_MAX)), size);
            ok = size > 0 && detail::scan(whole, true, out);
        }
    }
    std::fclose(f);
    return ok;
}

}  // namespace xlsrecords
