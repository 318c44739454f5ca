#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <string>

#include "tests/app/web_view_probe.h"
#include "tests/app/window_fixture.h"
#include "tests/support/real_proxy.h"
#include "tests/support/test_server.h"

// The HTTP proxy the whole program goes through, started before the web engine.
korvel::test::RealProxy& GalleryProxy();

// What a window's status strip says of the proxy.
inline std::string ProxyCaptionOf(const QObject& window) {
    const auto* caption = window.findChild<QLabel*>(QStringLiteral("lblproxy"));
    return caption == nullptr ? std::string("(no caption)") : caption->text().toStdString();
}

// A gallery of two rows whose pictures, "/p/1.png" and "/p/2.png", come from a server on a loopback
// address, which the web engine would reach directly unless told not to.
class TwoPictureGallery : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        pictures.server().Get(R"(/p/(\d+)\.png)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(PngBytes(Qt::darkCyan), "image/png");
        });
        pictures.Start();
    }

    // Shows the gallery; false when its two pictures did not both load.
    bool ShowTheGallery() {
        ShowWithTheWebEngineStarted();
        AddRows(
            {{"1-1", pictures.Url("/p/1.png"), "40", "30"}, {"1-2", pictures.Url("/p/2.png"), "40", "30"}});
        QTest::mouseClick(ui->btn2, Qt::LeftButton);
        return WaitForPreviewPage() && QTest::qWaitFor([&] { return LoadedPictures(ui->wb1) == 2; }, 20'000);
    }

    korvel::test::TestServer pictures;
};
