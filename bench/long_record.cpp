// A .csv whose first record is one field of 64 MiB (or as many MiB as the first argument says), read
// through the row stream every workbook import reads a text file by: the record outgrows block after
// block, and is read a few times at most, not once a block. Two files: the field plain, and quoted with a
// line end inside it. Each is followed by a short record.
//
// The floor reads the file whole in one read, finds the fields with memchr (the quoted one to its closing
// quote), and makes each field's value: a number from its digits, a text widened from its bytes. Both
// sides fold every cell of every row into a count and a checksum, which must agree.
#include "benchutil.h"
#include "platform/workbook.h"

#include <QFile>

namespace {

qsizetype fieldBytes = qsizetype(64) << 20;

void addCell(bench::Rows& out, const QVariant& v) {
    if (v.typeId() == QMetaType::QString) {
        out.add(v.toString());
    } else {
        const double d = v.toDouble();
        out.add(&d, sizeof d);
    }
}

// Every cell of every row, as the row stream gives them.
bench::Rows programRead(const QString& path, QString* error) {
    bench::Rows out;
    const auto stream = workbook::RowStream::open(path, QStringLiteral("Foglio1"), error);
    if (!stream)
        return out;
    for (int r = 1; r <= stream->lastRow(); ++r) {
        if (!stream->seek(r))
            break;
        out.row();
        for (int c = 1; c <= stream->lastColumn(); ++c) {
            QVariant v;
            QString shown;
            bool date = false;
            if (stream->cell(c, &v, &shown, &date))
                addCell(out, v);
        }
    }
    if (!stream->finish())
        *error = stream->error();
    return out;
}

// The same cells, read raw. The files are ";"-separated lines ended by CR LF; a field may be quoted.
bench::Rows floorRead(const QString& path) {
    bench::Rows out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray data = f.readAll();
    const char* p = data.constData();
    const char* const end = p + data.size();
    while (p < end) {
        out.row();
        for (;;) {
            const char* from = p;
            const char* to = nullptr;
            if (*p == '"') {
                from = p + 1;
                to = static_cast<const char*>(std::memchr(from, '"', size_t(end - from)));
                p = to + 1;
            } else {
                const char* semi = static_cast<const char*>(std::memchr(p, ';', size_t(end - p)));
                const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p)));
                to = semi && semi < cr ? semi : cr;
                p = to;
            }
            const qsizetype n = to - from;
            qint64 whole = 0;
            if (n > 0 && n < 16 && bench::wholeField(from, int(n), &whole)) {
                const double d = double(whole);
                out.add(&d, sizeof d);
            } else if (n > 0) {
                out.add(QStringView(bench::cp1252(from, n)));
            }
            if (*p == ';') {
                ++p;
                continue;
            }
            p += 2;  // CR LF
            break;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1)
        fieldBytes = qsizetype(bench::sizeArgument(argc, argv, 64)) << 20;
    QTemporaryDir dir;
    const QByteArray plain(fieldBytes, 'x');
    const QByteArray half(fieldBytes / 2, 'x');
    const struct {
        const char* what;
        QByteArray record;
    } files[] = {
        {"plain", plain},
        {"quoted, a line end inside", "\"" + half + "\r\n" + half + "\""},
    };
    for (const auto& file : files) {
        const QString path = dir.filePath(QStringLiteral("campo.csv"));
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write("1;" + file.record + ";2\r\n3;4\r\n") < 0)
                return 1;
        }
        QString error;
        bench::Rows program, floor;
        double ms = 1e18, floorMs = 1e18;
        for (int run = 0; run < 3; ++run) {
            floorMs = std::min(floorMs, bench::timeMs([&] { floor = floorRead(path); }));
            bench::resetPeak();
            ms = std::min(ms, bench::timeMs([&] { program = programRead(path, &error); }));
        }
        const double memory = bench::peakMb();
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        if (!bench::sameRows(QString::fromLatin1(file.what), program, floor) || program.count != 2)
            return 1;
        std::printf("(%s)\n", qPrintable(program.text()));
        const QString what = QStringLiteral(".csv of one %1 MiB field, %2, through the row stream")
                                 .arg(fieldBytes >> 20)
                                 .arg(QString::fromLatin1(file.what));
        bench::beside(what, ms, floorMs);
        bench::memory(what, memory);
    }
    return 0;
}
