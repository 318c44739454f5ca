#include <gtest/gtest.h>

#include <QApplication>

#include "app/app_settings.h"
#include "imaging/vips_global.h"
#include "tests/app/headless_web_engine.h"

// GoogleTest inside a QApplication, so the tests can build widgets and run the event loop.
int main(int argc, char* argv[]) {
    PrepareHeadlessWebEngine();
    qunsetenv("KORVEL_START_PAGE");
    korvel::WebEngineApplication application(argc, argv);  // as the program does
    const korvel::VipsGlobal vips(argv[0]);                // the download passes check pictures
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
