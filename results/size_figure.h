#pragma once

namespace korvel {

// The events that set the size figure shown beside "合计图片数".
enum class SizeEvent {
    kPageAdded,        // a collection page has been added
    kFilterRan,        // the width filter has run
    kDeletedFirstRow,  // Delete current removed row 0
    kDeletedOtherRow,  // Delete current removed any other row
};

// The figure after the event, given the row count after it. It has no lower bound.
int SizeFigure(SizeEvent event, int rowCount);

}  // namespace korvel
