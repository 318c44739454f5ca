/*
 * Runs whole collection passes over HTTP against a local server and judges them by what reaches
 * the window and the service. A test fills SearchService with pages, statuses or a gate, calls
 * RunCollectionPass with the sinks of a MemoryWindow, then compares log lines, rows, size figures
 * and request targets with the expected ones. The service has to be set up before the pass starts,
 * since pages are asked for as the pass goes along. The later tests cover refusals, retries and
 * failed connections, where the order of requests counts as much as the outcome.
 */
#include "collect/collection_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

#include "tests/support/memory_window.h"
#include "tests/support/pass_helpers.h"
#include "tests/support/result_page.h"
#include "tests/support/test_server.h"

namespace {

using korvel::MemoryWindow;
using korvel::ResultRow;
using Outcome = korvel::CollectionOutcome;
using korvel::test::FixtureEntry;
using korvel::test::TestServer;

// The part of a page request's target that stands before the encoded keyword. Tests append the
// keyword and "&pn=" and compare whole targets, so a changed parameter order fails them too.
constexpr std::string_view kFlipPrefix = "/search/flip?tn=baiduimage&ie=utf-8&word=";

// Serves result pages by their "pn" value; a pn without a page answers with its status (404 by default).
// The home page "/" sets a cookie; a gate, when set, may answer a page request in its stead.
class SearchService {
  public:
    // Answers the request itself and returns true, or returns false to let the page be served.
    using Gate = std::function<bool(const std::string& pn, const httplib::Request&, httplib::Response&)>;

    // The handlers capture this and run on the server's threads, so they are registered before
    // Start and the object has to stay where it was built.
    SearchService() {
        server.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "BAIDUID=let-through; path=/");
            response.set_content("<html><title>百度图片</title></html>", "text/html; charset=utf-8");
        });
        server.server().Get("/search/flip",
                            [this](const httplib::Request& request, httplib::Response& response) {
                                const std::string pn = request.get_param_value("pn");
                                // Held while the gate runs too, so a gate must not call SetPage,
                                // SetGate or SetStatus: the mutex is not recursive and the handler
                                // would block itself.
                                std::lock_guard lock(mutex);
                                // The gate goes before the lookup, so it can refuse a pn that does
                                // have a page, and let the same pn through on a later try.
                                if (gate && gate(pn, request, response)) {
                                    return;
                                }
                                // A page outranks a status: a status set for a pn shows only while
                                // that pn has no page.
                                if (const auto page = pages.find(pn); page != pages.end()) {
                                    response.set_content(page->second, "text/html; charset=utf-8");
                                } else {
                                    response.status = statuses.contains(pn) ? statuses[pn] : 404;
                                }
                            });
        // The JSON answer of a page past the results: no record but the closing one.
        server.server().Get("/search/acjson", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"queryEnc":"x","listNum":0,"data":[{}]})", "text/html; charset=utf-8");
        });
        server.Start();
    }

    void SetPage(const std::string& pn, std::string page) {
        std::lock_guard lock(mutex);
        pages[pn] = std::move(page);
    }
    void SetGate(Gate newGate) {
        std::lock_guard lock(mutex);
        gate = std::move(newGate);
    }
    void SetStatus(const std::string& pn, int status) {
        std::lock_guard lock(mutex);
        statuses[pn] = status;
    }
    // The pages 1..n as the service would number them for a multi-page search ("00", "10", ...).
    void SetPages(int n) {
        // Page 1 becomes "00", page 2 "10" and page 11 "100". The single "0" that a one-page
        // search asks for is not among them and has to be set apart.
        for (int page = 1; page <= n; ++page) {
            SetPage(std::to_string(page - 1) + "0",
                    korvel::test::MakeResultPage(korvel::test::MakeEntries(page, 60, "http://pictures")));
        }
    }
    std::vector<std::string> Targets() const { return server.Targets(); }

    TestServer server;
    // Taken by the page handler and by the setters, since the test's thread writes the pages,
    // statuses and gate that the server's threads read.
    std::mutex mutex;
    std::map<std::string, std::string> pages;
    std::map<std::string, int> statuses;
    Gate gate;
};

