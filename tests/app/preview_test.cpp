#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "tests/app/web_view_probe.h"
#include "tests/app/window_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_server.h"

namespace {

const std::string kHeader =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
    "<style>body{margin-top:0;margin-left:0;border: 0px;}</style>";

}  // namespace

using PreviewPages = WindowFixture;

TEST_F(PreviewPages, ShowAllWritesTheGalleryBytes) {
    const std::string line1 =
        "<img src=\"http://127.0.0.1:9/a.jpg\" height=\"200\" width=\"200\" loading=\"lazy\" title=\"1-1\" "
        "/>\r\n";
    const std::string line2 =
        "<img src=\"http://127.0.0.1:9/b.jpg\" height=\"200\" width=\"200\" loading=\"lazy\" title=\"1-2\" "
        "/>\r\n";

    QTest::mouseClick(ui->btn2, Qt::LeftButton);
    EXPECT_EQ(ReadPreviewPage(), kHeader + "\r\n");

    AddRows({{"1-1", "http://127.0.0.1:9/a.jpg", "640", "480"}});
    QTest::mouseClick(ui->btn2, Qt::LeftButton);
    EXPECT_EQ(ReadPreviewPage(), kHeader + line1);

    AddRows({{"1-2", "http://127.0.0.1:9/b.jpg", "320", "240"}});
    ui->N5->trigger();
    EXPECT_EQ(ReadPreviewPage(), kHeader + line1 + line2);
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(PreviewPages, RemoteTextIsEscapedInThePage) {
    AddRows({{"1-1\"><b>x</b>", "http://127.0.0.1:9/p?a=1&b=<2>", "640", "480"}});
    QTest::mouseClick(ui->btn2, Qt::LeftButton);
    EXPECT_EQ(ReadPreviewPage(),
              kHeader +
                  "<img src=\"http://127.0.0.1:9/p?a=1&amp;b=&lt;2&gt;\" height=\"200\" "
                  "width=\"200\" loading=\"lazy\" title=\"1-1&quot;&gt;&lt;b&gt;x&lt;/b&gt;\" />\r\n");
}

TEST_F(PreviewPages, SingleViewIsThirtyPixelsNarrowerThanTheBrowserView) {
    AddNumberedRows(3);
    ui->wb1->setFixedWidth(662);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(ui->wb1->width(), 662);
    window->GoToRow(1);
    EXPECT_EQ(ReadPreviewPage(),
              kHeader + "<img src=\"http://127.0.0.1:9/img/2.png\" max-width=\"632\" title=\"1-2\" />\r\n");
}

TEST_F(PreviewPages, AFailedWriteKeepsTheOldPageAndTellsWhy) {
    AddNumberedRows(1);
    QTest::mouseClick(ui->btn2, Qt::LeftButton);
    const std::string before = ReadPreviewPage();
    AddNumberedRows(40);
    {
        // As on a full disk: the longer page cannot be written whole.
        const korvel::test::FileSizeLimit full(before.size() + 100);

        QTest::mouseClick(ui->btn2, Qt::LeftButton);
        ASSERT_EQ(dialogs->shown().size(), 1u);
        EXPECT_EQ(dialogs->shown()[0].kind, ScriptedDialogs::Kind::Error);
        EXPECT_TRUE(dialogs->shown()[0].text.contains("yulan.html"))
            << dialogs->shown()[0].text.toStdString();

        // Through the worker interface the failure ends quietly.
        dialogs->Forget();
        window->port()->ShowAll();
        EXPECT_TRUE(dialogs->shown().empty());
    }
    EXPECT_EQ(ReadPreviewPage(), before);
    // Nothing but the old page: no partial or temporary file beside it.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"yulan.html"});
}

TEST_F(PreviewPages, StartPageIsShownAtCreation) {
    QSignalSpy loaded(ui->wb1, &QWebEngineView::loadFinished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20'000));
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_TRUE(ui->wb1->url().isLocalFile()) << ui->wb1->url().toString().toStdString();
    EXPECT_TRUE(ui->wb1->url().path().endsWith("/start.html"));
    EXPECT_EQ(ui->wb1->title(), "Korvel");
}

TEST_F(PreviewPages, TheGalleryShowsEveryPictureFromItsAddress) {
    korvel::test::TestServer server;
    const std::string png = PngBytes(Qt::darkCyan);
    server.server().Get(R"(/img/(\d+)\.png)", [&png](const httplib::Request&, httplib::Response& res) {
        res.set_content(png, "image/png");
    });
    // One reply per connection: the browser opens several at once, and a kept-alive one would hold the
    // server's few workers.
    server.server().set_keep_alive_max_count(1);
    server.Start();
    AddNumberedRows(7, server.Url("/img"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QSignalSpy loaded(ui->wb1, &QWebEngineView::loadFinished);
    QTest::mouseClick(ui->btn2, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !loaded.isEmpty() &&
                   ui->wb1->url() ==
                       QUrl::fromLocalFile(QString::fromStdString((scratch / "yulan.html").string()));
        },
        20'000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return LoadedPictures(ui->wb1) == 7; }, 20'000))
        << LoadedPictures(ui->wb1) << " pictures loaded";
    EXPECT_EQ(Evaluate(ui->wb1, "document.images[0].width").toInt(), 200);

    // The single view of one row shows that one picture.
    loaded.clear();
    window->GoToRow(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20'000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return LoadedPictures(ui->wb1) == 1; }, 20'000));
    EXPECT_EQ(Evaluate(ui->wb1, "document.images[0].title").toString(), "1-4");
}
