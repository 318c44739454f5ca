// korvel-collect run as a script would run it, against a local search and picture service.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <condition_variable>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>

#include "tests/support/pass_helpers.h"
#include "tests/support/result_page.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_server.h"

extern char** environ;

namespace {

using korvel::test::FixtureEntry;
using korvel::test::ReadFile;
using korvel::test::ScratchDirectory;
using korvel::test::TestPicture;

// A picture of about 100 KB.
std::string BigPicture(int n) {
    return TestPicture(n, ".jpg", 320, 240, 60);
}

// Result pages by their "pn" value (others answer 500), pictures "/img/<n>", "/missing" (404), and
// "/hold/<n>", which answers only once the test lets it.
class Service {
  public:
    Service() {
        auto& http = server.server();
        http.Get("/search/flip", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            const auto page = pages_.find(request.get_param_value("pn"));
            if (page == pages_.end()) {
                response.status = 500;
                return;
            }
            response.set_content(page->second, "text/html; charset=utf-8");
        });
        http.Get(R"(/img/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(TestPicture(std::stoi(request.matches[1])), "image/jpeg");
        });
        http.Get(R"(/big/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(BigPicture(std::stoi(request.matches[1])), "image/jpeg");
        });
        http.Get(R"(/near/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(korvel::test::NearCopy(std::stoi(request.matches[1]), 600, 400, 0.5),
                                 "image/jpeg");
        });
        http.Get("/missing",
                 [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        http.Get(R"(/hold/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::unique_lock lock(mutex_);
                ++held_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            }
            response.set_content(TestPicture(std::stoi(request.matches[1])), "image/jpeg");
        });
        server.Start();
    }
    ~Service() { Release(); }

    // Page n of the search: pn "0" for depth 1, "00", "10", ... for deeper ones.
    void SetPage(const std::string& pn, const std::vector<FixtureEntry>& entries) {
        std::lock_guard lock(mutex_);
        pages_[pn] = korvel::test::MakeResultPage(entries);
    }
    void SetRawPage(const std::string& pn, std::string page) {
        std::lock_guard lock(mutex_);
        pages_[pn] = std::move(page);
    }
    // Waits until `count` requests for "/hold/..." have arrived in all.
    bool WaitUntilHeld(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ >= count; });
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

    korvel::test::TestServer server;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::string> pages_;
    int held_ = 0;
    bool released_ = false;
};

FixtureEntry Entry(const std::string& address) {
    return {address, "640", "480"};
}

class CollectTool : public testing::Test {
  protected:
    // Starts korvel-collect with args, its output going to files in the scratch folder.
    pid_t Start(const std::vector<std::string>& args) {
        std::vector<std::string> words = {KORVEL_COLLECT};
        words.insert(words.end(), args.begin(), args.end());
        return StartCommand(words);
    }

    // Starts a program, looked up on the PATH, the same way.
    pid_t StartCommand(std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        setenv("KORVEL_SEARCH_HOST", service.server.host().c_str(), 1);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        unsetenv("KORVEL_SEARCH_HOST");
        EXPECT_EQ(spawned, 0);
        return pid;
    }

    static int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Runs it with zero waits, writing into the scratch folder; returns the exit status.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--page-wait", "0", "--picture-wait", "0", "-C", work.path().string()});
        return Wait(Start(args));
    }

    std::string Out() const { return ReadFile(out); }
    std::string Err() const { return ReadFile(err); }

    Service service;
    ScratchDirectory work;
    ScratchDirectory logs;
    std::filesystem::path out = logs.path() / "out.txt";
    std::filesystem::path err = logs.path() / "err.txt";
};

