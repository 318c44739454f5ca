#include "scripted_dialogs.h"

bool ScriptedDialogs::Confirm(const QString& caption, const QString& text) {
    shown_.push_back({Kind::Confirm, caption, text});
    return answer_;
}

void ScriptedDialogs::Notice(const QString& caption, const QString& text) {
    shown_.push_back({Kind::Notice, caption, text});
}

void ScriptedDialogs::Error(const QString& text) {
    shown_.push_back({Kind::Error, QString(), text});
}
