#pragma once
// Stand-ins for sorvel-xls: the stream it writes for an .xls, made by hand, played back by a small script
// named in its place. They say what no .xls file at hand holds (a cell of no finite number, a reader that
// waits half-way), and the file they are given only needs to look like an .xls.
#include "platform/workbook.h"
#include "xlsreader/xlsframes.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace xlsstandin {

// The frames of xlsframes.h, rows and columns from 1.
class Frames {
public:
    Frames() : bytes_(xlsframes::kMagic, sizeof xlsframes::kMagic) {}
    Frames& sheet(const QByteArray& name, quint32 lastRow, quint32 lastCol) {
        bytes_ += xlsframes::kSheet;
        raw(quint32(name.size()));
        bytes_ += name;
        raw(lastRow);
        return raw(lastCol);
    }
    Frames& number(quint32 row, quint16 col, double v) {
        cell(row, col, xlsframes::kNumber);
        return raw(v);
    }
    Frames& text(quint32 row, quint16 col, const QByteArray& utf8) {
        cell(row, col, xlsframes::kText);
        raw(quint32(utf8.size()));
        bytes_ += utf8;
        return *this;
    }
    // A text typed after an apostrophe: the cell's format marks it, the text holds no apostrophe.
    Frames& quotedText(quint32 row, quint16 col, const QByteArray& utf8) {
        cell(row, col, xlsframes::kQuotedText);
        raw(quint32(utf8.size()));
        bytes_ += utf8;
        return *this;
    }
    Frames& end() {
        bytes_ += xlsframes::kEnd;
        return *this;
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    template <class T>
    Frames& raw(T v) {
        bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    void cell(quint32 row, quint16 col, char kind) {
        bytes_ += xlsframes::kCell;
        raw(quint32(row - 1));
        raw(quint16(col - 1));
        bytes_ += kind;
    }
    QByteArray bytes_;
};

// Writes a file (real path), executable when asked.
inline QString writeFile(const QString& path, const QByteArray& data, bool executable = false) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Names a script of its own in sorvel-xls's place (folder: a folder of the test's) until reset() is called:
// the script's body after "#!/bin/sh".
inline void use(const QString& folder, const QByteArray& body, int limitMsecs = 60000) {
    workbook::setXlsReader(writeFile(folder + QStringLiteral("/lettore-xls"), "#!/bin/sh\n" + body + "\n", true), limitMsecs);
}
// A stand-in that writes these frames and ends well.
inline void playBack(const QString& folder, const QByteArray& frames) {
    use(folder, "exec cat '" + writeFile(folder + QStringLiteral("/flusso-xls"), frames).toUtf8() + "'");
}
inline void reset() { workbook::setXlsReader(QString()); }

// What an .xls file starts with: the stand-ins never read it.
inline QByteArray xlsHeader() { return QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'); }

}  // namespace xlsstandin
