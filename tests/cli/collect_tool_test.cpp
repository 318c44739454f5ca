// korvel-collect run as a script would run it, against a local search and picture service.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "cli/terminal_text.h"
#include "tests/support/bing_stand_in.h"
#include "tests/support/pass_helpers.h"
#include "tests/support/record_query.h"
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

// Result pages by their "pn" value (others answer 500), JSON answers by theirs (others hold no record),
// pictures "/img/<n>", "/missing" (404), "/hold/<n>", which answers only once the test lets it, and
// "/tagged/<n>", answered with the X-Robots-Tag lines the test set for it; "/to-tagged/<n>" moves to it,
// and "/moved-tagged/<n>" moves to "/img/<n>" with an X-Robots-Tag: noai of its own.
class Service {
  public:
    Service() {
        auto& http = server.server();
        http.Get("/search/flip", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            auto page = pages_.find(request.get_param_value("word") + "|" + request.get_param_value("pn"));
            if (page == pages_.end()) {
                page = pages_.find(request.get_param_value("pn"));
            }
            if (page == pages_.end()) {
                response.status = 500;
                return;
            }
            response.set_content(page->second, "text/html; charset=utf-8");
        });
        http.Get("/search/acjson", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            const auto answer = jsonAnswers_.find(request.get_param_value("pn"));
            response.set_content(answer != jsonAnswers_.end() ? answer->second : R"({"data":[{}]})",
                                 "text/html; charset=utf-8");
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
        // A picture of the size and type its address names, "/sized/<seed>/<w>x<h>.<ext>".
        http.Get(R"(/sized/(\d+)/(\d+)x(\d+)(\.\w+))", [](const httplib::Request& request,
                                                          httplib::Response& response) {
            response.set_content(TestPicture(std::stoi(request.matches[1]), request.matches[4],
                                             std::stoi(request.matches[2]), std::stoi(request.matches[3])),
                                 "image/jpeg");
        });
        http.Get("/missing",
                 [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        http.Get(R"(/tagged/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            const int n = std::stoi(request.matches[1]);
            std::lock_guard lock(mutex_);
            for (const std::string& line : robotsTags_[n]) {
                response.set_header("X-Robots-Tag", line);
            }
            response.set_content(TestPicture(n), "image/jpeg");
        });
        http.Get(R"(/to-tagged/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_redirect("/tagged/" + std::string(request.matches[1]));
        });
        http.Get(R"(/moved-tagged/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("X-Robots-Tag", "noai");
            response.set_redirect("/img/" + std::string(request.matches[1]));
        });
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
    // The same for one keyword alone.
    void SetPageFor(const std::string& word, const std::string& pn,
                    const std::vector<FixtureEntry>& entries) {
        SetPage(word + "|" + pn, entries);
    }
    // The JSON answer at the offset pn: "0", "30", "60", ...
    void SetJsonAnswer(const std::string& pn, const std::vector<FixtureEntry>& entries) {
        std::lock_guard lock(mutex_);
        jsonAnswers_[pn] = korvel::test::MakeJsonAnswer(entries);
    }
    void SetRawJsonAnswer(const std::string& pn, std::string answer) {
        std::lock_guard lock(mutex_);
        jsonAnswers_[pn] = std::move(answer);
    }
    // The X-Robots-Tag lines "/tagged/<n>" answers with.
    void SetRobotsTags(int n, std::vector<std::string> lines) {
        std::lock_guard lock(mutex_);
        robotsTags_[n] = std::move(lines);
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
    std::map<std::string, std::string> jsonAnswers_;
    std::map<int, std::vector<std::string>> robotsTags_;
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

    // Starts a program, looked up on the PATH, the same way. Standard output goes to outFd instead when
    // one is given, standard error to the file errPath names.
    pid_t StartCommand(std::vector<std::string> words, int outFd = -1, const std::string& errPath = {}) {
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        setenv("KORVEL_SEARCH_HOST", service.server.host().c_str(), 1);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        if (outFd >= 0) {
            posix_spawn_file_actions_adddup2(&files, outFd, STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        }
        if (!errPath.empty()) {
            posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errPath.c_str(), O_RDWR | O_NOCTTY, 0);
        } else {
            posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        }
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        unsetenv("KORVEL_SEARCH_HOST");
        EXPECT_EQ(spawned, 0);
        return pid;
    }

    // Whether the process ends within the time given; it is not reaped.
    static bool EndsWithin(pid_t pid, std::chrono::milliseconds patience) {
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        pollfd ended{fd, POLLIN, 0};
        const bool done = fd >= 0 && ::poll(&ended, 1, static_cast<int>(patience.count())) == 1;
        ::close(fd);
        return done;
    }

    // Waits for the process, at most two minutes (then it is killed and the test fails). Returns its exit
    // status, or minus the signal that ended it.
    static int Wait(pid_t pid) {
        if (!EndsWithin(pid, std::chrono::minutes(2))) {
            ADD_FAILURE() << "korvel-collect did not end";
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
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

    EXPECT_EQ(Run({"-d", "3", "--source", "flip", "cat"}), 0);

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

TEST_F(CollectTool, TheSourceOptionSaysWhereEntriesComeFrom) {
    service.SetPage("00", {Entry("http://p/1.jpg")});
    service.SetPage("10", {});
    service.SetPage("20", {Entry("http://p/3.jpg")});
    service.SetJsonAnswer("0", {Entry("http://j/1.jpg"), Entry("http://j/2.jpg")});
    service.SetJsonAnswer("30", {Entry("http://j/3.jpg")});
    const auto log = [](int first, int second, int third) {
        std::string lines = "==== 采集 \" cat\" 开始工作！ ====\n";
        for (const int page : {1, 2, 3}) {
            const int count = page == 1 ? first : page == 2 ? second : third;
            lines +=
                "采集第 \" " + std::to_string(page) + "\" 页，合集记录数 " + std::to_string(count) + "！\n";
        }
        return lines + "==== Success！采集任务结束！ ====\n";
    };
    struct Case {
        std::vector<std::string> source;
        std::string log;
    };
    const Case cases[] = {
        {{}, log(1, 1, 1)},  // auto: page 2 has no entries, its JSON answer has one
        {{"--source", "auto"}, log(1, 1, 1)},
        {{"--source", "flip"}, log(1, 0, 1)},
        {{"--source", "json"}, log(2, 1, 0)},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.source;
        args.insert(args.end(), {"-d", "3", "--csv", "cat"});
        EXPECT_EQ(Run(args), 0);
        EXPECT_EQ(Out(), c.log);
    }
    // The last run's list: the JSON answer's records with their source pages and titles.
    const std::string csv = ReadFile(work.path() / "cat.csv");
    EXPECT_NE(
        csv.find("1-2,http://j/2.jpg,640,480,-,http://www.example.com/pages/2.html,猫的 '日常' 图片 2,\r\n"),
        std::string::npos)
        << csv;

    EXPECT_EQ(Run({"--source", "html", "cat"}), 2);
    EXPECT_NE(Err().find("the source must be flip, json or auto, not 'html'"), std::string::npos) << Err();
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
              "ID,图片,宽度,高度,下载,来源页,标题,原因\r\n"
              "1-1,http://p/1.jpg,640,480,-,http://www.aspx.com/question/7,美少女 图片 0,\r\n"
              "1-2,\"" +
                  relay +
                  "\",640,480,-,http://www.aspx.com/question/d,美少女 图片 1,\r\n"
                  "2-3,http://p/3.jpg,640,480,-,http://www.aspx.com/question/g,美少女 图片 2,\r\n");
}

TEST_F(CollectTool, DownloadsEveryRowAndReportsFailures) {
    service.SetPage("0", {Entry(service.server.Url("/img/7")), Entry(service.server.Url("/missing")),
                          Entry(service.server.Url("/img/9"))});

    EXPECT_EQ(Run({"--download", "cat"}), 1);

    EXPECT_EQ(work.Files(), (std::vector<std::string>{"data/cat/1.jpg", "data/cat/3.jpg", "data/korvel.db"}));
    EXPECT_EQ(ReadFile(work.path() / "data/cat/3.jpg"), TestPicture(9));
    // Each failure is told as it happens, and the reasons are counted before the summary.
    EXPECT_NE(Out().find("失败 1-2 " + service.server.Url("/missing") + "：HTTP 404\n"), std::string::npos)
        << Out();
    EXPECT_NE(Out().find("失败原因：HTTP 404 ×1！\n下载完成：成功 2，失败 1！\n"), std::string::npos)
        << Out();

    // A row skipped because the folder holds its picture is no failure.
    service.SetPage("0", {Entry(service.server.Url("/img/7")), Entry(service.server.Url("/img/8"))});
    EXPECT_EQ(Run({"--download", "cat"}), 0);
    EXPECT_NE(Out().find("跳过已有图片 1 张（地址相同 1，内容相同 0，相似 0）！\n所有数据全部下载成功！\n"),
              std::string::npos)
        << Out();
    EXPECT_EQ(ReadFile(work.path() / "data/cat/2.jpg"), TestPicture(8));
}

// With a download the list is written once the download has ended, with each row's status and reason.
TEST_F(CollectTool, CsvWithADownloadHoldsEachPicturesStatus) {
    service.SetPage("0", {Entry(service.server.Url("/img/7")), Entry(service.server.Url("/missing"))});

    EXPECT_EQ(Run({"--download", "--csv", "cat"}), 1);

    const std::string csv = ReadFile(work.path() / "cat.csv");
    EXPECT_NE(csv.find("1-1," + service.server.Url("/img/7") + ",640,480,OK,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("1-2," + service.server.Url("/missing") + ",640,480,失败,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",HTTP 404\r\n"), std::string::npos) << csv;
}

// Keywords from a list come after those on the command line, each searched once; a line that cannot be a
// keyword stops the run before anything is asked, naming the list and the line.
TEST_F(CollectTool, KeywordsComeFromAListFileToo) {
    service.SetPage("0", {});
    const std::filesystem::path list = logs.path() / "keywords.txt";
    std::ofstream(list) << "# animals\n狗\n\n  cat  \nbird\ndog\n";

    EXPECT_EQ(Run({"--source", "flip", "--keywords", list.string(), "cat", "dog"}), 0);

    std::vector<std::string> asked;
    for (const std::string& target : service.server.Targets()) {
        const std::size_t word = target.find("word=");
        asked.push_back(target.substr(word + 5, target.find('&', word) - word - 5));
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"cat", "dog", "%E7%8B%97", "bird"}));

    std::ofstream(list) << "cat\n\xFF\xFE\n";
    EXPECT_EQ(Run({"--keywords", list.string()}), 2);
    EXPECT_NE(Err().find("the keyword list '" + list.string() + "', line 2: not UTF-8 text"),
              std::string::npos)
        << Err();
    EXPECT_EQ(Run({"--keywords", (logs.path() / "none.txt").string()}), 2);
    EXPECT_EQ(service.server.Targets().size(), 4u);
}

TEST_F(CollectTool, SkipSimilarSkipsANearCopy) {
    service.SetPage("0", {Entry(service.server.Url("/big/5")), Entry(service.server.Url("/near/5"))});
    // The near copy is of the 600 x 400 picture.
    service.server.server().Get("/big/5", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(TestPicture(5, ".jpg", 600, 400), "image/jpeg");
    });

