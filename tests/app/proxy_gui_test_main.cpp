#include <gtest/gtest.h>

#include <QApplication>

#include "app/app_settings.h"
#include "app/web_proxy.h"
#include "tests/app/headless_web_engine.h"
#include "tests/app/proxy_gui_test.h"

// The window tests that need a proxy chosen before the web engine starts, as korvel --proxy chooses it:
// a program of their own, since the engine takes its proxy once per process. Built again with
// KORVEL_PROXY_USER and KORVEL_PROXY_PASSWORD defined, for a proxy that wants them, and with
// KORVEL_PROXY_SOCKS5 for a SOCKS 5 proxy instead of an HTTP one.
korvel::test::RealProxy& GalleryProxy() {
    using Kind = korvel::test::RealProxy::Kind;
#if defined(KORVEL_PROXY_SOCKS5)
    constexpr Kind kKind = Kind::kSocks5;
#elif defined(KORVEL_PROXY_USER)
    // The program's transfers tunnel plain http through an HTTP proxy; one that tunnels to port 443 only
    // has them forwarded, and names itself in a Via header the test's server looks for.
    constexpr Kind kKind = Kind::kHttpTunnelsTo443;
#else
    constexpr Kind kKind = Kind::kHttp;
#endif
#ifdef KORVEL_PROXY_USER
    static korvel::test::RealProxy proxy(kKind, KORVEL_PROXY_USER, KORVEL_PROXY_PASSWORD);
#else
    static korvel::test::RealProxy proxy(kKind);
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
