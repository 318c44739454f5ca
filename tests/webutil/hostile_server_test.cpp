// Servers that misbehave: every transfer ends within its limits, as a failure where no whole reply came.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "tests/support/scratch_directory.h"
#include "tests/support/test_server.h"
#include "webutil/http.h"
#include "webutil/parallel_downloads.h"

namespace {

using korvel::test::TestServer;

// Runs two servers: the misbehaving one and a well-behaved one on another port for it to redirect
// to. Handlers that hang wait on released_, which TearDown sets, so that they let go before the
// servers are destroyed.
class HostileServerTest : public testing::Test {
  protected:
    void SetUp() override {
        other.server().Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("from the other port", "text/plain");
        });
        other.Start();

        auto& s = server.server();
        s.Get("/reset", [](const httplib::Request&, httplib::Response& res) {
            // Promises 50,000 bytes. The first call, at offset 0, sends 10,000; the second comes
            // with offset 10,000 and gives up, leaving the client 40,000 short.
            res.set_content_provider(50'000, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) {
                                             return false;  // drops the connection half-way
                                         }
                                         sink.write(std::string(10'000, 'x').data(), 10'000);
                                         return true;
                                     });
        });
        s.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            // Waits up to 30 seconds, longer than the 20 second total limit set below, so the
            // client has to give up first.
            WaitForRelease();
            res.set_content("too late", "text/plain");
        });
        s.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t, httplib::DataSink& sink) {
                                                 // One byte every 1.5 seconds: the connection is
                                                 // never quite dead, yet stays far below the 100
                                                 // bytes per second the limits ask for. Once
                                                 // released, the provider returns false and ends the
                                                 // reply.
                                                 sink.write("x", 1);
                                                 return !WaitForRelease(std::chrono::milliseconds(1500));
                                             });
        });
        s.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            // The redirect carries a body as well, because that body is what FetchText returns
            // once it stops following.
            res.set_redirect("/loop");
            res.set_content("still looping", "text/plain");
        });
        s.Get("/to-ftp",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://127.0.0.1/x"); });
        s.Get("/to-other-port", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(other.Url("/elsewhere"));
        });
        s.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            // Declares 2 GiB, 2048 times the 1 MiB caps below, so the size is known from the
            // headers alone.
            res.set_content_provider(2ull << 30, "application/octet-stream",
                                     [](size_t, size_t length, httplib::DataSink& sink) {
                                         // At most 64 KiB is built at a time, however much of the
                                         // 2 GiB is still to be sent.
                                         const std::string block(std::min<size_t>(length, 65536), 'x');
                                         return sink.write(block.data(), block.size());
                                     });
        });
        s.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            // Chunked, so no length is announced and the excess can be noticed only as the bytes
            // arrive.
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                const std::string block(65536, 'x');
                return sink.write(block.data(), block.size());
            });
        });
        server.Start();

        // Much tighter than the handlers' own waits, so that it is the client's limits that end
        // each transfer.
        limits.connectTimeout = std::chrono::milliseconds(2000);
        limits.stallSeconds = 2;
        limits.stallBytesPerSecond = 100;
        limits.totalTimeout = std::chrono::milliseconds(20'000);
        limits.maxPageBytes = 1 << 20;
        limits.maxFileBytes = 1 << 20;
    }

    // Runs before the members are destroyed. Without the release, the server's destructor would
    // wait in join for a handler that may still sleep for up to 30 seconds.
    void TearDown() override {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        release_.notify_all();
    }

    // Blocks a handler until the test ends; true once released.
    bool WaitForRelease(std::chrono::milliseconds atMost = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before sleeping, so a release that came earlier is not missed,
        // and a spurious wake-up does not count as one. On a timeout the result is false.
        return release_.wait_for(lock, atMost, [this] { return released_; });
    }

    // Guards released_. These three are declared before the servers and so destroyed after them,
    // as handlers may use them until the server's threads have ended.
    std::mutex mutex_;
    std::condition_variable release_;
    bool released_ = false;
    TestServer other;
    TestServer server;
    webutil::TransferLimits limits;
    // Downloads address into file as the program downloads pictures; returns why it failed, if it did.
    std::optional<webutil::FetchFailure> Download(const std::string& address,
                                                  const std::filesystem::path& file) {
        webutil::ParallelDownloads downloads(limits, 1);
        bool ended = false;
        std::optional<webutil::FetchFailure> failure;
        // The callback writes to locals by reference, which is sound because the loop below does
        // not leave before it has run.
        downloads.Start({.address = address, .file = file}, [&](webutil::Fetched result) {
            ended = true;
            if (!result.ok()) {
                failure = result.failure();
            }
        });
        // The transfer moves forward inside Perform, on this thread; each call is given at most
        // 100 ms before ended is looked at again.
        while (!ended) {
            downloads.Perform(std::chrono::milliseconds(100));
        }
        return failure;
    }

    // A folder of its own, so that runs at the same time on one machine stay apart.
    korvel::test::ScratchDirectory scratch;
    // Has to follow scratch, from which it is initialised.
    std::filesystem::path dir = scratch.path();
};

// Sends each path through all three ways of fetching: FetchText, FetchRaw and a download to a
// file. They need not agree: /loop gives a page text but fails as a picture.
TEST_F(HostileServerTest, EveryTransferEndsInTime) {
    struct Case {
        std::string path;
        bool pageArrives;      // FetchText returns rather than throws
        std::string pageBody;  // what it returns then
        bool pictureArrives;   // a download of it ends without a failure
    };
    const Case cases[] = {
        {"/reset", false, "", false},
        {"/silent", false, "", false},
        {"/drip", false, "", false},
        {"/loop", true, "still looping", false},  // the sixteenth redirect's body, not a picture
        {"/to-ftp", false, "", false},
        {"/to-other-port", true, "from the other port", true},
        {"/huge", false, "", false},
        {"/endless", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto started = std::chrono::steady_clock::now();
        if (c.pageArrives) {
            EXPECT_EQ(webutil::FetchText(server.Url(c.path), true, {}, limits), c.pageBody);
        } else {
            EXPECT_THROW(webutil::FetchText(server.Url(c.path), true, {}, limits), webutil::FetchError);
        }
        // Only the absence of an exception counts here; what FetchRaw returns for a broken reply
        // is not compared.
        EXPECT_NO_THROW(webutil::FetchRaw(server.Url(c.path), false, {}, limits));
        const auto file = dir / "1.jpg";
        // Download returns an empty optional on success, so the negation reads as "the picture
        // arrived".
        EXPECT_EQ(!Download(server.Url(c.path), file), c.pictureArrives);
        if (c.pictureArrives) {
            EXPECT_EQ(korvel::test::ReadFile(file), c.pageBody);
        }
        // One bound for all three transfers together. Three that each ran to the 20 second total
        // limit would take 60, so this also shows that stalls and oversized bodies are cut off
        // sooner.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25));
    }
}

}  // namespace
