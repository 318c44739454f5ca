#include "app/window_port.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <future>
#include <thread>

#include "tests/support/memory_window.h"
#include "tests/support/pass_helpers.h"

// The window port with Qt Core and the in-memory window only, so it also runs under ThreadSanitizer.

namespace {

using korvel::MemoryWindow;
using korvel::ResultRow;
using korvel::WindowPort;
using korvel::test::Eventually;

constexpr auto kPatience = std::chrono::seconds(10);

class WindowPortTest : public testing::Test {
  protected:
    // Runs body on a worker thread while this (the context's) thread turns its event loop.
    template <typename Body>
    auto OnWorker(Body body) {
        auto result = std::async(std::launch::async, body);
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            ADD_FAILURE() << "the worker never finished";
            port->Detach();  // releases it, so the test ends instead of hanging
        }
        return result.get();
    }

    // Calls that reached the window, each with whether it ran on this thread.
    std::vector<std::pair<std::string, bool>> Reached() {
        std::lock_guard lock(reachedMutex);
        return reached;
    }

    void SetUp() override {
        window.SetOnCall([this](const std::string& call) {
            std::lock_guard lock(reachedMutex);
            reached.emplace_back(call, QThread::currentThread() == uiThread);
        });
    }

    // The rows as the window would show them: a copy that takes the stored rows' changes before each call.
    void CatchUp() {
        for (const korvel::RowChange& change : rows->TakeChanges()) {
            korvel::ApplyRowChange(shown, change);
        }
    }

    QThread* const uiThread = QThread::currentThread();
    MemoryWindow window;
    std::shared_ptr<korvel::RowStore> rows = [] {
        auto stored = std::make_shared<korvel::RowStore>();
        stored->Follow();
        return stored;
    }();
    korvel::RowList shown;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::shared_ptr<WindowPort> port =
        std::make_shared<WindowPort>(window, *context, rows, [this] { CatchUp(); });
    std::mutex reachedMutex;
    std::vector<std::pair<std::string, bool>> reached;
};

TEST_F(WindowPortTest, WorkerCallsRunOnTheContextThreadInTheirOrderAfterTheRowChangesBeforeThem) {
    std::vector<int> shownAtShowAll;
    const auto seen = OnWorker([&] {
        port->ClearLog();
        port->AppendLog("第一行");
        port->AddRows({{"1-1", "http://a/1", "640", "480", korvel::RowStatus::kNone},
                       {"1-2", "http://a/2", "640", "480", korvel::RowStatus::kNone}});
        port->AddRows({{"1-3", "http://a/3", "1", "2", korvel::RowStatus::kNone}});
        port->AppendLog("第二行");
        port->SetSizeFigure(2);
        port->ShowProgress(1, 3, 10, "下载中");
        // A worker's end report keeps its place among the calls, and sees every row change made before it.
        std::promise<void> shownAll;
        port->Post([&] {
            shownAtShowAll.push_back(shown.Count());
            window.ShowAll();
            shownAll.set_value();
        });
        shownAll.get_future().wait();
        port->DeleteRow(0);
        port->SetStatus(0, korvel::RowStatus::kOk, "");
        return std::tuple{port->RowCount(), port->RowAt(0), port->RowAt(5)};
    });

    const auto& [count, first, missing] = seen;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first, (ResultRow{"1-2", "http://a/2", "640", "480", korvel::RowStatus::kOk}));
    EXPECT_EQ(missing, std::nullopt);
    EXPECT_EQ(shownAtShowAll, std::vector<int>{3});
    EXPECT_EQ(window.Log(), (std::vector<std::string>{"第一行", "第二行"}));
    EXPECT_EQ(window.SizeFigures(), std::vector<int>{2});
    const std::vector<std::string> order = {"ClearLog",      "AppendLog",    "AppendLog",
                                            "SetSizeFigure", "ShowProgress", "ShowAll"};
    std::vector<std::string> names;
    for (const auto& [name, onUiThread] : Reached()) {
        names.push_back(name);
        EXPECT_TRUE(onUiThread) << name;
    }
    EXPECT_EQ(names, order);
    // The rows reach no window call: the row store holds them, and the copy follows.
    CatchUp();
    EXPECT_EQ(shown.Rows(),
              (std::vector<ResultRow>{{"1-2", "http://a/2", "640", "480", korvel::RowStatus::kOk},
                                      {"1-3", "http://a/3", "1", "2", korvel::RowStatus::kNone}}));
}

