/*
 * Runs whole download passes against a local picture service and checks what they leave behind:
 * the files on disk, the row statuses, the log lines and the progress shown. A test puts rows into
 * an in-memory window, calls RunDownloadPass with that window's sinks, the settings, a gate and a
 * scratch directory, and then reads the results back from the window, the directory and the
 * service. Picture bytes depend on the picture number, so comparing a file with a numbered picture
 * proves which row it came from. Tests that need several independent passes build a window, gate
 * and directory for each and share the fixture's service. Tests that change rows or request a stop
 * during a pass hook the window's calls, so the change lands at a known step.
 */
#include "download/download_pass.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "passes/pass_settings.h"
#include "tests/download/picture_service.h"
#include "tests/support/memory_window.h"
#include "tests/support/pass_helpers.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_server.h"
#include "webutil/http.h"
#include "webutil/text.h"

namespace {

using korvel::test::NoWaits;
using korvel::test::PictureRow;

using korvel::DownloadGate;
using korvel::ResultRow;
using korvel::test::PictureService;
using korvel::test::ReadFile;
using korvel::test::ScratchDirectory;

// Lives at namespace scope, so it is constructed before the tests run and stays until the program
// exits. libcurl needs its global setup in place before threads start using it.
const webutil::CurlGlobal kCurl;

// Expected whenever no row failed. That includes an empty list and a pass in which the rows were
// skipped as already held.
constexpr const char* kSuccessLine = "所有数据全部下载成功！";

using korvel::test::Statuses;

// GoogleTest builds a new fixture object for each test, so a test may change settings, such as
// downloadJobs, without affecting the others.
class DownloadPassTest : public testing::Test {
  protected:
    // Row i (from 0) fetches picture first + i, so file numbers and picture numbers differ.
    std::vector<ResultRow> PictureRows(int count, int first = 100) {
        std::vector<ResultRow> rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back(
                PictureRow("1-" + std::to_string(i + 1), service.Url("/img/" + std::to_string(first + i))));
        }
        return rows;
    }

    // Passes a default stop token, which can never report a stop, so a pass started here has to
    // end by itself. Calling it twice in one test reuses the window, the gate and the directory,
    // and with them the record that the first pass wrote; the second-pass tests depend on that.
    bool Run(const std::string& keyword) {
        return korvel::RunDownloadPass(window.Sinks(), {.keyword = keyword}, settings, {}, gate,
                                       current.path())
            .finished;
    }

    std::filesystem::path Data() const { return current.path() / "data"; }

    PictureService service;
    ScratchDirectory current;
    korvel::MemoryWindow window;
    // Ends up kParked after a pass that ran to its end, but not after a stopped one; the tests
    // check both.
    DownloadGate gate;
    korvel::PassSettings settings = NoWaits();
};

TEST_F(DownloadPassTest, WritesEveryRowNumberedFromOneAndMarksItOk) {
    window.SetRows(PictureRows(25));

    EXPECT_TRUE(Run("cat"));

    for (int n = 1; n <= 25; ++n) {
        // Row n fetches picture 100 + (n - 1), which is 99 + n: 1.jpg holds picture 100 and 25.jpg
        // holds picture 124.
        EXPECT_EQ(ReadFile(Data() / "cat" / (std::to_string(n) + ".jpg")), PictureService::Picture(99 + n))
            << n << ".jpg";
    }
    // An exact total, so a partial or temporary file left beside the 25 pictures would fail here
    // too.
    EXPECT_EQ(current.Files().size(), 26u);  // and the record, data/korvel.db
    EXPECT_EQ(Statuses(window.Rows()), std::vector<std::string>(25, "OK"));
    EXPECT_EQ(window.Log(), std::vector<std::string>{kSuccessLine});
    EXPECT_EQ(gate.State(), korvel::DownloadState::kParked);
    EXPECT_FALSE(window.ProgressVisible());
    // Connections are kept for the next row (the test server closes one after five requests).
    EXPECT_LE(service.PictureConnectionCount(), 10);
}

