#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/result_row.h"

namespace korvel {

// What passes report to, in three narrow parts. The window's implementation carries each call to the UI
// thread in call order, and a read returns what the list holds at that moment; tests and the terminal tool
// hold the state in memory. Index-based calls re-check the index where the list lives, so a row deleted
// meanwhile is simply not there any more.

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
    // one. Like every change, not waited for: a pass goes on at once.
    virtual void SetStatus(int index, RowStatus status, const std::string& reason) = 0;
    // The list's size figure (its label; see SizeFigure).
    virtual void SetSizeFigure(int value) = 0;
};

// Progress in the status strip: done of total steps with a short text, for the running pass named by pass
// (a number its ProgressScope draws); HideProgress when that pass ends. Several passes may run: the strip
// shows the newest one's progress.
class ProgressView {
  public:
    virtual ~ProgressView() = default;
    virtual void ShowProgress(int pass, int done, int total, const std::string& text) = 0;
    virtual void HideProgress(int pass) = 0;
};

// The parts a search or download pass reports to.
struct PassSinks {
    RunLog& log;
    ResultRows& rows;
    ProgressView& progress;
};

// One object that takes every part: the window's ports, the terminal tool and the tests' window.
class PassWindow : public RunLog, public ResultRows, public ProgressView {
  public:
    PassSinks Sinks() { return {*this, *this, *this}; }
};

}  // namespace korvel
