#include "app/ui_window_port.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <memory>

#include "app/Unitlumra.h"

namespace {

// The answer to one call, handed from the UI thread to the waiting worker.
template <typename Result>
class PendingCall {
  public:
    explicit PendingCall(Result fallback) : result_(std::move(fallback)) {}

    void Finish(Result result) {
        {
            std::lock_guard lock(mutex_);
            result_ = std::move(result);
            done_ = true;
        }
        ready_.notify_one();
    }

    // Releases the worker; when the call never ran (the window went first) the fallback stands.
    void Abandon() {
        {
            std::lock_guard lock(mutex_);
            if (done_) {
                return;
            }
            done_ = true;
        }
        ready_.notify_one();
    }

    Result Wait() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return done_; });
        return std::move(result_);
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    Result result_;
    bool done_ = false;
};

// Travels inside the queued call. Qt destroys the call unrun when its receiver goes, and then this
// releases the worker; after a run it changes nothing. Move-only, so only the copy inside the call acts.
template <typename Result>
class AbandonOnDestroy {
  public:
    explicit AbandonOnDestroy(std::shared_ptr<PendingCall<Result>> call) : call_(std::move(call)) {}
    AbandonOnDestroy(AbandonOnDestroy&&) noexcept = default;
    AbandonOnDestroy& operator=(AbandonOnDestroy&&) noexcept = default;
    ~AbandonOnDestroy() {
        if (call_) {
            call_->Abandon();
        }
    }

  private:
    std::shared_ptr<PendingCall<Result>> call_;
};

// No void in PendingCall: calls without a result carry this instead.
struct NoResult {};

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

UiWindowPort::UiWindowPort(Tfrmlumra& window) : window_(&window) {}

void UiWindowPort::Detach() {
    std::lock_guard lock(mutex_);
    window_ = nullptr;
}

template <typename Result, typename Action>
Result UiWindowPort::Run(Result fallback, Action action) {
    std::unique_lock lock(mutex_);
    Tfrmlumra* window = window_;
    if (window == nullptr) {
        return fallback;
    }
    if (QThread::currentThread() == window->thread()) {
        lock.unlock();
        return action(*window);
    }
    auto call = std::make_shared<PendingCall<Result>>(fallback);
    // Posted while the lock is held, so the window cannot be detached and destroyed in between. Queued
    // calls to one receiver run in the order they were posted.
    QMetaObject::invokeMethod(
        window,
        [call, window, action, guard = AbandonOnDestroy<Result>(call)] { call->Finish(action(*window)); },
        Qt::QueuedConnection);
    lock.unlock();
    return call->Wait();
}

template <typename Action>
void UiWindowPort::Run(Action action) {
    Run(NoResult{}, [&action](Tfrmlumra& window) {
        action(window);
        return NoResult{};
    });
}

void UiWindowPort::ClearLog() {
    Run([](Tfrmlumra& window) { window.ClearLog(); });
}

void UiWindowPort::AppendLog(const std::string& line) {
    Run([&line](Tfrmlumra& window) { window.AppendLog(ToQt(line)); });
}

void UiWindowPort::ClearRows() {
    Run([](Tfrmlumra& window) { window.ClearRows(); });
}

void UiWindowPort::AddRow(const std::string& id, const std::string& address, const std::string& width,
                          const std::string& height) {
    Run([&](Tfrmlumra& window) { window.AddRow(ToQt(id), ToQt(address), ToQt(width), ToQt(height)); });
}

void UiWindowPort::AddRows(const std::vector<korvel::ResultRow>& rows) {
    Run([&rows](Tfrmlumra& window) {
        for (const korvel::ResultRow& row : rows) {
            window.AddRow(ToQt(row.id), ToQt(row.address), ToQt(row.width), ToQt(row.height));
        }
    });
}

int UiWindowPort::RowCount() {
    return Run(0, [](Tfrmlumra& window) { return window.RowCount(); });
}

std::optional<korvel::ResultRow> UiWindowPort::RowAt(int index) {
    return Run(std::optional<korvel::ResultRow>(), [index](Tfrmlumra& window) {
        return index >= 0 && index < window.RowCount() ? std::optional(window.Row(index)) : std::nullopt;
    });
}

bool UiWindowPort::DeleteRow(int index) {
    return Run(false, [index](Tfrmlumra& window) { return window.DeleteRow(index); });
}

bool UiWindowPort::SetStatus(int index, const std::string& status) {
    return Run(false, [index, &status](Tfrmlumra& window) { return window.SetStatus(index, ToQt(status)); });
}

void UiWindowPort::SetSizeFigure(int value) {
    Run([value](Tfrmlumra& window) { window.SetSizeFigure(value); });
}

std::string UiWindowPort::Keyword() {
    return Run(std::string(), [](Tfrmlumra& window) { return window.edt1->text().toStdString(); });
}

int UiWindowPort::DepthIndex() {
    return Run(-1, [](Tfrmlumra& window) { return window.DepthIndex(); });
}

void UiWindowPort::ShowAll() {
    Run([](Tfrmlumra& window) {
        try {
            window.ShowGallery();
        } catch (const std::exception&) {
            // A worker's failure ends it without a message; Show all is its last step, so the view
            // simply keeps what it showed.
        }
    });
}

void UiWindowPort::OpenDownloadRoot() {
    Run([](Tfrmlumra& window) { window.OpenDownloadRoot(); });
}

void UiWindowPort::EnableDownloadButtons() {
    Run([](Tfrmlumra& window) { window.EnableDownloadButtons(); });
}

void UiWindowPort::ShowProgress(int done, int total, const std::string& text) {
    Run([done, total, &text](Tfrmlumra& window) { window.ShowProgress(done, total, ToQt(text)); });
}

void UiWindowPort::HideProgress() {
    Run([](Tfrmlumra& window) { window.HideProgress(); });
}