TEST_F(CollectTool, PrintsTheSearchLogAsTheWindowWritesIt) {
    service.SetPage("00", {Entry("http://p/1.jpg"), Entry("http://p/2.jpg")});
    service.SetPage("10", {Entry("http://p/3.jpg")});
    service.SetPage("20", {});

    EXPECT_EQ(Run({"-d", "3", "cat"}), 0);

    EXPECT_EQ(Out(),
              "==== 采集 \" cat\" 开始工作！ ====\n"
              "采集第 \" 1\" 页，合集记录数 2！\n"
              "采集第 \" 2\" 页，合集记录数 1！\n"
              "采集第 \" 3\" 页，合集记录数 0！\n"
              "==== Success！采集任务结束！ ====\n");
    const std::string prefix = "/search/flip?tn=baiduimage&ie=utf-8&word=cat&pn=";
    EXPECT_EQ(service.server.Targets(),
              (std::vector<std::string>{prefix + "00", prefix + "10", prefix + "20"}));
    EXPECT_TRUE(work.Files().empty());
}

TEST_F(CollectTool, UniqueDropsOverlappingRowsAndCsvWritesTheList) {
    // The second page repeats the first one's pictures, one of them JSON-escaped.
    const std::string relay = "http://r/u?size=f9999,10000&sec=1";
    service.SetPage("00", {Entry("http://p/1.jpg"), Entry(relay)});
    service.SetPage("10", {Entry(relay), Entry("http:\\/\\/p\\/1.jpg"), Entry("http://p/3.jpg")});

    EXPECT_EQ(Run({"--depth", "3", "--unique", "--csv", "猫 a/b"}), 3);  // page 3 fails

    EXPECT_NE(Out().find("删除重复 2 条，剩余 3 条！\n"), std::string::npos) << Out();
    EXPECT_EQ(ReadFile(work.path() / "猫 a_b.csv"),
              "\xEF\xBB\xBF"
              "ID,图片,宽度,高度,下载\r\n"
              "1-1,http://p/1.jpg,640,480,-\r\n"
              "1-2,\"" +
                  relay +
                  "\",640,480,-\r\n"
                  "2-3,http://p/3.jpg,640,480,-\r\n");
}

TEST_F(CollectTool, DownloadsEveryRowAndReportsFailures) {
    service.SetPage("0", {Entry(service.server.Url("/img/7")), Entry(service.server.Url("/missing")),
                          Entry(service.server.Url("/img/9"))});

    EXPECT_EQ(Run({"--download", "cat"}), 1);

    EXPECT_EQ(work.Files(), (std::vector<std::string>{"data/cat/1.jpg", "data/cat/3.jpg", "data/korvel.db"}));
    EXPECT_EQ(ReadFile(work.path() / "data/cat/3.jpg"), TestPicture(9));
    EXPECT_NE(Out().find("下载完成：成功 2，失败 1！\n"), std::string::npos) << Out();

    // A row skipped because the folder holds its picture is no failure.
    service.SetPage("0", {Entry(service.server.Url("/img/7")), Entry(service.server.Url("/img/8"))});
    EXPECT_EQ(Run({"--download", "cat"}), 0);
    EXPECT_NE(Out().find("跳过已有图片 1 张（地址相同 1，内容相同 0，相似 0）！\n所有数据全部下载成功！\n"),
              std::string::npos)
        << Out();
    EXPECT_EQ(ReadFile(work.path() / "data/cat/2.jpg"), TestPicture(8));
}

TEST_F(CollectTool, SkipSimilarSkipsANearCopy) {
    service.SetPage("0", {Entry(service.server.Url("/big/5")), Entry(service.server.Url("/near/5"))});
    // The near copy is of the 600 x 400 picture.
    service.server.server().Get("/big/5", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(TestPicture(5, ".jpg", 600, 400), "image/jpeg");
    });

    EXPECT_EQ(Run({"--download", "--skip-similar", "cat"}), 0);
    EXPECT_NE(Out().find("跳过已有图片 1 张（地址相同 0，内容相同 0，相似 1）！\n所有数据全部下载成功！\n"),
              std::string::npos)
        << Out();
    EXPECT_EQ(work.Files(), (std::vector<std::string>{"data/cat/1.jpg", "data/korvel.db"}));

    // Without the option the near copy is kept.
    EXPECT_EQ(Run({"--download", "dog"}), 0);
    EXPECT_TRUE(std::filesystem::exists(work.path() / "data/dog/2.jpg"));
}