TEST_F(DownloadPassTest, KeepsAnExistingFileAndTakesTheNextNumber) {
    window.SetRows(PictureRows(1, 7));
    std::filesystem::create_directories(Data() / "cat");
    // This file was not saved by a pass, so nothing but its name stands in the way. The single row
    // would take 1.jpg, finds it in use and moves on to 2.jpg.
    std::ofstream(Data() / "cat" / "1.jpg") << "an older file";

    Run("cat");

    EXPECT_EQ(ReadFile(Data() / "cat" / "1.jpg"), "an older file");
    EXPECT_EQ(ReadFile(Data() / "cat" / "2.jpg"), PictureService::Picture(7));
    EXPECT_EQ(Statuses(window.Rows()), std::vector<std::string>{"OK"});
}

TEST_F(DownloadPassTest, FollowsARedirectAndKeepsOnlyThePicture) {
    window.SetRows({PictureRow("1-1", service.Url("/moved/3"))});

    Run("cat");

    // The whole content is compared, so any bytes of the redirect response written ahead of the
    // picture would show up.
    EXPECT_EQ(ReadFile(Data() / "cat" / "1.jpg"), PictureService::Picture(3));
    EXPECT_EQ(Statuses(window.Rows()), std::vector<std::string>{"OK"});
}

TEST_F(DownloadPassTest, AddressesWithEscapedSlashesAreDownloadedAndKeptAsWritten) {
    // Every "/" becomes "\/", as JSON may write it, so an address starts with "http:\/\/". The
    // pass has to undo this for the request while leaving the row's own text alone.
    const std::string escaped[] = {
        webutil::ReplaceAllText(service.Url("/img/5"), "/", "\\/"),
        webutil::ReplaceAllText(service.Url("/moved/6"), "/", "\\/"),
    };
    window.SetRows({PictureRow("1-1", escaped[0]), PictureRow("1-2", escaped[1])});

    EXPECT_TRUE(Run("cat"));

    EXPECT_EQ(ReadFile(Data() / "cat" / "1.jpg"), PictureService::Picture(5));
    EXPECT_EQ(ReadFile(Data() / "cat" / "2.jpg"), PictureService::Picture(6));
    std::vector<std::string> targets = service.Targets();
    std::sort(targets.begin(), targets.end());  // the two rows go at once
    // Two rows make three requests, because /moved/6 leads on to /img/6. No target contains a
    // backslash.
    EXPECT_EQ(targets, (std::vector<std::string>{"/img/5", "/img/6", "/moved/6"}));
    const auto rows = window.Rows();
    ASSERT_EQ(rows.size(), 2u);
    // Compares the whole row, so the address must still be in its escaped form after the download.
    EXPECT_EQ(rows[0], (ResultRow{"1-1", escaped[0], "640", "480", korvel::RowStatus::kOk}));
    EXPECT_EQ(rows[1], (ResultRow{"1-2", escaped[1], "640", "480", korvel::RowStatus::kOk}));
    EXPECT_EQ(window.Log(), std::vector<std::string>{kSuccessLine});
}

