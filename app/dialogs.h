#pragma once

#include <QString>

namespace korvel {

// The message boxes the window asks and tells through. The program uses real boxes; tests answer them.
class Dialogs {
  public:
    Dialogs();
    virtual ~Dialogs() = default;

    // OK/Cancel, no icon, OK the default; true on OK.
    virtual bool Confirm(const QString& caption, const QString& text) = 0;
    // A plain message with OK.
    virtual void Notice(const QString& caption, const QString& text) = 0;
    // An error that ended a command, captioned with the application title.
    virtual void Error(const QString& text) = 0;
    // The standard dialog for saving a CSV file, starting at suggested; empty when cancelled.
    virtual QString SaveFileName(const QString& caption, const QString& suggested) = 0;

    // Makes the caption the application title, then shows the message under it.
    void ShowNotice(const QString& caption, const QString& text);

    // The application title: the product name and version until a notice makes its caption the title.
    // Kept here, not as Qt's application display name, which Qt appends to every window title.
    const QString& ApplicationTitle() const { return applicationTitle_; }

  private:
    QString applicationTitle_;
};

}  // namespace korvel
