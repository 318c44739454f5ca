#pragma once

namespace korvel {

// The events that set the size figure shown beside "合计图片数".
enum class SizeEvent {
    PageAdded,        // a collection page has been added
    FilterRan,        // the width filter has run
    DeletedFirstRow,  // Delete current removed row 0
    DeletedOtherRow,  // Delete current removed any other row
};

// The figure after the event, given the row count after it. It has no lower bound.
int SizeFigure(SizeEvent event, int rowCount);

}  // namespace korvel
