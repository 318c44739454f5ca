#pragma once

#include <optional>
#include <string_view>

namespace korvel {

// The image cursor's text when no picture is shown alone.
inline constexpr std::string_view kNoCursor = "*";

// What Next or Previous does for a cursor text and row count.
struct CursorMove {
    enum class Kind {
        kStay,         // no cursor, or the cursor names no existing row
        kNoticeLast,   // already at the last row
        kNoticeFirst,  // already at row 0
        kGoTo,         // go to row
    };
    Kind kind = Kind::kStay;
    int row = -1;

    bool operator==(const CursorMove&) const = default;
};

CursorMove NextMove(std::string_view cursor, int rowCount);
CursorMove PreviousMove(std::string_view cursor, int rowCount);

// What Delete current does, given the cursor text and the row count before deleting.
struct DeleteCurrentPlan {
    int deleteRow = 0;
    std::optional<int> newCursor;  // unset: the cursor, the labels and the view stay
    int sizeFigure = 0;

    bool operator==(const DeleteCurrentPlan&) const = default;
};

// Empty when the cursor names no existing row. Throws ConversionError for a cursor that is not a number,
// "*" included.
std::optional<DeleteCurrentPlan> PlanDeleteCurrent(std::string_view cursor, int rowCount);

}  // namespace korvel
