#include "webutil/proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "tests/support/real_proxy.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_server.h"
#include "webutil/http.h"
#include "webutil/paced_downloads.h"
#include "webutil/parallel_downloads.h"

namespace {

using korvel::test::RealProxy;
using webutil::FailureKind;
using webutil::ProxySetting;

const webutil::CurlGlobal kCurl;

TEST(ProxySetting, ReadsNoneAndTheProxyAddressesLibcurlSpeaks) {
    EXPECT_EQ(webutil::ParseProxySetting("none")->kind, ProxySetting::Kind::kNone);
    for (const char* good : {"http://127.0.0.1:3128", "https://proxy.example:443", "socks5://[::1]:1080",
                             "socks5h://user:p%40ss@proxy.example:1080", "http://proxy.example"}) {
        const std::optional<ProxySetting> setting = webutil::ParseProxySetting(good);
        ASSERT_TRUE(setting) << good;
        EXPECT_EQ(setting->kind, ProxySetting::Kind::kFixed);
        EXPECT_EQ(setting->address, good);
    }
    for (const char* bad : {"", "None", "127.0.0.1:3128", "ftp://proxy.example",
                            "socks4://proxy.example:1080", "http://", "http:// proxy.example", "direct://"}) {
        EXPECT_FALSE(webutil::ParseProxySetting(bad)) << bad;
    }
}

TEST(ProxySetting, MasksThePasswordAndOnlyThePassword) {
    EXPECT_EQ(webutil::MaskedProxy("http://user:secret@host:8080"), "http://user:***@host:8080");
    EXPECT_EQ(webutil::MaskedProxy("socks5h://u%3Ax:p%40ss@host:1080/"), "socks5h://u%3Ax:***@host:1080/");
    EXPECT_EQ(webutil::MaskedProxy("http://user@host:8080"), "http://user@host:8080");
    EXPECT_EQ(webutil::MaskedProxy("http://host:8080"), "http://host:8080");
    EXPECT_EQ(
        webutil::WithoutProxyPassword("failed via http://u:p%40ss@h:1 and u:p@ss@h", "http://u:p%40ss@h:1"),
        "failed via http://u:***@h:1 and u:***@h");
}

// Sets a variable for the test's time; no other thread runs while it changes.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class ProxyTest : public testing::Test {
  protected:
    ProxyTest() {
        server.server().Get(R"(/page/(\w+))",
                            [](const httplib::Request& request, httplib::Response& response) {
                                response.set_content("page " + std::string(request.matches[1]), "text/plain");
                            });
        server.Start();
    }
    ~ProxyTest() override { webutil::UseProxySetting({}); }

    static void Use(const std::string& proxy) {
        webutil::UseProxySetting({.kind = ProxySetting::Kind::kFixed, .address = proxy});
    }

    // One download of the server's path, or of an address, through ParallelDownloads, the way pictures
    // come.
    webutil::Fetched Download(const std::string& path) {
        webutil::ParallelDownloads downloads({}, 4);
        std::optional<webutil::Fetched> ended;
        const std::string address = path.starts_with("/") ? server.Url(path) : path;
        downloads.Start({.address = address, .file = scratch.path() / "file"},
                        [&ended](webutil::Fetched result) { ended = std::move(result); });
        while (!ended) {
            downloads.Perform(std::chrono::milliseconds(100));
        }
        return std::move(*ended);
    }

