#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "results/live_rows.h"

namespace korvel {

// The result list as lv1 shows it, in five columns (ID, 图片, 宽度, 高度, 下载): a copy of the live rows that
// follows their changes on the UI thread, in the order they were made, as Qt's models require. Workers
// change the live rows; a notice posted to this model, or CatchUp, brings the copy up to date. Texts are
// UTF-8 in the rows and become QString only where Qt reads them. UI thread only.
class ResultListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { kIdColumn, kAddressColumn, kWidthColumn, kHeightColumn, kStatusColumn, kColumnCount };

    // rows must be empty; they are followed until this model goes.
    explicit ResultListModel(std::shared_ptr<korvel::LiveRows> rows, QObject* parent = nullptr);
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

    // Takes every change made to the live rows so far.
    void CatchUp();

    // Changes made here go to the live rows and show at once. Each first takes the changes made
    // elsewhere, so it acts on the rows as they are shown after them.
    // Appends the rows in one insertion, each with status "-" whatever it carries.
    void Append(const std::vector<korvel::ResultRow>& rows);
    // False when there is no row at index.
    bool Remove(int index);
    bool SetStatus(int index, korvel::RowStatus status, const std::string& reason = {});
    void Clear();
    // Runs edit on the live rows in one step (see LiveRows::Edit); shown with one reset when it changed them.
    bool Edit(const std::function<bool(korvel::RowStore&)>& edit);

  private:
    void Show(const korvel::RowChange& change);
    // Takes the changes made elsewhere, makes change to the live rows, and shows it.
    template <typename Change>
    auto ChangeLive(Change change);

    std::shared_ptr<korvel::LiveRows> live_;
    korvel::RowStore shown_;
};

}  // namespace korvel
