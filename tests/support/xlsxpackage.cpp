/*
 * Writes a small .xlsx zip for tests. Each package part is built in memory as an entry name and
 * its XML bytes, and the parts are added in order to a new archive through libzip. Entries are
 * deflated unless stored is set. The workbook always lists sheet 1 under the given name. A
 * non-empty other also lists a second sheet "Altro" under relationship rId4, but its part is
 * written only when other differs from kMissing, so a test can get a workbook naming a sheet that
 * has no entry. Failures end the helper through gtest assertions.
 */
#include "support/xlsxpackage.h"

#include <QFile>
#include <gtest/gtest.h>
#include <zip.h>

#include <utility>
#include <vector>

namespace xlsxpackage {

// Compared by content with other; any other non-empty value is written as the second sheet's XML.
const QByteArray kMissing = "mancante";

void writeXlsx(const QString& path, const QByteArray& sheet, const QByteArray& shared, bool stored, const QByteArray& other,
               int opensOn, const QByteArray& styles, const QString& name) {
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // opensOn becomes activeTab, counted from 0: opensOn 1 gives activeTab="1", the second sheet.
    const QByteArray views = "<bookViews><workbookView activeTab=\"" + QByteArray::number(opensOn) + "\"/></bookViews>";
    // An empty other leaves both the second sheet entry and its relationship out of the workbook.
    const QByteArray otherSheet = other.isEmpty() ? QByteArray() : "<sheet name=\"Altro\" sheetId=\"2\" r:id=\"rId4\"/>";
    const QByteArray otherRel = other.isEmpty() ? QByteArray() : "<Relationship Id=\"rId4\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet2.xml\"/>";
    // rel.chopped(1) drops rel's trailing slash, so xmlns:r is the relationships namespace itself;
    // the sheet name is HTML-escaped so quotes or ampersands in it keep the XML well formed.
    std::vector<std::pair<const char*, QByteArray>> parts = {
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types " + ns + "package/2006/content-types\">"
                                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                                "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships " + ns + "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
                            rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook " + ns + "spreadsheetml/2006/main\" xmlns:r=\"" + rel.chopped(1) +
                                "\">" + views + "<sheets><sheet name=\"" + name.toHtmlEscaped().toUtf8() + "\" sheetId=\"1\" r:id=\"rId1\"/>" + otherSheet + "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<?xml version=\"1.0\"?><Relationships " + ns + "package/2006/relationships\">"
                                       "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                       "<Relationship Id=\"rId2\" Type=\"" + rel + "sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                       "<Relationship Id=\"rId3\" Type=\"" + rel + "styles\" Target=\"styles.xml\"/>" + otherRel + "</Relationships>"},
        {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst " + ns + "spreadsheetml/2006/main\">" + shared + "</sst>"},
        {"xl/styles.xml", "<?xml version=\"1.0\"?><styleSheet " + ns + "spreadsheetml/2006/main\">" + styles + "</styleSheet>"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    // kMissing stops here: the sheet stays listed and related, but no sheet2.xml entry is added.
    if (!other.isEmpty() && other != kMissing)
        parts.emplace_back("xl/worksheets/sheet2.xml", other);
    int err = 0;
    // ZIP_TRUNCATE replaces whatever archive already sits at path, so each call starts from an
    // empty package.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // A failed gtest ASSERT in a void helper returns from this function only; the calling test
    // carries on unless it checks for the failure.
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : parts) {
        // With freep 0 libzip neither copies nor frees the buffer and reads it when the archive is
        // closed, so each part's bytes must outlive zip_close, which holds because parts lives
        // until the end of the function.
        zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = zip_file_add(z, name, s, 0);
        ASSERT_GE(index, 0);
        // Compression is set per entry, so stored applies to every part, the worksheets included.
        if (stored) {
            ASSERT_EQ(zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        }
    }
    // The archive is only written to disk here; an error at close leaves no package.
    ASSERT_EQ(zip_close(z), 0);
}

}  // namespace xlsxpackage
