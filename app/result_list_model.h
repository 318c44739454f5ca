#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "results/row_store.h"

namespace korvel {

// The result list as lv1 shows it, in five columns (ID, 图片, 宽度, 高度, 下载): a copy of the stored rows
// that follows their changes on the UI thread, in the order they were made, as Qt's models require.
// Workers change the stored rows; CatchUp, which the window's port runs before each call it posts, brings
// the copy up to date. Texts are UTF-8 in the rows and become QString only where Qt reads them. UI thread
// only.
class ResultListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { kIdColumn, kAddressColumn, kWidthColumn, kHeightColumn, kStatusColumn, kColumnCount };

    // rows must be empty; they are followed until this model goes.
    explicit ResultListModel(std::shared_ptr<korvel::RowStore> rows, QObject* parent = nullptr);
    ~ResultListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The rows as shown, up to the last catch-up.
    int Count() const { return shown_.Count(); }
    bool Contains(int index) const { return shown_.Contains(index); }
    // index must exist.
    const korvel::ResultRow& Row(int index) const;
    const std::vector<korvel::ResultRow>& Rows() const { return shown_.Rows(); }
    // The key of the row shown at index, which names that row however the list changes later.
    std::optional<korvel::RowKey> KeyAt(int index) const { return shown_.KeyAt(index); }

    // Takes every change made to the stored rows so far.
    void CatchUp();

    // Changes made here go to the stored rows and show at once. Each first takes the changes made
    // elsewhere, so an index names a row as it is shown after them.
    // Appends the rows in one insertion, each with status "-" whatever it carries.
    void Append(const std::vector<korvel::ResultRow>& rows);
    // False when there is no row at index, or with key (any more).
    bool Remove(int index);
    bool RemoveKey(korvel::RowKey key);
    bool SetStatus(int index, korvel::RowStatus status, const std::string& reason = {});
    void Clear();
    // Runs edit on the stored rows in one step (see RowStore::Edit); shown with one reset when it changed
    // them.
    bool Edit(const std::function<bool(korvel::RowList&)>& edit);

  private:
    void Show(const korvel::RowChange& change);
    // Takes the changes made elsewhere, makes change to the stored rows, and shows it.
    template <typename Change>
    auto ChangeStored(Change change);

    std::shared_ptr<korvel::RowStore> stored_;
    korvel::RowList shown_;
};

}  // namespace korvel
