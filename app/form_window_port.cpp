#include "app/form_window_port.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/pass_progress_strip.h"
#include "app/result_list_model.h"

FormWindowPort::FormWindowPort(Controls controls, Actions actions)
    : controls_(controls), actions_(std::move(actions)) {}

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

bool FormWindowPort::DeleteRow(int index) {
    return controls_.rows.Remove(index);
}

bool FormWindowPort::SetStatus(int index, const std::string& status, const std::string& reason) {
    return controls_.rows.SetStatus(index, status, reason);
}

void FormWindowPort::SetSizeFigure(int value) {
    controls_.sizeFigure.setText(QString::number(value));
}

std::string FormWindowPort::Keyword() {
    return controls_.keyword.text().toStdString();
}

int FormWindowPort::DepthIndex() {
    return controls_.depth.findText(controls_.depth.currentText(), Qt::MatchExactly);
}

bool FormWindowPort::SkipSimilar() {
    return actions_.skipSimilar();
}

void FormWindowPort::ShowAll() {
    actions_.showAll();
}

void FormWindowPort::OpenDownloadRoot() {
    actions_.openDownloadRoot();
}

void FormWindowPort::EnableDownloadButtons() {
    actions_.enableDownloadButtons();
}

void FormWindowPort::ShowProgress(int pass, int done, int total, const std::string& text) {
    controls_.progress.Show(pass, done, total, QString::fromStdString(text));
}

void FormWindowPort::HideProgress(int pass) {
    controls_.progress.Hide(pass);
}
