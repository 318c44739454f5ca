#include "app/app_settings.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEngineProfile>
#include <QtGlobal>

#include "app/picture_scheme_handler.h"
#include "threads/freed_memory.h"

namespace korvel {

QUrl StartPage(const QString& folder) {
    const QString page = qEnvironmentVariable("KORVEL_START_PAGE");
    if (!page.isEmpty()) {
        return QUrl::fromUserInput(page, QDir::currentPath(), QUrl::AssumeLocalFile);
    }
    // Shown from a local file, as the preview pages are: the web view's first gallery then stays with the
    // same renderer, where a move from qrc: to file: would hold the UI thread for about ten milliseconds.
    const QString shipped = QStringLiteral(":/korvel/start.html");
    const QString copy = QDir(folder).filePath(QStringLiteral("start.html"));
    if (!folder.isEmpty() && (QFile::exists(copy) || QFile::copy(shipped, copy))) {
        return QUrl::fromLocalFile(copy);
    }
    return QUrl(QStringLiteral("qrc") + shipped);
}

namespace {

// Whether PrepareWebEngine turned the X OpenGL integration off, for the application's start only.
bool glIntegrationTurnedOff = false;

}  // namespace

void PrepareWebEngine() {
    // Chromium's own mode for machines short of memory. Without it the engine keeps the decoded pictures
    // of tiles long scrolled past: a gallery of 1,200 tiles scrolled to its end kept about 140 MB of them.
    // Tiles keep their full colour depth: the engine lowers it only on machines of 512 MB or less.
    constexpr QByteArrayView kLowMemory = "--enable-low-end-device-mode";
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains(kLowMemory)) {
        flags += flags.isEmpty() ? kLowMemory.toByteArray() : " " + kLowMemory.toByteArray();
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    // The renderer decodes each original a gallery tile is drawn from at full size (24 MB for 3000 x 2000)
    // into memory from malloc. glibc maps blocks that large on their own at first, but raises that
    // threshold as soon as one is freed, and later ones then come from heaps that keep their pages once
    // freed. A fixed threshold keeps every block of 1 MB or more in a mapping of its own, returned as it is
    // freed. The engine's processes, started later, inherit it.
    if (!qEnvironmentVariableIsSet("MALLOC_MMAP_THRESHOLD_")) {
        qputenv("MALLOC_MMAP_THRESHOLD_", "1048576");
    }
    // The web view is a Qt Quick item inside the window. With a hardware scene graph, every repaint of any
    // widget composes the whole window through OpenGL (software OpenGL where there is no GPU, as under
    // Xvfb): about a third of the UI thread's work for each page a search adds. The software scene graph
    // paints the view's frames into the window's own backing store instead. The web engine then composes
    // its frames without OpenGL too, and the OpenGL context that it makes at start for sharing serves
    // nothing: under X it alone loaded the OpenGL driver (29 MB of LLVM and a thread a core for Mesa's
    // software renderer). Without Qt's X OpenGL integration it is not made.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
            qputenv("QT_XCB_GL_INTEGRATION", "none");
            glIntegrationTurnedOff = true;
        }
    }
}

void FinishWebEngineStart() {
    // Read once, as the application starts; programs the window starts later (the file manager that
    // opens the download folder) keep their OpenGL.
    if (glIntegrationTurnedOff) {
        qunsetenv("QT_XCB_GL_INTEGRATION");
        glIntegrationTurnedOff = false;
    }
}

namespace {

// Enough for a download's eight workers, the UI thread and the web engine's busiest threads to find one
// free as a rule. A download of 600 local pictures, bound by the processor, takes 5-6% longer than with
// glibc's own cap (13% with eight arenas); a cycle of search, download and gallery adds 0.1 MB to the
// process or less, instead of 0.2-0.4 MB.
constexpr int kHeapArenas = 12;

// Runs before QApplication's constructor, whose web engine starts threads, as the argument it is given.
int& ArgumentCountAfterPreparing(int& argc) {
    LimitHeapArenas(kHeapArenas);
    PrepareWebEngine();
    RegisterPictureScheme();
    // The web view shares its rendering contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return argc;
}

}  // namespace

WebEngineApplication::WebEngineApplication(int& argc, char** argv)
    : QApplication(ArgumentCountAfterPreparing(argc), argv) {
    FinishWebEngineStart();
}

QWebEngineProfile* NewWebProfile(QObject* parent) {
    // The service's copies of a gallery. Originals pass through it too when copies fail: at 16 MB, a
    // gallery of 1,200 tiles on their originals, scrolled to its end, peaked 27 MB higher.
    constexpr int kCacheBytes = 8 * 1024 * 1024;
    auto* profile = new QWebEngineProfile(parent);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setHttpCacheMaximumSize(kCacheBytes);
    return profile;
}

void ApplySkin(QApplication& application) {
    QFile skin(QStringLiteral(":/korvel/skin.qss"));
    if (skin.open(QIODevice::ReadOnly)) {
        application.setStyleSheet(QString::fromUtf8(skin.readAll()));
    }
}

}  // namespace korvel
