#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "download_worker.h"
#include "pass_thread.h"
#include "webutil.h"
#include "window_port.h"

// Every worker the window has started: search and sweep threads, and download workers, the most recent
// of which is the current one that Pause and Continue address. Closing the window stops them all; the
// set never blocks the event loop while they end, except in its destructor, which runs after the window
// has cut the workers off from its controls.
class Workers : public QObject {
    Q_OBJECT

  public:
    explicit Workers(QObject* parent = nullptr);
    ~Workers() override;

    void StartSearch(std::shared_ptr<korvel::WindowPort> window, std::string searchHost,
                     const webutil::PassSettings& settings);
    void StartSweep(std::shared_ptr<korvel::WindowPort> window, const webutil::PassSettings& settings);
    // Starts a download worker and makes it the current one; earlier ones are left as they are.
    void StartDownload(std::shared_ptr<korvel::WindowPort> window, const webutil::PassSettings& settings);
    // The current download worker, or null before the first Start download.
    korvel::DownloadWorker* CurrentDownload() const;

    // Tells every worker to stop: waits and transfers end early, paused and parked workers wake.
    void StopAll();
    bool AllEnded() const;
    // How many workers have not ended yet.
    int Running() const;

  private:
    struct Download {
        std::shared_ptr<korvel::WindowPort> window;  // kept alive for as long as the worker
        std::unique_ptr<korvel::DownloadWorker> worker;
    };

    void Track(korvel::PassThread* thread);

    std::vector<QPointer<korvel::PassThread>> threads_;
    std::vector<Download> downloads_;
};
