// The worker set with Qt Core and the in-memory window: retiring, pruning and the end signal.
#include "app/workers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <condition_variable>
#include <filesystem>
#include <map>

#include "tests/support/download_reactions.h"
#include "tests/support/memory_window.h"
#include "tests/support/pass_helpers.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_server.h"

namespace {

using korvel::MemoryWindow;
using korvel::test::NoWaits;

// Turns the event loop until condition holds; false after ten seconds.
bool Reach(const std::function<bool()>& condition) {
    return korvel::test::Eventually([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

class WorkersTest : public testing::Test {
  protected:
    WorkersTest() {
        server.server().Get(
            R"(/img/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
                response.set_content(korvel::test::TestPicture(std::stoi(request.matches[1])), "image/jpeg");
            });
        // Pictures under /hold/ and every result page answer only once the test releases them.
        const auto hold = [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex);
            held = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            response.set_content(korvel::test::TestPicture(0), "image/jpeg");
        };
        server.server().Get(R"(/hold/(\d+))", hold);
        server.server().Get("/search/flip", hold);
        server.Start();
        std::filesystem::current_path(folder.path());  // downloads go below the current directory
        QObject::connect(&workers, &korvel::Workers::allEnded, [this] { ++allEndedCount; });
    }
    ~WorkersTest() override {
        Release();
        workers.StopAll();
        std::filesystem::current_path(startDirectory);
    }

    std::shared_ptr<MemoryWindow> WindowWithRow(const std::string& path) {
        auto window = std::make_shared<MemoryWindow>();
        RowsOf(*window).Append({{"1-1", server.Url(path), "1", "1", korvel::RowStatus::kNone}});
        windows.push_back(window);
        return window;
    }
    // The rows a window's port reads and changes.
    korvel::RowStore& RowsOf(const MemoryWindow& window) {
        std::shared_ptr<korvel::RowStore>& rows = liveRows[&window];
        if (!rows) {
            rows = std::make_shared<korvel::RowStore>();
        }
        return *rows;
    }
    // The port through which workers reach the window, on this thread as the window's is on the UI thread.
    std::shared_ptr<korvel::WindowPort> PortTo(MemoryWindow& window) {
        RowsOf(window);
        return std::make_shared<korvel::WindowPort>(window, context, liveRows[&window]);
    }
    // Turns the event loop until a request is held.
    bool WaitUntilHeld() {
        return Reach([this] {
            std::lock_guard lock(mutex);
            return held;
        });
    }
    void Release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }

    const std::filesystem::path startDirectory = std::filesystem::current_path();
    korvel::test::ScratchDirectory folder;
    korvel::test::TestServer server;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    // The windows and the ports' context outlive the workers, which the fixture destroys first.
    std::vector<std::shared_ptr<MemoryWindow>> windows;
    std::map<const MemoryWindow*, std::shared_ptr<korvel::RowStore>> liveRows;
    QObject context;
    korvel::Workers workers;
    int allEndedCount = 0;
};

TEST_F(WorkersTest, AParkedDownloadEndsWhenANewOneBecomesCurrent) {
    const auto first = WindowWithRow("/img/1");
    workers.StartDownload(PortTo(*first), {}, NoWaits(), korvel::test::ReactAsTheWindow(*first));
    ASSERT_TRUE(Reach([&] { return first->EnableDownloadButtonsCount() == 1; }));
    xiazai* const parked = workers.CurrentDownload();
    ASSERT_EQ(parked->State(), korvel::DownloadState::kParked);

    const auto second = WindowWithRow("/img/2");
    workers.StartDownload(PortTo(*second), {}, NoWaits(), korvel::test::ReactAsTheWindow(*second));

    EXPECT_NE(workers.CurrentDownload(), parked);
    // The retired one has ended and is gone; the new one parks after its pass and stays.
    ASSERT_TRUE(Reach([&] { return second->EnableDownloadButtonsCount() == 1 && workers.Running() == 1; }));
    EXPECT_EQ(workers.CurrentDownload()->State(), korvel::DownloadState::kParked);
    EXPECT_EQ(first->Log(), std::vector<std::string>{"所有数据全部下载成功！"});
}

TEST_F(WorkersTest, ARunningDownloadThatIsNoLongerCurrentEndsAfterItsPass) {
    const auto first = WindowWithRow("/hold/1");
    workers.StartDownload(PortTo(*first), {}, NoWaits(), korvel::test::ReactAsTheWindow(*first));
    ASSERT_TRUE(WaitUntilHeld());
    const auto second = WindowWithRow("/img/2");
    workers.StartDownload(PortTo(*second), {}, NoWaits(), korvel::test::ReactAsTheWindow(*second));
    ASSERT_TRUE(Reach([&] { return second->EnableDownloadButtonsCount() == 1; }));

    Release();

    // The first finishes its pass as usual, then ends instead of parking where no Continue can reach it.
    ASSERT_TRUE(Reach([&] { return first->EnableDownloadButtonsCount() == 1 && workers.Running() == 1; }));
    EXPECT_EQ(RowsOf(*first).At(0)->status, korvel::RowStatus::kOk);
    EXPECT_EQ(allEndedCount, 0);
}

TEST_F(WorkersTest, TheEndSignalComesWhenTheLastWorkerHasEnded) {
    const auto searching = std::make_shared<MemoryWindow>();
    windows.push_back(searching);
    workers.StartSearch(PortTo(*searching), {.keyword = "cat"}, server.host(), NoWaits(),
                        [&searching = *searching](korvel::CollectionOutcome) { searching.ShowAll(); });
    ASSERT_TRUE(WaitUntilHeld());
    const auto downloading = WindowWithRow("/img/1");
    workers.StartDownload(PortTo(*downloading), {}, NoWaits(), korvel::test::ReactAsTheWindow(*downloading));
    ASSERT_TRUE(Reach([&] { return downloading->EnableDownloadButtonsCount() == 1; }));
    EXPECT_EQ(workers.Running(), 2);
    EXPECT_FALSE(workers.AllEnded());

    workers.StopAll();

    ASSERT_TRUE(Reach([&] { return allEndedCount > 0; }));
    EXPECT_EQ(allEndedCount, 1);
    EXPECT_TRUE(workers.AllEnded());
}

// Destroyed while the window still stands and its port is attached, with a download under way and its
// calls queued for this thread, which turns no event loop: the workers still end, and nothing more reaches
// the window.
TEST_F(WorkersTest, DestroyedBeforeTheWindowDetachesThePortTheyStillEnd) {
    const auto window = WindowWithRow("/hold/1");
    const auto port = PortTo(*window);
    auto early = std::make_unique<korvel::Workers>();
    early->StartDownload(port, {.keyword = "cat"}, NoWaits(), korvel::test::ReactAsTheWindow(*window));
    // The pass reads its row without this thread and starts the transfer, which the server holds.
    ASSERT_TRUE(korvel::test::Eventually([&] {
        std::lock_guard lock(mutex);
        return held;
    }));

    early.reset();

    EXPECT_EQ(port->RowCount(), 0);  // detached: the rows are out of reach
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->Log().empty());
    EXPECT_EQ(window->EnableDownloadButtonsCount(), 0);
    EXPECT_EQ(RowsOf(*window).At(0)->status, korvel::RowStatus::kNone);
}

}  // namespace
