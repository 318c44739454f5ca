#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/window_port.h"
#include "collect/qingli.h"
#include "collect/zhidao.h"
#include "download/xiazai.h"
#include "passes/pass_settings.h"
#include "threads/background_pool.h"

namespace korvel {

// Every worker the window has started and that has not ended: search, sweep and download workers. The
// most recent download worker is the current one that Pause and Continue address. Lives on the UI
// thread and never blocks it while workers end. Its destructor stops every worker, detaches the port they
// were given, the window's one port that all of them share (so nothing a worker still does reaches the
// window), and joins them: it is safe whether or not the window has detached the port already.
class Workers : public QObject {
    Q_OBJECT

  public:
    explicit Workers(QObject* parent = nullptr);
    ~Workers() override;

    // Each worker reports to window; its end handler is posted through it, so it runs on the window's
    // thread after every call the worker made before it, and not at all once the port is detached.
    void StartSearch(std::shared_ptr<korvel::WindowPort> window, korvel::SearchInputs inputs,
                     korvel::ServiceHosts hosts, const korvel::PassSettings& settings,
                     std::function<void(korvel::CollectionOutcome)> onFinished);
    void StartSweep(std::shared_ptr<korvel::WindowPort> window, const korvel::PassSettings& settings,
                    std::function<void()> onSwept);
    // Starts a download worker and makes it the current one. The one it replaces can no longer be paused
    // or continued, so it is retired: it ends now if it waits, or where it would next wait.
    void StartDownload(std::shared_ptr<korvel::WindowPort> window, korvel::DownloadInputs inputs,
                       const korvel::PassSettings& settings, std::function<void(xiazai::PassEnd)> onPassEnd);
    // The current download worker, or null before the first Start download.
    xiazai* CurrentDownload() const;

    // Tells every worker to stop: waits and transfers end early, paused and parked workers wake.
    void StopAll();
    // How many workers have not ended yet.
    int Running() const;
    bool AllEnded() const { return Running() == 0; }

  signals:
    // On the UI thread, when a worker's end leaves none running.
    void allEnded();

  private:
    // A worker with the port it calls (the window's, shared), which must live as long as it does.
    template <typename Worker>
    struct Entry {
        std::shared_ptr<korvel::WindowPort> window;
        std::unique_ptr<Worker> worker;
    };

    // Cuts the port every worker calls off from the window.
    void DetachAll();
    // Handed to each worker as its last act, posted through its port: the UI thread then prunes the ended
    // ones.
    std::function<void()> EndNotice(const std::shared_ptr<korvel::WindowPort>& window);
    void OnWorkerEnded();
    // Moves the ended entries out, to be destroyed on the reaper's thread.
    template <typename Worker, typename Ended>
    void Retire(std::vector<Entry<Worker>>& entries, const Ended& ended);

    std::vector<Entry<zhidao>> searches_;
    std::vector<Entry<qingli>> sweeps_;
    std::vector<Entry<xiazai>> downloads_;
    xiazai* current_ = nullptr;
    int notYetEnded_ = 0;  // workers started whose end has not been handled yet
    // Last: goes first, joining what it is still destroying; entries not yet taken are destroyed where the
    // pool goes, joined as they go.
    BackgroundPool reaper_{1};
};

}  // namespace korvel
