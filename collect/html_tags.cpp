/*
 * Scans HTML text for start tags and hands each to a callback, without building a tree.
 * ForEachStartTag owns one position, at, which ReadTag and ReadValue take by reference and move
 * forward, so each goes on where the last stopped. Malformed markup raises no error: a quoted
 * value or comment left open runs to the end of the text. A tag lives only for its callback, which
 * must copy what it keeps.
 */
#include "collect/html_tags.h"

#include <algorithm>
#include <cctype>

#include "webutil/html_text.h"
#include "webutil/text.h"

namespace korvel {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Reads one attribute value at text[at] (quoted or bare); leaves at after it.
std::string_view ReadValue(std::string_view text, std::size_t& at) {
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        const char quote = text[at];
        const std::size_t end = text.find(quote, at + 1);
        // Without a closing quote the value is the rest of the text; stop + 1 would then lie past
        // the end, hence the cap.
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        const std::string_view value = text.substr(at + 1, stop - at - 1);
        at = std::min(text.size(), stop + 1);
        return value;
    }
    const std::size_t begin = at;
    // A slash belongs to a bare value, so href=/a/b is read whole.
    while (at < text.size() && !IsSpace(text[at]) && text[at] != '>') {
        ++at;
    }
    return text.substr(begin, at - begin);
}

// Reads the tag that starts with its name at text[at]; leaves at after its ">".
HtmlTag ReadTag(std::string_view text, std::size_t& at) {
    HtmlTag tag;
    const std::size_t nameStart = at;
    while (at < text.size() && !IsSpace(text[at]) && text[at] != '>' && text[at] != '/') {
        ++at;
    }
    tag.name = webutil::AsciiLowercase(text.substr(nameStart, at - nameStart));
    while (at < text.size()) {
        while (at < text.size() && (IsSpace(text[at]) || text[at] == '/')) {
            ++at;
        }
        if (at >= text.size() || text[at] == '>') {
            break;
        }
        const std::size_t attributeStart = at;
        // The name is empty only when the text here starts with "=", which is consumed below, so
        // every round moves at forward and the loop ends.
        while (at < text.size() && !IsSpace(text[at]) && text[at] != '>' && text[at] != '=' &&
               (text[at] != '/' || at == attributeStart)) {
            ++at;
        }
        std::string name = webutil::AsciiLowercase(text.substr(attributeStart, at - attributeStart));
        while (at < text.size() && IsSpace(text[at])) {
            ++at;
        }
        std::string value;
        if (at < text.size() && text[at] == '=') {
            ++at;
            while (at < text.size() && IsSpace(text[at])) {
                ++at;
            }
            // Decoding comes after the cut, so a &quot; inside a quoted value does not end it.
            value = webutil::DecodeCharacterReferences(ReadValue(text, at));
        }
        tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    at = std::min(text.size(), at + 1);
    return tag;
}

}  // namespace

const std::string* HtmlTag::Attribute(std::string_view attribute) const {
    for (const auto& [key, value] : attributes) {
        if (key == attribute) {
            return &value;
        }
    }
    return nullptr;
}

bool HtmlTag::HasClass(std::string_view cls) const {
    const std::string* classes = Attribute("class");
    if (classes == nullptr) {
        return false;
    }
    const std::string_view names = *classes;
    for (std::size_t at = 0; at < names.size();) {
        while (at < names.size() && IsSpace(names[at])) {
            ++at;
        }
        std::size_t end = at;
        while (end < names.size() && !IsSpace(names[end])) {
            ++end;
        }
        // After trailing white space end equals at; the first test keeps an empty cls from
        // matching there.
        if (end > at && names.substr(at, end - at) == cls) {
            return true;
        }
        at = end;
    }
    return false;
}

void ForEachStartTag(std::string_view html, const std::function<void(const HtmlTag&)>& visit) {
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        if (html.substr(at, 4) == "<!--") {
            const std::size_t end = html.find("-->", at + 4);
            at = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        ++at;
        // End tags and "<!DOCTYPE" fail here, and the search goes on behind the "<". The cast is
        // needed because isalpha is undefined for the negative values a plain char can have.
        if (at >= html.size() || !std::isalpha(static_cast<unsigned char>(html[at]))) {
            continue;
        }
        const HtmlTag tag = ReadTag(html, at);
        visit(tag);
        if (tag.name == "script" || tag.name == "style") {
            // Their text is no markup: skip to the closing tag, whatever the case of its name.
            std::size_t end = at;
            // Only as many characters as the name has are compared, so "</SCRIPT >" ends a script.
            // The next round passes over that "</" as an end tag; when none is found, the walk
            // ends.
            while ((end = html.find("</", end)) != std::string_view::npos &&
                   webutil::AsciiLowercase(html.substr(end + 2, tag.name.size())) != tag.name) {
                end += 2;
            }
            at = end == std::string_view::npos ? html.size() : end;
        }
    }
}

}  // namespace korvel
