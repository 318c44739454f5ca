#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include "collect/collection_pass.h"
#include "tests/support/bing_stand_in.h"
#include "tests/support/memory_window.h"
#include "tests/support/result_page.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_server.h"

namespace {

using korvel::MemoryWindow;
using korvel::SearchEngine;
using Outcome = korvel::CollectionOutcome;
using korvel::test::BingStandIn;
using korvel::test::TestServer;

const std::string kOpening = "==== 采集 \" cat\" 开始工作！ ====";
const std::string kClosing = "==== Success！采集任务结束！ ====";

std::string BingLine(int page, int count) {
    return "采集必应第 \" " + std::to_string(page) + "\" 页，合集记录数 " + std::to_string(count) + "！";
}

std::string BaiduLine(int page, int count) {
    return "采集第 \" " + std::to_string(page) + "\" 页，合集记录数 " + std::to_string(count) + "！";
}

// A stand-in Baidu whose result pages ("pn" 00, 10, ...) hold 3 entries each.
class SmallBaidu {
  public:
    SmallBaidu() {
        server.server().Get("/search/flip", [](const httplib::Request& request, httplib::Response& response) {
            const int page = std::stoi(request.get_param_value("pn")) / 10 + 1;
            response.set_content(
                korvel::test::MakeResultPage(korvel::test::MakeEntries(page, 3, "http://baidu-pictures")),
                "text/html; charset=utf-8");
        });
        server.Start();
    }
    TestServer server;
};

class ServiceChoiceTest : public testing::Test {
  protected:
    Outcome Run(std::vector<SearchEngine> engines, int depthIndex) {
        return korvel::RunCollectionPass(window.Sinks(),
                                         {.keyword = "cat",
                                          .depthIndex = depthIndex,
                                          .answersFolder = answers,
                                          .engines = std::move(engines)},
                                         korvel::ServiceHosts(baidu.server.host(), bing.host()), settings,
                                         {});
    }

    SmallBaidu baidu;
    BingStandIn bing;
    MemoryWindow window;
    korvel::test::ScratchDirectory scratch;
    std::filesystem::path answers = scratch.path() / "korvel-answers";
    korvel::PassSettings settings{.pageWait = std::chrono::milliseconds(0)};
};

TEST_F(ServiceChoiceTest, BingAloneAsksItsAsyncAnswersAndNamesItsRows) {
    for (int page = 1; page <= 3; ++page) {
        bing.SetPage(page, korvel::test::MakeBingAnswer(korvel::test::MakeBingEntries(page, 35, "http://p")));
    }
    EXPECT_EQ(Run({SearchEngine::kBing}, 1), Outcome::kDone);
    EXPECT_EQ(bing.server.Targets(),
              (std::vector<std::string>{"/images/async?q=cat&first=1&count=35&async=1",
                                        "/images/async?q=cat&first=36&count=35&async=1",
                                        "/images/async?q=cat&first=71&count=35&async=1"}));
    EXPECT_EQ(bing.Referers(), std::vector<std::string>(3, "http://" + bing.host() + "/"));
    EXPECT_TRUE(baidu.server.Targets().empty());
    EXPECT_EQ(window.Log(), (std::vector<std::string>{kOpening, BingLine(1, 35), BingLine(2, 35),
                                                      BingLine(3, 35), kClosing}));
    const auto rows = window.Rows();
    ASSERT_EQ(rows.size(), 105u);
    EXPECT_EQ(rows[2].id, "必应1-3");
    EXPECT_EQ(rows[2].address, "http://p/bing/1-3.jpg");
    EXPECT_EQ(rows[2].width, "420");
    EXPECT_EQ(rows[2].height, "300");
    EXPECT_EQ(rows[2].source.sourcePage, "http://source.example/post/1-3");
    EXPECT_EQ(rows[2].source.title, "猫 picture 1-3");
    EXPECT_EQ(rows[2].source.thumbAddress, "http://tse.mm.bing.net/th?id=OIP.1-3&pid=Api");
    EXPECT_EQ(rows[104].id, "必应3-35");
    EXPECT_EQ(window.SizeFigures(), (std::vector<int>{34, 69, 104}));
}

TEST_F(ServiceChoiceTest, BothServicesAreAskedPageByPageIntoOneList) {
    bing.SetPage(1, korvel::test::MakeBingAnswer(korvel::test::MakeBingEntries(1, 2, "http://p")));
    bing.SetPage(2, korvel::test::MakeBingAnswer(korvel::test::MakeBingEntries(2, 2, "http://p")));
    EXPECT_EQ(Run({SearchEngine::kBaidu, SearchEngine::kBing}, 1), Outcome::kDone);
    EXPECT_EQ(window.Log(),
              (std::vector<std::string>{
                  kOpening, BaiduLine(1, 3), BingLine(1, 2), BaiduLine(2, 3), BingLine(2, 2), BaiduLine(3, 3),
                  "采集必应第 \" 3\" 页，合集记录数 0！（服务的回答里没有结果：可能是没有"
                  "更多图片，也可能是服务不信任本机）",
                  kClosing}));
    std::vector<std::string> ids;
    for (const auto& row : window.Rows()) {
        ids.push_back(row.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"1-1", "1-2", "1-3", "必应1-1", "必应1-2", "2-1", "2-2", "2-3",
                                             "必应2-1", "必应2-2", "3-1", "3-2", "3-3"}));
    EXPECT_EQ(window.SizeFigures(), (std::vector<int>{2, 4, 7, 9, 12, 12}));
    // An empty answer is no unreadable one: nothing is kept.
    EXPECT_FALSE(std::filesystem::exists(answers));
}

