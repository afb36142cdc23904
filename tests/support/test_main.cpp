/*
 * Test entry point: the offscreen platform unless another is set, an Italian locale, and windows
 * that never quit the application when closed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include "platform/forms/forms.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    forms::setQuitWhenLastUnloaded(false);
    return RUN_ALL_TESTS();
}
