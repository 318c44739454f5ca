/*
 * Skips the full layout when the only model changes since the last one were appends out of sight.
 * The model's signals set two flags ahead of each change, and doItemsLayout reads and clears them.
 */
#include "app/result_table_view.h"

namespace korvel {

void ResultTableView::setModel(QAbstractItemModel* model) {
    if (QAbstractItemModel* old = this->model()) {
        disconnect(old, nullptr, this, nullptr);
    }
    QTableView::setModel(model);
    if (model == nullptr) {
        return;
    }
    // The signal comes before the insertion, so rowCount and the last row's position are still the
    // old ones.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int) { NoteRowsToCome(first); });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ResultTableView::NeedFullLayout);
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &ResultTableView::NeedFullLayout);
    connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, &ResultTableView::NeedFullLayout);
    connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, &ResultTableView::NeedFullLayout);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &ResultTableView::NeedFullLayout);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &ResultTableView::NeedFullLayout);
}

// In a viewport 400 high, a last row at 380 with height 30 ends at 410, so appends stay hidden;
// one ending at 330 leaves room to show them. An empty table gets the full layout.
void ResultTableView::NoteRowsToCome(int first) {
    // Rows that go after the last one, while the last one ends at or below the viewport's bottom edge, are
    // out of sight.
    const bool atEnd = first == model()->rowCount() && first > 0;
    const bool belowView =
        atEnd && rowViewportPosition(first - 1) + rowHeight(first - 1) >= viewport()->height();
    if (belowView) {
        appendsPending_ = true;
    } else {
        NeedFullLayout();
    }
}

void ResultTableView::doItemsLayout() {
    // One visible change among several hidden appends is enough to need the full layout.
    const bool onlyAppendsBelowView = appendsPending_ && !fullLayoutPending_;
    appendsPending_ = false;
    fullLayoutPending_ = false;
    if (onlyAppendsBelowView) {
        updateGeometries();
        return;
    }
    QTableView::doItemsLayout();
}

}  // namespace korvel
