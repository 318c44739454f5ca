#include "workers.h"

#include <algorithm>

#include "qingli.h"
#include "zhidao.h"

Workers::Workers(QObject* parent) : QObject(parent) {}

Workers::~Workers() {
    StopAll();
    // Finished threads are then deleted as this object's children; each download worker joins its
    // thread as it goes.
    for (const QPointer<korvel::PassThread>& thread : threads_) {
        if (thread) {
            thread->wait();
        }
    }
}

void Workers::Track(korvel::PassThread* thread) {
    std::erase_if(threads_, [](const QPointer<korvel::PassThread>& t) { return t.isNull(); });
    threads_.emplace_back(thread);
    thread->start();
}

void Workers::StartSearch(std::shared_ptr<korvel::WindowPort> window, std::string searchHost,
                          const webutil::PassSettings& settings) {
    Track(new zhidao(std::move(window), std::move(searchHost), settings, this));
}

void Workers::StartSweep(std::shared_ptr<korvel::WindowPort> window, const webutil::PassSettings& settings) {
    Track(new qingli(std::move(window), settings, this));
}

void Workers::StartDownload(std::shared_ptr<korvel::WindowPort> window,
                            const webutil::PassSettings& settings) {
    auto worker = std::make_unique<korvel::DownloadWorker>(*window, settings);
    downloads_.push_back({std::move(window), std::move(worker)});
}

korvel::DownloadWorker* Workers::CurrentDownload() const {
    return downloads_.empty() ? nullptr : downloads_.back().worker.get();
}

void Workers::StopAll() {
    for (const QPointer<korvel::PassThread>& thread : threads_) {
        if (thread) {
            thread->RequestStop();
        }
    }
    for (const Download& download : downloads_) {
        download.worker->RequestStop();
    }
}

int Workers::Running() const {
    const auto threads =
        std::count_if(threads_.begin(), threads_.end(),
                      [](const QPointer<korvel::PassThread>& t) { return t && !t->isFinished(); });
    const auto downloads = std::count_if(downloads_.begin(), downloads_.end(),
                                         [](const Download& d) { return !d.worker->HasEnded(); });
    return static_cast<int>(threads + downloads);
}

bool Workers::AllEnded() const {
    return Running() == 0;
}
