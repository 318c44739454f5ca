// The download pass with many pictures in flight, against several local hosts (ports of 127.0.0.1).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "download/download_pass.h"
#include "download/xiazai.h"
#include "tests/support/download_reactions.h"
#include "tests/support/memory_window.h"
#include "tests/support/pass_helpers.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_server.h"
#include "webutil/http.h"

namespace {

using Clock = std::chrono::steady_clock;
using korvel::DownloadState;
using korvel::ResultRow;
using korvel::test::Eventually;
using korvel::test::PictureRow;
using korvel::test::ScratchDirectory;

const webutil::CurlGlobal kCurl;

// One picture host: "/img/<n>" answers a picture at once; "/hold/<n>" answers it once the test releases
// the host; "/busy/<n>" answers 429 with Retry-After: 1 the first time, then the picture. It notes when
// each request came.
class PictureHost {
  public:
    PictureHost() {
        auto& http = server_.server();
        const auto picture = [this](const httplib::Request& request, httplib::Response& response) {
            Arrived(request.path);
            response.set_content(korvel::test::TestPicture(std::stoi(request.matches[1])), "image/jpeg");
        };
        http.Get(R"(/img/(\d+))", picture);
        http.Get(R"(/hold/(\d+))",
                 [this, picture](const httplib::Request& request, httplib::Response& response) {
                     {
                         std::unique_lock lock(mutex_);
                         ++held_;
                         changed_.notify_all();
                         changed_.wait(lock, [this] { return released_; });
                     }
                     picture(request, response);
                 });
        http.Get(R"(/busy/(\d+))",
                 [this, picture](const httplib::Request& request, httplib::Response& response) {
                     bool first = false;
                     {
                         std::lock_guard lock(mutex_);
                         first = busyAnswered_.insert(request.path).second;
                     }
                     if (!first) {
                         picture(request, response);
                         return;
                     }
                     Arrived(request.path);
                     response.status = 429;
                     response.set_header("Retry-After", "1");
                 });
        server_.Start();
    }
    ~PictureHost() { Release(); }
    PictureHost(const PictureHost&) = delete;
    PictureHost& operator=(const PictureHost&) = delete;

    std::string Url(const std::string& path) const { return server_.Url(path); }

    bool WaitUntilHeld(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ >= count; });
    }
    int Held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    // Each request's path with when it came, in the order they came.
    std::vector<std::pair<std::string, Clock::time_point>> Arrivals() {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }
    int RequestCount() const { return static_cast<int>(server_.Requests().size()); }

  private:
    void Arrived(const std::string& path) {
        std::lock_guard lock(mutex_);
        arrivals_.emplace_back(path, Clock::now());
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    bool released_ = false;
    std::set<std::string> busyAnswered_;
    std::vector<std::pair<std::string, Clock::time_point>> arrivals_;
    korvel::test::TestServer server_;  // last: stopped, its handlers done, before the rest goes
};

using korvel::test::Statuses;

class ManyAtOnceTest : public testing::Test {
  protected:
    ResultRow Row(PictureHost& host, const std::string& path) {
        return PictureRow("1-" + std::to_string(++rows_), host.Url(path));
    }

    PictureHost a;
    PictureHost b;
    ScratchDirectory current;
    korvel::MemoryWindow window;
    int rows_ = 0;
};

TEST_F(ManyAtOnceTest, AHostGetsAtMostFourAndLaterRowsOfOtherHostsGoPastIt) {
    std::vector<ResultRow> rows;
    for (int n = 1; n <= 6; ++n) {
        rows.push_back(Row(a, "/hold/" + std::to_string(n)));
    }
    rows.push_back(Row(b, "/img/7"));
    rows.push_back(Row(b, "/img/8"));
    window.SetRows(rows);
    xiazai worker(
        window.Sinks(), {.keyword = "cat"}, korvel::test::NoWaits(), [this] { return current.path(); },
        korvel::test::ReactAsTheWindow(window));

    // B's rows stand after all of A's: once B has answered them, the pass has passed A's fifth and sixth.
    ASSERT_TRUE(a.WaitUntilHeld(4));
    ASSERT_TRUE(Eventually([&] {
        return Statuses(window.Rows()) == std::vector<std::string>{"-", "-", "-", "-", "-", "-", "OK", "OK"};
    }));
    EXPECT_EQ(a.Held(), 4);

    a.Release();
    ASSERT_TRUE(Eventually([&] { return worker.State() == DownloadState::kParked; }));
    EXPECT_EQ(Statuses(window.Rows()), std::vector<std::string>(8, "OK"));
    EXPECT_EQ(a.RequestCount(), 6);
    // Each row is saved under its own position's number.
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(korvel::test::ReadFile(current.path() / "data" / "cat" / (std::to_string(n) + ".jpg")),
                  korvel::test::TestPicture(n))
            << n;
    }
}

