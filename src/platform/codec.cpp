#include "platform/codec.h"

#include "platform/safefile.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <cstring>

namespace codec {

namespace {

// Bytes 0x80-0x9F of Windows-1252. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) decode to the control characters of the same value, as Windows does, so they survive a round trip.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

const QHash<char16_t, char>& reverseHigh() {
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int i = 0; i < 32; ++i)
            t.insert(kHigh[i], char(0x80 + i));
        return t;
    }();
    return table;
}

// Windows-1252 parts from Latin-1 only in 0x80-0x9F: true when no byte lies there (nearly every text of
// the files), so the bytes widened as Latin-1 are already right.
bool latin1Only(QByteArrayView v) {
    const char* p = v.data();
    const qsizetype n = v.size();
    if (n < 8) {
        for (qsizetype i = 0; i < n; ++i)
            if ((static_cast<unsigned char>(p[i]) & 0xE0) == 0x80)
                return false;
        return true;
    }
    // Eight bytes at a time, the last eight overlapping the ones before: masked to their top three bits, a
    // byte of 0x80-0x9F is 0x80, and the xor makes it the zero byte the subtraction finds.
    constexpr quint64 kTop = 0x8080808080808080ULL, kOnes = 0x0101010101010101ULL, kMask = 0xE0E0E0E0E0E0E0E0ULL;
    const auto c1 = [&](qsizetype at) {
        quint64 w;
        std::memcpy(&w, p + at, 8);
        const quint64 y = (w & kMask) ^ kTop;
        return ((y - kOnes) & ~y & kTop) != 0;
    };
    for (qsizetype at = 0; at + 8 <= n; at += 8)
        if (c1(at))
            return false;
    return !c1(n - 8);
}

}  // namespace

char16_t* decodeInto(QByteArrayView cp1252, char16_t* out) {
    // The bytes are widened as Latin-1 in one pass; the few characters of 0x80-0x9F, when there are any,
    // are put right after.
    thread_local QStringDecoder latin1(QStringDecoder::Latin1);
    char16_t* const end = reinterpret_cast<char16_t*>(latin1.appendToBuffer(reinterpret_cast<QChar*>(out), cp1252));
    if (!latin1Only(cp1252)) {
        for (char16_t* d = out; d != end; ++d)
            if (char16_t(*d - 0x80) < 0x20)
                *d = kHigh[*d - 0x80];
    }
    return end;
}

QString decode(QByteArrayView cp1252) {
    QString out(cp1252.size(), Qt::Uninitialized);
    decodeInto(cp1252, reinterpret_cast<char16_t*>(out.data()));
    return out;
}

QByteArray encode(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    const auto& high = reverseHigh();
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        const auto it = high.constFind(u);
        out.append(it != high.constEnd() ? it.value() : '?');
    }
    return out;
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

std::optional<QStringList> readLines(const QString& realPath) {
    QFile f(realPath);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return splitLines(decode(f.readAll()));
}

QString writeLines(const QString& realPath, const QStringList& lines) {
    QString text;
    qsizetype size = 0;
    for (const QString& l : lines)
        size += l.size() + 2;
    text.reserve(size);
    for (const QString& l : lines) {
        text += l;
        text += QLatin1String("\r\n");
    }
    return safefile::write(realPath, encode(text));
}

}  // namespace codec
