#include <QApplication>
#include <QIcon>
#include <iostream>
#include <string>
#include <variant>

#include "app/Unitlumra.h"
#include "app/app_settings.h"
#include "app/qt_texts.h"
#include "app/web_proxy.h"
#include "korvel/version.h"
#include "webutil/http.h"

int main(int argc, char* argv[]) {
    // libcurl's global set-up comes before any worker thread. libvips, which checks every downloaded
    // picture, starts at its first use: the window needs it only once a picture is checked or thumbnailed.
    webutil::CurlGlobal curl;

    // One proxy for every transfer and for the web view: the system's settings unless --proxy names one.
    const auto proxy = korvel::TakeProxyArgument(argc, argv);
    if (const auto* problem = std::get_if<std::string>(&proxy)) {
        std::cerr << "korvel: " << *problem << "\n";
        return 2;
    }
    if (const auto* setting = std::get_if<webutil::ProxySetting>(&proxy)) {
        webutil::UseProxySetting(*setting);
    }
    korvel::PrepareWebEngineProxy(webutil::CurrentProxySetting());

    korvel::WebEngineApplication application(argc, argv);
    korvel::UseProxyInWebEngine(webutil::CurrentProxySetting());
    QApplication::setApplicationName(QStringLiteral("korvel"));
    QApplication::setApplicationVersion(QString::fromUtf8(korvel::kVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("korvel"));
    korvel::InstallQtChineseTexts(application);
    QIcon icon;
    icon.addFile(QStringLiteral(":/korvel/korvel-64.png"));
    icon.addFile(QStringLiteral(":/korvel/korvel-128.png"));
    QApplication::setWindowIcon(icon);

    korvel::ApplySkin(application);

    korvel::Tfrmlumra frmlumra;
    frmlumra.show();
    return QApplication::exec();
}
