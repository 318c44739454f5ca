#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <vector>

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
