/*
 * Keeps the window's state in plain containers and counters that passes change and tests read
 * back. The sink calls and the recorded actions go through Call, which takes the lock, may throw
 * for a name listed as failing, applies the change and then runs the hook. The test-side methods
 * take the same lock directly, so they neither fail by name nor trigger the hook.
 */
#include "tests/support/memory_window.h"

#include <algorithm>
#include <stdexcept>

namespace korvel {

// Must be defined above its callers, since its auto return type is deduced from this body.
template <typename Change>
auto MemoryWindow::Call(const std::string& name, Change change) {
    std::function<void(const std::string&)> hook;
    auto result = [&] {
        std::lock_guard lock(mutex_);
        // Checked before the change, so a failing call leaves the state as it was and does not
        // reach the hook.
        if (std::find(failing_.begin(), failing_.end(), name) != failing_.end()) {
            throw std::runtime_error(name + " failed");
        }
        // The hook is copied under the lock and run after it is released. It may therefore call
        // the window again, which would deadlock on this non-recursive mutex if the lock were
        // still held, or replace itself through SetOnCall while running.
        hook = onCall_;
        // The value is stored until the hook has run, so change must return something; a void
        // lambda would not compile.
        return change();
    }();
    if (hook) {
        hook(name);
    }
    return result;
}

// Calls without a result return this from their change.
struct Done {};

void MemoryWindow::ClearLog() {
    Call("ClearLog", [&] {
        log_.clear();
        return Done{};
    });
}

void MemoryWindow::AppendLog(const std::string& line) {
    Call("AppendLog", [&] {
        log_.push_back(line);
        return Done{};
    });
}

void MemoryWindow::ClearRows() {
    Call("ClearRows", [&] {
        rows_.Clear();
        return Done{};
    });
}

void MemoryWindow::AddRows(const std::vector<ResultRow>& rows) {
    Call("AddRows", [&] {
        rows_.Append(rows);
        return Done{};
    });
}

int MemoryWindow::RowCount() {
    return Call("RowCount", [&] { return rows_.Count(); });
}

std::optional<ResultRow> MemoryWindow::RowAt(int index) {
    return Call("RowAt", [&] { return rows_.At(index); });
}

void MemoryWindow::DeleteRow(int index) {
    // The result of Remove is dropped here, so an index outside the list passes silently and the
    // hook still runs.
    Call("DeleteRow", [&] { return rows_.Remove(index); });
}

void MemoryWindow::SetStatus(int index, RowStatus status, const std::string& reason) {
    Call("SetStatus", [&] { return rows_.SetStatus(index, status, reason); });
}

void MemoryWindow::SetSizeFigure(int value) {
    Call("SetSizeFigure", [&] {
        sizeFigures_.push_back(value);
        return Done{};
    });
}

void MemoryWindow::ShowAll() {
    Call("ShowAll", [&] {
        // Stores a copy, so later changes to the rows do not alter a gallery already recorded.
        galleries_.push_back(rows_.Rows());
        return Done{};
    });
}

void MemoryWindow::OpenDownloadRoot() {
    Call("OpenDownloadRoot", [&] { return ++openCount_; });
}

void MemoryWindow::EnableDownloadButtons() {
    Call("EnableDownloadButtons", [&] { return ++enableCount_; });
}

void MemoryWindow::ShowProgress(int pass, int done, int total, const std::string& text) {
    Call("ShowProgress", [&] {
        progress_.push_back({pass, done, total, text});
        // A pass is entered once however often it reports, so one HideProgress clears it. After
        // reports from passes 1, 1 and 2, progress_ holds three entries and passesShowing_ holds 1
        // and 2; hiding 1 still leaves progress visible.
        if (std::find(passesShowing_.begin(), passesShowing_.end(), pass) == passesShowing_.end()) {
            passesShowing_.push_back(pass);
        }
        return Done{};
    });
}

void MemoryWindow::HideProgress(int pass) {
    Call("HideProgress", [&] {
        // Erasing a pass that is not showing changes nothing.
        std::erase(passesShowing_, pass);
        return Done{};
    });
}

void MemoryWindow::SetRows(std::vector<ResultRow> rows) {
    std::lock_guard lock(mutex_);
    rows_.Assign(std::move(rows));
}

std::vector<ResultRow> MemoryWindow::Rows() const {
    std::lock_guard lock(mutex_);
    // The copy returned is made before the lock is released, so the test can examine it while a
    // worker goes on changing rows.
    return rows_.Rows();
}

std::vector<std::string> MemoryWindow::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<int> MemoryWindow::SizeFigures() const {
    std::lock_guard lock(mutex_);
    return sizeFigures_;
}

int MemoryWindow::ShowAllCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(galleries_.size());
}

int MemoryWindow::OpenDownloadRootCount() const {
    std::lock_guard lock(mutex_);
    return openCount_;
}

int MemoryWindow::EnableDownloadButtonsCount() const {
    std::lock_guard lock(mutex_);
    return enableCount_;
}

std::vector<std::vector<ResultRow>> MemoryWindow::ShownGalleries() const {
    std::lock_guard lock(mutex_);
    return galleries_;
}

std::vector<MemoryWindow::Progress> MemoryWindow::ProgressShown() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

bool MemoryWindow::ProgressVisible() const {
    std::lock_guard lock(mutex_);
    return !passesShowing_.empty();
}

void MemoryWindow::SetOnCall(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    onCall_ = std::move(hook);
}

void MemoryWindow::FailCalls(std::vector<std::string> calls) {
    std::lock_guard lock(mutex_);
    // Replaces the previous list, so an empty one lets the calls succeed again. Names must match
    // the text given to Call exactly, such as "AddRows".
    failing_ = std::move(calls);
}

}  // namespace korvel
