#include "webutil/parallel_downloads.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "tests/support/scratch_directory.h"
#include "tests/support/test_server.h"

namespace {

using korvel::test::ReadFile;
using korvel::test::ScratchDirectory;
using webutil::FetchFailure;
using webutil::ParallelDownloads;

const webutil::CurlGlobal kCurl;

class ParallelDownloadsTest : public testing::Test {
  protected:
    ParallelDownloadsTest() {
        auto& http = server.server();
        http.Get(R"(/body/(\w+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("body of " + std::string(request.matches[1]), "application/octet-stream");
        });
        http.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/body/target");
            response.set_content("the redirect's own body", "text/html");
        });
        http.Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("file:///etc/passwd");
        });
        http.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        http.Get("/referer", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.get_header_value("Referer"), "text/plain");
        });
        server.Start();
    }

    // Starts a download of path into a file named name and notes how it ended.
    void Start(const std::string& path, const std::string& name, const std::string& referer = {}) {
        ++started;
        downloads.Start({.address = path.starts_with("/") ? server.Url(path) : path,
                         .file = scratch.path() / name,
                         .referer = referer},
                        [this, name](webutil::Fetched result) {
                            ended[name] = result.ok() ? std::nullopt : std::optional(result.failure());
                        });
    }

    void RunToEnd() {
        while (ended.size() < started) {
            downloads.Perform(std::chrono::milliseconds(100));
        }
    }

    korvel::test::TestServer server;
    ScratchDirectory scratch;
    ParallelDownloads downloads{webutil::TransferLimits{}, 4};
    std::map<std::string, std::optional<FetchFailure>> ended;
    std::size_t started = 0;
};

TEST_F(ParallelDownloadsTest, ManyDownloadsEndEachWithItsBodyOrItsReason) {
    Start("/body/a", "a");
    Start("/body/b", "b");
    Start("/moved", "moved");
    Start("/missing", "missing");
    Start("/to-file", "to-file");
    Start("ftp://127.0.0.1/x", "ftp");
    Start("/referer", "referer", "http://pages.example/a.html");
    Start("/body/c", "no-such-folder/c");
    EXPECT_TRUE(ended.empty());  // nothing is reported from Start itself

    RunToEnd();

    ASSERT_EQ(ended.size(), 8u);
    EXPECT_FALSE(ended["a"]);
    EXPECT_EQ(ReadFile(scratch.path() / "a"), "body of a");
    EXPECT_FALSE(ended["b"]);
    // Only the final reply's body is kept.
    EXPECT_FALSE(ended["moved"]);
    EXPECT_EQ(ReadFile(scratch.path() / "moved"), "body of target");
    EXPECT_FALSE(ended["referer"]);
    EXPECT_EQ(ReadFile(scratch.path() / "referer"), "http://pages.example/a.html");

    ASSERT_TRUE(ended["missing"]);
    EXPECT_EQ(ended["missing"]->kind, webutil::FailureKind::kStatus);
    EXPECT_EQ(ended["missing"]->status, 404);
    for (const char* refused : {"to-file", "ftp"}) {
        ASSERT_TRUE(ended[refused]) << refused;
        EXPECT_EQ(ended[refused]->kind, webutil::FailureKind::kRefusedAddress) << refused;
    }
    ASSERT_TRUE(ended["no-such-folder/c"]);
    EXPECT_EQ(ended["no-such-folder/c"]->kind, webutil::FailureKind::kWriteFailed);
}

TEST_F(ParallelDownloadsTest, WakeEndsAWaitOnTheNetworkAtOnce) {
    korvel::test::SilentPort silent;
    Start("http://127.0.0.1:" + std::to_string(silent.port()) + "/never", "never");
    downloads.Wake();
    const auto start = std::chrono::steady_clock::now();
    downloads.Perform(std::chrono::seconds(30));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(ended.empty());  // still under way; the destructor ends it
}

// The one-download helper answers with a flag: a whole body replaces the file, anything else leaves the
// file as it was and nothing beside it.
TEST_F(ParallelDownloadsTest, DownloadFileReplacesTheFileOnlyWithAWholeBody) {
    const std::filesystem::path file = scratch.path() / "picture";
    struct Case {
        std::string address;
        bool succeeds;
        std::string content;  // of the file afterwards
    };
    const Case cases[] = {
        {server.Url("/body/one"), true, "body of one"},
        {server.Url("/moved"), true, "body of target"},
        {server.Url("/missing"), false, "body of target"},
        {server.Url("/to-file"), false, "body of target"},
        {"http://127.0.0.1:" + std::to_string(korvel::test::UnusedPort()) + "/x", false, "body of target"},
        {"not an address", false, "body of target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(webutil::DownloadFile(c.address, file), c.succeeds);
        EXPECT_EQ(ReadFile(file), c.content);
        EXPECT_EQ(scratch.Files(), std::vector<std::string>{"picture"});
    }

    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(webutil::DownloadFile(server.Url("/body/two"), file, stop.get_token()));
    EXPECT_EQ(ReadFile(file), "body of target");
    EXPECT_FALSE(webutil::DownloadFile(server.Url("/body/two"), scratch.path() / "no-folder" / "picture"));
    EXPECT_EQ(scratch.Files(), std::vector<std::string>{"picture"});
}

}  // namespace
