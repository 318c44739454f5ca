/*
 * Folds the ten ways a row can end into the five statuses it can show.
 */
#include "download/row_end.h"

namespace korvel {

RowStatus RowEnd::status() const {
    switch (kind) {
        case Kind::kSaved:
        case Kind::kSavedCopy:
            return RowStatus::kOk;
        case Kind::kFailed:
            return RowStatus::kFailed;
        case Kind::kSameAddress:
        case Kind::kSameContent:
        // Shown as held, though RowTally does not count this kind toward a quota.
        case Kind::kHeldElsewhere:
            return RowStatus::kHeld;
        case Kind::kSimilar:
            return RowStatus::kSimilar;
        case Kind::kTooSmall:
        case Kind::kWrongType:
        case Kind::kOptedOut:
            return RowStatus::kFiltered;
    }
    // Reached only by a value outside the enumerators, as each of those returns above.
    return RowStatus::kFailed;
}

}  // namespace korvel
