#pragma once

#include "passes/pass_sinks.h"

class QLabel;
class QPlainTextEdit;

namespace korvel {

class PassProgressStrip;

// The window as a pass reports to it besides the rows: the run log, the size figure and the progress strip.
// UI thread only; workers reach it through a WindowPort.
class FormWindowPort : public PassReports {
  public:
    struct Controls {
        QPlainTextEdit& log;
        QLabel& sizeFigure;
        PassProgressStrip& progress;
    };

    explicit FormWindowPort(Controls controls);

    void ClearLog() override;
    void AppendLog(const std::string& line) override;
    void SetSizeFigure(int value) override;
    void ShowProgress(int pass, int done, int total, const std::string& text) override;
    void HideProgress(int pass) override;

  private:
    Controls controls_;
};

}  // namespace korvel
