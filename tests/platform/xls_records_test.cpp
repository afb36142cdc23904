// sorvel-xls reads an .xls with the .xls library and with the workbook's own records beside it: a TRUE,
// FALSE or error cell is a truth or an error, never the number 1 or 0 the library makes of it, a text
// typed after an apostrophe is sent as such, and a workbook the two could read differently is refused
// whole. What the records hold stays within a room, measured here from outside the program.
#include "support/biffbook.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>


namespace {

namespace bb = biffbook;

QString reader() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sorvel-xls")); }

// What sorvel-xls wrote for a file: its exit code and the cells of its frames, by sheet, row and column
// (from 1), each as its kind and what it holds ("1" for TRUE, an error's text, a number as C prints it;
// a number shown as a date, then its format's number and code: "0.5 20 " or "12 164 [h]:mm"); the
// folder it named where it could not keep a copy there.
struct Reading {
    int exit = -1;
    QByteArray noCopyFolder;
    QList<QByteArray> sheets;
    std::map<std::tuple<int, int, int>, std::pair<char, QByteArray>> cells;
    bool ended = false;
    std::pair<char, QByteArray> at(int sheet, int row, int col) const
    {
        const auto found = cells.find({sheet, row, col});
        return found == cells.end() ? std::pair<char, QByteArray>{0, {}} : found->second;
    }
};

// tempFolder: where the reader is told to keep a file of its own (TMPDIR), when it is to be told.
Reading readWith(const QString& file, const QStringList& more = {}, const QString& tempFolder = {})
{
    QProcess p;
    if (!tempFolder.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tempFolder);
        p.setProcessEnvironment(env);
    }
    p.start(reader(), QStringList{file} + more);
    Reading r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "sorvel-xls did not end on " << file.toStdString();
        return r;
    }
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    const QByteArray s = p.readAllStandardOutput();
    qsizetype i = 8;
    if (!s.startsWith("SVXLS004"))
        return r;
    const auto take = [&](qsizetype n) {
        const QByteArray b = s.mid(i, n);
        i += n;
        return b;
    };
    const auto u32 = [&] {
        quint32 v = 0;
        std::memcpy(&v, take(4).constData(), 4);
        return v;
    };
    const auto text = [&] { return take(u32()); };
    const auto u16 = [&] {
        quint16 v = 0;
        std::memcpy(&v, take(2).constData(), 2);
        return v;
    };
    QList<QByteArray> formats;
    while (i < s.size()) {
        const char frame = s.at(i++);
        if (frame == 'F') {
            const quint16 id = u16();
            formats << QByteArray::number(id) + ' ' + text();
            continue;
        }
        if (frame == 'T') {
            r.noCopyFolder = text();
            break;
        }
        if (frame == 'E') {
            r.ended = i == s.size();
            break;
        }
        if (frame == 'S') {
            r.sheets << text();
            take(8);
            continue;
        }
        const quint32 row = u32();
        const quint16 col = u16();
        const char kind = s.at(i++);
        QByteArray value;
        if (kind == 'n') {
            double d = 0;
            std::memcpy(&d, take(8).constData(), 8);
            value = QByteArray::number(d, 'g', 17);
        } else if (kind == 'N') {
            double d = 0;
            std::memcpy(&d, take(8).constData(), 8);
            value = QByteArray::number(d, 'g', 17) + ' ' + formats.value(u16(), "?");
        } else if (kind == 'b') {
            value = QByteArray::number(int(s.at(i++)));
        } else {
            value = text();
        }
        r.cells[{int(r.sheets.size()), int(row) + 1, int(col) + 1}] = {kind, value};
    }
    return r;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
}

