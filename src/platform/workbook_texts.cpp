// The shared texts of an .xlsx: read from their part a stretch at a time, and held in few allocations.
#include "platform/workbook_internal.h"

#include <cstdlib>

namespace workbook {

// ---- SharedTexts ----

SharedTexts::~SharedTexts()
{
    for (const Block& b : blocks_)
        std::free(b.bytes);
    for (quint32* chunk : index_)
        std::free(chunk);
}

qint64 SharedTexts::bytes() const
{
    const size_t indexed = index_.empty() ? 0 : firstChunk_ + (index_.size() - 1) * kIndexChunk;
    return blockBytes_ + qint64(indexed * sizeof(quint32)) + qint64(blocks_.capacity() * sizeof(Block)) +
           qint64(index_.capacity() * sizeof(quint32*));
}

// Whether `more` bytes more, and the lists of blocks and chunks grown as far as they may need, fit the room.
bool SharedTexts::fits(qint64 more, qint64 room) const
{
    const auto grown = [](size_t size, size_t capacity, size_t each) {
        return size < capacity ? 0 : qint64(std::max<size_t>(2 * capacity, 1) * each);
    };
    return bytes() + more + grown(blocks_.size(), blocks_.capacity(), sizeof(Block)) +
               grown(index_.size(), index_.capacity(), sizeof(quint32*)) <=
           room;
}

bool SharedTexts::add(const char* utf8, size_t n, qint64 room, qint64 more)
{
    // A text's place in its block is 32 bits: no room a workbook is read in holds a longer one.
    if (n > std::numeric_limits<quint32>::max())
        return false;
    if (count_ < kIndexChunk && count_ == firstChunk_) {
        // The first chunk grows, the old and the new held at once while it is moved.
        const size_t grown = std::min(std::max<size_t>(2 * firstChunk_, 16), kIndexChunk);
        if (!fits(qint64(grown * sizeof(quint32)), room))
            return false;
        auto* chunk = static_cast<quint32*>(std::malloc(grown * sizeof(quint32)));
        if (!chunk)
            return false;
        if (index_.empty()) {
            index_.push_back(chunk);
        } else {
            std::memcpy(chunk, index_[0], firstChunk_ * sizeof(quint32));
            std::free(index_[0]);
            index_[0] = chunk;
        }
        firstChunk_ = grown;
    } else if (count_ >= kIndexChunk && count_ % kIndexChunk == 0) {
        constexpr qint64 kChunkBytes = qint64(kIndexChunk * sizeof(quint32));
        if (!fits(kChunkBytes, room))
            return false;
        auto* chunk = static_cast<quint32*>(std::malloc(size_t(kChunkBytes)));
        if (!chunk)
            return false;
        index_.push_back(chunk);
    }
    Block* b = blocks_.empty() ? nullptr : &blocks_.back();
    if (!b || b->size - b->used < n) {
        // The block before is cut to what it holds; a new one takes a block's worth, or less when less text
        // can come, or the text when it is longer.
        if (b && b->used < b->size) {
            if (void* cut = std::realloc(b->bytes, std::max<size_t>(b->used, 1))) {
                b->bytes = static_cast<char*>(cut);
                blockBytes_ -= qint64(b->size - std::max<size_t>(b->used, 1));
                b->size = std::max<size_t>(b->used, 1);
            }
        }
        const size_t size = std::max({n, std::min(kBlock, size_t(std::max<qint64>(more, 0))), size_t(1)});
        if (!fits(qint64(size), room))
            return false;
        char* bytes = static_cast<char*>(std::malloc(size));
        if (!bytes)
            return false;
        blocks_.push_back(Block{bytes, size, 0, count_});
        blockBytes_ += qint64(size);
        b = &blocks_.back();
    }
    std::memcpy(b->bytes + b->used, utf8, n);
    index_[count_ / kIndexChunk][count_ % kIndexChunk] = quint32(b->used);
    b->used += n;
    ++count_;
    return true;
}

QString SharedTexts::at(size_t i) const
{
    // The block that holds it: the last whose first text is not after it.
    const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), i, [](size_t k, const Block& b) { return k < b.first; });
    const Block& b = *(after - 1);
    const quint32 from = start(i);
    const size_t to = i + 1 < count_ && (after == blocks_.end() || i + 1 < after->first) ? start(i + 1) : b.used;
    return QString::fromUtf8(b.bytes + from, qsizetype(to - from));
}

