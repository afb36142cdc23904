#pragma once
// .xlsx packages put together part by part, for tests that need a worksheet's XML as they write it.
#include <QByteArray>
#include <QString>

namespace xlsxpackage {

// What a second sheet is given as to be listed in the workbook with no entry of its own.
extern const QByteArray kMissing;

// A package of one worksheet (named "Foglio1" unless given), its XML as given (stored rather than deflated
// when asked), the texts shared and the styles given (the style sheet's elements: by default style 1 a
// date); with another sheet's XML, a second worksheet "Altro" after it (its entry left out when it is
// kMissing), the workbook opening on the sheet opensOn counts from 0.
void writeXlsx(const QString& path, const QByteArray& sheet, const QByteArray& shared, bool stored = false,
               const QByteArray& other = {}, int opensOn = 0,
               const QByteArray& styles = "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>",
               const QString& name = QStringLiteral("Foglio1"));

}  // namespace xlsxpackage
