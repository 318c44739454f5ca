#include <gtest/gtest.h>

#include <QApplication>

#include "tests/app/headless_web_engine.h"

// GoogleTest inside a QApplication, so the tests can build widgets and run the event loop.
int main(int argc, char* argv[]) {
    PrepareHeadlessWebEngine();
    qunsetenv("KORVEL_START_PAGE");
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
