#include "app/queued_window_port.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace korvel {

namespace {

using Call = std::function<void(PassReports&)>;

class QueuePoster;

}  // namespace

// The calls waiting for the context's thread. Shared by the port, which workers may hold for as long as
// they like, and the poster, a child of the context that goes with it.
class QueuedWindowPort::CallQueue {
  public:
    CallQueue(PassReports& target, QObject& context, std::function<void()> catchUp)
        : target_(&target), catchUp_(std::move(catchUp)), thread_(context.thread()) {}

    void SetPoster(QueuePoster* poster) { poster_ = poster; }

    // Any thread. False once detached, or when no drain could be posted: the call was not queued.
    bool Push(Call call);

    std::size_t Size() const {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }

    bool OnContextThread() const { return QThread::currentThread() == thread_; }
    // Any thread.
    bool Detached() const { return detached_.load(); }

    // Context thread: runs call on the target after every queued call, unless detached.
    void RunNow(const Call& call) {
        Drain(std::chrono::steady_clock::time_point::max());
        if (PassReports* target = Target()) {
            CatchUp();
            call(*target);
        }
    }

    // Context thread.
    void Detach() {
        std::deque<Call> dropped;
        std::lock_guard lock(mutex_);
        detached_ = true;
        target_ = nullptr;
        dropped.swap(calls_);
    }

    // Context thread: runs the queued calls in order until none is left or the deadline has passed; the
    // rest then waits for the next turn of the event loop, so a burst of calls does not hold the thread.
    void Drain(std::chrono::steady_clock::time_point deadline);

  private:
    PassReports* Target() {
        std::lock_guard lock(mutex_);
        return target_;
    }
    void CatchUp() {
        if (catchUp_) {
            catchUp_();
        }
    }
    // Posts one Drain to the poster's thread; false when Qt refused it. The call carries no data: what a
    // worker wrote is handed over through mutex_ alone, which ThreadSanitizer sees.
    bool PostDrain();

    mutable std::mutex mutex_;
    PassReports* target_;  // null once detached
    std::deque<Call> calls_;
    bool drainPosted_ = false;
    std::atomic<bool> detached_{false};
    const std::function<void()> catchUp_;
    QueuePoster* poster_ = nullptr;  // set before any push; gone only after Detach
    QThread* const thread_;
};

namespace {

// How long one turn of the context's event loop runs queued calls before it lets other events in.
constexpr std::chrono::milliseconds kDrainBudget{4};

// Runs the queue's calls on the context's thread. As the context's child it goes with it, and detaches
// the queue first, so no call is posted to it afterwards.
class QueuePoster : public QObject {
  public:
    QueuePoster(std::shared_ptr<QueuedWindowPort::CallQueue> queue, QObject& context)
        : QObject(&context), queue_(std::move(queue)) {
        queue_->SetPoster(this);
    }
    ~QueuePoster() override { queue_->Detach(); }

    // One turn's share of the queue.
    void Drain() { queue_->Drain(std::chrono::steady_clock::now() + kDrainBudget); }

  private:
    std::shared_ptr<QueuedWindowPort::CallQueue> queue_;
};

}  // namespace

bool QueuedWindowPort::CallQueue::PostDrain() {
    return QMetaObject::invokeMethod(poster_, &QueuePoster::Drain, Qt::QueuedConnection);
}

bool QueuedWindowPort::CallQueue::Push(Call call) {
    std::lock_guard lock(mutex_);
    if (target_ == nullptr) {
        return false;
    }
    if (!drainPosted_) {
        if (!PostDrain()) {
            return false;
        }
        drainPosted_ = true;
    }
    calls_.push_back(std::move(call));
    return true;
}

void QueuedWindowPort::CallQueue::Drain(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        Call call;
        PassReports* target = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (calls_.empty() || target_ == nullptr) {
                drainPosted_ = false;
                return;
            }
            // Past the deadline the rest waits for a Drain posted now, which stands for every call still
            // queued (drainPosted_ stays set); should Qt refuse it, the rest runs in this turn.
            if (std::chrono::steady_clock::now() >= deadline && PostDrain()) {
                return;
            }
            call = std::move(calls_.front());
            calls_.pop_front();
            target = target_;
        }
        try {
            CatchUp();
            call(*target);
        } catch (const std::exception&) {
            // A worker's failures end quietly: the call is dropped.
        }
    }
}

QueuedWindowPort::QueuedWindowPort(PassReports& target, QObject& context, std::shared_ptr<LiveRows> rows,
                                   std::function<void()> catchUp)
    : queue_(std::make_shared<CallQueue>(target, context, std::move(catchUp))), rows_(std::move(rows)) {
    new QueuePoster(queue_, context);  // owned by the context
}

void QueuedWindowPort::Detach() {
    queue_->Detach();
}

std::size_t QueuedWindowPort::QueuedCalls() const {
    return queue_->Size();
}

template <typename Change>
void QueuedWindowPort::Post(Change change) {
    if (queue_->OnContextThread()) {
        queue_->RunNow(change);
        return;
    }
    queue_->Push(std::move(change));
}

void QueuedWindowPort::ClearLog() {
    Post([](PassReports& target) { target.ClearLog(); });
}

void QueuedWindowPort::AppendLog(const std::string& line) {
    Post([line](PassReports& target) { target.AppendLog(line); });
}

template <typename Change>
void QueuedWindowPort::ChangeRows(Change change) {
    if (queue_->Detached()) {
        return;
    }
    change(*rows_);
    // On the window's own thread the change shows at once, as every other call there does.
    if (queue_->OnContextThread()) {
        queue_->RunNow([](PassReports&) {});
    }
}

void QueuedWindowPort::ClearRows() {
    ChangeRows([](LiveRows& rows) { rows.Clear(); });
}

void QueuedWindowPort::AddRows(const std::vector<ResultRow>& rows) {
    ChangeRows([&rows](LiveRows& live) { live.Append(rows); });
}

int QueuedWindowPort::RowCount() {
    return queue_->Detached() ? 0 : rows_->Count();
}

std::optional<ResultRow> QueuedWindowPort::RowAt(int index) {
    return queue_->Detached() ? std::nullopt : rows_->At(index);
}

void QueuedWindowPort::DeleteRow(int index) {
    ChangeRows([index](LiveRows& rows) { rows.Remove(index); });
}

void QueuedWindowPort::SetStatus(int index, RowStatus status, const std::string& reason) {
    ChangeRows([&](LiveRows& rows) { rows.SetStatus(index, status, reason); });
}

void QueuedWindowPort::SetSizeFigure(int value) {
    Post([value](PassReports& target) { target.SetSizeFigure(value); });
}

void QueuedWindowPort::Queue(std::function<void()> action) {
    Post([action = std::move(action)](PassReports&) { action(); });
}

void QueuedWindowPort::ShowProgress(int pass, int done, int total, const std::string& text) {
    Post([pass, done, total, text](PassReports& target) { target.ShowProgress(pass, done, total, text); });
}

void QueuedWindowPort::HideProgress(int pass) {
    Post([pass](PassReports& target) { target.HideProgress(pass); });
}

}  // namespace korvel
