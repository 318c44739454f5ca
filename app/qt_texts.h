#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

namespace korvel {

// Qt's own texts (standard buttons, the edit boxes' context menu) in Chinese, like the rest of the window,
// whatever the user's locale. Loads Qt's zh_CN translation from folder (default: Qt's translations path)
// and installs it on the application, which owns it; returns it. Null when the file is missing: the texts
// then stay in English and everything else works as before.
QTranslator* InstallQtChineseTexts(QCoreApplication& application, const QString& folder = QString());

}  // namespace korvel
