// A 50,000-row order workbook (or as many rows as the first argument says) written with the workbook
// layer and read back cell by cell, each beside its floor in the same run. Then a workbook whose shared
// texts are 7,000,000 one-letter texts, as many as the unpacked limit lets 119 MB of XML hold, read the
// same way beside the same floor: what holding the texts costs, in time and in memory.
//
// The write floor builds the same package straight with libzip: its fixed parts, and the sheet's XML
// written as text, row after row (numbers as their shortest exact text, texts inline), added and closed
// once. The read floor opens the package with libzip, finds the sheet through the workbook and its
// relations, parses it with pugixml and reads every cell's value. Both workbooks are read back through the
// workbook layer and checked to hold the same cells; both reads fold every cell into a count and checksum.
// The read floor keeps shared texts as one buffer of UTF-8 and their starts, scanned from the part's XML
// as it is unpacked, a megabyte at a time.
#include "benchutil.h"
#include "platform/workbook.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <malloc.h>
#include <pugixml.hpp>
#include <zip.h>

namespace {

int rows = 50000;

QVariant cell(int r, int c) {
    switch (c) {
    case 1: return 100000 + r;
    case 2: return 8000000000000.0 + r;
    case 3: return QStringLiteral("ARTICOLO DI PROVA %1").arg(r);
    case 4: return QStringLiteral("PZ");
    case 5: return 12;
    case 6: return 1.25 + r % 100;
    case 7: return r % 7;
    default: return 22;
    }
}

// Every cell of a sheet as the layer reads it.
bench::Rows cells(workbook::Sheet* s) {
    bench::Rows out;
    for (int r = 1; r <= s->lastRow(); ++r)
        for (int c = 1; c <= s->lastColumn(); ++c) {
            const QVariant v = s->value(r, c);
            out.row();
            if (v.typeId() == QMetaType::QString) {
                out.add(v.toString());
            } else {
                const double d = v.toDouble();
                out.add(&d, sizeof d);
            }
        }
    return out;
}

// ---- the floors ------------------------------------------------------------------------------------

const char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";
const char kRootRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";
const char kWorkbook[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Foglio1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char kWorkbookRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";
const char kStyles[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
    R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
    R"(<borders count="1"><border/></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(</styleSheet>)";

// A package of these parts, added and closed once.
bool writePackage(const QString& path, std::initializer_list<std::pair<const char*, QByteArray>> parts) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const auto& [name, bytes] : parts) {
        zip_source_t* s = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!s || zip_file_add(z, name, s, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(s);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

bool floorWrite(const QString& path) {
    QByteArray sheet;
    sheet.reserve(qsizetype(rows) * 330);
    sheet += R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
             R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    char buffer[64];
    for (int r = 1; r <= rows; ++r) {
        const QByteArray row = QByteArray::number(r);
        sheet.append("<row r=\"").append(row).append("\">");
        for (int c = 1; c <= 8; ++c) {
            const char ref[2] = {char('A' + c - 1), 0};
            sheet.append("<c r=\"").append(ref).append(row);
            const QVariant v = cell(r, c);
            if (v.typeId() == QMetaType::QString) {
                sheet.append("\" t=\"inlineStr\"><is><t>").append(v.toString().toUtf8()).append("</t></is></c>");
            } else {
                // The shortest text that reads back as the same number.
                const char* end = std::to_chars(buffer, buffer + sizeof buffer, v.toDouble()).ptr;
                sheet.append("\"><v>").append(buffer, end - buffer).append("</v></c>");
            }
        }
        sheet.append("</row>");
    }
    sheet += "</sheetData></worksheet>";
    return writePackage(path, {{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRootRels},
                               {"xl/workbook.xml", kWorkbook},         {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                               {"xl/styles.xml", kStyles},             {"xl/worksheets/sheet1.xml", sheet}});
}

// ---- many shared texts -------------------------------------------------------------------------------

constexpr int kSharedTexts = 7000000;
constexpr int kEvery = 1000;  // the sheet names every thousandth text, a row each

// The order workbook's parts, with the shared texts beside the styles.
QByteArray withSharedTexts(const char* part, const char* before, const char* added) {
    return QByteArray(part).replace(before, QByteArray(added) + before);
}

// The texts "a" to "z" over and over; a sheet of a row for every thousandth, its text in A, its number in B.
bool writeSharedTexts(const QString& path) {
    QByteArray texts;
    texts.reserve(qsizetype(kSharedTexts) * 17 + 200);
    texts += R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
             R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    for (int i = 0; i < kSharedTexts; ++i)
        texts.append("<si><t>").append(char('a' + i % 26)).append("</t></si>");
    texts += "</sst>";
    QByteArray sheet = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (int r = 1; r <= kSharedTexts / kEvery; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number(qint64(r) * kEvery - 1) +
                 "</v></c><c r=\"B" + n + "\"><v>" + n + "</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    const QByteArray types = withSharedTexts(kContentTypes, "</Types>",
                                             R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/)"
                                             R"(vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)");
    const QByteArray rels = withSharedTexts(kWorkbookRels, "</Relationships>",
                                            R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/)"
                                            R"(2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)");
    return writePackage(path, {{"[Content_Types].xml", types}, {"_rels/.rels", kRootRels}, {"xl/workbook.xml", kWorkbook},
                               {"xl/_rels/workbook.xml.rels", rels}, {"xl/styles.xml", kStyles},
                               {"xl/sharedStrings.xml", texts}, {"xl/worksheets/sheet1.xml", sheet}});
}

QByteArray entry(zip_t* z, const char* name) {
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) != 0)
        return {};
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    zip_file_t* f = zip_fopen(z, name, 0);
    const zip_int64_t n = f ? zip_fread(f, out.data(), st.size) : -1;
    if (f)
        zip_fclose(f);
    return n == zip_int64_t(st.size) ? out : QByteArray();
}

// Column number of a cell reference ("C12" -> 3).
int columnOf(const char* ref) {
    int c = 0;
    for (; *ref >= 'A' && *ref <= 'Z'; ++ref)
        c = c * 26 + (*ref - 'A' + 1);
    return c;
}

// The shared texts as a hand would keep them: one buffer of UTF-8 and where each text starts (one more
// start at the end), found by scanning the part's XML as it is unpacked, a megabyte at a time, rather than
// unpacking it whole or making a tree of it. An item's text is every <t> of it (runs of rich text
// included), the five XML entities and character references decoded.
bool sharedTexts(zip_t* z, const char* name, std::string* texts, std::vector<size_t>* starts) {
    texts->clear();
    starts->clear();
    zip_file_t* f = zip_fopen(z, name, 0);
    if (!f)
        return false;
    const auto decode = [texts](const char* from, const char* to) {
        while (from < to) {
            const char* amp = static_cast<const char*>(std::memchr(from, '&', size_t(to - from)));
            if (!amp) {
                texts->append(from, to);
                return;
            }
            texts->append(from, amp);
            const char* semi = static_cast<const char*>(std::memchr(amp, ';', size_t(to - amp)));
            const std::string_view entity(amp + 1, semi ? size_t(semi - amp - 1) : 0);
            char32_t code = 0;
            if (entity == "amp") code = '&';
            else if (entity == "lt") code = '<';
            else if (entity == "gt") code = '>';
            else if (entity == "quot") code = '"';
            else if (entity == "apos") code = '\'';
            else if (entity.size() > 1 && entity[0] == '#')
                code = char32_t(entity[1] == 'x' ? std::strtoul(std::string(entity.substr(2)).c_str(), nullptr, 16)
                                                 : std::strtoul(std::string(entity.substr(1)).c_str(), nullptr, 10));
            const QByteArray utf8 = QString::fromUcs4(&code, 1).toUtf8();
            texts->append(utf8.constData(), size_t(utf8.size()));
            from = semi ? semi + 1 : to;
        }
    };
    constexpr size_t kChunk = 1 << 20;
    std::string buf;
    bool ok = true;
    for (;;) {
        const size_t kept = buf.size();
        buf.resize(kept + kChunk);
        const zip_int64_t n = zip_fread(f, buf.data() + kept, kChunk);
        if (n < 0) {
            ok = false;
            break;
        }
        buf.resize(kept + size_t(n));
        // One pass from tag to tag: an item starts at <si>, a text runs from <t> (or <t ...>) to </t>. What
        // a tag or a text cut by the chunk's end holds waits for the next chunk.
        const char* const begin = buf.data();
        const char* const end = begin + buf.size();
        const char* text = nullptr;
        const char* done = end;
        for (const char* lt = begin; (lt = static_cast<const char*>(std::memchr(lt, '<', size_t(end - lt)))) != nullptr;) {
            // Tags are short: their end is looked for a byte at a time.
            const char* gt = lt + 1;
            while (gt < end && *gt != '>')
                ++gt;
            if (gt == end) {
                done = text ? text : lt;
                break;
            }
            const char* tag = lt + 1;
            const size_t length = size_t(gt - tag);
            if (length >= 2 && tag[0] == 's' && tag[1] == 'i' && (length == 2 || tag[2] == ' ')) {
                starts->push_back(texts->size());
            } else if (tag[0] == 't' && (length == 1 || (tag[1] == ' ' && gt[-1] != '/'))) {
                text = gt + 1;
            } else if (length == 2 && tag[0] == '/' && tag[1] == 't' && text) {
                decode(text, lt);
                text = nullptr;
            }
            lt = gt + 1;
        }
        if (text && done == end)
            done = text;
        if (n == 0)
            break;
        // An open text is read again from its start with the next chunk: the tag before it is gone, so
        // it is kept with its own "<t>" put back.
        if (text && done == text)
            buf = "<t>" + std::string(done, end);
        else
            buf.assign(done, end);
    }
    zip_fclose(f);
    starts->push_back(texts->size());
    return ok;
}

bench::Rows floorRead(const QString& path) {
    bench::Rows out;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!z)
        return out;
    // The first sheet of the workbook, through its relation.
    pugi::xml_document workbook, rels, sheet;
    QByteArray workbookXml = entry(z, "xl/workbook.xml"), relsXml = entry(z, "xl/_rels/workbook.xml.rels");
    workbook.load_buffer_inplace(workbookXml.data(), size_t(workbookXml.size()));
    rels.load_buffer_inplace(relsXml.data(), size_t(relsXml.size()));
    const char* id = workbook.child("workbook").child("sheets").child("sheet").attribute("r:id").value();
    QByteArray target;
    std::string texts;
    std::vector<size_t> starts;
    for (pugi::xml_node r : rels.child("Relationships").children("Relationship")) {
        if (std::strcmp(r.attribute("Id").value(), id) == 0)
            target = QByteArray("xl/") + r.attribute("Target").value();
        if (QByteArray(r.attribute("Type").value()).endsWith("/sharedStrings")) {
            sharedTexts(z, (QByteArray("xl/") + r.attribute("Target").value()).constData(), &texts, &starts);
        }
    }
    QByteArray sheetXml = entry(z, target.constData());
    zip_close(z);
    sheet.load_buffer_inplace(sheetXml.data(), size_t(sheetXml.size()));
    int lastColumn = 0;
    for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c"))
            lastColumn = std::max(lastColumn, columnOf(c.attribute("r").value()));
    // Every cell of every row up to the last column, empty ones as the layer reads them.
    for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row")) {
        int next = 1;
        const auto empty = [&out](int n) {
            const double zero = 0;
            for (int i = 0; i < n; ++i) {
                out.row();
                out.add(&zero, sizeof zero);
            }
        };
        for (pugi::xml_node c : row.children("c")) {
            const int col = columnOf(c.attribute("r").value());
            empty(col - next);
            next = col + 1;
            out.row();
            const char* type = c.attribute("t").value();
            if (std::strcmp(type, "inlineStr") == 0) {
                out.add(QString::fromUtf8(c.child("is").child("t").child_value()));
            } else if (std::strcmp(type, "s") == 0) {
                const size_t i = size_t(std::atoi(c.child("v").child_value()));
                out.add(QString::fromUtf8(texts.data() + starts[i], qsizetype(starts[i + 1] - starts[i])));
            } else {
                const double d = std::strtod(c.child("v").child_value(), nullptr);
                out.add(&d, sizeof d);
            }
        }
        empty(lastColumn + 1 - next);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    rows = bench::sizeArgument(argc, argv, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grande.xlsx"));
    const QString floorPath = dir.filePath(QStringLiteral("floor.xlsx"));

    double write = 1e18, writeFloor = 1e18, read = 1e18, readFloor = 1e18;
    bench::Rows readBack, floorReadBack;
    QString error;
    const auto programWrite = [&] {
        auto wb = workbook::Workbook::create();
        workbook::Sheet* s = wb->sheet(QStringLiteral("Foglio1"));
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= 8; ++c)
                s->setValue(r, c, cell(r, c));
        const QString e = wb->saveAs(path);
        if (!e.isEmpty())
            error = e;
    };
    const auto programRead = [&] {
        auto back = workbook::Workbook::open(path, &error);
        if (back)
            readBack = cells(back->sheet(QStringLiteral("foglio1")));
    };
    for (int run = 0; run < 3; ++run) {
        writeFloor = std::min(writeFloor, bench::timeMs([&] {
            if (!floorWrite(floorPath))
                error = QStringLiteral("the floor could not write its workbook");
        }));
        write = std::min(write, bench::timeMs(programWrite));
        readFloor = std::min(readFloor, bench::timeMs([&] { floorReadBack = floorRead(path); }));
        read = std::min(read, bench::timeMs(programRead));
    }
    // The peak of the process while the program writes, and while it reads, once more each.
    bench::resetPeak();
    programWrite();
    const double writeMemory = bench::peakMb();
    bench::resetPeak();
    programRead();
    const double readMemory = bench::peakMb();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The two workbooks hold the same cells; the two reads read the same values.
    auto floorBook = workbook::Workbook::open(floorPath, &error);
    if (!floorBook || !bench::sameRows(QStringLiteral("workbook written"), readBack, cells(floorBook->sheet(0))) ||
        !bench::sameRows(QStringLiteral("workbook read"), readBack, floorReadBack) || readBack.count != qint64(rows) * 8)
        return 1;
    const QString written = QStringLiteral("workbook of %1 rows written").arg(bench::thousands(rows));
    const QString readWhat = QStringLiteral("workbook of %1 rows read").arg(bench::thousands(rows));
    bench::beside(written, write, writeFloor);
    bench::memory(written, writeMemory);
    bench::beside(readWhat, read, readFloor);
    bench::memory(readWhat, readMemory);

