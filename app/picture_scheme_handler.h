#pragma once

#include <QWebEngineUrlSchemeHandler>
#include <atomic>
#include <stop_token>

#include "threads/background_pool.h"

class QWebEngineProfile;
class QWebEngineUrlRequestJob;

namespace korvel {

// Registers the picture scheme (results/picture_scheme.h) with the web engine. Called before the
// QApplication is made: the engine takes schemes only before it starts.
void RegisterPictureScheme();

// Answers the picture scheme on a web profile with the program's own transfers, so a gallery shows its
// pictures where the web engine cannot reach them itself (a proxy that wants a password). Each picture is
// fetched on one of the handler's own threads, through the process's proxy, with the row's source page as
// Referer as the downloads send it; the UI thread only hands the bytes over. A picture that cannot be had
// fails its request, and the page moves on to its next address. A request the engine drops before its picture
// arrives (a tile scrolled away, a new page) stops its transfer. Only http and https addresses are fetched,
// and only for pages that are local files: the preview pages.
class PictureSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

  public:
    // Installs a handler on profile, whose child it is.
    static void InstallOn(QWebEngineProfile* profile);

    explicit PictureSchemeHandler(QObject* parent = nullptr);
    ~PictureSchemeHandler() override;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // Pictures asked for whose transfer has not ended; for tests.
    int Fetching() const { return fetching_; }

  private:
    std::stop_source closing_;  // stops every transfer as the handler goes
    std::atomic<int> fetching_ = 0;
    BackgroundPool transfers_;  // last: its threads end before what they use goes
};

}  // namespace korvel
