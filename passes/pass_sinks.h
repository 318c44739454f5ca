#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/result_row.h"

namespace korvel {

// What passes report to, in three narrow parts. The window, the terminal tool and the tests keep their rows
// in a RowStore, where every thread reads and changes them at once; the window posts the other calls to its
// UI thread in call order. Rows are named by where they stand when the call is made: a row deleted
// meanwhile leaves the rows after it one place nearer the start, and an index past the end names no row.

// The run log.
class RunLog {
  public:
    virtual ~RunLog() = default;
    virtual void ClearLog() = 0;
    virtual void AppendLog(const std::string& line) = 0;
};

// The result list, read live: the user may delete rows while a pass runs.
class ResultRows {
  public:
    virtual ~ResultRows() = default;
    virtual void ClearRows() = 0;
    // Appends rows in one step, each with status "-" whatever it carries: the window then redraws once
    // instead of once per row.
    virtual void AddRows(const std::vector<ResultRow>& rows) = 0;
    virtual int RowCount() = 0;
    virtual std::optional<ResultRow> RowAt(int index) = 0;
    // Deletes the row at index if there is one.
    virtual void DeleteRow(int index) = 0;
    // Sets the status of the row at index, with why its picture failed (empty unless it did), if there is
    // one.
    virtual void SetStatus(int index, RowStatus status, const std::string& reason) = 0;
};

// Progress in the status strip: done of total steps with a short text, for the running pass named by pass
// (a number its ProgressScope draws); HideProgress when that pass ends. Several passes may run: the strip
// shows the newest one's progress. Beside it, the list's size figure. Like every report, not waited for: a
// pass goes on at once.
class ProgressView {
  public:
    virtual ~ProgressView() = default;
    // The list's size figure (its label; see SizeFigure).
    virtual void SetSizeFigure(int value) = 0;
    virtual void ShowProgress(int pass, int done, int total, const std::string& text) = 0;
    virtual void HideProgress(int pass) = 0;
};

// The parts a search or download pass reports to.
struct PassSinks {
    RunLog& log;
    ResultRows& rows;
    ProgressView& progress;
};

// The parts that are not rows: what the window's port carries to the UI thread.
class PassReports : public RunLog, public ProgressView {};

// One object that takes every part: the window's port, the terminal tool and the tests' window.
class PassWindow : public PassReports, public ResultRows {
  public:
    PassSinks Sinks() { return {*this, *this, *this}; }
};

}  // namespace korvel