TEST_F(ServiceChoiceTest, AnAnswerThatIsNoBingAnswerIsSaidAndKept) {
    bing.SetPage(1, "<html><body>captcha?</body></html>");
    EXPECT_EQ(Run({SearchEngine::kBing}, 0), Outcome::kDoneWithUnreadableAnswers);
    const auto log = window.Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].rfind("采集必应第 \" 1\" 页：服务的回答无法识别，已存为 ", 0), 0u) << log[1];
    EXPECT_EQ(log[2], BingLine(1, 0));
    EXPECT_EQ(log[3], kClosing);
    ASSERT_TRUE(std::filesystem::exists(answers));
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(answers)) {
        kept.push_back(entry.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].extension(), ".html");
    EXPECT_NE(log[1].find(kept[0].string()), std::string::npos);
}

// With a depth, the two services' pages are asked side by side: Baidu answers page 1 only once Bing has been
// asked for its page 1 too. The log and the list still read Baidu's page, then Bing's.
TEST(ServiceSideBySideTest, TheServicesPagesAreAskedSideBySide) {
    std::mutex mutex;
    std::condition_variable asked;
    bool bingAsked = false;
    TestServer baidu;
    baidu.server().Get("/search/flip", [&](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(mutex);
        if (!asked.wait_for(lock, std::chrono::seconds(10), [&] { return bingAsked; })) {
            response.status = 404;
            return;
        }
        response.set_content(korvel::test::MakeResultPage(korvel::test::MakeEntries(1, 2, "http://b")),
                             "text/html");
    });
    baidu.Start();
    TestServer bing;
    bing.server().Get("/images/async", [&](const httplib::Request&, httplib::Response& response) {
        {
            std::lock_guard lock(mutex);
            bingAsked = true;
        }
        asked.notify_all();
        response.set_content(korvel::test::MakeBingAnswer(korvel::test::MakeBingEntries(1, 1, "http://p")),
                             "text/html");
    });
    bing.Start();
    MemoryWindow window;
    EXPECT_EQ(
        korvel::RunCollectionPass(
            window.Sinks(),
            {.keyword = "cat", .depthIndex = 0, .engines = {SearchEngine::kBaidu, SearchEngine::kBing}},
            korvel::ServiceHosts(baidu.host(), bing.host()), {.pageWait = std::chrono::milliseconds(0)}, {}),
        Outcome::kDone);
    EXPECT_EQ(window.Log(), (std::vector<std::string>{kOpening, BaiduLine(1, 2), BingLine(1, 1), kClosing}));
    std::vector<std::string> ids;
    for (const auto& row : window.Rows()) {
        ids.push_back(row.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"1-1", "1-2", "必应1-1"}));
}

