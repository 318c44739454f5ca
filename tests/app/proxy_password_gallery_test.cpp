// The gallery behind a proxy that wants a password: the web engine cannot give it one, so the gallery's
// pictures come through the program's own transfers, and through the proxy all the same.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "app/picture_scheme_handler.h"
#include "results/picture_scheme.h"
#include "tests/app/proxy_gui_test.h"
#include "tests/app/web_view_probe.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_server.h"

namespace {

// A server whose pictures come only through tinyproxy (which names itself in a Via header), and some of
// them only with their source page as Referer, as hotlink guards give them.
class PasswordProxyGallery : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        auto& s = pictures.server();
        s.Get(R"(/p/(\d+)\.png)", [](const httplib::Request& request, httplib::Response& response) {
            if (request.get_header_value("Via").find("tinyproxy") == std::string::npos) {
                response.status = 403;
                return;
            }
            response.set_content(PngBytes(Qt::darkCyan), "image/png");
        });
        s.Get(R"(/guarded/(\d+)\.png)", [this](const httplib::Request& request, httplib::Response& response) {
            if (request.get_header_value("Referer") != pictures.Url("/page.html")) {
                response.status = 403;
                return;
            }
            response.set_content(PngBytes(Qt::darkMagenta), "image/png");
        });
        s.Get(R"(/gone/(\d+)\.png)",
              [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        // Answers once the test lets it, or after 20 s.
        s.Get("/slow.png", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex);
            asked = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(20), [this] { return released; });
            response.set_content(PngBytes(Qt::darkGreen), "image/png");
        });
        pictures.Start();
    }

    void TearDown() override {
        {
            const std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
        WindowFixture::TearDown();
    }

    korvel::ResultRow Row(std::string id, std::string address) {
        return {std::move(id), pictures.Url(address), "40", "30", korvel::RowStatus::kNone};
    }

    // The natural widths of the page's probe pictures (class "probe"), once each has loaded or failed (0);
    // -1 for one still loading after 20 s.
    QString SettledProbes() {
        const QString widths = QStringLiteral(
            "Array.from(document.querySelectorAll('img.probe')).map(p => p.complete ? p.naturalWidth : "
            "-1).join()");
        // The result says whether the wait ended in time.
        static_cast<void>(
            QTest::qWaitFor([&] { return !Evaluate(ui->wb1, widths).toString().contains("-1"); }, 20'000));
        return Evaluate(ui->wb1, widths).toString();
    }

    // The titles of the tiles that loaded, each drawn into a canvas.
    QString DrawnTiles() {
        return Evaluate(ui->wb1, QStringLiteral("Array.from(document.querySelectorAll('canvas'))"
                                                ".map(c => c.title).sort().join()"))
            .toString();
    }

    korvel::test::TestServer pictures;
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;
    bool released = false;
};

TEST_F(PasswordProxyGallery, TilesComeThroughTheProgramAndTheProxyWithItsPassword) {
    ShowWithTheWebEngineStarted();
    AddRows({{"1-1", pictures.Url("/p/1.png"), "40", "30"}, {"1-2", pictures.Url("/p/2.png"), "40", "30"}});

    QTest::mouseClick(ui->btn2, Qt::LeftButton);
    ASSERT_TRUE(WaitForPreviewPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return LoadedPictures(ui->wb1) == 2; }, 20'000))
        << GalleryProxy().Log();

    // The page names no picture the engine would ask for itself.
    const std::string page = ReadPreviewPage();
    EXPECT_EQ(page.find("src=\"http"), std::string::npos) << page;
    EXPECT_NE(page.find("src=\"korvel-picture:"), std::string::npos) << page;
    for (const char* path : {"/p/1.png", "/p/2.png"}) {
        EXPECT_NE(GalleryProxy().Log().find(pictures.Url(path)), std::string::npos)
            << path << GalleryProxy().Log();
    }
    // The strip names the proxy, its password masked, and nothing more.
    EXPECT_EQ(ProxyCaptionOf(*window),
              "代理：http://korvel:***@127.0.0.1:" + std::to_string(GalleryProxy().port()));
}

TEST_F(PasswordProxyGallery, APictureThatCannotBeHadFallsBackAndTheOriginalGetsItsReferer) {
    ShowWithTheWebEngineStarted();
    // 1-1: its thumb is gone, its middle copy is there. 1-2: both copies gone, the original behind a
    // hotlink guard that wants the source page. 1-3: nothing to be had.
    korvel::ResultRow middle = Row("1-1", "/gone/10.png");
    middle.source.thumbAddress = pictures.Url("/gone/11.png");
    middle.source.middleAddress = pictures.Url("/p/12.png");
    korvel::ResultRow guarded = Row("1-2", "/guarded/20.png");
    guarded.source.thumbAddress = pictures.Url("/gone/21.png");
    guarded.source.middleAddress = pictures.Url("/gone/22.png");
    guarded.source.sourcePage = pictures.Url("/page.html");
    korvel::ResultRow lost = Row("1-3", "/gone/30.png");
    lost.source.thumbAddress = pictures.Url("/gone/31.png");
    window->port()->AddRows({middle, guarded, lost});

    QTest::mouseClick(ui->btn2, Qt::LeftButton);
    ASSERT_TRUE(WaitForPreviewPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return DrawnTiles() == "1-1,1-2"; }, 20'000))
        << DrawnTiles().toStdString() << GalleryProxy().Log();
    // 1-3 tried both its addresses and stands broken.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return GalleryProxy().Log().find(pictures.Url("/gone/30.png")) != std::string::npos; }, 20'000))
        << GalleryProxy().Log();
    for (const char* path :
         {"/gone/11.png", "/p/12.png", "/gone/21.png", "/gone/22.png", "/guarded/20.png", "/gone/31.png"}) {
        EXPECT_NE(GalleryProxy().Log().find(pictures.Url(path)), std::string::npos)
            << path << GalleryProxy().Log();
    }
    EXPECT_EQ(LoadedPictures(ui->wb1), 2);
}

// A page from the web that the view was led to cannot make the program fetch through its proxy.
TEST_F(PasswordProxyGallery, AWebPageCannotUseTheScheme) {
    ShowWithTheWebEngineStarted();
    const QString scheme = QString::fromStdString(korvel::PictureSchemeAddress(pictures.Url("/p/4.png"), ""));
    QSignalSpy loaded(ui->wb1, &QWebEngineView::loadFinished);
    ui->wb1->setHtml(QStringLiteral("<img class='probe' src='%1'>").arg(scheme),
                     QUrl(QString::fromStdString(pictures.Url("/page.html"))));
    ASSERT_TRUE(loaded.wait(20'000));
    EXPECT_EQ(SettledProbes(), QStringLiteral("0"));
    const std::vector<std::string> asked = pictures.Targets();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/p/4.png"), 0);
}

// Only the web's addresses are fetched: a scheme address naming a local file fails, as a direct address
// does, which the engine would take to the proxy without its password.
TEST_F(PasswordProxyGallery, TheSchemeFetchesNoFileAndTheEngineAloneCouldNotShowThePicture) {
    ShowWithTheWebEngineStarted();
    AddRows({{"1-1", pictures.Url("/p/1.png"), "40", "30"}});
    QTest::mouseClick(ui->btn2, Qt::LeftButton);
    ASSERT_TRUE(WaitForPreviewPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return LoadedPictures(ui->wb1) == 1; }, 20'000));

    const std::filesystem::path local = scratch / "local.png";
    std::ofstream(local, std::ios::binary) << PngBytes(Qt::red);
    const QString file = QString::fromStdString(korvel::PictureSchemeAddress("file://" + local.string(), ""));
    const QString scheme = QString::fromStdString(korvel::PictureSchemeAddress(pictures.Url("/p/2.png"), ""));
    Evaluate(ui->wb1, QStringLiteral("['%1', '%2', '%3'].forEach(function(a) {"
                                     "var p = new Image(); p.className = 'probe'; p.src = a;"
                                     "document.body.appendChild(p); }); true")
                          .arg(file, QString::fromStdString(pictures.Url("/p/3.png")), scheme));
    EXPECT_EQ(SettledProbes(), QStringLiteral("0,0,40"));
    const std::vector<std::string> asked = pictures.Targets();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/p/3.png"), 0);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/p/2.png"), 1);
}

// A request the engine drops (here: the view moves to another page) stops its transfer at once, while its
// server still holds the answer back.
TEST_F(PasswordProxyGallery, ATransferEndsWhenTheEngineDropsItsRequest) {
    ShowWithTheWebEngineStarted();
    AddRows({{"1-1", pictures.Url("/slow.png"), "40", "30"}});
    QTest::mouseClick(ui->btn2, Qt::LeftButton);
    ASSERT_TRUE(WaitForPreviewPage());
    const auto* handler = window->findChild<korvel::PictureSchemeHandler*>();
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::lock_guard lock(mutex);
            return asked;
        },
        20'000))
        << GalleryProxy().Log();
    EXPECT_EQ(handler->Fetching(), 1);

    ui->wb1->setHtml(QStringLiteral("<p>elsewhere</p>"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return handler->Fetching() == 0; }, 5'000));
    const std::lock_guard lock(mutex);
    EXPECT_FALSE(released);
}

}  // namespace