TEST_F(ManyAtOnceTest, ThePictureWaitStandsBetweenTwoRequestsToOneHost) {
    std::vector<ResultRow> rows;
    for (int n = 1; n <= 4; ++n) {
        rows.push_back(Row(a, "/img/" + std::to_string(n)));
        rows.push_back(Row(b, "/img/" + std::to_string(10 + n)));
    }
    window.SetRows(rows);
    korvel::PassSettings settings = korvel::test::NoWaits();
    settings.downloadWait = std::chrono::milliseconds(300);
    korvel::DownloadGate gate;

    ASSERT_TRUE(
        korvel::RunDownloadPass(window.Sinks(), {.keyword = "cat"}, settings, {}, gate, current.path())
            .finished);

    EXPECT_EQ(Statuses(window.Rows()), std::vector<std::string>(8, "OK"));
    for (PictureHost* host : {&a, &b}) {
        const auto arrivals = host->Arrivals();
        ASSERT_EQ(arrivals.size(), 4u);
        for (std::size_t i = 1; i < arrivals.size(); ++i) {
            // The wait runs from when the pass starts one request to when it starts the next; the server
            // sees each when it arrives, which a busy machine (or a sanitizer) can delay by up to a hundred
            // milliseconds. Without the wait they would come within a millisecond or two.
            EXPECT_GE(arrivals[i].second - arrivals[i - 1].second, std::chrono::milliseconds(150)) << i;
        }
    }
    // The two hosts are not made to wait for each other: B's first request comes before A's second.
    EXPECT_LT(b.Arrivals().front().second, a.Arrivals()[1].second);
}

TEST_F(ManyAtOnceTest, ABusyHostIsHeldBackAloneForItsRetryAfter) {
    window.SetRows({Row(a, "/busy/1"), Row(a, "/img/2"), Row(b, "/img/3"), Row(b, "/img/4")});
    korvel::PassSettings settings = korvel::test::NoWaits();
    settings.retries.longest = std::chrono::seconds(1);
    // A's second request would wait 200 ms anyway: the 429 has come back by then.
    settings.downloadWait = std::chrono::milliseconds(200);
    korvel::DownloadGate gate;

    ASSERT_TRUE(
        korvel::RunDownloadPass(window.Sinks(), {.keyword = "cat"}, settings, {}, gate, current.path())
            .finished);

    EXPECT_EQ(Statuses(window.Rows()), std::vector<std::string>(4, "OK"));
    const auto arrivals = a.Arrivals();
    // Every request to A after the 429 waits the second it asked for.
    const auto busy = std::find_if(arrivals.begin(), arrivals.end(),
                                   [](const auto& arrival) { return arrival.first == "/busy/1"; });
    ASSERT_NE(busy, arrivals.end());
    for (auto later = busy + 1; later != arrivals.end(); ++later) {
        EXPECT_GE(later->second - busy->second, std::chrono::milliseconds(950)) << later->first;
    }
    // B finished its rows meanwhile.
    for (const auto& arrival : b.Arrivals()) {
        EXPECT_LT(arrival.second - busy->second, std::chrono::milliseconds(900)) << arrival.first;
    }
}

