#pragma once

#include <QString>

// The message boxes the window asks and tells through. The program uses real boxes; tests answer them.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // OK/Cancel, no icon, OK the default; true on OK.
    virtual bool Confirm(const QString& caption, const QString& text) = 0;
    // A plain message with OK.
    virtual void Notice(const QString& caption, const QString& text) = 0;
    // An error that ended a command, captioned with the application's display name.
    virtual void Error(const QString& text) = 0;

    // Makes the caption the application's display name, then shows the message under it.
    void ShowNotice(const QString& caption, const QString& text);
};
