#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "app/dialogs.h"

// Dialogs that answer at once and record what was asked or shown.
class ScriptedDialogs : public korvel::Dialogs {
  public:
    enum class Kind { kConfirm, kNotice, kError, kSaveFile };
    struct Shown {
        Kind kind;
        QString caption;
        QString text;
    };

    // The answer every Confirm gives from now on: true for OK.
    void AnswerConfirm(bool ok);
    // Runs action once, inside the next Confirm: what happens while the box is open.
    void WhileNextConfirmShows(std::function<void()> action);
    // The file every SaveFileName gives from now on; empty for Cancel.
    void AnswerSaveFileName(QString file);
    const std::vector<Shown>& shown() const;
    void Forget();

    bool Confirm(const QString& caption, const QString& text) override;
    void Notice(const QString& caption, const QString& text) override;
    void Error(const QString& text) override;
    // Recorded with the suggested file as its text.
    QString SaveFileName(const QString& caption, const QString& suggested) override;

  private:
    bool answer_ = true;
    std::function<void()> whileConfirmShows_;
    QString saveFile_;
    std::vector<Shown> shown_;
};
