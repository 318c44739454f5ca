#pragma once

#include <QTableView>

namespace korvel {

// The result list's view. A page of rows appended below the visible part changes nothing on screen but
// the scroll bar, yet a plain table view lays out and repaints its whole viewport for it: with every cell's
// text shaped again, that was most of the UI thread's work for each page a search adds. Here such appends
// update the scroll bar alone; every other change lays out as a table view always does.
class ResultTableView : public QTableView {
    Q_OBJECT

  public:
    using QTableView::QTableView;

    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;

  private:
    void NoteRowsToCome(int first);
    void NeedFullLayout() { fullLayoutPending_ = true; }

    bool appendsPending_ = false;
    bool fullLayoutPending_ = false;
};

}  // namespace korvel
