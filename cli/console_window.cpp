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

void ConsoleWindow::AppendLog(const std::string& line) {
    const std::lock_guard lock(mutex_);
    // The bar shares the screen with the log: it steps aside for the line and comes back under it.
    ClearBar();
    std::fprintf(log_, "%s\n", line.c_str());
    std::fflush(log_);
    if (barShown_) {
        DrawBar();
    }
}

void ConsoleWindow::ShowProgress(int pass, int done, int total, const std::string& text) {
    const std::lock_guard lock(mutex_);
    const bool newSeries = !barShown_ || pass != pass_ || total != total_ || done < done_;
    if (newSeries) {
        seriesStart_ = std::chrono::steady_clock::now();
    }
    // Without a terminal a line per tenth of the way is enough for a log file.
    const auto tenth = [total](int value) { return total > 0 ? value * 10 / total : 0; };
    const bool worthALine = newSeries || tenth(done) != tenth(done_);
    pass_ = pass;
    done_ = done;
    total_ = total;
    text_ = text;
    barShown_ = true;
    if (barColumns_) {
        DrawBar();
    } else if (worthALine) {
        std::fprintf(progress_, "%s\n", text_.c_str());
        std::fflush(progress_);
    }
}

void ConsoleWindow::HideProgress(int pass) {
    const std::lock_guard lock(mutex_);
    if (pass != pass_) {
        return;
    }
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

KeywordWindow::KeywordWindow(ConsoleWindow& console, std::string logPrefix, std::string progressPrefix)
    : console_(console), logPrefix_(std::move(logPrefix)), progressPrefix_(std::move(progressPrefix)) {}

void KeywordWindow::AppendLog(const std::string& line) {
    console_.AppendLog(logPrefix_ + line);
}

void KeywordWindow::ShowProgress(int pass, int done, int total, const std::string& text) {
    console_.ShowProgress(pass, done, total, progressPrefix_ + text);
}

void KeywordWindow::ClearRows() {
    rows_.Clear();
}

void KeywordWindow::AddRows(const std::vector<ResultRow>& rows) {
    rows_.Append(rows);
}

int KeywordWindow::RowCount() {
    return rows_.Count();
}

std::optional<ResultRow> KeywordWindow::RowAt(int index) {
    return rows_.At(index);
}

void KeywordWindow::DeleteRow(int index) {
    rows_.Remove(index);
}

std::vector<ResultRow> KeywordWindow::Rows() const {
    return rows_.Rows();
}

void KeywordWindow::SetStatus(int index, RowStatus status, const std::string& reason) {
    const std::optional<ResultRow> marked = rows_.SetStatus(index, status, reason);
    if (marked && status == RowStatus::kFailed) {
        AppendLog(std::string(StatusText(status)) + " " + marked->id + " " + marked->address + "：" + reason);
    }
}

}  // namespace korvel
