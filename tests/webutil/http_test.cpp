/*
 * Tests webutil's HTTP calls against a real server on the loopback address. HttpTest registers one
 * handler for each kind of reply, and its cases call FetchText, FetchRaw and Fetch, which differ
 * in what they make of a failure: an exception, whatever text arrived, or a result that says why.
 * DownloadTest reuses the same handlers but sends the replies to files through ParallelDownloads.
 * Handlers that stall are let go in TearDown, before the server is destroyed.
 */
#include "webutil/http.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_server.h"
#include "webutil/atomic_file.h"
#include "webutil/parallel_downloads.h"
#include "webutil/transfer_engine.h"

using korvel::test::TestServer;
using korvel::test::UnusedPort;

namespace {

using korvel::test::ReadFile;

// Short limits so the stalling cases end quickly.
webutil::TransferLimits QuickLimits() {
    webutil::TransferLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(2000);
    // Ends a silent reply after about a second; the five second total below is the backstop for a
    // transfer that this does not catch.
    limits.stallSeconds = 1;
    limits.stallBytesPerSecond = 1;
    limits.totalTimeout = std::chrono::milliseconds(5000);
    return limits;
}

// Each test gets a server of its own, so the recorded requests counted by some cases are that
// test's alone.
class HttpTest : public testing::Test {
  protected:
    void SetUp() override {
        auto& s = server.server();
        s.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>页面</html>", "text/html; charset=utf-8");
        });
        s.Get("/bad-utf8", [](const httplib::Request&, httplib::Response& res) {
            // 0xFF never occurs in valid UTF-8. The literal is split because b is a hex digit and
            // would be read into the escape.
            res.set_content(
                "a\xFF"
                "b",
                "text/html");
        });
        s.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("User-Agent"), "text/plain");
        });
        s.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page"); });
        // /hop/N redirects to /hop/N+1 forever; each reply's body names its hop.
        s.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1]);
            // The target is one higher than the request: /hop/0 points to /hop/1 and says
            // "redirect 0". The body tells a test at which hop the client stopped.
            res.set_redirect("/hop/" + std::to_string(n + 1));
            res.set_content("redirect " + std::to_string(n), "text/plain");
        });
        s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
            // With a body here, a client that returned this reply instead of refusing the redirect
            // would show it.
            res.set_content("redirecting", "text/plain");
        });
        // Answers with the status in its path and a body naming it; no Location even for a 3xx.
        s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("status " + std::string(req.matches[1]), "text/plain");
        });
        s.Get("/busy-seconds", [](const httplib::Request&, httplib::Response& res) {
            res.status = 429;
            res.set_header("Retry-After", "7");
        });
        s.Get("/busy-date", [](const httplib::Request&, httplib::Response& res) {
            res.status = 503;
            // The other form Retry-After may take, a date instead of a number of seconds.
            res.set_header("Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT");  // long past: no wait
        });
        s.Get("/referer", [](const httplib::Request& req, httplib::Response& res) {
            // Tells a missing header from an empty one, which get_header_value alone would not.
            res.set_content(
                req.has_header("Referer") ? "from " + req.get_header_value("Referer") : "from nowhere",
                "text/plain");
        });
        s.Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "visit=1; path=/");
            res.set_content("cookie set", "text/plain");
        });
        s.Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
            // Echoes the cookies the client sent; with none the body is empty.
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<h1>404 Not Found</h1>", "text/html");
        });
        s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        s.Get("/picture.jpg", [](const httplib::Request&, httplib::Response& res) {
            // The length is given because of the zero byte in the middle, at which a plain C
            // string would end after 16 bytes. The 22 include the literal's own terminator as the
            // last byte.
            res.set_content(std::string("\xFF\xD8\xFF\xE0 jpeg bytes \0 end", 22), "image/jpeg");
        });
        // Promises 100000 bytes, sends 1000 and drops the connection.
        s.Get("/half.jpg", [](const httplib::Request&, httplib::Response& res) {
            // The second call comes with offset 1000 and returns false, which drops the connection
            // 99,000 bytes early.
            res.set_content_provider(100000, "image/jpeg",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) {
                                             return false;
                                         }
                                         const std::string chunk(1000, 'x');
                                         sink.write(chunk.data(), chunk.size());
                                         return true;
                                     });
        });
        // Sends a few bytes, then nothing until the test ends.
        s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                    // The first call sends five bytes, so the next one has offset 5 and takes the
                    // waiting branch.
                    if (offset == 0) {
                        sink.write("start", 5);
                        return true;
                    }
                    std::unique_lock lock(releaseMutex);
                    // Waits far longer than the five seconds QuickLimits allows in total, so the
                    // client gives up first. The predicate also catches a release that came before
                    // the wait.
                    released.wait_for(lock, std::chrono::seconds(20), [this] { return release; });
                    return false;
                });
        });
        server.Start();
    }

    // Without this the server's destructor would join a thread whose handler may still be waiting
    // out its 20 seconds.
    void TearDown() override {
        {
            std::lock_guard lock(releaseMutex);
            release = true;
        }
        released.notify_all();
    }

    // Guards release. The server is declared last and so destroyed first, while the mutex and
    // condition its handlers use still exist.
    std::mutex releaseMutex;
    std::condition_variable released;
    bool release = false;
    TestServer server;
};

