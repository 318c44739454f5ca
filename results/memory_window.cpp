/*
 * Stands in for the window by keeping rows, log lines, size figures and counters in memory. Each
 * call of the window interface does its work under the mutex, releases it and then reports its own
 * name through Notify, so a hook can act between two steps of a pass. The setters and getters of
 * the test side take the same mutex but report nothing, which lets a hook use them without setting
 * itself off again.
 */
#include "memory_window.h"

namespace korvel {

namespace {
// The sign is tested before the cast, because -1 as std::size_t would be a huge number. With size
// 3 the indexes 0 to 2 pass; with size 0 none does.
bool InRange(int index, std::size_t size) {
    return index >= 0 && static_cast<std::size_t>(index) < size;
}
}  // namespace

// Must be called with mutex_ free, since it locks it itself. The hook is copied under the lock and
// run after its release, so it may read or change the window, or even replace itself through
// SetOnCall, without locking the mutex twice.
void MemoryWindow::Notify(const std::string& call) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = onCall_;
    }
    if (hook) {
        hook(call);
    }
}

void MemoryWindow::ClearLog() {
    {
        std::lock_guard lock(mutex_);
        log_.clear();
    }
    Notify("ClearLog");
}

void MemoryWindow::AppendLog(const std::string& line) {
    {
        std::lock_guard lock(mutex_);
        log_.push_back(line);
    }
    Notify("AppendLog");
}

void MemoryWindow::ClearRows() {
    {
        std::lock_guard lock(mutex_);
        rows_.clear();
    }
    Notify("ClearRows");
}

void MemoryWindow::AddRow(const std::string& id, const std::string& address, const std::string& width,
                          const std::string& height) {
    {
        std::lock_guard lock(mutex_);
        rows_.push_back({id, address, width, height, "-"});
    }
    Notify("AddRow");
}

void MemoryWindow::AddRows(const std::vector<ResultRow>& rows) {
    {
        std::lock_guard lock(mutex_);
        for (const ResultRow& row : rows) {
            // Only these four fields are taken over; the status starts as "-" whatever the row
            // carried.
            rows_.push_back({row.id, row.address, row.width, row.height, "-"});
        }
    }
    Notify("AddRows");
}

int MemoryWindow::RowCount() {
    int count;
    {
        std::lock_guard lock(mutex_);
        count = static_cast<int>(rows_.size());
    }
    // The count was taken before the hook runs, so rows the hook adds or removes do not show in
    // the returned value. RowAt, Keyword and DepthIndex return their earlier copies in the same
    // way.
    Notify("RowCount");
    return count;
}

std::optional<ResultRow> MemoryWindow::RowAt(int index) {
    std::optional<ResultRow> row;
    {
        std::lock_guard lock(mutex_);
        if (InRange(index, rows_.size())) {
            row = rows_[static_cast<std::size_t>(index)];
        }
    }
    Notify("RowAt");
    return row;
}

bool MemoryWindow::DeleteRow(int index) {
    bool deleted = false;
    {
        std::lock_guard lock(mutex_);
        if (InRange(index, rows_.size())) {
            rows_.erase(rows_.begin() + index);
            deleted = true;
        }
    }
    // Reported even when the index named no row; only the return value tells the two cases apart.
    // SetStatus does the same.
    Notify("DeleteRow");
    return deleted;
}

bool MemoryWindow::SetStatus(int index, const std::string& status) {
    bool set = false;
    {
        std::lock_guard lock(mutex_);
        if (InRange(index, rows_.size())) {
            rows_[static_cast<std::size_t>(index)].status = status;
            set = true;
        }
    }
    Notify("SetStatus");
    return set;
}

void MemoryWindow::SetSizeFigure(int value) {
    {
        std::lock_guard lock(mutex_);
        sizeFigures_.push_back(value);
    }
    Notify("SetSizeFigure");
}

std::string MemoryWindow::Keyword() {
    std::string keyword;
    {
        std::lock_guard lock(mutex_);
        keyword = keyword_;
    }
    Notify("Keyword");
    return keyword;
}

int MemoryWindow::DepthIndex() {
    int index;
    {
        std::lock_guard lock(mutex_);
        index = depthIndex_;
    }
    Notify("DepthIndex");
    return index;
}

void MemoryWindow::ShowAll() {
    {
        std::lock_guard lock(mutex_);
        // Keeps a full copy of the rows, so later changes do not alter what an earlier ShowAll
        // recorded. ShowAllCount is the number of these copies.
        galleries_.push_back(rows_);
    }
    Notify("ShowAll");
}

void MemoryWindow::OpenDownloadRoot() {
    {
        std::lock_guard lock(mutex_);
        ++openCount_;
    }
    Notify("OpenDownloadRoot");
}

void MemoryWindow::EnableDownloadButtons() {
    {
        std::lock_guard lock(mutex_);
        ++enableCount_;
    }
    Notify("EnableDownloadButtons");
}

// Progress is not recorded; the call can be seen only through the hook.
void MemoryWindow::ShowProgress(int, int, const std::string&) {
    Notify("ShowProgress");
}

void MemoryWindow::HideProgress() {
    Notify("HideProgress");
}

void MemoryWindow::SetKeyword(std::string keyword) {
    std::lock_guard lock(mutex_);
    keyword_ = std::move(keyword);
}

void MemoryWindow::SetDepthIndex(int index) {
    std::lock_guard lock(mutex_);
    depthIndex_ = index;
}

// Replaces the whole list and, unlike AddRows, keeps the statuses as given.
void MemoryWindow::SetRows(std::vector<ResultRow> rows) {
    std::lock_guard lock(mutex_);
    rows_ = std::move(rows);
}

std::vector<ResultRow> MemoryWindow::Rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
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

// An empty hook turns the reports off. A call that has already copied the old hook may still run
// it after this returns.
void MemoryWindow::SetOnCall(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    onCall_ = std::move(hook);
}

}  // namespace korvel
