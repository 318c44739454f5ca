#pragma once

#include <QApplication>
#include <QObject>
#include <QString>
#include <QUrl>

class QWebEngineProfile;

namespace korvel {

// KORVEL_START_PAGE, read at each call: the address (or local file) shown at start-up. When it is unset or
// empty, the page in the program's resources, copied into folder and shown from there (or from the
// resources when the copy cannot be made). KORVEL_SEARCH_HOST is read by korvel::SearchHost and
// KORVEL_BING_HOST by korvel::BingHost.
QUrl StartPage(const QString& folder);

// Sets the web engine up as the window needs it: its command-line flags, added to QTWEBENGINE_CHROMIUM_FLAGS
// after any the user set there, and Qt Quick's software scene graph for the web view unless QT_QUICK_BACKEND
// names another, and then no OpenGL under X. Called before the QApplication is made.
void PrepareWebEngine();

// Takes back what PrepareWebEngine set for the application's start alone, so that the programs the window
// starts do not inherit it. Called once the QApplication is made.
void FinishWebEngineStart();

// The application as the window needs it: the heap's arenas capped, PrepareWebEngine, the picture scheme
// registered and shared OpenGL contexts before Qt starts, whose web engine starts inside the constructor, and
// FinishWebEngineStart as soon as it has.
class WebEngineApplication : public QApplication {
  public:
    WebEngineApplication(int& argc, char** argv);
};

// The web view's own profile, a child of parent: off the record, as Qt's default one is, with an HTTP cache
// in memory of a size Korvel sets, where the engine's own choice grows with every picture a gallery shows.
// A page made on it must be deleted before it.
QWebEngineProfile* NewWebProfile(QObject* parent);

// Gives the application the program's skin: its style sheet from the resources.
void ApplySkin(QApplication& application);

}  // namespace korvel
