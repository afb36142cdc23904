#pragma once
// Reads a Windows-1252 text file a line at a time (CR LF, LF or CR ends), so a large file never
// sits whole in memory.
#include <QFile>
#include <QString>

namespace lettore {

class Righe {
public:
    explicit Righe(const QString& realPath);
    bool isOpen() const { return file_.isOpen(); }
    QString errorString() const { return file_.errorString(); }
    // The next line without its end; false at the end of the file.
    bool next(QString* line);
    int numero() const { return numero_; }  // number of the line last read, from 1
    bool rewind();

private:
    QFile file_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    bool eof_ = false;
    int numero_ = 0;
    bool fill();
};

}  // namespace lettore
