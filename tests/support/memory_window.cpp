/*
 * Records what the passes do to their window so that a test can read it back. The window's calls
 * and actions go through Call, which checks whether the call is set to fail, makes the change,
 * then tells the hook. Rows live in rows_; the records, counters, hook and failing names are
 * guarded by mutex_. The readers and the test's setters bypass Call, so they neither fail on
 * request nor reach the hook.
 */
#include "tests/support/memory_window.h"

#include <algorithm>
#include <stdexcept>

namespace korvel {

// Holds the lock only to check the name and copy the hook. It is released before the change
// because many changes lock mutex_ themselves, and one thread can't lock a std::mutex twice. The
// hook may call the window again for the same reason.
template <typename Change>
auto MemoryWindow::Call(const std::string& name, Change change) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(mutex_);
        if (std::find(failing_.begin(), failing_.end(), name) != failing_.end()) {
            // Thrown before the change, so a failing call records nothing and the hook isn't told.
            throw std::runtime_error(name + " failed");
        }
        hook = onCall_;
    }
    // The result is kept while the hook runs, so a change must return a value; a void one would
    // not compile.
    auto result = change();
    if (hook) {
        hook(name);
    }
    return result;
}

// Calls without a result return this from their change.
struct Done {};

void MemoryWindow::ClearLog() {
    Call("ClearLog", [&] {
        std::lock_guard lock(mutex_);
        log_.clear();
        return Done{};
    });
}

void MemoryWindow::AppendLog(const std::string& line) {
    Call("AppendLog", [&] {
        std::lock_guard lock(mutex_);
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
    // Remove's result only gives Call something to hold; the caller isn't told what came of it.
    Call("DeleteRow", [&] { return rows_.Remove(index); });
}

void MemoryWindow::SetStatus(int index, RowStatus status, const std::string& reason) {
    Call("SetStatus", [&] { return rows_.SetStatus(index, status, reason).has_value(); });
}

void MemoryWindow::SetSizeFigure(int value) {
    Call("SetSizeFigure", [&] {
        std::lock_guard lock(mutex_);
        sizeFigures_.push_back(value);
        return Done{};
    });
}

void MemoryWindow::ShowAll() {
    Call("ShowAll", [&] {
        std::lock_guard lock(mutex_);
        galleries_.push_back(rows_.Rows());
        return Done{};
    });
}

void MemoryWindow::OpenDownloadRoot() {
    Call("OpenDownloadRoot", [&] {
        std::lock_guard lock(mutex_);
        return ++openCount_;
    });
}

void MemoryWindow::EnableDownloadButtons() {
    Call("EnableDownloadButtons", [&] {
        std::lock_guard lock(mutex_);
        return ++enableCount_;
    });
}

void MemoryWindow::ShowProgress(int pass, int done, int total, const std::string& text) {
    Call("ShowProgress", [&] {
        std::lock_guard lock(mutex_);
        progress_.push_back({pass, done, total, text});
        // A pass is listed once however often it reports, while progress_ keeps every report.
        if (std::find(passesShowing_.begin(), passesShowing_.end(), pass) == passesShowing_.end()) {
            passesShowing_.push_back(pass);
        }
        return Done{};
    });
}

void MemoryWindow::HideProgress(int pass) {
    Call("HideProgress", [&] {
        std::lock_guard lock(mutex_);
        // With passes 1 and 2 showing, hiding 1 leaves 2, so ProgressVisible stays true. Hiding a
        // pass that isn't listed changes nothing.
        std::erase(passesShowing_, pass);
        return Done{};
    });
}

void MemoryWindow::SetRows(std::vector<ResultRow> rows) {
    rows_.Clear();
    rows_.Append(rows);
    // Rows come in without a status; the test's statuses are set after.
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // An index in rows serves as the index in the store, which is why the store is cleared
        // first.
        if (rows[index].status != RowStatus::kNone) {
            rows_.SetStatus(static_cast<int>(index), rows[index].status, rows[index].reason);
        }
    }
}

std::vector<ResultRow> MemoryWindow::Rows() const {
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
    // A call that has already copied the old hook still runs that one.
    std::lock_guard lock(mutex_);
    onCall_ = std::move(hook);
}

void MemoryWindow::FailCalls(std::vector<std::string> calls) {
    std::lock_guard lock(mutex_);
    // Replaces the earlier names; an empty list ends the forced failures.
    failing_ = std::move(calls);
}

}  // namespace korvel
