#pragma once
// A record of a text file that a CR cut on its way, at each place of it, and the files of honest line ends
// the same records make: what every import of a text file is held to.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <string>

struct CutRecord {
    int place = 0;     // characters of the record before the CR (0: the CR stands first)
    QByteArray line;   // the record with the CR in it
    QByteArray first;  // the pieces, as the file holds them
    QByteArray second;
    // How the report names the two pieces when the first stands at line `line` of `file` (as the import
    // names the file): one message each, the piece's text quoted.
    QStringList messages(const QString& file, int line) const;
};

// The record cut by a CR before each of its characters.
QList<CutRecord> cutAtEveryPlace(const QByteArray& record);

// The reason a piece of a record a CR cut is refused with.
QString cutPieceReason(const QByteArray& piece);

// The records as a file of each honest kind: CR LF, LF, CRs alone, CRs doubled before the LF, the last line
// without its line end, a Ctrl-Z after the last line end or ending the last line, CRs alone then a Ctrl-Z
// and CR LF.
struct HonestFile {
    std::string kind;
    QByteArray data;
};
QList<HonestFile> honestFiles(const QList<QByteArray>& records);
