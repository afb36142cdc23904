#pragma once
// The start and end tags of an XML text found as an XML reader finds them, without a tree: what the
// .xlsx row stream cuts a sheet's rows by, and what finds the elements of a part changed in one place.
#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace workbook {

inline bool isXmlSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// Ends an element's name in its tag.
inline bool isXmlNameEnd(char ch) { return isXmlSpace(ch) || ch == '/' || ch == '>'; }

// A start or end tag read whole, as it lies in the buffer read.
struct XmlTag {
    const char* d = nullptr;       // the buffer
    qsizetype at = 0, after = 0;   // its "<", and just past its ">"
    int depth = 0;                 // its element's, the root's 0; -1 for an end tag with no element open
    bool empty = false;            // a start tag written "<name/>"

    // Its element's name as the tag writes it.
    QByteArrayView name() const
    {
        const char* name = d + at + (d[at + 1] == '/' ? 2 : 1);
        qsizetype size = 0;
        while (!isXmlNameEnd(name[size]))
            ++size;
        return QByteArrayView(name, size);
    }
};

// The start and end tags of an XML text found as an XML reader finds them: markup is told from text,
// and comments, CDATA sections, processing instructions, a doctype and quoted attribute values are passed
// over whole, so that a tag inside them counts for nothing, and a tag may hold blanks before its ">". It
// reads a buffer that grows at its end and loses what lies before a cut, and looks at each byte once
// however the buffer is cut. Tags are only counted: whether they match is for the reader built on it to
// say. That reader derives from it and is handed each tag as it is read whole, by its startTagRead and
// endTagRead (const XmlTag&), which return false to stop the reading until read is called again. They
// are called as the reader's own members, not through a virtual call or a function object, so that the
// compiler builds them into the run over a sheet's tags, which a large sheet spends most of its scan in.
template <class Reader>
class XmlTagScanner {
public:
    // Reads on to the end of the bytes, or until the reader is told a tag it stops at.
    void read(const QByteArray& buffer)
    {
        const char* d = buffer.constData();
        const qsizetype n = buffer.size();
        stopped_ = false;
        while (pos_ < n && !stopped_) {
            switch (in_) {
            case In::Text:
                tags(d, n);
                break;
            case In::Markup:
                if (!classify(d, n))
                    return;
                break;
            case In::StartTag:
                startTag(d, n);
                break;
            case In::EndTag:
                if (reach(d, n, '>')) {
                    ++pos_;
                    in_ = In::Text;
                    ended(d);
                }
                break;
            case In::Passed:
                if (!markFound(d, n, close_))
                    return;
                in_ = In::Text;
                break;
            case In::Doctype:
                if (!doctype(d, n))
                    return;
                break;
            }
        }
    }
    // The first n bytes were taken off the buffer; none of the markup being read are.
    void shift(qsizetype n)
    {
        pos_ -= n;
        token_ -= n;
    }
    // The bytes read end between markup, none of it left open.
    bool betweenMarkup() const { return in_ == In::Text; }
    int depth() const { return depth_; }

private:
    // Passed: a comment, CDATA section or processing instruction, read to its closing mark.
    enum class In { Text, Markup, StartTag, EndTag, Passed, Doctype };
    static constexpr uchar kText = 1, kTag = 2, kEnd = 4;

    // The tag at token_, read to its ">" (pos_ just past it), handed to the reader.
    bool started(const char* d)
    {
        const bool empty = d[pos_ - 2] == '/';
        const bool more = static_cast<Reader*>(this)->startTagRead(XmlTag{d, token_, pos_, depth_, empty});
        if (!empty)
            ++depth_;
        stopped_ = !more;
        return more;
    }
    bool ended(const char* d)
    {
        const int depth = depth_ - 1;
        depth_ = std::max(depth, 0);
        const bool more = static_cast<Reader*>(this)->endTagRead(XmlTag{d, token_, pos_, depth, false});
        stopped_ = !more;
        return more;
    }

    // What the markup at token_ is; false until enough of it is read to tell.
    bool classify(const char* d, qsizetype n)
    {
        const qsizetype have = n - token_;
        if (have < 2)
            return false;
        const char second = d[token_ + 1];
        const auto opens = [&](const char* mark, qsizetype size) {
            const qsizetype k = std::min(have, size);
            return std::memcmp(d + token_, mark, size_t(k)) != 0 ? 0 : k == size ? 1 : -1;
        };
        const auto passed = [&](qsizetype open, const char* close) {
            in_ = In::Passed;
            pos_ = token_ + open;
            close_ = close;
        };
        if (second == '/') {
            in_ = In::EndTag;
            pos_ = token_ + 2;
        } else if (second == '?') {
            passed(2, "?>");
        } else if (second == '!') {
            const int comment = opens("<!--", 4), cdata = opens("<![CDATA[", 9);
            if (comment < 0 || cdata < 0)
                return false;
            if (comment > 0) {
                passed(4, "-->");
            } else if (cdata > 0) {
                passed(9, "]]>");
            } else {
                in_ = In::Doctype;
                pos_ = token_ + 2;
                groups_ = 1;
                quote_ = 0;
                inner_ = nullptr;
            }
        } else {
            in_ = In::StartTag;
            pos_ = token_ + 1;
            quote_ = 0;
        }
        return true;
    }

