/*
 * Finds and loads Qt's base translation, then ties its lifetime to the application.
 */
#include "app/qt_texts.h"

#include <QLibraryInfo>
#include <QLocale>
#include <memory>

namespace korvel {

QTranslator* InstallQtChineseTexts(QCoreApplication& application, const QString& folder) {
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto texts = std::make_unique<QTranslator>();
    if (!texts->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     from)) {
        return nullptr;
    }
    // From here the application deletes the translator, so release() must follow; on the failed
    // load above, unique_ptr frees it.
    texts->setParent(&application);
    QCoreApplication::installTranslator(texts.get());
    return texts.release();
}

}  // namespace korvel
