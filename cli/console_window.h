#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "passes/pass_sinks.h"
#include "results/row_store.h"

namespace korvel {

// The window as a terminal shows it: log lines go to log, one per line; progress goes to progress, as a
// bar redrawn in place on one line when barColumns is set (it gives the terminal's width at each
// redraw), else as plain lines. The rows are held here. A keyword's search and its download may report
// at once, from two threads: each call takes the window's lock.
class ConsoleWindow : public PassWindow {
  public:
    ConsoleWindow(std::FILE* log, std::FILE* progress, std::function<int()> barColumns);
    ~ConsoleWindow() override;
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    // Within a batch, what every log line and the progress start with: the keyword, and its place.
    void SetPrefixes(std::string logPrefix, std::string progressPrefix);

    // A terminal keeps what it printed.
    void ClearLog() override {}
    void AppendLog(const std::string& line) override;
    void ClearRows() override;
    void AddRows(const std::vector<ResultRow>& rows) override;
    int RowCount() override;
    std::optional<ResultRow> RowAt(int index) override;
    void DeleteRow(int index) override;
    // A failed picture is told at once: "失败 <ID> <address>：<reason>".
    void SetStatus(int index, RowStatus status, const std::string& reason) override;
    // The terminal has no label for it; the closing lines give the counts.
    void SetSizeFigure(int) override {}
    // One pass runs at a time here, so the pass number is not needed.
    void ShowProgress(int pass, int done, int total, const std::string& text) override;
    void HideProgress(int pass) override;

    std::vector<ResultRow> Rows() const;

  private:
    // Each with the lock held.
    void PrintLog(const std::string& line);
    void DrawBar();
    void ClearBar();

    mutable std::mutex mutex_;
    std::string logPrefix_;
    std::string progressPrefix_;
    std::FILE* log_;
    std::FILE* progress_;
    std::function<int()> barColumns_;
    RowStore rows_;

    // The progress being shown: its figures, and when its series (same total) began, for the rate.
    bool barShown_ = false;
    int done_ = 0;
    int total_ = 0;
    std::string text_;
    std::chrono::steady_clock::time_point seriesStart_;
};

}  // namespace korvel
