// Picture hosts as they answer today: originals that need their page as Referer, originals gone while
// the service's copies are still there, and a host that asks for a wait.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "download/download_pass.h"
#include "imaging/vips_global.h"
#include "tests/support/memory_window.h"
#include "tests/support/pass_helpers.h"
#include "tests/support/record_query.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_server.h"
#include "webutil/http.h"

namespace {

using korvel::ResultRow;
using korvel::test::TestPicture;

// At namespace scope these two outlive every local of the test, including the server whose
// handlers make pictures and the pass that downloads them.
const webutil::CurlGlobal kCurl;
const korvel::VipsGlobal kVips;

// Plays both the picture hosts and the service's copies on one local server, with one path pattern
// for each kind of answer. The number in a path ties a row together: it selects the picture, the
// expected page and the copies. All handlers are registered before Start, so no request can arrive
// ahead of its handler.
class PictureHosts {
  public:
    PictureHosts() {
        auto& http = server.server();
        // Only with its page as Referer.
        http.Get(R"(/guarded/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const std::string n = request.matches[1];
            // The page must be the row's own: /guarded/1 wants page1.html, the address Row puts
            // into sourcePage, so sending another row's page gets 403 too.
            if (request.get_header_value("Referer") != "http://site.example/page" + n + ".html") {
                response.status = 403;
                return;
            }
            response.set_content(TestPicture(std::stoi(n)), "image/jpeg");
        });
        http.Get(R"(/gone/(\d+))",
                 [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        http.Get(R"(/broken/(\d+))",
                 [](const httplib::Request&, httplib::Response& response) { response.status = 500; });
        // Status and content type both claim a picture, so only a look at the body shows that the
        // original is not to be had.
        http.Get(R"(/page-not-picture/(\d+))", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html>hotlinking is not allowed</html>", "image/jpeg");
        });
        // Asks for a second's wait the first time.
        http.Get(R"(/busy/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            // Handlers can run on several server threads, so the count is read and raised under
            // the lock. It is shared by all /busy/ paths: only the first request to any of them is
            // told to wait.
            std::lock_guard lock(mutex_);
            if (busyAnswered_++ == 0) {
                response.status = 429;
                response.set_header("Retry-After", "1");
                return;
            }
            response.set_content(TestPicture(std::stoi(request.matches[1])), "image/jpeg");
        });
        // The service's copies: hover is gone, middle is a page, thumb is a picture.
        http.Get(R"(/copy/(\d+)-(\w+)\.jpg)", [](const httplib::Request& request,
                                                 httplib::Response& response) {
            // Two of the three sizes fail in different ways, one by status and one by content, so
            // a download has to get past both to reach the thumb.
            const std::string size = request.matches[2];
            if (size == "hover") {
                response.status = 404;
            } else if (size == "middle") {
                response.set_content("<html>not a picture</html>", "image/jpeg");
            } else {
                // The copy of 2 is picture 102 and a PNG, so neither its content nor its ending
                // can be mistaken for an original's, which are JPEGs here.
                response.set_content(TestPicture(100 + std::stoi(request.matches[1]), ".png"), "image/png");
            }
        });
        server.Start();
    }

    // Every row gets all three copy addresses, even where the original works, so it is left to the
    // pass whether to ask for them.
    ResultRow Row(const std::string& id, const std::string& path, int n) const {
        const std::string copy = server.Url("/copy/" + std::to_string(n));
        return {id,
                server.Url(path),
                "96",
                "64",
                korvel::RowStatus::kNone,
                {.sourcePage = "http://site.example/page" + std::to_string(n) + ".html",
                 .title = "第 " + std::to_string(n) + " 张",
                 .hoverAddress = copy + "-hover.jpg",
                 .middleAddress = copy + "-middle.jpg",
                 .thumbAddress = copy + "-thumb.jpg"}};
    }

    korvel::test::TestServer server;

  private:
    std::mutex mutex_;
    int busyAnswered_ = 0;
};

TEST(ServiceCopies, GuardedGoneAndBusyOriginalsAllEndAsPictures) {
    PictureHosts hosts;
    korvel::test::ScratchDirectory current;
    korvel::MemoryWindow window;
    window.SetRows({hosts.Row("1-1", "/guarded/1", 1), hosts.Row("1-2", "/gone/2", 2),
                    hosts.Row("1-3", "/page-not-picture/3", 3), hosts.Row("1-4", "/busy/4", 4),
                    hosts.Row("1-5", "/broken/5", 5)});
    korvel::PassSettings settings = korvel::test::NoWaits();
    // The Retry-After of 1 is within this limit, so row 4 can be waited for and asked again
    // instead of ending as a failure.
    settings.retries.longest = std::chrono::seconds(1);  // the wait the busy host asks for
    korvel::DownloadGate gate;
    // Finished means that the pass came to its end, not that every row was saved: row 5 fails and
    // this still holds.
    ASSERT_TRUE(
        korvel::RunDownloadPass(window.Sinks(), {.keyword = "cat"}, settings, {}, gate, current.path())
            .finished);

    EXPECT_EQ(korvel::test::Statuses(window.Rows()),
              (std::vector<std::string>{"OK", "OK", "OK", "OK", "失败"}));
    const std::vector<std::string> log = window.Log();
    // Guards the indexes below: with fewer than three lines the unsigned log.size() - 3 would wrap
    // round to a huge number.
    ASSERT_GE(log.size(), 3u);
    // The two copies are rows 2 and 3, and they are also among the four successes of the last
    // line.
    EXPECT_EQ(log[log.size() - 3], "原图不可得，改存服务端副本 2 张！");
    EXPECT_EQ(log[log.size() - 2], "失败原因：HTTP 500 ×1！");
    EXPECT_EQ(log.back(), "下载完成：成功 4，失败 1！");

    // A 500 is no sign that the original is gone: its copies are not asked for.
    for (const std::string& target : hosts.server.Targets()) {
        EXPECT_EQ(target.find("/copy/5-"), std::string::npos) << target;
    }
    // The record keeps the address asked for, where the file came from, and the picture's source.
    const std::string copies = hosts.server.Url("/copy/");
    // SQLite gives a comparison as 1 or 0, so the second column is 1 where the original itself was
    // saved and 0 for a copy. Four records come back for five rows, as the failed one leaves none,
    // and the copies are named .png after what was fetched.
    EXPECT_EQ(korvel::test::QueryRecord(
                  current.path() / "data" / "korvel.db",
                  "SELECT file, address = fetched_from, fetched_from, source_page, title FROM pictures "
                  "ORDER BY row_id"),
              (std::vector<std::string>{
                  "1.jpg|1|" + hosts.server.Url("/guarded/1") + "|http://site.example/page1.html|第 1 张",
                  "2.png|0|" + copies + "2-thumb.jpg|http://site.example/page2.html|第 2 张",
                  "3.png|0|" + copies + "3-thumb.jpg|http://site.example/page3.html|第 3 张",
                  "4.jpg|1|" + hosts.server.Url("/busy/4") + "|http://site.example/page4.html|第 4 张"}));
}

}  // namespace
