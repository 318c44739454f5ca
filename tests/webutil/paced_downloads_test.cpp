/*
 * Runs PacedDownloads against two test servers and checks, from the times at which requests reach
 * them, how it spaces requests to one origin, treats two origins as one, obeys a Retry-After and
 * ends a download that failed. A test queues downloads through the fixture's Start and then calls
 * Perform until their results are in ended. The server handlers and the test share the arrival
 * list, which a mutex guards. Lower bounds on the gaps sit below the configured waits to leave
 * room for late time stamps.
 */
#include "webutil/paced_downloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"
#include "tests/support/test_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using korvel::test::ReadFile;
using korvel::test::ScratchDirectory;
using korvel::test::TestServer;
using webutil::Fetched;
using webutil::PacedDownloads;

const webutil::CurlGlobal kCurl;

// One origin: "/body/<name>" answers at once; "/busy/<name>" answers 429 with Retry-After: 1 the first
// time, then the body; "/gone/<name>" answers 404. It notes when each request came.
class Origin {
  public:
    // The handlers are registered before Start, so the server never runs without them. They
    // capture this and touch arrivals_ only through Arrived, which locks.
    Origin() {
        auto& http = server_.server();
        http.Get(R"(/body/(\w+))", [this](const httplib::Request& request, httplib::Response& response) {
            Arrived(request.path);
            response.set_content("body of " + std::string(request.matches[1]), "text/plain");
        });
        http.Get(R"(/busy/(\w+))", [this](const httplib::Request& request, httplib::Response& response) {
            // The count is kept per path and includes this request: the first /busy/x gets 1 and
            // the 429, its retry gets 2 and the body.
            if (Arrived(request.path) == 1) {
                response.status = 429;
                response.set_header("Retry-After", "1");
                return;
            }
            response.set_content("body of " + std::string(request.matches[1]), "text/plain");
        });
        http.Get(R"(/gone/(\w+))", [this](const httplib::Request& request, httplib::Response& response) {
            Arrived(request.path);
            response.status = 404;
        });
        server_.Start();
    }

    std::string Url(const std::string& path) const { return server_.Url(path); }
    // When each request came, by path, in the order they came.
    std::vector<std::pair<std::string, Clock::time_point>> Arrivals() {
        const std::lock_guard lock(mutex_);
        return arrivals_;
    }

  private:
    // How many requests for path have come, this one included.
    int Arrived(const std::string& path) {
        // One lock covers the append and the count. With a lock for each, two simultaneous first
        // requests for a path could both count 2, and neither would get the 429.
        const std::lock_guard lock(mutex_);
        arrivals_.emplace_back(path, Clock::now());
        return static_cast<int>(std::count_if(arrivals_.begin(), arrivals_.end(),
                                              [&](const auto& a) { return a.first == path; }));
    }

    std::mutex mutex_;
    std::vector<std::pair<std::string, Clock::time_point>> arrivals_;
    TestServer server_;  // last: stopped, its handlers done, before the rest goes
};

class PacedDownloadsTest : public testing::Test {
  protected:
    // Starts a download of address into a file named name and notes how it ended.
    void Start(PacedDownloads& downloads, const std::string& address, const std::string& name) {
        // Names must differ within a test: a second download under the same name would replace the
        // first result, ended would stay smaller than started_, and RunToEnd would fail at its
        // deadline.
        ++started_;
        downloads.Start({.address = address, .file = scratch.path() / name},
                        [this, name](Fetched result) { ended.insert_or_assign(name, std::move(result)); });
    }
    void RunToEnd(PacedDownloads& downloads) {
        // A download that never reports makes the assertion below fail after about 20 seconds
        // instead of hanging the run.
        const Clock::time_point giveUp = Clock::now() + 20s;
        while (ended.size() < started_ && Clock::now() < giveUp) {
            downloads.Perform(100ms);
        }
        ASSERT_EQ(ended.size(), started_);
    }

    // Retries a failure whose reply asked for a wait, after that wait, once; nothing else.
    static std::optional<std::chrono::milliseconds> RetryAfterOnce(const webutil::FetchFailure& failure,
                                                                   std::size_t retry) {
        // retry is 0 at a download's first failure, so at most one retry is granted. The 429 with
        // Retry-After: 1 yields 1000ms; the 404 carries no such header and gets no retry.
        if (retry > 0 || !failure.retryAfter) {
            return std::nullopt;
        }
        return std::chrono::milliseconds(*failure.retryAfter);
    }
    // RetryAfterOnce, counting in asked how often it is asked (on the thread that runs Perform).
    webutil::RetryRule CountedRetryAfterOnce() {
        return [this](const webutil::FetchFailure& failure, std::size_t retry) {
            ++asked;
            return RetryAfterOnce(failure, retry);
        };
    }

    Origin a;
    Origin b;
    ScratchDirectory scratch;
    std::map<std::string, Fetched> ended;
    int asked = 0;

  private:
    std::size_t started_ = 0;
};

