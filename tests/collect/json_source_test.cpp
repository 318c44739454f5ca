/*
 * Runs collection passes in which the records come from the service's JSON answers instead of its
 * result pages. JsonService plays both endpoints and can refuse, fail or stay silent at chosen
 * offsets, while the ResultSource given to RunCollectionPass decides which endpoints are asked.
 * With kAuto the result page comes first and the JSON answer is asked for when that page has no
 * entries. The tests compare the order of requests, the log and the rows, and the last one also
 * the waits between requests.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "collect/collection_pass.h"
#include "tests/support/memory_window.h"
#include "tests/support/result_page.h"
#include "tests/support/test_server.h"

namespace {

using korvel::MemoryWindow;
using korvel::ResultSource;
using korvel::test::TestServer;

// A free function here, because the tests outside the fixture build their expected logs with it
// too.
std::string PageLine(int page, int count) {
    return "采集第 \" " + std::to_string(page) + "\" 页，合集记录数 " + std::to_string(count) + "！";
}

// A service whose result pages hold no entries, as they often do today, and whose JSON answers hold
// them: 30 records per page at the offset pn. Without the home page's cookie, when gated, the JSON
// endpoint answers with its antiFlag refusal.
class JsonService {
  public:
    JsonService() {
        server.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "BAIDUID=let-through; path=/");
            response.set_content("<html><title>百度图片</title></html>", "text/html; charset=utf-8");
        });
        server.server().Get("/search/flip", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex);
            response.set_content(flipPage, "text/html; charset=utf-8");
        });
        server.server().Get("/search/acjson", [this](const httplib::Request& request,
                                                     httplib::Response& response) {
            // A unique_lock rather than a lock_guard, since the wait further down has to release
            // the mutex while it sleeps; the destructor could not set done otherwise.
            std::unique_lock lock(mutex);
            const bool cookied = request.get_header_value("Cookie") == "BAIDUID=let-through";
            // The refusal is decided before troubles is looked at, so a refused request uses up
            // none of the failures set for its offset.
            if ((gate == Gate::kUntilCookied && !cookied) || gate == Gate::kAlways) {
                response.set_content(R"({"antiFlag":1,"message":"Forbid spider access","bfe_log_id":"1"})",
                                     "text/html; charset=utf-8");
                return;
            }
            // The offset counts records, not pages: with 30 records a page, page 2 asks for 30 and
            // page 3 for 60.
            const int offset = std::stoi(request.get_param_value("pn"));
            if (const auto trouble = troubles.find(offset);
                trouble != troubles.end() && trouble->second > 0) {
                // Each bad answer uses up one failure, and at 0 the offset answers normally. A
                // count of 4 therefore outlasts the first try and its three retries.
                --trouble->second;
                if (troubleStatus == 0) {
                    // No answer until the test ends: the client's stall time-out ends the request.
                    released.wait(lock, [this] { return done; });
                    return;
                }
                response.status = troubleStatus;
                return;
            }
            std::vector<korvel::test::FixtureEntry> entries;
            for (int i = 1; i <= 30; ++i) {
                // The number in the address runs on over the pages: offset 30 gives 31 to 60, so a
                // page read twice or at a wrong offset shows in the rows.
                entries.push_back({"http://pictures/" + std::to_string(offset + i) + ".jpg", "640", "480"});
            }
            response.set_content(
                loose ? korvel::test::MakeLooseJsonAnswer(entries) : korvel::test::MakeJsonAnswer(entries),
                "text/html; charset=utf-8");
        });
        server.Start();
    }
    // Lets go the handlers that still hold back an answer, before the members they use are
    // destroyed. Setting done under the mutex matters: a handler that had just found it false but
    // was not yet asleep would otherwise miss the wake-up.
    ~JsonService() {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        released.notify_all();
    }
    // The handlers hold a pointer to this object, so a copy would have a server that works on the
    // state of another.
    JsonService(const JsonService&) = delete;
    JsonService& operator=(const JsonService&) = delete;

    // kUntilCookied lets a request through once it carries the home page's cookie; kAlways refuses
    // even then.
    enum class Gate { kOpen, kUntilCookied, kAlways };

    // Cuts off the query. A target without one, such as "/", stays whole, because find then gives
    // npos and substr takes everything.
    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (const std::string& target : server.Targets()) {
            paths.push_back(target.substr(0, target.find('?')));
        }
        return paths;
    }

    TestServer server;
    std::mutex mutex;
    // Without entries by default, which is what makes a kAuto pass turn to the JSON endpoint.
    std::string flipPage = korvel::test::MakeResultPage({});
    Gate gate = Gate::kOpen;
    bool loose = false;  // JSON answers laid out loosely rather than as the service writes them today
    // The JSON answers at these offsets fail this many times: with troubleStatus, or by never answering
    // when it is 0.
    std::map<int, int> troubles;
    int troubleStatus = 0;
    std::condition_variable released;
    bool done = false;
};

class JsonSourceTest : public testing::Test {
  protected:
    korvel::CollectionOutcome Run(int depthIndex, ResultSource source) {
        return korvel::RunCollectionPass(window.Sinks(), {.keyword = "猫 a", .depthIndex = depthIndex},
                                         service.server.host(), settings, {}, source);
    }

    JsonService service;
    MemoryWindow window;
    korvel::PassSettings settings{.pageWait = std::chrono::milliseconds(0)};
    const std::string opening = "==== 采集 \" 猫 a\" 开始工作！ ====";
    const std::string closing = "==== Success！采集任务结束！ ====";
};

TEST_F(JsonSourceTest, APageWithoutEntriesIsAskedOfTheJsonAnswer) {
    Run(1, ResultSource::kAuto);
    const std::string word = "%E7%8C%AB+a";
    const std::string json =
        "/search/acjson?tn=resultjson_com&ipn=rj&ct=201326592&fp=result&queryWord=" + word +
        "&cl=2&lm=-1&ie=utf-8&oe=utf-8&st=-1&face=0&istype=2&nc=1&word=" + word;
    const std::vector<std::string> targets = service.server.Targets();
    // Each page takes two requests, the result page and then its JSON answer, so three pages make
    // six and the JSON requests have the odd indexes.
    ASSERT_EQ(targets.size(), 6u);
    EXPECT_EQ(targets[1], json + "&pn=0&rn=30");
    EXPECT_EQ(targets[3], json + "&pn=30&rn=30");
    EXPECT_EQ(targets[5], json + "&pn=60&rn=30");
    EXPECT_EQ(window.Log(), (std::vector<std::string>{opening, PageLine(1, 30), PageLine(2, 30),
                                                      PageLine(3, 30), closing}));
    const auto rows = window.Rows();
    ASSERT_EQ(rows.size(), 90u);
    // The encoded addresses are decoded; the records' sources come along.
    EXPECT_EQ(rows[31].id, "2-2");
    // Index 31 is the second record of page 2. Its id starts again with the page, while its
    // address runs on: offset 30 plus 2 is 32.
    EXPECT_EQ(rows[31].address, "http://pictures/32.jpg");
    EXPECT_EQ(rows[31].width, "640");
    EXPECT_EQ(rows[31].source.sourcePage, "http://www.example.com/pages/2.html");
    EXPECT_EQ(rows[31].source.title, "猫的 '日常' 图片 2");
    EXPECT_EQ(rows[31].source.middleAddress, "http://copies/copy/2-middle.jpg");
}

// The JSON answer is read as JSON: laid out over many lines, its keys in another order and with nested
// records, it gives the rows the compact answer gives.
TEST_F(JsonSourceTest, AJsonAnswerLaidOutOtherwiseGivesTheSameRows) {
    Run(1, ResultSource::kAuto);
    const auto compact = window.Rows();
    ASSERT_EQ(compact.size(), 90u);
    {
        // The first pass is over, but the handlers on the server's threads read this field under
        // the same mutex.
        std::lock_guard lock(service.mutex);
        service.loose = true;
    }
    Run(1, ResultSource::kAuto);
    // There are 90 rows and not 180, because the second pass replaces the rows of the first. The
    // log likewise holds the lines of the second pass alone.
    EXPECT_EQ(window.Rows(), compact);
    EXPECT_EQ(window.Log(), (std::vector<std::string>{opening, PageLine(1, 30), PageLine(2, 30),
                                                      PageLine(3, 30), closing}));
}

TEST_F(JsonSourceTest, TheSourceDecidesWhichAddressesAreAsked) {
    struct Case {
        const char* name;
        ResultSource source;
        bool flipHasEntries;
        std::vector<std::string> paths;
        int rows;
    };
    const Case cases[] = {
        {"auto, the result page has entries", ResultSource::kAuto, true, {"/search/flip"}, 5},
        {"flip only, the result page has none", ResultSource::kFlip, false, {"/search/flip"}, 0},
        {"JSON only", ResultSource::kJson, true, {"/search/acjson"}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A service for each case keeps the request lists apart. The window is the fixture's and
        // shared by the cases, so the row counts also show that a pass clears what the one before
        // it left.
        JsonService local;
        local.flipPage =
            korvel::test::MakeResultPage(c.flipHasEntries ? korvel::test::MakeEntries(1, 5, "http://pictures")
                                                          : std::vector<korvel::test::FixtureEntry>{});
        korvel::RunCollectionPass(window.Sinks(), {.keyword = "cat", .depthIndex = 0}, local.server.host(),
                                  settings, {}, c.source);
        EXPECT_EQ(local.Paths(), c.paths);
        EXPECT_EQ(window.Rows().size(), static_cast<std::size_t>(c.rows));
        EXPECT_EQ(window.Log().back(), closing);
    }
}

TEST_F(JsonSourceTest, TheJsonAnswersRefusalGetsTheCookieCureOnceThenEndsThePass) {
    service.gate = JsonService::Gate::kUntilCookied;
    EXPECT_EQ(Run(1, ResultSource::kAuto), korvel::CollectionOutcome::kDone);
    // The first JSON request is refused, the home page gives the cookie, and the same request is
    // made again. Pages 2 and 3 send the cookie from the start, so "/" appears once.
    EXPECT_EQ(service.Paths(),
              (std::vector<std::string>{"/search/flip", "/search/acjson", "/", "/search/acjson",
                                        "/search/flip", "/search/acjson", "/search/flip", "/search/acjson"}));
    EXPECT_EQ(window.Rows().size(), 90u);
    EXPECT_EQ(window.Log().back(), closing);

    // Now the cookie does not help: the repeated request is refused as well, and the pass ends at
    // page 1 without rows or closing line.
    service.gate = JsonService::Gate::kAlways;
    EXPECT_EQ(Run(1, ResultSource::kJson), korvel::CollectionOutcome::kRefused);
    EXPECT_EQ(window.Log(),
              (std::vector<std::string>{opening, "采集第 \" 1\" 页：服务要求安全验证，采集中止！"}));
    EXPECT_TRUE(window.Rows().empty());
}

// A page without entries whose JSON answer does not arrive counts as a page of 0 entries: the pass goes
// on with the next page. Passing trouble is tried again first, and said.
TEST(JsonFailureTest, AJsonAnswerThatDoesNotArriveCountsAsAPageWithoutEntries) {
    struct Case {
        const char* name;
        int status;  // 0: no answer at all
        int failures;
        // Empty for the statuses that are not retried: a 404 or 500 makes page 2 count as empty at
        // once.
        std::vector<std::string> retryLines;
    };
    const auto retryLine = [](const std::string& why, int retry) {
        return "采集第 \" 2\" 页：" + why + "，1 秒后重试（第 " + std::to_string(retry) + " 次）！";
    };
    const Case cases[] = {
        {"404", 404, 1, {}},
        {"500", 500, 1, {}},
        {"503 four times",
         503,
         4,
         {retryLine("HTTP 503", 1), retryLine("HTTP 503", 2), retryLine("HTTP 503", 3)}},
        {"a time-out four times", 0, 4, {retryLine("超时", 1), retryLine("超时", 2), retryLine("超时", 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonService service;
        {
            std::lock_guard lock(service.mutex);
            // 30 is the offset of page 2; pages 1 and 3, at 0 and 60, answer normally.
            service.troubles[30] = c.failures;
            service.troubleStatus = c.status;
        }
        MemoryWindow window;
        korvel::PassSettings settings{
            .pageWait = std::chrono::milliseconds(0),
            .retries = {.backoff = {std::chrono::milliseconds(1), std::chrono::milliseconds(2),
                                    std::chrono::milliseconds(4)}}};
        // Keeps the silent case short: its request is made four times, and each of them lasts
        // until the client gives up.
        settings.limits.stallSeconds = 1;
        EXPECT_EQ(korvel::RunCollectionPass(window.Sinks(), {.keyword = "cat", .depthIndex = 1},
                                            service.server.host(), settings, {}, ResultSource::kAuto),
                  korvel::CollectionOutcome::kDone);
        std::vector<std::string> log = {"==== 采集 \" cat\" 开始工作！ ====", PageLine(1, 30)};
        log.insert(log.end(), c.retryLines.begin(), c.retryLines.end());
        // The result page of page 2 did arrive, so the lost JSON answer leaves a count of 0
        // instead of a failure line, and page 3 and the closing line follow.
        log.insert(log.end(), {PageLine(2, 0), PageLine(3, 30), "==== Success！采集任务结束！ ===="});
        EXPECT_EQ(window.Log(), log);
        const auto rows = window.Rows();
        ASSERT_EQ(rows.size(), 60u);
        // Page 2 leaves no rows but uses up its number and its offset. Row 30 is therefore the
        // first of page 3, with the address number 60 + 1 = 61.
        EXPECT_EQ(rows[30].id, "3-1");
        EXPECT_EQ(rows[30].address, "http://pictures/61.jpg");
    }
}

// The page wait comes before every request to the service: the result page, the JSON answer, and both
// requests of the cookie cure.
TEST(JsonWaitTest, EveryRequestToTheServiceComesAfterThePageWait) {
    JsonService service;
    service.gate = JsonService::Gate::kUntilCookied;
    // Each wait notes how many requests the service had had by then.
    std::vector<std::size_t> requestsBeforeWaits;
    // The page wait is left unset, so the 500 milliseconds expected below are its default.
    korvel::PassSettings settings;
    // Takes the place of the real wait, so the test does not pause and can see how far the
    // requests had come each time.
    settings.pageSleep = [&](std::chrono::milliseconds wait, std::stop_token) {
        EXPECT_EQ(wait, std::chrono::milliseconds(500));
        requestsBeforeWaits.push_back(service.server.Targets().size());
        return true;
    };
    MemoryWindow window;
    EXPECT_EQ(korvel::RunCollectionPass(window.Sinks(), {.keyword = "cat", .depthIndex = 0},
                                        service.server.host(), settings, {}, ResultSource::kAuto),
              korvel::CollectionOutcome::kDone);
    EXPECT_EQ(service.Paths(),
              (std::vector<std::string>{"/search/flip", "/search/acjson", "/", "/search/acjson"}));
    // The n-th wait, counted from 0, finds n requests made, so one wait stands before each request
    // and none after the last. Two requests after a single wait would leave a number out.
    EXPECT_EQ(requestsBeforeWaits, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(window.Rows().size(), 30u);
}

}  // namespace
