// The gallery behind a SOCKS 5 proxy that wants a password: the web engine takes no credentials for
// SOCKS 5 at all, so the gallery's pictures come through the program's own transfers and the proxy.
#include <algorithm>

#include "tests/app/proxy_gui_test.h"

namespace {

using SocksProxyGallery = TwoPictureGallery;

TEST_F(SocksProxyGallery, TilesComeThroughTheProgramAndTheProxyWithItsPassword) {
    ASSERT_TRUE(ShowTheGallery()) << GalleryProxy().Log();

    EXPECT_NE(ReadPreviewPage().find("src=\"korvel-picture:"), std::string::npos);
    // microsocks says each connection it made; the server saw each picture once.
    EXPECT_NE(GalleryProxy().Log().find("connected to 127.0.0.1:" + std::to_string(pictures.port())),
              std::string::npos)
        << GalleryProxy().Log();
    std::vector<std::string> asked = pictures.Targets();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"/p/1.png", "/p/2.png"}));
    EXPECT_EQ(ProxyCaptionOf(*window),
              "代理：socks5://korvel:***@127.0.0.1:" + std::to_string(GalleryProxy().port()));
}

}  // namespace
