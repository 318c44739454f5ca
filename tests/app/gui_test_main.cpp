#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

// GoogleTest inside a QApplication, so the tests can build widgets and run the event loop.
int main(int argc, char* argv[]) {
    // CTest sets the platform; this default also serves test discovery and runs by hand.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The web view renders without a GPU, and as root only without Chromium's sandbox.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage");
    }
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    qunsetenv("KORVEL_START_PAGE");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