// GoogleTest builds this fixture anew for each test, so the service's request list and the window
// start out fresh. The page wait is 0 to keep passes from pausing; a test that needs a wait
// changes settings before it runs the pass.
class CollectionPassTest : public testing::Test {
  protected:
    // The empty stop token can never report a stop, so a pass started here runs to its own end.
    korvel::CollectionOutcome Run(const std::string& keyword, int depthIndex) {
        return korvel::RunCollectionPass(window.Sinks(), {.keyword = keyword, .depthIndex = depthIndex},
                                         service.server.host(), settings, {});
    }

    // The count is that of the page alone, not a running total: two full pages each say 60.
    std::string PageLine(int page, int count) {
        return "采集第 \" " + std::to_string(page) + "\" 页，合集记录数 " + std::to_string(count) + "！";
    }

    SearchService service;
    MemoryWindow window;
    korvel::PassSettings settings{.pageWait = std::chrono::milliseconds(0)};
    const std::string opening = "==== 采集 \" cat\" 开始工作！ ====";
    const std::string closing = "==== Success！采集任务结束！ ====";
};

TEST_F(CollectionPassTest, OnePageFillsTheListAndEndsDone) {
    service.SetPage("0", korvel::test::MakeResultPage(korvel::test::MakeEntries(1, 60, "http://pictures")));
    // A row left over from earlier work. The 60 rows expected below show that the pass empties the
    // list before it fills it.
    window.SetRows({{"9-9", "old", "1", "1", korvel::RowStatus::kOk}});
    EXPECT_EQ(Run("cat", 0), Outcome::kDone);

    EXPECT_EQ(window.Log(), (std::vector<std::string>{opening, PageLine(1, 60), closing}));
    const auto rows = window.Rows();
    ASSERT_EQ(rows.size(), 60u);
    // Each row also carries its record's source page and title.
    EXPECT_EQ(rows[0], (ResultRow{"1-1", "http://pictures/img/1-1.jpg", "300", "201",
                                  korvel::RowStatus::kNone, rows[0].source}));
    EXPECT_EQ(rows[0].source.sourcePage, "http://www.aspx.com/question/7");
    EXPECT_EQ(rows[0].source.title, "美少女 图片 0");
    EXPECT_EQ(rows[59], (ResultRow{"1-60", "http://pictures/img/1-60.jpg", "1480", "260",
                                   korvel::RowStatus::kNone, rows[59].source}));
    EXPECT_EQ(rows[59].source.title, "美少女 图片 59");
    // The figure is the index of the last row, one less than the number of rows: 60 rows give 59.
    EXPECT_EQ(window.SizeFigures(), std::vector<int>{59});
}

