/*
 * Holds the title that starts as the product's own; ShowNotice replaces it before calling the
 * virtual Notice.
 */
#include "app/dialogs.h"

#include "korvel/version.h"

namespace korvel {

Dialogs::Dialogs() : applicationTitle_(QString::fromUtf8(korvel::kApplicationTitle)) {}

void Dialogs::ShowNotice(const QString& caption, const QString& text) {
    applicationTitle_ = caption;
    Notice(caption, text);
}

}  // namespace korvel
