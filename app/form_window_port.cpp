/*
 * Passes each report of a pass straight on to one of three widgets, turning UTF-8 text into
 * QString on the way; it holds the widgets by reference, so they must outlive it.
 */
#include "app/form_window_port.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "app/pass_progress_strip.h"

namespace korvel {

FormWindowPort::FormWindowPort(Controls controls) : controls_(controls) {}

void FormWindowPort::ClearLog() {
    controls_.log.clear();
}

void FormWindowPort::AppendLog(const std::string& line) {
    // appendPlainText starts a new paragraph for each call, so line needs no newline at its end.
    controls_.log.appendPlainText(QString::fromStdString(line));
}

void FormWindowPort::SetSizeFigure(int value) {
    controls_.sizeFigure.setText(QString::number(value));
}

void FormWindowPort::ShowProgress(int pass, int done, int total, const std::string& text) {
    controls_.progress.Show(pass, done, total, QString::fromStdString(text));
}

void FormWindowPort::HideProgress(int pass) {
    controls_.progress.Hide(pass);
}

}  // namespace korvel
