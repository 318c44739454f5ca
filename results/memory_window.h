#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "window_port.h"

namespace korvel {

// A window held in memory, for running the passes without Qt. Every call is serialised by one mutex, as
// the real window serialises them on its UI thread. The test thread may read and change the state while
// a worker runs.
class MemoryWindow : public WindowPort {
  public:
    void ClearLog() override;
    void AppendLog(const std::string& line) override;
    void ClearRows() override;
    void AddRow(const std::string& id, const std::string& address, const std::string& width,
                const std::string& height) override;
    void AddRows(const std::vector<ResultRow>& rows) override;
    int RowCount() override;
    std::optional<ResultRow> RowAt(int index) override;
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

    // Test side.
    void SetKeyword(std::string keyword);
    void SetDepthIndex(int index);
    void SetRows(std::vector<ResultRow> rows);
    std::vector<ResultRow> Rows() const;
    std::vector<std::string> Log() const;
    std::vector<int> SizeFigures() const;  // every value set, in order
    int ShowAllCount() const;
    int OpenDownloadRootCount() const;
    int EnableDownloadButtonsCount() const;
    // Rows as they stood at each ShowAll.
    std::vector<std::vector<ResultRow>> ShownGalleries() const;
    // Called with the call's name after every call, outside the lock; lets a test act at a known point.
    void SetOnCall(std::function<void(const std::string&)> hook);

  private:
    void Notify(const std::string& call);

    mutable std::mutex mutex_;
    std::string keyword_;
    int depthIndex_ = 0;
    std::vector<ResultRow> rows_;
    std::vector<std::string> log_;
    std::vector<int> sizeFigures_;
    std::vector<std::vector<ResultRow>> galleries_;
    int openCount_ = 0;
    int enableCount_ = 0;
    std::function<void(const std::string&)> onCall_;
};

}  // namespace korvel
