/*
 * Sets Qt's startup options through the environment, keeping a platform or Chromium flags that are
 * already set.
 */
#include "tests/app/headless_web_engine.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QtGlobal>

void PrepareHeadlessWebEngine() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage");
    }
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // Qt honours this attribute only when it is set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
