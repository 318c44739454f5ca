#include "collect/sweep_pass.h"

#include <string_view>

#include "passes/pass_settings.h"
#include "webutil/http.h"
#include "webutil/text.h"
#include "webutil/transfer_engine.h"

namespace korvel {

namespace {

constexpr std::string_view kBrokenVerdict = "404 Not Found";

// The body is read as text that ends at its first zero character. Splitting it into lines and joining
// them with CR LF could not create or break a match, as the verdict holds no line break, so the text is
// searched as it is.
bool SaysNotFound(std::string_view body) {
    return body.substr(0, body.find('\0')).find(kBrokenVerdict) != std::string_view::npos;
}

}  // namespace

bool RunSweepPass(ResultRows& rows, const PassSettings& settings, std::stop_token stop) {
    webutil::TransferEngine engine;
    // From the end towards the start, so a deletion never shifts a row still to be visited.
    for (int k = rows.RowCount() - 1; k >= 0; --k) {
        const std::optional<ResultRow> row = rows.RowAt(k);
        if (!row) {
            continue;  // rows were deleted meanwhile; this index names none now
        }
        const std::string body =
            webutil::FetchRaw(webutil::UnescapeSlashes(row->address), false, stop, settings.limits, &engine);
        if (stop.stop_requested()) {
            return false;
        }
        if (SaysNotFound(body)) {
            rows.DeleteRow(k);
        }
    }
    return true;
}

}  // namespace korvel
