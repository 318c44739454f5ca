/*
 * Routes Qt's requests to open file URLs into a list. NoLauncher takes that handler away while it
 * lives and then registers the same OpenedFolders again, which must therefore outlive it.
 */
#include "tests/app/opened_folders.h"

#include <QDesktopServices>

namespace {

void RecordFolders(OpenedFolders& folders) {
    // Qt finds the slot by this name at run time.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &folders, "Open");
}

}  // namespace

OpenedFolders::OpenedFolders() {
    RecordFolders(*this);
}

OpenedFolders::~OpenedFolders() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void OpenedFolders::Open(const QUrl& url) {
    opened.push_back(url.toLocalFile());
}

NoLauncher::NoLauncher(OpenedFolders& folders)
    : folders_(folders), path_("PATH", QByteArray::fromStdString(emptyFolder_.path().string())) {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

NoLauncher::~NoLauncher() {
    RecordFolders(folders_);
}
