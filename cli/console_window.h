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

// The log and the progress as a terminal shows them: log lines go to log, one per line; progress goes to
// progress, as a bar redrawn in place on one line when barColumns is set (it gives the terminal's width at
// each redraw), else as plain lines. Several passes may report at once, from their own threads: each call
// takes the console's lock, and the progress shown is that of the pass that reported last.
class ConsoleWindow : public PassReports {
  public:
    ConsoleWindow(std::FILE* log, std::FILE* progress, std::function<int()> barColumns);
    ~ConsoleWindow() override;
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    // A terminal keeps what it printed.
    void ClearLog() override {}
    void AppendLog(const std::string& line) override;
    // The terminal has no label for it; the closing lines give the counts.
    void SetSizeFigure(int) override {}
    void ShowProgress(int pass, int done, int total, const std::string& text) override;
    // Hides the progress when it is that pass's.
    void HideProgress(int pass) override;

  private:
    // Each with the lock held.
    void DrawBar();
    void ClearBar();

    std::mutex mutex_;
    std::FILE* log_;
    std::FILE* progress_;
    std::function<int()> barColumns_;

    // The progress being shown: its pass and figures, and when its series (same total) began, for the rate.
    bool barShown_ = false;
    int pass_ = 0;
    int done_ = 0;
    int total_ = 0;
    std::string text_;
    std::chrono::steady_clock::time_point seriesStart_;
};

// One keyword's window on the console: its rows, held in a row store, and its log lines and progress,
// which start with its prefixes within a batch (the keyword, and its place). Any thread.
class KeywordWindow : public PassWindow {
  public:
    KeywordWindow(ConsoleWindow& console, std::string logPrefix = {}, std::string progressPrefix = {});

    void ClearLog() override {}
    void AppendLog(const std::string& line) override;
    void ClearRows() override;
    void AddRows(const std::vector<ResultRow>& rows) override;
    int RowCount() override;
    std::optional<ResultRow> RowAt(int index) override;
    void DeleteRow(int index) override;
    // A failed picture is told at once: "失败 <ID> <address>：<reason>".
    void SetStatus(int index, RowStatus status, const std::string& reason) override;
    void SetSizeFigure(int) override {}
    void ShowProgress(int pass, int done, int total, const std::string& text) override;
    void HideProgress(int pass) override { console_.HideProgress(pass); }

    std::vector<ResultRow> Rows() const;

  private:
    ConsoleWindow& console_;
    const std::string logPrefix_;
    const std::string progressPrefix_;
    RowStore rows_;
};

}  // namespace korvel
