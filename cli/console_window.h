#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "results/window_port.h"

namespace korvel {

// The window as a terminal shows it: log lines go to standard output, one per line; progress goes to
// standard error, as a bar redrawn in place when that is a terminal, else as plain lines. The rows are
// held here. Used from one thread.
class ConsoleWindow : public WindowPort {
  public:
    ConsoleWindow(std::FILE* log, std::FILE* progress, bool progressIsTerminal);
    ~ConsoleWindow() override;
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    void ClearLog() override {}
    void AppendLog(const std::string& line) override;
    void ClearRows() override { rows_.clear(); }
    void AddRow(const std::string& id, const std::string& address, const std::string& width,
                const std::string& height) override;
    void AddRows(const std::vector<ResultRow>& rows) override;
    int RowCount() override { return static_cast<int>(rows_.size()); }
    std::optional<ResultRow> RowAt(int index) override;
    bool DeleteRow(int index) override;
    bool SetStatus(int index, const std::string& status) override;
    void SetSizeFigure(int) override {}
    std::string Keyword() override { return keyword_; }
    int DepthIndex() override { return depthIndex_; }
    bool SkipSimilar() override { return skipSimilar_; }
    // A collection pass ends with Show all only when every page was read.
    void ShowAll() override { shownAll_ = true; }
    void OpenDownloadRoot() override {}
    void EnableDownloadButtons() override {}
    // One pass runs at a time here, so the pass number is not needed.
    void ShowProgress(int pass, int done, int total, const std::string& text) override;
    void HideProgress(int pass) override;

    void SetKeyword(std::string keyword) { keyword_ = std::move(keyword); }
    void SetDepthIndex(int index) { depthIndex_ = index; }
    void SetSkipSimilar(bool skip) { skipSimilar_ = skip; }
    const std::vector<ResultRow>& Rows() const { return rows_; }
    void SetRows(std::vector<ResultRow> rows) { rows_ = std::move(rows); }
    bool ShownAll() const { return shownAll_; }
    void ResetShownAll() { shownAll_ = false; }

  private:
    void DrawBar();
    void ClearBar();

    std::FILE* log_;
    std::FILE* progress_;
    bool terminal_;
    std::string keyword_;
    int depthIndex_ = 0;
    bool skipSimilar_ = false;
    std::vector<ResultRow> rows_;
    bool shownAll_ = false;

    // The progress being shown: its figures, and when its series (same total) began, for the rate.
    bool barShown_ = false;
    int done_ = 0;
    int total_ = 0;
    std::string text_;
    std::chrono::steady_clock::time_point seriesStart_;
};

}  // namespace korvel
