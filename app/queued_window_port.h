#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "passes/pass_sinks.h"

namespace korvel {

// Carries calls from worker threads to a PassWindow that lives on a Qt thread (the window, on the UI
// thread). It knows no widget: the target does the work, on the thread of the context object.
//
// - A call that returns nothing is queued and not waited for; the queue keeps the calls in their order.
// - A call that reads waits for its answer, which therefore sees every earlier call done.
// - A call made on the context's own thread runs at once, after whatever is still queued.
// - Once detached (Detach, or the context going away) queued calls are dropped, a waiting read gets its
//   fallback (no rows, empty texts, false), and every later call returns the fallback at once. So no
//   worker stays blocked on a window that no longer exists.
class QueuedWindowPort : public PassWindow {
  public:
    // target is used only on context's thread and until Detach; context must be on that thread.
    QueuedWindowPort(PassWindow& target, QObject& context);
    QueuedWindowPort(const QueuedWindowPort&) = delete;
    QueuedWindowPort& operator=(const QueuedWindowPort&) = delete;

    // On the context's thread: cuts the port off from its target.
    void Detach();
    // Calls queued and not yet run; for tests and diagnostics.
    std::size_t QueuedCalls() const;
    // Runs action on the context's thread after every call queued before it, like any call that returns
    // nothing; once detached it is dropped. How a worker's end reaches the window.
    void Queue(std::function<void()> action);

    void ClearLog() override;
    void AppendLog(const std::string& line) override;
    void ClearRows() override;
    void AddRows(const std::vector<ResultRow>& rows) override;
    int RowCount() override;
    std::optional<ResultRow> RowAt(int index) override;
    void DeleteRow(int index) override;
    void SetStatus(int index, RowStatus status, const std::string& reason) override;
    void SetSizeFigure(int value) override;
    void ShowProgress(int pass, int done, int total, const std::string& text) override;
    void HideProgress(int pass) override;

    class CallQueue;

  private:
    template <typename Change>
    void Post(Change change);
    template <typename Result, typename Read>
    Result Ask(Result fallback, Read read);

    std::shared_ptr<CallQueue> queue_;
};

}  // namespace korvel
