#include <gtest/gtest.h>

#include <QCoreApplication>

// GoogleTest inside a QCoreApplication, so the tests can run an event loop without widgets.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
