#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/console_window.h"
#include "collect/collection_pass.h"
#include "download/picture_filter.h"
#include "passes/pass_settings.h"

namespace korvel {

// korvel-collect's exit statuses, the more serious the larger (bar 130, which ends a run at once).
enum CollectStatus {
    kAllDone = 0,
    kPicturesFailed = 1,
    kBadUsage = 2,
    kPageFailed = 3,
    kOwnError = 4,
    kInterrupted = 130,
};

// The most result pages a search for a number of pictures asks for.
inline constexpr int kMostPages = 100;

// What korvel-collect was asked to do, for every keyword alike.
struct CollectOptions {
    int depthIndex = 0;
    int limit = 0;  // pictures a keyword; 0 for a search to the depth
    PictureFilter filter{};
    bool once = false;
    bool manifest = false;
    bool captions = false;
    // The list of every keyword's rows for img2dataset (JSON Lines), written for a search without a
    // download; empty for none.
    std::filesystem::path listFile{};
    bool allowOptOut = false;  // save pictures whose owners opt out of data sets all the same
    ResultSource source = ResultSource::kAuto;
    std::vector<SearchEngine> engines{SearchEngine::kBaidu};
    bool unique = false;
    bool csv = false;
    bool download = false;
    bool skipSimilar = false;
    std::filesystem::path directory = ".";
    PassSettings settings{};
    std::vector<std::string> keywords{};

    // Whether the run builds a data set, which leaves out pictures whose owners opt out (unless
    // allowOptOut): one asked for by number, or with a manifest or captions.
    bool BuildsDataSet() const { return limit > 0 || manifest || captions; }
};

// Runs every keyword: its search, then what the options ask for, reporting to the console; with more than
// one keyword, each keyword's lines start with it and a table closes the run. With a download, keyword
// i + 1's search runs beside keyword i's download, since the two wait on different things (the service's
// page wait, the picture hosts). Returns the most serious status of the keywords'; an interrupted one
// ends the batch there.
int RunBatch(const CollectOptions& options, ConsoleWindow& console, std::stop_token stop);

}  // namespace korvel