namespace {

// The tags of the shared texts' part: its root element, and just past the last whole element within it.
class TextsScanner : public XmlTagScanner<TextsScanner> {
public:
    bool rootFound = false;
    qsizetype rootOpen = -1;   // just past the root's start tag
    bool rootEmpty = false;    // written "<sst/>"
    bool rootEnded = false;
    qsizetype rootEndAt = -1;  // where its end tag starts
    qsizetype cut = 0;         // just past the last whole element within the root; 0 for none
    QByteArray rootName;

    // The first n bytes were taken off the buffer; none after a cut are.
    void shift(qsizetype n)
    {
        XmlTagScanner::shift(n);
        cut = std::max<qsizetype>(cut - n, 0);
        rootOpen -= n;
        rootEndAt -= n;
    }

private:
    friend class XmlTagScanner<TextsScanner>;

    // False, to stop the scan, at the root's start tag.
    bool startTagRead(const XmlTag& t)
    {
        if (t.depth == 0 && !rootFound) {
            rootFound = true;
            rootName = t.name().toByteArray();
            rootOpen = t.after;
            rootEmpty = rootEnded = t.empty;
            rootEndAt = t.after;
            return false;
        }
        if (t.depth == 1 && t.empty)
            cut = t.after;
        return true;
    }
    // False, to stop the scan, at the root's end tag.
    bool endTagRead(const XmlTag& t)
    {
        if (t.depth == 1) {
            cut = t.after;
        } else if (t.depth == 0 && rootFound && !rootEnded) {
            rootEnded = true;
            rootEndAt = t.at;
            return false;
        }
        return true;
    }
};

// The part unpacked a stretch at a time and held to the size the package's directory gives it.
class PartReader {
public:
    PartReader(const ZipReader& zip, const QString& part) : file_(zip.openEntry(part, &declared_)) {}
    ~PartReader()
    {
        if (file_)
            zip_fclose(file_);
    }
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    bool ended() const { return ended_; }
    qint64 declared() const { return qint64(declared_); }
    qint64 unpacked() const { return qint64(unpacked_); }
    // A stretch more behind what `into` holds; false when the part cannot be read on, or holds other than
    // its size. Read to its end, the part's checksum is checked too.
    bool more(QByteArray& into)
    {
        const qsizetype stretch = xlsxStretch();
        const qsizetype had = into.size();
        into.resize(had + stretch);
        const zip_int64_t n = zip_fread(file_, into.data() + had, zip_uint64_t(stretch));
        into.resize(had + std::max<zip_int64_t>(n, 0));
        if (n < 0)
            return false;
        unpacked_ += zip_uint64_t(n);
        ended_ = n == 0;
        return ended_ ? unpacked_ == declared_ : unpacked_ <= declared_;
    }

private:
    zip_uint64_t declared_ = 0;
    zip_file_t* file_;
    zip_uint64_t unpacked_ = 0;
    bool ended_ = false;
};

}  // namespace

