#include "tests/app/opened_folders.h"

#include <QDesktopServices>

OpenedFolders::OpenedFolders() {
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open");
}

OpenedFolders::~OpenedFolders() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void OpenedFolders::Open(const QUrl& url) {
    opened.push_back(url.toLocalFile());
}
