/*
 * Test material for reading line-based records: the messages expected when a CR splits a record,
 * every such split of one record, and files holding the same records under different line endings.
 * CutRecord::messages reports the two pieces on consecutive lines.
 */
#include "support/cutrecord.h"

#include "platform/codec.h"

QString cutPieceReason(const QByteArray& piece) {
    return QStringLiteral("riga spezzata da un ritorno a capo (CR) all'interno del record: \"") + codec::decode(piece) +
           QLatin1Char('"');
}

QStringList CutRecord::messages(const QString& file, int line) const {
    return {QStringLiteral("%1, riga %2: ").arg(file).arg(line) + cutPieceReason(first),
            QStringLiteral("%1, riga %2: ").arg(file).arg(line + 1) + cutPieceReason(second)};
}

// Place 0 puts the CR before the record and leaves an empty first piece; a record of n bytes gives
// n cuts, none after its last byte.
QList<CutRecord> cutAtEveryPlace(const QByteArray& record) {
    QList<CutRecord> out;
    for (int place = 0; place < record.size(); ++place)
        out.append({place, record.left(place) + '\r' + record.mid(place), record.left(place), record.mid(place)});
    return out;
}

QList<HonestFile> honestFiles(const QList<QByteArray>& records) {
    const auto joined = [&](const QByteArray& end) {
        QByteArray out;
        for (const QByteArray& r : records)
            out += r + end;
        return out;
    };
    // chopped(2) drops the last CR LF, so the final record meets end of file or the Ctrl-Z
    // directly.
    return {
        {"CR LF", joined("\r\n")},
        {"LF", joined("\n")},
        {"CRs alone", joined("\r")},
        {"CRs doubled before the LF", joined("\r\r\n")},
        {"the last line without its line end", joined("\r\n").chopped(2)},
        {"a Ctrl-Z after the last line end", joined("\r\n") + "\x1A"},
        {"a Ctrl-Z ending the last line", joined("\r\n").chopped(2) + "\x1A"},
        {"CRs alone, then a Ctrl-Z and CR LF", joined("\r") + "\x1A\r\n"},
    };
}
