#pragma once

#include <functional>

#include "results/window_port.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class PassProgressStrip;
class ResultListModel;

// The window as a pass sees it: the result list, the run log, the search boxes, the size figure and the
// progress strip, plus the window actions and the one menu setting a pass asks for. UI thread only; workers
// reach it through a QueuedWindowPort. Index-based calls check the index and do nothing (or answer false or
// nothing) for a row that is not there.
class FormWindowPort : public korvel::WindowPort {
  public:
    struct Controls {
        ResultListModel& rows;
        QPlainTextEdit& log;
        QLineEdit& keyword;
        QComboBox& depth;
        QLabel& sizeFigure;
        PassProgressStrip& progress;
    };
    struct Actions {
        std::function<void()> showAll;
        std::function<void()> openDownloadRoot;
        std::function<bool()> skipSimilar;
        std::function<void()> enableDownloadButtons;
    };

    FormWindowPort(Controls controls, Actions actions);

    void ClearLog() override;
    void AppendLog(const std::string& line) override;
    void ClearRows() override;
    void AddRows(const std::vector<korvel::ResultRow>& rows) override;
    int RowCount() override;
    std::optional<korvel::ResultRow> RowAt(int index) override;
    bool DeleteRow(int index) override;
    bool SetStatus(int index, const std::string& status, const std::string& reason) override;
    void SetSizeFigure(int value) override;
    std::string Keyword() override;
    // The item of the depth drop-down whose text the box shows, -1 when the typed text names none.
    int DepthIndex() override;
    // The menu item 下载时跳过相似图片, read by each download pass as it starts.
    bool SkipSimilar() override;
    void ShowAll() override;
    void OpenDownloadRoot() override;
    void EnableDownloadButtons() override;
    void ShowProgress(int pass, int done, int total, const std::string& text) override;
    void HideProgress(int pass) override;

  private:
    Controls controls_;
    Actions actions_;
};