TEST_F(DownloadPassTest, MarksFailedDownloadsAndSummarisesThem) {
    const std::filesystem::path secret = current.path() / "secret.txt";
    std::ofstream(secret) << "local file";
    // The first and last rows succeed and the five between them fail in different ways: two HTTP
    // errors, a port nobody listens on and two schemes other than http and https. The last row
    // shows that the pass carries on after failures.
    window.SetRows({
        PictureRow("1-1", service.Url("/img/1")),
        PictureRow("1-2", service.Url("/missing")),
        PictureRow("1-3", service.Url("/forbidden")),
        PictureRow("1-4", "http://127.0.0.1:" + std::to_string(korvel::test::UnusedPort()) + "/img/4"),
        PictureRow("1-5", "file://" + secret.string()),
        PictureRow("1-6", "ftp://127.0.0.1/6.jpg"),
        PictureRow("1-7", service.Url("/img/7")),
    });

    EXPECT_TRUE(Run("cat"));

    EXPECT_EQ(Statuses(window.Rows()),
              (std::vector<std::string>{"OK", "失败", "失败", "失败", "失败", "失败", "OK"}));
    std::vector<std::string> reasons;
    for (const ResultRow& row : window.Rows()) {
        reasons.push_back(row.reason);
    }
    EXPECT_EQ(reasons, (std::vector<std::string>{"", "HTTP 404", "HTTP 403", "连接被拒绝",
                                                 "地址不是 http 或 https", "地址不是 http 或 https", ""}));
    // A failed row leaves a gap in the numbering: row 7 is saved as 7.jpg, not 2.jpg. The listing
    // also shows that no error page or copy of the local file was stored.
    EXPECT_EQ(current.Files(),
              (std::vector<std::string>{"data/cat/1.jpg", "data/cat/7.jpg", "data/korvel.db", "secret.txt"}));
    // Reasons are grouped with the largest count first, so the scheme error leads with 2 although
    // its rows come late in the list. Equal counts do not follow row order: 403 stands before 404
    // although the 404 row comes first. The counts 2 + 1 + 1 + 1 add up to the 5 failures in the
    // summary.
    EXPECT_EQ(window.Log(),
              (std::vector<std::string>{
                  "失败原因：地址不是 http 或 https ×2，HTTP 403 ×1，HTTP 404 ×1，连接被拒绝 ×1！",
                  "下载完成：成功 2，失败 5！"}));

    // The status strip counts rows done of rows, with those in flight and the failures so far.
    const auto progress = window.ProgressShown();
    // Must stop the test when it fails, since front() and back() are undefined on an empty vector.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().done, 0);
    EXPECT_EQ(progress.back().done, 7);
    EXPECT_EQ(progress.back().total, 7);
    EXPECT_EQ(progress.back().text, "下载中 7/7（进行 0，失败 5）");
    // At least one snapshot must show a count in flight that does not start with 0, otherwise the
    // figure could be stuck at zero unnoticed.
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](const auto& shown) {
        return shown.text.find("（进行 0") == std::string::npos;
    }));
    EXPECT_FALSE(window.ProgressVisible());
}

TEST_F(DownloadPassTest, FileNumbersFollowListPositionsAfterADeletion) {
    window.SetRows(PictureRows(5));
    Run("cat");
    window.DeleteRow(2);  // the row at position 3
    // The user empties the folder, so the next pass fetches every row again.
    for (int n = 1; n <= 5; ++n) {
        // The record still lists these addresses after the first pass. With the files left in
        // place the rows would be skipped as already held, and nothing would be renumbered.
        std::filesystem::remove(Data() / "cat" / (std::to_string(n) + ".jpg"));
    }

    Run("cat");

    // The rows left are pictures 100, 101, 103 and 104. Picture 103 moved from index 3 to index 2
    // and so is now written as 3.jpg, where it was 4.jpg in the first pass.
    EXPECT_EQ(ReadFile(Data() / "cat" / "3.jpg"), PictureService::Picture(103));
    EXPECT_EQ(ReadFile(Data() / "cat" / "4.jpg"), PictureService::Picture(104));
    EXPECT_FALSE(std::filesystem::exists(Data() / "cat" / "5.jpg"));
    EXPECT_EQ(window.Log(), (std::vector<std::string>{kSuccessLine, kSuccessLine}));
}

TEST_F(DownloadPassTest, ASecondPassSkipsWhatTheFirstSavedWithoutARequest) {
    window.SetRows(PictureRows(3));
    Run("cat");
    // Taken between the passes, so the equality below means the second one sent no request at all,
    // not even to check an address.
    const int requests = service.RequestCount();

    EXPECT_TRUE(Run("cat"));

    EXPECT_EQ(service.RequestCount(), requests);
    EXPECT_EQ(Statuses(window.Rows()), std::vector<std::string>(3, "已有"));
    // The log holds both passes: the first line is from the first pass, the other two from the
    // second. All three skips are counted under the same address, none under same or similar
    // content.
    EXPECT_EQ(window.Log(),
              (std::vector<std::string>{kSuccessLine, "跳过已有图片 3 张（地址相同 3，内容相同 0，相似 0）！",
                                        kSuccessLine}));
    EXPECT_EQ(current.Files().size(), 4u);
}

// Rows change under a running pass: the pass reads the count anew before each row, takes the address of
// the row standing at k, writes it as k + 1, and marks whatever row stands at k when the download ends.
struct RowChangeCase {
    std::string name;
    std::string trigger;  // the window call after which the change happens
    int triggerNumber;    // on its n-th occurrence, from 1
    std::function<void(korvel::MemoryWindow&, PictureService&)> change;
    // A std::map, so the names come out sorted, which the building of the expected listing relies
    // on.
    std::map<std::string, int> files;  // file under data/cat -> picture number
    // Statuses of the rows present at the end, in list order; "-" is a row that was never marked.
    std::vector<std::string> statuses;
};

