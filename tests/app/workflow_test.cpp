// Search, download, pause and continue, open folder and sweep, run from the window's own handlers with
// real workers against a local server.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/workers.h"
#include "tests/app/held_route.h"
#include "tests/app/scoped_environment.h"
#include "tests/app/web_view_probe.h"
#include "tests/app/window_fixture.h"
#include "tests/support/bing_stand_in.h"
#include "tests/support/result_page.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_server.h"

namespace {

// A small JPEG for picture n of a page, different for each.
std::string JpegPicture(int page, int n) {
    return korvel::test::TestPicture(page * 100 + n);
}

using korvel::test::ReadFile;

class Workflow : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        auto& s = server.server();
        s.Get("/search/flip", [this](const httplib::Request& request, httplib::Response& response) {
            const int page = std::stoi(request.get_param_value("pn")) / 10 + 1;
            response.set_content(
                korvel::test::MakeResultPage(korvel::test::MakeEntries(page, 3, server.Url(""))),
                "text/html; charset=utf-8");
        });
        // Pictures n-2 answer "404 Not Found"; the others are small PNGs, or text when asked with ?text.
        s.Get(R"(/img/(\d+)-(\d+)\.jpg)", [](const httplib::Request& request, httplib::Response& response) {
            if (request.matches[2] == "2" && request.has_param("text")) {
                response.status = 404;
                response.set_content("<h1>404 Not Found</h1>", "text/html");
            } else if (request.has_param("text")) {
                response.set_content(
                    JpegPicture(std::stoi(request.matches[1]), std::stoi(request.matches[2])), "image/jpeg");
            } else {
                static const std::string png = PngBytes(Qt::darkCyan);
                response.set_content(png, "image/png");
            }
        });
        // A photograph and a smaller, recompressed copy of it.
        s.Get(R"(/photo/(\w+)\.jpg)", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.matches[1] == "copy"
                                     ? korvel::test::NearCopy(9, 600, 400, 0.5)
                                     : korvel::test::TestPicture(9, ".jpg", 600, 400),
                                 "image/jpeg");
        });
        held.Install(s, "/held.jpg");
        server.Start();
        searchHost.emplace("KORVEL_SEARCH_HOST", QByteArray::fromStdString(server.host()));
        // One picture at a time: the cases below hold one row's transfer and look at the next one.
        window->SetPassSettings({.pageWait = std::chrono::milliseconds(0),
                                 .downloadWait = std::chrono::milliseconds(0),
                                 .downloadJobs = 1});
        ShowWithTheWebEngineStarted();
    }

    void TearDown() override {
        held.Release();
        WindowFixture::TearDown();
        searchHost.reset();
    }

    bool ShowsThePreviewPage() {
        const std::string page = (scratch / "yulan.html").string();
        return QTest::qWaitFor([&] { return LoadedPath() == page; }, 10'000);
    }
    bool WaitForWorkers() {
        // The last calls of a worker that has ended may still wait to run on the UI thread.
        return QTest::qWaitFor([&] { return window->WorkersEndedAndHeard(); }, 10'000);
    }
    bool WaitUntilParked() {
        return QTest::qWaitFor(
            [this] {
                const xiazai* current = window->workers().CurrentDownload();
                return current != nullptr && current->State() == korvel::DownloadState::kParked;
            },
            10'000);
    }

    std::optional<ScopedEnvironment> searchHost;
    korvel::test::TestServer server;
    HeldRoute held;  // released before the server goes
};

TEST_F(Workflow, SearchFillsTheListAndShowsTheGallery) {
    ui->edt1->setText(QStringLiteral("cat"));
    ui->cbbpage->setCurrentIndex(1);
    dialogs->AnswerConfirm(false);
    ui->btn1->click();
    EXPECT_TRUE(WaitForWorkers());
    EXPECT_EQ(window->resultList().Count(), 0);  // Cancel starts nothing

    dialogs->AnswerConfirm(true);
    ui->btn1->click();
    ASSERT_EQ(dialogs->shown().back().caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs->shown().back().text, QStringLiteral("点击搜索按钮后，略等片刻即可查看采集结果！"));
    // The search runs for the boxes as they stood when it started.
    ui->edt1->setText(QStringLiteral("dog"));
    ui->cbbpage->setCurrentIndex(0);
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Ids(),
              (std::vector<std::string>{"1-1", "1-2", "1-3", "2-1", "2-2", "2-3", "3-1", "3-2", "3-3"}));
    EXPECT_EQ(ui->lblheji->text(), QStringLiteral("8"));
    EXPECT_EQ(ui->mmo1->toPlainText(),
              QStringLiteral("==== 采集 \" cat\" 开始工作！ ====\n采集第 \" 1\" 页，合集记录数 3！\n"
                             "采集第 \" 2\" 页，合集记录数 3！\n采集第 \" 3\" 页，合集记录数 3！\n"
                             "==== Success！采集任务结束！ ===="));
    EXPECT_TRUE(ShowsThePreviewPage());
    EXPECT_TRUE(QTest::qWaitFor([&] { return LoadedPictures(ui->wb1) == 9; }, 20'000));
    EXPECT_FALSE(ui->progressBar->isVisible());

    // An empty keyword box asks nothing.
    dialogs->Forget();
    ui->edt1->clear();
    ui->btn1->click();
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(Workflow, DownloadMarksRowsOpensTheRootAndContinueRunsAgain) {
    ui->edt1->setText(QStringLiteral("cat"));
    AddRows({{"1-1", server.Url("/img/1-1.jpg?text"), "1", "1"},
             {"1-2", server.Url("/img/1-2.jpg?text"), "1", "1"},
             {"1-3", server.Url("/img/1-3.jpg?text"), "1", "1"}});
    ui->btn10->click();
    EXPECT_EQ(dialogs->shown().back().text, QStringLiteral("确定要现在下载吗?"));
    EXPECT_FALSE(ui->btn10->isEnabled());
    EXPECT_FALSE(ui->N6->isEnabled());
    ASSERT_TRUE(WaitUntilParked());
    // The buttons are enabled by the pass's last window call, just after the worker parks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->btn10->isEnabled(); }, 10'000));

    const auto folder = scratch / "data" / "cat";
    EXPECT_EQ(ReadFile(folder / "1.jpg"), JpegPicture(1, 1));
    EXPECT_FALSE(std::filesystem::exists(folder / "2.jpg"));
    EXPECT_EQ(ReadFile(folder / "3.jpg"), JpegPicture(1, 3));
    EXPECT_EQ(window->resultList().Row(0).status, korvel::RowStatus::kOk);
    EXPECT_EQ(window->resultList().Row(1).status, korvel::RowStatus::kFailed);
    // The failed row says why in its 下载 column's tool tip; the other columns keep the source page's.
    EXPECT_EQ(ui->lv1->model()->index(1, 4).data(Qt::ToolTipRole).toString(), QStringLiteral("HTTP 404"));
    EXPECT_NE(ui->lv1->model()->index(1, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("HTTP 404"));
    EXPECT_EQ(ui->mmo1->toPlainText(), QStringLiteral("失败原因：HTTP 404 ×1！\n下载完成：成功 2，失败 1！"));
    EXPECT_EQ(folders.opened, std::vector<QString>{QString::fromStdString((scratch / "data").string())});
    EXPECT_TRUE(ui->btn10->isEnabled());
    EXPECT_TRUE(ui->N6->isEnabled());
    EXPECT_TRUE(ui->btn11->isEnabled());
    EXPECT_TRUE(ui->btn12->isEnabled());

    // Continue on the parked worker runs the whole pass again over the rows as they are now, into the
    // folder of the keyword the box holds now, so every row is fetched again.
    window->port()->DeleteRow(1);
    ui->edt1->setText(QStringLiteral("dog"));
    ui->btn11->click();
    EXPECT_FALSE(ui->btn11->isEnabled());
    EXPECT_TRUE(ui->btn12->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return folders.opened.size() == 2; }, 10'000));
    EXPECT_EQ(ReadFile(scratch / "data" / "dog" / "2.jpg"), JpegPicture(1, 3));
    EXPECT_TRUE(ui->mmo1->toPlainText().endsWith(QStringLiteral("所有数据全部下载成功！")));
}

// 搜索服务 ▸ 百度和必应: both services' rows in one list, each ID naming its service, and their pictures in
// the keyword's one folder, a picture both return saved once.
TEST_F(Workflow, BothServicesFillOneListAndOneFolder) {
    korvel::test::BingStandIn bing;
    bing.SetPage(1, korvel::test::MakeBingAnswer({
                        {.address = server.Url("/img/1-1.jpg"), .width = 640, .height = 480},
                        {.address = server.Url("/img/7-1.jpg?text"), .width = 320},
                    }));
    const ScopedEnvironment bingHost("KORVEL_BING_HOST", QByteArray::fromStdString(bing.host()));
    ui->mnuServiceBoth->trigger();
    ui->edt1->setText(QStringLiteral("cat"));
    ui->cbbpage->setCurrentIndex(0);
    dialogs->AnswerConfirm(true);
    ui->btn1->click();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1-1", "1-2", "1-3", "必应1-1", "必应1-2"}));
    EXPECT_EQ(ui->mmo1->toPlainText(),
              QStringLiteral("==== 采集 \" cat\" 开始工作！ ====\n采集第 \" 1\" 页，合集记录数 3！\n"
                             "采集必应第 \" 1\" 页，合集记录数 2！\n==== Success！采集任务结束！ ===="));
    EXPECT_EQ(window->resultList().Row(4).height, "0");
    EXPECT_EQ(bing.Referers(), std::vector<std::string>{"http://" + bing.host() + "/"});

    ui->btn10->click();
    ASSERT_TRUE(WaitUntilParked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->btn10->isEnabled(); }, 10'000));
    // Baidu's three rows share one picture's bytes; Bing's first row has Baidu's first address.
    const auto folder = scratch / "data" / "cat";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"1.png", "5.jpg"}));
    EXPECT_EQ(ReadFile(folder / "5.jpg"), JpegPicture(7, 1));
    EXPECT_TRUE(ui->mmo1->toPlainText().endsWith(
        QStringLiteral("\n跳过已有图片 3 张（地址相同 1，内容相同 2，相似 0）！\n所有数据全部下载成功！")))
        << ui->mmo1->toPlainText().toStdString();
}

// The menu item 下载时跳过相似图片 is read as each pass starts; lv1 shows the skipped rows' statuses.
TEST_F(Workflow, SkippedRowsShowInTheListAndTheMenuItemDecidesOnNearCopies) {
    ui->edt1->setText(QStringLiteral("cat"));
    AddRows({{"1-1", server.Url("/photo/original.jpg"), "1", "1"},
             {"1-2", server.Url("/photo/copy.jpg"), "1", "1"},
             {"1-3", server.Url("/photo/original.jpg"), "1", "1"}});
    ASSERT_FALSE(ui->mnuSkipSimilar->isChecked());
    ui->mnuSkipSimilar->trigger();
    ui->btn10->click();
    ASSERT_TRUE(WaitUntilParked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->btn10->isEnabled(); }, 10'000));

    const auto status = [&](int row) { return ui->lv1->model()->index(row, 4).data().toString(); };
    EXPECT_EQ(status(0), QStringLiteral("OK"));
    EXPECT_EQ(status(1), QStringLiteral("相似"));
    EXPECT_EQ(status(2), QStringLiteral("已有"));
    EXPECT_EQ(
        ui->mmo1->toPlainText(),
        QStringLiteral("跳过已有图片 2 张（地址相同 1，内容相同 0，相似 1）！\n所有数据全部下载成功！"));

    // Unchecked before Continue: the next pass keeps the near copy.
    ui->mnuSkipSimilar->trigger();
    ui->btn11->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return folders.opened.size() == 2; }, 10'000));
    EXPECT_EQ(status(0), QStringLiteral("已有"));
    EXPECT_EQ(status(1), QStringLiteral("OK"));
    EXPECT_EQ(ReadFile(scratch / "data" / "cat" / "2.jpg"), korvel::test::NearCopy(9, 600, 400, 0.5));
}

TEST_F(Workflow, PauseHoldsTheWorkerBeforeItsNextRowUntilContinue) {
    ui->edt1->setText(QStringLiteral("cat"));
    AddRows({{"1-1", server.Url("/held.jpg"), "1", "1"}, {"1-2", server.Url("/img/1-1.jpg?text"), "1", "1"}});
    ui->btn10->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.Entered(); }, 10'000));
    ui->btn12->click();
    EXPECT_FALSE(ui->btn12->isEnabled());
    EXPECT_TRUE(ui->btn11->isEnabled());
    EXPECT_EQ(window->workers().CurrentDownload()->State(), korvel::DownloadState::kPauseRequested);

    held.Release();  // the download in progress ends (cut short), then the worker pauses
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->workers().CurrentDownload()->State() == korvel::DownloadState::kPaused; },
        10'000));
    EXPECT_EQ(window->resultList().Row(0).status, korvel::RowStatus::kFailed);
    EXPECT_EQ(window->resultList().Row(1).status, korvel::RowStatus::kNone);

    ui->btn11->click();
    ASSERT_TRUE(WaitUntilParked());
    EXPECT_EQ(window->resultList().Row(1).status, korvel::RowStatus::kOk);
}