TEST_F(ManyAtOnceTest, PauseLetsTheRowsUnderWayEndAndContinueStartsTheRest) {
    std::vector<ResultRow> rows;
    for (int n = 1; n <= 4; ++n) {
        rows.push_back(Row(a, "/hold/" + std::to_string(n)));
    }
    for (int n = 5; n <= 8; ++n) {
        rows.push_back(Row(b, "/hold/" + std::to_string(n)));
    }
    rows.push_back(Row(a, "/img/9"));
    rows.push_back(Row(b, "/img/10"));
    window.SetRows(rows);
    xiazai worker(
        window.Sinks(), {.keyword = "cat"}, korvel::test::NoWaits(), [this] { return current.path(); },
        korvel::test::ReactAsTheWindow(window));
    ASSERT_TRUE(a.WaitUntilHeld(4));
    ASSERT_TRUE(b.WaitUntilHeld(4));

    worker.Pause();
    worker.Pause();  // a second pause before the first takes effect changes nothing
    EXPECT_EQ(worker.State(), DownloadState::kPauseRequested);
    a.Release();
    b.Release();
    ASSERT_TRUE(Eventually([&] { return worker.State() == DownloadState::kPaused; }));
    std::vector<std::string> paused(8, "OK");
    paused.insert(paused.end(), {"-", "-"});
    EXPECT_EQ(Statuses(window.Rows()), paused);
    EXPECT_EQ(a.RequestCount() + b.RequestCount(), 8);

    worker.Continue({.keyword = "cat"});
    ASSERT_TRUE(Eventually([&] { return worker.State() == DownloadState::kParked; }));
    EXPECT_EQ(Statuses(window.Rows()), std::vector<std::string>(10, "OK"));
    EXPECT_EQ(a.RequestCount() + b.RequestCount(), 10);
    EXPECT_EQ(window.Log(), std::vector<std::string>{"所有数据全部下载成功！"});
}

TEST_F(ManyAtOnceTest, StopEndsEveryTransferAtOnceAndLeavesNoPartialFile) {
    std::vector<ResultRow> rows;
    for (int n = 1; n <= 4; ++n) {
        rows.push_back(Row(a, "/hold/" + std::to_string(n)));
        rows.push_back(Row(b, "/hold/" + std::to_string(10 + n)));
    }
    window.SetRows(rows);
    auto worker = std::make_unique<xiazai>(
        window.Sinks(), korvel::DownloadInputs{.keyword = "cat"}, korvel::test::NoWaits(),
        [this] { return current.path(); }, korvel::test::ReactAsTheWindow(window));
    ASSERT_TRUE(a.WaitUntilHeld(4));
    ASSERT_TRUE(b.WaitUntilHeld(4));

    worker->RequestStop();
    ASSERT_TRUE(Eventually([&] { return worker->HasEnded(); }));
    worker.reset();

    EXPECT_EQ(Statuses(window.Rows()), std::vector<std::string>(8, "-"));
    EXPECT_EQ(current.Files(), std::vector<std::string>{"data/korvel.db"});
    EXPECT_EQ(window.EnableDownloadButtonsCount(), 0);
}

TEST_F(ManyAtOnceTest, ASearchOrDeletionWhileEightAreInFlightMarksTheRowsStandingThere) {
    std::vector<ResultRow> rows;
    for (int n = 1; n <= 4; ++n) {
        rows.push_back(Row(a, "/hold/" + std::to_string(n)));
        rows.push_back(Row(b, "/hold/" + std::to_string(10 + n)));
    }
    window.SetRows(rows);
    xiazai worker(
        window.Sinks(), {.keyword = "cat"}, korvel::test::NoWaits(), [this] { return current.path(); },
        korvel::test::ReactAsTheWindow(window));
    ASSERT_TRUE(a.WaitUntilHeld(4));
    ASSERT_TRUE(b.WaitUntilHeld(4));

    // The user deletes the first row, then a Search brings fewer rows than were in flight.
    window.DeleteRow(0);
    window.ClearRows();
    window.AddRows({PictureRow("2-1", a.Url("/img/21")), PictureRow("2-2", b.Url("/img/22"))});
    a.Release();
    b.Release();
    ASSERT_TRUE(Eventually([&] { return worker.State() == DownloadState::kParked; }));

    // Rows 0 and 1 of the new list were marked by the transfers that started there; the rest found no
    // row. Every picture fetched is saved under the number of the row it started at.
    EXPECT_EQ(Statuses(window.Rows()), (std::vector<std::string>{"OK", "OK"}));
    EXPECT_EQ(a.RequestCount() + b.RequestCount(), 8);
    EXPECT_EQ(current.Files().size(), 9u);  // 1.jpg to 8.jpg and the record
    EXPECT_EQ(korvel::test::ReadFile(current.path() / "data" / "cat" / "2.jpg"),
              korvel::test::TestPicture(11));
}

}  // namespace
