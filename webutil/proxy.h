#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// Which way transfers go: straight to their server, or through a proxy. The choice is the process's, made
// once by main before any transfer; by default the system's own proxy settings decide for each address.
namespace webutil {

struct ProxySetting {
    enum class Kind {
        kSystem,  // the desktop's settings, PAC and WPAD, and the proxy variables, as libproxy reads them
        kNone,    // no proxy, whatever the system says
        kFixed,   // address for every transfer
    };
    Kind kind = Kind::kSystem;
    std::string address{};  // kFixed: an http, https, socks5 or socks5h address, maybe with user:password@
};

// "none", or an http://, https://, socks5:// or socks5h:// address with a host and maybe a port and
// user:password@ (percent-encoded as in any address); nothing for anything else.
std::optional<ProxySetting> ParseProxySetting(std::string_view text);

// The address with its password, if any, written as "***": "http://user:***@host:port". An address
// without a password as it is.
std::string MaskedProxy(std::string_view address);

// text with every user:password@ of the proxy address, percent-encoded or not, masked as MaskedProxy
// masks it: for libcurl's own words on a failure, which may name the proxy.
std::string WithoutProxyPassword(std::string text, std::string_view proxy);

// Sets the process's choice; main calls it before any transfer starts. Thread-safe.
void UseProxySetting(ProxySetting setting);
ProxySetting CurrentProxySetting();

// How a choice (by default the current one) names itself to a user: "系统设置", "不用代理", or the masked
// address.
std::string ProxyDescription(const ProxySetting& setting = CurrentProxySetting());

// The proxy a transfer to address goes through, as libcurl takes it, or "" for none. Under kSystem it asks
// libproxy, which may be slow (a PAC file, WPAD): call it on a worker thread. Thread-safe.
std::string ProxyFor(const std::string& address);

// Whether a transfer to address through proxy (as ProxyFor gives it) asks the proxy for a tunnel rather
// than for the request itself. Through an HTTP proxy plain-http addresses are tunnelled too: a tunnel stays
// open from one request to the next, where many forwarding proxies (tinyproxy) open a new connection to the
// server for each. Thread-safe.
bool TunnelsTo(const std::string& proxy, const std::string& address);
// Remembers that proxy would not tunnel to address's origin (many allow tunnels to port 443 only), so that
// it is asked to forward the requests to that origin from now on. Thread-safe.
void NoteTunnelRefused(const std::string& proxy, const std::string& address);

// ProxyFor with its answers kept per origin (scheme, host and port), for the transfers of one pass. One
// thread at a time.
class ProxyRoutes {
  public:
    const std::string& For(const std::string& address);

  private:
    std::map<std::string, std::string> byOrigin_;
};

}  // namespace webutil
