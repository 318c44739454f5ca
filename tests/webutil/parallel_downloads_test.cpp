/*
 * Drives ParallelDownloads and the one-call DownloadFile against a test server and checks what
 * ends up in the files, which reason a failed download reports and which header values are kept.
 * Tests queue downloads first; the callbacks then fill ended while RunToEnd calls Perform until
 * there are as many results as starts. In ended an empty optional means success, a filled one
 * holds the failure. DownloadFile needs no such loop and answers directly.
 */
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
            // The redirect carries a body of its own so that the test can tell a file that wrongly
            // kept it from one with only the target's.
            response.set_redirect("/body/target");
            response.set_content("the redirect's own body", "text/html");
        });
        // Two header lines of the same name, and redirects with and without one of their own.
        http.Get("/tagged", [](const httplib::Request&, httplib::Response& response) {
            // set_header adds a line instead of replacing one, and header names compare without
            // regard to case, so this reply carries two values for one name.
            response.set_header("X-Robots-Tag", "nofollow");
            response.set_header("x-robots-tag", "otherbot: noai");
            response.set_content("tagged", "image/jpeg");
        });
        http.Get("/tagged-moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("X-Robots-Tag", "noai");
            response.set_redirect("/body/target");
        });
        http.Get("/moved-to-tagged", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/tagged");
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
        // Each name may be used once per test: a repeated one would overwrite its entry and leave
        // ended smaller than started, and RunToEnd, which has no deadline, would not return.
        ++started;
        // A path such as /body/a goes to the test server; anything else, such as an ftp address,
        // is passed on as it stands.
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
    // The address is good but the folder for the file does not exist, so the failure has to be one
    // of writing.
    Start("/body/c", "no-such-folder/c");
    EXPECT_TRUE(ended.empty());  // nothing is reported from Start itself

    RunToEnd();

    // Checked first because operator[] adds an empty entry for a missing name, and an empty entry
    // reads as a success.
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
    // One address is refused when a redirect leads to it, the other when it is given directly.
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
    // Called before Perform, so the wake has to be remembered until the wait begins.
    downloads.Wake();
    const auto start = std::chrono::steady_clock::now();
    downloads.Perform(std::chrono::seconds(30));
    // The port never answers, so it takes the wake to end the 30s wait early; 10s leaves ample
    // room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(ended.empty());  // still under way; the destructor ends it
}

// A download that asks for a header gets its values in the final reply, after any redirect, and no other's.
TEST_F(ParallelDownloadsTest, AKeptHeaderComesFromTheFinalReply) {
    std::map<std::string, std::vector<std::string>> kept;
    // Used in place of the fixture's Start, which cannot ask for a header. It must still count in
    // started and fill ended, since RunToEnd compares the two; kept is captured by reference and
    // has to live until then.
    const auto start = [&](const std::string& path, const std::string& header) {
        ++started;
        downloads.Start({.address = server.Url(path),
                         .file = scratch.path() / path.substr(path.rfind('/') + 1),
                         .keepHeader = header},
                        [&, path](webutil::Fetched result) {
                            EXPECT_TRUE(result.ok()) << path;
                            kept[path] = result.keptHeader();
                            ended[path] = std::nullopt;
                        });
    };
    start("/tagged", "X-Robots-Tag");
    // Asked for in lower case, and both lines are still expected, so the name is matched
    // regardless of case.
    start("/moved-to-tagged", "x-robots-tag");
    start("/tagged-moved", "X-Robots-Tag");
    start("/body/tagless", "X-Robots-Tag");
    start("/referer", "");
    RunToEnd();

    const std::vector<std::string> both = {"nofollow", "otherbot: noai"};
    EXPECT_EQ(kept["/tagged"], both);
    EXPECT_EQ(kept["/moved-to-tagged"], both);
    EXPECT_TRUE(kept["/tagged-moved"].empty());  // the redirect's own line is not the picture's
    EXPECT_TRUE(kept["/body/tagless"].empty());
    EXPECT_TRUE(kept["/referer"].empty());
    EXPECT_EQ(ReadFile(scratch.path() / "tagged-moved"), "body of target");
    EXPECT_EQ(ReadFile(scratch.path() / "tagless"), "body of tagless");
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
    // The rows share one file and run in order: the first leaves "body of one", the second
    // replaces it with "body of target", and the failures after that must leave this text
    // standing.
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
        // A partial file left beside the picture would show up here.
        EXPECT_EQ(scratch.Files(), std::vector<std::string>{"picture"});
    }

    std::stop_source stop;
    stop.request_stop();
    // /body/two would answer with a body, so the unchanged file shows that a stop requested before
    // the call makes the download fail.
    EXPECT_FALSE(webutil::DownloadFile(server.Url("/body/two"), file, stop.get_token()));
    EXPECT_EQ(ReadFile(file), "body of target");
    EXPECT_FALSE(webutil::DownloadFile(server.Url("/body/two"), scratch.path() / "no-folder" / "picture"));
    EXPECT_EQ(scratch.Files(), std::vector<std::string>{"picture"});
}

}  // namespace
