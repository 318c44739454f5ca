#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "passes/pass_sinks.h"
#include "results/live_rows.h"

namespace korvel {

// The window as worker threads see it. It knows no widget, and no call waits for the context's thread (the
// window's UI thread):
//
// - Rows are read and changed in the live rows, at once, from any thread.
// - Every other call is queued to the target, which does the work on the context's thread; the queue keeps
//   the calls in their order. Before each of them, catchUp runs there, so that the copy of the rows the
//   window shows has taken every row change made before the call.
// - A call made on the context's own thread runs at once, after whatever is still queued.
// - Once detached (Detach, or the context going away) queued calls are dropped, and every later call does
//   nothing: no rows are read or changed any more.
class QueuedWindowPort : public PassWindow {
  public:
    // target and catchUp are used only on context's thread and until Detach; context must be on that
    // thread.
    QueuedWindowPort(PassReports& target, QObject& context, std::shared_ptr<LiveRows> rows,
                     std::function<void()> catchUp = {});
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
    template <typename Change>
    void ChangeRows(Change change);

    std::shared_ptr<CallQueue> queue_;
    std::shared_ptr<LiveRows> rows_;
};

}  // namespace korvel
