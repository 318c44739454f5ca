#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "collect/collection_pass.h"
#include "collect/search_service.h"

namespace korvel {

// The services of engines, in that order, at their hosts; Baidu's entries come from where source says.
std::vector<std::unique_ptr<SearchService>> MakeServices(const std::vector<SearchEngine>& engines,
                                                         const ServiceHosts& hosts, ResultSource source);

// "baidu", "bing" or "all" as the engines it names; nullopt for any other text.
std::optional<std::vector<SearchEngine>> ParseEngines(std::string_view text);

// The engine a row came from, by its ID ("必应1-3" is Bing's): "baidu" or "bing", as --engine names them.
std::string_view EngineOfRow(std::string_view rowId);

}  // namespace korvel