// The part is read as the rows of a sheet streamed are: what comes before the texts is checked as sound
// XML with the root closed, each stretch of whole elements within the root is parsed inside an element of
// its own, and what follows the root's end is checked with the root opened before it. A part that is not
// sound XML is refused as damaged, as a tree of it whole would be; a stretch's tree is let go before the
// next is made.
bool readSharedTexts(WorkbookData& d, const QString& part)
{
    const auto broken = [&d] {
        d.sharedStringsBroken = true;
        return false;
    };
    PartReader reader(d.zip, part);
    if (!reader.isOpen())
        return broken();
    d.sharedTextsXml = reader.declared();
    QByteArray pending;
    TextsScanner scanner;
    // The root's start tag.
    while (scanner.read(pending), !scanner.rootFound)
        if (reader.ended() || !reader.more(pending))
            return broken();
    {
        QByteArray head = pending.left(scanner.rootOpen);
        if (!scanner.rootEmpty)
            head += "</" + scanner.rootName + ">";
        pugi::xml_document doc;
        if (!doc.load_buffer(head.constData(), size_t(head.size()), kParseFlags, pugi::encoding_utf8) ||
            !isNamed(doc.document_element(), "sst"))
            return broken();
    }
    const qsizetype open = scanner.rootOpen;
    pending.remove(0, open);
    scanner.shift(open);

    QByteArray parsed, buffer;
    pugi::xml_document doc;
    const qsizetype stretch = xlsxStretch();
    for (;;) {
        if (!scanner.rootEnded)
            scanner.read(pending);
        // One text whose XML outgrows the room is held several times over before it is kept (its XML as
        // read, the copy parsed, the text made of it): refused as texts too large for the room before
        // those copies pass it. No spreadsheet program writes a cell of text anywhere near that long.
        if (!scanner.rootEnded && scanner.cut == 0 && d.sharedTexts.bytes() + 4 * qint64(pending.size()) > d.room) {
            d.sharedTextsTooLarge = true;
            return false;
        }
        if (!scanner.rootEnded && (pending.size() < stretch || scanner.cut == 0)) {
            // The part ending inside the root is cut short.
            if (reader.ended() || !reader.more(pending))
                return broken();
            continue;
        }
        const qsizetype cut = scanner.rootEnded ? scanner.rootEndAt : scanner.cut;
        if (cut > 0) {
            static constexpr char kOpen[] = "<sst>", kClose[] = "</sst>";
            constexpr qsizetype kOpenSize = sizeof kOpen - 1, kCloseSize = sizeof kClose - 1;
            parsed.resize(kOpenSize + cut + kCloseSize);
            std::memcpy(parsed.data(), kOpen, kOpenSize);
            std::memcpy(parsed.data() + kOpenSize, pending.constData(), size_t(cut));
            std::memcpy(parsed.data() + kOpenSize + cut, kClose, kCloseSize);
            if (!doc.load_buffer_inplace(parsed.data(), size_t(parsed.size()), kParseFlags, pugi::encoding_utf8))
                return broken();
            // No text can hold more than the XML that is left.
            const qint64 left = reader.declared() - (reader.unpacked() - pending.size());
            for (pugi::xml_node si = doc.first_child().first_child(); si; si = si.next_sibling()) {
                if (si.type() != pugi::node_element || !isNamed(si, "si"))
                    continue;
                // Most texts are one <t> without escapes: their bytes as the XML holds them, once unescaped.
                const pugi::xml_node first = si.first_child();
                const char* text = nullptr;
                size_t size = 0;
                QByteArray made;
                if (first && !first.next_sibling() && isNamed(first, "t")) {
                    text = textOf(first, buffer);
                    size = std::strlen(text);
                    if (std::strstr(text, "_x"))
                        text = nullptr;
                }
                if (!text) {
                    made = richText(si).toUtf8();
                    text = made.constData();
                    size = size_t(made.size());
                }
                if (!d.sharedTexts.add(text, size, d.room, left)) {
                    d.sharedTextsTooLarge = true;
                    return false;
                }
            }
            doc.reset();
        }
        if (scanner.rootEnded) {
            pending.remove(0, cut);
            break;
        }
        pending.remove(0, cut);
        scanner.shift(cut);
    }
    // What follows the root must end the part soundly.
    while (!reader.ended())
        if (!reader.more(pending))
            return broken();
    const QByteArray tail = "<" + scanner.rootName + ">" + (scanner.rootEmpty ? "</" + scanner.rootName + ">" : QByteArray()) + pending;
    pugi::xml_document after;
    return after.load_buffer(tail.constData(), size_t(tail.size()), kParseFlags, pugi::encoding_utf8) || broken();
}

}  // namespace workbook
