#include <sqlite3.h>

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "app/workers.h"
#include "download/download_record.h"
#include "gallery/thumbnails.h"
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
        ASSERT_TRUE(WaitForPreviewPage());
        ASSERT_EQ(dialogs->shown().size(), 1u);
        EXPECT_EQ(dialogs->shown()[0].kind, ScriptedDialogs::Kind::kError);
        EXPECT_TRUE(dialogs->shown()[0].text.contains("yulan.html"))
            << dialogs->shown()[0].text.toStdString();

        // As the last step of a pass (here the sweep, which keeps the rows) the failure ends quietly.
        dialogs->Forget();
        ui->edt1->setText(QStringLiteral("cat"));
        window->btn7Click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->WorkersEndedAndHeard(); }, 20'000));
        ASSERT_TRUE(WaitForPreviewPage());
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

namespace {

// A picture host that guards its originals: without a Referer each answers 403, as hotlink guards do,
// while the service's copies are served to anyone. Copies named in missing are not there (404).
class GuardedHost {
  public:
    explicit GuardedHost(std::set<std::string> missing = {}) : missing_(std::move(missing)) {
        server_.server().Get(R"(/(orig|thumb|middle|hover)/(\d+)\.png)",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 const std::string path = request.path;
                                 if ((request.matches[1] == "orig" && !request.has_header("Referer")) ||
                                     missing_.contains(path)) {
                                     response.status = request.matches[1] == "orig" ? 403 : 404;
                                     return;
                                 }
                                 response.set_content(picture_, "image/png");
                             });
        // One reply per connection: the browser opens several at once.
        server_.server().set_keep_alive_max_count(1);
        server_.Start();
    }

    std::string Url(const std::string& kind, int n) const {
        return server_.Url("/" + kind + "/" + std::to_string(n) + ".png");
    }
    korvel::ResultRow Row(int n, bool withCopies = true) const {
        korvel::ResultRow row{"1-" + std::to_string(n), Url("orig", n), "3000", "2000",
                              korvel::RowStatus::kNone};
        if (withCopies) {
            row.source.thumbAddress = Url("thumb", n);
            row.source.middleAddress = Url("middle", n);
            row.source.hoverAddress = Url("hover", n);
        }
        return row;
    }
    std::vector<std::string> Targets() const { return server_.Targets(); }

  private:
    std::set<std::string> missing_;
    std::string picture_ = PngBytes(Qt::darkMagenta);
    korvel::test::TestServer server_;
};

// Every picture of the page has either loaded or failed for good.
bool Settled(QWebEngineView* view) {
    return Evaluate(view, QStringLiteral("Array.from(document.images).every(i => i.complete)")).toBool();
}

// The address the picture at index shows: for a gallery tile drawn into a canvas, the address it was
// drawn from.
QString PictureSource(QWebEngineView* view, int index) {
    return Evaluate(view, QStringLiteral("(i => i.previousElementSibling instanceof HTMLCanvasElement ? "
                                         "i.getAttribute('data-src') : i.currentSrc)(document.images[%1])")
                              .arg(index))
        .toString();
}

}  // namespace

class GalleryPictures : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ShowWithTheWebEngineStarted();
    }

    // Runs a command that shows a preview page and waits until the view has loaded it and every
    // picture on it has loaded or failed.
    void ShowAndSettle(const std::function<void()>& command) {
        QSignalSpy loaded(ui->wb1, &QWebEngineView::loadFinished);
        command();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !loaded.isEmpty() && ui->wb1->url().toLocalFile().endsWith("/yulan.html"); },
            20'000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(ui->wb1); }, 20'000));
    }
};

