#include "app/window_port.h"

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>

namespace korvel {

// What the port's calls reach the window through. Shared by the port, which workers may hold for as long as
// they like, and its receiver on the context's thread.
//
// Qt hands a queued call to the receiver's thread under a lock of its own, which ThreadSanitizer cannot
// see, so a call whose functor carried the worker's data was reported as a race. The calls therefore wait
// under this mutex, and the event Qt carries holds nothing but which receiver runs them.
struct WindowPort::Link {
    std::mutex mutex;
    QObject* receiver = nullptr;              // null once detached
    PassReports* target = nullptr;            // context thread only
    std::function<void()> catchUp;            // context thread only
    std::deque<std::function<void()>> calls;  // posted and not yet run, in order
    bool runPosted = false;                   // a Run is on its way to the receiver
    std::atomic<bool> detached{false};

    // Context thread.
    void Detach() {
        std::deque<std::function<void()>> dropped;
        const std::lock_guard lock(mutex);
        detached = true;
        receiver = nullptr;
        target = nullptr;
        dropped.swap(calls);
    }

    // Context thread: runs the calls posted so far, and those posted meanwhile, in order.
    void Run() {
        for (;;) {
            std::function<void()> call;
            {
                const std::lock_guard lock(mutex);
                if (calls.empty() || target == nullptr) {
                    runPosted = false;
                    return;
                }
                call = std::move(calls.front());
                calls.pop_front();
            }
            try {
                if (catchUp) {
                    catchUp();
                }
                call();
            } catch (const std::exception&) {
                // A worker's failures end quietly: the call is dropped.
            }
        }
    }
};

namespace {

// Runs the port's calls on the context's thread. As the context's child it goes with it, and detaches the
// port first, so nothing is posted to it afterwards; Qt drops a Run still on its way.
class PortReceiver : public QObject {
  public:
    PortReceiver(std::shared_ptr<WindowPort::Link> link, QObject& context)
        : QObject(&context), link_(std::move(link)) {}
    ~PortReceiver() override { link_->Detach(); }

    void Run() { link_->Run(); }

  private:
    std::shared_ptr<WindowPort::Link> link_;
};

}  // namespace

WindowPort::WindowPort(PassReports& target, QObject& context, std::shared_ptr<RowStore> rows,
                       std::function<void()> catchUp)
    : link_(std::make_shared<Link>()), rows_(std::move(rows)) {
    link_->target = &target;
    link_->catchUp = std::move(catchUp);
    link_->receiver = new PortReceiver(link_, context);  // owned by the context
}

void WindowPort::Detach() {
    link_->Detach();
}

void WindowPort::Post(std::function<void()> action) {
    const std::lock_guard lock(link_->mutex);
    if (link_->receiver == nullptr) {
        return;
    }
    link_->calls.push_back(std::move(action));
    if (!link_->runPosted) {
        link_->runPosted = QMetaObject::invokeMethod(static_cast<PortReceiver*>(link_->receiver),
                                                     &PortReceiver::Run, Qt::QueuedConnection);
    }
}

void WindowPort::Report(std::function<void(PassReports&)> call) {
    Post([link = link_.get(), call = std::move(call)] { call(*link->target); });
}

void WindowPort::ClearLog() {
    Report([](PassReports& target) { target.ClearLog(); });
}

void WindowPort::AppendLog(const std::string& line) {
    Report([line](PassReports& target) { target.AppendLog(line); });
}

template <typename Change>
void WindowPort::ChangeRows(Change change) {
    if (link_->detached) {
        return;
    }
    change(*rows_);
    Post([] {});
}

void WindowPort::ClearRows() {
    ChangeRows([](RowStore& rows) { rows.Clear(); });
}

void WindowPort::AddRows(const std::vector<ResultRow>& rows) {
    ChangeRows([&rows](RowStore& stored) { stored.Append(rows); });
}

int WindowPort::RowCount() {
    return link_->detached ? 0 : rows_->Count();
}

std::optional<ResultRow> WindowPort::RowAt(int index) {
    return link_->detached ? std::nullopt : rows_->At(index);
}

void WindowPort::DeleteRow(int index) {
    ChangeRows([index](RowStore& rows) { rows.Remove(index); });
}

void WindowPort::SetStatus(int index, RowStatus status, const std::string& reason) {
    ChangeRows([&](RowStore& rows) { rows.SetStatus(index, status, reason); });
}

void WindowPort::SetSizeFigure(int value) {
    Report([value](PassReports& target) { target.SetSizeFigure(value); });
}

void WindowPort::ShowProgress(int pass, int done, int total, const std::string& text) {
    Report([pass, done, total, text](PassReports& target) { target.ShowProgress(pass, done, total, text); });
}

void WindowPort::HideProgress(int pass) {
    Report([pass](PassReports& target) { target.HideProgress(pass); });
}

}  // namespace korvel
