// Test program of the desktop window: one QApplication for every test, on
// the offscreen platform unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "gui/engine_setup.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    halvoran::PrepareWebEngine();
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // Each test has torn its session down and checked it by now. The browser
    // engine's own teardown at process exit, which follows, now and then
    // crashes in its IO thread on the offscreen platform (Qt 6.8): the
    // program ends here, with the tests' result, without it.
    std::fflush(nullptr);
    std::_Exit(result);
}