    // Counts the tunnels a proxy's log says it was asked for to the server.
    std::size_t TunnelsAsked(const RealProxy& proxy) const {
        const std::string line = "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " ";
        const std::string log = proxy.Log();
        std::size_t count = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

    korvel::test::TestServer server;
    korvel::test::ScratchDirectory scratch;
};

// Plain-http requests go through a tunnel, which one connection to the server carries from one request to
// the next.
TEST_F(ProxyTest, PagesAndDownloadsGoThroughAnHttpProxyLoopbackIncluded) {
    const RealProxy proxy(RealProxy::Kind::kHttp);
    Use(proxy.Address());
    EXPECT_EQ(webutil::FetchText(server.Url("/page/one"), false), "page one");
    ASSERT_TRUE(Download("/page/two").ok());
    EXPECT_EQ(korvel::test::ReadFile(scratch.path() / "file"), "page two");
    EXPECT_NE(webutil::FetchRaw(server.Url("/page/three"), false).find("page three"), std::string::npos);
    EXPECT_EQ(TunnelsAsked(proxy), 3u) << proxy.Log();
    EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/page/one", "/page/two", "/page/three"}));
}

// A proxy that will not tunnel to the server's port is asked to forward the request instead, and is not
// asked for a tunnel there again; whichever kind of transfer meets the refusal first.
TEST_F(ProxyTest, AProxyThatWillNotTunnelThereForwardsTheRequests) {
    for (const bool downloadFirst : {true, false}) {
        SCOPED_TRACE(downloadFirst ? "download first" : "page first");
        const RealProxy proxy(RealProxy::Kind::kHttpTunnelsTo443);
        Use(proxy.Address());
        const auto download = [this] {
            EXPECT_TRUE(Download("/page/one").ok());
            EXPECT_EQ(korvel::test::ReadFile(scratch.path() / "file"), "page one");
        };
        const auto page = [this] {
            EXPECT_EQ(webutil::FetchText(server.Url("/page/two"), false), "page two");
        };
        if (downloadFirst) {
            download();
            page();
        } else {
            page();
            download();
        }
        EXPECT_NE(webutil::FetchRaw(server.Url("/page/three"), false).find("page three"), std::string::npos);
        // tinyproxy logs each request it forwarded.
        for (const char* path : {"/page/one", "/page/two", "/page/three"}) {
            EXPECT_NE(proxy.Log().find("GET " + server.Url(path)), std::string::npos) << path << proxy.Log();
        }
        EXPECT_EQ(TunnelsAsked(proxy), 1u) << proxy.Log();
    }
}

// The proxy reached but the server not: the proxy's answer is the reply, neither the proxy's failure nor a
// broken connection.
TEST_F(ProxyTest, ATunnelTheProxyCannotOpenFailsWithTheProxysReply) {
    const RealProxy proxy(RealProxy::Kind::kHttp);
    Use(proxy.Address());
    const webutil::Fetched page =
        webutil::Fetch("https://127.0.0.1:" + std::to_string(korvel::test::UnusedPort()) + "/", {});
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.failure().kind, FailureKind::kStatus) << page.failure().detail;
    EXPECT_GE(page.failure().status, 500);
    EXPECT_NE(proxy.Log().find("CONNECT 127.0.0.1:"), std::string::npos) << proxy.Log();
}

TEST_F(ProxyTest, PagesAndDownloadsGoThroughASocks5ProxyWithItsCredentials) {
    const RealProxy proxy(RealProxy::Kind::kSocks5, "user", "s3cretWord");
    Use(proxy.Address());
    EXPECT_EQ(webutil::FetchText(server.Url("/page/one"), false), "page one");
    ASSERT_TRUE(Download("/page/two").ok());
    EXPECT_EQ(korvel::test::ReadFile(scratch.path() / "file"), "page two");
    // microsocks says each connection it made; the server saw both requests.
    EXPECT_NE(proxy.Log().find("connected to 127.0.0.1:" + std::to_string(server.port())), std::string::npos)
        << proxy.Log();
    EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/page/one", "/page/two"}));
}

