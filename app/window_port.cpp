#include "app/window_port.h"

#include <atomic>
#include <exception>
#include <mutex>

namespace korvel {

// What the port's posted calls reach the window through. Shared by the port, which workers may hold for
// as long as they like, and every call posted and not yet run.
struct WindowPort::Link {
    // Guards context against going while a call is posted to it.
    std::mutex mutex;
    QObject* context;               // null once detached
    PassReports* target;            // context thread only
    std::function<void()> catchUp;  // context thread only
    std::atomic<bool> detached{false};
    QMetaObject::Connection contextGone;

    // Context thread.
    void Detach() {
        const std::lock_guard lock(mutex);
        detached = true;
        context = nullptr;
        target = nullptr;
        QObject::disconnect(contextGone);
    }
};

WindowPort::WindowPort(PassReports& target, QObject& context, std::shared_ptr<RowStore> rows,
                       std::function<void()> catchUp)
    : link_(std::make_shared<Link>()), rows_(std::move(rows)) {
    link_->context = &context;
    link_->target = &target;
    link_->catchUp = std::move(catchUp);
    // Direct: runs on the context's thread as it goes, before any call can be posted to it again.
    link_->contextGone = QObject::connect(&context, &QObject::destroyed, [link = link_] { link->Detach(); });
}

void WindowPort::Detach() {
    link_->Detach();
}

void WindowPort::Post(std::function<void()> action) {
    const std::lock_guard lock(link_->mutex);
    if (link_->context == nullptr) {
        return;
    }
    // Qt runs calls posted to one receiver in the order they were posted, and drops those still waiting
    // when the receiver goes.
    QMetaObject::invokeMethod(
        link_->context,
        [link = link_, action = std::move(action)] {
            if (link->target == nullptr) {
                return;  // detached after it was posted
            }
            try {
                if (link->catchUp) {
                    link->catchUp();
                }
                action();
            } catch (const std::exception&) {
                // A worker's failures end quietly: the call is dropped.
            }
        },
        Qt::QueuedConnection);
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
