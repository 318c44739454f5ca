#pragma once

#include <QPointer>
#include <QWidget>

#include "app/dialogs.h"

namespace korvel {

// Dialogs shown as modal QMessageBoxes over the given window.
class MessageBoxDialogs : public Dialogs {
  public:
    explicit MessageBoxDialogs(QWidget* parent);

    bool Confirm(const QString& caption, const QString& text) override;
    void Notice(const QString& caption, const QString& text) override;
    void Error(const QString& text) override;
    QString SaveFileName(const QString& caption, const QString& suggested) override;

  private:
    QPointer<QWidget> parent_;
};

}  // namespace korvel
