#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "passes/pass_sinks.h"
#include "results/row_store.h"

namespace korvel {

// The window as worker threads see it. It knows no widget, and no call waits for the UI thread:
//
// - Rows are read and changed in the row store, at once, from any thread.
// - Every report is one call posted to the UI thread, where the target takes it: run there in the order
//   the workers made them, each after catchUp has brought the window's copy of the rows up to every row
//   change made before it. A row change posts a catch-up of its own. The calls wait under a mutex; what
//   Qt carries to the UI thread is a data-free run of those waiting (see Link).
// - Once detached (Detach, or the context going away) posted calls are dropped, and every later call does
//   nothing: no rows are read or changed any more.
class WindowPort : public PassWindow {
  public:
    // target and catchUp are used only on context's thread and until Detach; context lives on that thread.
    WindowPort(PassReports& target, QObject& context, std::shared_ptr<RowStore> rows,
               std::function<void()> catchUp = {});
    WindowPort(const WindowPort&) = delete;
    WindowPort& operator=(const WindowPort&) = delete;

    // On the context's thread: cuts the port off from its target.
    void Detach();
    // Any thread: runs action on the context's thread after every call posted before it, unless the port
    // is detached by then. How a worker's end reaches the window.
    void Post(std::function<void()> action);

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

    struct Link;

  private:
    // Posts call on the target.
    void Report(std::function<void(PassReports&)> call);
    // Makes change to the rows unless detached, then posts the catch-up.
    template <typename Change>
    void ChangeRows(Change change);

    std::shared_ptr<Link> link_;
    std::shared_ptr<RowStore> rows_;
};

}  // namespace korvel