TEST_F(PacedDownloadsTest, TheWaitStandsBetweenTwoRequestsToOneOriginAndNotAcrossOrigins) {
    // Only two downloads go to A, fewer than the 4 allowed, so it is the 300ms wait that holds a2
    // back.
    PacedDownloads downloads({}, {.maxPerOrigin = 4, .wait = 300ms}, &RetryAfterOnce);
    Start(downloads, a.Url("/body/a1"), "a1");
    EXPECT_FALSE(downloads.MayStart(a.Url("/body/a2"), Clock::now()));  // A is in its wait
    EXPECT_TRUE(downloads.MayStart(b.Url("/body/b1"), Clock::now()));
    // Start may be called while MayStart is false: the download is accepted, and its request goes
    // out once the wait is over.
    Start(downloads, a.Url("/body/a2"), "a2");
    Start(downloads, b.Url("/body/b1"), "b1");
    ASSERT_TRUE(downloads.NextOriginFree(Clock::now()));
    RunToEnd(downloads);

    for (const char* name : {"a1", "a2", "b1"}) {
        ASSERT_TRUE(ended.at(name).ok()) << name;
        EXPECT_EQ(ReadFile(scratch.path() / name), std::string("body of ") + name);
    }
    const auto arrivals = a.Arrivals();
    ASSERT_EQ(arrivals.size(), 2u);
    // Measured from when the server saw each; a busy machine delays either by some tens of milliseconds.
    EXPECT_GE(arrivals[1].second - arrivals[0].second, 200ms);
    EXPECT_LT(b.Arrivals().at(0).second, arrivals[1].second);  // B did not wait for A's wait
}

TEST_F(PacedDownloadsTest, AsOneOriginTheWaitStandsBeforeEveryRequest) {
    PacedDownloads downloads({}, {.maxPerOrigin = 1, .wait = 300ms, .asOneOrigin = true}, &RetryAfterOnce);
    Start(downloads, a.Url("/body/a1"), "a1");
    // B has had no request yet; it is held back because with asOneOrigin the wait that a1 began
    // counts for it too.
    EXPECT_FALSE(downloads.MayStart(b.Url("/body/b1"), Clock::now()));
    Start(downloads, b.Url("/body/b1"), "b1");
    RunToEnd(downloads);

    ASSERT_TRUE(ended.at("a1").ok());
    ASSERT_TRUE(ended.at("b1").ok());
    EXPECT_GE(b.Arrivals().at(0).second - a.Arrivals().at(0).second, 200ms);
}

TEST_F(PacedDownloadsTest, ARetryAfterHoldsBackItsOriginAloneUntilTheRetry) {
    PacedDownloads downloads({}, {.maxPerOrigin = 4}, CountedRetryAfterOnce());
    Start(downloads, a.Url("/busy/x"), "x");
    const Clock::time_point giveUp = Clock::now() + 10s;
    // RunToEnd would carry on through the retry. This loop stops once the rule has been asked,
    // which leaves the test inside the one-second hold.
    while (asked == 0 && Clock::now() < giveUp) {
        downloads.Perform(100ms);
    }
    ASSERT_EQ(asked, 1);
    EXPECT_TRUE(ended.empty());  // waiting for its retry, not ended
    EXPECT_FALSE(downloads.MayStart(a.Url("/body/y"), Clock::now()));
    EXPECT_TRUE(downloads.MayStart(b.Url("/body/z"), Clock::now()));
    Start(downloads, a.Url("/body/y"), "y");
    Start(downloads, b.Url("/body/z"), "z");
    RunToEnd(downloads);

    for (const char* name : {"x", "y", "z"}) {
        ASSERT_TRUE(ended.at(name).ok()) << name;
    }
    EXPECT_EQ(ReadFile(scratch.path() / "x"), "body of x");
    const auto arrivals = a.Arrivals();
    // These are /busy/x twice and /body/y once. The order of the last two is left open, so the
    // loop requires both to come 900ms after the first, one second less some slack.
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_EQ(arrivals[0].first, "/busy/x");
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        EXPECT_GE(arrivals[i].second - arrivals[0].second, 900ms) << arrivals[i].first;
    }
    EXPECT_LT(b.Arrivals().at(0).second - arrivals[0].second, 900ms);
}

TEST_F(PacedDownloadsTest, AFailureTheRuleLetsStandEndsTheDownloadWithIt) {
    PacedDownloads downloads({}, {.maxPerOrigin = 4}, CountedRetryAfterOnce());
    Start(downloads, a.Url("/gone/x"), "x");
    Start(downloads, "file:///etc/passwd", "refused");
    RunToEnd(downloads);

    ASSERT_FALSE(ended.at("x").ok());
    EXPECT_EQ(ended.at("x").failure().kind, webutil::FailureKind::kStatus);
    EXPECT_EQ(ended.at("x").failure().status, 404);
    ASSERT_FALSE(ended.at("refused").ok());
    EXPECT_EQ(ended.at("refused").failure().kind, webutil::FailureKind::kRefusedAddress);
    // The rule is asked once about the 404 and once about the refused address, and declines both.
    // The single arrival at A shows that the 404 was not requested again.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(a.Arrivals().size(), 1u);
}

}  // namespace
