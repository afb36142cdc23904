// The system's printers, handed to the core's page printer (platform/printer.h) when the windows'
// side is linked in: Qt PrintSupport stays out of the core.
#include "platform/printer.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace {

const bool installed = [] {
    printer::setSystemPrinters(
        {[] { return QPrinterInfo::availablePrinterNames(); },
         [](const QString& name, const QString& docName) -> std::unique_ptr<QPagedPaintDevice> {
             const QPrinterInfo info = QPrinterInfo::printerInfo(name);
             if (info.isNull())
                 return nullptr;
             auto device = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
             device->setDocName(docName);
             return device;
         }});
    return true;
}();

}  // namespace