    // What a sheet is almost all made of, start and end tags with text between them, read in one run
    // of whole tags; it stops at other markup (in_ Markup), at a tag the buffer cuts, handed on to be
    // read step by step, and at a tag the reader stops at. The NUL a QByteArray always keeps past its
    // data stops every search at the buffer's end, so that a byte costs one look; a NUL within the data
    // is passed over as a byte.
    void tags(const char* d, qsizetype n)
    {
        // The bytes that end a stretch of text, of a start tag, of an end tag.
        static constexpr auto kStops = [] {
            std::array<uchar, 256> t{};
            t[0] = kText | kTag | kEnd;
            t[uchar('<')] = kText;
            t[uchar('>')] = kTag | kEnd;
            t[uchar('"')] = t[uchar('\'')] = kTag;
            return t;
        }();
        const auto upTo = [&](qsizetype at, uchar stop) {
            for (;;) {
                while (!(kStops[uchar(d[at])] & stop))
                    ++at;
                if (d[at] || at == n)
                    return at;
                ++at;
            }
        };
        while (pos_ < n) {
            pos_ = upTo(pos_, kText);
            if (pos_ == n)
                return;
            token_ = pos_;
            in_ = In::Markup;
            qsizetype at = pos_ + 1;
            if (d[at] == '/') {
                at = upTo(at, kEnd);
                if (at == n)
                    return;
                pos_ = at + 1;
                in_ = In::Text;
                if (!ended(d))
                    return;
            } else if (d[at] == '!' || d[at] == '?' || at == n) {
                return;
            } else {
                for (at = upTo(at, kTag); d[at] != '>'; at = upTo(at + 1, kTag)) {
                    if (at == n)
                        return;
                    const char quote = d[at];
                    while (d[++at] != quote)
                        if (at == n)
                            return;
                }
                pos_ = at + 1;
                in_ = In::Text;
                if (!started(d))
                    return;
            }
        }
    }

    // A start tag read on to its ">", past quoted values.
    void startTag(const char* d, qsizetype n)
    {
        while (pos_ < n) {
            if (quote_) {
                if (!reach(d, n, quote_))
                    return;
                ++pos_;
                quote_ = 0;
                continue;
            }
            const char ch = d[pos_++];
            if (ch == '"' || ch == '\'') {
                quote_ = ch;
            } else if (ch == '>') {
                in_ = In::Text;
                started(d);
                return;
            }
        }
    }

    // Moves to the next byte ch; false, at the buffer's end, when there is none.
    bool reach(const char* d, qsizetype n, char ch)
    {
        const void* at = std::memchr(d + pos_, ch, size_t(n - pos_));
        pos_ = at ? static_cast<const char*>(at) - d : n;
        return at != nullptr;
    }
    // Moves past the next mark; false, having looked at all but what may be the mark's start cut by the
    // buffer's end, when it is not read yet.
    bool markFound(const char* d, qsizetype n, const char* mark)
    {
        const qsizetype size = qsizetype(std::strlen(mark));
        const qsizetype at = QByteArrayView(d, n).indexOf(QByteArrayView(mark, size), pos_);
        if (at < 0) {
            pos_ = std::max(pos_, n - size + 1);
            return false;
        }
        pos_ = at + size;
        return true;
    }

    // Passes over a doctype, its declarations nested, past quoted strings, comments and processing
    // instructions; false until enough is read to go on.
    bool doctype(const char* d, qsizetype n)
    {
        while (pos_ < n) {
            if (inner_) {
                if (!markFound(d, n, inner_))
                    return false;
                inner_ = nullptr;
                continue;
            }
            const char ch = d[pos_];
            if (ch == '"' || ch == '\'') {
                const void* q = std::memchr(d + pos_ + 1, ch, size_t(n - pos_ - 1));
                if (!q)
                    return false;
                pos_ = static_cast<const char*>(q) - d + 1;
            } else if (ch == '<') {
                if (n - pos_ < 4)
                    return false;
                if (std::memcmp(d + pos_, "<!--", 4) == 0) {
                    inner_ = "-->";
                    pos_ += 4;
                } else if (d[pos_ + 1] == '?') {
                    inner_ = "?>";
                    pos_ += 2;
                } else {
                    ++groups_;
                    ++pos_;
                }
            } else {
                ++pos_;
                if (ch == '>' && --groups_ == 0) {
                    in_ = In::Text;
                    return true;
                }
            }
        }
        return true;
    }

    In in_ = In::Text;
    qsizetype pos_ = 0;    // the next byte to read
    qsizetype token_ = 0;  // where the markup being read starts
    int depth_ = 0;        // elements open
    bool stopped_ = false; // the reader stopped at the tag last read
    char quote_ = 0;       // inside a start tag's quoted value
    const char* close_ = nullptr;  // what ends the markup passed over
    int groups_ = 0;       // a doctype's declarations open
    const char* inner_ = nullptr;  // the mark that ends a comment or instruction inside a doctype
};

// An element of an XML text and where it lies: from its "<" to past its start tag's ">", and to past
// its end.
struct XmlSpan {
    QByteArray name;
    qsizetype start = 0, tagEnd = 0, end = 0;
    bool empty = false;  // written "<name/>"
};

// The root element of an XML text and its children, with where each lies; and where the value of a
// start tag's attribute lies (xmltags.cpp).
bool topElements(const QByteArray& xml, XmlSpan* root, std::vector<XmlSpan>* children);
bool attributeValue(const QByteArray& xml, const XmlSpan& e, const char* local, qsizetype* from, qsizetype* to);

}  // namespace workbook
