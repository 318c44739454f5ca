#pragma once

#include <QString>
#include <string>
#include <variant>

#include "webutil/proxy.h"

namespace korvel {

// The web view takes the proxy every transfer of the program takes, so that a gallery behind a proxy
// fetches nothing directly.

// Takes --proxy VALUE or --proxy=VALUE out of the program's arguments (the last one counts): nothing when
// there is none, the setting it names, or why its value is not one (the value's password masked).
std::variant<std::monostate, webutil::ProxySetting, std::string> TakeProxyArgument(int& argc, char** argv);

// Before the web engine starts (before QApplication is made): the engine's proxy flags for setting, loopback
// addresses included, as libcurl proxies them.
void PrepareWebEngineProxy(const webutil::ProxySetting& setting);

// Once QApplication is made and before the first web page: whether the engine follows the system's proxy
// settings, as Qt Network reads them.
void UseProxyInWebEngine(const webutil::ProxySetting& setting);

// Whether the web engine cannot go through the proxy of setting itself: it takes no proxy's credentials
// from its command line. The preview pages' pictures then come through the program's own transfers
// (PictureSchemeHandler).
bool WebEngineCannotUseProxy(const webutil::ProxySetting& setting);

// What the status strip says of a proxy choice: "代理：系统设置", "代理：不用代理" or the address, its
// password masked.
QString ProxyCaption(const webutil::ProxySetting& setting);

}  // namespace korvel