TEST_F(WindowPortTest, NoCallWaitsForTheContextThread) {
    rows->Append({{"1-1", "http://a/1", "1", "1", korvel::RowStatus::kNone},
                  {"1-2", "http://a/2", "1", "1", korvel::RowStatus::kNone}});
    // This thread turns no event loop while the worker runs, yet its reads see its own changes.
    auto worker = std::async(std::launch::async, [&] {
        port->AppendLog("a");
        port->ShowProgress(1, 1, 2, "x");
        port->SetStatus(1, korvel::RowStatus::kFailed, "HTTP 404");
        port->DeleteRow(0);
        port->Post([this] { window.ShowAll(); });
        return std::pair(port->RowCount(), port->RowAt(0));
    });
    ASSERT_EQ(worker.wait_for(kPatience), std::future_status::ready);
    const ResultRow failed{"1-2", "http://a/2", "1", "1", korvel::RowStatus::kFailed, {}, "HTTP 404"};
    EXPECT_EQ(worker.get(), std::pair(1, std::optional<ResultRow>(failed)));
    EXPECT_TRUE(Reached().empty());
    EXPECT_TRUE(shown.Rows().empty());

    // A call on the context thread is posted too, and runs after what was posted before it.
    port->AppendLog("b");
    EXPECT_TRUE(window.Log().empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.Log(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(window.ShowAllCount(), 1);
    EXPECT_EQ(shown.Rows(), std::vector<ResultRow>{failed});
}

TEST_F(WindowPortTest, ADeletionOnTheContextThreadIsSeenByTheWorkersNextRead) {
    rows->Append({{"1-1", "http://a/1", "1", "1", korvel::RowStatus::kNone},
                  {"1-2", "http://a/2", "1", "1", korvel::RowStatus::kNone}});
    port->DeleteRow(0);  // as the user deletes a row while a pass runs
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown.Count(), 1);
    EXPECT_EQ(OnWorker([&] { return std::pair(port->RowCount(), port->RowAt(0)->id); }),
              std::pair(1, std::string("1-2")));
}

TEST_F(WindowPortTest, DetachingDropsQueuedCallsAndCutsOffTheRows) {
    rows->Append({{"1-1", "http://a/1", "1", "1", korvel::RowStatus::kNone}});
    auto worker = std::async(std::launch::async, [&] { port->AppendLog("dropped"); });
    ASSERT_EQ(worker.wait_for(kPatience), std::future_status::ready);

    port->Detach();

    QCoreApplication::processEvents();
    EXPECT_TRUE(Reached().empty());
    EXPECT_TRUE(window.Log().empty());
    // From now on every call does nothing, on any thread.
    EXPECT_EQ(OnWorker([&] {
                  port->AddRows({{"1-2", "http://a/2", "1", "1", korvel::RowStatus::kNone}});
                  return std::pair(port->RowCount(), port->RowAt(0));
              }),
              std::pair(0, std::optional<ResultRow>()));
    EXPECT_EQ(rows->Count(), 1);
}

TEST_F(WindowPortTest, TheContextGoingDetachesThePort) {
    auto worker = std::async(std::launch::async, [&] { port->AppendLog("dropped"); });
    ASSERT_EQ(worker.wait_for(kPatience), std::future_status::ready);

    context.reset();

    EXPECT_EQ(OnWorker([&] {
                  port->AddRows({{"1-2", "http://a/2", "1", "1", korvel::RowStatus::kNone}});
                  port->AppendLog("also dropped");
                  return port->RowCount();
              }),
              0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.Log().empty());
    EXPECT_EQ(rows->Count(), 0);
}

TEST_F(WindowPortTest, AFailingCallIsDroppedAndTheNextOnesStillRun) {
    window.FailCalls({"AppendLog"});

    OnWorker([&] {
        port->AppendLog("lost");
        port->SetSizeFigure(7);
        port->AppendLog("lost too");
        port->Post([this] { window.ShowAll(); });
        return 0;
    });
    ASSERT_TRUE(Eventually([&] {
        QCoreApplication::processEvents();
        return window.ShowAllCount() == 1;
    }));
    EXPECT_EQ(window.SizeFigures(), std::vector<int>{7});
    EXPECT_TRUE(window.Log().empty());
}

}  // namespace
