#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QProgressBar;

namespace korvel {

// The progress of the passes that run, for the window's status strip: a text and a bar. Several passes may
// run at once; the strip shows the newest one's progress and falls back to the one before when it ends.
class PassProgressStrip : public QWidget {
    Q_OBJECT

  public:
    explicit PassProgressStrip(QWidget* parent = nullptr);

    // done of total steps of the pass numbered pass, with a short text.
    void Show(int pass, int done, int total, const QString& text);
    // The pass has ended; its progress goes.
    void Hide(int pass);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    static constexpr int kBarWidth = 240;
    static constexpr int kGap = 6;

    void ShowNewest();

    struct PassProgress {
        int pass;
        int done;
        int total;
        QString text;
    };
    std::vector<PassProgress> passes_;  // oldest first
    QLabel* text_;
    QProgressBar* bar_;
};

}  // namespace korvel
