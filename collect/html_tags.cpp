#include "collect/html_tags.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "webutil/utf8.h"

namespace korvel {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

struct NamedReference {
    std::string_view name;
    char32_t code;
};
constexpr std::array<NamedReference, 6> kNamed = {{
    {"amp", U'&'},
    {"lt", U'<'},
    {"gt", U'>'},
    {"quot", U'"'},
    {"apos", U'\''},
    {"nbsp", U'\u00A0'},
}};

// Reads the reference after the "&" at text[at]: its character and length, or length 0 when it is none.
std::pair<char32_t, std::size_t> ReadReference(std::string_view text, std::size_t at) {
    const std::size_t start = at + 1;
    if (start < text.size() && text[start] == '#') {
        std::size_t digitsAt = start + 1;
        const bool hex = digitsAt < text.size() && (text[digitsAt] == 'x' || text[digitsAt] == 'X');
        if (hex) {
            ++digitsAt;
        }
        std::size_t end = digitsAt;
        unsigned long value = 0;
        while (end < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[end]))
                                         : std::isdigit(static_cast<unsigned char>(text[end])))) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[end])));
            value = std::min(
                value * (hex ? 16 : 10) + static_cast<unsigned long>(c <= '9' ? c - '0' : c - 'a' + 10),
                0x110000ul);
            ++end;
        }
        if (end == digitsAt) {
            return {0, 0};
        }
        if (end < text.size() && text[end] == ';') {
            ++end;
        }
        const bool valid = value != 0 && value < 0x110000 && (value < 0xD800 || value > 0xDFFF);
        return {valid ? static_cast<char32_t>(value) : U'\uFFFD', end - at};
    }
    for (const NamedReference& named : kNamed) {
        const std::string_view rest = text.substr(start);
        if (rest.size() > named.name.size() && rest.substr(0, named.name.size()) == named.name &&
            rest[named.name.size()] == ';') {
            return {named.code, named.name.size() + 2};
        }
    }
    return {0, 0};
}

// Reads one attribute value at text[at] (quoted or bare); leaves at after it.
std::string_view ReadValue(std::string_view text, std::size_t& at) {
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        const char quote = text[at];
        const std::size_t end = text.find(quote, at + 1);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        const std::string_view value = text.substr(at + 1, stop - at - 1);
        at = std::min(text.size(), stop + 1);
        return value;
    }
    const std::size_t begin = at;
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
    tag.name = Lower(text.substr(nameStart, at - nameStart));
    while (at < text.size()) {
        while (at < text.size() && (IsSpace(text[at]) || text[at] == '/')) {
            ++at;
        }
        if (at >= text.size() || text[at] == '>') {
            break;
        }
        const std::size_t attributeStart = at;
        while (at < text.size() && !IsSpace(text[at]) && text[at] != '>' && text[at] != '=' &&
               (text[at] != '/' || at == attributeStart)) {
            ++at;
        }
        std::string name = Lower(text.substr(attributeStart, at - attributeStart));
        while (at < text.size() && IsSpace(text[at])) {
            ++at;
        }
        std::string value;
        if (at < text.size() && text[at] == '=') {
            ++at;
            while (at < text.size() && IsSpace(text[at])) {
                ++at;
            }
            value = DecodeHtmlAttribute(ReadValue(text, at));
        }
        tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    at = std::min(text.size(), at + 1);
    return tag;
}

}  // namespace

std::string DecodeHtmlAttribute(std::string_view value) {
    std::string decoded;
    decoded.reserve(value.size());
    for (std::size_t at = 0; at < value.size();) {
        if (value[at] == '&') {
            if (const auto [code, length] = ReadReference(value, at); length > 0) {
                webutil::AppendUtf8(decoded, code);
                at += length;
                continue;
            }
        }
        decoded.push_back(value[at]);
        ++at;
    }
    return decoded;
}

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
        if (at >= html.size() || !std::isalpha(static_cast<unsigned char>(html[at]))) {
            continue;
        }
        const HtmlTag tag = ReadTag(html, at);
        visit(tag);
        if (tag.name == "script" || tag.name == "style") {
            // Their text is no markup: skip to the closing tag, whatever the case of its name.
            std::size_t end = at;
            while ((end = html.find("</", end)) != std::string_view::npos &&
                   Lower(html.substr(end + 2, tag.name.size())) != tag.name) {
                end += 2;
            }
            at = end == std::string_view::npos ? html.size() : end;
        }
    }
}

}  // namespace korvel