TEST_F(GalleryPictures, TilesComeFromTheServicesCopiesAndFallBackInOrder) {
    // Row 2 lacks its thumb, row 3 both copies; every original is guarded; row 4 has no copies at all.
    const GuardedHost host({"/thumb/2.png", "/thumb/3.png", "/middle/3.png"});
    window->port()->AddRows({host.Row(1), host.Row(2), host.Row(3), host.Row(4, false)});

    ShowAndSettle([&] { QTest::mouseClick(ui->btn2, Qt::LeftButton); });
    EXPECT_EQ(LoadedPictures(ui->wb1), 2);
    EXPECT_EQ(PictureSource(ui->wb1, 0).toStdString(), host.Url("thumb", 1));
    EXPECT_EQ(PictureSource(ui->wb1, 1).toStdString(), host.Url("middle", 2));
    // A tile that nothing loads for ends broken on its original, as a tile without copies does.
    EXPECT_EQ(PictureSource(ui->wb1, 2).toStdString(), host.Url("orig", 3));
    EXPECT_EQ(PictureSource(ui->wb1, 3).toStdString(), host.Url("orig", 4));
    const std::vector<std::string> targets = host.Targets();
    for (const char* unasked : {"/orig/1.png", "/orig/2.png", "/hover/1.png", "/middle/1.png"}) {
        EXPECT_EQ(std::count(targets.begin(), targets.end(), unasked), 0) << unasked;
    }
}

TEST_F(GalleryPictures, TheSingleViewFallsBackToTheLargestCopyAndSaysSo) {
    const GuardedHost host({"/hover/2.png"});
    window->port()->AddRows({host.Row(1), host.Row(2), host.Row(3, false)});

    ShowAndSettle([&] { window->GoToRow(0); });
    EXPECT_EQ(PictureSource(ui->wb1, 0).toStdString(), host.Url("hover", 1));
    EXPECT_EQ(Evaluate(ui->wb1, "document.images[0].title").toString(), QString("1-1（服务端副本）"));
    EXPECT_EQ(ui->wb1->title(), QString("1-1（服务端副本）"));

    // Next: the hover copy is missing too, so the middle one shows.
    ShowAndSettle([&] { QTest::mouseClick(ui->btn5, Qt::LeftButton); });
    EXPECT_EQ(PictureSource(ui->wb1, 0).toStdString(), host.Url("middle", 2));
    EXPECT_EQ(Evaluate(ui->wb1, "document.images[0].title").toString(), QString("1-2（服务端副本）"));

    // Without copies the broken original stays, under its own title.
    ShowAndSettle([&] { QTest::mouseClick(ui->btn5, Qt::LeftButton); });
    EXPECT_EQ(LoadedPictures(ui->wb1), 0);
    EXPECT_EQ(Evaluate(ui->wb1, "document.images[0].title").toString(), QString("1-3"));
}

