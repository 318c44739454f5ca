/*
 * Turns a page into lists of addresses, widths and heights: it puts markers at line starts, cuts
 * the text at quotes and commas, then collects the marked lines. The markers must go in before the
 * quotes are cut, because the patterns they replace contain quotes. The three lists are filled
 * independently, so a field absent from the page leaves them with different lengths.
 */
#include "tests/support/literal_extractor.h"

#include <string>
#include <vector>

#include "collect/address_decoder.h"
#include "webutil/text.h"

namespace korvel::test {

namespace {

using webutil::ReplaceAllText;

// Breaks text into lines at CR, LF and CR LF; a zero character ends the text.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    const char* p = text.c_str();
    while (*p != '\0') {
        const char* start = p;
        while (*p != '\0' && *p != '\r' && *p != '\n') {
            ++p;
        }
        // Blank lines are kept, but a final break adds none: "a\n\nb\n" gives a, an empty line and
        // b.
        lines.emplace_back(start, p);
        // Testing CR before LF makes CR LF one break, while LF CR counts as two.
        if (*p == '\r') {
            ++p;
        }
        if (*p == '\n') {
            ++p;
        }
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string SplitAndRejoin(const std::string& text) {
    return Join(SplitLines(text));
}

std::string Trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Without the cast, bytes from 128 up would be negative where char is signed, and would be
    // trimmed like spaces.
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) {
        --end;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

PageEntries LiteralExtract(std::string_view page, bool keepAddressCommas) {
    std::string text = SplitAndRejoin(std::string(page));
    text = SplitAndRejoin(ReplaceAllText(text, "\"objURL\":\"", "\r\n@img"));
    text = SplitAndRejoin(ReplaceAllText(text, "\"width\":", "\r\n@width"));
    text = SplitAndRejoin(ReplaceAllText(text, "\"height\":", "\r\n@height"));
    // By now "width":500, has become a line @width500, and the comma step below cuts off its tail.
    text = SplitAndRejoin(ReplaceAllText(text, "\"", "\r\n"));
    if (keepAddressCommas) {
        std::vector<std::string> lines = SplitLines(text);
        for (std::string& line : lines) {
            if (!line.starts_with("@img")) {
                // The breaks put inside a line become separate lines when the joined text is split
                // again below.
                line = ReplaceAllText(line, ",", "\r\n");
            }
        }
        text = Join(lines);
    } else {
        text = ReplaceAllText(text, ",", "\r\n");
    }
    std::vector<std::string> lines = SplitLines(text);
    std::erase_if(lines, [](const std::string& line) { return line.find('@') == std::string::npos; });
    PageEntries entries;
    for (const std::string& line : lines) {
        // The marker is sought anywhere in the line and the three tests are independent, so a line
        // holding two markers feeds two lists.
        if (line.find("@img") != std::string::npos) {
            entries.addresses.push_back(DecodeAddress(Trim(ReplaceAllText(line, "@img", ""))));
        }
        if (line.find("@width") != std::string::npos) {
            entries.widths.push_back(Trim(ReplaceAllText(line, "@width", "")));
        }
        if (line.find("@height") != std::string::npos) {
            entries.heights.push_back(Trim(ReplaceAllText(line, "@height", "")));
        }
    }
    return entries;
}

}  // namespace korvel::test
