/*
 * Righe keeps a byte buffer over the file, with pos_ marking where the unread bytes start. fill
 * drops the bytes already consumed and appends a block of up to 64 KiB, and next scans from pos_
 * for a CR or LF and decodes the line through codec::decode. When the file fails to open, next and
 * rewind return false. rewind seeks back to the start and clears the buffer, the end flag and the
 * line count.
 */
#include "downloads/lettore.h"

#include "platform/codec.h"

namespace lettore {

Righe::Righe(const QString& realPath) : file_(realPath) {
    // A failed open is not reported here; callers check isOpen and errorString.
    file_.open(QIODevice::ReadOnly);
}

bool Righe::fill() {
    if (eof_)
        return false;
    buf_.remove(0, pos_);
    pos_ = 0;
    const QByteArray more = file_.read(1 << 16);
    if (more.isEmpty()) {
        eof_ = true;
        return false;
    }
    buf_.append(more);
    return true;
}

bool Righe::next(QString* line) {
    if (!file_.isOpen())
        return false;
    for (;;) {
        qsizetype end = -1;
        for (qsizetype i = pos_; i < buf_.size(); ++i) {
            if (buf_.at(i) == '\n' || buf_.at(i) == '\r') {
                end = i;
                break;
            }
        }
        if (end >= 0) {
            // A CR at the very end of the buffer may be followed by its LF in the next block.
            if (buf_.at(end) == '\r' && end + 1 == buf_.size() && !eof_) {
                if (fill())
                    continue;
            }
            *line = codec::decode(buf_.mid(pos_, end - pos_));
            qsizetype after = end + 1;
            if (buf_.at(end) == '\r' && after < buf_.size() && buf_.at(after) == '\n')
                ++after;
            pos_ = after;
            ++numero_;
            return true;
        }
        // At the end of the file, any bytes after the last line end are returned as a final line;
        // an empty tail makes next return false.
        if (!fill()) {
            if (pos_ < buf_.size()) {
                *line = codec::decode(buf_.mid(pos_));
                pos_ = buf_.size();
                ++numero_;
                return true;
            }
            return false;
        }
    }
}

bool Righe::rewind() {
    if (!file_.isOpen() || !file_.seek(0))
        return false;
    buf_.clear();
    pos_ = 0;
    eof_ = false;
    numero_ = 0;
    return true;
}

}  // namespace lettore
