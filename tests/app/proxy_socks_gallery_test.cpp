// The gallery behind a SOCKS 5 proxy that wants a password: the web engine takes no credentials for
// SOCKS 5 at all, so the gallery's pictures come through the program's own transfers and the proxy.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>
#include <algorithm>

#include "tests/app/proxy_gui_test.h"
#include "tests/app/web_view_probe.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_server.h"

namespace {

using SocksProxyGallery = WindowFixture;

TEST_F(SocksProxyGallery, TilesComeThroughTheProgramAndTheProxyWithItsPassword) {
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

    EXPECT_NE(ReadPreviewPage().find("src=\"korvel-picture:"), std::string::npos);
    // microsocks says each connection it made; the server saw each picture once.
    EXPECT_NE(GalleryProxy().Log().find("connected to 127.0.0.1:" + std::to_string(pictures.port())),
              std::string::npos)
        << GalleryProxy().Log();
    std::vector<std::string> asked = pictures.Targets();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"/p/1.png", "/p/2.png"}));
    const auto* caption = window->findChild<QLabel*>(QStringLiteral("lblproxy"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text().toStdString(),
              "代理：socks5://korvel:***@127.0.0.1:" + std::to_string(GalleryProxy().port()));
}

}  // namespace