TEST_F(ProxyTest, AnHttpProxyWithCredentialsTakesTheRightOnesAndRefusesOthers) {
    const RealProxy proxy(RealProxy::Kind::kHttp, "user", "s3cretWord");
    Use(proxy.Address());
    EXPECT_EQ(webutil::FetchText(server.Url("/page/one"), false), "page one");
    // Without credentials the proxy asks for them (407).
    Use(proxy.AddressWith("", ""));
    const webutil::Fetched page = webutil::Fetch(server.Url("/page/two"), {});
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.failure().kind, FailureKind::kProxyAuth) << page.failure().detail;
    EXPECT_EQ(webutil::FailureText(page.failure()), "代理拒绝认证");
    const webutil::Fetched download = Download("/page/three");
    ASSERT_FALSE(download.ok());
    EXPECT_EQ(webutil::FailureText(download.failure()), "代理拒绝认证") << download.failure().detail;
    // Not even the raw fetch, which takes any reply, passes the proxy's refusal off as the page.
    EXPECT_EQ(webutil::FetchRaw(server.Url("/page/four"), false), "");
    // Wrong ones refuse the tunnel an https address asks for (tinyproxy with 401, others with 407).
    Use(proxy.AddressWith("user", "wrongWord"));
    const std::string secure = "https://127.0.0.1:" + std::to_string(server.port()) + "/page/five";
    const webutil::Fetched tunnel = webutil::Fetch(secure, {});
    ASSERT_FALSE(tunnel.ok());
    EXPECT_EQ(webutil::FailureText(tunnel.failure()), "代理拒绝认证") << tunnel.failure().detail;
    EXPECT_EQ(tunnel.failure().detail.find("wrongWord"), std::string::npos) << tunnel.failure().detail;
    // A plain-http request goes through a tunnel too, refused the same way.
    const webutil::Fetched refused = Download("/page/six");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(webutil::FailureText(refused.failure()), "代理拒绝认证") << refused.failure().detail;
    EXPECT_EQ(server.Targets(), std::vector<std::string>{"/page/one"});
}

TEST_F(ProxyTest, ASocks5ProxyRefusingTheCredentialsSaysSo) {
    const RealProxy proxy(RealProxy::Kind::kSocks5, "user", "s3cretWord");
    for (const std::string& wrong : {proxy.AddressWith("user", "wrongWord"), proxy.AddressWith("", "")}) {
        Use(wrong);
        const webutil::Fetched page = webutil::Fetch(server.Url("/page/one"), {});
        ASSERT_FALSE(page.ok());
        EXPECT_EQ(webutil::FailureText(page.failure()), "代理拒绝认证") << page.failure().detail;
        EXPECT_EQ(page.failure().detail.find("wrongWord"), std::string::npos) << page.failure().detail;
        const webutil::Fetched download = Download("/page/two");
        ASSERT_FALSE(download.ok());
        EXPECT_EQ(webutil::FailureText(download.failure()), "代理拒绝认证") << download.failure().detail;
    }
    EXPECT_TRUE(server.Targets().empty());
}

TEST_F(ProxyTest, ADeadProxyIsSaidToBeUnreachableAndNamedWithoutItsPassword) {
    const std::string dead = "127.0.0.1:" + std::to_string(korvel::test::UnusedPort());
    for (const std::string& proxy : {"http://user:s3cretWord@" + dead, "socks5://user:s3cretWord@" + dead,
                                     std::string("http://no-such-proxy.invalid:3128")}) {
        Use(proxy);
        const webutil::Fetched page = webutil::Fetch(server.Url("/page/one"), {});
        ASSERT_FALSE(page.ok());
        EXPECT_EQ(page.failure().kind, FailureKind::kProxyUnreachable) << page.failure().detail;
        EXPECT_EQ(webutil::FailureText(page.failure()), "代理无法连接");
        EXPECT_EQ(page.failure().detail.find("s3cretWord"), std::string::npos) << page.failure().detail;
        const webutil::Fetched download = Download("/page/two");
        ASSERT_FALSE(download.ok());
        EXPECT_EQ(webutil::FailureText(download.failure()), "代理无法连接") << download.failure().detail;
        EXPECT_EQ(download.failure().detail.find("s3cretWord"), std::string::npos);
    }
    EXPECT_TRUE(server.Targets().empty());
}

