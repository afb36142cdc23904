#pragma once
// The listing of an article variation file (63-character records): one fixed-column line per record,
// 65 to a page, in "Courier" 12, each page under its two heading lines and a rule.
#include "platform/printer.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace stampavar {

// The printed line of one record (the record read into a 63-character buffer), 130 characters.
QString rigaStampata(const QString& record);

// Prints the records and ends the document. progress(done, total) as lines are printed.
printer::EndResult stampa(printer::Printer& p, const QStringList& records,
                          const std::function<void(int, int)>& progress = {});

}  // namespace stampavar
