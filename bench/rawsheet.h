#pragma once
// A workbook's sheet as a floor reads it: the package opened with libzip, the sheet found by its name
// (letter case ignored) through the workbook part and its relationships, the sheet's XML and the shared
// strings parsed once with pugixml. The floors of the workbook imports walk its rows and take the cells
// they need.
#include <pugixml.hpp>
#include <zip.h>

#include <QFile>
#include <QString>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace bench {

class RawSheet {
public:
    // False when the file is no package or holds no such sheet.
    bool open(const QString& path, const char* sheetName) {
        int error = 0;
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!z)
            return false;
        pugi::xml_document workbook, rels;
        std::string workbookXml = part(z, "xl/workbook.xml"), relsXml = part(z, "xl/_rels/workbook.xml.rels");
        workbook.load_buffer_inplace(workbookXml.data(), workbookXml.size());
        rels.load_buffer_inplace(relsXml.data(), relsXml.size());
        std::string id, target;
        for (pugi::xml_node s : workbook.child("workbook").child("sheets").children("sheet"))
            if (strcasecmp(s.attribute("name").value(), sheetName) == 0)
                id = s.attribute("r:id").value();
        for (pugi::xml_node r : rels.child("Relationships").children("Relationship")) {
            const char* to = r.attribute("Target").value();
            if (id == r.attribute("Id").value())
                target = std::string("xl/") + to;
            const char* type = r.attribute("Type").value();
            const size_t n = std::strlen(type);
            if (n >= 14 && std::strcmp(type + n - 14, "/sharedStrings") == 0) {
                stringsXml_ = part(z, (std::string("xl/") + to).c_str());
                strings_.load_buffer_inplace(stringsXml_.data(), stringsXml_.size());
                for (pugi::xml_node si : strings_.child("sst").children("si"))
                    shared_.push_back(si.child("t").child_value());
            }
        }
        sheetXml_ = target.empty() ? std::string() : part(z, target.c_str());
        zip_close(z);
        return !sheetXml_.empty() && sheet_.load_buffer_inplace(sheetXml_.data(), sheetXml_.size());
    }

    // The rows of the sheet, each a <row> of <c> cells.
    pugi::xml_object_range<pugi::xml_named_node_iterator> rows() const {
        return sheet_.child("worksheet").child("sheetData").children("row");
    }

    // The text a cell holds: its shared string, its inline string, or the text of its value.
    const char* text(pugi::xml_node c) const {
        const char* type = c.attribute("t").value();
        if (std::strcmp(type, "inlineStr") == 0)
            return c.child("is").child("t").child_value();
        if (std::strcmp(type, "s") == 0) {
            const size_t i = size_t(std::atoi(c.child("v").child_value()));
            return i < shared_.size() ? shared_[i] : "";
        }
        return c.child("v").child_value();
    }

    // The column number of a cell ("C12" -> 3).
    static int column(pugi::xml_node c) {
        int n = 0;
        for (const char* ref = c.attribute("r").value(); *ref >= 'A' && *ref <= 'Z'; ++ref)
            n = n * 26 + (*ref - 'A' + 1);
        return n;
    }

private:
    static std::string part(zip_t* z, const char* name) {
        std::string out;
        zip_stat_t st;
        if (zip_stat(z, name, 0, &st) != 0)
            return out;
        zip_file_t* f = zip_fopen(z, name, 0);
        if (!f)
            return out;
        out.resize(size_t(st.size));
        if (zip_fread(f, out.data(), st.size) != zip_int64_t(st.size))
            out.clear();
        zip_fclose(f);
        return out;
    }

    std::string sheetXml_, stringsXml_;
    pugi::xml_document sheet_, strings_;
    std::vector<const char*> shared_;
};

}  // namespace bench
