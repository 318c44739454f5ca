#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "passes/pass_settings.h"
#include "passes/pass_sinks.h"

namespace korvel {

// Where a search takes each page's entries from.
enum class ResultSource {
    kFlip,  // the result page only
    kJson,  // the service's JSON answer only
    kAuto,  // the result page, and the JSON answer for a page that yields no entries
};

// The search services a pass may ask.
enum class SearchEngine {
    kBaidu,
    kBing,
};

// The hosts[:port] of the search services. Baidu's is asked over http. Bing's is asked over http too,
// or, when empty, at https://www.bing.com. A host alone is Baidu's, with Bing's from KORVEL_BING_HOST.
struct ServiceHosts {
    ServiceHosts(std::string baiduHost, std::string bingHost);
    ServiceHosts(std::string baiduHost);
    std::string baidu;
    std::string bing;
};

// What a search is for: the keyword box's text and the selected depth index (-1 for none), as they stood
// when the user started it. A search for as many pages as are wanted sets mostPages instead of the depth:
// it asks up to that many pages, each after the first only when morePages (which may wait) says so, and
// it ends after a page that adds no row to the list.
struct SearchInputs {
    std::string keyword;
    int depthIndex = 0;
    int mostPages = 0;
    std::function<bool()> morePages{};
    // Where answers of the service that no reader recognises are kept (see KeepUnreadableAnswer); empty
    // keeps none.
    std::filesystem::path answersFolder{};
    // The services asked, each for the depth's pages (or up to mostPages), in turn page by page; their rows
    // go into the one list. Rows of a service other than Baidu carry its name before their IDs ("必应1-3").
    std::vector<SearchEngine> engines{SearchEngine::kBaidu};
};

// How a collection pass ended.
enum class CollectionOutcome {
    kDone,  // every page was read and the closing line written: the gallery of all rows is due
    kDoneWithUnreadableAnswers,  // the same, but some answer of the service could not be read
    kRefused,                    // the service asked for a verification step, also after the cookie cure
    kPageFailed,                 // a page did not arrive, or an entry on it had no width or height
    kStopped,                    // a stop request ended it
};

// True for the outcomes of a search that read every page.
constexpr bool ReadEveryPage(CollectionOutcome outcome) {
    return outcome == CollectionOutcome::kDone || outcome == CollectionOutcome::kDoneWithUnreadableAnswers;
}

// One search: empties log and list, fetches the result pages of the keyword for the depth from each chosen
// service (page 1 of each, then page 2 of each...; with a depth, the services' pages of one round side by
// side, each service after its own page wait, reported in the services' order) (taking Baidu's entries where
// source says), adds a row per entry with page-by-page progress in the log, and ends with the closing line;
// the caller then shows all rows (kDone). Every request to the service comes after the page wait. A failed
// fetch, or an entry without a width or height, ends the pass where it stands: the rows found so far stay,
// the closing line is skipped; a failed fetch first logs why. A stop request ends it the same way, at the
// next wait or transfer. In auto, the JSON answer asked for a result page without entries is read as JSON;
// when it does not arrive, the page counts as one without entries and the pass goes on. An answer that
// arrives but does not read as the service's (not JSON, or JSON without its record list) counts as a page
// without entries too, and is said in the log and kept in the answers folder with the page asked before it.
// With the JSON answer as the only source, it is the page, and its failure ends the pass as above. When the
// service answers with a verification step instead of a page, the pass fetches the service's home page (once
// per pass) and asks for the page again with the cookies it got, which it keeps for the rest of the pass;
// refused again, it logs so and ends as on a failed fetch. The JSON answers of the service go through the
// same cookies and refusal check. A page, or a JSON answer, that meets passing trouble (a 429, 502, 503 or
// 504 reply, a time-out, a broken connection) is tried again as the retry waits say, each retry said in the
// log; one that still fails counts as a failed fetch. A Bing answer with its result list empty, or an empty
// body, adds no row and says so in its page's line; one without a result element that is neither is
// unreadable, said and kept as above. With several services, a search for as many pages as are wanted asks
// one page at a time, stops asking a service after a page of it that adds no row, and ends when none is
// left.
CollectionOutcome RunCollectionPass(const PassSinks& sinks, const SearchInputs& inputs,
                                    const ServiceHosts& hosts, const PassSettings& settings,
                                    std::stop_token stop, ResultSource source = ResultSource::kAuto);

}  // namespace korvel
