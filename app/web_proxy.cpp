#include "app/web_proxy.h"

#include <QNetworkProxyFactory>
#include <QUrl>
#include <QtGlobal>
#include <optional>
#include <string_view>

namespace korvel {

namespace {

QUrl ProxyUrl(const webutil::ProxySetting& setting) {
    return QUrl(QString::fromStdString(setting.address));
}

// libcurl's default: 443 for an https proxy, else 1080.
int DefaultPort(const QUrl& proxy) {
    return proxy.port(proxy.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 1080);
}

void AddChromiumFlag(const QByteArray& flag) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains(flag)) {
        flags += flags.isEmpty() ? flag : " " + flag;
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

}  // namespace

bool WebEngineCannotUseProxy(const webutil::ProxySetting& setting) {
    // The engine reaches a proxy named on its command line, loopback addresses included, but without the
    // proxy's credentials: it takes none for a SOCKS5 proxy, and asks none for an HTTP one on the
    // gallery's pictures (a page on a local file, its pictures from the web).
    return setting.kind == webutil::ProxySetting::Kind::kFixed && !ProxyUrl(setting).userName().isEmpty();
}

std::variant<std::monostate, webutil::ProxySetting, std::string> TakeProxyArgument(int& argc, char** argv) {
    std::variant<std::monostate, webutil::ProxySetting, std::string> taken;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        std::optional<std::string_view> value;
        if (argument == "--proxy") {
            if (i + 1 == argc) {
                return std::string("--proxy needs a value");
            }
            value = argv[++i];
        } else if (argument.starts_with("--proxy=")) {
            value = argument.substr(8);
        } else {
            argv[kept++] = argv[i];
            continue;
        }
        const std::optional<webutil::ProxySetting> setting = webutil::ParseProxySetting(*value);
        if (!setting) {
            return "--proxy takes none or an http://, https://, socks5:// or socks5h:// address, not " +
                   webutil::MaskedProxy(*value);
        }
        taken = *setting;
    }
    argc = kept;
    argv[argc] = nullptr;
    return taken;
}

void PrepareWebEngineProxy(const webutil::ProxySetting& setting) {
    if (setting.kind == webutil::ProxySetting::Kind::kNone) {
        AddChromiumFlag("--no-proxy-server");
        return;
    }
    if (setting.kind != webutil::ProxySetting::Kind::kFixed) {
        return;  // the system's settings: Qt Network's, below
    }
    // Without its user and password, which the engine cannot take (see WebEngineCannotUseProxy). Chromium
    // goes to loopback addresses directly unless the bypass list takes that rule away.
    QUrl server = ProxyUrl(setting);
    server.setPort(DefaultPort(server));
    server.setUserInfo({});
    server.setPath({});
    // Chromium resolves names through any SOCKS5 proxy, as socks5h asks.
    server.setScheme(server.scheme().toLower().replace(QLatin1String("socks5h"), QLatin1String("socks5")));
    AddChromiumFlag("--proxy-server=" + server.toString(QUrl::FullyEncoded).toUtf8());
    AddChromiumFlag("--proxy-bypass-list=<-loopback>");
}

void UseProxyInWebEngine(const webutil::ProxySetting& setting) {
    // The system's settings come to the engine through Qt Network. A proxy named, or none, stays on the
    // engine's command line: any choice made in Qt Network, even turning its system settings off, takes
    // the command line's place, without the loopback rule.
    if (setting.kind == webutil::ProxySetting::Kind::kSystem) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }
}

QString ProxyCaption(const webutil::ProxySetting& setting) {
    return QStringLiteral("代理：") + QString::fromStdString(webutil::ProxyDescription(setting));
}

}  // namespace korvel
