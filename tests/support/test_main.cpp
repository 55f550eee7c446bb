// The main of every test program: GoogleTest under a QApplication, so that tests may use Qt's event
// loop, sockets and widgets alike. Windows are drawn offscreen unless the caller chose a platform.
#include "platform/thread_exit_guard.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    kinorell::platform::guardThreadExit();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
