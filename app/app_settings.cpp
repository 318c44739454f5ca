#include "app/app_settings.h"

#include <QDir>
#include <QtGlobal>

std::string SearchHost() {
    const QString host = qEnvironmentVariable("KORVEL_SEARCH_HOST");
    return host.isEmpty() ? std::string("image.baidu.com") : host.toStdString();
}

QUrl StartPage() {
    const QString page = qEnvironmentVariable("KORVEL_START_PAGE");
    if (page.isEmpty()) {
        return QUrl(QStringLiteral("qrc:/korvel/start.html"));
    }
    return QUrl::fromUserInput(page, QDir::currentPath(), QUrl::AssumeLocalFile);
}