TEST_F(GalleryPictures, ASavedPictureShowsFromThisMachineOnceItsThumbnailIsMade) {
    const GuardedHost host;
    ui->edt1->setText(QStringLiteral("猫 #1"));
    const std::filesystem::path folder = scratch / "data" / "猫 #1";
    std::filesystem::create_directories(folder);
    {
        std::ofstream(folder / "1.png", std::ios::binary) << PngBytes(Qt::darkGreen);
        korvel::DownloadRecord record(scratch / "data" / "korvel.db");
        record.Add({.folder = "猫 #1",
                    .file = "1.png",
                    .address = host.Url("orig", 1),
                    .sha256 = "a",
                    .type = "png"});
    }
    window->port()->AddRows({host.Row(1)});

    // The thumbnail is missing: the first Show all shows the service's copy while the thumbnail is made
    // off the UI thread, and the next one shows the thumbnail.
    ShowAndSettle([&] { QTest::mouseClick(ui->btn2, Qt::LeftButton); });
    EXPECT_EQ(PictureSource(ui->wb1, 0).toStdString(), host.Url("thumb", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ThumbnailsBeingMade() == 0; }, 20'000));
    const std::filesystem::path thumbnail = korvel::ThumbnailPath(folder / "1.png");
    EXPECT_EQ(thumbnail.parent_path(), thumbnailCache / "thumbnails" / "large");
    EXPECT_TRUE(std::filesystem::exists(thumbnail));

    ShowAndSettle([&] { QTest::mouseClick(ui->btn2, Qt::LeftButton); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return LoadedPictures(ui->wb1) == 1; }, 20'000));
    EXPECT_EQ(QUrl(PictureSource(ui->wb1, 0)).toLocalFile().toStdString(), thumbnail.string());

    ShowAndSettle([&] { window->GoToRow(0); });
    EXPECT_EQ(LoadedPictures(ui->wb1), 1);
    EXPECT_EQ(QUrl(PictureSource(ui->wb1, 0)).toLocalFile().toStdString(), (folder / "1.png").string());
    EXPECT_EQ(Evaluate(ui->wb1, "document.images[0].title").toString(), QString("1-1"));
    // Nothing but the copy the first gallery showed.
    EXPECT_EQ(host.Targets(), std::vector<std::string>{"/thumb/1.png"});
}

// The single view shows what the folder holds: a saved copy says it is one, and a saved file that does not
// load falls back to the row's original before the service's copies.
TEST_F(GalleryPictures, TheSingleViewShowsTheSavedFileSaysWhenItIsACopyAndFallsBackToTheOriginal) {
    const GuardedHost host;
    ui->edt1->setText(QStringLiteral("cat"));
    const std::filesystem::path folder = scratch / "data" / "cat";
    std::filesystem::create_directories(folder);
    {
        std::ofstream(folder / "1.png", std::ios::binary) << PngBytes(Qt::darkGreen);
        std::ofstream(folder / "2.png", std::ios::binary) << "no longer a picture";
        korvel::DownloadRecord record(scratch / "data" / "korvel.db");
        record.Add({.folder = "cat",
                    .file = "1.png",
                    .address = host.Url("orig", 1),
                    .sha256 = "a",
                    .type = "png",
                    .fetchedFrom = host.Url("thumb", 1)});
        record.Add(
            {.folder = "cat", .file = "2.png", .address = host.Url("orig", 2), .sha256 = "b", .type = "png"});
    }
    window->port()->AddRows({host.Row(1), host.Row(2)});

    ShowAndSettle([&] { window->GoToRow(0); });
    EXPECT_EQ(LoadedPictures(ui->wb1), 1);
    EXPECT_EQ(QUrl(PictureSource(ui->wb1, 0)).toLocalFile().toStdString(), (folder / "1.png").string());
    EXPECT_EQ(Evaluate(ui->wb1, "document.images[0].title").toString(), QString("1-1（服务端副本）"));

    // The guarded original refuses a page without a Referer, so the largest copy ends it, and says so.
    ShowAndSettle([&] { window->GoToRow(1); });
    EXPECT_EQ(PictureSource(ui->wb1, 0).toStdString(), host.Url("hover", 2));
    EXPECT_EQ(Evaluate(ui->wb1, "document.images[0].title").toString(), QString("1-2（服务端副本）"));
    const std::vector<std::string> targets = host.Targets();
    const auto original = std::find(targets.begin(), targets.end(), "/orig/2.png");
    ASSERT_NE(original, targets.end());
    EXPECT_LT(original - targets.begin(),
              std::find(targets.begin(), targets.end(), "/hover/2.png") - targets.begin());
}

// Next never waits for the record: while another program holds it locked, the cursor and labels move at
// once and the single view waits off the UI thread; once the lock goes it shows the saved file.
TEST_F(GalleryPictures, NextMovesAtOnceWhileTheRecordIsLockedAndShowsTheSavedFileAfter) {
    const GuardedHost host;
    ui->edt1->setText(QStringLiteral("cat"));
    const std::filesystem::path folder = scratch / "data" / "cat";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "2.png", std::ios::binary) << PngBytes(Qt::darkGreen);
    korvel::DownloadRecord(scratch / "data" / "korvel.db")
        .Add(
            {.folder = "cat", .file = "2.png", .address = host.Url("orig", 2), .sha256 = "a", .type = "png"});
    window->port()->AddRows({host.Row(1), host.Row(2)});
    window->GoToRow(0);
    ASSERT_TRUE(WaitForPreviewPage());

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((scratch / "data" / "korvel.db").c_str(), &raw), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> locker(raw, &sqlite3_close);
    // Held alone: no other connection reads it until this one closes.
    ASSERT_EQ(sqlite3_exec(locker.get(), "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    {
        sqlite3* reader = nullptr;
        ASSERT_EQ(
            sqlite3_open_v2((scratch / "data" / "korvel.db").c_str(), &reader, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
        const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closed(reader, &sqlite3_close);
        ASSERT_EQ(sqlite3_exec(reader, "SELECT count(*) FROM pictures", nullptr, nullptr, nullptr),
                  SQLITE_BUSY)
            << "the record is not locked against readers";
    }

    QTest::mouseClick(ui->btn5, Qt::LeftButton);
    EXPECT_EQ(ui->lblnum->text(), "1");
    EXPECT_EQ(ui->lblid->text(), "1-2");
    QTest::qWait(300);
    EXPECT_TRUE(window->PreviewBeingMade()) << "the single view did not wait for the locked record";

    locker.reset();
    ASSERT_TRUE(WaitForPreviewPage());
    EXPECT_NE(ReadPreviewPage().find("2.png"), std::string::npos) << ReadPreviewPage();
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(GalleryPictures, HostileAddressesRunNothingInThePage) {
    const GuardedHost host;
    const std::string base = host.Url("thumb", 1);
    const std::string hostile[] = {
        base + "?\"onerror=\"window.pwned=1",
        base + "?'onerror='window.pwned=1'",
        base + "?</script><script>window.pwned=1</script>",
        base + "?a=1&b=2&amp;c<script>window.pwned=1</script>",
        "javascript:window.pwned=1",
    };
    std::vector<korvel::ResultRow> rows;
    for (const std::string& address : hostile) {
        korvel::ResultRow row{"1-" + std::to_string(rows.size() + 1), address, "1", "1",
                              korvel::RowStatus::kNone};
        // A thumb the host does not have, so each tile walks on to its middle copy.
        row.source.thumbAddress =
            host.Url("gone", 1) + "?\"onerror=\"window.pwned=2\"'</script><script>window.pwned=2</script>";
        row.source.middleAddress = address;
        row.source.hoverAddress = "javascript:window.pwned=3";
        rows.push_back(row);
    }
    window->port()->AddRows(rows);

    ShowAndSettle([&] { QTest::mouseClick(ui->btn2, Qt::LeftButton); });
    EXPECT_EQ(Evaluate(ui->wb1, "typeof window.pwned").toString(), QString("undefined"));
    EXPECT_EQ(Evaluate(ui->wb1, "document.scripts.length").toInt(), 1);
    EXPECT_EQ(Evaluate(ui->wb1, "document.images.length").toInt(), static_cast<int>(rows.size()));
    // The http middle copies reached the server and loaded, quotes, tags and all. Each is its tile's last
    // address, so they load one after another.
    EXPECT_TRUE(QTest::qWaitFor([&] { return LoadedPictures(ui->wb1) == 4; }, 20'000))
        << LoadedPictures(ui->wb1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(PictureSource(ui->wb1, i).left(30).toStdString(), host.Url("thumb", 1).substr(0, 30)) << i;
    }
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        ShowAndSettle([&] { window->GoToRow(i); });
        EXPECT_EQ(Evaluate(ui->wb1, "typeof window.pwned").toString(), QString("undefined")) << i;
        EXPECT_LE(Evaluate(ui->wb1, "document.scripts.length").toInt(), 1) << i;
    }
}

TEST_F(GalleryPictures, MissingCopiesSharedByManyTilesFetchNoOriginalFarFromTheView) {
    // The same picture stands on many result pages, so every tile shares one thumb and one middle copy,
    // and both are missing: the browser answers the second tile's failure from its cache at once.
    const GuardedHost host({"/thumb/0.png", "/middle/0.png"});
    constexpr int kTiles = 300;
    std::vector<korvel::ResultRow> rows;
    for (int n = 1; n <= kTiles; ++n) {
        korvel::ResultRow row = host.Row(n);
        row.source.thumbAddress = host.Url("thumb", 0);
        row.source.middleAddress = host.Url("middle", 0);
        rows.push_back(row);
    }
    window->port()->AddRows(rows);
    // The tiles whose originals were asked for, by number.
    const auto fetchedOriginals = [&] {
        std::set<int> tiles;
        for (const std::string& target : host.Targets()) {
            if (target.starts_with("/orig/")) {
                tiles.insert(std::stoi(target.substr(6)));
            }
        }
        return tiles;
    };

    ShowAndSettle([&] { QTest::mouseClick(ui->btn2, Qt::LeftButton); });
    // The first tile walks its copies on to its original; then give any other tile time to do so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetchedOriginals().contains(1); }, 20'000));
    QTest::qWait(2000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(ui->wb1); }, 20'000));
    // Tiles stand in order, so those near the view are the first ones: an original waits until its tile
    // starts less than 250 px below the visible part.
    const int near = Evaluate(ui->wb1,
                              "Array.from(document.images).filter(i => i.getBoundingClientRect().top <= "
                              "innerHeight + 250).length")
                         .toInt();
    ASSERT_GT(near, 0);
    ASSERT_LT(near, kTiles / 2);
    const std::set<int> fetched = fetchedOriginals();
    EXPECT_LE(static_cast<int>(fetched.size()), near);
    EXPECT_LE(*fetched.rbegin(), near) << fetched.size() << " originals fetched";
    // A far tile holds its address in data- attributes only.
    EXPECT_FALSE(Evaluate(ui->wb1, QStringLiteral("document.images[%1].hasAttribute('src')").arg(kTiles - 1))
                     .toBool());

    // At the bottom the last tile walks on to its original, and the first one gives its picture up.
    Evaluate(ui->wb1, "window.scrollTo(0, document.body.scrollHeight)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return fetchedOriginals().contains(kTiles); }, 20'000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !Evaluate(ui->wb1, "document.images[0].hasAttribute('src')").toBool(); }, 20'000));
    EXPECT_EQ(Evaluate(ui->wb1, "document.images[0].getAttribute('data-src')").toString().toStdString(),
              host.Url("orig", 1));
}

TEST_F(GalleryPictures, EveryTileShowsItsPictureDrawnAtTheTilesSizeInACanvasThatIsReused) {
    // Copies that answer 404, and originals served to anyone: 1000 x 700 ones, and on tile 3 one of
    // 300 x 210, near the tile's 200 px. Tile 2's thumb is there.
    const std::string large = PngBytes(Qt::darkCyan, 1000, 700);
    const std::string medium = PngBytes(Qt::darkRed, 300, 210);
    const std::string small = PngBytes(Qt::darkYellow);
    korvel::test::TestServer server;
    server.server().Get(R"(/(orig|thumb|middle)/(\d+)\.png)",
                        [&](const httplib::Request& request, httplib::Response& response) {
                            const int n = std::stoi(request.matches[2]);
                            if (request.matches[1] == "orig") {
                                response.set_content(n == 3 ? medium : large, "image/png");
                            } else if (request.matches[1] == "thumb" && n == 2) {
                                response.set_content(small, "image/png");
                            } else {
                                response.status = 404;
                            }
                        });
    server.server().set_keep_alive_max_count(1);
    server.Start();
    constexpr int kTiles = 40;
    std::vector<korvel::ResultRow> rows;
    for (int n = 1; n <= kTiles; ++n) {
        korvel::ResultRow row{"1-" + std::to_string(n), server.Url("/orig/" + std::to_string(n) + ".png"),
                              "1000", "700", korvel::RowStatus::kNone};
        row.source.thumbAddress = server.Url("/thumb/" + std::to_string(n) + ".png");
        row.source.middleAddress = server.Url("/middle/" + std::to_string(n) + ".png");
        rows.push_back(row);
    }
    window->port()->AddRows(rows);

    ShowAndSettle([&] { QTest::mouseClick(ui->btn2, Qt::LeftButton); });
    // A tile drawn small holds no src; its canvas stands just before it, with its title.
    const auto tile = [&](int index) {
        return Evaluate(ui->wb1,
                        QStringLiteral("(() => { const i = document.images[%1];"
                                       "const c = i.previousElementSibling;"
                                       "return [i.hasAttribute('src') ? i.currentSrc : '',"
                                       "i.getAttribute('data-src') || '', getComputedStyle(i).display,"
                                       "c instanceof HTMLCanvasElement ? c.width + 'x' + c.height + ' ' +"
                                       "c.title : ''].join('|'); })()")
                            .arg(index))
            .toString()
            .toStdString();
    };
    const std::string orig1 = server.Url("/orig/1.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile(0) == "|" + orig1 + "|none|200x200 1-1"; }, 20'000))
        << tile(0);
    const struct {
        int index;
        std::string expected;
    } near[] = {
        {1, "|" + server.Url("/thumb/2.png") + "|none|200x200 1-2"},
        {2, "|" + server.Url("/orig/3.png") + "|none|200x200 1-3"},
        {3, "|" + server.Url("/orig/4.png") + "|none|200x200 1-4"},
    };
    for (const auto& [index, expected] : near) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return tile(index) == expected; }, 20'000))
            << index << ": " << tile(index);
    }
    EXPECT_EQ(Evaluate(ui->wb1, "document.images.length").toInt(), kTiles);
    const int canvases = Evaluate(ui->wb1, "document.querySelectorAll('canvas').length").toInt();
    EXPECT_GE(canvases, 4);
    EXPECT_LT(canvases, kTiles / 2);

    // Far from the view the canvas goes and the tile stands as a far one does, its original in data-src.
    Evaluate(ui->wb1, "window.scrollTo(0, document.body.scrollHeight)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tile(0) == "|" + orig1 + "|inline|"; }, 20'000)) << tile(0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tile(kTiles - 1) == "|" + server.Url("/orig/40.png") + "|none|200x200 1-40"; }, 20'000))
        << tile(kTiles - 1);
    // Back at the top the first tile is drawn small again, into a canvas that stood at the bottom.
    Evaluate(ui->wb1, "document.querySelectorAll('canvas').forEach(c => c.stoodAtTheBottom = true)");
    Evaluate(ui->wb1, "window.scrollTo(0, 0)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tile(0) == "|" + orig1 + "|none|200x200 1-1"; }, 20'000))
        << tile(0);
    EXPECT_TRUE(
        Evaluate(ui->wb1, "document.images[0].previousElementSibling.stoodAtTheBottom === true").toBool());
}

namespace {

// Originals that answer only while the gate is open, counting the requests under way at once; the
// service's copies answer 404.
class GatedOriginals {
  public:
    GatedOriginals() {
        server_.server().Get(R"(/(orig|thumb|middle)/(\d+)\.png)",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 if (request.matches[1] != "orig") {
                                     response.status = 404;
                                     return;
                                 }
                                 std::unique_lock lock(mutex_);
                                 asked_.push_back(std::stoi(request.matches[2]));
                                 peak_ = std::max(peak_, ++underWay_);
                                 opened_.wait(lock, [this] { return open_; });
                                 --underWay_;
                                 response.set_content(picture_, "image/png");
                             });
        server_.server().set_keep_alive_max_count(1);
        server_.Start();
    }
    ~GatedOriginals() { Open(true); }

    void Open(bool open) {
        {
            const std::lock_guard lock(mutex_);
            open_ = open;
        }
        opened_.notify_all();
    }
    // The tiles whose originals were asked for, by number, in order.
    std::vector<int> Asked() const {
        const std::lock_guard lock(mutex_);
        return asked_;
    }
    int Peak() const {
        const std::lock_guard lock(mutex_);
        return peak_;
    }
    std::string Url(const std::string& kind, int n) const {
        return server_.Url("/" + kind + "/" + std::to_string(n) + ".png");
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = true;
    std::vector<int> asked_;
    int underWay_ = 0;
    int peak_ = 0;
    std::string picture_ = PngBytes(Qt::darkGreen, 1000, 700);
    korvel::test::TestServer server_;
};

}  // namespace

TEST_F(GalleryPictures, OriginalsLoadOneAtATimeNearestToTheViewFirst) {
    GatedOriginals host;
    constexpr int kTiles = 90;
    std::vector<korvel::ResultRow> rows;
    for (int n = 1; n <= kTiles; ++n) {
        korvel::ResultRow row{"1-" + std::to_string(n), host.Url("orig", n), "1000", "700",
                              korvel::RowStatus::kNone};
        row.source.thumbAddress = host.Url("thumb", n);
        row.source.middleAddress = host.Url("middle", n);
        rows.push_back(row);
    }
    window->port()->AddRows(rows);
    ShowAndSettle([&] { QTest::mouseClick(ui->btn2, Qt::LeftButton); });
    // Tiles by number whose top lies in [from, to) of the viewport: visible ones, or those of the
    // 250 px above it.
    const auto tilesBetween = [&](const QString& from, const QString& to) {
        const QVariantList found =
            Evaluate(ui->wb1, QStringLiteral("Array.from(document.images).map((i, n) => {"
                                             "const c = i.previousElementSibling;"
                                             "const t = (c instanceof HTMLCanvasElement ? c : i)"
                                             ".getBoundingClientRect();"
                                             "return t.bottom > %1 && t.top < %2 ? n + 1 : 0; })"
                                             ".filter(n => n > 0)")
                                  .arg(from, to))
                .toList();
        std::set<int> tiles;
        for (const QVariant& n : found) {
            tiles.insert(n.toInt());
        }
        return tiles;
    };
    const auto canvases = [&] {
        return Evaluate(ui->wb1, "document.querySelectorAll('canvas').length").toInt();
    };
    // Every tile near the top is drawn before the gate closes, so no original of theirs is still under way
    // (on a busy machine the queue there takes a while to drain).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int drawn = canvases();
            return drawn >= 3 && drawn == static_cast<int>(tilesBetween("-250", "innerHeight + 250").size());
        },
        20'000))
        << canvases() << " of " << tilesBetween("-250", "innerHeight + 250").size();

    // Held at the server, one original is under way and every other near tile waits its turn.
    host.Open(false);
    Evaluate(ui->wb1, "window.scrollTo(0, document.body.scrollHeight / 2 - innerHeight / 2)");
    const std::size_t before = host.Asked().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Asked().size() == before + 1; }, 20'000));
    QTest::qWait(1500);
    const std::vector<int> askedAtMiddle = host.Asked();
    const std::vector<int> middleAsked(askedAtMiddle.begin() + static_cast<std::ptrdiff_t>(before),
                                       askedAtMiddle.end());
    EXPECT_EQ(middleAsked.size(), 1U);
    const std::set<int> middle = tilesBetween("-250", "innerHeight + 250");
    ASSERT_GT(middle.size(), 6U);
    for (const int n : middleAsked) {
        EXPECT_TRUE(middle.contains(n)) << n;
    }
    // Until now no tile gave its place up, so the server saw one at a time.
    EXPECT_EQ(host.Peak(), 1);

    // Tiles that leave the view's 250 px give their places up: at the bottom another starts, and the
    // rest follow as the gate opens, those in view before those above it; no other tile of the middle
    // is asked for.
    Evaluate(ui->wb1, "window.scrollTo(0, document.body.scrollHeight)");
    const std::size_t atBottom = host.Asked().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Asked().size() == atBottom + 1; }, 20'000));
    QTest::qWait(1500);
    EXPECT_EQ(host.Asked().size(), atBottom + 1);
    const std::set<int> visible = tilesBetween("0", "innerHeight");
    const std::set<int> above = tilesBetween("-250", "0");
    host.Open(true);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Evaluate(ui->wb1, QStringLiteral("document.images[%1].previousElementSibling instanceof "
                                                    "HTMLCanvasElement")
                                         .arg(kTiles - 1))
                .toBool();
        },
        20'000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(ui->wb1); }, 20'000));
    const std::vector<int> asked = host.Asked();
    std::vector<int> queued(asked.begin() + static_cast<std::ptrdiff_t>(atBottom) + 1, asked.end());
    bool seenAbove = false;
    for (const int n : queued) {
        EXPECT_FALSE(middle.contains(n) && !visible.contains(n) && !above.contains(n)) << n;
        if (above.contains(n) && !visible.contains(n)) {
            seenAbove = true;
        } else {
            EXPECT_FALSE(seenAbove && visible.contains(n)) << n << " asked for after a tile above the view";
        }
    }
}