QByteArray fixture(const QString& name)
{
    QFile f(fixturePath(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

QByteArray patched(QByteArray data, qsizetype at, const QByteArray& bytes)
{
    data.replace(at, bytes.size(), bytes);
    return data;
}

// The quantities of the order sheet of make-logiche.py, G2 to G7: truths and errors, as cells and as
// formulas' results.
const std::pair<char, QByteArray> kLogiche[] = {{'b', "1"}, {'b', "0"}, {'e', "#DIV/0!"}, {'e', "#N/A"}, {'b', "1"}, {'e', "#DIV/0!"}};

// A one-sheet workbook of these cells.
QByteArray book(const QByteArray& cells, uint32_t rows = 8, uint16_t cols = 8, const QList<QByteArray>& texts = {})
{
    return bb::compound(bb::workbookStream({bb::Sheet{"foglio1", cells, rows, cols}}, texts));
}

// An Excel 3 workbook of one sheet: its records, no compound document.
QByteArray excel3(const QByteArray& cells)
{
    const QByteArray size = bb::le<uint16_t>(0) + bb::le<uint16_t>(4) + bb::le<uint16_t>(0) + bb::le<uint16_t>(8) + bb::le<uint16_t>(0);
    return bb::rec(0x0209, bb::le<uint16_t>(0x0300) + bb::le<uint16_t>(0x0010) + bb::le<uint16_t>(0)) + bb::rec(0x0200, size) + cells + bb::eof();
}

// sorvel-xls's peak memory (KiB) and exit code for each set of arguments, its output thrown away, as the
// kernel counts it for the child of a small process of its own (a child counts from the memory its
// parent had when it was made).
std::vector<std::pair<long, int>> peaksOf(const QList<QStringList>& runs)
{
    static const char* kMeasure = "import os, sys\n"
                                  "for run in sys.argv[1:]:\n"
                                  "    args = run.split('\\n')\n"
                                  "    pid = os.fork()\n"
                                  "    if pid == 0:\n"
                                  "        os.dup2(os.open('/dev/null', os.O_WRONLY), 1)\n"
                                  "        try:\n"
                                  "            os.execv(args[0], args)\n"
                                  "        finally:\n"
                                  "            os._exit(127)\n"
                                  "    _, status, usage = os.wait4(pid, 0)\n"
                                  "    print(usage.ru_maxrss, os.waitstatus_to_exitcode(status))\n";
    QStringList arguments{QStringLiteral("-I"), QStringLiteral("-S"), QStringLiteral("-c"), QString::fromLatin1(kMeasure)};
    for (const QStringList& run : runs)
        arguments << (QStringList{reader()} + run).join(QLatin1Char('\n'));
    QProcess p;
    p.start(QStringLiteral("python3"), arguments);
    std::vector<std::pair<long, int>> out;
    if (!p.waitForFinished(120000))
        return out;
    for (const QByteArray& line : p.readAllStandardOutput().trimmed().split('\n')) {
        const QList<QByteArray> figures = line.split(' ');
        if (figures.size() == 2)
            out.emplace_back(figures[0].toLong(), figures[1].toInt());
    }
    return out;
}

}  // namespace

// The library reads on where the records stopped, or the records say a cell holds what the library
// cannot have read: the file is refused. Untouched, the same files give their truths and errors.
TEST(XlsRecords, AWorkbookTheTwoReadingsCouldReadDifferentlyIsRefused)
{
    QTemporaryDir dir;
    const QByteArray logiche = fixture(QStringLiteral("logiche.xls"));
    const QByteArray mini = fixture(QStringLiteral("logiche-mini.xls"));
    const QByteArray sheetOfTruths = bb::truth(1, 6, true) + bb::number(2, 6, 3);
    const auto sheets = [&](const QByteArray& extra, const QList<bb::Sheet>& list) {
        return bb::compound(bb::workbookStream(list, {}, extra));
    };
    // A sheet record of 3 bytes before the others, which the library reads with what the record before
    // it left: a sheet more at the first one's place, the list one longer than the records'.
    const QList<bb::Sheet> three{{"a", sheetOfTruths, 4, 8}, {"b", bb::truth(1, 6, true), 4, 8}, {"c", bb::number(2, 6, 3), 4, 8}};
    const QByteArray shortSheet = [&] {
        const QByteArray placeholder = bb::workbookStream(three, {}, bb::rec(0x0085, QByteArray(3, '\0')));
        const uint32_t first = uint32_t(placeholder.indexOf(bb::bof(0x0010)));
        return sheets(bb::rec(0x0085, bb::le(first).left(3)), three);
    }();
    // The sheet's end record made a record of nothing, which ends the stream.
    QByteArray unended = book(sheetOfTruths);
    unended.replace(unended.indexOf(bb::number(2, 6, 3)) + bb::number(2, 6, 3).size(), 4, QByteArray(4, '\0'));
    const QByteArray twoAtOnePlace = [&] {
        QByteArray s = bb::workbookStream({{"a", sheetOfTruths, 4, 8}, {"b", sheetOfTruths, 4, 8}});
        const qsizetype firstSheet = s.indexOf(QByteArray::fromHex("85000900")) + 4;
        const qsizetype secondSheet = s.indexOf(QByteArray::fromHex("85000900"), firstSheet) + 4;
        s.replace(secondSheet, 4, s.mid(firstSheet, 4));
        return bb::compound(s);
    }();
    const QByteArray nowhere = [&] {
        QByteArray s = bb::workbookStream({{"a", sheetOfTruths, 4, 8}});
        s.replace(s.indexOf(QByteArray::fromHex("85000900")) + 4, 4, bb::le<uint32_t>(3));
        return bb::compound(s);
    }();
    // The 7-byte record followed by the rest of the stream a byte earlier, the stream's padding a byte longer.
    QByteArray inStep = patched(logiche, 1718, QByteArray::fromHex("07"));
    inStep.remove(1727, 1);
    inStep.insert(1024 + 4096 - 1, '\0');
    struct Case {
        const char* what;
        QByteArray file;
        bool refused;
    };
    const Case cases[] = {
        {"logiche.xls as it is", logiche, false},
        {"logiche-mini.xls as it is", mini, false},
        {"a sheet's start where no sheet starts, inside a sheet", patched(logiche, 1662, QByteArray::fromHex("0908")), true},
        {"a record of type 0 and length 0 where the library reads on", patched(mini, 1608, QByteArray(4, '\0')), true},
        {"a TRUE cell of 7 bytes, the rest of the sheet out of step", patched(logiche, 1718, QByteArray::fromHex("07")), true},
        {"a TRUE cell of 7 bytes, the sheet in step", inStep, true},
        {"a sheet record too short, read by the library with the bytes before it", shortSheet, true},
        {"two sheets placed at one substream", twoAtOnePlace, true},
        {"a sheet placed where no substream starts", nowhere, true},
        {"a sheet that never ends", unended, true},
        {"a sheet's size given again after its cells", book(sheetOfTruths + bb::dimension(4, 8)), true},
        {"an encrypted workbook", sheets(bb::rec(0x002F, QByteArray(6, '\0')), {{"a", sheetOfTruths, 4, 8}}), true},
        {"a number cell too short for its number", book(bb::truth(1, 6, true) + bb::rec(0x0203, bb::at(2, 6, 15))), true},
        {"a truth in the workbook's own substream", sheets(bb::truth(0, 0, true), {{"a", sheetOfTruths, 4, 8}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reading r = readWith(writeFile(dir, QStringLiteral("caso-%1.xls").arg(&c - cases), c.file));
        if (c.refused) {
            EXPECT_EQ(r.exit, 1);
            continue;
        }
        ASSERT_EQ(r.exit, 0);
        EXPECT_TRUE(r.ended);
        for (int row = 2; row <= 7; ++row)
            EXPECT_EQ(r.at(1, row, 7), kLogiche[row - 2]) << "G" << row;
        EXPECT_EQ(r.at(1, 1, 7), (std::pair<char, QByteArray>{'n', "2"}));
        EXPECT_EQ(r.at(1, 8, 7), (std::pair<char, QByteArray>{'n', "1"}));
    }
}

// The library keeps a cell's last value; the last record of a cell is what the cell holds, its truth,
// its error, its number or its text, whatever the records before said. Written again at once, or after
// cells further on; and a whole column written over three times, each cell last as another kind.
TEST(XlsRecords, ACellWrittenTwiceIsItsLastRecord)
{
    QTemporaryDir dir;
    using Frame = std::pair<char, QByteArray>;
    struct Case {
        const char* what;
        QByteArray first, last;
        Frame expected;
    };
    const Case cases[] = {
        {"TRUE, then a number", bb::truth(1, 6, true), bb::number(1, 6, 5), {'n', "5"}},
        {"#DIV/0!, then a number", bb::error(1, 6, 0x07), bb::number(1, 6, 0), {'n', "0"}},
        {"a number, then FALSE", bb::number(1, 6, 5), bb::truth(1, 6, false), {'b', "0"}},
        {"a number, then #N/A", bb::number(1, 6, 5), bb::error(1, 6, 0x2A), {'e', "#N/A"}},
        {"TRUE, then a formula giving a number", bb::truth(1, 6, true), bb::formula(1, 6, 0, 4), {0, {}}},
        {"a number, then a formula giving a number", bb::number(1, 6, 5), bb::formula(1, 6, 0, 4), {0, {}}},
        {"a formula giving TRUE, then a number", bb::formula(1, 6, 1, 1), bb::number(1, 6, 1), {'n', "1"}},
        {"a number, then a formula giving #DIV/0!", bb::number(1, 6, 1), bb::formula(1, 6, 2, 7), {'e', "#DIV/0!"}},
        {"TRUE, then a text typed after an apostrophe", bb::truth(1, 6, true), bb::shared(1, 6, 0, bb::kQuoted), {'q', "8001234567890"}},
        {"a text typed after an apostrophe, then a plain one", bb::shared(1, 6, 0, bb::kQuoted), bb::shared(1, 6, 0), {'t', "8001234567890"}},
        {"a plain text, then one typed after an apostrophe", bb::shared(1, 6, 0), bb::shared(1, 6, 0, bb::kQuoted), {'q', "8001234567890"}},
        {"a text typed after an apostrophe, then TRUE", bb::shared(1, 6, 0, bb::kQuoted), bb::truth(1, 6, true), {'b', "1"}},
        {"a run of figures, then the cell just after it", bb::wholeNumbers(1, 4, {4, 5}), bb::number(1, 6, 6), {'n', "6"}},
        {"a date, then a number in no date's style", bb::number(1, 6, 45000, 16 + 1), bb::number(1, 6, 7), {'n', "7"}},
        {"a number, then a date", bb::number(1, 6, 7), bb::number(1, 6, 45000, 16 + 1), {'N', "45000 14 "}},
        {"a date, then TRUE", bb::number(1, 6, 45000, 16 + 1), bb::truth(1, 6, true), {'b', "1"}},
    };
    const QByteArray further = bb::number(2, 7, 9) + bb::truth(3, 0, false);
    for (const Case& c : cases) {
        for (const bool atOnce : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (atOnce ? ", at once" : ", after cells further on"));
            const QByteArray cells = atOnce ? c.first + c.last + further : c.first + further + c.last;
            const QByteArray file = bb::compound(bb::workbookStream({bb::Sheet{"foglio1", cells, 8, 8}}, {"8001234567890"}, bb::style(14)));
            const Reading r = readWith(writeFile(dir, QStringLiteral("due.xls"), file));
            ASSERT_EQ(r.exit, 0);
            EXPECT_EQ(r.at(1, 2, 7), c.expected);
            EXPECT_EQ(r.at(1, 3, 8), (Frame{'n', "9"}));
            EXPECT_EQ(r.at(1, 4, 1), (Frame{'b', "0"}));
        }
    }

    constexpr int kRows = 3000;
    QByteArray column;
    for (int r = 0; r < kRows; ++r)
        column += bb::number(uint16_t(r), 0, r);
    const auto kindOf = [](int r, int pass) { return (r + pass) % 3; };
    for (int pass = 0; pass < 3; ++pass) {
        for (int r = 0; r < kRows; ++r) {
            const uint16_t row = uint16_t(r);
            const int kind = kindOf(r, pass);
            column += kind == 0 ? bb::truth(row, 0, r % 2) : kind == 1 ? bb::error(row, 0, 0x07) : bb::number(row, 0, 10000 + r);
        }
    }
    const Reading r = readWith(writeFile(dir, QStringLiteral("colonna.xls"), book(column, kRows, 1)));
    ASSERT_EQ(r.exit, 0);
    int wrong = 0;
    for (int row = 0; row < kRows; ++row) {
        const int kind = kindOf(row, 2);
        const Frame last = kind == 0 ? Frame{'b', QByteArray::number(row % 2)} : kind == 1 ? Frame{'e', "#DIV/0!"} : Frame{'n', QByteArray::number(10000 + row)};
        wrong += r.at(1, row + 1, 1) != last;
    }
    EXPECT_EQ(wrong, 0);
}

// A number is sent as the number it holds, whatever the library makes of it: a date or a time by the
// rule an .xlsx cell's format follows, with its format, and never the time of day it shows; a number
// whose format has the letters of a date only in quoted text, or escaped, is a number. A date of the
// 1904 system is sent as the same day counted from 1900.
TEST(XlsRecords, ANumberIsSentAsTheNumberItHolds)
{
    QTemporaryDir dir;
    const QByteArray styles = bb::format(164, QStringLiteral("[h]:mm")) + bb::format(165, QStringLiteral("0\" misure\"")) +
                              bb::format(166, QStringLiteral("#,##0.00\" € al mese\"")) + bb::format(167, QStringLiteral("dd/mm/yyyy")) +
                              bb::format(168, QStringLiteral("0.00\\m\\s")) + bb::style(20) + bb::style(164) + bb::style(165) +
                              bb::style(166) + bb::style(167) + bb::style(168) + bb::style(14);
    struct Case {
        const char* what;
        uint16_t style;
        double value;
        char kind;
        QByteArray format;  // of a date: its number and code
    };
    const Case cases[] = {
        {"12 in h:mm", 17, 12, 'N', "20 "},
        {"1.5 in h:mm", 17, 1.5, 'N', "20 "},
        {"12 in [h]:mm", 18, 12, 'N', "164 [h]:mm"},
        {"12 in 0\" misure\"", 19, 12, 'n', {}},
        {"1.5 in 0\" misure\"", 19, 1.5, 'n', {}},
        {"12 in #,##0.00\" € al mese\"", 20, 12, 'n', {}},
        {"a day in dd/mm/yyyy", 21, 45000, 'N', "167 dd/mm/yyyy"},
        {"12 in 0.00\\m\\s", 22, 12, 'n', {}},
        {"a day in the built-in date format", 23, 45000.25, 'N', "14 "},
        {"12 in General", bb::kPlain, 12, 'n', {}},
    };
    for (const bool date1904 : {false, true}) {
        QByteArray cells;
        for (const Case& c : cases) {
            const uint16_t row = uint16_t(&c - cases);
            cells += bb::number(row, 0, c.value, c.style);
            // The same as a figure of 30 bits, in hundredths.
            cells += bb::rec(0x027E, bb::at(row, 1, c.style) + bb::le(uint32_t(std::lround(c.value * 100)) << 2 | 3));
        }
        const QByteArray extra = styles + (date1904 ? bb::rec(0x0022, bb::le<uint16_t>(1)) : QByteArray());
        const Reading r = readWith(writeFile(dir, QStringLiteral("date.xls"),
                                             bb::compound(bb::workbookStream({bb::Sheet{"foglio1", cells, uint32_t(std::size(cases)), 2}}, {}, extra))));
        ASSERT_EQ(r.exit, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (date1904 ? ", 1904" : ""));
            const int row = int(&c - cases) + 1;
            const double sent = c.kind == 'N' && date1904 ? c.value + 1462 : c.value;
            const std::pair<char, QByteArray> expected{c.kind, QByteArray::number(sent, 'g', 17) + (c.kind == 'N' ? ' ' + c.format : QByteArray())};
            EXPECT_EQ(r.at(1, row, 1), expected);
            EXPECT_EQ(r.at(1, row, 2), expected);
        }
    }
}

// The shared texts sent are the workbook's own, however their records cut them: a text continued in the
// next record, a rich text whose characters one record cuts and whose runs the next cuts. Where the
// library would read the texts after one otherwise, the workbook is refused.
TEST(XlsRecords, TheSharedTextsAreTheWorkbooksOwn)
{
    QTemporaryDir dir;
    const QByteArray longText(3000, 'a');
    // A text's head: its length and flags (rich: its runs follow the characters).
    const auto head = [](int chars, bool rich, int runs = 0) {
        return bb::le(uint16_t(chars)) + char(rich ? 0x08 : 0x00) + (rich ? bb::le(uint16_t(runs)) : QByteArray());
    };
    const QByteArray texts4 = bb::le<uint32_t>(4) + bb::le<uint32_t>(4);
    QByteArray wideLong;
    for (const char ch : longText)
        wideLong += ch + QByteArray(1, '\0');
    const auto wideHead = [](int chars, int runs) { return bb::le(uint16_t(chars)) + char(0x09) + bb::le(uint16_t(runs)); };
    const QByteArray first = head(3, false) + "uno";
    const QByteArray after = head(2, false) + "TE" + head(5, false) + "CAFFE";
    const auto runs = [](int n) {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += bb::le(uint16_t(i)) + bb::le<uint16_t>(0);
        return out;
    };
    struct Case {
        const char* what;
        QByteArray records;
        QList<QByteArray> texts;  // as they are to be read
    };
    const Case cases[] = {
        {"a text cut once, continued plain",
         bb::rec(0x00FC, texts4 + first + head(3000, false) + longText.left(1000)) + bb::rec(0x003C, char(0) + longText.mid(1000) + after),
         {"uno", longText, "TE", "CAFFE"}},
        {"a rich text whose characters a record cuts, its runs whole in the next",
         bb::rec(0x00FC, texts4 + first + head(3000, true, 10) + longText.left(1000)) +
             bb::rec(0x003C, char(0) + longText.mid(1000) + runs(10) + after),
         {"uno", longText, "TE", "CAFFE"}},
        {"a rich text whose characters one record cuts and whose runs the next cuts",
         bb::rec(0x00FC, texts4 + first + head(3000, true, 10) + longText.left(1000)) +
             bb::rec(0x003C, char(0) + longText.mid(1000) + runs(10).left(12)) + bb::rec(0x003C, runs(10).mid(12) + after),
         {"uno", longText, "TE", "CAFFE"}},
        {"a rich text of wide characters whose characters one record cuts and whose runs the next cuts",
         bb::rec(0x00FC, texts4 + first + wideHead(3000, 10) + wideLong.left(2000)) +
             bb::rec(0x003C, char(1) + wideLong.mid(2000) + runs(10).left(12)) + bb::rec(0x003C, runs(10).mid(12) + after),
         {"uno", longText, "TE", "CAFFE"}},
        {"a rich text whose characters one record cuts and whose runs begin the next",
         bb::rec(0x00FC, texts4 + first + head(3000, true, 10) + longText.left(1000)) +
             bb::rec(0x003C, char(0) + longText.mid(1000)) + bb::rec(0x003C, runs(10) + after),
         {"uno", longText, "TE", "CAFFE"}},
        {"a rich text whose characters one record cuts, compressed, and the next, wide, whose runs a third cuts",
         bb::rec(0x00FC, texts4 + first + head(3000, true, 10) + longText.left(1000)) +
             bb::rec(0x003C, char(1) + wideLong.mid(2000, 2000)) + bb::rec(0x003C, char(0) + longText.mid(2000) + runs(10).left(12)) +
             bb::rec(0x003C, runs(10).mid(12) + after),
         {"uno", longText, "TE", "CAFFE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray cells = bb::shared(0, 0, 0) + bb::shared(1, 0, 1) + bb::shared(2, 0, 2) + bb::shared(3, 0, 3);
        const Reading r = readWith(writeFile(dir, QStringLiteral("testi.xls"),
                                             bb::compound(bb::workbookStream({bb::Sheet{"foglio1", cells, 4, 1}}, {}, {}, {}, c.records))));
        if (r.exit == 1)
            continue;
        ASSERT_EQ(r.exit, 0);
        for (int row = 1; row <= 4; ++row)
            EXPECT_EQ(r.at(1, row, 1), (std::pair<char, QByteArray>{'t', c.texts[row - 1]})) << "A" << row;
    }
}

// A text whose cell style marks it typed after an apostrophe (the apostrophe is not in the text) is sent
// apart from every other text; a number of such a style is a number. tests/fixtures/make-apostrofo.py.
TEST(XlsRecords, ATextTypedAfterAnApostropheIsSentAsSuch)
{
    ASSERT_TRUE(fixtureExists(QStringLiteral("apostrofo.xls")));
    const Reading r = readWith(fixturePath(QStringLiteral("apostrofo.xls")));
    ASSERT_EQ(r.exit, 0);
    using Frame = std::pair<char, QByteArray>;
    const std::pair<int, Frame> columnA[] = {{1, {'q', "8001234567890"}}, {2, {'t', "8001234567891"}}, {3, {'q', "8001234567892"}},
                                             {4, {'t', "8001234567893"}}, {5, {'n', "8001234567894"}}, {6, {'t', "8001234567895"}},
                                             {7, {'q', "8001234567896"}}};
    for (const auto& [row, frame] : columnA)
        EXPECT_EQ(r.at(1, row, 1), frame) << "A" << row;
    EXPECT_EQ(r.at(1, 1, 2), (Frame{'t', "CAFFE"}));
    EXPECT_EQ(r.at(1, 2, 2), (Frame{'t', "TE"}));
}

// An Excel 2 to 4 workbook is read as the library reads it, to its end record: a record of type 0 ends
// nothing there, and the truths after it are truths.
TEST(XlsRecords, AnOlderWorkbookIsReadToItsEnd)
{
    QTemporaryDir dir;
    const QByteArray truthAt = bb::rec(0x0205, bb::at(1, 6, 0) + char(1) + char(0));
    const Reading r = readWith(writeFile(dir, QStringLiteral("excel3.xls"),
                                         excel3(bb::rec(0x0203, bb::at(0, 6, 0) + bb::le(2.0)) + bb::rec(0x0000) + truthAt +
                                                bb::rec(0x0205, bb::at(2, 6, 0) + char(0x07) + char(1)))));
    ASSERT_EQ(r.exit, 0);
    EXPECT_EQ(r.at(1, 1, 7), (std::pair<char, QByteArray>{'n', "2"}));
    EXPECT_EQ(r.at(1, 2, 7), (std::pair<char, QByteArray>{'b', "1"}));
    EXPECT_EQ(r.at(1, 3, 7), (std::pair<char, QByteArray>{'e', "#DIV/0!"}));
    // Without its end record the library does not read it either.
    EXPECT_EQ(readWith(writeFile(dir, QStringLiteral("senza-fine.xls"), excel3(truthAt).chopped(4))).exit, 1);
}

// A sheet that does not give its size is as large as the library reads it, by its cells, and as far as
// the formulas giving a truth or an error reach beyond them.
TEST(XlsRecords, ASheetThatDoesNotGiveItsSizeReachesItsLastFormula)
{
    QTemporaryDir dir;
    const QByteArray cells = bb::number(0, 0, 1001) + bb::truth(1, 6, true) + bb::number(2, 6, 5) + bb::formula(3, 7, 2, 0x2A);
    const Reading r = readWith(writeFile(dir, QStringLiteral("senza-misura.xls"), bb::compound(bb::workbookStream({bb::Sheet{"foglio1", cells, 0, 0, false}}))));
    ASSERT_EQ(r.exit, 0);
    EXPECT_EQ(r.at(1, 1, 1), (std::pair<char, QByteArray>{'n', "1001"}));
    EXPECT_EQ(r.at(1, 2, 7), (std::pair<char, QByteArray>{'b', "1"}));
    EXPECT_EQ(r.at(1, 3, 7), (std::pair<char, QByteArray>{'n', "5"}));
    EXPECT_EQ(r.at(1, 4, 8), (std::pair<char, QByteArray>{'e', "#N/A"}));
    // A sheet that gives its size holds its formulas within it.
    EXPECT_EQ(readWith(writeFile(dir, QStringLiteral("fuori.xls"), book(cells, 3, 7))).exit, 1);
}

// The library names a sheet by a 16-bit number: a workbook of as many sheets as it can name is read to
// its last sheet, and one of a sheet more is refused; both readings end.
TEST(XlsRecords, AsManySheetsAsTheLibraryCanNameAndNoMore)
{
    QTemporaryDir dir;
    QList<bb::Sheet> sheets;
    for (int i = 0; i < 65536; ++i)
        sheets.append(bb::Sheet{"s", bb::truth(0, 0, i % 2) + bb::number(0, 1, i), 1, 2});
    const Reading all = readWith(writeFile(dir, QStringLiteral("fogli.xls"), bb::compound(bb::workbookStream(sheets))));
    ASSERT_EQ(all.exit, 0);
    EXPECT_TRUE(all.ended);
    EXPECT_EQ(all.sheets.size(), 65536);
    EXPECT_EQ(all.at(65536, 1, 1), (std::pair<char, QByteArray>{'b', "1"}));
    EXPECT_EQ(all.at(65536, 1, 2), (std::pair<char, QByteArray>{'n', "65535"}));
    sheets.append(bb::Sheet{"s", {}, 0, 0});
    EXPECT_EQ(readWith(writeFile(dir, QStringLiteral("troppi.xls"), bb::compound(bb::workbookStream(sheets)))).exit, 1);
}

// What the records hold for a million TRUE and FALSE cells, measured as the reader's peak memory beside
// that of the same sheet of numbers: some bytes a cell, and a room too small for them refuses the file.
TEST(XlsRecords, TheTruthsHeldStayWithinTheirRoom)
{
    QTemporaryDir dir;
    constexpr int kRows = 62500, kCols = 16, kCells = kRows * kCols;
    QByteArray truths, numbers;
    truths.reserve(kCells * 12);
    numbers.reserve(kCells * 18);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            truths += bb::truth(uint16_t(r), uint16_t(c), (r + c) % 2);
            numbers += bb::number(uint16_t(r), uint16_t(c), (r + c) % 2);
        }
    }
    const QString truthFile = writeFile(dir, QStringLiteral("vero.xls"), book(truths, kRows, kCols));
    const QString numberFile = writeFile(dir, QStringLiteral("numeri.xls"), book(numbers, kRows, kCols));
    truths.clear();
    numbers.clear();
    const qint64 room = qint64(kCells) * 8 / 2;
    const std::vector<std::pair<long, int>> runs =
        peaksOf({{numberFile}, {truthFile}, {fixturePath(QStringLiteral("logiche.xls"))}, {truthFile, QString::number(room)},
                 {truthFile, QString::number(room * 6)}});
    ASSERT_EQ(runs.size(), 5u);
    const auto [numberPeak, numberExit] = runs[0];
    const auto [truthPeak, truthExit] = runs[1];
    ASSERT_EQ(numberExit, 0);
    ASSERT_EQ(truthExit, 0);
    // A map's node a cell held some 64 bytes; 8 a cell, and the room its vector grows into, are held now.
    EXPECT_LT((truthPeak - numberPeak) * 1024.0 / kCells, 24.0) << truthPeak << " KiB against " << numberPeak << " KiB";

    // Half the room the marks need: refused, having held no more than that room beside what a small
    // workbook takes; three times the room they need: read.
    const auto [smallPeak, smallExit] = runs[2];
    const auto [refusedPeak, refusedExit] = runs[3];
    ASSERT_EQ(smallExit, 0);
    EXPECT_EQ(refusedExit, 1);
    EXPECT_LT((refusedPeak - smallPeak) * 1024, room + (2 << 20)) << refusedPeak << " KiB against " << smallPeak << " KiB";
    EXPECT_EQ(runs[4].second, 0);
}

// The library reads a sheet whose substream comes last as holding nothing where another sheet gives no
// size: a sheet of nothing the library reads (empty, of formulas or blanks alone, a chart of its start and
// end alone) before the sheet of the rows. Every sheet comes out with its own cells, whatever the order of
// the list and of the substreams; a workbook the library cannot read whole is refused, never sent short;
// one the reader has no room for a file of its own to mend it in is refused with that folder's name.
// A workbook stream of 4096 bytes, as the office program pads a small one to, lies in sectors of its own
// even where a summary lies in the mini stream.
TEST(XlsRecords, EachSheetKeepsItsCellsAfterASheetOfNoSize)
{
    QTemporaryDir dir;
    using Frame = std::pair<char, QByteArray>;
    using Frames = std::map<std::pair<int, int>, Frame>;
    struct Kind {
        bb::Sheet sheet;
        Frames frames;  // by row and column, from 1
    };
    const QByteArray rows = bb::number(0, 0, 1001) + bb::shared(0, 1, 0) + bb::wholeNumbers(1, 0, {9, 10}) + bb::number(3, 2, 2.5);
    const Frames rowFrames{{{1, 1}, {'n', "1001"}}, {{1, 2}, {'t', "8001234567890"}}, {{2, 1}, {'n', "9"}},
                           {{2, 2}, {'n', "10"}},   {{4, 3}, {'n', "2.5"}}};
    const Kind data{{"dati", rows, 4, 3}, rowFrames};
    const Kind unsizedData{{"dati", rows, 0, 0, false}, rowFrames};
    const Kind other{{"altro", bb::number(0, 0, 7) + bb::number(1, 1, 8), 2, 2}, {{{1, 1}, {'n', "7"}}, {{2, 2}, {'n', "8"}}}};
    const Kind empty{{"vuoto", {}, 0, 0, false}, {}};
    const Kind formulas{{"formule", bb::formula(0, 0, 1, 1) + bb::formula(1, 1, 0, 4), 0, 0, false}, {{{1, 1}, {'b', "1"}}}};
    const Kind blanks{{"bianco", bb::blank(0, 0) + bb::blank(3, 2), 0, 0, false}, {}};
    const Kind chart{{"grafico", {}, 0, 0, false, 0x0020}, {}};
    struct Case {
        const char* what;
        QList<Kind> sheets;
        QList<int> order;  // where the substreams lie, as biffbook takes it
        bool refused = false;
        QByteArray summary = {};  // a stream beside the workbook's, in the mini stream
    };
    const Case cases[] = {
        {"an empty sheet of no size, then the rows", {empty, data}, {}},
        {"a sheet of formulas alone, then the rows", {formulas, data}, {}},
        {"a sheet of blanks alone, then the rows", {blanks, data}, {}},
        {"two sheets of no size, then the rows", {empty, blanks, data}, {}},
        {"a sheet of no size, then two sheets of rows", {empty, other, data}, {}},
        {"a chart of its start and end alone, then the rows", {chart, data}, {}},
        {"the rows listed first, their substream after the sheet of no size", {data, empty}, {1, 0}},
        {"the rows listed between, their substream last", {empty, data, other}, {0, 2, 1}},
        {"two sheets that give their size", {other, data}, {}},
        {"two sheets listed in another order than their substreams", {other, data}, {1, 0}},
        {"a sheet of no size, then the rows giving no size either", {empty, unsizedData}, {}},
        {"rows giving no size, then another sheet", {unsizedData, other}, {}, true},
        {"the rows, their stream of 4096 bytes beside a summary in the mini stream", {other, data}, {}, false, QByteArray(200, 'x')},
        {"the same after an empty sheet of no size", {empty, data}, {}, false, QByteArray(200, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<bb::Sheet> sheets;
        std::map<std::tuple<int, int, int>, Frame> expected;
        for (int i = 0; i < c.sheets.size(); ++i) {
            sheets << c.sheets[i].sheet;
            for (const auto& [at, frame] : c.sheets[i].frames)
                expected[{i + 1, at.first, at.second}] = frame;
        }
        const QString path = writeFile(dir, QStringLiteral("fogli-%1.xls").arg(&c - cases),
                                       bb::compound(bb::workbookStream(sheets, {"8001234567890"}, {}, c.order), c.summary));
        // The copy the reader makes lies in no folder, not even while it is read.
        const QString temp = dir.filePath(QStringLiteral("temp-%1").arg(&c - cases));
        ASSERT_TRUE(QDir().mkpath(temp));
        const Reading r = readWith(path, {}, temp);
        EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        if (c.refused) {
            EXPECT_EQ(r.exit, 1);
            continue;
        }
        EXPECT_EQ(r.exit, 0);
        EXPECT_TRUE(r.ended);
        QList<QByteArray> names;
        for (const bb::Sheet& sheet : sheets)
            names << sheet.name;
        EXPECT_EQ(r.sheets, names);
        EXPECT_EQ(r.cells, expected);
        // Where the folder cannot hold the copy, the reader names it rather than reading the workbook short.
        const Reading unmended = readWith(path, {}, dir.filePath(QStringLiteral("manca")));
        if (unmended.exit != 0) {
            EXPECT_EQ(unmended.exit, 1);
            EXPECT_EQ(unmended.noCopyFolder, dir.filePath(QStringLiteral("manca")).toUtf8());
        } else {
            EXPECT_EQ(unmended.cells, expected);
        }
    }

    // A workbook short enough to be kept in the mini stream: tests/fixtures/make-fogli.py.
    ASSERT_TRUE(fixtureExists(QStringLiteral("fogli-mini.xls")));
    const Reading mini = readWith(fixturePath(QStringLiteral("fogli-mini.xls")));
    EXPECT_EQ(mini.exit, 0);
    EXPECT_EQ(mini.sheets, (QList<QByteArray>{"vuoto", "grafico", "foglio1"}));
    const std::map<std::tuple<int, int, int>, Frame> rowsOfMini{{{3, 1, 1}, {'n', "1001"}}, {{3, 1, 2}, {'t', "CAFFE"}},
                                                                {{3, 2, 1}, {'n', "1002"}}, {{3, 2, 2}, {'t', "TE"}},
                                                                {{3, 3, 1}, {'n', "1003"}}, {{3, 3, 2}, {'n', "2.5"}}};
    EXPECT_EQ(mini.cells, rowsOfMini);
}

// Only a workbook the library cannot read whole is read from a copy: a stream of exactly 4096 bytes in a
// document that has a mini stream, or a sheet the library would empty. Any other workbook, one saved with
// a summary among them, is read where the temporary folder cannot hold a file.
TEST(XlsRecords, OnlyAWorkbookTheLibraryCannotReadWholeNeedsTheTemporaryFolder)
{
    QTemporaryDir dir;
    using Frame = std::pair<char, QByteArray>;
    QByteArray manyRows;
    for (uint16_t r = 0; r < 400; ++r)
        manyRows += bb::number(r, 0, 1000 + r);
    const bb::Sheet small{"foglio1", bb::number(0, 0, 7) + bb::number(1, 1, 8), 2, 2};
    const bb::Sheet large{"foglio1", manyRows, 400, 1};
    const bb::Sheet empty{"vuoto", {}, 0, 0, false};
    const QByteArray summary(200, 'x');
    struct Case {
        const char* what;
        QList<bb::Sheet> sheets;
        QByteArray summary;
        bool copied;
    };
    const Case cases[] = {
        {"a stream longer than 4096 bytes beside a summary", {large}, summary, false},
        {"a stream longer than 4096 bytes alone", {large}, {}, false},
        {"a stream of 4096 bytes alone", {small}, {}, false},
        {"a stream of 4096 bytes beside a summary", {small}, summary, true},
        {"an empty sheet of no size before the rows, a stream longer than 4096 bytes", {empty, large}, summary, true},
    };
    const QString unusable = dir.filePath(QStringLiteral("manca"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray stream = bb::workbookStream(c.sheets);
        ASSERT_EQ(stream.size() == 4096, c.sheets.last().rows == 2);
        const QString path = writeFile(dir, QStringLiteral("copia-%1.xls").arg(&c - cases), bb::compound(stream, c.summary));
        const Reading r = readWith(path, {}, unusable);
        if (c.copied) {
            EXPECT_EQ(r.exit, 1);
            EXPECT_EQ(r.noCopyFolder, unusable.toUtf8());
            EXPECT_EQ(readWith(path).exit, 0);
            continue;
        }
        ASSERT_EQ(r.exit, 0);
        EXPECT_TRUE(r.ended);
        const int sheet = int(c.sheets.size());
        if (c.sheets.last().rows == 2) {
            EXPECT_EQ(r.cells.size(), 2u);
            EXPECT_EQ(r.at(sheet, 1, 1), (Frame{'n', "7"}));
            EXPECT_EQ(r.at(sheet, 2, 2), (Frame{'n', "8"}));
        } else {
            EXPECT_EQ(r.cells.size(), 400u);
            EXPECT_EQ(r.at(sheet, 1, 1), (Frame{'n', "1000"}));
            EXPECT_EQ(r.at(sheet, 400, 1), (Frame{'n', "1399"}));
        }
    }
}

// A number format the workbook writes out under a built-in format's number is the written one: a date's
// number written as a figure's format shows a figure, and a figure's number written as a date's shows a
// date.
TEST(XlsRecords, AFormatWrittenOverABuiltInNumberIsTheWrittenOne)
{
    QTemporaryDir dir;
    const QByteArray styles = bb::format(14, QStringLiteral("0.00")) + bb::format(2, QStringLiteral("dd/mm/yyyy")) + bb::style(14) +
                              bb::style(2) + bb::style(22);
    const QByteArray cells = bb::number(0, 0, 45000, 17) + bb::number(1, 0, 45000, 18) + bb::number(2, 0, 45000.5, 19);
    const Reading r = readWith(writeFile(dir, QStringLiteral("formati.xls"),
                                         bb::compound(bb::workbookStream({bb::Sheet{"foglio1", cells, 3, 1}}, {}, styles))));
    ASSERT_EQ(r.exit, 0);
    using Frame = std::pair<char, QByteArray>;
    EXPECT_EQ(r.at(1, 1, 1), (Frame{'n', "45000"}));
    EXPECT_EQ(r.at(1, 2, 1), (Frame{'N', "45000 2 dd/mm/yyyy"}));
    EXPECT_EQ(r.at(1, 3, 1), (Frame{'N', "45000.5 22 "}));
}

// Dates written twice, the whole column and then again: each cell is its last record's number, a date
// where its last style shows one, whatever order the figures of one cell are put in.
TEST(XlsRecords, DatesWrittenTwiceAreTheirLastNumbers)
{
    QTemporaryDir dir;
    constexpr int kRows = 300;
    constexpr uint16_t kDate = 17;
    QByteArray cells;
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < kRows; ++r)
            cells += bb::number(uint16_t(r), 0, (pass ? 45000 : 40000) + r, pass && r % 2 ? bb::kPlain : kDate);
    }
    const Reading r = readWith(writeFile(dir, QStringLiteral("date-due-volte.xls"),
                                         bb::compound(bb::workbookStream({bb::Sheet{"foglio1", cells, kRows, 1}}, {}, bb::style(14)))));
    ASSERT_EQ(r.exit, 0);
    int wrong = 0;
    for (int row = 0; row < kRows; ++row) {
        const QByteArray number = QByteArray::number(45000 + row);
        const std::pair<char, QByteArray> last = row % 2 ? std::pair<char, QByteArray>{'n', number} : std::pair<char, QByteArray>{'N', number + " 14 "};
        wrong += r.at(1, row + 1, 1) != last;
    }
    EXPECT_EQ(wrong, 0);
}

// A record continuing a shared text says again how wide its characters are: a text begun in one byte a
// character and continued in two (a character no byte holds among them), and the other way round.
TEST(XlsRecords, ASharedTextContinuedInAnotherWidthIsItsOwn)
{
    QTemporaryDir dir;
    const auto wide = [](const QString& text) {
        QByteArray out;
        for (const QChar ch : text)
            out += bb::le<uint16_t>(ch.unicode());
        return out;
    };
    const QByteArray count = bb::le<uint32_t>(3) + bb::le<uint32_t>(3);
    const QByteArray first = bb::le<uint16_t>(3) + char(0) + "uno";
    const QByteArray last = bb::le<uint16_t>(3) + char(0) + "tre";
    const QByteArray records = bb::rec(0x00FC, count + first + bb::le<uint16_t>(11) + char(0) + "PREZZO ") +
                               bb::rec(0x003C, char(1) + wide(QStringLiteral("IN €")) + last);
    const QByteArray back = bb::rec(0x00FC, count + first + bb::le<uint16_t>(11) + char(1) + wide(QStringLiteral("€ IN "))) +
                            bb::rec(0x003C, char(0) + QByteArray("PREZZO") + last);
    const QByteArray cells = bb::shared(0, 0, 0) + bb::shared(1, 0, 1) + bb::shared(2, 0, 2);
    for (const auto& [what, sst, text] : {std::tuple{"one byte, then two", records, "PREZZO IN €"}, std::tuple{"two bytes, then one", back, "€ IN PREZZO"}}) {
        SCOPED_TRACE(what);
        const Reading r = readWith(writeFile(dir, QStringLiteral("larghezza.xls"),
                                             bb::compound(bb::workbookStream({bb::Sheet{"foglio1", cells, 3, 1}}, {}, {}, {}, sst))));
        ASSERT_EQ(r.exit, 0);
        EXPECT_EQ(r.at(1, 1, 1), (std::pair<char, QByteArray>{'t', "uno"}));
        EXPECT_EQ(r.at(1, 2, 1), (std::pair<char, QByteArray>{'t', QByteArray(text)}));
        EXPECT_EQ(r.at(1, 3, 1), (std::pair<char, QByteArray>{'t', "tre"}));
    }
}

// The shared texts end with their own records: a drawing's record and the one continuing it after them
// hold no text, even where the workbook counts more texts than it holds.
TEST(XlsRecords, TheSharedTextsEndWithTheirRecords)
{
    QTemporaryDir dir;
    const QByteArray texts = bb::le<uint16_t>(3) + char(0) + "uno" + bb::le<uint16_t>(3) + char(0) + "due";
    // A drawing's bytes continued by a record that, read as shared texts, would hold one more.
    const QByteArray drawing = bb::rec(0x00EB, QByteArray(20, '\x0F')) + bb::rec(0x003C, bb::le<uint16_t>(3) + char(0) + "tre");
    const QByteArray cells = bb::shared(0, 0, 0) + bb::shared(1, 0, 1);
    for (const uint32_t counted : {2u, 3u}) {
        SCOPED_TRACE(counted);
        const QByteArray records = bb::rec(0x00FC, bb::le(counted) + bb::le(counted) + texts) + drawing;
        const Reading r = readWith(writeFile(dir, QStringLiteral("disegno.xls"),
                                             bb::compound(bb::workbookStream({bb::Sheet{"foglio1", cells, 2, 1}}, {}, {}, {}, records))));
        ASSERT_EQ(r.exit, 0);
        EXPECT_EQ(r.at(1, 1, 1), (std::pair<char, QByteArray>{'t', "uno"}));
        EXPECT_EQ(r.at(1, 2, 1), (std::pair<char, QByteArray>{'t', "due"}));
    }
}