TEST_F(ProxyTest, TheSystemsSettingsComeFromLibproxyWhichReadsTheEnvironment) {
    const RealProxy proxy(RealProxy::Kind::kHttp);
    const ScopedVariable variable("http_proxy", proxy.Address());
    webutil::UseProxySetting({});
    EXPECT_EQ(webutil::ProxyFor(server.Url("/page/one")), proxy.Address());
    EXPECT_EQ(webutil::FetchText(server.Url("/page/one"), false), "page one");
    EXPECT_EQ(TunnelsAsked(proxy), 1u) << proxy.Log();
    // "none" is no proxy whatever the environment says.
    webutil::UseProxySetting({.kind = ProxySetting::Kind::kNone});
    EXPECT_EQ(webutil::ProxyFor(server.Url("/page/two")), "");
    EXPECT_EQ(webutil::FetchText(server.Url("/page/two"), false), "page two");
    EXPECT_EQ(TunnelsAsked(proxy), 1u) << proxy.Log();
    EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/page/one", "/page/two"}));
}

// Under the system's settings each hop of a redirect goes the way its own address is sent: here the first
// server through the proxy, and the one it redirects to, which no_proxy names with its port, directly.
TEST_F(ProxyTest, EachHopOfARedirectGoesItsOwnWay) {
    korvel::test::TestServer origin;
    origin.server().Get(R"(/moved/(\w+))",
                        [this](const httplib::Request& request, httplib::Response& response) {
                            response.set_redirect(server.Url("/page/" + std::string(request.matches[1])));
                        });
    origin.Start();
    const RealProxy proxy(RealProxy::Kind::kHttp);
    const ScopedVariable through("http_proxy", proxy.Address());
    const ScopedVariable direct("no_proxy", server.host());
    webutil::UseProxySetting({});
    const std::string moved = origin.Url("/moved/");

    const webutil::Fetched downloaded = Download(moved + "one");
    ASSERT_TRUE(downloaded.ok()) << downloaded.failure().detail << proxy.Log();
    EXPECT_EQ(korvel::test::ReadFile(scratch.path() / "file"), "page one");
    EXPECT_EQ(webutil::FetchText(moved + "two", false), "page two");
    EXPECT_NE(proxy.Log().find("CONNECT " + origin.host()), std::string::npos) << proxy.Log();
    EXPECT_EQ(TunnelsAsked(proxy), 0u) << proxy.Log();
    EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/page/one", "/page/two"}));
}

// Through a proxy libcurl sees one host, the proxy; the paced downloads still run as many transfers as
// they are given, and no more than four to one origin.
TEST_F(ProxyTest, PacedDownloadsStayParallelThroughAProxy) {
    struct Origin {
        korvel::test::TestServer server;
        std::atomic<int> atOnce = 0;
        std::atomic<int> most = 0;
    };
    std::atomic<int> atOnce = 0;
    std::atomic<int> most = 0;
    std::vector<std::unique_ptr<Origin>> origins;
    for (int i = 0; i < 2; ++i) {
        auto& origin = *origins.emplace_back(std::make_unique<Origin>());
        origin.server.server().Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
            const int now = ++atOnce;
            most = std::max(most.load(), now);
            origin.most = std::max(origin.most.load(), ++origin.atOnce);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            --origin.atOnce;
            --atOnce;
            response.set_content("slow", "text/plain");
        });
        origin.server.Start();
    }
    const RealProxy proxy(RealProxy::Kind::kHttp);
    Use(proxy.Address());
    webutil::PacedDownloads downloads({}, {.maxPerOrigin = 4}, [](const webutil::FetchFailure&, std::size_t) {
        return std::optional<std::chrono::milliseconds>();
    });
    int ended = 0;
    int failed = 0;
    for (int n = 0; n < 12; ++n) {
        downloads.Start({.address = origins[static_cast<std::size_t>(n % 2)]->server.Url("/slow"),
                         .file = scratch.path() / std::to_string(n)},
                        [&](webutil::Fetched result) {
                            ++ended;
                            failed += result.ok() ? 0 : 1;
                        });
    }
    while (ended < 12) {
        downloads.Perform(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(most, 8);
    for (const auto& origin : origins) {
        EXPECT_LE(origin->most, 4);
    }
}

}  // namespace