// Bing moves some clients to a regional host: the move is followed, and the Referer stays Bing's own.
TEST(ServiceRedirectTest, BingsMoveToARegionalHostIsFollowed) {
    BingStandIn regional;
    regional.SetPage(1, korvel::test::MakeBingAnswer(korvel::test::MakeBingEntries(1, 2, "http://p")));
    TestServer bing;
    bing.server().Get("/images/async", [&](const httplib::Request& request, httplib::Response& response) {
        response.set_redirect("http://" + regional.host() +
                              "/images/async?q=" + request.get_param_value("q") +
                              "&first=" + request.get_param_value("first") + "&count=35&async=1&cc=cn");
    });
    bing.Start();
    MemoryWindow window;
    EXPECT_EQ(korvel::RunCollectionPass(window.Sinks(),
                                        {.keyword = "cat", .depthIndex = 0, .engines = {SearchEngine::kBing}},
                                        korvel::ServiceHosts("127.0.0.1:1", bing.host()),
                                        {.pageWait = std::chrono::milliseconds(0)}, {}),
              Outcome::kDone);
    EXPECT_EQ(window.Rows().size(), 2u);
    EXPECT_EQ(regional.Referers(), std::vector<std::string>{"http://" + bing.host() + "/"});
}

// As many pages as wanted: each service is asked in turn while more may count, and a service whose page
// adds nothing is asked no more.
TEST_F(ServiceChoiceTest, AnOpenEndedSearchAsksEachServiceInTurn) {
    bing.SetPage(1, korvel::test::MakeBingAnswer(korvel::test::MakeBingEntries(1, 2, "http://p")));
    int asked = 0;
    const Outcome outcome =
        korvel::RunCollectionPass(window.Sinks(),
                                  {.keyword = "cat",
                                   .mostPages = 100,
                                   .morePages = [&] { return ++asked, window.Rows().size() < 12; },
                                   .engines = {SearchEngine::kBaidu, SearchEngine::kBing}},
                                  korvel::ServiceHosts(baidu.server.host(), bing.host()), settings, {});
    EXPECT_EQ(outcome, Outcome::kDone);
    EXPECT_EQ(bing.server.Targets().size(), 2u);  // page 2 is empty: Bing is done
    // Baidu 1 (3), Bing 1 (2), Baidu 2 (3), Bing 2 (0), Baidu 3 (3), Baidu 4 (3): 14 rows, 12 reached.
    EXPECT_EQ(baidu.server.Targets().size(), 4u);
    EXPECT_EQ(window.Rows().size(), 14u);
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(window.Log().back(), kClosing);
}

// Every request to Baidu says which languages it takes: its JSON answers leave their records out
// otherwise.
TEST(ServiceHeadersTest, BaidusRequestsSendAcceptLanguage) {
    TestServer server;
    std::mutex mutex;
    std::map<std::string, std::string> languages;
    int flips = 0;
    server.server().Get("/", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        languages["home"] = request.get_header_value("Accept-Language");
        response.set_content("<html></html>", "text/html");
    });
    server.server().Get("/search/flip", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        languages["flip"] = request.get_header_value("Accept-Language");
        // First the verification step, which sends the pass to the home page, then a page without entries.
        response.set_content(flips++ == 0 ? "<title>百度安全验证</title>" : "<html></html>", "text/html");
    });
    server.server().Get("/search/acjson", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        languages["json"] = request.get_header_value("Accept-Language");
        response.set_content(R"({"data":[{"objURL":"http://a/1.jpg","width":1,"height":2},{}]})",
                             "text/html");
    });
    server.Start();
    BingStandIn bing;
    MemoryWindow window;
    EXPECT_EQ(
        korvel::RunCollectionPass(
            window.Sinks(),
            {.keyword = "cat", .depthIndex = 0, .engines = {SearchEngine::kBaidu, SearchEngine::kBing}},
            korvel::ServiceHosts(server.host(), bing.host()), {.pageWait = std::chrono::milliseconds(0)}, {}),
        Outcome::kDone);
    EXPECT_EQ(languages,
              (std::map<std::string, std::string>{
                  {"flip", "zh-CN,zh;q=0.9"}, {"home", "zh-CN,zh;q=0.9"}, {"json", "zh-CN,zh;q=0.9"}}));
    EXPECT_EQ(window.Rows().size(), 1u);
}

}  // namespace
