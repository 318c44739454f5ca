#include "app/pass_progress_strip.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <algorithm>

namespace korvel {

namespace {

// A progress bar drawn with three solid fills and its percentage, in the skin's colours and with square
// corners. The styled bar strokes its rounded frame with lines, and Qt's raster painter was seen to split
// those across its own thread pool and wait for it on the UI thread, at every step of a pass.
class PlainProgressBar : public QProgressBar {
  public:
    using QProgressBar::QProgressBar;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xb6, 0xc3, 0xd4));
        const QRect inside = rect().adjusted(1, 1, -1, -1);
        painter.fillRect(inside, Qt::white);
        const int span = maximum() - minimum();
        if (span > 0 && value() > minimum()) {
            const double done = static_cast<double>(value() - minimum()) / span;
            QRect chunk = inside;
            chunk.setWidth(static_cast<int>(inside.width() * done));
            painter.fillRect(chunk, QColor(0x25, 0x63, 0xeb));
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(inside, Qt::AlignCenter, text());
    }
};

}  // namespace

PassProgressStrip::PassProgressStrip(QWidget* parent)
    : QWidget(parent), text_(new QLabel(this)), bar_(new PlainProgressBar(this)) {
    text_->setObjectName(QStringLiteral("progressText"));
    bar_->setObjectName(QStringLiteral("progressBar"));
    // The strip places its text and bar itself, in no layout, and keeps its size whatever it shows: a
    // text that changes, or a bar shown or hidden, would otherwise ask every layout up to the window's to
    // be done again at each step of a pass.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ShowNewest();
}

QSize PassProgressStrip::sizeHint() const {
    return {kBarWidth, std::max(text_->sizeHint().height(), bar_->sizeHint().height())};
}

QSize PassProgressStrip::minimumSizeHint() const {
    return sizeHint();
}

void PassProgressStrip::resizeEvent(QResizeEvent*) {
    const int barHeight = std::min(height(), bar_->sizeHint().height());
    text_->setGeometry(0, 0, std::max(0, width() - kBarWidth - kGap), height());
    bar_->setGeometry(width() - kBarWidth, (height() - barHeight) / 2, kBarWidth, barHeight);
}

void PassProgressStrip::Show(int pass, int done, int total, const QString& text) {
    const auto own = std::find_if(passes_.begin(), passes_.end(),
                                  [pass](const PassProgress& progress) { return progress.pass == pass; });
    if (own == passes_.end()) {
        passes_.push_back({pass, done, total, text});
    } else {
        *own = {pass, done, total, text};
    }
    ShowNewest();
}

void PassProgressStrip::Hide(int pass) {
    std::erase_if(passes_, [pass](const PassProgress& progress) { return progress.pass == pass; });
    ShowNewest();
}

void PassProgressStrip::ShowNewest() {
    if (passes_.empty()) {
        bar_->hide();
        text_->clear();
        return;
    }
    const PassProgress& newest = passes_.back();
    // A progress bar repaints at once when its figure changes, and a repaint at once flushes the whole
    // window, web view included: tens of milliseconds for each step of a pass. With its updates held
    // while it changes, the bar is drawn with the window's next frame instead.
    // A step that leaves the figures as they were repaints nothing.
    if (bar_->maximum() != newest.total || bar_->value() != newest.done) {
        bar_->setUpdatesEnabled(false);
        bar_->setRange(0, newest.total);
        bar_->setValue(newest.done);
        bar_->setUpdatesEnabled(true);
    }
    text_->setText(newest.text);
    bar_->show();
    text_->show();
}

}  // namespace korvel
