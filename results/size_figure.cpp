/*
 * Derives the figure from the row count alone: with 4 rows left, deleting row 0 gives 3, another
 * row 4.
 */
#include "results/size_figure.h"

namespace korvel {

int SizeFigure(SizeEvent event, int rowCount) {
    switch (event) {
        case SizeEvent::kDeletedOtherRow:
            return rowCount;
        case SizeEvent::kPageAdded:
        case SizeEvent::kFilterRan:
        case SizeEvent::kDeletedFirstRow:
            break;
    }
    return rowCount - 1;
}

}  // namespace korvel
