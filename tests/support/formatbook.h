#pragma once
// A workbook of one sheet whose numbers stand in number formats, written as an .xls (the records of
// biffbook.h) or as an .xlsx: the same cells in either kind, for tests that hold both readers to one
// rule of what a format shows.
#include <QByteArray>
#include <QList>
#include <QString>

namespace formatbook {

// A number at a row and column (from 1) in a built-in format (by its number), or in a format the
// workbook writes out (its code, numbered from 164 in the order first met).
struct Cell {
    int row = 1;
    int col = 1;
    double value = 0;
    int builtin = -1;
    QString code;
};

// The workbook's bytes, of the kind the name ends with (".xls", else an .xlsx).
QByteArray bytes(const QString& fileName, const QString& sheet, const QList<Cell>& cells);

}  // namespace formatbook
