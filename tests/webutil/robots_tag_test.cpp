#include "webutil/robots_tag.h"

#include <gtest/gtest.h>

using webutil::OptOutDirective;

// Each case: the values of a reply's X-Robots-Tag lines, and the directive that opts it out ("" for none).
TEST(OptOutDirective, ReadsTheHeaderAsItIsDefined) {
    struct Case {
        std::vector<std::string> values;
        std::string optedOut;
    };
    const Case cases[] = {
        {{}, ""},
        {{""}, ""},
        {{"noai"}, "noai"},
        {{"noimageai"}, "noimageai"},
        {{"noindex"}, "noindex"},
        {{"noimageindex"}, "noimageindex"},
        // Case does not matter; the directive is told in lower case.
        {{"NoAI"}, "noai"},
        {{"NOIMAGEINDEX"}, "noimageindex"},
        // Comma-separated, with or without spaces; the first that opts out is told.
        {{"nofollow, noarchive"}, ""},
        {{"nofollow,noimageai"}, "noimageai"},
        {{"  nosnippet ,  noindex  , noai"}, "noindex"},
        {{"nofollow,,noai,"}, "noai"},
        // Unrelated directives, some with values (and colons and commas in them), never opt out.
        {{"all", "nofollow", "noarchive", "nosnippet", "notranslate", "none", "indexifembedded"}, ""},
        {{"unavailable_after: 25 Jun 2010 15:00:00 PST"}, ""},
        {{"unavailable_after: Friday, 25-Jun-10 15:00:00 GMT"}, ""},
        {{"unavailable_after: 2030-01-01, noai"}, "noai"},
        {{"max-image-preview: large, max-snippet: 20, max-video-preview: -1"}, ""},
        {{"max-image-preview: none"}, ""},
        // Names that only resemble a directive do not count.
        {{"noai2"}, ""},
        {{"no-ai"}, ""},
        {{"index"}, ""},
        // Several lines: any one of them may opt out.
        {{"nofollow", "noarchive"}, ""},
        {{"nofollow", "noimageai"}, "noimageai"},
        {{"noai", "noindex"}, "noai"},
        // A line scoped to another agent does not speak to Korvel; an unscoped one does.
        {{"otherbot: noai"}, ""},
        {{"googlebot: noindex, nofollow"}, ""},
        {{"otherbot: noai", "nofollow"}, ""},
        {{"otherbot: noai", "noimageindex"}, "noimageindex"},
        {{"googlebot: nofollow", "otherbot: noindex, nofollow"}, ""},
        // One scoped to Korvel's own names does, regardless of case.
        {{"korvel: noai"}, "noai"},
        {{"Korvel: NoImageAI"}, "noimageai"},
        {{"korvel-collect: noindex"}, "noindex"},
        {{"otherbot: nofollow", "KORVEL: nofollow, noimageindex"}, "noimageindex"},
        // Within a line, an agent's name scopes what follows it; lines joined into one value read alike.
        {{"noarchive, otherbot: noai"}, ""},
        {{"otherbot: nofollow, korvel: noai"}, "noai"},
        {{"korvel: nofollow, otherbot: noai"}, ""},
        {{"googlebot: unavailable_after: 25 Jun 2010 15:00:00 PST, noindex"}, ""},
    };
    for (const Case& c : cases) {
        std::string lines;
        for (const std::string& value : c.values) {
            lines += "[" + value + "]";
        }
        EXPECT_EQ(OptOutDirective(c.values).value_or(""), c.optedOut) << lines;
    }
}
