#include "collect/bing_answer.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string>

#include "collect/html_tags.h"

namespace korvel {

namespace {

// The text at key of a JSON object, empty when it has none.
std::string TextAt(const nlohmann::json& record, const char* key) {
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The value of the query key in an address's query (after "?", between "&"), "0" unless it is a number.
std::string SizeIn(std::string_view address, std::string_view key) {
    const std::size_t query = address.find('?');
    if (query == std::string_view::npos) {
        return "0";
    }
    std::string_view rest = address.substr(query + 1);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('&'), rest.size());
        const std::string_view pair = rest.substr(0, end);
        if (pair.size() > key.size() && pair.substr(0, key.size()) == key && pair[key.size()] == '=') {
            const std::string_view value = pair.substr(key.size() + 1);
            const bool number = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            });
            return number ? std::string(value) : "0";
        }
        rest = rest.substr(std::min(end + 1, rest.size()));
    }
    return "0";
}

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' '; });
}

}  // namespace

BingAnswer ReadBingAnswer(std::string_view answer) {
    BingAnswer read;
    bool resultList = false;
    ForEachStartTag(answer, [&](const HtmlTag& tag) {
        if (tag.name == "ul" && tag.HasClass("dgControl_list")) {
            resultList = true;
            return;
        }
        if (tag.name != "a" || !tag.HasClass("iusc")) {
            return;
        }
        const std::string* metadata = tag.Attribute("m");
        if (metadata == nullptr) {
            return;
        }
        const nlohmann::json record = nlohmann::json::parse(*metadata, nullptr, false);
        if (!record.is_object() || !record.contains("murl") || !record["murl"].is_string()) {
            return;
        }
        const std::string* href = tag.Attribute("href");
        const std::string_view link = href != nullptr ? std::string_view(*href) : std::string_view();
        PageEntries& entries = read.entries;
        entries.addresses.push_back(record["murl"].get<std::string>());
        entries.widths.push_back(SizeIn(link, "expw"));
        entries.heights.push_back(SizeIn(link, "exph"));
        entries.sources.push_back({.sourcePage = TextAt(record, "purl"),
                                   .title = TextAt(record, "t"),
                                   .thumbAddress = TextAt(record, "turl")});
    });
    if (read.entries.EntryCount() > 0) {
        read.kind = BingAnswer::Kind::kResults;
    } else if (resultList || IsBlank(answer)) {
        read.kind = BingAnswer::Kind::kEmpty;
    }
    return read;
}

}  // namespace korvel