// Each depth asks for its pages one after another (offsets "0" alone, else from "00"), logs a line per
// page, numbers the rows by page and sets the size figure after each page.
TEST_F(CollectionPassTest, EachDepthReadsItsPagesInOrder) {
    service.SetPages(20);
    const std::pair<int, std::vector<std::string>> depths[] = {
        {0, {"0"}},
        {1, {"00", "10", "20"}},
        {2, {"00", "10", "20", "30", "40"}},
        {3, {"00", "10", "20", "30", "40", "50", "60", "70", "80", "90"}},
        {4, {"00",  "10",  "20",  "30",  "40",  "50",  "60",  "70",  "80",  "90",
             "100", "110", "120", "130", "140", "150", "160", "170", "180", "190"}},
    };
    // Depth 0 asks for "0", which SetPages has not filled: its first page is "00".
    service.SetPage("0", korvel::test::MakeResultPage(korvel::test::MakeEntries(1, 60, "http://pictures")));
    for (const auto& [depthIndex, pns] : depths) {
        SCOPED_TRACE(depthIndex);
        MemoryWindow fresh;
        // One service answers all five depths and its request list keeps growing, so the targets
        // of this round are those after the count taken here.
        const std::size_t asked = service.Targets().size();
        EXPECT_EQ(korvel::RunCollectionPass(fresh.Sinks(), {.keyword = "cat", .depthIndex = depthIndex},
                                            service.server.host(), settings, {}),
                  Outcome::kDone);

        const std::vector<std::string> targets = service.Targets();
        std::vector<std::string> expectedTargets;
        std::vector<std::string> log = {opening};
        std::vector<int> figures;
        for (std::size_t page = 0; page < pns.size(); ++page) {
            expectedTargets.push_back(std::string(kFlipPrefix) + "cat&pn=" + pns[page]);
            log.push_back(PageLine(static_cast<int>(page) + 1, 60));
            // The figure runs on over the pages: after page 3 it is 60 * 3 - 1 = 179.
            figures.push_back(60 * static_cast<int>(page + 1) - 1);
        }
        log.push_back(closing);
        EXPECT_EQ(
            std::vector<std::string>(targets.begin() + static_cast<std::ptrdiff_t>(asked), targets.end()),
            expectedTargets);
        EXPECT_EQ(fresh.Log(), log);
        EXPECT_EQ(fresh.SizeFigures(), figures);
        const auto rows = fresh.Rows();
        ASSERT_EQ(rows.size(), 60 * pns.size());
        for (std::size_t page = 0; page < pns.size(); ++page) {
            // Numbering starts again on each page: page 2 covers the rows 60 to 119, which carry
            // the ids "2-1" to "2-60".
            EXPECT_EQ(rows[60 * page].id, std::to_string(page + 1) + "-1");
            EXPECT_EQ(rows[60 * page + 59].id, std::to_string(page + 1) + "-60");
        }
    }
}

TEST_F(CollectionPassTest, AFailedPageEndsThePassKeepingWhatWasFound) {
    service.SetPages(5);
    service.SetStatus("10", 500);
    // With its page gone, pn "10" falls through to the 500 set above.
    service.pages.erase("10");
    EXPECT_EQ(Run("cat", 2), Outcome::kPageFailed);
    EXPECT_EQ(service.Targets().size(), 2u);  // pages 3 to 5 are not fetched
    EXPECT_EQ(window.Log(),
              (std::vector<std::string>{opening, PageLine(1, 60), "采集第 \" 2\" 页失败：HTTP 500！"}));
    EXPECT_EQ(window.Rows().size(), 60u);
    EXPECT_EQ(window.SizeFigures(), std::vector<int>{59});
}

TEST_F(CollectionPassTest, AnEntryWithoutHeightEndsThePassAtThatEntry) {
    service.SetPage("0", R"("objURL":"http://a/1.jpg","width":1,"height":2,)"
                         R"("objURL":"http://a/2.jpg","width":3,"height":4,)"
                         R"("objURL":"http://a/3.jpg","width":5,)");
    EXPECT_EQ(Run("cat", 0), Outcome::kPageFailed);
    // The log counts three records because three addresses were found, and it is written before
    // the rows are added. The third record has no height, so the rows stop at two, and neither a
    // size figure nor the closing line follows.
    EXPECT_EQ(window.Log(), (std::vector<std::string>{opening, PageLine(1, 3)}));
    const auto rows = window.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (ResultRow{"1-2", "http://a/2.jpg", "3", "4", korvel::RowStatus::kNone}));
    EXPECT_TRUE(window.SizeFigures().empty());
}

TEST_F(CollectionPassTest, APageWithoutEntriesReportsZeroAndGoesOn) {
    service.SetPage("00", "<html>no results</html>");
    service.SetPage("10", korvel::test::MakeResultPage(korvel::test::MakeEntries(2, 60, "http://p")));
    service.SetPage("20", korvel::test::MakeResultPage({}));
    Run("cat", 1);
    EXPECT_EQ(window.Log(),
              (std::vector<std::string>{opening, PageLine(1, 0), PageLine(2, 60), PageLine(3, 0), closing}));
    // An empty list gives 0 - 1 = -1. Page 2 brings 60 rows and so 59, and the empty page 3 sets
    // the same figure once more.
    EXPECT_EQ(window.SizeFigures(), (std::vector<int>{-1, 59, 59}));
    // The first part of an id is the number of the page asked for, so an empty page 1 still uses
    // up its number.
    EXPECT_EQ(window.Rows()[0].id, "2-1");
}

