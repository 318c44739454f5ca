// korvel-collect through a real proxy on 127.0.0.1: where a failure lies, and a password kept out of
// everything it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/real_proxy.h"
#include "tests/support/result_page.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_server.h"

extern char** environ;

namespace {

using korvel::test::ReadFile;
using korvel::test::RealProxy;

constexpr char kPassword[] = "s3cretWord";

class ProxyTool : public testing::Test {
  protected:
    ProxyTool() {
        auto& http = service.server();
        http.Get("/search/flip", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string pn = request.get_param_value("pn");
            if (pn == "00") {
                response.set_content(korvel::test::MakeResultPage({{service.Url("/img/1"), "640", "480"},
                                                                   {service.Url("/missing"), "640", "480"}}),
                                     "text/html; charset=utf-8");
            } else if (pn == "10") {
                response.set_content(korvel::test::MakeResultPage({}), "text/html; charset=utf-8");
            } else {
                response.status = 404;  // a failure that is not tried again
            }
        });
        // The JSON answer of the second page cannot be read: it is kept under korvel-answers/.
        http.Get("/search/acjson", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"result":{"items":[]}})", "text/html; charset=utf-8");
        });
        http.Get("/img/1", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(korvel::test::TestPicture(1), "image/jpeg");
        });
        // A failure that is neither tried again nor sent on to the service's copies.
        http.Get("/missing",
                 [](const httplib::Request&, httplib::Response& response) { response.status = 500; });
        service.Start();
    }

    // Runs korvel-collect with args in the work folder; its exit status.
    int Run(std::vector<std::string> args) {
        std::vector<std::string> words = {KORVEL_COLLECT, "--page-wait",       "0", "--picture-wait", "0",
                                          "-C",           work.path().string()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        setenv("KORVEL_SEARCH_HOST", service.host().c_str(), 1);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
        unsetenv("KORVEL_SEARCH_HOST");
        posix_spawn_file_actions_destroy(&files);
        EXPECT_EQ(spawned, 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Every file korvel-collect wrote (the list, the record, the kept answers, its output) that holds
    // the password, byte for byte.
    std::vector<std::string> FilesWithThePassword() const {
        std::vector<std::string> found;
        for (const std::filesystem::path& folder : {work.path(), logs.path()}) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
                if (entry.is_regular_file() && ReadFile(entry.path()).find(kPassword) != std::string::npos) {
                    found.push_back(entry.path().string());
                }
            }
        }
        return found;
    }

    korvel::test::TestServer service;
    korvel::test::ScratchDirectory work;
    korvel::test::ScratchDirectory logs;
    std::filesystem::path out = logs.path() / "out.txt";
    std::filesystem::path err = logs.path() / "err.txt";
};

TEST_F(ProxyTool, EverythingGoesThroughTheProxyAndItsPasswordIsWrittenNowhere) {
    // A proxy that forwards plain-http requests (it tunnels to port 443 only) logs each of them.
    const RealProxy proxy(RealProxy::Kind::kHttpTunnelsTo443, "user", kPassword);

    EXPECT_EQ(Run({"--proxy", proxy.Address(), "-d", "3", "--download", "--csv", "cat"}), 3);

    const std::string log = ReadFile(out);
    EXPECT_NE(log.find("失败 1-2 " + service.Url("/missing") + "：HTTP 500\n"), std::string::npos) << log;
    EXPECT_NE(log.find("采集第 \" 3\" 页失败：HTTP 404！"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(work.path() / "korvel-answers"));
    EXPECT_EQ(ReadFile(work.path() / "data/cat/1.jpg"), korvel::test::TestPicture(1));
    EXPECT_TRUE(std::filesystem::exists(work.path() / "cat.csv"));
    // The pages, the JSON answer and the pictures all went through the proxy.
    for (const std::string& path : {std::string("/search/flip"), std::string("/search/acjson"),
                                    std::string("/img/1"), std::string("/missing")}) {
        EXPECT_NE(proxy.Log().find("GET " + service.Url(path)), std::string::npos) << path;
    }
    EXPECT_EQ(FilesWithThePassword(), std::vector<std::string>{});
}

TEST_F(ProxyTool, AProxyThatCannotBeReachedEndsTheSearchWithItsReason) {
    const std::string dead =
        "http://user:" + std::string(kPassword) + "@127.0.0.1:" + std::to_string(korvel::test::UnusedPort());

    EXPECT_EQ(Run({"--proxy", dead, "--download", "--csv", "cat"}), 3);

    EXPECT_EQ(ReadFile(out),
              "==== 采集 \" cat\" 开始工作！ ====\n"
              "采集第 \" 1\" 页失败：代理无法连接！\n");
    EXPECT_TRUE(service.Targets().empty());
    EXPECT_EQ(FilesWithThePassword(), std::vector<std::string>{});
}

TEST_F(ProxyTool, ABadProxyIsBadUsageNamedWithoutItsPassword) {
    EXPECT_EQ(Run({"--proxy", "ftp://user:" + std::string(kPassword) + "@127.0.0.1:21", "cat"}), 2);
    EXPECT_NE(ReadFile(err).find("--proxy takes"), std::string::npos) << ReadFile(err);
    EXPECT_NE(ReadFile(err).find("ftp://user:***@127.0.0.1:21"), std::string::npos) << ReadFile(err);
    EXPECT_EQ(FilesWithThePassword(), std::vector<std::string>{});
    EXPECT_TRUE(service.Targets().empty());
}

}  // namespace