    // The shared texts: the workbook read whole and its cells read, beside the floor's reading.
    const QString sharedPath = dir.filePath(QStringLiteral("testi.xlsx"));
    if (!writeSharedTexts(sharedPath)) {
        std::fprintf(stderr, "cannot write the workbook of shared texts\n");
        return 1;
    }
    double shared = 1e18, sharedFloor = 1e18, sharedMemory = 0;
    bench::Rows sharedBack, sharedFloorBack;
    const auto sharedRead = [&] {
        auto back = workbook::Workbook::open(sharedPath, &error);
        if (back)
            sharedBack = cells(back->sheet(0));
    };
    for (int run = 0; run < 3; ++run) {
        sharedFloor = std::min(sharedFloor, bench::timeMs([&] { sharedFloorBack = floorRead(sharedPath); }));
        malloc_trim(0);
        bench::resetPeak();
        shared = std::min(shared, bench::timeMs(sharedRead));
        sharedMemory = std::max(sharedMemory, bench::peakMb());
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (!bench::sameRows(QStringLiteral("shared texts read"), sharedBack, sharedFloorBack) ||
        sharedBack.count != qint64(kSharedTexts / kEvery) * 2)
        return 1;
    const QString sharedWhat = QStringLiteral("workbook of %1 shared texts read (%2 KB)")
                                   .arg(bench::thousands(kSharedTexts))
                                   .arg(QFileInfo(sharedPath).size() >> 10);
    bench::beside(sharedWhat, shared, sharedFloor);
    bench::memory(sharedWhat, sharedMemory);
    return 0;
}