TEST_F(CollectionPassTest, NoDepthWritesOpeningAndClosingAroundNothing) {
    window.SetRows({{"1-1", "a", "1", "1", korvel::RowStatus::kNone}});
    // Depth -1 asks for no page at all. The pass still counts as done and still clears the row put
    // in above.
    EXPECT_EQ(Run("cat", -1), Outcome::kDone);
    EXPECT_TRUE(service.Targets().empty());
    EXPECT_EQ(window.Log(), (std::vector<std::string>{opening, closing}));
    EXPECT_TRUE(window.Rows().empty());
}

// The keyword reaches the service form-encoded (the encoding itself is request_builder_test's), and the
// opening line carries it as typed.
TEST_F(CollectionPassTest, TheKeywordReachesTheServiceEncodedAndTheLogAsTyped) {
    service.SetPage("0", R"("objURL":"http://a/1.jpg","width":1,"height":2,)");
    const std::string keyword = "猫 cat/../";
    EXPECT_EQ(Run(keyword, 0), Outcome::kDone);
    // The space becomes "+" and each slash "%2F", while the dots stay, so the keyword remains a
    // single parameter value.
    EXPECT_EQ(service.Targets().back(), std::string(kFlipPrefix) + "%E7%8C%AB+cat%2F..%2F&pn=0");
    EXPECT_EQ(window.Log().front(), "==== 采集 \" " + keyword + "\" 开始工作！ ====");
    EXPECT_EQ(window.Rows().size(), 1u);
}

TEST_F(CollectionPassTest, AStopRequestEndsThePassDuringTheWait) {
    service.SetPages(3);
    std::stop_source stop;
    // With a wait of an hour the pass can end within the test only if the stop request breaks the
    // wait off.
    settings.pageWait = std::chrono::hours(1);
    Outcome outcome = Outcome::kDone;
    std::jthread pass([&] {
        outcome = korvel::RunCollectionPass(window.Sinks(), {.keyword = "cat", .depthIndex = 1},
                                            service.server.host(), settings, stop.get_token());
    });
    // The progress of page 1 is shown just before its wait.
    ASSERT_TRUE(korvel::test::Eventually([&] { return !window.ProgressShown().empty(); }));
    stop.request_stop();
    // The pass writes outcome on its own thread. Joining first puts that write before the read
    // below; without it the two would race.
    pass.join();
    EXPECT_EQ(outcome, Outcome::kStopped);
    // The wait comes before the first request as well, so a pass stopped there has asked the
    // service for nothing.
    EXPECT_TRUE(service.Targets().empty());
    EXPECT_EQ(window.Log(), std::vector<std::string>{opening});
}

}  // namespace