TEST_F(DownloadPassTest, RowsChangingDuringThePass) {
    // In the first case rows 0 and 1 are saved, then row 0 is deleted. Picture 102 slides to index
    // 1 while the pass goes on at index 2, so it is never fetched and stays "-". In the second,
    // the deletion comes after index 1 was read: picture 101 is still saved as 2.jpg, but the OK
    // lands on picture 102, which now stands there.
    const std::vector<RowChangeCase> cases = {
        {"deletion between rows: the next row moves up and is skipped",
         "SetStatus",
         2,
         [](auto& w, auto&) { w.DeleteRow(0); },
         {{"1.jpg", 100}, {"2.jpg", 101}, {"3.jpg", 103}, {"4.jpg", 104}},
         {"OK", "-", "OK", "OK"}},
        {"deletion during a download: the row moved up to k is marked",
         "RowAt",
         2,
         [](auto& w, auto&) { w.DeleteRow(1); },
         {{"1.jpg", 100}, {"2.jpg", 101}, {"3.jpg", 103}, {"4.jpg", 104}},
         {"OK", "OK", "OK", "OK"}},
        {"the last row deleted during its download: nothing is marked, the pass ends",
         "RowAt",
         5,
         [](auto& w, auto&) { w.DeleteRow(4); },
         {{"1.jpg", 100}, {"2.jpg", 101}, {"3.jpg", 102}, {"4.jpg", 103}, {"5.jpg", 104}},
         {"OK", "OK", "OK", "OK"}},
        {"a Search replaces the rows: the pass goes on at its index into the same folder",
         "SetStatus",
         2,
         [](auto& w, auto& s) {
             // By now indexes 0 and 1 are done, so the pass continues at index 2 of the new list
             // and saves pictures 202 and 203 as 3.jpg and 4.jpg. The new rows at 0 and 1 are
             // never visited and keep "-".
             w.ClearRows();
             for (int i = 0; i < 4; ++i) {
                 w.AddRows({{"1-" + std::to_string(i + 1), s.Url("/img/" + std::to_string(200 + i)), "1", "1",
                             korvel::RowStatus::kNone}});
             }
         },
         {{"1.jpg", 100}, {"2.jpg", 101}, {"3.jpg", 202}, {"4.jpg", 203}},
         {"-", "-", "OK", "OK"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory directory;
        korvel::MemoryWindow rowsWindow;
        rowsWindow.SetRows(PictureRows(5));
        int seen = 0;
        rowsWindow.SetOnCall([&](const std::string& call) {
            // The && counts only calls that match the trigger, and the equality holds for a single
            // count, so the change runs once per case.
            if (call == c.trigger && ++seen == c.triggerNumber) {
                c.change(rowsWindow, service);
            }
        });
        DownloadGate rowsGate;
        settings.downloadJobs = 1;  // the row at k is read and marked as each one ends

        EXPECT_TRUE(korvel::RunDownloadPass(rowsWindow.Sinks(), {.keyword = "cat"}, settings, {}, rowsGate,
                                            directory.path())
                        .finished);

        std::vector<std::string> expectedFiles = {"data/korvel.db"};
        for (const auto& [file, picture] : c.files) {
            // Inserting before the last element keeps data/korvel.db at the end, so the list is
            // already in the sorted order it is compared in.
            expectedFiles.insert(expectedFiles.end() - 1, "data/cat/" + file);
            EXPECT_EQ(ReadFile(directory.path() / "data" / "cat" / file), PictureService::Picture(picture))
                << file;
        }
        EXPECT_EQ(directory.Files(), expectedFiles);
        EXPECT_EQ(Statuses(rowsWindow.Rows()), c.statuses);
        EXPECT_EQ(rowsWindow.Log(), std::vector<std::string>{kSuccessLine});
    }
}

TEST_F(DownloadPassTest, KeywordBecomesOneFolderInsideTheDownloadRoot) {
    // Slashes and control characters turn into "_", one for one, and so do the dots of a name made
    // of nothing else. Dots beside other text stay, as in ".._x". An empty keyword adds no folder,
    // and an overlong one is cut to 255 bytes, the usual limit for a file name on Linux.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"../x", "data/.._x/1.jpg"},
        {"a/b", "data/a_b/1.jpg"},
        {"..", "data/__/1.jpg"},
        {".", "data/_/1.jpg"},
        {"/tmp/evil", "data/_tmp_evil/1.jpg"},
        {"", "data/1.jpg"},
        {"美少女", "data/美少女/1.jpg"},
        {std::string(1000, 'k'), "data/" + std::string(255, 'k') + "/1.jpg"},
        {"\x01\x1f", "data/__/1.jpg"},
    };
    for (const auto& [keyword, file] : cases) {
        SCOPED_TRACE(keyword);
        ScratchDirectory directory;
        korvel::MemoryWindow keywordWindow;
        keywordWindow.SetRows(PictureRows(1, 5));
        DownloadGate keywordGate;

        korvel::RunDownloadPass(keywordWindow.Sinks(), {.keyword = keyword}, settings, {}, keywordGate,
                                directory.path())
            .finished;

        std::vector<std::string> expected = {file, "data/korvel.db"};
        // The picture does not always sort before the record: "data/1.jpg" does, but the UTF-8
        // bytes of "美少女" compare greater than "k".
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(directory.Files(), expected);
        EXPECT_EQ(ReadFile(directory.path() / file), PictureService::Picture(5));
    }
}

TEST_F(DownloadPassTest, AFolderThatCannotBeMadeOrWrittenFailsEveryRowAndTheFilesInItStay) {
    // A file stands where the keyword's folder should be.
    std::filesystem::create_directories(Data());
    std::ofstream(Data() / "cat") << "a file";
    window.SetRows(PictureRows(3));
    // Finished means the pass reached its end, not that anything was saved; here all three rows
    // fail and it is still true.
    EXPECT_TRUE(Run("cat"));
    EXPECT_EQ(Statuses(window.Rows()), std::vector<std::string>(3, "失败"));
    EXPECT_EQ(window.Rows().size(), 3u);
    // Said once, with the system's reason, before the summary.
    const std::string reason = std::make_error_code(std::errc::not_a_directory).message();
    EXPECT_EQ(window.Log(), (std::vector<std::string>{
                                "无法创建文件夹 " + (Data() / "cat").string() + "：" + reason + "！",
                                "失败原因：无法写入：" + reason + " ×3！", "下载完成：成功 0，失败 3！"}));
    EXPECT_EQ(ReadFile(Data() / "cat"), "a file");

    // A file where the download root should be: the line names the root.
    ScratchDirectory other;
    // With a plain file named data, neither the keyword's folder nor the record can be created, so
    // the log gains a line about the record that the previous case did not have.
    std::ofstream(other.path() / "data") << "a file";
    korvel::MemoryWindow rootWindow;
    rootWindow.SetRows(PictureRows(1));
    DownloadGate rootGate;
    EXPECT_TRUE(
        korvel::RunDownloadPass(rootWindow.Sinks(), {.keyword = "cat"}, settings, {}, rootGate, other.path())
            .finished);
    const std::vector<std::string> rootLog = rootWindow.Log();
    // Guards the indexing below. The order is folder, record, grouped reasons, summary; the
    // system's own wording is left out by matching prefixes.
    ASSERT_EQ(rootLog.size(), 4u);
    EXPECT_TRUE(rootLog[0].starts_with("无法创建文件夹 " + (other.path() / "data").string() + "："))
        << rootLog[0];
    EXPECT_TRUE(rootLog[0].ends_with("！")) << rootLog[0];
    // Nor can the record be kept there.
    EXPECT_TRUE(rootLog[1].starts_with("下载记录 data/korvel.db 无法使用：")) << rootLog[1];
    EXPECT_TRUE(rootLog[2].starts_with("失败原因：无法写入：")) << rootLog[2];
    EXPECT_EQ(rootLog[3], "下载完成：成功 0，失败 1！");

    // Folders stand where the pictures would go: nothing replaces them, the pictures take the next numbers.
    korvel::MemoryWindow dogWindow;
    dogWindow.SetRows(PictureRows(2));
    // One obstacle has content and the other is empty, so both kinds of folder are shown to
    // survive.
    std::filesystem::create_directories(Data() / "dog" / "1.jpg" / "inside");
    std::filesystem::create_directories(Data() / "dog" / "2.jpg");
    DownloadGate dogGate;
    // Which row gets which number depends on the order in which they are saved. Taken in turn, row
    // 1 passes over 1 and 2 and takes 3.jpg, then row 2 takes 4.jpg.
    EXPECT_TRUE(korvel::RunDownloadPass(dogWindow.Sinks(), {.keyword = "dog"}, korvel::test::OneAtATime(), {},
                                        dogGate, current.path())
                    .finished);
    EXPECT_EQ(Statuses(dogWindow.Rows()), std::vector<std::string>(2, "OK"));
    EXPECT_TRUE(std::filesystem::is_directory(Data() / "dog" / "1.jpg" / "inside"));
    EXPECT_TRUE(std::filesystem::is_directory(Data() / "dog" / "2.jpg"));
    EXPECT_EQ(ReadFile(Data() / "dog" / "3.jpg"), PictureService::Picture(100));
    EXPECT_EQ(ReadFile(Data() / "dog" / "4.jpg"), PictureService::Picture(101));
    // Two folders and two pictures, so nothing temporary is left over from the names that were
    // taken.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Data() / "dog"),
                            std::filesystem::directory_iterator()),
              4);
}

