/*
 * Tests the single-byte Windows-1252 codec. Each byte decodes to one UTF-16 unit, and encoding
 * goes back with '?' for characters the code page lacks. Text splits on CR LF, LF or CR, and lines
 * are written as CR LF terminated files that read back unchanged.
 */
#include "platform/codec.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(Codec, DecodesWindows1252) {
    struct Case {
        unsigned char byte;
        char16_t code;
    } cases[] = {
        {0x41, u'A'},    {0x80, 0x20AC}, {0x81, 0x0081}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x8D, 0x008D},
        {0x92, 0x2019}, {0x96, 0x2013}, {0x99, 0x2122}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE0, 0x00E0},
        {0xE8, 0x00E8}, {0xFF, 0x00FF}, {0x00, 0x0000},
    };
    // Each byte must give exactly one unit; unassigned bytes such as 0x81 and 0x8D come back as
    // the same code point, which is what lets every byte round-trip below.
    for (const Case& c : cases) {
        const QString s = codec::decode(QByteArray(1, char(c.byte)));
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s.at(0).unicode(), c.code) << int(c.byte);
    }
}

TEST(Codec, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = codec::decode(all);
    // 256 bytes give 256 characters: none is dropped or expanded, so encode can rebuild the input
    // exactly.
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(codec::encode(text), all);
}

TEST(Codec, EncodesTextAndReplacesWhatCp1252Lacks) {
    EXPECT_EQ(codec::encode(QStringLiteral("Città € 5")), QByteArray("Citt\xE0 \x80 5"));
    // Each character with no single-byte form becomes one '?', so the output keeps one byte per
    // character.
    EXPECT_EQ(codec::encode(QStringLiteral("Ω✓a")), QByteArray("??a"));
}

TEST(Codec, SplitsOnEveryKindOfLineEnd) {
    struct Case {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {" x \r\n  \r\n", {" x ", "  "}},
    };
    // A final line end adds no empty line, and CR LF counts once; "\n\r" and "\r\r\n" are two ends
    // each, so an empty line falls between.
    for (const Case& c : cases)
        EXPECT_EQ(codec::splitLines(QString::fromLatin1(c.text)), c.lines) << c.text;
}

TEST(Codec, WritesCrLfAndReadsBack) {
    TestRoot t;
    const QString path = t.real("c:\\sorvel\\out\\righe.txt");
    const QStringList lines{QStringLiteral("PREZZO € 1,50"), QString(), QStringLiteral("perché")};
    EXPECT_EQ(codec::writeLines(path, lines), QString());
    // Every line, the empty and the last included, ends in CR LF, and the euro sign is its single
    // code-page byte.
    EXPECT_EQ(t.readFile("c:\\sorvel\\out\\righe.txt"), QByteArray("PREZZO \x80 1,50\r\n\r\nperch\xE9\r\n"));
    EXPECT_EQ(codec::readLines(path), lines);
    // A missing file reads as nullopt, not as an empty list.
    EXPECT_EQ(codec::readLines(t.real("c:\\manca.txt")), std::nullopt);
}

TEST(Codec, FailedWriteKeepsTheOldFileAndNamesThePath) {
    TestRoot t;
    t.writeFile("c:\\blocco", "file, not folder");
    const QString path = t.real("c:\\blocco\\x.txt");
    const QString err = codec::writeLines(path, {QStringLiteral("a")});
    EXPECT_TRUE(err.startsWith(QStringLiteral("Impossibile scrivere il file"))) << err.toStdString();
    EXPECT_TRUE(err.contains(path));
    // A path below a plain file cannot be created; the error names it and the existing file keeps
    // its bytes.
    EXPECT_EQ(t.readFile("c:\\blocco"), QByteArray("file, not folder"));
}
