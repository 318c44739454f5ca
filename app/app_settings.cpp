#include "app/app_settings.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

QUrl StartPage(const QString& folder) {
    const QString page = qEnvironmentVariable("KORVEL_START_PAGE");
    if (!page.isEmpty()) {
        return QUrl::fromUserInput(page, QDir::currentPath(), QUrl::AssumeLocalFile);
    }
    // Shown from a local file, as the preview pages are: the web view's first gallery then stays with the
    // same renderer, where a move from qrc: to file: would hold the UI thread for about ten milliseconds.
    const QString shipped = QStringLiteral(":/korvel/start.html");
    const QString copy = QDir(folder).filePath(QStringLiteral("start.html"));
    if (!folder.isEmpty() && (QFile::exists(copy) || QFile::copy(shipped, copy))) {
        return QUrl::fromLocalFile(copy);
    }
    return QUrl(QStringLiteral("qrc") + shipped);
}
