// Elements of an XML text found by their tags, for a part changed in one place and kept to the byte
// elsewhere.
#include "platform/xmltags.h"

#include "platform/workbook_internal.h"

namespace workbook {

// The root element of an XML text and its children, with where each lies, for a part changed in one
// place and kept to the byte elsewhere. False when the text is not XML as far as this reads it: markup
// left open at its end, a tag without a name, an end tag closing nothing, a second root.
bool topElements(const QByteArray& xml, XmlSpan* root, std::vector<XmlSpan>* children)
{
    struct Reader : XmlTagScanner<Reader> {
        XmlSpan* root = nullptr;
        std::vector<XmlSpan>* children = nullptr;
        bool rootSeen = false, sound = true;

        bool startTagRead(const XmlTag& t)
        {
            const QByteArrayView name = t.name();
            if (name.isEmpty() || (t.depth == 0 && rootSeen))
                return sound = false;
            if (t.depth > 1)
                return true;
            const XmlSpan e{name.toByteArray(), t.at, t.after, t.empty ? t.after : 0, t.empty};
            if (t.depth == 0) {
                rootSeen = true;
                *root = e;
            } else if (t.depth == 1) {
                children->push_back(e);
            }
            return true;
        }
        bool endTagRead(const XmlTag& t)
        {
            if (t.depth < 0)
                return sound = false;
            if (t.depth == 1)
                children->back().end = t.after;
            else if (t.depth == 0)
                root->end = t.after;
            return true;
        }
    } reader;
    reader.root = root;
    reader.children = children;
    reader.read(xml);
    return reader.sound && reader.betweenMarkup() && reader.rootSeen && reader.depth() == 0;
}

// Where the value of a start tag's attribute (by its local name) lies, between its quotes; false when
// the tag has none.
bool attributeValue(const QByteArray& xml, const XmlSpan& e, const char* local, qsizetype* from, qsizetype* to)
{
    const qsizetype end = e.tagEnd - (e.empty ? 2 : 1);
    for (qsizetype q = e.start + 1 + e.name.size(); q < end;) {
        while (q < end && isXmlSpace(xml[q]))
            ++q;
        const qsizetype nameStart = q;
        while (q < end && xml[q] != '=' && !isXmlSpace(xml[q]))
            ++q;
        const QByteArray name = xml.mid(nameStart, q - nameStart);
        while (q < end && xml[q] != '"' && xml[q] != '\'')
            ++q;
        if (q >= end)
            return false;
        const qsizetype valueEnd = xml.indexOf(xml[q], q + 1);
        if (valueEnd < 0 || valueEnd >= end)
            return false;
        if (std::strcmp(localName(name.constData()), local) == 0) {
            *from = q + 1;
            *to = valueEnd;
            return true;
        }
        q = valueEnd + 1;
    }
    return false;
}

}  // namespace workbook
