#include "results/size_figure.h"

namespace korvel {

int SizeFigure(SizeEvent event, int rowCount) {
    switch (event) {
        case SizeEvent::DeletedOtherRow:
            return rowCount;
        case SizeEvent::PageAdded:
        case SizeEvent::FilterRan:
        case SizeEvent::DeletedFirstRow:
            break;
    }
    return rowCount - 1;
}

}  // namespace korvel
