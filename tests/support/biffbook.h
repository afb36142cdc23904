#pragma once
// Excel 97 (BIFF8) workbooks put together record by record, for tests that need an .xls no fixture holds
// (many sheets, many cells, a cell written twice, a damaged record): the records of make-xls.py, in a
// compound document of 4096-byte sectors, so that a file of some hundred megabytes needs no more than
// the header's table of table sectors.
#include <QByteArray>
#include <QList>
#include <QtEndian>
#include <cstdint>

namespace biffbook {

template <class T>
QByteArray le(T v)
{
    QByteArray out(int(sizeof v), '\0');
    qToLittleEndian(v, out.data());
    return out;
}

inline QByteArray rec(uint16_t type, const QByteArray& body = {}) { return le(type) + le(uint16_t(body.size())) + body; }

inline QByteArray bof(uint16_t kind) { return rec(0x0809, le<uint16_t>(0x0600) + le(kind) + le<uint16_t>(0x0DBB) + le<uint16_t>(0x07CC) + le<uint32_t>(0) + le<uint32_t>(6)); }
inline QByteArray eof() { return rec(0x000A); }
inline QByteArray dimension(uint32_t rows, uint16_t cols) { return rec(0x0200, le<uint32_t>(0) + le(rows) + le<uint16_t>(0) + le(cols) + le<uint16_t>(0)); }

// Cells, rows and columns from 0; 15 is the plain cell style, 16 one marked as typed after an apostrophe.
constexpr uint16_t kPlain = 15, kQuoted = 16;
inline QByteArray at(uint16_t r, uint16_t c, uint16_t xf) { return le(r) + le(c) + le(xf); }
inline QByteArray number(uint16_t r, uint16_t c, double v, uint16_t xf = kPlain) { return rec(0x0203, at(r, c, xf) + le(v)); }
inline QByteArray truth(uint16_t r, uint16_t c, bool v) { return rec(0x0205, at(r, c, kPlain) + char(v ? 1 : 0) + char(0)); }
inline QByteArray error(uint16_t r, uint16_t c, uint8_t code) { return rec(0x0205, at(r, c, kPlain) + char(code) + char(1)); }
inline QByteArray shared(uint16_t r, uint16_t c, uint32_t index, uint16_t xf = kPlain) { return rec(0x00FD, at(r, c, xf) + le(index)); }
inline QByteArray blank(uint16_t r, uint16_t c) { return rec(0x0201, at(r, c, kPlain)); }
// Whole numbers from a column on, one record for the row's run of them, as Excel writes a run of figures.
inline QByteArray wholeNumbers(uint16_t r, uint16_t c, const QList<int32_t>& values)
{
    QByteArray body = le(r) + le(c);
    for (const int32_t v : values)
        body += le(kPlain) + le(uint32_t(v) << 2 | 2);
    return rec(0x00BD, body + le(uint16_t(c + values.size() - 1)));
}
// A formula's record with its last result: kind 1 a truth, 2 an error (value its code); a number else.
inline QByteArray formula(uint16_t r, uint16_t c, int kind, double value)
{
    QByteArray result = kind ? QByteArray::fromHex("0000000000000000") : le(value);
    if (kind) {
        result[0] = char(kind);
        result[2] = char(uint8_t(value));
        result[6] = result[7] = char(0xFF);
    }
    const QByteArray tokens = QByteArray::fromHex("1d01");
    return rec(0x0006, at(r, c, kPlain) + result + le<uint16_t>(0) + le<uint32_t>(0) + le(uint16_t(tokens.size())) + tokens);
}

// A number format the workbook writes out, and a cell style of a format: the styles put among the
// extra records of workbookStream are the cell styles 17, 18 and on.
inline QByteArray format(uint16_t id, const QString& code)
{
    QByteArray chars;
    for (const QChar ch : code)
        chars += le<uint16_t>(ch.unicode());
    return rec(0x041E, le(id) + le(uint16_t(code.size())) + char(1) + chars);
}
inline QByteArray style(uint16_t format)
{
    return rec(0x00E0, le<uint16_t>(0) + le(format) + le<uint16_t>(0x0001) + QByteArray::fromHex("20000000") + QByteArray(8, '\0') + QByteArray::fromHex("c020"));
}

struct Sheet {
    QByteArray name;
    QByteArray cells;  // the records between its size and its end
    uint32_t rows = 0;
    uint16_t cols = 0;
    bool sized = true;  // a size record before the cells
    uint16_t kind = 0x0010;  // of its substream: a worksheet; 0x0020 a chart
};

// The workbook stream: its own substream (fonts, styles, the sheet list, the shared texts; extra records
// before the sheet list), then each sheet's, padded to 4096 bytes as a stream of its own sectors is. The
// sheets' substreams lie in the order given (their places in the list; the list's own order when none).
// sharedTexts: the records of the shared texts as they are to lie, in place of those of texts.
inline QByteArray workbookStream(const QList<Sheet>& sheets, const QList<QByteArray>& texts = {}, const QByteArray& extra = {},
                                 QList<int> order = {}, const QByteArray& sharedTexts = {})
{
    if (order.isEmpty()) {
        for (int i = 0; i < sheets.size(); ++i)
            order << i;
    }
    QByteArray sst = le(uint32_t(texts.size())) + le(uint32_t(texts.size()));
    for (const QByteArray& t : texts)
        sst += le(uint16_t(t.size())) + char(0) + t;
    const auto globals = [&](const QList<uint32_t>& offsets) {
        QByteArray g = bof(0x0005) + rec(0x0042, le<uint16_t>(1252)) + rec(0x0022, le<uint16_t>(0));
        const QByteArray font = le<uint16_t>(200) + le<uint16_t>(0) + le<uint16_t>(0x7FFF) + le<uint16_t>(400) + QByteArray(6, '\0') + char(5) + char(0) + "Arial";
        for (int i = 0; i < 5; ++i)
            g += rec(0x0031, font);
        const auto xf = [](uint16_t flags) { return rec(0x00E0, le<uint16_t>(0) + le<uint16_t>(0) + le(flags) + QByteArray::fromHex("20000000") + QByteArray(8, '\0') + QByteArray::fromHex("c020")); };
        for (int i = 0; i < 15; ++i)
            g += xf(0xFFF5);
        g += xf(0x0001) + xf(0x0009);
        g += extra;
        for (int i = 0; i < sheets.size(); ++i)
            g += rec(0x0085, le(offsets.value(i)) + char(0) + char(0) + char(sheets[i].name.size()) + char(0) + sheets[i].name);
        return g + (sharedTexts.isEmpty() ? rec(0x00FC, sst) : sharedTexts) + eof();
    };
    QList<uint32_t> offsets(sheets.size(), 0);
    uint32_t pos = uint32_t(globals(offsets).size());
    QByteArray body;
    for (const int i : order) {
        const Sheet& s = sheets[i];
        offsets[i] = pos;
        const QByteArray one = bof(s.kind) + (s.sized ? dimension(s.rows, s.cols) : QByteArray()) + s.cells + eof();
        body += one;
        pos += uint32_t(one.size());
    }
    QByteArray data = globals(offsets) + body;
    if (data.size() < 4096)
        data += QByteArray(4096 - data.size(), '\0');
    return data;
}

// A compound document of 4096-byte sectors holding the stream as "Workbook": the table's sectors first,
// then the stream's, then the directory. summary, where given: a stream beside it, shorter than 4096
// bytes, which lies in the mini stream as a document's summary does (its mini table and the mini stream
// after the directory).
inline QByteArray compound(QByteArray stream, const QByteArray& summary = {})
{
    constexpr uint32_t kSector = 4096, kPer = kSector / 4, kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kTable = 0xFFFFFFFD;
    const uint32_t size = uint32_t(stream.size());
    const uint32_t n = (size + kSector - 1) / kSector;
    stream += QByteArray(int(n * kSector - size), '\0');
    uint32_t fat = 1;
    while (fat * kPer < fat + n + 1 + (summary.isEmpty() ? 0 : 2))
        ++fat;
    const uint32_t minis = uint32_t(summary.size() + 63) / 64;
    QByteArray table;
    for (uint32_t i = 0; i < fat; ++i)
        table += le(kTable);
    for (uint32_t i = 0; i < n; ++i)
        table += le(i + 1 < n ? fat + i + 1 : kEnd);
    table += le(kEnd);
    if (!summary.isEmpty())
        table += le(kEnd) + le(kEnd);  // the mini table's sector, the mini stream's
    while (uint32_t(table.size()) < fat * kSector)
        table += le(kFree);
    const auto entry = [](const QString& name, uint8_t type, uint32_t child, uint32_t start, uint32_t bytes, uint32_t right = 0xFFFFFFFF) {
        QByteArray raw;
        for (const QChar ch : name)
            raw += le<uint16_t>(ch.unicode());
        if (!name.isEmpty())
            raw += le<uint16_t>(0);
        const uint16_t rawSize = uint16_t(raw.size());
        raw += QByteArray(64 - raw.size(), '\0');
        return raw + le(rawSize) + char(type) + char(name.isEmpty() ? 0 : 1) + le(kFree) + le(right) + le(child) + QByteArray(36, '\0') + le(start) + le(bytes) + le<uint32_t>(0);
    };
    const uint32_t miniTable = fat + n + 1, miniStream = fat + n + 2;
    QByteArray directory;
    QByteArray minis64;
    if (summary.isEmpty()) {
        directory = entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0) + entry(QStringLiteral("Workbook"), 2, kFree, fat, size);
    } else {
        directory = entry(QStringLiteral("Root Entry"), 5, 1, miniStream, minis * 64) + entry(QStringLiteral("Workbook"), 2, kFree, fat, size, 2) +
                    entry(QChar(5) + QStringLiteral("SummaryInformation"), 2, kFree, 0, uint32_t(summary.size()));
        for (uint32_t i = 0; i < minis; ++i)
            minis64 += le(i + 1 < minis ? i + 1 : kEnd);
        while (minis64.size() < int(kSector))
            minis64 += le(kFree);
        minis64 += summary + QByteArray(int(kSector) - summary.size(), '\0');
    }
    directory += QByteArray(int(kSector) - directory.size(), '\0');
    QByteArray header = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(16, '\0') + le<uint16_t>(0x003E) + le<uint16_t>(4) + le<uint16_t>(0xFFFE) +
                        le<uint16_t>(12) + le<uint16_t>(6) + QByteArray(6, '\0') + le<uint32_t>(1) + le(fat) + le(fat + n) + le<uint32_t>(0) +
                        le<uint32_t>(4096) + (summary.isEmpty() ? le(kEnd) + le<uint32_t>(0) : le(miniTable) + le<uint32_t>(1)) + le(kEnd) +
                        le<uint32_t>(0);
    for (uint32_t i = 0; i < 109; ++i)
        header += le(i < fat ? i : kFree);
    header += QByteArray(int(kSector) - header.size(), '\0');
    return header + table + stream + directory + minis64;
}

}  // namespace biffbook
