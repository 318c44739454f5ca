#include "cli/console_window.h"

#include <cstdio>

#include "cli/terminal_text.h"

namespace korvel {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

ConsoleWindow::ConsoleWindow(std::FILE* log, std::FILE* progress, std::function<int()> barColumns)
    : log_(log), progress_(progress), barColumns_(std::move(barColumns)) {}

ConsoleWindow::~ConsoleWindow() {
    const std::lock_guard lock(mutex_);
    ClearBar();
}

void ConsoleWindow::SetPrefixes(std::string logPrefix, std::string progressPrefix) {
    const std::lock_guard lock(mutex_);
    logPrefix_ = std::move(logPrefix);
    progressPrefix_ = std::move(progressPrefix);
}

void ConsoleWindow::ClearRows() {
    const std::lock_guard lock(mutex_);
    rows_.Clear();
}

void ConsoleWindow::AddRows(const std::vector<ResultRow>& rows) {
    const std::lock_guard lock(mutex_);
    rows_.Append(rows);
}

int ConsoleWindow::RowCount() {
    const std::lock_guard lock(mutex_);
    return rows_.Count();
}

std::optional<ResultRow> ConsoleWindow::RowAt(int index) {
    const std::lock_guard lock(mutex_);
    return rows_.At(index);
}

void ConsoleWindow::DeleteRow(int index) {
    const std::lock_guard lock(mutex_);
    rows_.Remove(index);
}

std::vector<ResultRow> ConsoleWindow::Rows() const {
    const std::lock_guard lock(mutex_);
    return rows_.Rows();
}

void ConsoleWindow::SetStatus(int index, RowStatus status, const std::string& reason) {
    const std::lock_guard lock(mutex_);
    if (rows_.SetStatus(index, status, reason) && status == RowStatus::kFailed) {
        const std::optional<ResultRow> row = rows_.At(index);
        PrintLog(std::string(StatusText(status)) + " " + row->id + " " + row->address + "：" + reason);
    }
}

void ConsoleWindow::AppendLog(const std::string& line) {
    const std::lock_guard lock(mutex_);
    PrintLog(line);
}

void ConsoleWindow::PrintLog(const std::string& line) {
    // The bar shares the screen with the log: it steps aside for the line and comes back under it.
    ClearBar();
    std::fprintf(log_, "%s%s\n", logPrefix_.c_str(), line.c_str());
    std::fflush(log_);
    if (barShown_) {
        DrawBar();
    }
}

void ConsoleWindow::ShowProgress(int, int done, int total, const std::string& text) {
    const std::lock_guard lock(mutex_);
    const bool newSeries = !barShown_ || total != total_ || done < done_;
    if (newSeries) {
        seriesStart_ = std::chrono::steady_clock::now();
    }
    // Without a terminal a line per tenth of the way is enough for a log file.
    const auto tenth = [total](int value) { return total > 0 ? value * 10 / total : 0; };
    const bool worthALine = newSeries || tenth(done) != tenth(done_);
    done_ = done;
    total_ = total;
    text_ = progressPrefix_ + text;
    barShown_ = true;
    if (barColumns_) {
        DrawBar();
    } else if (worthALine) {
        std::fprintf(progress_, "%s\n", text_.c_str());
        std::fflush(progress_);
    }
}

void ConsoleWindow::HideProgress(int) {
    const std::lock_guard lock(mutex_);
    ClearBar();
    barShown_ = false;
}

void ConsoleWindow::DrawBar() {
    if (!barColumns_) {
        return;
    }
    const int filled = total_ > 0 ? kBarWidth * done_ / total_ : 0;
    std::string line(static_cast<std::size_t>(filled), '#');
    line.resize(kBarWidth, '.');
    line = "[" + line + "] " + text_;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - seriesStart_).count();
    if (seconds > 0.5) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "  %.1f/s", done_ / seconds);
        line += rate;
    }
    // One column short of the width: a line that reaches the last column would wrap on some terminals.
    const std::string shown = CutToColumns(line, barColumns_() - 1);
    std::fprintf(progress_, "\r\033[K%s", shown.c_str());
    std::fflush(progress_);
}

void ConsoleWindow::ClearBar() {
    if (barColumns_ && barShown_) {
        std::fprintf(progress_, "\r\033[K");
        std::fflush(progress_);
    }
}

}  // namespace korvel
