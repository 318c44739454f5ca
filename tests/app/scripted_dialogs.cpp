#include "tests/app/scripted_dialogs.h"

#include <utility>

void ScriptedDialogs::AnswerConfirm(bool ok) {
    answer_ = ok;
}

const std::vector<ScriptedDialogs::Shown>& ScriptedDialogs::shown() const {
    return shown_;
}

// Clears only the records; the answers set earlier stay in force.
void ScriptedDialogs::Forget() {
    shown_.clear();
}

void ScriptedDialogs::WhileNextConfirmShows(std::function<void()> action) {
    whileConfirmShows_ = std::move(action);
}

bool ScriptedDialogs::Confirm(const QString& caption, const QString& text) {
    shown_.push_back({Kind::kConfirm, caption, text});
    if (const std::function<void()> action = std::exchange(whileConfirmShows_, {})) {
        action();
    }
    return answer_;
}

void ScriptedDialogs::Notice(const QString& caption, const QString& text) {
    shown_.push_back({Kind::kNotice, caption, text});
}

void ScriptedDialogs::Error(const QString& text) {
    shown_.push_back({Kind::kError, QString(), text});
}

void ScriptedDialogs::AnswerSaveFileName(QString file) {
    saveFile_ = std::move(file);
}

QString ScriptedDialogs::SaveFileName(const QString& caption, const QString& suggested) {
    shown_.push_back({Kind::kSaveFile, caption, suggested});
    return saveFile_;
}