// The pass reads its rows without the UI thread: held busy from the moment the user has deleted a row, the
// window answers nothing, yet the pass ends, numbering each row by where it stands when it is reached.
TEST_F(Workflow, ADownloadRunsOnWhileTheUiThreadIsBusyAndSeesTheUsersDeletion) {
    ui->edt1->setText(QStringLiteral("cat"));
    AddRows({{"1-1", server.Url("/held.jpg"), "1", "1"},
             {"1-2", server.Url("/img/1-2.jpg?text"), "1", "1"},
             {"1-3", server.Url("/img/1-3.jpg?text"), "1", "1"},
             {"2-1", server.Url("/img/2-1.jpg?text"), "1", "1"}});
    ui->btn10->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.Entered(); }, 10'000));
    window->GoToRow(1);
    ui->btn6->click();  // 删除 the row under the cursor, 1-2
    ASSERT_EQ(Ids(), (std::vector<std::string>{"1-1", "1-3", "2-1"}));

    held.Release();
    // This thread is the UI thread: it turns no event loop until the pass has parked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window->workers().CurrentDownload()->State() != korvel::DownloadState::kParked &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(window->workers().CurrentDownload()->State(), korvel::DownloadState::kParked);

    const auto folder = scratch / "data" / "cat";
    EXPECT_EQ(ReadFile(folder / "2.jpg"), JpegPicture(1, 3));
    EXPECT_EQ(ReadFile(folder / "3.jpg"), JpegPicture(2, 1));
    EXPECT_FALSE(std::filesystem::exists(folder / "4.jpg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->btn10->isEnabled(); }, 10'000));
    const auto status = [&](int row) { return ui->lv1->model()->index(row, 4).data().toString(); };
    EXPECT_EQ(status(0), QStringLiteral("失败"));
    EXPECT_EQ(status(1), QStringLiteral("OK"));
    EXPECT_EQ(status(2), QStringLiteral("OK"));
    EXPECT_TRUE(ui->mmo1->toPlainText().endsWith(QStringLiteral("下载完成：成功 2，失败 1！")));
}

TEST_F(Workflow, StartDownloadNeedsAKeywordAndRows) {
    ui->btn10->click();  // keyword but no rows
    ui->edt1->clear();
    AddRows({{"1-1", server.Url("/img/1-1.jpg?text"), "1", "1"}});
    ui->btn10->click();  // rows but no keyword
    ui->N6->trigger();
    EXPECT_TRUE(dialogs->shown().empty());
    EXPECT_EQ(window->workers().CurrentDownload(), nullptr);
    EXPECT_TRUE(ui->btn10->isEnabled());
}

TEST_F(Workflow, OpenFolderAsksTheDesktopForTheDownloadRoot) {
    ui->btn9->click();
    ui->N7->trigger();
    const QString root = QString::fromStdString((scratch / "data").string());
    EXPECT_EQ(folders.opened, (std::vector<QString>{root, root}));
    EXPECT_TRUE(ui->mmo1->toPlainText().isEmpty());
}

// Where nothing can open a folder, the log says so instead of Qt on standard error alone.
TEST_F(Workflow, OpenFolderWithNoLauncherSaysSoInTheLog) {
    {
        const NoLauncher none(folders);
        ui->btn9->click();
    }
    const QString root = QString::fromStdString((scratch / "data").string());
    EXPECT_EQ(ui->mmo1->toPlainText(), QStringLiteral("无法打开目录 ") + root +
                                           QStringLiteral("：找不到打开文件夹的程序（请安装 xdg-utils）！"));
    EXPECT_TRUE(folders.opened.empty());

    // With a launcher again, the folder opens and the log says nothing more.
    ui->N7->trigger();
    EXPECT_EQ(folders.opened, std::vector<QString>{root});
    EXPECT_EQ(ui->mmo1->toPlainText().count(QLatin1Char('\n')), 0);
}

TEST_F(Workflow, SweepDropsRowsThatAnswerNotFoundAndShowsAll) {
    ui->edt1->setText(QStringLiteral("cat"));
    AddRows({{"1-1", server.Url("/img/1-1.jpg?text"), "1", "1"},
             {"1-2", server.Url("/img/1-2.jpg?text"), "1", "1"},
             {"1-3", "file:///etc/passwd", "1", "1"}});
    window->port()->SetSizeFigure(7);
    ui->btn7->click();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1-1", "1-3"}));
    EXPECT_EQ(ui->lblheji->text(), QStringLiteral("7"));
    EXPECT_TRUE(ui->mmo1->toPlainText().isEmpty());
    EXPECT_TRUE(ShowsThePreviewPage());
}

}  // namespace