TEST_F(CollectTool, AKilledRunCostsNothingToTheNextOne) {
    std::vector<FixtureEntry> entries;
    for (int n = 1; n <= 8; ++n) {
        entries.push_back(Entry(service.server.Url((n == 5 ? "/hold/" : "/img/") + std::to_string(n))));
    }
    service.SetPage("0", entries);
    const pid_t tool = Start({"--picture-wait", "0", "-C", work.path().string(), "--download", "cat"});
    ASSERT_TRUE(service.WaitUntilHeld(1));

    kill(tool, SIGKILL);
    EXPECT_EQ(Wait(tool), -1);
    service.Release();

    EXPECT_EQ(Run({"--download", "cat"}), 0);

    EXPECT_NE(Out().find("跳过已有图片 4 张（地址相同 4，内容相同 0，相似 0）！\n所有数据全部下载成功！\n"),
              std::string::npos)
        << Out();
    // Every picture once, under its row's number, and nothing left of the killed transfer.
    std::vector<std::string> expected;
    for (int n = 1; n <= 8; ++n) {
        expected.push_back("data/cat/" + std::to_string(n) + ".jpg");
        EXPECT_EQ(ReadFile(work.path() / "data/cat" / (std::to_string(n) + ".jpg")), TestPicture(n)) << n;
    }
    expected.push_back("data/korvel.db");
    EXPECT_EQ(work.Files(), expected);
}

TEST_F(CollectTool, TwoProcessesShareOneRecord) {
    std::vector<FixtureEntry> entries;
    for (int n = 1; n <= 30; ++n) {
        entries.push_back(Entry(service.server.Url("/img/" + std::to_string(n))));
    }
    service.SetPage("0", entries);
    const auto common = std::vector<std::string>{
        "--page-wait", "0", "--picture-wait", "0", "-C", work.path().string(), "--download"};
    auto withKeyword = [&](const std::string& keyword) {
        auto args = common;
        args.push_back(keyword);
        return args;
    };
    const pid_t cat = Start(withKeyword("cat"));
    const pid_t dog = Start(withKeyword("dog"));

    EXPECT_EQ(Wait(cat), 0);
    EXPECT_EQ(Wait(dog), 0);

    const std::filesystem::path record = work.path() / "data/korvel.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(record.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const auto single = [db](const char* sql) {
        std::string value;
        sqlite3_exec(
            db, sql,
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0];
                return 0;
            },
            &value, nullptr);
        return value;
    };
    EXPECT_EQ(single("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(single("SELECT count(*) FROM pictures WHERE folder = 'cat'"), "30");
    EXPECT_EQ(single("SELECT count(*) FROM pictures WHERE folder = 'dog'"), "30");
    sqlite3_close(db);
    EXPECT_TRUE(std::filesystem::exists(work.path() / "data/dog/30.jpg"));
}

TEST_F(CollectTool, AFailedOrRefusedPageEndsWithStatusThreeAndNoSuccessLine) {
    // No page is served at all: the first fetch answers 500.
    EXPECT_EQ(Run({"--download", "cat"}), 3);
    EXPECT_EQ(Out(),
              "==== 采集 \" cat\" 开始工作！ ====\n"
              "采集第 \" 1\" 页失败：HTTP 500！\n");

    // The service asks for a verification, and its home page brings no cure.
    service.SetRawPage("0", "<html><head><title>百度安全验证</title></head><body></body></html>");
    EXPECT_EQ(Run({"--download", "cat"}), 3);
    EXPECT_EQ(Out(),
              "==== 采集 \" cat\" 开始工作！ ====\n"
              "采集第 \" 1\" 页：服务要求安全验证，采集中止！\n");
    EXPECT_TRUE(work.Files().empty());
}

TEST_F(CollectTool, BadUsageSaysSoBeforeAnyRequest) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus", "cat"},
        {"-d", "4", "cat"},
        {"--depth"},
        {},
        {"-C", (work.path() / "none").string(), "cat"},
        {"--page-wait", "soon", "cat"},
        {""},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(Wait(Start(args)), 2);
        EXPECT_NE(Err().find("usage: korvel-collect"), std::string::npos) << Err();
    }
    EXPECT_TRUE(service.server.Targets().empty());

    EXPECT_EQ(Wait(Start({"--help"})), 0);
    EXPECT_EQ(Out().rfind("usage: korvel-collect", 0), 0u);
    EXPECT_EQ(Wait(Start({"--version"})), 0);
    EXPECT_EQ(Out(), "korvel-collect 1.0.1.0\n");
}

