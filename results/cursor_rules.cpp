#include "results/cursor_rules.h"

#include "results/size_figure.h"
#include "results/whole_number.h"

namespace korvel {

namespace {

// The row the cursor names, or none for "*" or a row that does not exist.
std::optional<int> ExistingRow(std::string_view cursor, int rowCount) {
    if (cursor == kNoCursor) {
        return std::nullopt;
    }
    const int row = ParseWholeNumber(cursor);
    if (row < 0 || row >= rowCount) {
        return std::nullopt;
    }
    return row;
}

}  // namespace

CursorMove NextMove(std::string_view cursor, int rowCount) {
    const std::optional<int> row = ExistingRow(cursor, rowCount);
    if (!row) {
        return {};
    }
    if (*row == rowCount - 1) {
        return {CursorMove::Kind::kNoticeLast, *row};
    }
    return {CursorMove::Kind::kGoTo, *row + 1};
}

CursorMove PreviousMove(std::string_view cursor, int rowCount) {
    const std::optional<int> row = ExistingRow(cursor, rowCount);
    if (!row) {
        return {};
    }
    if (*row == 0) {
        return {CursorMove::Kind::kNoticeFirst, 0};
    }
    return {CursorMove::Kind::kGoTo, *row - 1};
}

std::optional<DeleteCurrentPlan> PlanDeleteCurrent(std::string_view cursor, int rowCount) {
    // "*" is parsed like any other cursor, so it fails the same way.
    const int row = ParseWholeNumber(cursor);
    if (row < 0 || row >= rowCount) {
        return std::nullopt;
    }
    const int remaining = rowCount - 1;
    if (row == 0) {
        return DeleteCurrentPlan{0, std::nullopt, SizeFigure(SizeEvent::kDeletedFirstRow, remaining)};
    }
    return DeleteCurrentPlan{row, row - 1, SizeFigure(SizeEvent::kDeletedOtherRow, remaining)};
}

}  // namespace korvel
