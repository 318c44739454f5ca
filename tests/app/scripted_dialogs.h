#pragma once

#include <QString>
#include <vector>

#include "app/dialogs.h"

// Dialogs that answer at once and record what was asked or shown.
class ScriptedDialogs : public Dialogs {
  public:
    enum class Kind { Confirm, Notice, Error };
    struct Shown {
        Kind kind;
        QString caption;
        QString text;
    };

    // The answer every Confirm gives from now on: true for OK.
    void AnswerConfirm(bool ok);
    const std::vector<Shown>& shown() const;
    void Forget();

    bool Confirm(const QString& caption, const QString& text) override;
    void Notice(const QString& caption, const QString& text) override;
    void Error(const QString& text) override;

  private:
    bool answer_ = true;
    std::vector<Shown> shown_;
};
