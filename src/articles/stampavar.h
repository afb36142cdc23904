#pragma once
// The listing of an article variation file (63-character records): one fixed-column line per record,
// 65 to a page, in "Courier" 10, each page under its two heading lines and a rule.
#include "platform/progress.h"
#include "platform/printer.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace stampavar {

// The records of an article variation file (logical or real path), each filled or cut to 63
// characters, blank lines included; nullopt with error when the file cannot be read, or when a CR cut one
// of its records (the error names each piece).
std::optional<QStringList> leggoFile(const QString& path, QString* error = nullptr);

// The printed line of one record (the record read into a 63-character buffer), 130 characters.
QString rigaStampata(const QString& record);

// Prints the records and ends the document. progress(lines printed, lines, "") as they print.
printer::EndResult stampa(printer::Printer& p, const QStringList& records, const progress::Callback& progress = {});

}  // namespace stampavar
