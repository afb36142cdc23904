#pragma once
// The stream sorvel-xls writes on its standard output and the workbook layer reads back: the cells of an
// .xls file, read by a process of its own so that a damaged file that trips the .xls library harms
// that process only.
//
// The stream opens with kMagic, then one frame after another, numbers in the machine's own byte order
// (both ends run on the same machine):
//   'F' u16 number, u32 length, code (UTF-8)      a number format that shows a date or a time, before
//                                                 the first sheet; its code empty for a built-in one
//   'S' u32 length, name (UTF-8), u32 last row,   a worksheet; the cells that follow are its own,
//       u32 last column (from 1; 0: no cell)      row by row from the first, each row's from column A
//   'C' u32 row, u16 column (both from 0), kind:  a cell
//        'n' double                               a number
//        't' u32 length, text (UTF-8)             a text
//        'q' u32 length, text (UTF-8)             a text typed after an apostrophe (the cell's format
//                                                 marks it so; the apostrophe is not in the text)
//        'N' double, u16 format                   a number its format shows as a date or a time (the
//                                                 serial day of the 1900 system): the format's place
//                                                 among the 'F' frames
//        'b' u8                                   TRUE (1) or FALSE (0)
//        'e' u32 length, text                     an error, as its text shows ("#DIV/0!")
//   'E'                                           the end: every sheet was read
//   'T' u32 length, folder (UTF-8), i32 errno     instead of any sheet: the workbook is to be read from
//                                                 a copy, which the temporary folder cannot hold
// A stream without its end, or a reader that does not exit with 0, read nothing.
#include <cstdint>

namespace xlsframes {

constexpr char kMagic[8] = {'S', 'V', 'X', 'L', 'S', '0', '0', '4'};

constexpr char kDateFormat = 'F';
constexpr char kSheet = 'S';
constexpr char kCell = 'C';
constexpr char kEnd = 'E';
constexpr char kNoCopy = 'T';

constexpr char kNumber = 'n';
constexpr char kText = 't';
constexpr char kQuotedText = 'q';
constexpr char kDated = 'N';
constexpr char kBool = 'b';
constexpr char kError = 'e';

}  // namespace xlsframes
