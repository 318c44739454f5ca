// The gallery behind a proxy: the web view fetches what the downloads fetch, the same way.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>

#include "tests/app/proxy_gui_test.h"
#include "tests/app/web_view_probe.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_server.h"

namespace {

using ProxyGallery = WindowFixture;

// The pictures are on a loopback address, which the web engine would reach directly unless told not to.
TEST_F(ProxyGallery, TilesComeThroughTheProxyLoopbackIncluded) {
    korvel::test::TestServer pictures;
    pictures.server().Get(R"(/p/(\d+)\.png)", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(PngBytes(Qt::darkCyan), "image/png");
    });
    pictures.Start();
    ShowWithTheWebEngineStarted();
    AddRows({{"1-1", pictures.Url("/p/1.png"), "40", "30"}, {"1-2", pictures.Url("/p/2.png"), "40", "30"}});

    QTest::mouseClick(ui->btn2, Qt::LeftButton);
    ASSERT_TRUE(WaitForPreviewPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return LoadedPictures(ui->wb1) == 2; }, 20'000))
        << GalleryProxy().Log();

    for (const char* path : {"/p/1.png", "/p/2.png"}) {
        EXPECT_NE(GalleryProxy().Log().find(pictures.Url(path)), std::string::npos)
            << path << GalleryProxy().Log();
    }
    const auto* caption = window->findChild<QLabel*>(QStringLiteral("lblproxy"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text().toStdString(),
              "代理：http://127.0.0.1:" + std::to_string(GalleryProxy().port()));
}

}  // namespace
