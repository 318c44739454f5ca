#include "app/queued_window_port.h"

#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace korvel {

namespace {

// One queued call. abandon, when set, releases a worker waiting for the call's answer.
struct Call {
    std::function<void(PassWindow&)> run;
    std::function<void()> abandon;
};

// The answer to one read, handed from the context's thread to the waiting worker.
template <typename Result>
class PendingRead {
  public:
    explicit PendingRead(Result fallback) : result_(std::move(fallback)) {}

    void Finish(Result result) {
        {
            std::lock_guard lock(mutex_);
            result_ = std::move(result);
            done_ = true;
        }
        ready_.notify_one();
    }

    // The call will never run: the fallback stands.
    void Abandon() {
        {
            std::lock_guard lock(mutex_);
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

class QueuePoster;

}  // namespace

// The calls waiting for the context's thread. Shared by the port, which workers may hold for as long as
// they like, and the poster, a child of the context that goes with it.
class QueuedWindowPort::CallQueue {
  public:
    CallQueue(PassWindow& target, QObject& context) : target_(&target), thread_(context.thread()) {}

    void SetPoster(QueuePoster* poster) { poster_ = poster; }

    // Any thread. False once detached, or when no drain could be posted: the call was not queued.
    bool Push(Call call);

    std::size_t Size() const {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }

    bool OnContextThread() const { return QThread::currentThread() == thread_; }

    // Context thread: the target, after every queued call has run; null once detached.
    PassWindow* Target() {
        Drain(std::chrono::steady_clock::time_point::max());
        std::lock_guard lock(mutex_);
        return target_;
    }

    // Context thread.
    void Detach() {
        std::deque<Call> dropped;
        {
            std::lock_guard lock(mutex_);
            target_ = nullptr;
            dropped.swap(calls_);
        }
        for (Call& call : dropped) {
            if (call.abandon) {
                call.abandon();
            }
        }
    }

    // Context thread: runs the queued calls in order until none is left or the deadline has passed; the
    // rest then waits for the next turn of the event loop, so a burst of calls does not hold the thread.
    void Drain(std::chrono::steady_clock::time_point deadline);

  private:
    // Posts one Drain to the poster's thread; false when Qt refused it. The call carries no data: what a
    // worker wrote is handed over through mutex_ alone, which ThreadSanitizer sees.
    bool PostDrain();

    mutable std::mutex mutex_;
    PassWindow* target_;  // null once detached
    std::deque<Call> calls_;
    bool drainPosted_ = false;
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
        PassWindow* target = nullptr;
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
            call.run(*target);
        } catch (const std::exception&) {
            // A worker's failures end quietly: the call is dropped, a waiting read gets its fallback.
            if (call.abandon) {
                call.abandon();
            }
        }
    }
}

QueuedWindowPort::QueuedWindowPort(PassWindow& target, QObject& context)
    : queue_(std::make_shared<CallQueue>(target, context)) {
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
        if (PassWindow* target = queue_->Target()) {
            change(*target);
        }
        return;
    }
    queue_->Push({std::move(change), {}});
}

template <typename Result, typename Read>
Result QueuedWindowPort::Ask(Result fallback, Read read) {
    if (queue_->OnContextThread()) {
        PassWindow* target = queue_->Target();
        return target != nullptr ? read(*target) : fallback;
    }
    auto pending = std::make_shared<PendingRead<Result>>(fallback);
    Call call{[pending, read](PassWindow& target) { pending->Finish(read(target)); },
              [pending] { pending->Abandon(); }};
    if (!queue_->Push(std::move(call))) {
        return fallback;
    }
    return pending->Wait();
}

void QueuedWindowPort::ClearLog() {
    Post([](PassWindow& target) { target.ClearLog(); });
}

void QueuedWindowPort::AppendLog(const std::string& line) {
    Post([line](PassWindow& target) { target.AppendLog(line); });
}

void QueuedWindowPort::ClearRows() {
    Post([](PassWindow& target) { target.ClearRows(); });
}

void QueuedWindowPort::AddRows(const std::vector<ResultRow>& rows) {
    Post([rows](PassWindow& target) { target.AddRows(rows); });
}

int QueuedWindowPort::RowCount() {
    return Ask(0, [](PassWindow& target) { return target.RowCount(); });
}

std::optional<ResultRow> QueuedWindowPort::RowAt(int index) {
    return Ask(std::optional<ResultRow>(), [index](PassWindow& target) { return target.RowAt(index); });
}

void QueuedWindowPort::DeleteRow(int index) {
    Post([index](PassWindow& target) { target.DeleteRow(index); });
}

void QueuedWindowPort::SetStatus(int index, RowStatus status, const std::string& reason) {
    Post([index, status, reason](PassWindow& target) { target.SetStatus(index, status, reason); });
}

void QueuedWindowPort::SetSizeFigure(int value) {
    Post([value](PassWindow& target) { target.SetSizeFigure(value); });
}

void QueuedWindowPort::Queue(std::function<void()> action) {
    Post([action = std::move(action)](PassWindow&) { action(); });
}

void QueuedWindowPort::ShowProgress(int pass, int done, int total, const std::string& text) {
    Post([pass, done, total, text](PassWindow& target) { target.ShowProgress(pass, done, total, text); });
}

void QueuedWindowPort::HideProgress(int pass) {
    Post([pass](PassWindow& target) { target.HideProgress(pass); });
}

}  // namespace korvel
