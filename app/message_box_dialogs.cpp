/*
 * Asks and tells the user through modal boxes that hold the caller until they are closed, with
 * parent_ as a QPointer so that a destroyed window leaves the dialogs without a parent instead of
 * with a dangling one.
 */
#include "app/message_box_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace korvel {

MessageBoxDialogs::MessageBoxDialogs(QWidget* parent) : parent_(parent) {}

bool MessageBoxDialogs::Confirm(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok | QMessageBox::Cancel, parent_);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape and the close button count as Cancel here, so they return false.
    return box.exec() == QMessageBox::Ok;
}

void MessageBoxDialogs::Notice(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent_);
    box.exec();
}

void MessageBoxDialogs::Error(const QString& text) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok, parent_);
    box.exec();
}

QString MessageBoxDialogs::SaveFileName(const QString& caption, const QString& suggested) {
    // The name comes back empty when the user cancels.
    return QFileDialog::getSaveFileName(parent_, caption, suggested, QStringLiteral("CSV (*.csv)"));
}

}  // namespace korvel
