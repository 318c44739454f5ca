#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/result_row.h"

namespace korvel {

// Everything a worker may see or change of the main window. The window's implementation runs each call
// on the UI thread, in call order, and returns what the controls hold at that moment; tests use an
// in-memory one. Index-based calls re-check the index on the UI thread, so a row deleted meanwhile is
// simply not there any more.
class WindowPort {
  public:
    virtual ~WindowPort() = default;

    // Run log.
    virtual void ClearLog() = 0;
    virtual void AppendLog(const std::string& line) = 0;

    // Result list.
    virtual void ClearRows() = 0;
    // Appends rows in one step, each with status "-" whatever it carries: the window then redraws once
    // instead of once per row.
    virtual void AddRows(const std::vector<ResultRow>& rows) = 0;
    virtual int RowCount() = 0;
    virtual std::optional<ResultRow> RowAt(int index) = 0;
    // Deletes the row at index if there is one; false when there was none.
    virtual bool DeleteRow(int index) = 0;
    // Sets the status of the row at index, with why its picture failed (empty unless it did), if there is
    // one; false when there was none.
    virtual bool SetStatus(int index, const std::string& status, const std::string& reason) = 0;
    virtual void SetSizeFigure(int value) = 0;

    // Inputs: the keyword box (UTF-8) and the selected depth index, -1 for none.
    virtual std::string Keyword() = 0;
    virtual int DepthIndex() = 0;
    // Whether a download skips pictures that look like one the folder holds (a checkable menu item).
    virtual bool SkipSimilar() = 0;

    // Writes the gallery of all rows and shows it in the browser view.
    virtual void ShowAll() = 0;
    // Asks the desktop to open the download root.
    virtual void OpenDownloadRoot() = 0;
    // Enables the Start download, Continue and Pause buttons after a download pass.
    virtual void EnableDownloadButtons() = 0;

    // Progress in the status strip: done of total steps with a short text, for the running pass named by
    // pass (a number its ProgressScope draws); HideProgress when that pass ends. Several passes may run:
    // the strip shows the newest one's progress.
    virtual void ShowProgress(int pass, int done, int total, const std::string& text) = 0;
    virtual void HideProgress(int pass) = 0;
};

}  // namespace korvel
