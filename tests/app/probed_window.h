#pragma once

#include <QCoreApplication>
#include <QThread>
#include <memory>

#include "app/Unitlumra.h"
#include "app/window_port.h"
#include "app/workers.h"

// Runs every call posted to this thread's objects so far, and those they post in turn, as the event loop
// would, without timers or input.
inline void RunPostedCalls() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// The window's port for a test or a benchmark on the UI thread that acts as a worker: each call goes
// through the port, then what it posted runs before the call returns, so the window shows it at once. On
// any other thread it is the port itself.
class UiThreadPort : public korvel::PassWindow {
  public:
    explicit UiThreadPort(std::shared_ptr<korvel::WindowPort> port) : port_(std::move(port)) {}

    // The port itself.
    const std::shared_ptr<korvel::WindowPort>& Port() const { return port_; }

    void ClearLog() override {
        Then([&] { port_->ClearLog(); });
    }
    void AppendLog(const std::string& line) override {
        Then([&] { port_->AppendLog(line); });
    }
    void ClearRows() override {
        Then([&] { port_->ClearRows(); });
    }
    void AddRows(const std::vector<korvel::ResultRow>& rows) override {
        Then([&] { port_->AddRows(rows); });
    }
    int RowCount() override { return port_->RowCount(); }
    std::optional<korvel::ResultRow> RowAt(int index) override { return port_->RowAt(index); }
    void DeleteRow(int index) override {
        Then([&] { port_->DeleteRow(index); });
    }
    void SetStatus(int index, korvel::RowStatus status, const std::string& reason) override {
        Then([&] { port_->SetStatus(index, status, reason); });
    }
    void SetSizeFigure(int value) override {
        Then([&] { port_->SetSizeFigure(value); });
    }
    void ShowProgress(int pass, int done, int total, const std::string& text) override {
        Then([&] { port_->ShowProgress(pass, done, total, text); });
    }
    void HideProgress(int pass) override {
        Then([&] { port_->HideProgress(pass); });
    }

  private:
    template <typename Call>
    void Then(const Call& call) {
        call();
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            RunPostedCalls();
        }
    }

    std::shared_ptr<korvel::WindowPort> port_;
};

// The main window with the port it gives its workers within reach of tests and benchmarks.
class ProbedWindow : public korvel::Tfrmlumra {
  public:
    using Tfrmlumra::Tfrmlumra;

    std::shared_ptr<UiThreadPort> port() const { return std::make_shared<UiThreadPort>(Tfrmlumra::port()); }

    // True once every worker has ended and every call they posted has run; a wait's condition.
    bool WorkersEndedAndHeard() {
        if (!workers().AllEnded()) {
            return false;
        }
        RunPostedCalls();
        return true;
    }
};