TEST_F(HttpTest, FetchTextReturnsTheDecodedPageWithTheBrowserAgent) {
    EXPECT_EQ(webutil::FetchText(server.Url("/page"), true), "<html>页面</html>");
    EXPECT_EQ(webutil::FetchText(server.Url("/agent"), true), "Mozilla/5.0");
    // The second argument asks for clean UTF-8: with true the bad byte becomes U+FFFD, with false
    // the bytes come back as sent.
    EXPECT_EQ(webutil::FetchText(server.Url("/bad-utf8"), true),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(webutil::FetchText(server.Url("/bad-utf8"), false),
              "a\xFF"
              "b");
}

TEST_F(HttpTest, FetchTextFollowsRedirectsAndStopsAtFifteen) {
    EXPECT_EQ(webutil::FetchText(server.Url("/moved"), true), "<html>页面</html>");
    // Fifteen redirects are followed; the sixteenth reply is a redirect too, and its body is the result.
    EXPECT_EQ(webutil::FetchText(server.Url("/hop/0"), true), "redirect 15");
    // Two requests for /moved and /page, then sixteen for /hop/0 to /hop/15.
    EXPECT_EQ(server.Requests().size(), 2u + 16u);
}

TEST_F(HttpTest, FetchTextRaisesForErrorStatusesAndUnreachableOrRefusedAddresses) {
    // The port stays bound without a listener, so no other server can take it and the connection
    // is certain to be refused.
    const int closedPort = UnusedPort();
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(closedPort) + "/x";
    using Reason = webutil::FailureKind;
    // The message must contain each text in mustMention, so that a log line tells which address
    // failed and why. status stays 0 where no HTTP status is the cause.
    struct Case {
        std::string address;
        std::vector<std::string> mustMention;
        Reason reason;
        long status;
    };
    const Case cases[] = {
        {server.Url("/missing"), {"404"}, Reason::kStatus, 404},
        {server.Url("/broken"), {"500"}, Reason::kStatus, 500},
        // libcurl's error buffer names the port it could not reach, which its code's text does not.
        {unreachable, {unreachable, "port " + std::to_string(closedPort)}, Reason::kConnectionRefused, 0},
        {server.Url("/to-file"), {"file:///etc/passwd"}, Reason::kRefusedAddress, 0},
        {"file:///etc/passwd", {"file:///etc/passwd"}, Reason::kRefusedAddress, 0},
    };
    for (const Case& c : cases) {
        try {
            webutil::FetchText(c.address, true);
            // Reached only if FetchText returns; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "no error for " << c.address;
        } catch (const webutil::FetchError& error) {
            for (const std::string& part : c.mustMention) {
                EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
            }
            EXPECT_EQ(error.kind(), c.reason) << error.what();
            EXPECT_EQ(error.status(), c.status) << error.what();
        }
    }
}

TEST_F(HttpTest, FetchTextGivesOnlyASuccessOrAFollowedRedirect) {
    struct Case {
        int status;
        bool isPage;
    };
    // The handler sends no Location, so a 3xx here cannot be followed and counts as a failure,
    // unlike the redirects of /moved. The rows sit on both sides of the borders: 299 is a page and
    // 300 is not.
    const Case cases[] = {
        {200, true},  {203, true},  {204, true},  {299, true},  {103, false}, {300, false}, {302, false},
        {304, false}, {307, false}, {399, false}, {400, false}, {404, false}, {503, false},
    };
    for (const Case& c : cases) {
        const std::string address = server.Url("/status/" + std::to_string(c.status));
        if (c.isPage) {
            // The short limits matter for 103, where the client goes on waiting for a final reply.
            EXPECT_NO_THROW(webutil::FetchText(address, true, {}, QuickLimits())) << c.status;
            continue;
        }
        try {
            webutil::FetchText(address, true, {}, QuickLimits());
            ADD_FAILURE() << "no error for " << c.status;
        } catch (const webutil::FetchError& error) {
            // A 1xx never ends an exchange: libcurl waits for the real reply and finds none it can read.
            if (c.status >= 200) {
                // For 103 any FetchError will do, so kind and status are compared only from 200
                // up.
                EXPECT_EQ(error.kind(), webutil::FailureKind::kStatus) << error.what();
                EXPECT_EQ(error.status(), c.status) << error.what();
            }
        }
    }
    EXPECT_EQ(webutil::FetchText(server.Url("/status/200"), true), "status 200");
}

TEST_F(HttpTest, FetchTextKeepsCookiesOnlyWithinAnEngineThatKeepsThem) {
    using Cookies = webutil::TransferEngine::Cookies;
    // Two engines that both keep cookies, to show that they do not share them, and one that
    // forgets them even between its own calls.
    webutil::TransferEngine one(Cookies::kKeep);
    webutil::TransferEngine other(Cookies::kKeep);
    webutil::TransferEngine forgetful(Cookies::kForget);
    // Only the cookie this reply leaves in the engine matters; the page itself is dropped.
    webutil::FetchText(server.Url("/set-cookie"), true, {}, {}, {.engine = &one});
    EXPECT_EQ(webutil::FetchText(server.Url("/cookie"), true, {}, {}, {.engine = &one}), "visit=1");
    EXPECT_EQ(webutil::FetchText(server.Url("/cookie"), true, {}, {}, {.engine = &other}), "");
    EXPECT_EQ(webutil::FetchText(server.Url("/cookie"), true), "");
    // Without an engine in the options, a cookie set by one call must not reach the next.
    webutil::FetchText(server.Url("/set-cookie"), true);
    EXPECT_EQ(webutil::FetchText(server.Url("/cookie"), true), "");
    webutil::FetchText(server.Url("/set-cookie"), true, {}, {}, {.engine = &forgetful});
    EXPECT_EQ(webutil::FetchText(server.Url("/cookie"), true, {}, {}, {.engine = &forgetful}), "");
}

TEST_F(HttpTest, FetchTextAsksBeforeFollowingARedirect) {
    std::vector<std::string> asked;
    // Receives the absolute address of the next hop and records it before answering, so a declined
    // target is in the list as well.
    const webutil::FetchOptions declineHop2{.mayFollow = [&asked](const std::string& target) {
        asked.push_back(target);
        return target.find("/hop/2") == std::string::npos;
    }};
    try {
        webutil::FetchText(server.Url("/hop/0"), true, {}, {}, declineHop2);
        ADD_FAILURE() << "no error";
    } catch (const webutil::FetchError& error) {
        EXPECT_EQ(error.kind(), webutil::FailureKind::kRedirectDeclined) << error.what();
        EXPECT_NE(std::string(error.what()).find(server.Url("/hop/2")), std::string::npos) << error.what();
    }
    // Both hops were asked about, but the server saw only /hop/0 and /hop/1: the question comes
    // before the request, and a declined address is never contacted.
    EXPECT_EQ(asked, (std::vector<std::string>{server.Url("/hop/1"), server.Url("/hop/2")}));
    EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/hop/0", "/hop/1"}));
}

TEST_F(HttpTest, FetchTextGivesUpOnAStalledServerAndOnAStopRequest) {
    // Taken once for both halves of the test, so the bound at the end covers the stalled call and
    // the stopped one together.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(webutil::FetchText(server.Url("/stall"), true, {}, QuickLimits()), webutil::FetchError);

    // Declared before the thread that refers to it. The jthread joins when it is destroyed, which
    // happens first, so the reference stays valid.
    std::stop_source stop;
    std::jthread stopper([&stop] {
        // Gives the transfer time to get going, so that the stop meets a request already under
        // way.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    // Default limits instead of the quick ones, so that the stop request is what should end this
    // call.
    webutil::TransferLimits patient;
    EXPECT_THROW(webutil::FetchText(server.Url("/stall"), true, stop.get_token(), patient),
                 webutil::FetchError);
    // The first call may take about five seconds at most. A stop that went unnoticed would leave
    // the second hanging on a handler that holds for 20 seconds, which breaks this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

TEST_F(HttpTest, FetchTextRefusesABodyOverTheCap) {
    webutil::TransferLimits limits;
    // The page is 19 bytes long, as each of its two Chinese characters takes three in UTF-8.
    limits.maxPageBytes = 10;
    EXPECT_THROW(webutil::FetchText(server.Url("/page"), true, {}, limits), webutil::FetchError);
}

TEST_F(HttpTest, FetchRawReturnsAnyBodyWithTheOldAgentAndNeverThrows) {
    // FetchRaw announces another browser than FetchText does, and a server may answer the two
    // differently.
    EXPECT_EQ(webutil::FetchRaw(server.Url("/agent"), false), "Internet Explorer 6.0");
    EXPECT_EQ(webutil::FetchRaw(server.Url("/missing"), false), "<h1>404 Not Found</h1>");
    EXPECT_EQ(webutil::FetchRaw(server.Url("/moved"), false), "<html>页面</html>");

    // With true the status line and headers come first, then an empty line and the body.
    const std::string withHeaders = webutil::FetchRaw(server.Url("/missing"), true);
    EXPECT_TRUE(withHeaders.starts_with("HTTP/1.1 404")) << withHeaders;
    EXPECT_NE(withHeaders.find("\r\n\r\n<h1>404 Not Found</h1>"), std::string::npos) << withHeaders;

    // An unreachable address gives an empty text, also right after a call that returned a page.
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/x";
    EXPECT_FALSE(webutil::FetchRaw(server.Url("/page"), false).empty());
    EXPECT_EQ(webutil::FetchRaw(unreachable, false), "");
    EXPECT_EQ(webutil::FetchRaw("file:///etc/passwd", false), "");
    // Refusing the redirect gives an empty text and not the redirect's own body, "redirecting".
    EXPECT_EQ(webutil::FetchRaw(server.Url("/to-file"), false), "");
    // What came before the stall is kept, where FetchText throws for the same reply.
    EXPECT_EQ(webutil::FetchRaw(server.Url("/stall"), false, {}, QuickLimits()), "start");
}

// The one call beneath both helpers gives the body or why not, a stop among the reasons, and never throws.
TEST_F(HttpTest, FetchGivesTheBodyOrWhyNotAndAStopIsOneOfTheReasons) {
    using Reply = webutil::FetchRequest::Reply;
    // Goes through a redirect, so body and content type can be told apart from those of the first
    // reply.
    const webutil::Fetched page = webutil::Fetch(server.Url("/moved"), {});
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.body(), "<html>页面</html>");
    // The type the final reply names, not the redirect's.
    EXPECT_EQ(page.contentType(), "text/html; charset=utf-8");
    EXPECT_EQ(webutil::Fetch(server.Url("/picture.jpg"), {}).contentType(), "image/jpeg");

    const webutil::Fetched missing = webutil::Fetch(server.Url("/missing"), {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.failure().kind, webutil::FailureKind::kStatus);
    EXPECT_EQ(missing.failure().status, 404);
    // kAny turns the error page into a body; the default above reports the same reply as a failure
    // with its status.
    const webutil::Fetched anyMissing = webutil::Fetch(server.Url("/missing"), {.reply = Reply::kAny});
    ASSERT_TRUE(anyMissing.ok());
    EXPECT_EQ(anyMissing.body(), "<h1>404 Not Found</h1>");

    // A reply that stalls after its first bytes: a failure, or what arrived of it when any reply is taken.
    const webutil::Fetched stalled = webutil::Fetch(server.Url("/stall"), {}, {}, QuickLimits());
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.failure().kind, webutil::FailureKind::kTimeout);
    const webutil::Fetched anyStalled =
        webutil::Fetch(server.Url("/stall"), {.reply = Reply::kAny}, {}, QuickLimits());
    ASSERT_TRUE(anyStalled.ok());
    EXPECT_EQ(anyStalled.body(), "start");

    std::stop_source stop;
    // Requested before the call, so the outcome does not depend on timing.
    stop.request_stop();
    // kAny accepts a 404 and a cut-off reply, but a stop remains a failure under both settings, so
    // a caller can tell it from an empty page.
    for (const Reply reply : {Reply::kSuccess, Reply::kAny}) {
        const webutil::Fetched stopped =
            webutil::Fetch(server.Url("/page"), {.reply = reply}, stop.get_token());
        ASSERT_FALSE(stopped.ok());
        EXPECT_EQ(stopped.failure().kind, webutil::FailureKind::kStopped);
    }
}

// Files come down through ParallelDownloads, the way the program downloads pictures; these cases use the
// page tests' server.
class DownloadTest : public HttpTest {
  protected:
    // Downloads address into file and returns why it failed, if it did.
    std::optional<webutil::FetchFailure> Download(const std::string& address,
                                                  const std::filesystem::path& file,
                                                  const webutil::TransferLimits& limits = {},
                                                  const std::string& referer = {}) {
        // Made anew for each download, so the limits can differ from call to call and nothing
        // carries over between them.
        webutil::ParallelDownloads downloads(limits, 1);
        bool ended = false;
        std::optional<webutil::FetchFailure> failure;
        // Writes to locals by reference, which holds because the loop below runs until this has
        // been called.
        downloads.Start({.address = address, .file = file, .referer = referer}, [&](webutil::Fetched result) {
            ended = true;
            if (!result.ok()) {
                failure = result.failure();
            }
        });
        while (!ended) {
            // Drives the transfer on this thread. The callback is the only thing that ends the
            // loop, so a download that never reported back would hang the test.
            downloads.Perform(std::chrono::milliseconds(100));
        }
        return failure;
    }

    // One folder per test, so that tests run at the same time stay apart.
    korvel::test::ScratchDirectory scratch;
    // Initialised from scratch and therefore declared after it.
    std::filesystem::path dir = scratch.path();
};

TEST_F(DownloadTest, WritesTheWholeBodyOfTheFinalReplyOverAnOlderFile) {
    const auto file = dir / "1.jpg";
    std::ofstream(file) << "a longer older content";
    // Download returns the failure, so false means success.
    EXPECT_FALSE(Download(server.Url("/picture.jpg"), file));
    EXPECT_EQ(ReadFile(file), std::string("\xFF\xD8\xFF\xE0 jpeg bytes \0 end", 22));
    // The 19-byte page replaces the 22-byte picture in the same file, so a tail left over from the
    // longer content would show in the comparison.
    EXPECT_FALSE(Download(server.Url("/moved"), file));
    EXPECT_EQ(ReadFile(file), "<html>页面</html>");
    EXPECT_FALSE(Download(server.Url("/referer"), file, {}, "http://site.example/page.html"));
    EXPECT_EQ(ReadFile(file), "from http://site.example/page.html");
    EXPECT_FALSE(Download(server.Url("/referer"), file));
    EXPECT_EQ(ReadFile(file), "from nowhere");
    // Only the target is left: the four downloads leave no temporary file in the folder.
    EXPECT_EQ(scratch.Files(), std::vector<std::string>{"1.jpg"});
}

TEST_F(DownloadTest, EveryFailureSaysWhy) {
    using Reason = webutil::FailureKind;
    // The defaults let a row name just what it is about: no status, no wait asked for, a writable
    // file and the normal limits.
    struct Case {
        std::string address;
        Reason reason;
        long status = 0;
        std::optional<std::chrono::seconds> retryAfter{};
        std::string file = "1.jpg";
        webutil::TransferLimits limits{};
    };
    // Some replies that FetchText or FetchRaw turn into text are failures here. /hop/0 ends as
    // status 302 where FetchText returns the last redirect's body, and /stall is a timeout where
    // FetchRaw returns "start".
    const Case cases[] = {
        {server.Url("/busy-seconds"), Reason::kStatus, 429, std::chrono::seconds(7)},
        {server.Url("/busy-date"), Reason::kStatus, 503},  // a date long past asks for no wait
        {server.Url("/missing"), Reason::kStatus, 404},
        {server.Url("/broken"), Reason::kStatus, 500},
        {server.Url("/hop/0"), Reason::kStatus, 302},  // the sixteenth redirect is not followed
        {server.Url("/half.jpg"), Reason::kReset},
        {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/x.jpg", Reason::kConnectionRefused},
        {"file:///etc/passwd", Reason::kRefusedAddress},
        {server.Url("/to-file"), Reason::kRefusedAddress},
        {server.Url("/stall"), Reason::kTimeout, 0, std::nullopt, "1.jpg", QuickLimits()},
        {server.Url("/picture.jpg"), Reason::kWriteFailed, 0, std::nullopt, "no-such-dir/1.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const std::optional<webutil::FetchFailure> failure = Download(c.address, dir / c.file, c.limits);
        // An assertion that ends the test, because the lines below dereference the failure.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, c.reason);
        EXPECT_EQ(failure->status, c.status);
        EXPECT_EQ(failure->retryAfter, c.retryAfter);
    }
    // The disk fills up part way through the body: the system's reason comes with it.
    const korvel::test::FileSizeLimit cap(10);
    // The body has 22 bytes and the cap is 10, so the write fails after it has begun. The cap is
    // set after the loop, so the cases above run without it.
    const std::optional<webutil::FetchFailure> full = Download(server.Url("/picture.jpg"), dir / "1.jpg");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->kind, Reason::kWriteFailed);
    EXPECT_NE(std::string(full->detail).find(webutil::SystemErrorText(EFBIG)), std::string::npos)
        << full->detail;
}

}  // namespace
