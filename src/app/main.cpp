#include "app/firstpaint.h"
#include "platform/forms/forms.h"
#include "platform/forms/qtdialogs.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sorvel"));
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // The forms registry ends the run when the last window is unloaded; a window that unloads the main
    // window and shows it again in one handler must not end it.
    app.setQuitOnLastWindowClosed(false);
    dialogs::install(std::make_unique<dialogs::QtDialogs>());
    forms::setQuitWhenLastUnloaded(true);
    forms::Form* main = forms::show(QStringLiteral("Main"));
    if (!main)
        return 1;
    // The start-up benchmark's run ends at the main window's first paint (see app/firstpaint.h).
    if (startup::exitAtFirstPaintAsked())
        startup::exitAtFirstPaint(main);
    return app.exec();
}
