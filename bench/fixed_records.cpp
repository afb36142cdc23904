// Reading a 100,000-line price list through the import machinery (records of a layout, each checked, every
// field converted, the bad ones rejected) beside its floor in the same run.
//
// The floor is the plain C loop a competent programmer would write for the same file: fread in blocks of a
// megabyte, memchr for the line ends, each line cut or filled into a record on the stack, the code and the
// price checked as whole digits (a line that fails is counted as rejected), the numbers parsed from the
// bytes and the texts widened from Windows-1252 into a buffer on the stack, as far as the checksum needs
// them. Both fold the same values into a count and a checksum, and must reject the same lines.
#include "benchutil.h"
#include "import/import.h"

#include <QCoreApplication>
#include <QFile>

namespace {

QByteArray priceLine(int i) {
    QByteArray l;
    // Every 5,000th code and every 7,000th price are not numbers: both sides reject those lines.
    l += i % 5000 == 4999 ? QByteArray("00012A456") : QByteArray::number(100000 + i).rightJustified(9, '0');
    l += QByteArray("ARTICOLO DI PROVA N.") + QByteArray::number(i).leftJustified(10, ' ');
    l += "CT";
    l += QByteArray::number(1 + i % 24).rightJustified(3, ' ');
    l += i % 3 ? "22" : "04";
    l += i % 7000 == 6999 ? QByteArray("12,5000") : QByteArray::number(i * 37 % 9999999).rightJustified(7, '0');
    l += QByteArray::number(8000000000000LL + i);
    l += QByteArray("GRUPPO \xC8 ") + QByteArray::number(i % 50).leftJustified(11, ' ');
    l += QByteArray("SOTTOGRUPPO ").leftJustified(20, ' ');
    l += QByteArray("TESTO \x80").leftJustified(35, ' ');
    l += "      ";  // 142-147
    l += QByteArray::number(i % 50).rightJustified(3, '0');
    l += QByteArray::number(i % 7).rightJustified(3, '0');
    l += " ";
    l += "01/12/2026";
    l += "31/12/2026";
    l += "        ";  // 174-181
    l += QByteArray::number(1 + i % 3);
    l += QByteArray(19, ' ');
    l += i % 10 ? " " : "*";
    return l;
}

// ---- the floor -------------------------------------------------------------------------------------

// Windows-1252 bytes widened to UTF-16 into the caller's buffer, as the checksum takes a text.
void widen(const char* bytes, int n, char16_t* out) {
    static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                           0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
    }
}

// One line (without its end) as the record of 256 columns: cut, or filled with blanks, on the stack.
void floorRecord(const char* line, size_t n, bench::Rows& rows, int* rejected) {
    char record[256];
    if (n > sizeof record)
        n = sizeof record;
    std::memcpy(record, line, n);
    std::memset(record + n, ' ', sizeof record - n);
    const auto field = [&](int start) { return record + start - 1; };
    qint64 code = 0, price = 0;
    if (!bench::wholeField(field(1), 9, &code) || !bench::wholeField(field(47), 7, &price)) {
        ++*rejected;
        return;
    }
    rows.row();
    rows.add(code);
    rows.add(price);  // four implied decimals: the raw value of the money
    rows.add(bench::digitsField(field(42), 3));
    rows.add(bench::digitsField(field(45), 2));
    char16_t text[32];
    for (const auto& [start, length] : {std::pair{10, 30}, {54, 13}, {67, 20}, {154, 10}, {164, 10}, {182, 1}}) {
        widen(field(start), length, text);
        rows.add(text, qsizetype(length) * 2);
    }
}

bench::Rows floorRead(const QString& path, int* rejected) {
    bench::Rows rows;
    *rejected = 0;
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return rows;
    // Blocks of 1 MB; a line that runs past a block's end is moved to the front of the next.
    static char block[1 << 20];
    size_t kept = 0;
    for (;;) {
        const size_t got = std::fread(block + kept, 1, sizeof block - kept, f);
        const char* p = block;
        const char* const end = block + kept + got;
        for (;;) {
            const auto* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!lf && got > 0)
                break;
            const char* lineEnd = lf ? lf : end;
            if (lineEnd == p && !lf)
                break;
            const char* e = lineEnd;
            if (e > p && e[-1] == '\r')
                --e;
            floorRecord(p, size_t(e - p), rows, rejected);
            p = lineEnd + (lf ? 1 : 0);
        }
        kept = size_t(end - p);
        std::memmove(block, p, kept);
        if (got == 0)
            break;
    }
    std::fclose(f);
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int lines = bench::sizeArgument(argc, argv, 100000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lisrusel.txt"));
    {
        QByteArray data;
        data.reserve(qsizetype(lines) * 205);
        for (int i = 0; i < lines; ++i)
            data += priceLine(i) + "\r\n";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    using namespace imports;
    const Layout layout = Layout{
        {.name = "codice", .start = 1, .length = 9, .kind = Kind::Whole},
        {.name = "descrizione", .start = 10, .length = 30},
        {.name = "imballo", .start = 42, .length = 3, .kind = Kind::Number},
        {.name = "iva", .start = 45, .length = 2, .kind = Kind::Number},
        {.name = "prezzo", .start = 47, .length = 7, .kind = Kind::Decimal, .decimals = 4},
        {.name = "ean", .start = 54, .length = 13},
        {.name = "gruppo", .start = 67, .length = 20},
        {.name = "valido dal", .start = 154, .length = 10},
        {.name = "valido al", .start = 164, .length = 10},
        {.name = "settore", .start = 182, .length = 1},
    }.width(256);
    const Col code = layout.col("codice"), desc = layout.col("descrizione"), pack = layout.col("imballo"), vat = layout.col("iva"),
              price = layout.col("prezzo"), ean = layout.col("ean"), group = layout.col("gruppo"), from = layout.col("valido dal"),
              to = layout.col("valido al"), sector = layout.col("settore");

    bench::Rows program, floor;
    int programRejected = 0, floorRejected = 0;
    double best = 1e18, floorBest = 1e18;
    // The two sides take turns, so a busy moment of the machine falls on both alike; the best run counts.
    for (int run = 0; run < 7; ++run) {
        floorBest = std::min(floorBest, bench::timeMs([&] { floor = floorRead(path, &floorRejected); }));
        best = std::min(best, bench::timeMs([&] {
            ImportReport report;
            RecordReader reader(layout, &report);
            reader.open(path);
            program = {};
            Record r;
            // The texts are taken into strings kept from one record to the next, as the price-list
            // update takes them.
            QString texts[6];
            while (reader.nextValid(r)) {
                program.row();
                program.add(r.whole(code).value);
                program.add(r.decimal(price).value.raw());
                program.add(qint64(r.number(pack).value));
                program.add(conv::roundHalfEven(r.number(vat).value));
                int k = 0;
                for (const Col c : {desc, ean, group, from, to, sector}) {
                    r.textInto(c, texts[k]);
                    program.add(texts[k++]);
                }
            }
            programRejected = int(report.rejections.size());
        }));
    }

    if (!bench::sameRows(QStringLiteral("fixed records"), program, floor) || programRejected != floorRejected ||
        program.count + programRejected != lines) {
        std::fprintf(stderr, "rejected %d, the floor %d, of %d lines\n", programRejected, floorRejected, lines);
        return 1;
    }
    std::printf("%lld records of %s lines, %d rejected by both\n", static_cast<long long>(program.count), qPrintable(bench::thousands(lines)),
                programRejected);
    bench::beside(QStringLiteral("fixed records read and converted (%1 lines)").arg(bench::thousands(lines)), best, floorBest);
    return 0;
}
