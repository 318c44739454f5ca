#include "app/dialogs.h"

#include <QGuiApplication>

void Dialogs::ShowNotice(const QString& caption, const QString& text) {
    QGuiApplication::setApplicationDisplayName(caption);
    Notice(caption, text);
}
