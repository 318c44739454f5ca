#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "passes/pass_sinks.h"
#include "results/row_store.h"

namespace korvel {

// A window held in memory, for running the passes without Qt. Its rows are in a row store, as the real
// window's are; the rest of its state is under one mutex, as the real window keeps it on its UI thread.
// The test thread may read and change the state while a worker runs. Besides the sinks it records the
// window's own actions that workers' end reports lead to.
class MemoryWindow : public PassWindow {
  public:
    struct Progress {
        int pass;
        int done;
        int total;
        std::string text;
    };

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

    // The window's actions, recorded: Show all keeps the rows it would show.
    void ShowAll();
    void OpenDownloadRoot();
    void EnableDownloadButtons();

    // Test side. SetRows replaces the rows with these, statuses as they carry them.
    void SetRows(std::vector<ResultRow> rows);
    std::vector<ResultRow> Rows() const;
    std::vector<std::string> Log() const;
    std::vector<int> SizeFigures() const;  // every value set, in order
    int ShowAllCount() const;
    int OpenDownloadRootCount() const;
    int EnableDownloadButtonsCount() const;
    // Rows as they stood at each ShowAll.
    std::vector<std::vector<ResultRow>> ShownGalleries() const;
    // Every progress shown, in order, and whether a pass's progress is showing now.
    std::vector<Progress> ProgressShown() const;
    bool ProgressVisible() const;
    // Called with the call's name after every call, outside the lock; lets a test act at a known point.
    void SetOnCall(std::function<void(const std::string&)> hook);
    // The named calls throw std::runtime_error from now on, as calls to a window that went away might.
    void FailCalls(std::vector<std::string> calls);

  private:
    // Runs change, unless the call is one that fails, then tells the hook.
    template <typename Change>
    auto Call(const std::string& name, Change change);

    mutable std::mutex mutex_;
    RowStore rows_;
    std::vector<std::string> log_;
    std::vector<int> sizeFigures_;
    std::vector<std::vector<ResultRow>> galleries_;
    std::vector<Progress> progress_;
    std::vector<int> passesShowing_;
    int openCount_ = 0;
    int enableCount_ = 0;
    std::vector<std::string> failing_;
    std::function<void(const std::string&)> onCall_;
};

}  // namespace korvel
