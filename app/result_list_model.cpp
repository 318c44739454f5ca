/*
 * Serves the result rows to Qt from a private copy, shown_, so Qt's reads never touch the shared
 * store. A change made here goes into the store through ChangeStored, comes back out of
 * TakeChanges, and reaches the copy only in Show, between the begin and end calls that tell the
 * views. Changes made by workers join the same path at CatchUp.
 */
#include "app/result_list_model.h"

#include <QStringList>

namespace korvel {

namespace {

QString ToQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ResultListModel::ResultListModel(std::shared_ptr<korvel::RowStore> rows, QObject* parent)
    : QAbstractTableModel(parent), stored_(std::move(rows)) {
    // Nothing here copies rows already stored, so shown_ can match the store only if both start
    // out empty.
    stored_->Follow();
}

ResultListModel::~ResultListModel() {
    stored_->StopFollowing();
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a table have no children.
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
    // A status cell without a reason falls through to the page's lines, like the other columns.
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
        // With both texts empty, the invalid QVariant means no tooltip; a title alone gives one
        // line without a stray break.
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
    // Vertical headers get the base class's row numbers, counted from 1.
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
    // A negative index becomes a huge size_t, so at() throws for it as for one past the end.
    return Rows().at(static_cast<std::size_t>(index));
}

void ResultListModel::CatchUp() {
    for (const korvel::RowChange& change : stored_->TakeChanges()) {
        Show(change);
    }
}

void ResultListModel::Show(const korvel::RowChange& change) {
    if (const auto* appended = std::get_if<korvel::RowsAppended>(&change)) {
        // Qt takes the last new row inclusively: 3 rows added to 10 give 10 to 12. The copy may
        // grow only after this call.
        beginInsertRows({}, Count(), Count() + static_cast<int>(appended->rows.size()) - 1);
        korvel::ApplyRowChange(shown_, change);
        endInsertRows();
    } else if (const auto* removed = std::get_if<korvel::RowRemoved>(&change)) {
        // The change names its row by key, so the position is looked up in the copy as the earlier
        // changes left it. A key not found is skipped before beginRemoveRows, which must be paired
        // with its end.
        if (const std::optional<int> at = shown_.IndexOf(removed->key)) {
            beginRemoveRows({}, *at, *at);
            shown_.Remove(*at);
            endRemoveRows();
        }
    } else if (const auto* status = std::get_if<korvel::RowStatusSet>(&change)) {
        if (const std::optional<int> at = shown_.IndexOf(status->key)) {
            shown_.SetStatus(*at, status->status, status->reason);
            const QModelIndex cell = index(*at, kStatusColumn);
            emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ToolTipRole});
        }
    } else {
        // The other kinds of change name no range of rows to Qt, so the views start over.
        beginResetModel();
        korvel::ApplyRowChange(shown_, change);
        endResetModel();
    }
}

// Change must return a value, because result holds it across the second CatchUp; callers with
// nothing to report return true.
template <typename Change>
auto ResultListModel::ChangeStored(Change change) {
    CatchUp();
    const auto result = change(*stored_);
    CatchUp();
    return result;
}

void ResultListModel::Append(const std::vector<korvel::ResultRow>& rows) {
    ChangeStored([&](korvel::RowStore& stored) {
        stored.Append(rows);
        return true;
    });
}

bool ResultListModel::Remove(int index) {
    return ChangeStored([&](korvel::RowStore& stored) { return stored.Remove(index); });
}

// A key stays right where an index can shift. If a worker removed row 2 and the copy has not
// caught up, Remove(5) takes the row shown at 6, while the key read at 5 still names its own row.
bool ResultListModel::RemoveKey(korvel::RowKey key) {
    return ChangeStored([&](korvel::RowStore& stored) { return stored.RemoveKey(key); });
}

bool ResultListModel::SetStatus(int index, korvel::RowStatus status, const std::string& reason) {
    return ChangeStored(
        [&](korvel::RowStore& stored) { return stored.SetStatus(index, status, reason).has_value(); });
}

void ResultListModel::Clear() {
    ChangeStored([](korvel::RowStore& stored) {
        stored.Clear();
        return true;
    });
}

bool ResultListModel::Edit(const std::function<bool(korvel::RowList&)>& edit) {
    // edit works on the store's list, not on shown_, so the views learn of it only through the
    // CatchUp that follows.
    return ChangeStored([&](korvel::RowStore& stored) { return stored.Edit(edit); });
}

}  // namespace korvel
