#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <vector>

#include "tests/app/scoped_environment.h"
#include "tests/support/scratch_directory.h"

// Records the folders the window asks the desktop to open, instead of starting a file manager.
class OpenedFolders : public QObject {
    Q_OBJECT

  public:
    OpenedFolders();
    ~OpenedFolders() override;

    std::vector<QString> opened;

  public slots:
    void Open(const QUrl& url);
};

// A desktop with no program to open folders with, for as long as it lives: the window's requests go to
// Qt's own platform services instead of to OpenedFolders, with PATH naming only an empty folder. On a
// display (xcb, as under xvfb-run) Qt then finds no xdg-open nor any other launcher it looks for, as on a
// system without xdg-utils; the offscreen platform the tests run on opens nothing at all. Either way
// nothing is started. PATH and OpenedFolders' recording come back when it goes.
class NoLauncher {
  public:
    explicit NoLauncher(OpenedFolders& folders);
    ~NoLauncher();
    NoLauncher(const NoLauncher&) = delete;
    NoLauncher& operator=(const NoLauncher&) = delete;

  private:
    OpenedFolders& folders_;
    korvel::test::ScratchDirectory emptyFolder_;
    ScopedEnvironment path_;
};
