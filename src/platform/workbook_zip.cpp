// The package of an .xlsx, read by libzip from its file as each part is needed.
#include "platform/workbook_internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace workbook {

bool ZipReader::open(const QFile& file)
{
    close();
    const int fd = ::dup(file.handle());
    std::FILE* stream = fd >= 0 && ::lseek(fd, 0, SEEK_SET) == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!stream) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // The library reads a compressed part a few kilobytes at a time: a larger buffer makes that
    // fewer reads of the file.
    buffer_ = std::make_unique<char[]>(kBuffer);
    // setvbuf is called before the stream is first read, and buffer_ is kept past this call
    // because the stream goes on using it until it is closed.
    std::setvbuf(stream, buffer_.get(), _IOFBF, kBuffer);
    zip_error_t err;
    zip_error_init(&err);
    struct stat st;
    // The file's size comes from fstat for bytes(); start 0 and length -1 make the source cover
    // the whole stream.
    zip_source_t* src = ::fstat(fd, &st) == 0 ? zip_source_filep_create(stream, 0, -1, &err) : nullptr;
    if (!src) {
        // No source has taken the stream yet, so it is closed here, and the duplicate descriptor
        // with it.
        std::fclose(stream);
        buffer_.reset();
        zip_error_fini(&err);
        return false;
    }
    zip_ = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!zip_) {
        zip_source_free(src);  // closes the stream
        buffer_.reset();
    } else {
        // Only a package that opened keeps the descriptor and size; bytes() reads through them.
        fd_ = fd;
        size_ = qint64(st.st_size);
    }
    zip_error_fini(&err);
    return zip_ != nullptr;
}

void ZipReader::close()
{
    if (zip_)
        zip_discard(zip_);  // closes the descriptor
    zip_ = nullptr;
    fd_ = -1;
    size_ = 0;
    buffer_.reset();
}

// Gives nullopt when nothing is open, the part is missing, or its stated size is unknown or over 1
// GiB.
std::optional<QByteArray> ZipReader::read(const QString& name) const
{
    if (!zip_)
        return std::nullopt;
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip_, utf8.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > 1024u * 1024u * 1024u)
        return std::nullopt;
    zip_file_t* f = zip_fopen(zip_, utf8.constData(), 0);
    if (!f)
        return std::nullopt;
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_fread(f, out.data(), st.size);
    // A failed read (n < 0), a short read, or bytes left past the stated size all count as
    // failure. For example, with a stated size of 100 and 120 bytes stored, endsThere finds more
    // data.
    const bool whole = n >= 0 && zip_uint64_t(n) == st.size && endsThere(f);
    zip_fclose(f);
    if (!whole)
        return std::nullopt;
    return out;
}

// Opens a part to be read in pieces and puts its uncompressed size in *size, with no size cap
// here. The caller closes the file it gets with zip_fclose.
zip_file_t* ZipReader::openEntry(const QString& name, zip_uint64_t* size) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    const QByteArray utf8 = name.toUtf8();
    if (!zip_ || zip_stat(zip_, utf8.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return nullptr;
    *size = st.size;
    return zip_fopen(zip_, utf8.constData(), 0);
}

// Works like read, but fills memory from pugixml's allocator so the parser can take the buffer.
// *size is set before the part is opened, so it is set even when null comes back.
char* ZipReader::readForParser(const QString& name, size_t* size) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    const QByteArray utf8 = name.toUtf8();
    if (!zip_ || zip_stat(zip_, utf8.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > 1024u * 1024u * 1024u)
        return nullptr;
    *size = size_t(st.size);
    zip_file_t* f = zip_fopen(zip_, utf8.constData(), 0);
    if (!f)
        return nullptr;
    // At least one byte is asked for, so an empty part still gives a non-null buffer.
    char* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(std::max<size_t>(size_t(st.size), 1)));
    const zip_int64_t n = buffer ? zip_fread(f, buffer, st.size) : -1;
    const bool whole = n >= 0 && zip_uint64_t(n) == st.size && endsThere(f);
    zip_fclose(f);
    if (!whole) {
        if (buffer)
            pugi::get_memory_deallocation_function()(buffer);
        return nullptr;
    }
    return buffer;
}

// Returns the package file's own bytes. pread at explicit offsets leaves the descriptor's position
// alone, and an error or an early end gives nullopt.
std::optional<QByteArray> ZipReader::bytes() const
{
    QByteArray out(size_, Qt::Uninitialized);
    for (qint64 done = 0; done < size_;) {
        const ssize_t n = ::pread(fd_, out.data() + done, size_t(size_ - done), off_t(done));
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return out;
}

// Adds up every entry's stated uncompressed size, skipping entries without one.
qint64 ZipReader::unpackedSize() const
{
    qint64 total = 0;
    const zip_int64_t n = zip_ ? zip_get_num_entries(zip_, 0) : 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip_, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            // The check runs before the add, so the total stops at qint64's maximum instead of
            // wrapping.
            if (st.size > zip_uint64_t(std::numeric_limits<qint64>::max() - total))
                return std::numeric_limits<qint64>::max();
            total += qint64(st.size);
        }
    }
    return total;
}

// True when one more read gives no byte, meaning the part's data ended exactly where the read
// stopped.
bool ZipReader::endsThere(zip_file_t* f)
{
    char more = 0;
    return zip_fread(f, &more, 1) == 0;
}

}  // namespace workbook