TEST_F(CollectTool, AnInterruptStopsTheDownloadAtOnceAndLeavesNoPartialFile) {
    int held = 0;
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ScratchDirectory folder;
        service.SetPage("0", {Entry(service.server.Url("/img/1")), Entry(service.server.Url("/hold/2")),
                              Entry(service.server.Url("/img/3"))});
        const pid_t tool = Start({"--picture-wait", "0", "-C", folder.path().string(), "--download", "cat"});
        ASSERT_TRUE(service.WaitUntilHeld(++held));

        kill(tool, signal);

        EXPECT_EQ(Wait(tool), 130);
        EXPECT_EQ(folder.Files(), (std::vector<std::string>{"data/cat/1.jpg", "data/korvel.db"}));
        EXPECT_NE(Out().find("下载中止：成功 1，失败 0！\n"), std::string::npos) << Out();
    }
}

TEST_F(CollectTool, AFullDiskFailsTheRowsThatDoNotFitAndLeavesNoPartialFile) {
    // A 350 KB file system of its own, in a private mount namespace, so the host's mounts stay untouched.
    if (std::system("unshare -m --propagation private true 2>/dev/null") != 0) {
        GTEST_SKIP() << "this machine does not let a test make a mount namespace (unshare -m)";
    }
    std::vector<FixtureEntry> entries;
    for (int n = 1; n <= 6; ++n) {
        entries.push_back(Entry(service.server.Url("/big/" + std::to_string(n))));
    }
    service.SetPage("0", entries);
    const std::filesystem::path small = work.path() / "small";
    std::filesystem::create_directory(small);
    const std::filesystem::path listing = logs.path() / "files.txt";
    const std::string script = "mount -t tmpfs -o size=350k tmpfs '" + small.string() +
                               "' || exit 99; \"$0\" \"$@\"; " + "status=$?; cd '" + small.string() +
                               "' && find data/cat -type f -printf '%P %s\\n' | sort >'" + listing.string() +
                               "'; exit $status";

    const int status =
        Wait(StartCommand({"unshare", "-m", "--propagation", "private", "sh", "-c", script, KORVEL_COLLECT,
                           "--picture-wait", "0", "-C", small.string(), "--download", "cat"}));
    ASSERT_NE(status, 99) << "the small file system could not be mounted";

    EXPECT_EQ(status, 1);
    // Whole pictures only: those that fit beside the record, about 100 KB each, and nothing else: no
    // partial or temporary file.
    std::string whole;
    int fitted = 0;
    for (int n = 1; n <= 3; ++n) {
        const std::string line = std::to_string(n) + ".jpg " + std::to_string(BigPicture(n).size()) + "\n";
        if (ReadFile(listing).find(line) != std::string::npos) {
            whole += line;
            ++fitted;
        }
    }
    EXPECT_GE(fitted, 2) << ReadFile(listing) << Out();
    EXPECT_EQ(ReadFile(listing), whole);
    EXPECT_NE(Out().find("下载完成：成功 " + std::to_string(fitted) + "，失败 " + std::to_string(6 - fitted) +
                         "！\n"),
              std::string::npos)
        << Out();
}

}  // namespace
