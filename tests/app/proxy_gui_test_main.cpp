#include <gtest/gtest.h>

#include <QApplication>

#include "app/app_settings.h"
#include "app/web_proxy.h"
#include "tests/app/headless_web_engine.h"
#include "tests/app/proxy_gui_test.h"

// The window tests that need a proxy chosen before the web engine starts, as korvel --proxy chooses it:
// a program of their own, since the engine takes its proxy once per process. Built once more with
// KORVEL_PROXY_USER and KORVEL_PROXY_PASSWORD defined, for a proxy that wants them.
korvel::test::RealProxy& GalleryProxy() {
#ifdef KORVEL_PROXY_USER
    static korvel::test::RealProxy proxy(korvel::test::RealProxy::Kind::kHttp, KORVEL_PROXY_USER,
                                         KORVEL_PROXY_PASSWORD);
#else
    static korvel::test::RealProxy proxy(korvel::test::RealProxy::Kind::kHttp);
#endif
    return proxy;
}

int main(int argc, char* argv[]) {
    PrepareHeadlessWebEngine();
    qunsetenv("KORVEL_START_PAGE");
    webutil::UseProxySetting(webutil::ParseProxySetting(GalleryProxy().Address()).value());
    korvel::PrepareWebEngineProxy(webutil::CurrentProxySetting());
    korvel::WebEngineApplication application(argc, argv);
    korvel::UseProxyInWebEngine(webutil::CurrentProxySetting());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
