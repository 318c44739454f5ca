// The download pass and the picture folder it keeps: what is saved under which name, what is skipped,
// and the record beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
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
#include "webutil/text.h"

namespace {

using korvel::ResultRow;
using korvel::test::PictureRow;
using korvel::test::ReadFile;
using korvel::test::ScratchDirectory;
using korvel::test::TestPicture;

const webutil::CurlGlobal kCurl;
const korvel::VipsGlobal kVips;

constexpr const char* kSuccessLine = "所有数据全部下载成功！";

// Serves "/b/<name>" with the body set for that name.
class BodyService {
  public:
    BodyService() {
        server_.server().Get(R"(/b/(.+))",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 std::lock_guard lock(mutex_);
                                 const auto body = bodies_.find(request.matches[1]);
                                 if (body == bodies_.end()) {
                                     response.status = 404;
                                     return;
                                 }
                                 response.set_content(body->second, "image/jpeg");
                             });
        server_.Start();
    }

    void Set(const std::string& name, std::string body) {
        std::lock_guard lock(mutex_);
        bodies_[name] = std::move(body);
    }
    std::string Url(const std::string& name) const { return server_.Url("/b/" + name); }
    std::vector<std::string> Targets() const { return server_.Targets(); }

  private:
    korvel::test::TestServer server_;
    std::mutex mutex_;
    std::map<std::string, std::string> bodies_;
};

using korvel::test::Statuses;

class FolderPassTest : public testing::Test {
  protected:
    // Rows for the named bodies, in order.
    std::vector<ResultRow> Rows(const std::vector<std::string>& names) {
        std::vector<ResultRow> rows;
        for (const auto& name : names) {
            rows.push_back(PictureRow("1-" + std::to_string(rows.size() + 1), service.Url(name)));
        }
        return rows;
    }

    // One pass over the rows into data/cat with a fresh window; returns the window's rows afterwards.
    std::vector<ResultRow> Run(const std::vector<std::string>& names, bool skipSimilar = false) {
        window = std::make_unique<korvel::MemoryWindow>();
        window->SetRows(Rows(names));
        korvel::DownloadGate gate;
        EXPECT_TRUE(korvel::RunDownloadPass(window->Sinks(), {.keyword = "cat", .skipSimilar = skipSimilar},
                                            korvel::test::OneAtATime(), {}, gate, current.path())
                        .finished);
        return window->Rows();
    }

    std::filesystem::path Folder() const { return current.path() / "data" / "cat"; }
    std::filesystem::path Record() const { return current.path() / "data" / "korvel.db"; }
    // The files of data/cat, as names.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& file : current.Files()) {
            if (file.starts_with("data/cat/")) {
                names.push_back(file.substr(9));
            }
        }
        return names;
    }

    BodyService service;
    ScratchDirectory current;
    std::unique_ptr<korvel::MemoryWindow> window;
};

TEST_F(FolderPassTest, EachBodyBecomesAPictureOfItsTypeOrAFailure) {
    const std::string jpeg = TestPicture(5, ".jpg", 200, 150, 20);
    struct Case {
        std::string name;
        std::string body;
        std::string file;  // empty: none
        std::string status;
        std::string reason;  // the failed row's
    };
    const std::vector<Case> cases = {
        {"png", TestPicture(1, ".png"), "1.png", "OK", ""},
        {"gif", TestPicture(2, ".gif"), "2.gif", "OK", ""},
        {"webp", TestPicture(3, ".webp"), "3.webp", "OK", ""},
        {"bmp", TestPicture(4, ".bmp"), "4.bmp", "OK", ""},
        {"jpeg", jpeg, "5.jpg", "OK", ""},
        {"html", "<!DOCTYPE html><html><body>Not found</body></html>", "", "失败", "不是图片（HTML）"},
        {"empty", "", "", "失败", "空文件"},
        {"truncated", jpeg.substr(0, jpeg.size() * 2 / 3), "", "失败", "图片不完整"},
        {"bomb", korvel::test::ClaimedSizePng(20'000, 20'000), "", "失败", "图片过大（40000 万像素）"},
        {"text", "just some words", "", "失败", "不是图片"},
    };
    std::vector<std::string> names;
    std::vector<std::string> expectedFiles;
    std::vector<std::string> expectedStatuses;
    std::vector<std::string> expectedReasons;
    for (const Case& c : cases) {
        service.Set(c.name, c.body);
        names.push_back(c.name);
        expectedStatuses.push_back(c.status);
        expectedReasons.push_back(c.reason);
        if (!c.file.empty()) {
            expectedFiles.push_back(c.file);
        }
    }

    const std::vector<ResultRow> rows = Run(names);
    EXPECT_EQ(Statuses(rows), expectedStatuses);
    std::vector<std::string> reasons;
    for (const ResultRow& row : rows) {
        reasons.push_back(row.reason);
    }
    EXPECT_EQ(reasons, expectedReasons);

    EXPECT_EQ(Files(), expectedFiles);
    for (const Case& c : cases) {
        if (!c.file.empty()) {
            EXPECT_EQ(ReadFile(Folder() / c.file), c.body) << c.file;
        }
    }
    EXPECT_EQ(window->Log(),
              (std::vector<std::string>{"失败原因：不是图片 ×1，不是图片（HTML）×1，图片不完整 "
                                        "×1，图片过大（40000 万像素）×1，空文件 ×1！",
                                        "下载完成：成功 5，失败 5！"}));
    EXPECT_EQ(korvel::test::QueryRecord(
                  Record(),
                  "SELECT file || ' ' || type || ' ' || width || 'x' || height || ' ' || address "
                  "FROM pictures ORDER BY file"),
              (std::vector<std::string>{
                  "1.png png 96x64 " + service.Url("png"), "2.gif gif 96x64 " + service.Url("gif"),
                  "3.webp webp 96x64 " + service.Url("webp"), "4.bmp bmp 96x64 " + service.Url("bmp"),
                  "5.jpg jpeg 200x150 " + service.Url("jpeg")}));
}

