#include "app/result_list_model.h"

#include <QStringList>

namespace korvel {

namespace {

QString ToQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ResultListModel::ResultListModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !Contains(index.row())) {
        return {};
    }
    const korvel::ResultRow& row = Row(index.row());
    if (role == Qt::ToolTipRole && index.column() == kStatusColumn && !row.reason.empty()) {
        return ToQt(row.reason);  // why the picture failed
    }
    if (role == Qt::ToolTipRole) {
        // The page the picture stands on: its title over its address, as far as the record gave them.
        QStringList lines;
        for (const std::string* line : {&row.source.title, &row.source.sourcePage}) {
            if (!line->empty()) {
                lines << ToQt(*line);
            }
        }
        return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
        case kIdColumn:
            return ToQt(row.id);
        case kAddressColumn:
            return ToQt(row.address);
        case kWidthColumn:
            return ToQt(row.width);
        case kHeightColumn:
            return ToQt(row.height);
        case kStatusColumn:
            return ToQt(korvel::StatusText(row.status));
        default:
            return {};
    }
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case kIdColumn:
            return QStringLiteral("ID");
        case kAddressColumn:
            return QStringLiteral("图片");
        case kWidthColumn:
            return QStringLiteral("宽度");
        case kHeightColumn:
            return QStringLiteral("高度");
        case kStatusColumn:
            return QStringLiteral("下载");
        default:
            return {};
    }
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
    // Selectable, never editable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

const korvel::ResultRow& ResultListModel::Row(int index) const {
    return Rows().at(static_cast<std::size_t>(index));
}

void ResultListModel::Append(const std::vector<korvel::ResultRow>& rows) {
    if (rows.empty()) {
        return;
    }
    beginInsertRows({}, Count(), Count() + static_cast<int>(rows.size()) - 1);
    rows_.Append(rows);
    endInsertRows();
}

bool ResultListModel::Remove(int index) {
    if (!Contains(index)) {
        return false;
    }
    beginRemoveRows({}, index, index);
    rows_.Remove(index);
    endRemoveRows();
    return true;
}

bool ResultListModel::SetStatus(int index, korvel::RowStatus status, const std::string& reason) {
    if (!Contains(index)) {
        return false;
    }
    rows_.SetStatus(index, status, reason);
    const QModelIndex cell = this->index(index, kStatusColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ToolTipRole});
    return true;
}

void ResultListModel::Clear() {
    beginResetModel();
    rows_.Clear();
    endResetModel();
}

void ResultListModel::Replace(std::vector<korvel::ResultRow> rows) {
    beginResetModel();
    rows_.Assign(std::move(rows));
    endResetModel();
}

void ResultListModel::RemoveAll(const std::vector<int>& indexes) {
    if (indexes.empty()) {
        return;
    }
    beginResetModel();
    rows_.RemoveAll(indexes);
    endResetModel();
}

}  // namespace korvel
