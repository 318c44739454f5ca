#include "webutil/proxy.h"

#include <curl/curl.h>
#include <proxy.h>

#include <array>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "webutil/address.h"
#include "webutil/text.h"

namespace webutil {

namespace {

constexpr std::array kProxySchemes = {"http://", "https://", "socks5://", "socks5h://"};

// Where the user:password@ of an address lies: from after "://" to before the last '@' of the
// authority. Empty when it has none.
struct UserInfo {
    std::size_t start = 0;
    std::size_t size = 0;
    std::size_t colon = std::string_view::npos;  // the one between user and password, if any
};

UserInfo UserInfoOf(std::string_view address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) {
        return {};
    }
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(address.find_first_of("/?#", start), address.size());
    const std::size_t at = address.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < start) {
        return {};
    }
    const std::size_t colon = address.substr(0, at).find(':', start);
    return {start, at - start, colon};
}

std::mutex settingMutex;
ProxySetting setting;

std::mutex refusedTunnelsMutex;
std::set<std::pair<std::string, std::string>> refusedTunnels;  // (proxy, origin)

bool IsHttpProxy(std::string_view proxy) {
    return proxy.starts_with("http://") || proxy.starts_with("https://");
}

struct FactoryFree {
    void operator()(pxProxyFactory* factory) const { px_proxy_factory_free(factory); }
};
struct ProxiesFree {
    void operator()(char** proxies) const { px_proxy_factory_free_proxies(proxies); }
};

// libproxy's factory keeps what it read (a PAC file above all) and is meant to live long: one for the
// process, made at its first use, on the worker thread that first needs it. Its get_proxies is documented
// as thread-safe, so calls are not serialised here.
pxProxyFactory* Factory() {
    static const std::unique_ptr<pxProxyFactory, FactoryFree> factory(px_proxy_factory_new());
    return factory.get();
}

// libproxy's entry as libcurl takes it; nothing for a kind libcurl cannot speak.
std::optional<std::string> UsableEntry(std::string_view entry) {
    // libproxy's "socks://" asks for SOCKS 5 first.
    if (entry.starts_with("socks://")) {
        return "socks5://" + std::string(entry.substr(8));
    }
    for (const char* scheme : {"http://", "https://", "socks4://", "socks4a://", "socks5://", "socks5h://"}) {
        if (entry.starts_with(scheme)) {
            return std::string(entry);
        }
    }
    return std::nullopt;
}

std::string SystemProxyFor(const std::string& address) {
    pxProxyFactory* factory = Factory();
    if (factory == nullptr) {
        return {};
    }
    const std::unique_ptr<char*, ProxiesFree> proxies(px_proxy_factory_get_proxies(factory, address.c_str()));
    for (char** entry = proxies.get(); entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (text.starts_with("direct://")) {
            return {};
        }
        if (std::optional<std::string> usable = UsableEntry(text)) {
            return *usable;
        }
    }
    return {};
}

}  // namespace

std::optional<ProxySetting> ParseProxySetting(std::string_view text) {
    if (text == "none") {
        return ProxySetting{.kind = ProxySetting::Kind::kNone};
    }
    bool known = false;
    for (const char* scheme : kProxySchemes) {
        known = known || text.starts_with(scheme);
    }
    const std::string address(text);
    if (!known || HostOf(address).empty() || text.find_first_of(" \t\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    return ProxySetting{.kind = ProxySetting::Kind::kFixed, .address = address};
}

std::string MaskedProxy(std::string_view address) {
    const UserInfo info = UserInfoOf(address);
    if (info.size == 0 || info.colon == std::string_view::npos) {
        return std::string(address);
    }
    std::string masked(address);
    masked.replace(info.colon + 1, info.start + info.size - info.colon - 1, "***");
    return masked;
}

std::string WithoutProxyPassword(std::string text, std::string_view proxy) {
    const UserInfo info = UserInfoOf(proxy);
    if (info.size == 0 || info.colon == std::string_view::npos) {
        return text;
    }
    const std::string_view user = proxy.substr(info.start, info.colon - info.start);
    const std::string_view password = proxy.substr(info.colon + 1, info.start + info.size - info.colon - 1);
    text = ReplaceAllText(text, std::string(user) + ":" + std::string(password) + "@",
                          std::string(user) + ":***@");
    return ReplaceAllText(text, PercentDecoded(user) + ":" + PercentDecoded(password) + "@",
                          PercentDecoded(user) + ":***@");
}

void UseProxySetting(ProxySetting chosen) {
    const std::lock_guard lock(settingMutex);
    setting = std::move(chosen);
}

ProxySetting CurrentProxySetting() {
    const std::lock_guard lock(settingMutex);
    return setting;
}

std::string ProxyDescription(const ProxySetting& setting) {
    switch (setting.kind) {
        case ProxySetting::Kind::kNone:
            return "不用代理";
        case ProxySetting::Kind::kFixed:
            return MaskedProxy(setting.address);
        case ProxySetting::Kind::kSystem:
            break;
    }
    return "系统设置";
}

std::string ProxyFor(const std::string& address) {
    const ProxySetting current = CurrentProxySetting();
    switch (current.kind) {
        case ProxySetting::Kind::kNone:
            return {};
        case ProxySetting::Kind::kFixed:
            return current.address;
        case ProxySetting::Kind::kSystem:
            break;
    }
    return SystemProxyFor(address);
}

bool TunnelsTo(const std::string& proxy, const std::string& address) {
    if (!IsHttpProxy(proxy) || !address.starts_with("http://")) {
        return false;  // no proxy, a SOCKS one, or an https address, which libcurl always tunnels
    }
    const std::lock_guard lock(refusedTunnelsMutex);
    return !refusedTunnels.contains({proxy, OriginOf(address)});
}

void NoteTunnelRefused(const std::string& proxy, const std::string& address) {
    const std::lock_guard lock(refusedTunnelsMutex);
    refusedTunnels.emplace(proxy, OriginOf(address));
}

const std::string& ProxyRoutes::For(const std::string& address) {
    const std::string origin = OriginOf(address);
    const auto found = byOrigin_.find(origin);
    if (found != byOrigin_.end()) {
        return found->second;
    }
    return byOrigin_.emplace(origin, ProxyFor(address)).first->second;
}

}  // namespace webutil