TEST_F(FolderPassTest, ASecondRunAfterTheResultsShiftedKeepsTheFirstAndFetchesOnlyWhatIsNew) {
    for (int n = 1; n <= 9; ++n) {
        service.Set(std::to_string(n), TestPicture(n));
    }
    Run({"1", "2", "3", "4", "5", "6"});
    ASSERT_EQ(Files(), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"}));
    const std::size_t firstRequests = service.Targets().size();

    const auto rows = Run({"4", "5", "6", "7", "8", "9"});

    EXPECT_EQ(Statuses(rows), (std::vector<std::string>{"已有", "已有", "已有", "OK", "OK", "OK"}));
    const std::vector<std::string> targets = service.Targets();
    const std::vector<std::string> later(targets.begin() + static_cast<long>(firstRequests), targets.end());
    EXPECT_EQ(later, (std::vector<std::string>{"/b/7", "/b/8", "/b/9"}));
    // Rows 4 to 6 found their numbers taken: they follow the highest.
    EXPECT_EQ(Files(), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg",
                                                 "7.jpg", "8.jpg", "9.jpg"}));
    for (int n = 1; n <= 9; ++n) {
        EXPECT_EQ(ReadFile(Folder() / (std::to_string(n) + ".jpg")), TestPicture(n)) << n;
    }
    EXPECT_EQ(window->Log(), (std::vector<std::string>{
                                 "跳过已有图片 3 张（地址相同 3，内容相同 0，相似 0）！", kSuccessLine}));
}

TEST_F(FolderPassTest, TheSameBytesOrAddressAreSavedOnce) {
    service.Set("a", TestPicture(1));
    service.Set("b", TestPicture(1));
    service.Set("c", TestPicture(2));
    // Escaped slashes denote the same address.
    const std::string escaped = webutil::ReplaceAllText(service.Url("c"), "/", "\\/");
    window = std::make_unique<korvel::MemoryWindow>();
    auto rows = Rows({"a", "b", "c"});
    rows.push_back(PictureRow("1-4", escaped));
    window->SetRows(rows);
    korvel::DownloadGate gate;

    EXPECT_TRUE(korvel::RunDownloadPass(window->Sinks(), {.keyword = "cat"}, korvel::test::NoWaits(), {},
                                        gate, current.path())
                    .finished);

    // The twins are fetched at once and either may be first: one is saved, the other is 已有. The row
    // with c's address again waits for c's transfer and is then held without a request.
    const std::vector<std::string> statuses = Statuses(window->Rows());
    const bool firstWon = statuses[0] == "OK";
    EXPECT_EQ(statuses,
              (std::vector<std::string>{firstWon ? "OK" : "已有", firstWon ? "已有" : "OK", "OK", "已有"}));
    EXPECT_EQ(Files(), (std::vector<std::string>{firstWon ? "1.jpg" : "2.jpg", "3.jpg"}));
    std::vector<std::string> targets = service.Targets();
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/b/a", "/b/b", "/b/c"}));
    EXPECT_EQ(window->Log(), (std::vector<std::string>{
                                 "跳过已有图片 2 张（地址相同 1，内容相同 1，相似 0）！", kSuccessLine}));
}

