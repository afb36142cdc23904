// Built with the tests against the core library alone (every object of it) and Qt Core, Gui and Sql:
// it links only while no core code uses Widgets or PrintSupport. Running it touches a few core pieces.
#include "import/records.h"
#include "platform/csv.h"
#include "platform/printer.h"

#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Without the windows' side there are no system printers: the PDF printer program alone.
    const bool ok = csv::parse(u"a;\"b;c\"").front().size() == 2 && imports::sheetColumn(u"AA") == 27 &&
                    printer::deviceNames() == QStringList{QString::fromLatin1(printer::kPdfDeviceName)};
    std::puts(ok ? "core links on its own" : "core pieces answered wrongly");
    return ok ? 0 : 1;
}