    // One at a time, so that the original is the one kept.
    EXPECT_EQ(Run({"--download", "--skip-similar", "--jobs", "1", "cat"}), 0);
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
    // Killed with row 5 in flight and the seven others in the folder, some maybe not yet in the record.
    ASSERT_TRUE(service.WaitUntilHeld(1));
    const auto pictures = [&] {
        const std::vector<std::string> files = work.Files();
        return std::count_if(files.begin(), files.end(), [](const std::string& file) {
            return file.starts_with("data/cat/") && file.ends_with(".jpg");
        });
    };
    ASSERT_TRUE(korvel::test::Eventually([&] { return pictures() == 7; })) << Out();

    kill(tool, SIGKILL);
    EXPECT_EQ(Wait(tool), -SIGKILL);
    service.Release();

    EXPECT_EQ(Run({"--download", "cat"}), 0);

    // The seven are skipped, by address or, where the record had not taken it yet, by content.
    EXPECT_NE(Out().find("跳过已有图片 7 张（地址相同 "), std::string::npos) << Out();
    EXPECT_NE(Out().find("相似 0）！\n所有数据全部下载成功！\n"), std::string::npos) << Out();
    // Every picture once, under its row's number, and nothing left of the killed transfer.
    std::vector<std::string> expected;
    for (int n = 1; n <= 8; ++n) {
        expected.push_back("data/cat/" + std::to_string(n) + ".jpg");
        EXPECT_EQ(ReadFile(work.path() / "data/cat" / (std::to_string(n) + ".jpg")), TestPicture(n)) << n;
    }
    expected.push_back("data/korvel.db");
    EXPECT_EQ(work.Files(), expected);
    // The record lists exactly the files in the folder.
    EXPECT_EQ(
        korvel::test::QueryRecord(work.path() / "data/korvel.db",
                                  "SELECT file FROM pictures ORDER BY CAST(file AS INTEGER)"),
        (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg", "8.jpg"}));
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
        {"--jobs", "0", "cat"},
        {"--jobs", "33", "cat"},
        {"-j", "many", "cat"},
        {""},
        {"--limit", "0", "cat"},
        {"--limit", "100001", "cat"},
        {"-d", "3", "--limit", "5", "cat"},
        {"--min-size", "800", "cat"},
        {"--min-size", "x", "cat"},
        {"--min-size", "0x600", "cat"},
        {"--type", "jpg,svg", "cat"},
        {"--type", "", "cat"},
        {"--manifest", "cat"},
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

// SIGINT ends it with status 130, SIGTERM by SIGTERM itself, each once the transfer is cleaned up.
TEST_F(CollectTool, AnInterruptStopsTheDownloadAtOnceAndLeavesNoPartialFile) {
    int held = 0;
    for (const auto& [signal, ending] : {std::pair(SIGINT, 130), std::pair(SIGTERM, -SIGTERM)}) {
        SCOPED_TRACE(signal);
        ScratchDirectory folder;
        // Three pictures in flight at once, none of them whole yet.
        service.SetPage("0", {Entry(service.server.Url("/hold/1")), Entry(service.server.Url("/hold/2")),
                              Entry(service.server.Url("/hold/3"))});
        const pid_t tool = Start({"--picture-wait", "0", "-C", folder.path().string(), "--download", "cat"});
        ASSERT_TRUE(service.WaitUntilHeld(held += 3));

        kill(tool, signal);

        EXPECT_EQ(Wait(tool), ending);
        EXPECT_EQ(folder.Files(), (std::vector<std::string>{"data/korvel.db"}));
        EXPECT_NE(Out().find("下载中止：成功 0，失败 0！\n"), std::string::npos) << Out();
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
    // Several are written at once, so which of them fit is not fixed.
    for (int n = 1; n <= 6; ++n) {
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

// A second Ctrl+C ends the tool at once, even while the first one's stop cannot get through: here it is
// stuck writing its log into a full pipe that nobody reads.
TEST_F(CollectTool, ASecondInterruptEndsItAtOnce) {
    service.SetPage("0", {Entry("http://p/1.jpg")});
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const int capacity = ::fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    std::vector<std::string> words = {KORVEL_COLLECT, "--page-wait", "0", "-C", work.path().string()};
    for (int n = 0; n < 400; ++n) {
        words.push_back("k" + std::to_string(n));
    }
    const pid_t tool = StartCommand(words, pipeFds[1]);
    ::close(pipeFds[1]);
    // Full: the next log line does not fit.
    ASSERT_TRUE(korvel::test::Eventually([&] {
        int queued = 0;
        return ::ioctl(pipeFds[0], FIONREAD, &queued) == 0 && queued > capacity - 100;
    }));

    // Signals sent close together may arrive as one, so Ctrl+C is pressed until the tool ends.
    for (int press = 0; press < 100 && !EndsWithin(tool, std::chrono::milliseconds(100)); ++press) {
        ::kill(tool, SIGINT);
    }

    EXPECT_EQ(Wait(tool), -SIGINT);
    ::close(pipeFds[0]);
}

// Korvel's own failures, such as a list it cannot write, end with status 4; 1 stays "pictures failed".
TEST_F(CollectTool, AListThatCannotBeWrittenEndsWithStatusFour) {
    service.SetPage("0", {Entry("http://p/1.jpg")});
    std::filesystem::create_directory(work.path() / "cat.csv");

    EXPECT_EQ(Run({"--csv", "cat"}), 4);

    EXPECT_NE(Err().find("korvel-collect: "), std::string::npos) << Err();
    EXPECT_NE(Out().find("==== Success！采集任务结束！ ====\n"), std::string::npos) << Out();
}

// Whether this machine can give a pseudo-terminal (a bare chroot without /dev/pts cannot).
bool PseudoTerminalsAvailable() {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    const bool available = terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0 &&
                           ::ptsname(terminal) != nullptr && std::filesystem::exists(::ptsname(terminal));
    if (terminal >= 0) {
        ::close(terminal);
    }
    return available;
}

// Standard error on a terminal: a bar drawn in place and cut to the terminal's width, unless TERM says
// the terminal is dumb; then plain lines.
TEST_F(CollectTool, TheBarIsDrawnOnlyOnATerminalThatCanRedrawALine) {
    if (!PseudoTerminalsAvailable()) {
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    }
    service.SetPage("00", {Entry("http://p/1.jpg")});
    service.SetPage("10", {Entry("http://p/2.jpg")});
    service.SetPage("20", {Entry("http://p/3.jpg")});
    const auto drawOn = [&](const char* term) {
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(terminal, 0);
        ::grantpt(terminal);
        ::unlockpt(terminal);
        const winsize size{.ws_row = 24, .ws_col = 40, .ws_xpixel = 0, .ws_ypixel = 0};
        ::ioctl(terminal, TIOCSWINSZ, &size);
        const std::string oldTerm = std::getenv("TERM") != nullptr ? std::getenv("TERM") : "";
        setenv("TERM", term, 1);
        const pid_t tool =
            StartCommand({KORVEL_COLLECT, "--page-wait", "0", "-C", work.path().string(), "-d", "3", "cat"},
                         -1, ::ptsname(terminal));
        setenv("TERM", oldTerm.c_str(), 1);
        // Read until the tool has gone and closed the terminal's other end.
        std::string drawn;
        char buffer[4096];
        for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) {
            drawn.append(buffer, static_cast<std::size_t>(got));
        }
        EXPECT_EQ(Wait(tool), 0);
        ::close(terminal);
        return drawn;
    };

    const std::string bar = drawOn("xterm");
    ASSERT_NE(bar.find("\r\033[K[#"), std::string::npos) << bar;
    for (std::size_t at = 0; (at = bar.find("\033[K", at)) != std::string::npos;) {
        at += 3;
        const std::string line = bar.substr(at, bar.find('\r', at) - at);
        EXPECT_EQ(korvel::CutToColumns(line, 39), line);  // fits in 39 columns
    }

    const std::string dumb = drawOn("dumb");
    EXPECT_EQ(dumb.find('\033'), std::string::npos) << dumb;
    EXPECT_NE(dumb.find("采集中：第 1/3 页，已找到 1 张\r\n"), std::string::npos) << dumb;
}

// What a terminal shows after these bytes, as lines: CR goes back to the line's start, ESC [ K clears the
// rest of the line, LF ends it; other bytes are written over what stands there. The last line is the one
// the cursor is on.
std::vector<std::string> Screen(const std::string& bytes) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string& line = lines.back();
        if (bytes.compare(at, 3, "\033[K") == 0) {
            line.resize(std::min(line.size(), column));
            at += 2;
        } else if (bytes[at] == '\r') {
            column = 0;
        } else if (bytes[at] == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            if (column < line.size()) {
                line[column] = bytes[at];
            } else {
                line.push_back(bytes[at]);
            }
            ++column;
        }
    }
    return lines;
}

// A download on a narrow terminal, log and bar on the same screen: the bar never wraps, steps aside for
// every log line and is gone once the summary stands.
TEST_F(CollectTool, OnATerminalTheBarNeverOutlivesThePass) {
    if (!PseudoTerminalsAvailable()) {
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    }
    std::vector<FixtureEntry> entries;
    for (int n = 1; n <= 12; ++n) {
        entries.push_back(Entry(service.server.Url("/img/" + std::to_string(n))));
    }
    entries.push_back(Entry(service.server.Url("/missing")));
    service.SetPage("0", entries);
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ::grantpt(terminal);
    ::unlockpt(terminal);
    constexpr int kColumns = 60;
    const winsize size{.ws_row = 24, .ws_col = kColumns, .ws_xpixel = 0, .ws_ypixel = 0};
    ::ioctl(terminal, TIOCSWINSZ, &size);
    const int screen = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(screen, 0);
    const std::string oldTerm = std::getenv("TERM") != nullptr ? std::getenv("TERM") : "";
    setenv("TERM", "xterm-256color", 1);
    const pid_t tool = StartCommand({KORVEL_COLLECT, "--page-wait", "0", "--picture-wait", "20", "-C",
                                     work.path().string(), "--download", "猫"},
                                    screen, ::ptsname(terminal));
    setenv("TERM", oldTerm.c_str(), 1);
    ::close(screen);
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(terminal);
    EXPECT_EQ(Wait(tool), 1);  // one picture is missing

    ASSERT_NE(bytes.find("\r\033[K[#"), std::string::npos) << "no bar was drawn";
    const std::vector<std::string> lines = Screen(bytes);
    ASSERT_GE(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_EQ(korvel::CutToColumns(line, kColumns - 1), line);  // narrower than the screen
        EXPECT_FALSE(line.starts_with("[")) << "a bar is left on the screen: " << line;
    }
    EXPECT_TRUE(lines[lines.size() - 2].starts_with("下载完成：")) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "");
}

}  // namespace

// The search pages of a service whose results overlap as the real one's do: page k ("k0") lists the
// pictures /img/(2k + 1) to /img/(2k + 4), up to /img/last, so each page adds two addresses.
void SetOverlappingPages(Service& service, int pages, int last) {
    for (int k = 0; k < pages; ++k) {
        std::vector<FixtureEntry> entries;
        for (int n = 2 * k + 1; n <= std::min(2 * k + 4, last); ++n) {
            entries.push_back(Entry(service.server.Url("/img/" + std::to_string(n))));
        }
        service.SetPage(std::to_string(k) + "0", entries);
    }
}

// The pages and the pictures asked for, in order.
std::vector<std::string> PagesAsked(const Service& service) {
    std::vector<std::string> pages;
    for (const std::string& target : service.server.Targets()) {
        if (target.starts_with("/search/flip")) {
            pages.push_back(target.substr(target.find("&pn=") + 4));
        }
    }
    return pages;
}

int PicturesAsked(const Service& service) {
    const std::vector<std::string> targets = service.server.Targets();
    return static_cast<int>(std::count_if(targets.begin(), targets.end(), [](const std::string& target) {
        return !target.starts_with("/search/");
    }));
}

int PicturesIn(const ScratchDirectory& work, const std::string& folder) {
    const std::vector<std::string> files = work.Files();
    return static_cast<int>(std::count_if(files.begin(), files.end(), [&](const std::string& file) {
        return file.starts_with("data/" + folder + "/") && file.ends_with(".jpg");
    }));
}

// With a number of pictures wanted, pages are asked only while the pictures may fall short: the download
// starts as the first page arrives, a failed row lets the next one start, the search ends when the number
// is reached or a page brings no new address, and a second run fetches nothing it holds.
TEST_F(CollectTool, ALimitAsksOnlyThePagesItNeeds) {
    SetOverlappingPages(service, 10, 20);

    EXPECT_EQ(Run({"--limit", "5", "--download", "--csv", "cat"}), 0) << Out();
    EXPECT_EQ(PagesAsked(service), (std::vector<std::string>{"00", "10"}));
    EXPECT_EQ(PicturesAsked(service), 5);
    EXPECT_EQ(PicturesIn(work, "cat"), 5);
    // Each address once: page 2 adds /img/5 and /img/6 only; the sixth row is never started.
    const std::string csv = ReadFile(work.path() / "cat.csv");
    EXPECT_NE(csv.find("2-3," + service.server.Url("/img/5") + ",640,480,OK,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("2-4," + service.server.Url("/img/6") + ",640,480,-,"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("2-1,"), std::string::npos) << csv;

    // Run again for more: the five held count at once and cost no request.
    service.server.ClearRequests();
    EXPECT_EQ(Run({"--limit", "7", "--download", "cat"}), 0) << Out();
    EXPECT_EQ(PagesAsked(service), (std::vector<std::string>{"00", "10", "20"}));
    EXPECT_EQ(PicturesAsked(service), 2);
    EXPECT_EQ(PicturesIn(work, "cat"), 7);
}

TEST_F(CollectTool, ALimitReplacesAFailureAndEndsWhereTheResultsRunOut) {
    // A first page that fails lists nothing, and a download of nothing does nothing.
    EXPECT_EQ(Run({"--limit", "3", "--download", "fish"}), 3);
    EXPECT_EQ(Out().find("下载"), std::string::npos) << Out();
    EXPECT_FALSE(std::filesystem::exists(work.path() / "data"));
    service.server.ClearRequests();

    service.SetPage("00", {Entry(service.server.Url("/img/1")), Entry(service.server.Url("/missing")),
                           Entry(service.server.Url("/img/3")), Entry(service.server.Url("/img/4"))});
    service.SetPage("10", {Entry(service.server.Url("/img/3")), Entry(service.server.Url("/img/4"))});

    EXPECT_EQ(Run({"--limit", "3", "--download", "cat"}), 1) << Out();
    EXPECT_EQ(PagesAsked(service), (std::vector<std::string>{"00"}));
    EXPECT_EQ(PicturesIn(work, "cat"), 3);

    // Wanting more than the results hold: the page that repeats the first ends the search.
    service.server.ClearRequests();
    EXPECT_EQ(Run({"--limit", "100", "--download", "dog"}), 1) << Out();
    EXPECT_EQ(PagesAsked(service), (std::vector<std::string>{"00", "10"}));
    EXPECT_EQ(PicturesIn(work, "dog"), 3);
    EXPECT_NE(Out().find("==== Success！采集任务结束！ ====\n"), std::string::npos) << Out();

    // Without a download, the list is cut at the number wanted.
    service.server.ClearRequests();
    SetOverlappingPages(service, 10, 20);
    EXPECT_EQ(Run({"--limit", "5", "--csv", "bird"}), 0) << Out();
    EXPECT_EQ(PagesAsked(service), (std::vector<std::string>{"00", "10"}));
    const std::string csv = ReadFile(work.path() / "bird.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6) << csv;  // the heading and five rows
}

// A row too small by the service's figures is not fetched; after the check a picture too small or of
// another type is not saved; either reads 不合条件 with why, and is no failure.
TEST_F(CollectTool, FiltersRefuseBySizeAndType) {
    struct Case {
        std::string path;
        std::string width, height;
        std::string status;
        std::string reason;
    };
    const Case cases[] = {
        {"/sized/1/640x480.jpg", "640", "480", "不合条件", "640×480，小于 800×600"},
        {"/sized/2/320x240.jpg", "1000", "800", "不合条件", "实际 320×240，小于 800×600"},
        {"/sized/3/1000x800.png", "1000", "800", "不合条件", "类型 png"},
        {"/sized/4/900x700.jpg", "900", "700", "OK", ""},
        {"/sized/5/900x700.jpg", "", "", "OK", ""},  // no figures from the service: the picture decides
    };
    std::vector<FixtureEntry> entries;
    for (const Case& c : cases) {
        entries.push_back({service.server.Url(c.path), c.width, c.height});
    }
    service.SetPage("0", entries);

    EXPECT_EQ(Run({"--download", "--csv", "--min-size", "800x600", "--type", "jpeg,tif", "cat"}), 0) << Out();

    const std::string csv = ReadFile(work.path() / "cat.csv");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string line = "1-" + std::to_string(i + 1) + "," + service.server.Url(c.path) + "," +
                                 c.width + "," + c.height + "," + c.status + ",";
        const std::size_t at = csv.find(line);
        ASSERT_NE(at, std::string::npos) << csv;
        EXPECT_EQ(csv.substr(at, csv.find("\r\n", at) - at).ends_with("," + c.reason), true) << csv;
    }
    EXPECT_EQ(PicturesAsked(service), 4);  // not the first
    EXPECT_EQ(PicturesIn(work, "cat"), 2);
    EXPECT_NE(Out().find("不合条件 3 张（尺寸 2，类型 1）！\n所有数据全部下载成功！\n"), std::string::npos)
        << Out();
}

// In a data set's run a picture whose final answer carries an X-Robots-Tag that opts it out, for every
// agent or for Korvel, is not saved: it reads 不合条件 with the directive, is counted apart and does not
// count toward a limit. --allow-opt-out saves it all the same, and so does a plain download.
TEST_F(CollectTool, PicturesWhoseOwnersOptOutAreLeftOutOfADataSet) {
    struct Case {
        std::string path;
        std::vector<std::string> robotsTags;  // of "/tagged/<n>"
        std::string reason;                   // empty for a picture that is saved
    };
    const Case cases[] = {
        {"/tagged/1", {"noai"}, "X-Robots-Tag: noai"},
        {"/tagged/2", {"nofollow", "korvel: NoImageIndex"}, "X-Robots-Tag: noimageindex"},
        {"/tagged/3", {"otherbot: noai"}, ""},
        {"/tagged/4", {"noarchive, unavailable_after: 25 Jun 2030 15:00:00 PST", "nosnippet"}, ""},
        {"/to-tagged/5", {}, "X-Robots-Tag: noindex"},  // the answer it moves to says so
        {"/moved-tagged/6", {}, ""},                    // only the move says so
        {"/img/7", {}, ""},
        {"/img/8", {}, ""},
    };
    service.SetRobotsTags(5, {"noindex, nofollow"});
    std::vector<FixtureEntry> entries;
    for (int n = 1; n <= 8; ++n) {
        const Case& c = cases[n - 1];
        if (c.path.starts_with("/tagged/")) {
            service.SetRobotsTags(n, c.robotsTags);
        }
        entries.push_back(Entry(service.server.Url(c.path)));
    }
    service.SetPage("00", entries);
    service.SetPage("10", {Entry(service.server.Url("/img/9")), Entry(service.server.Url("/img/10"))});

    // Six wanted: the five saved from page 1 fall short, so page 2 is asked for one more.
    EXPECT_EQ(Run({"--limit", "6", "--download", "--csv", "cat"}), 0) << Out();
    EXPECT_EQ(PagesAsked(service), (std::vector<std::string>{"00", "10"}));
    EXPECT_EQ(work.Files(), (std::vector<std::string>{"cat.csv", "data/cat/3.jpg", "data/cat/4.jpg",
                                                      "data/cat/6.jpg", "data/cat/7.jpg", "data/cat/8.jpg",
                                                      "data/cat/9.jpg", "data/korvel.db"}));
    for (const int n : {3, 4, 6, 7, 8, 9}) {
        EXPECT_TRUE(ReadFile(work.path() / "data/cat" / (std::to_string(n) + ".jpg")) == TestPicture(n)) << n;
    }
    const std::string csv = ReadFile(work.path() / "cat.csv");
    for (int n = 1; n <= 8; ++n) {
        const Case& c = cases[n - 1];
        const std::string line = "1-" + std::to_string(n) + "," + service.server.Url(c.path) + ",640,480," +
                                 (c.reason.empty() ? "OK" : "不合条件") + ",";
        const std::size_t at = csv.find(line);
        ASSERT_NE(at, std::string::npos) << csv;
        EXPECT_TRUE(csv.substr(at, csv.find("\r\n", at) - at).ends_with("," + c.reason)) << csv;
    }
    EXPECT_NE(csv.find("2-2," + service.server.Url("/img/10") + ",640,480,-,"), std::string::npos) << csv;
    EXPECT_NE(Out().find("不合条件 3 张（尺寸 0，类型 0，拒绝收录 3）！\n所有数据全部下载成功！\n"),
              std::string::npos)
        << Out();

    // A manifest alone makes a data set too, and the batch's table counts them as not matching.
    service.SetPage("0", entries);
    EXPECT_EQ(Run({"--download", "--manifest", "bird", "fish"}), 0) << Out();
    EXPECT_EQ(PicturesIn(work, "bird"), 5);
    EXPECT_EQ(PicturesIn(work, "fish"), 5);
    EXPECT_NE(Out().find("fish｜不合条件 3 张（尺寸 0，类型 0，拒绝收录 3）！\n"), std::string::npos)
        << Out();
    EXPECT_TRUE(
        Out().ends_with("关键词  列出  保存  已有  相似  不合条件  失败\n"
                        "bird       8     5     0     0         3     0\n"
                        "fish       8     5     0     0         3     0\n"
                        "合计      16    10     0     0         6     0\n"))
        << Out();

    // Allowed, every picture is saved; a download that builds no data set saves them all as well.
    EXPECT_EQ(Run({"--download", "--manifest", "--allow-opt-out", "dog"}), 0) << Out();
    EXPECT_EQ(PicturesIn(work, "dog"), 8);
    EXPECT_EQ(Out().find("不合条件"), std::string::npos) << Out();
    EXPECT_EQ(Run({"--download", "eel"}), 0) << Out();
    EXPECT_EQ(PicturesIn(work, "eel"), 8);
    EXPECT_EQ(Out().find("不合条件"), std::string::npos) << Out();
}

// With --once, bytes another keyword's folder holds are not saved again, and do not count toward a limit.
TEST_F(CollectTool, OnceKeepsOneCopyAcrossTheCollection) {
    service.SetPage("0", {Entry(service.server.Url("/img/1")), Entry(service.server.Url("/img/2"))});
    EXPECT_EQ(Run({"--download", "cat"}), 0);

    // A search for a number of pictures asks for its pages as deeper searches do.
    service.SetPage("00", {Entry(service.server.Url("/img/2")), Entry(service.server.Url("/img/3")),
                           Entry(service.server.Url("/img/4"))});
    EXPECT_EQ(Run({"--download", "--once", "--csv", "--limit", "2", "dog"}), 0) << Out();
    const std::string csv = ReadFile(work.path() / "dog.csv");
    EXPECT_NE(csv.find("1-1," + service.server.Url("/img/2") + ",640,480,已有,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",已在 cat/2.jpg\r\n1-2,"), std::string::npos) << csv;
    EXPECT_EQ(PicturesIn(work, "dog"), 2);
    EXPECT_TRUE(ReadFile(work.path() / "data/dog/3.jpg") == TestPicture(4));
    EXPECT_NE(Out().find("跳过已有图片 1 张（地址相同 0，内容相同 1，相似 0）！\n"), std::string::npos)
        << Out();

    // Without it, each folder is whole on its own.
    service.SetPage("0", {Entry(service.server.Url("/img/2")), Entry(service.server.Url("/img/3")),
                          Entry(service.server.Url("/img/4"))});
    EXPECT_EQ(Run({"--download", "bird"}), 0);
    EXPECT_EQ(PicturesIn(work, "bird"), 3);
}

// The manifest lists every picture the folder holds, earlier runs' too, from the record, in number order.
TEST_F(CollectTool, TheManifestListsWhatTheFolderHolds) {
    std::vector<FixtureEntry> entries;
    for (int n = 1; n <= 10; ++n) {
        entries.push_back(Entry(service.server.Url("/img/" + std::to_string(n))));
    }
    service.SetPage("0", {entries.begin(), entries.begin() + 9});
    EXPECT_EQ(Run({"--download", "cat"}), 0);
    service.SetPage("0", {entries[9], {"http://127.0.0.1:1/gone.jpg", "640", "480"}});
    EXPECT_EQ(Run({"--download", "--manifest", "cat"}), 1);

    const std::string manifest = ReadFile(work.path() / "data/cat/metadata.jsonl");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < manifest.size();) {
        const std::size_t end = manifest.find('\n', at);
        lines.push_back(manifest.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 10u) << manifest;
    for (int n = 1; n <= 10; ++n) {
        const std::string& line = lines[static_cast<std::size_t>(n - 1)];
        EXPECT_TRUE(line.starts_with("{\"file_name\":\"" + std::to_string(n) +
                                     ".jpg\",\"keyword\":\"cat\",\"url\":\"" +
                                     service.server.Url("/img/" + std::to_string(n)) + "\",\"source\":"))
            << line;
    }
    const std::string picture = TestPicture(10);
    EXPECT_NE(lines[9].find(",\"width\":96,\"height\":64,\"type\":\"jpeg\",\"bytes\":" +
                            std::to_string(picture.size()) + ",\"sha256\":\""),
              std::string::npos)
        << lines[9];
    EXPECT_NE(lines[9].find(",\"copy\":false,\"row\":\"1-1\"}"), std::string::npos) << lines[9];
    EXPECT_NE(lines[9].find(",\"saved\":\"20"), std::string::npos) << lines[9];
    EXPECT_NE(lines[9].find("Z\",\"copy\""), std::string::npos) << lines[9];
}

// A JSON Lines file, each line parsed on its own as a JSON Lines reader does.
std::vector<nlohmann::json> ReadJsonLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

// Every line has the same keys, and each key one type wherever it is not null: what pyarrow's JSON reader,
// which the datasets library uses, asks of a file.
void ExpectOneTypeAKey(const std::vector<nlohmann::json>& lines) {
    ASSERT_FALSE(lines.empty());
    std::map<std::string, nlohmann::json::value_t> types;
    for (const nlohmann::json& line : lines) {
        ASSERT_EQ(line.size(), lines.front().size()) << line;
        for (const auto& [key, value] : line.items()) {
            ASSERT_TRUE(lines.front().contains(key)) << key;
            const nlohmann::json::value_t type =
                value.is_number_integer() ? nlohmann::json::value_t::number_integer : value.type();
            if (!value.is_null() && !types.emplace(key, type).second) {
                EXPECT_EQ(types[key], type) << key << " in " << line;
            }
        }
    }
}

// metadata.jsonl names each picture the folder holds once, a picture the user put there too, and nothing
// else; captions sit beside the pictures, and a .txt file of the user's stays as it was.
TEST_F(CollectTool, TheManifestAndCaptionsMakeAFolderAnImageDatasetLoaderReads) {
    service.SetPage("0", {Entry(service.server.Url("/img/1")), Entry(service.server.Url("/img/2")),
                          Entry(service.server.Url("/img/3"))});
    EXPECT_EQ(Run({"--download", "cat"}), 0);
    const std::filesystem::path folder = work.path() / "data/cat";
    std::ofstream(folder / "mine.jpg", std::ios::binary) << TestPicture(7);
    std::ofstream(folder / "notes.txt") << "the user's notes";
    std::ofstream(folder / "3.txt") << "the user's own caption";

    EXPECT_EQ(Run({"--download", "--manifest", "--captions", "cat"}), 0) << Err();

    const std::vector<nlohmann::json> lines = ReadJsonLines(folder / "metadata.jsonl");
    ExpectOneTypeAKey(lines);
    std::vector<std::string> listed;
    for (const nlohmann::json& line : lines) {
        listed.push_back(line.at("file_name"));
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / listed.back())) << line;
        EXPECT_FALSE(line.contains("file")) << line;
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "mine.jpg"}));
    EXPECT_EQ(lines[0].at("url"), service.server.Url("/img/1"));
    EXPECT_EQ(lines[0].at("width"), 96);
    EXPECT_TRUE(lines[3].at("url").is_null());
    EXPECT_TRUE(lines[3].at("title").is_null());
    EXPECT_EQ(lines[3].at("bytes"), TestPicture(7).size());

    EXPECT_EQ(ReadFile(folder / "1.txt"), lines[0].at("title").get<std::string>());
    EXPECT_EQ(ReadFile(folder / "1.txt"), "美少女 图片 0");
    EXPECT_EQ(ReadFile(folder / "mine.txt"), "cat");
    EXPECT_EQ(ReadFile(folder / "3.txt"), "the user's own caption");
    EXPECT_EQ(ReadFile(folder / "notes.txt"), "the user's notes");
}

// The rows of every keyword of a batch, for img2dataset, and where --list does not go.
TEST_F(CollectTool, TheListHoldsEveryKeywordsRowsForImg2dataset) {
    service.SetPageFor("cat", "0", {Entry("http://p/1.jpg"), {"http://p/2.jpg", "", "480"}});
    service.SetPageFor("dog", "0", {Entry("http://p/3.jpg")});
    korvel::test::BingStandIn bing;
    bing.SetPage(1, korvel::test::MakeBingAnswer(
                        {{.address = "http://b/1.jpg", .title = "<b>Tom</b> &amp; Jerry", .width = 640}}));
    setenv("KORVEL_BING_HOST", bing.host().c_str(), 1);
    const std::filesystem::path list = logs.path() / "rows.jsonl";

    EXPECT_EQ(Run({"--list", list.string(), "--engine", "all", "cat", "dog"}), 0) << Err();
    unsetenv("KORVEL_BING_HOST");

    std::vector<nlohmann::json> lines = ReadJsonLines(list);
    ExpectOneTypeAKey(lines);
    ASSERT_EQ(lines.size(), 5u);
    // Each keyword's Bing row after its Baidu ones; the title is cleaned as a caption is.
    for (const std::size_t at : {2u, 4u}) {
        EXPECT_EQ(lines[at].at("url"), "http://b/1.jpg");
        EXPECT_EQ(lines[at].at("caption"), "Tom & Jerry");
        EXPECT_EQ(lines[at].at("engine"), "bing");
        EXPECT_EQ(lines[at].at("row"), "必应1-1");
        EXPECT_EQ(lines[at].at("height"), 0);
    }
    lines.erase(lines.begin() + 4);
    lines.erase(lines.begin() + 2);
    EXPECT_EQ(lines[0], nlohmann::json::parse(R"({"url":"http://p/1.jpg","caption":"美少女 图片 0",
        "width":640,"height":480,"source":"http://www.aspx.com/question/7","thumb":
        "https://img1.baidu.com/it/u=02831,400&fm=253&fmt=auto&app=138&f=JPEG","keyword":"cat",
        "engine":"baidu","row":"1-1"})"));
    EXPECT_TRUE(lines[1].at("width").is_null());
    EXPECT_EQ(lines[2].at("keyword"), "dog");
    EXPECT_EQ(lines[2].at("url"), "http://p/3.jpg");

    EXPECT_EQ(Run({"--list", list.string(), "--download", "cat"}), 2);
    EXPECT_NE(Err().find("--list"), std::string::npos) << Err();
    const std::size_t asked = service.server.Targets().size();
    EXPECT_EQ(Run({"--list", (logs.path() / "no-such-folder/rows.jsonl").string(), "cat"}), 4);
    EXPECT_NE(Err().find("no-such-folder"), std::string::npos) << Err();
    EXPECT_EQ(service.server.Targets().size(), asked);  // nothing searched for a list it cannot write
}

// A batch tells each line's keyword, closes with one table, and ends with its worst status.
TEST_F(CollectTool, ABatchReadsAsOne) {
    service.SetPage("0", {Entry(service.server.Url("/img/1")), Entry(service.server.Url("/missing"))});

    EXPECT_EQ(Run({"--download", "cat", "dog"}), 1);
    EXPECT_NE(Out().find("cat｜==== 采集 \" cat\" 开始工作！ ====\n"), std::string::npos) << Out();
    EXPECT_NE(Out().find("dog｜失败 1-2 " + service.server.Url("/missing") + "：HTTP 404\n"),
              std::string::npos)
        << Out();
    EXPECT_TRUE(
        Out().ends_with("关键词  列出  保存  已有  相似  不合条件  失败\n"
                        "cat        2     1     0     0         0     1\n"
                        "dog        2     1     0     0         0     1\n"
                        "合计       4     2     0     0         0     2\n"))
        << Out();

    // A page that fails is worse than a picture that does.
    service.SetPage("0", {Entry(service.server.Url("/img/1"))});
    EXPECT_EQ(Run({"-d", "3", "--download", "bird", "fish"}), 3);
}

// An answer of the service that reads as neither its records nor its refusal is said, kept with the page
// asked before it (the latest 20 files at most) and ends the run with status 3; an empty answer is no
// such thing.
TEST_F(CollectTool, AnUnreadableAnswerIsSaidAndKept) {
    const std::string page = korvel::test::MakeResultPage({});
    service.SetRawPage("0", page);
    const std::filesystem::path answers = work.path() / "korvel-answers";
    struct Case {
        std::string answer;
        bool unreadable;
    };
    const Case cases[] = {
        {R"({"data":[{}]})", false},
        {R"({"antiFlag":0,"data":[]})", false},
        {"<html><body>新版页面</body></html>", true},
        {R"({"result":{"items":[]}})", true},
        {R"({"data":[{"objURL":"http://p/1.jpg","width":1,)", true},  // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        service.SetRawJsonAnswer("0", c.answer);
        std::filesystem::remove_all(answers);

        EXPECT_EQ(Run({"cat"}), c.unreadable ? 3 : 0) << Out();

        EXPECT_NE(Out().find("采集第 \" 1\" 页，合集记录数 0！\n==== Success！采集任务结束！ ====\n"),
                  std::string::npos)
            << Out();
        const std::string said = "采集第 \" 1\" 页：服务的回答无法识别，已存为 " + answers.string() + "/";
        ASSERT_EQ(Out().find(said) != std::string::npos, c.unreadable) << Out();
        if (!c.unreadable) {
            EXPECT_FALSE(std::filesystem::exists(answers));
            continue;
        }
        const std::size_t at = Out().find(said) + said.size();
        const std::filesystem::path kept = answers / Out().substr(at, Out().find("！", at) - at);
        EXPECT_EQ(kept.extension(), ".json");
        EXPECT_EQ(ReadFile(kept), c.answer);
        EXPECT_EQ(ReadFile(std::filesystem::path(kept).replace_extension(".html")), page);
    }

    // Run after run, only the latest files stay.
    for (int run = 0; run < 12; ++run) {
        EXPECT_EQ(Run({"cat"}), 3);
    }
    const auto kept = std::distance(std::filesystem::directory_iterator(answers), {});
    EXPECT_EQ(kept, 20);
}

// Ctrl+C in the middle of a batch, then the same batch again: what the first run saved is neither fetched
// nor saved again, each keyword asks only the pages it still needs, and the batch ends whole.
TEST_F(CollectTool, AnInterruptedBatchFinishesWhenRunAgain) {
    service.SetPageFor("cat", "00",
                       {Entry(service.server.Url("/img/1")), Entry(service.server.Url("/img/2"))});
    service.SetPageFor("dog", "00",
                       {Entry(service.server.Url("/img/3")), Entry(service.server.Url("/hold/4"))});
    const std::vector<std::string> batch = {
        "--page-wait", "0", "--picture-wait", "0",   "-C", work.path().string(),
        "--limit",     "2", "--download",     "cat", "dog"};
    const pid_t tool = Start(batch);
    ASSERT_TRUE(service.WaitUntilHeld(1));
    ASSERT_TRUE(korvel::test::Eventually([&] { return PicturesIn(work, "dog") == 1; })) << Out();
    kill(tool, SIGINT);
    EXPECT_EQ(Wait(tool), 130);
    EXPECT_NE(Out().find("dog｜下载中止：成功 1，失败 0！\n"), std::string::npos) << Out();
    EXPECT_NE(Out().find("\ncat        2     2     0"), std::string::npos) << Out();
    service.Release();

    service.server.ClearRequests();
    EXPECT_EQ(Wait(Start(batch)), 0) << Out();
    EXPECT_EQ(PicturesAsked(service), 1);  // /hold/4 alone
    EXPECT_EQ(PagesAsked(service), (std::vector<std::string>{"00", "00"}));
    EXPECT_EQ(PicturesIn(work, "cat"), 2);
    EXPECT_EQ(PicturesIn(work, "dog"), 2);
    EXPECT_NE(Out().find("\n合计       4     1     3"), std::string::npos) << Out();
}

// The next keyword's search does not wait for the current keyword's download.
TEST_F(CollectTool, TheNextSearchRunsBesideADownload) {
    service.SetPageFor("cat", "0", {Entry(service.server.Url("/hold/1"))});
    service.SetPageFor("dog", "0", {Entry(service.server.Url("/img/2"))});
    const pid_t tool = Start(
        {"--page-wait", "0", "--picture-wait", "0", "-C", work.path().string(), "--download", "cat", "dog"});
    ASSERT_TRUE(service.WaitUntilHeld(1));
    const auto dogAsked = [&] {
        const std::vector<std::string> targets = service.server.Targets();
        return std::any_of(targets.begin(), targets.end(), [](const std::string& target) {
            return target.starts_with("/search/flip") && target.find("word=dog") != std::string::npos;
        });
    };
    EXPECT_TRUE(korvel::test::Eventually(dogAsked));
    service.Release();
    EXPECT_EQ(Wait(tool), 0) << Out();
    EXPECT_EQ(PicturesIn(work, "cat"), 1);
    EXPECT_EQ(PicturesIn(work, "dog"), 1);
}

namespace {

// Both services: one list, one folder, and a picture both return saved once, whether they give the same
// address or another address with the same bytes.
TEST_F(CollectTool, BothEnginesFillOneListAndOneFolderWithoutTwins) {
    korvel::test::BingStandIn bing;
    service.SetPage("0", {Entry(service.server.Url("/img/1")), Entry(service.server.Url("/img/2"))});
    bing.SetPage(1, korvel::test::MakeBingAnswer({
                        {.address = service.server.Url("/img/2"), .width = 640, .height = 480},
                        {.address = service.server.Url("/img/1?from=bing"), .width = 640, .height = 480},
                        {.address = service.server.Url("/img/3"), .title = "三", .width = 640},
                    }));
    setenv("KORVEL_BING_HOST", bing.host().c_str(), 1);
    EXPECT_EQ(Run({"--engine", "all", "--download", "--csv", "cat"}), 0) << Out() << Err();

    EXPECT_NE(Out().find("采集第 \" 1\" 页，合集记录数 2！\n"), std::string::npos) << Out();
    EXPECT_NE(Out().find("采集必应第 \" 1\" 页，合集记录数 3！\n"), std::string::npos) << Out();
    EXPECT_NE(Out().find("跳过已有图片 2 张（地址相同 1，内容相同 1，相似 0）！\n"), std::string::npos)
        << Out();
    // Eight at once, either row of the same bytes may arrive first and be the one saved.
    std::multiset<std::string> pictures;
    for (const std::string& file : work.Files()) {
        if (file.starts_with("data/cat/")) {
            pictures.insert(ReadFile(work.path() / file));
        }
    }
    EXPECT_EQ(pictures, (std::multiset<std::string>{TestPicture(1), TestPicture(2), TestPicture(3)}));
    EXPECT_EQ(ReadFile(work.path() / "data/cat/5.jpg"), TestPicture(3));
    const std::string csv = ReadFile(work.path() / "cat.csv");
    EXPECT_NE(csv.find("\r\n必应1-3," + service.server.Url("/img/3") + ",640,0,OK,,三,\r\n"),
              std::string::npos)
        << csv;

    // --unique removes the second row of an address, whichever service gave it.
    EXPECT_EQ(Run({"--engine", "all", "--unique", "cat"}), 0);
    EXPECT_NE(Out().find("删除重复 1 条，剩余 4 条！\n"), std::string::npos) << Out();
    unsetenv("KORVEL_BING_HOST");
}

TEST_F(CollectTool, TheEngineMustBeOneItKnows) {
    EXPECT_EQ(Run({"--engine", "google", "cat"}), 2);
    EXPECT_NE(Err().find("the engine must be baidu, bing or all, not 'google'"), std::string::npos) << Err();
    EXPECT_TRUE(service.server.Targets().empty());
}

}  // namespace
