/*
 * Checks the steps that turn HTML into plain text: decoding character references, dropping tags
 * and folding white space into one line. Inputs and results are compared byte for byte, with
 * non-ASCII characters partly written as UTF-8 escapes.
 */
#include "webutil/html_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlText, DecodesCharacterReferences) {
    EXPECT_EQ(webutil::DecodeCharacterReferences("a&amp;b&lt;&gt;&quot;&apos;"), "a&b<>\"'");
    // The expected literal is split because the digits of 750 would otherwise be read as part of
    // the \x97 escape.
    EXPECT_EQ(webutil::DecodeCharacterReferences("1000&#215;750 &#x2F;&#X2f;"),
              "1000\xC3\x97"
              "750 //");
    EXPECT_EQ(webutil::DecodeCharacterReferences("&nbsp;"), "\xC2\xA0");
    // Unknown or unfinished references stay; a number that names no character becomes U+FFFD.
    EXPECT_EQ(webutil::DecodeCharacterReferences("&copy; & &amp &#; &#0; &#xD800;"),
              "&copy; & &amp &#; \xEF\xBF\xBD \xEF\xBF\xBD");
}

TEST(HtmlText, PlainTextDropsTagsAndDecodesReferences) {
    EXPECT_EQ(webutil::PlainTextOfHtml("<strong>猫</strong> &amp; <em class=\"x\">狗</em>"), "猫 & 狗");
    EXPECT_EQ(webutil::PlainTextOfHtml("a &lt;b&gt; c"), "a <b> c");  // decoded after the tags went
    // A tag that never closes swallows the rest of the text.
    EXPECT_EQ(webutil::PlainTextOfHtml("left <unclosed"), "left ");
}

TEST(HtmlText, SingleLineCollapsesEveryKindOfWhiteSpace) {
    // The no-break space and the ideographic space count as white space too, ends are trimmed, and
    // an invalid byte becomes U+FFFD.
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"  two\n\nlines\t", "two lines"},
        {"no\xC2\xA0"
         "break\xE3\x80\x80ideographic",
         "no break ideographic"},
        {"\r\n", ""},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"已经 一行", "已经 一行"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(webutil::SingleLine(c.text), c.line) << c.text;
    }
}

}  // namespace
