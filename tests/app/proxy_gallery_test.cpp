// The gallery behind a proxy: the web view fetches what the downloads fetch, the same way.
#include "tests/app/proxy_gui_test.h"

namespace {

using ProxyGallery = TwoPictureGallery;

// The pictures are on a loopback address, which the web engine would reach directly unless told not to.
TEST_F(ProxyGallery, TilesComeThroughTheProxyLoopbackIncluded) {
    ASSERT_TRUE(ShowTheGallery()) << GalleryProxy().Log();

    for (const char* path : {"/p/1.png", "/p/2.png"}) {
        EXPECT_NE(GalleryProxy().Log().find(pictures.Url(path)), std::string::npos)
            << path << GalleryProxy().Log();
    }
    EXPECT_EQ(ProxyCaptionOf(*window), "代理：http://127.0.0.1:" + std::to_string(GalleryProxy().port()));
}

}  // namespace
