// Reading a 100,000-line price list through the import machinery (records, checks and every field
// converted) against a plain read of the same file as text lines, in the same run.
#include "benchutil.h"
#include "import/import.h"
#include "platform/codec.h"

#include <QCoreApplication>
#include <QFile>

namespace {

constexpr int kLines = 100000;

QByteArray priceLine(int i) {
    QByteArray l;
    l += QByteArray::number(100000 + i).rightJustified(9, '0');
    l += QByteArray("ARTICOLO DI PROVA N.") + QByteArray::number(i).leftJustified(10, ' ');
    l += "CT";
    l += QByteArray::number(1 + i % 24).rightJustified(3, ' ');
    l += i % 3 ? "22" : "04";
    l += QByteArray::number(i * 37 % 9999999).rightJustified(7, '0');
    l += QByteArray::number(8000000000000LL + i);
    l += QByteArray("GRUPPO \xC8 ") + QByteArray::number(i % 50).leftJustified(11, ' ');
    l += QByteArray("SOTTOGRUPPO ").leftJustified(20, ' ');
    l += QByteArray("TESTO").leftJustified(35, ' ');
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lisrusel.txt"));
    {
        QByteArray data;
        data.reserve(kLines * 205);
        for (int i = 0; i < kLines; ++i)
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

    qint64 plainChars = 0;
    const double plain = bench::bestOf(5, [&] {
        const auto lines = codec::readLines(path);
        plainChars = 0;
        for (const QString& l : *lines)
            plainChars += l.size();
    });

    qint64 sum = 0;
    int records = 0;
    const double machinery = bench::bestOf(5, [&] {
        ImportReport report;
        RecordReader reader(layout, &report);
        reader.open(path);
        const Col code = layout.col("codice"), desc = layout.col("descrizione"), pack = layout.col("imballo"),
                  vat = layout.col("iva"), price = layout.col("prezzo"), ean = layout.col("ean"),
                  group = layout.col("gruppo"), from = layout.col("valido dal"), to = layout.col("valido al"),
                  sector = layout.col("settore");
        sum = 0;
        records = 0;
        Record r;
        while (reader.nextValid(r)) {
            sum += r.whole(code).value + r.decimal(price).value.raw() + qint64(r.number(pack).value) +
                   conv::roundHalfEven(r.number(vat).value);
            sum += r.text(desc).size() + r.text(ean).size() + r.text(group).size() + r.text(from).size() +
                   r.text(to).size() + r.text(sector).size();
            ++records;
        }
    });

    if (records != kLines || plainChars == 0) {
        std::fprintf(stderr, "read %d records of %d\n", records, kLines);
        return 1;
    }
    bench::figure(QStringLiteral("plain read of %1 lines").arg(kLines), plain);
    bench::figure("fixed records read and converted", machinery);
    bench::ratio("fixed records read and converted", machinery, plain);
    std::fflush(stdout);
    std::fprintf(stderr, "(checksum %lld)\n", static_cast<long long>(sum));
    return 0;
}