// Makes a directory unwritable, for root too where the file system allows: the immutable flag, or else
// its write permissions taken away. Undone at the end.
class UnwritableDirectory {
  public:
    // The directory must already exist, since permissions() throws when it cannot change it. The
    // flag is tried first because root ignores permission bits; an ordinary user normally may not
    // set the flag and gets the permission change instead.
    explicit UnwritableDirectory(std::filesystem::path dir) : dir_(std::move(dir)) {
        immutable_ = SetImmutable(true);
        if (!immutable_) {
            std::filesystem::permissions(dir_,
                                         std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_write |
                                             std::filesystem::perms::others_write,
                                         std::filesystem::perm_options::remove);
        }
    }
    // Has to run before the scratch directory is deleted, because entries cannot be removed from
    // an immutable or write-protected folder. A local object in the test body does this, as it is
    // destroyed before the fixture's members. In the permission case only the owner's write bit
    // comes back, which is enough for that removal.
    ~UnwritableDirectory() {
        if (immutable_) {
            SetImmutable(false);
        } else {
            std::filesystem::permissions(dir_, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
        }
    }
    // A copy would lift the protection when it was destroyed, while the original was still meant
    // to hold it.
    UnwritableDirectory(const UnwritableDirectory&) = delete;
    UnwritableDirectory& operator=(const UnwritableDirectory&) = delete;

    // False where neither way stops this process from writing (root on a file system without the flag).
    bool Holds() const {
        // Tries a real write instead of going by which method succeeded, since a permission change
        // can succeed and still not bind root. The temporary stream is closed by the end of the
        // condition, and the probe is then removed so the folder stays empty.
        const auto probe = dir_ / "probe";
        if (std::ofstream(probe)) {
            std::filesystem::remove(probe);
            return false;
        }
        return true;
    }

  private:
    // Reads the current flags, changes one bit and writes them back, so the directory's other
    // attributes survive. Returns false if the open or either ioctl fails, which sends the
    // constructor to the permission bits.
    bool SetImmutable(bool on) const {
        const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        // The && keeps the ioctl from being called with a descriptor of -1.
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return done;
    }

    std::filesystem::path dir_;
    // Remembers which method took effect, so that the destructor undoes that same one.
    bool immutable_ = false;
};

TEST_F(DownloadPassTest, AReadOnlyFolderFailsEveryRowAndThePassEndsNormally) {
    std::filesystem::create_directories(Data() / "cat");
    UnwritableDirectory readOnly(Data() / "cat");
    if (!readOnly.Holds()) {
        GTEST_SKIP() << "this file system lets the process write into any folder";
    }
    window.SetRows(PictureRows(2));
    EXPECT_TRUE(Run("cat"));
    EXPECT_EQ(Statuses(window.Rows()), std::vector<std::string>(2, "失败"));
    const std::vector<std::string> log = window.Log();
    // Just two lines: the folder already exists, so there is no complaint about creating it, and
    // data itself stays writable, so the record can be kept.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("失败原因：无法写入：")) << log[0];
    EXPECT_EQ(log[1], "下载完成：成功 0，失败 2！");
    // Failed writes must not leave partial files behind either.
    EXPECT_TRUE(std::filesystem::is_empty(Data() / "cat"));
}

TEST_F(DownloadPassTest, EmptyListStillEndsThePass) {
    EXPECT_TRUE(Run("cat"));

    // The folder is made even when there is no row to put into it.
    EXPECT_TRUE(std::filesystem::is_directory(Data() / "cat"));
    EXPECT_EQ(window.Log(), std::vector<std::string>{kSuccessLine});
    EXPECT_EQ(gate.State(), korvel::DownloadState::kParked);
}

TEST_F(DownloadPassTest, StopEndsThePassWithoutClosingSteps) {
    window.SetRows(PictureRows(3));
    std::stop_source stop;
    // The stop is requested while the first row is being marked, so that row's picture is already
    // saved and the other two have not been started.
    window.SetOnCall([&](const std::string& call) {
        if (call == "SetStatus") {
            stop.request_stop();
        }
    });
    // With more than one download at a time, other rows could already be in flight when the stop
    // comes, and the files and statuses below would vary.
    settings.downloadJobs = 1;

    EXPECT_FALSE(korvel::RunDownloadPass(window.Sinks(), {.keyword = "cat"}, settings, stop.get_token(), gate,
                                         current.path())
                     .finished);

    EXPECT_EQ(current.Files(), (std::vector<std::string>{"data/cat/1.jpg", "data/korvel.db"}));
    EXPECT_EQ(Statuses(window.Rows()), (std::vector<std::string>{"OK", "-", "-"}));
    // Neither the success line nor a summary is written after a stop, yet the progress strip is
    // still taken down, as checked below.
    EXPECT_TRUE(window.Log().empty());
    EXPECT_NE(gate.State(), korvel::DownloadState::kParked);
    EXPECT_FALSE(window.ProgressVisible());
}

}  // namespace

