#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <future>
#include <thread>

#include "app/queued_window_port.h"
#include "tests/support/memory_window.h"
#include "tests/support/pass_helpers.h"

// The queued port with Qt Core and the in-memory window only, so it also runs under ThreadSanitizer.

namespace {

using korvel::MemoryWindow;
using korvel::QueuedWindowPort;
using korvel::ResultRow;
using korvel::test::Eventually;

constexpr auto kPatience = std::chrono::seconds(10);

class QueuedPortTest : public testing::Test {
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

    QThread* const uiThread = QThread::currentThread();
    MemoryWindow window;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::shared_ptr<QueuedWindowPort> port = std::make_shared<QueuedWindowPort>(window, *context);
    std::mutex reachedMutex;
    std::vector<std::pair<std::string, bool>> reached;
};

TEST_F(QueuedPortTest, WorkerCallsRunOnTheContextThreadInTheirOrder) {
    const auto seen = OnWorker([&] {
        port->ClearLog();
        port->AppendLog("第一行");
        port->AddRows({{"1-1", "http://a/1", "640", "480", korvel::RowStatus::kNone},
                       {"1-2", "http://a/2", "640", "480", korvel::RowStatus::kNone}});
        port->AddRows({{"1-3", "http://a/3", "1", "2", korvel::RowStatus::kNone}});
        port->AppendLog("第二行");
        port->SetSizeFigure(2);
        port->ShowProgress(1, 3, 10, "下载中");
        // A worker's end report keeps its place among the calls.
        port->Queue([this] { window.ShowAll(); });
        port->DeleteRow(0);
        port->SetStatus(0, korvel::RowStatus::kOk, "");
        // Braces: the reads run in the order written, each after every change before it.
        return std::tuple{port->RowCount(), port->RowAt(0), port->RowAt(5)};
    });

    const auto& [count, first, missing] = seen;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first, (ResultRow{"1-2", "http://a/2", "640", "480", korvel::RowStatus::kOk}));
    EXPECT_EQ(missing, std::nullopt);
    ASSERT_EQ(window.ShownGalleries().size(), 1u);
    EXPECT_EQ(window.ShownGalleries()[0].size(), 3u);  // before the deletion
    EXPECT_EQ(window.Log(), (std::vector<std::string>{"第一行", "第二行"}));
    EXPECT_EQ(window.SizeFigures(), std::vector<int>{2});
    const std::vector<std::string> order = {
        "ClearLog", "AppendLog", "AddRows",   "AddRows",  "AppendLog", "SetSizeFigure", "ShowProgress",
        "ShowAll",  "DeleteRow", "SetStatus", "RowCount", "RowAt",     "RowAt"};
    std::vector<std::string> names;
    for (const auto& [name, onUiThread] : Reached()) {
        names.push_back(name);
        EXPECT_TRUE(onUiThread) << name;
    }
    EXPECT_EQ(names, order);
}

TEST_F(QueuedPortTest, CallsWithoutAResultAreNotWaitedFor) {
    window.SetRows({{"1-1", "http://a/1", "1", "1", korvel::RowStatus::kNone},
                    {"1-2", "http://a/2", "1", "1", korvel::RowStatus::kNone}});
    // This thread turns no event loop while the worker runs, so nothing can have been answered.
    auto worker = std::async(std::launch::async, [&] {
        port->AppendLog("a");
        port->ShowProgress(1, 1, 2, "x");
        port->SetStatus(1, korvel::RowStatus::kFailed, "HTTP 404");
        port->DeleteRow(0);
        port->Queue([this] { window.ShowAll(); });
    });
    ASSERT_EQ(worker.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(Reached().empty());
    EXPECT_EQ(port->QueuedCalls(), 5u);

    // A call on the context thread runs at once, after what was queued before it.
    port->AppendLog("b");
    EXPECT_EQ(window.Log(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(window.Rows(),
              (std::vector<ResultRow>{
                  {"1-2", "http://a/2", "1", "1", korvel::RowStatus::kFailed, {}, "HTTP 404"}}));
    EXPECT_EQ(window.ShowAllCount(), 1);
    EXPECT_EQ(port->QueuedCalls(), 0u);
}

TEST_F(QueuedPortTest, DetachingReleasesAWaitingReadWithItsFallback) {
    window.SetRows({{"1-1", "http://a/1", "1", "1", korvel::RowStatus::kNone}});
    auto worker = std::async(std::launch::async, [&] {
        port->AppendLog("dropped");
        return std::pair(port->RowCount(), port->RowAt(0));
    });
    // Both calls are queued and the read waits: nothing here runs them.
    ASSERT_TRUE(Eventually([&] { return port->QueuedCalls() == 2; }));

    port->Detach();

    ASSERT_EQ(worker.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(worker.get(), std::pair(0, std::optional<ResultRow>()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Reached().empty());
    EXPECT_TRUE(window.Log().empty());
    // From now on every call answers at once, on any thread.
    EXPECT_EQ(OnWorker([&] { return port->RowAt(0); }), std::nullopt);
    EXPECT_EQ(port->RowCount(), 0);
}

TEST_F(QueuedPortTest, TheContextGoingDetachesThePort) {
    window.SetRows({{"1-1", "http://a/1", "1", "1", korvel::RowStatus::kNone}});
    auto worker = std::async(std::launch::async, [&] { return port->RowCount(); });
    ASSERT_TRUE(Eventually([&] { return port->QueuedCalls() == 1; }));

    context.reset();

    ASSERT_EQ(worker.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(worker.get(), 0);
    EXPECT_EQ(OnWorker([&] {
                  port->AddRows({{"1-2", "http://a/2", "1", "1", korvel::RowStatus::kNone}});
                  return port->RowCount();
              }),
              0);
    EXPECT_EQ(window.Rows().size(), 1u);
}

TEST_F(QueuedPortTest, AFailingCallIsDroppedAndTheNextOnesStillRun) {
    window.SetRows({{"1-1", "http://a/1", "1", "1", korvel::RowStatus::kNone}});
    window.FailCalls({"AppendLog", "RowAt"});

    const auto seen = OnWorker([&] {
        port->AppendLog("lost");
        const std::optional<ResultRow> row = port->RowAt(0);
        port->SetSizeFigure(7);
        return std::pair(row, port->RowCount());
    });

    EXPECT_EQ(seen, std::pair(std::optional<ResultRow>(), 1));
    EXPECT_EQ(window.SizeFigures(), std::vector<int>{7});
}

}  // namespace
