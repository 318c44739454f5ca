#pragma once

#include <mutex>

#include "results/window_port.h"

class Tfrmlumra;

// The window as workers see it. Every call runs on the UI thread, in the order the calls are made, and
// the calling worker waits for it, so reads return what the controls hold at that moment. A call made on
// the UI thread itself runs at once.
//
// The window detaches the port when it is destroyed. From then on every call returns at once with an
// empty answer (no rows, empty texts), and a worker that was waiting for a call is released the same way,
// so a worker never blocks on a window that is gone.
class UiWindowPort : public korvel::WindowPort {
  public:
    explicit UiWindowPort(Tfrmlumra& window);
    UiWindowPort(const UiWindowPort&) = delete;
    UiWindowPort& operator=(const UiWindowPort&) = delete;

    // Called by the window on the UI thread as it goes.
    void Detach();

    void ClearLog() override;
    void AppendLog(const std::string& line) override;
    void ClearRows() override;
    void AddRow(const std::string& id, const std::string& address, const std::string& width,
                const std::string& height) override;
    void AddRows(const std::vector<korvel::ResultRow>& rows) override;
    int RowCount() override;
    std::optional<korvel::ResultRow> RowAt(int index) override;
    bool DeleteRow(int index) override;
    bool SetStatus(int index, const std::string& status) override;
    void SetSizeFigure(int value) override;
    std::string Keyword() override;
    int DepthIndex() override;
    void ShowAll() override;
    void OpenDownloadRoot() override;
    void EnableDownloadButtons() override;
    void ShowProgress(int done, int total, const std::string& text) override;
    void HideProgress() override;

  private:
    // Runs action(window) on the UI thread and returns its result, or fallback once detached.
    template <typename Result, typename Action>
    Result Run(Result fallback, Action action);

    template <typename Action>
    void Run(Action action);

    std::mutex mutex_;
    Tfrmlumra* window_;  // null once detached; guarded by mutex_
};