namespace {

TEST_F(CollectionPassTest, OddPagesAreReadAsFarAsTheyGo) {
    // Invalid UTF-8 becomes U+FFFD; a zero byte ends the page; ten thousand entries all arrive.
    service.SetPage("00", "\"objURL\":\"http://a/\xFF.jpg\",\"width\":1,\"height\":2,");
    const std::string record = R"("objURL":"http://a/1.jpg","width":1,"height":2,)";
    // Appending the character '\0' keeps the zero byte in the string, where a C string would end
    // at it. The second record lies behind that byte, so page 2 gives one row and the three pages
    // together 1 + 1 + 10,000 = 10,002.
    service.SetPage("10", record + '\0' + record);
    service.SetPage("20", korvel::test::MakeResultPage(korvel::test::MakeEntries(3, 10'000, "http://p")));
    Run("cat", 1);
    const auto rows = window.Rows();
    ASSERT_EQ(rows.size(), 10'002u);
    // These three bytes are U+FFFD written in UTF-8; they stand where the page had the single byte
    // 0xFF.
    EXPECT_EQ(rows[0].address, "http://a/\xEF\xBF\xBD.jpg");
    EXPECT_EQ(rows[1].id, "2-1");
    EXPECT_EQ(rows[2].id, "3-1");
    EXPECT_EQ(rows.back().id, "3-10000");
    EXPECT_EQ(window.SizeFigures(), (std::vector<int>{0, 1, 10'001}));
    EXPECT_EQ(window.Log().back(), closing);
}

}  // namespace

namespace {

// The service's ways of refusing a client, each written into a reply.
using Refusal = std::function<void(httplib::Response&)>;

// This refusal comes with status 200 and as HTML, just like a result page, so it has to be told by
// its content.
void VerificationPage(httplib::Response& response) {
    response.set_content(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>百度安全验证</title>"
        "</head><body><div class=\"timeout-title\">网络不给力，请稍后重试</div></body></html>",
        "text/html; charset=utf-8");
}

// The body says no more than "moved", so this refusal has to be told from the redirect itself.
void MoveToCaptcha(httplib::Response& response) {
    response.set_redirect("http://wappass.baidu.com/static/captcha/tuxing.html?ak=1&backurl=x");
    response.set_content("<html>moved</html>", "text/html");
}

// Here the refusal is JSON although a result page was asked for, so looking for the verification
// page's title would miss it.
void AntiFlagAnswer(httplib::Response& response) {
    response.set_content(R"({"antiFlag":1,"message":"Forbid spider access","bfe_log_id":"6"})",
                         "application/json");
}

// One row of the table: refusal says how the service turns the client away and refusedPn where;
// the remaining fields say what the pass must then have done. A pagesListed of 3 stands for a
// completed pass, because depth 1 reads three pages.
struct RefusalCase {
    std::string name;
    Refusal refusal;
    std::string refusedPn;             // the page the service refuses
    bool cookieCures;                  // the home page's cookie lets the client through
    std::vector<std::string> pnAsked;  // "/" for the home page
    int pagesListed;                   // pages whose line and rows reach the window
};

// Joins the fixture to the table, so each case runs as a test of its own with a new service and an
// empty request list.
class CollectionRefusalTest : public CollectionPassTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(CollectionRefusalTest, ARefusalIsNeverTakenForAResultPage) {
    const RefusalCase& c = GetParam();
    service.SetPages(3);
    service.SetGate([&c](const std::string& pn, const httplib::Request& request,
                         httplib::Response& response) {
        // The comparison is for equality, so the client has to send back the bare name and value,
        // without the "path=/" that came with the cookie.
        const bool letThrough = c.cookieCures && request.get_header_value("Cookie") == "BAIDUID=let-through";
        if (pn != c.refusedPn || letThrough) {
            return false;
        }
        c.refusal(response);
        return true;
    });
    EXPECT_EQ(Run("cat", 1), c.pagesListed == 3 ? Outcome::kDone : Outcome::kRefused);

    std::vector<std::string> expectedTargets;
    for (const std::string& pn : c.pnAsked) {
        // The home page is asked for by its bare path; the other entries are offsets that need the
        // whole search target around them.
        expectedTargets.push_back(pn == "/" ? pn : std::string(kFlipPrefix) + "cat&pn=" + pn);
    }
    // Comparing the full list also limits the cure: one visit to the home page and one more try of
    // the refused page. A refusal that lasts gives "00", "/", "00" and then no further request.
    EXPECT_EQ(service.Targets(), expectedTargets);

    std::vector<std::string> log = {opening};
    for (int page = 1; page <= c.pagesListed; ++page) {
        log.push_back(PageLine(page, 60));
    }
    if (c.pagesListed == 3) {
        log.push_back(closing);
    } else {
        // The line names the page after the last one listed: with pagesListed at 1, page 2 was
        // refused.
        log.push_back("采集第 \" " + std::to_string(c.pagesListed + 1) +
                      "\" 页：服务要求安全验证，采集中止！");
    }
    EXPECT_EQ(window.Log(), log);
    EXPECT_EQ(window.Rows().size(), static_cast<std::size_t>(60 * c.pagesListed));
}

// The case's name becomes part of the test's name, so it has to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CollectionRefusalTest,
    testing::Values(
        RefusalCase{"VerificationPage", VerificationPage, "00", false, {"00", "/", "00"}, 0},
        RefusalCase{"MoveToCaptchaHost", MoveToCaptcha, "00", false, {"00", "/", "00"}, 0},
        RefusalCase{"AntiFlagJson", AntiFlagAnswer, "00", false, {"00", "/", "00"}, 0},
        RefusalCase{"OnALaterPage", VerificationPage, "10", false, {"00", "10", "/", "10"}, 1},
        // The cookie from the home page is sent with every later page of the pass.
        RefusalCase{
            "CuredByTheHomePageCookie", VerificationPage, "00", true, {"00", "/", "00", "10", "20"}, 3},
        RefusalCase{
            "CaptchaCuredByTheHomePageCookie", MoveToCaptcha, "20", true, {"00", "10", "20", "/", "20"}, 3}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace

namespace {

// Passing trouble on a page is met with further tries, each after its wait: the Retry-After the reply
// gives, else the backoff. A page that still fails after three more tries fails the pass.
TEST(CollectionRetryTest, APageInTroubleIsTriedAgainAndFailsOnlyAfterThreeMoreTries) {
    struct Case {
        const char* name;
        int troubledAnswers;  // how many times page 2 answers with the trouble first
        int status;
        // Null leaves the header out of the reply altogether, which is not the same as an empty
        // value.
        const char* retryAfter;
        Outcome outcome;
        std::vector<std::string> retryLines;  // each retry is said, with its wait in whole seconds
        std::string lastLine;
    };
    const std::string closing = "==== Success！采集任务结束！ ====";
    // The wait is said in whole seconds and a fraction counts as a full one: the backoffs of 1, 2
    // and 4 milliseconds below all read as 1 second. The page is fixed at 2, the one page these
    // cases trouble.
    const auto retryLine = [](const std::string& why, int retry) {
        return "采集第 \" 2\" 页：" + why + "，1 秒后重试（第 " + std::to_string(retry) + " 次）！";
    };
    const Case cases[] = {
        {"one 429 asking for a second", 1, 429, "1", Outcome::kDone, {retryLine("HTTP 429", 1)}, closing},
        {"three 503s",
         3,
         503,
         nullptr,
         Outcome::kDone,
         {retryLine("HTTP 503", 1), retryLine("HTTP 503", 2), retryLine("HTTP 503", 3)},
         closing},
        {"a 502 and a 504 as a date",
         2,
         502,
         "Wed, 21 Oct 2015 07:28:00 GMT",
         Outcome::kDone,
         {retryLine("HTTP 502", 1), retryLine("HTTP 504", 2)},
         closing},
        {"four 503s",
         4,
         503,
         nullptr,
         Outcome::kPageFailed,
         {retryLine("HTTP 503", 1), retryLine("HTTP 503", 2), retryLine("HTTP 503", 3)},
         "采集第 \" 2\" 页失败：HTTP 503！"},
        {"a 500 is no passing trouble",
         1,
         500,
         nullptr,
         Outcome::kPageFailed,
         {},
         "采集第 \" 2\" 页失败：HTTP 500！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchService service;
        service.SetPages(3);
        // The gate notes the pn of each page request, those it lets through included, so that the
        // tries of page 2 can be counted after the pass.
        std::vector<std::string> asked;
        int troubled = 0;
        service.SetGate([&](const std::string& pn, const httplib::Request&, httplib::Response& response) {
            asked.push_back(pn);
            // Trouble is limited to page 2 and ends after the case's number of bad answers; from
            // then on the stored page is served.
            if (pn != "10" || troubled == c.troubledAnswers) {
                return false;
            }
            ++troubled;
            // The case given as 502 answers 502 first and 504 the second time, so one case covers
            // both statuses.
            response.status = troubled == 2 && c.status == 502 ? 504 : c.status;
            if (c.retryAfter != nullptr) {
                response.set_header("Retry-After", c.retryAfter);
            }
            return true;
        });
        MemoryWindow window;
        korvel::PassSettings settings{
            .pageWait = std::chrono::milliseconds(0),
            .retries = {.backoff = {std::chrono::milliseconds(1), std::chrono::milliseconds(2),
                                    std::chrono::milliseconds(4)},
                        .longest = std::chrono::milliseconds(5)}};
        EXPECT_EQ(korvel::RunCollectionPass(window.Sinks(), {.keyword = "cat", .depthIndex = 1},
                                            service.server.host(), settings, {}),
                  c.outcome);
        std::vector<std::string> log = {"==== 采集 \" cat\" 开始工作！ ====",
                                        "采集第 \" 1\" 页，合集记录数 60！"};
        // The retries are said between the line of page 1 and the result of page 2, because a
        // page's own line is written once the page has arrived.
        log.insert(log.end(), c.retryLines.begin(), c.retryLines.end());
        if (c.outcome == Outcome::kDone) {
            log.push_back("采集第 \" 2\" 页，合集记录数 60！");
            log.push_back("采集第 \" 3\" 页，合集记录数 60！");
        }
        log.push_back(c.lastLine);
        EXPECT_EQ(window.Log(), log);
        const auto page2 = std::count(asked.begin(), asked.end(), "10");
        // The good answer at the end is a try too: one bad answer makes 2 tries and three make 4.
        // Four bad answers also make 4, not 5, since the pass gives up after the first try and
        // three more. A 500 is asked for once.
        EXPECT_EQ(page2, c.status == 500 ? 1 : std::min(c.troubledAnswers + 1, 4));
    }
}

// A page that does not arrive says why in the log before the pass ends; no closing line follows.
TEST(CollectionFailureTest, AFailedPageSaysWhy) {
    SearchService service;
    service.SetStatus("0", 500);
    const korvel::test::SilentPort silent;
    struct Case {
        std::string host;
        std::vector<std::string> lines;
    };
    // A time-out is passing trouble: tried again, here at once, and each retry said.
    const std::string timeOutRetry = "采集第 \" 1\" 页：超时，0 秒后重试（第 ";
    // Of these three failures only the time-out is retried; a 500 and a refused connection end the
    // pass at the first try.
    const Case cases[] = {
        {service.server.host(), {"采集第 \" 1\" 页失败：HTTP 500！"}},
        {"127.0.0.1:" + std::to_string(silent.port()),
         {timeOutRetry + "1 次）！", timeOutRetry + "2 次）！", timeOutRetry + "3 次）！",
          "采集第 \" 1\" 页失败：超时！"}},
        {"127.0.0.1:" + std::to_string(korvel::test::UnusedPort()), {"采集第 \" 1\" 页失败：连接被拒绝！"}},
    };
    korvel::PassSettings settings{.pageWait = std::chrono::milliseconds(0)};
    settings.limits.connectTimeout = std::chrono::milliseconds(2000);
    settings.limits.stallSeconds = 1;
    // An empty backoff list takes away the waits but not the tries: the time-out case still
    // expects three retries.
    settings.retries.backoff = {};  // a time-out is tried again, here at once
    for (const Case& c : cases) {
        MemoryWindow window;
        EXPECT_EQ(korvel::RunCollectionPass(window.Sinks(), {.keyword = "cat", .depthIndex = 0}, c.host,
                                            settings, {}),
                  Outcome::kPageFailed);
        std::vector<std::string> log = {"==== 采集 \" cat\" 开始工作！ ===="};
        log.insert(log.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(window.Log(), log);
    }
}

}  // namespace
