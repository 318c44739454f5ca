#include <gtest/gtest.h>

#include <QCoreApplication>

#include "imaging/vips_global.h"

// GoogleTest inside a QCoreApplication, so the tests can run an event loop without widgets.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const korvel::VipsGlobal vips(argv[0]);  // the download passes check pictures
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
