#pragma once

#include "passes/pass_sinks.h"

class QLabel;
class QPlainTextEdit;

namespace korvel {

class PassProgressStrip;
class ResultListModel;

// The window as a pass reports to it: the result list, the run log, the size figure and the progress
// strip. UI thread only; workers reach it through a QueuedWindowPort. Index-based calls check the index and
// do nothing (or answer false or nothing) for a row that is not there.
class FormWindowPort : public PassWindow {
  public:
    struct Controls {
        ResultListModel& rows;
        QPlainTextEdit& log;
        QLabel& sizeFigure;
        PassProgressStrip& progress;
    };

    explicit FormWindowPort(Controls controls);

    void ClearLog() override;
    void AppendLog(const std::string& line) override;
    void ClearRows() override;
    void AddRows(const std::vector<korvel::ResultRow>& rows) override;
    int RowCount() override;
    std::optional<korvel::ResultRow> RowAt(int index) override;
    void DeleteRow(int index) override;
    void SetStatus(int index, korvel::RowStatus status, const std::string& reason) override;
    void SetSizeFigure(int value) override;
    void ShowProgress(int pass, int done, int total, const std::string& text) override;
    void HideProgress(int pass) override;

  private:
    Controls controls_;
};

}  // namespace korvel