TEST_F(FolderPassTest, ANearCopyIsSkippedOnlyWhenAsked) {
    service.Set("original", TestPicture(7, ".jpg", 600, 400));
    service.Set("copy", korvel::test::NearCopy(7, 600, 400, 0.5));
    service.Set("other", TestPicture(8, ".jpg", 600, 400));

    EXPECT_EQ(Statuses(Run({"original", "copy", "other"}, true)),
              (std::vector<std::string>{"OK", "相似", "OK"}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"1.jpg", "3.jpg"}));
    EXPECT_EQ(window->Log(), (std::vector<std::string>{
                                 "跳过已有图片 1 张（地址相同 0，内容相同 0，相似 1）！", kSuccessLine}));

    std::filesystem::remove_all(current.path() / "data");
    EXPECT_EQ(Statuses(Run({"original", "copy", "other"}, false)),
              (std::vector<std::string>{"OK", "OK", "OK"}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg"}));
    EXPECT_EQ(korvel::test::QueryRecord(Record(), "SELECT count(*) FROM pictures"),
              std::vector<std::string>{"3"});
    EXPECT_EQ(window->Log(), std::vector<std::string>{kSuccessLine});
}

TEST_F(FolderPassTest, NearTwinsInFlightAtOnceEndAsOneFile) {
    service.Set("original", TestPicture(7, ".jpg", 600, 400));
    service.Set("copy", korvel::test::NearCopy(7, 600, 400, 0.5));
    window = std::make_unique<korvel::MemoryWindow>();
    window->SetRows(Rows({"original", "copy"}));
    korvel::DownloadGate gate;

    EXPECT_TRUE(korvel::RunDownloadPass(window->Sinks(), {.keyword = "cat", .skipSimilar = true},
                                        korvel::test::NoWaits(), {}, gate, current.path())
                    .finished);

    // Either may be checked first; the other is then similar to it.
    std::vector<std::string> statuses = Statuses(window->Rows());
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<std::string>{"OK", "相似"}));
    EXPECT_EQ(Files().size(), 1u);
    EXPECT_EQ(korvel::test::QueryRecord(Record(), "SELECT count(*) FROM pictures"),
              std::vector<std::string>{"1"});
}

TEST_F(FolderPassTest, EachPassStartsByReconcilingTheRecordWithTheFolder) {
    for (int n = 1; n <= 4; ++n) {
        service.Set(std::to_string(n), TestPicture(n));
    }
    Run({"1", "2", "3"});
    // The user deletes 2.jpg; a crash left 4.jpg moved into place but not recorded, and a staging file.
    std::filesystem::remove(Folder() / "2.jpg");
    std::ofstream(Folder() / "4.jpg", std::ios::binary) << TestPicture(4);
    const auto stale =
        Folder() / (".korvel-incoming." + std::to_string(korvel::test::EndedProcess()) + "-0.part");
    std::ofstream(stale) << "half a picture";
    // Files that are not pictures are the user's business.
    std::ofstream(Folder() / "notes.txt") << "my notes";

    const auto rows = Run({"1", "2", "3", "4"});

    EXPECT_EQ(Statuses(rows), (std::vector<std::string>{"已有", "OK", "已有", "已有"}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "notes.txt"}));
    EXPECT_EQ(ReadFile(Folder() / "2.jpg"), TestPicture(2));
    EXPECT_EQ(window->Log(), (std::vector<std::string>{
                                 "跳过已有图片 3 张（地址相同 2，内容相同 1，相似 0）！", kSuccessLine}));
    EXPECT_EQ(korvel::test::QueryRecord(
                  Record(), "SELECT file || ' ' || coalesce(address, '-') FROM pictures ORDER BY file"),
              (std::vector<std::string>{"1.jpg " + service.Url("1"), "2.jpg " + service.Url("2"),
                                        "3.jpg " + service.Url("3"), "4.jpg -"}));
    // The strip showed the check of the two files the record did not know (4.jpg and notes.txt).
    const auto progress = window->ProgressShown();
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(),
                            [](const auto& shown) { return shown.text == "核对文件夹 2/2"; }));
}

TEST_F(FolderPassTest, ADamagedRecordIsLeftAloneAndNothingIsSkippedOrReplaced) {
    service.Set("1", TestPicture(1));
    std::filesystem::create_directories(Folder());
    std::ofstream(Folder() / "1.jpg", std::ios::binary) << TestPicture(1);
    const std::string damaged = std::string(4096, '\x13') + "a damaged record";
    std::ofstream(Record(), std::ios::binary) << damaged;

    EXPECT_EQ(Statuses(Run({"1", "1"})), (std::vector<std::string>{"OK", "OK"}));

    EXPECT_EQ(Files(), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg"}));
    EXPECT_EQ(ReadFile(Record()), damaged);
    const auto log = window->Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0],
              "下载记录 data/korvel.db 无法使用：file is not a database (code 26)，本次不跳过已有图片！");
    EXPECT_EQ(log[1], kSuccessLine);
}

}  // namespace