// With a quota, the pass waits for the rows a search still adds, from another thread, and ends once the
// pictures wanted are saved or held; the rows after them are left as they are.
TEST_F(DownloadPassTest, AQuotaTakesRowsAsTheyComeAndEndsWhenItIsMet) {
    struct Case {
        int wanted;
        int pages;  // of three rows each, added one after another
        int saved;
        int untouched;
    };
    const Case cases[] = {
        {4, 3, 4, 5},   // met on the second page: the rows after the fourth stay "-"
        {20, 3, 9, 0},  // the search ends first: every row is downloaded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        ScratchDirectory folder;
        korvel::MemoryWindow rows;
        korvel::PictureQuota quota(c.wanted);
        // Uses the window and the quota by reference. It is declared after both, so even on an
        // early exit the jthread joins before they are destroyed.
        std::jthread search([&] {
            for (int page = 0; page < c.pages; ++page) {
                // The pause lets the pass run out of rows and wait, instead of finding them all
                // there at the start.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::vector<ResultRow> added;
                for (int i = 0; i < 3; ++i) {
                    // The factor of 10 keeps addresses distinct across pages: 0 to 2, 10 to 12,
                    // then 20 to 22. A repeated one could be skipped as already held and upset the
                    // saved count.
                    added.push_back(PictureRow(std::to_string(page + 1) + "-" + std::to_string(i + 1),
                                               service.Url("/img/" + std::to_string(10 * page + i))));
                }
                rows.AddRows(added);
                // Called after AddRows with the running total, 3, 6 and then 9, so the rows it
                // announces are already in the window.
                quota.Listed(rows.RowCount());
            }
            // Tells the pass that no more rows will come. In the second case 20 are wanted and
            // only 9 exist, so the quota alone could never end it.
            quota.SearchEnded();
        });
        const korvel::DownloadOutcome outcome = korvel::RunDownloadPass(
            rows.Sinks(), {.keyword = "cat", .quota = &quota}, settings, {}, gate, folder.path());
        // In the first case the pass can end while the third page is still to come. Joining first
        // ensures all 9 rows are listed before the count of 4 saved and 5 untouched.
        search.join();

        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.saved, c.saved);
        const std::vector<std::string> statuses = Statuses(rows.Rows());
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "OK"), c.saved);
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "-"), c.untouched);
        // The search is not kept waiting on a pass that has ended.
        EXPECT_FALSE(quota.WaitForRoom({}));
    }
}
