#include "app/workers.h"

#include <algorithm>

#include "threads/freed_memory.h"

namespace korvel {

Workers::Workers(QObject* parent) : QObject(parent) {}

Workers::~Workers() {
    StopAll();
    DetachAll();
    // Each worker joins its thread as it goes: the stop has woken every wait and transfer, and a read
    // can no longer wait for this thread.
}

void Workers::DetachAll() {
    const auto detach = [](const auto& entries) {
        for (const auto& entry : entries) {
            entry.window->Detach();
        }
    };
    detach(searches_);
    detach(sweeps_);
    detach(downloads_);
}

std::function<void()> Workers::EndNotice(const std::shared_ptr<korvel::WindowPort>& window) {
    // Dropped unrun once the port is detached, which this object's end does first.
    ++notYetEnded_;
    return [port = window.get(), this] { port->Post([this] { OnWorkerEnded(); }); };
}

void Workers::StartSearch(std::shared_ptr<korvel::WindowPort> window, korvel::SearchInputs inputs,
                          korvel::ServiceHosts hosts, const korvel::PassSettings& settings,
                          std::function<void(korvel::CollectionOutcome)> onFinished) {
    auto worker = std::make_unique<zhidao>(
        window->Sinks(), std::move(inputs), std::move(hosts), settings,
        [port = window.get(), onFinished = std::move(onFinished)](korvel::CollectionOutcome outcome) {
            port->Post([onFinished, outcome] { onFinished(outcome); });
        },
        EndNotice(window));
    searches_.push_back({std::move(window), std::move(worker)});
}

void Workers::StartSweep(std::shared_ptr<korvel::WindowPort> window, const korvel::PassSettings& settings,
                         std::function<void()> onSwept) {
    auto worker = std::make_unique<qingli>(
        *window, *window, settings,
        [port = window.get(), onSwept = std::move(onSwept)] { port->Post(onSwept); }, EndNotice(window));
    sweeps_.push_back({std::move(window), std::move(worker)});
}

void Workers::StartDownload(std::shared_ptr<korvel::WindowPort> window, korvel::DownloadInputs inputs,
                            const korvel::PassSettings& settings,
                            std::function<void(xiazai::PassEnd)> onPassEnd) {
    if (current_ != nullptr) {
        current_->Retire();
    }
    auto worker = std::make_unique<xiazai>(
        window->Sinks(), std::move(inputs), settings, [] { return std::filesystem::current_path(); },
        [port = window.get(), onPassEnd = std::move(onPassEnd)](xiazai::PassEnd end) {
            port->Post([onPassEnd, end] { onPassEnd(end); });
        },
        EndNotice(window));
    current_ = worker.get();
    downloads_.push_back({std::move(window), std::move(worker)});
}

xiazai* Workers::CurrentDownload() const {
    return current_;
}

void Workers::StopAll() {
    for (const auto& entry : searches_) {
        entry.worker->RequestStop();
    }
    for (const auto& entry : sweeps_) {
        entry.worker->RequestStop();
    }
    for (const auto& entry : downloads_) {
        entry.worker->RequestStop();
    }
}

// Asks the workers themselves; notYetEnded_ falls only when a notice is handled, so the two can
// differ for a moment.
int Workers::Running() const {
    const auto running = [](const auto& entries) {
        return std::count_if(entries.begin(), entries.end(),
                             [](const auto& entry) { return !entry.worker->HasEnded(); });
    };
    return static_cast<int>(running(searches_) + running(sweeps_) + running(downloads_));
}

template <typename Worker, typename Ended>
void Workers::Retire(std::vector<Entry<Worker>>& entries, const Ended& ended) {
    const auto firstEnded = std::stable_partition(entries.begin(), entries.end(),
                                                  [&](const Entry<Worker>& entry) { return !ended(entry); });
    for (auto entry = firstEnded; entry != entries.end(); ++entry) {
        // Its thread has done its last act but may not have exited yet, and its passes close what they
        // hold (connections, the record) as they go: the join and the closing happen on the reaper's thread,
        // the worker before the port it calls.
        reaper_.Post([retired = std::make_shared<Entry<Worker>>(std::move(*entry))] {});
    }
    entries.erase(firstEnded, entries.end());
}

void Workers::OnWorkerEnded() {
    const auto ended = [](const auto& entry) { return entry.worker->HasEnded(); };
    Retire(searches_, ended);
    Retire(sweeps_, ended);
    // The current download worker stays reachable for Pause and Continue even once it has ended.
    Retire(downloads_,
           [&](const Entry<xiazai>& entry) { return entry.worker.get() != current_ && ended(entry); });
    if (--notYetEnded_ == 0) {
        // After the ended workers have gone: what the passes freed goes back to the system.
        reaper_.Post(ReleaseFreedMemory);
        emit allEnded();
    }
}

}  // namespace korvel
