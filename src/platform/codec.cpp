#include "platform/codec.h"

#include "platform/safefile.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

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

}  // namespace

char16_t* decodeInto(QByteArrayView cp1252, char16_t* out) {
    // Windows-1252 is Latin-1 but for 0x80-0x9F: the bytes are widened in one pass, then those few
    // characters are put right.
    QStringDecoder latin1(QStringDecoder::Latin1);
    char16_t* const end = reinterpret_cast<char16_t*>(latin1.appendToBuffer(reinterpret_cast<QChar*>(out), cp1252));
    for (char16_t* d = out; d != end; ++d)
        if (char16_t(*d - 0x80) < 0x20)
            *d = kHigh[*d - 0x80];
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
