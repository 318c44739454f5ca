#include "app/form_window_port.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "app/pass_progress_strip.h"
#include "app/result_list_model.h"

namespace korvel {

FormWindowPort::FormWindowPort(Controls controls) : controls_(controls) {}

void FormWindowPort::ClearLog() {
    controls_.log.clear();
}

void FormWindowPort::AppendLog(const std::string& line) {
    controls_.log.appendPlainText(QString::fromStdString(line));
}

void FormWindowPort::ClearRows() {
    controls_.rows.Clear();
}

void FormWindowPort::AddRows(const std::vector<korvel::ResultRow>& rows) {
    controls_.rows.Append(rows);
}

int FormWindowPort::RowCount() {
    return controls_.rows.Count();
}

std::optional<korvel::ResultRow> FormWindowPort::RowAt(int index) {
    if (!controls_.rows.Contains(index)) {
        return std::nullopt;
    }
    return controls_.rows.Row(index);
}

void FormWindowPort::DeleteRow(int index) {
    controls_.rows.Remove(index);
}

void FormWindowPort::SetStatus(int index, korvel::RowStatus status, const std::string& reason) {
    controls_.rows.SetStatus(index, status, reason);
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
