#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "results/row_store.h"

namespace korvel {

// The result list: owns its rows and shows them in five columns (ID, 图片, 宽度, 高度, 下载). Texts are
// UTF-8 in the rows and become QString only where Qt reads them. UI thread only.
class ResultListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { kIdColumn, kAddressColumn, kWidthColumn, kHeightColumn, kStatusColumn, kColumnCount };

    explicit ResultListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int Count() const { return rows_.Count(); }
    bool Contains(int index) const { return rows_.Contains(index); }
    // index must exist.
    const korvel::ResultRow& Row(int index) const;
    const std::vector<korvel::ResultRow>& Rows() const { return rows_.Rows(); }

    // Appends the rows in one insertion, each with status "-" whatever it carries.
    void Append(const std::vector<korvel::ResultRow>& rows);
    // False when there is no row at index.
    bool Remove(int index);
    // Removes the rows at the given indexes (ascending, each existing) with one reset.
    void RemoveAll(const std::vector<int>& indexes);
    // Puts rows in place of every row, with one reset; their statuses are kept.
    void Replace(std::vector<korvel::ResultRow> rows);
    bool SetStatus(int index, korvel::RowStatus status, const std::string& reason = {});
    void Clear();

  private:
    korvel::RowStore rows_;
};

}  // namespace korvel
