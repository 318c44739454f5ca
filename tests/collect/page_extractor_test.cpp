/*
 * Checks what ExtractEntries makes of a result page: lists of addresses, widths and heights, plus
 * a source for each address. Small hand-written pages with fixed expectations settle the cutting
 * rules first, then a fixture page checks them at full size. Random pages follow, on which
 * ExtractEntries must agree with LiteralExtract, which serves as the reference. The later tests
 * turn to the sources, which must stay parallel to the addresses, and to an answer that arrives as
 * JSON.
 */
#include "collect/page_extractor.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/literal_extractor.h"
#include "tests/support/result_page.h"

using korvel::ExtractEntries;
using korvel::PageEntries;
using korvel::test::LiteralExtract;

namespace {

using Lists = std::vector<std::string>;

// One page and the lists expected from it. The lists are compared whole, so {""} (one empty entry)
// and {} (no entry) are different results.
struct Case {
    const char* name;
    std::string page;
    Lists addresses, widths, heights;
};

TEST(ExtractEntries, CutsFragmentsAsTheLineRulesSay) {
    const Case cases[] = {
        {"one record",
         R"("objURL":"http://a/b.jpg","width":500,"height":375,)",
         {"http://a/b.jpg"},
         {"500"},
         {"375"}},
        {"no keys", "<html><body>nothing here</body></html>", {}, {}, {}},
        {"an address holding @ without a key", R"("u":"http://a/@x.jpg","width":5,)", {}, {"5"}, {}},
        {"a comma inside the address stays",
         R"("objURL":"http://r/s?size=f9999,10000&sec=1&t=2","width":9,)",
         {"http://r/s?size=f9999,10000&sec=1&t=2"},
         {"9"},
         {}},
        {"a zero character ends the page",
         std::string(R"("objURL":"http://a/1.jpg",)") + '\0' + R"("objURL":"http://a/2.jpg",)",
         {"http://a/1.jpg"},
         {},
         {}},
        {"keys are case-sensitive", R"("OBJURL":"http://a/b.jpg","Width":5,"HEIGHT":6,)", {}, {}, {}},
        {"escapes stay", R"("objURL":"http:\/\/a\/b.jpg",)", {R"(http:\/\/a\/b.jpg)"}, {}, {}},
        {"a quoted width is empty", R"("width":"500","height": "375")", {}, {""}, {""}},
        {"spacing around numbers is trimmed", "\"width\":  640,\t\t\"height\":\t559 ,", {}, {"640"}, {"559"}},
        {"a line may land in two lists",
         R"("objURL":"http://a/@width.jpg",)",
         {"http://a/@width.jpg"},
         {"@imghttp://a/.jpg"},
         {}},
        {"markers are removed wherever they stand", R"("objURL":"x@imgy",)", {"xy"}, {}, {}},
        {"CR, LF and CR LF end lines", "\"objURL\":\"http://a/1\r2\n3\r\n", {"http://a/1"}, {}, {}},
        {"the key's quote closes an open address", R"("objURL":"objURL":"http://a/b")", {"objURL"}, {}, {}},
        {"a literal @img line keeps its commas", R"(x"@img a,b"y)", {"a,b"}, {}, {}},
        {"a truncated record", R"("objURL":"http://a/1.jpg","width":1)", {"http://a/1.jpg"}, {"1"}, {}},
        {"a number runs to the comma", R"("width":12}]},"height":7})", {}, {"12}]}"}, {"7}"}},
    };
    for (const Case& c : cases) {
        const PageEntries entries = ExtractEntries(c.page);
        EXPECT_EQ(entries.addresses, c.addresses) << c.name;
        EXPECT_EQ(entries.widths, c.widths) << c.name;
        EXPECT_EQ(entries.heights, c.heights) << c.name;
    }
}

// The relay address carries a comma inside its query, as in size=f9999,10000. An address therefore
// has to run on to its closing quote, whereas a number ends at a comma.
TEST(ExtractEntries, KeepsTheRelaySignatureThatALiteralCommaCutWouldLose) {
    const std::string address = korvel::test::RelayAddress(7);
    const std::string page = R"("objURL":")" + address + R"(","width":640,            "height":559,)";
    EXPECT_EQ(ExtractEntries(page).addresses, Lists{address});
    // Cut at every comma, the address ends before the signature and the relay refuses it.
    const std::string cut = LiteralExtract(page, false).addresses.at(0);
    EXPECT_EQ(cut, address.substr(0, address.find(',')));
}

TEST(ExtractEntries, ReadsEveryEntryOfARealisticPage) {
    std::vector<korvel::test::FixtureEntry> fixture = korvel::test::MakeEntries(1, 60, "http://127.0.0.1:1");
    // Entries 0, 3, 6 and so on up to 57 get relay addresses, so twenty addresses with commas
    // stand among forty plain ones.
    for (int i = 0; i < 60; i += 3) {
        fixture[static_cast<std::size_t>(i)].address = korvel::test::RelayAddress(i);
    }
    const std::string page = korvel::test::MakeResultPage(fixture);
    // Guards the fixture itself: a page that shrank would make this test pass without saying much
    // about real sizes.
    EXPECT_GT(page.size(), 120'000u);
    const PageEntries entries = ExtractEntries(page);
    // Has to be an ASSERT, since the loop below indexes the addresses up to 59. EntryCount stays
    // at 60 although the width list is one longer.
    ASSERT_EQ(entries.EntryCount(), 60u);
    for (std::size_t i = 0; i < 60; ++i) {
        EXPECT_EQ(entries.addresses[i], fixture[i].address);
        EXPECT_EQ(entries.widths.at(i), fixture[i].width);
        EXPECT_EQ(entries.heights.at(i), fixture[i].height);
    }
    // The sidebar block after the data writes "width": "240": one more, empty, width and height.
    EXPECT_EQ(entries.widths.size(), 61u);
    // The extra entry comes last because the sidebar follows the data, so widths 0 to 59 still
    // pair up with their addresses.
    EXPECT_EQ(entries.widths.back(), "");
}

// Pages built from the pieces that matter to the cutting, in random order.
std::string RandomPage(std::mt19937& random) {
    // Holds whole keys, keys in the wrong case, broken beginnings of keys, the markers as plain
    // text, several line endings, a zero character and a byte that is not valid UTF-8. The quote
    // and the comma are listed twice and so come up twice as often as the other pieces. Neighbours
    // can also join into a key: "objURL" followed by : and " makes a complete address key. The
    // zero character needs the count-and-character constructor, as a literal would end before it.
    static const std::string pieces[] = {
        "\"objURL\":\"",
        "\"width\":",
        "\"height\":",
        "\"OBJURL\":\"",
        "\"Width\":",
        "\"objURL\"",
        "\"wid",
        "\"",
        "\"",
        ",",
        ",",
        "\r",
        "\n",
        "\r\n",
        "\n\r",
        std::string(1, '\0'),
        "@",
        "@img",
        "@width",
        "@height",
        "@im",
        " ",
        "\t",
        "\x01",
        "http://a/b.jpg",
        "size=f9999,10000",
        "640",
        "\\/",
        ":",
        "美",
        "{",
        "}]",
        "x",
        "\xFF",
    };
    // Both bounds of the distribution are included, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    // Zero pieces is a possible draw, so the empty page is covered too.
    std::uniform_int_distribution<int> length(0, 60);
    std::string page;
    for (int n = length(random); n > 0; --n) {
        page += pieces[pick(random)];
    }
    return page;
}

TEST(ExtractEntries, AgreesWithTheLiteralStepsOnGeneratedPages) {
    // The fixed seed brings the same pages on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 random(20261215);
    for (int i = 0; i < 20000; ++i) {
        const std::string page = RandomPage(random);
        const PageEntries fast = ExtractEntries(page);
        const PageEntries literal = LiteralExtract(page);
        // Stops at the first page that differs, and prints it with control characters escaped so
        // that it can be copied into the table of cases above.
        ASSERT_EQ(fast.addresses, literal.addresses) << testing::PrintToString(page);
        ASSERT_EQ(fast.widths, literal.widths) << testing::PrintToString(page);
        ASSERT_EQ(fast.heights, literal.heights) << testing::PrintToString(page);
    }
}

// Generated pages have at most 60 pieces. This one compares both ways of cutting on a complete
// fixture page, sidebar included.
TEST(ExtractEntries, AgreesWithTheLiteralStepsOnARealisticPage) {
    const std::string page = korvel::test::MakeResultPage(korvel::test::MakeEntries(3, 60, "http://h"));
    const PageEntries fast = ExtractEntries(page);
    const PageEntries literal = LiteralExtract(page);
    EXPECT_EQ(fast.addresses, literal.addresses);
    EXPECT_EQ(fast.widths, literal.widths);
    EXPECT_EQ(fast.heights, literal.heights);
}

}  // namespace

namespace {

using korvel::EntrySource;

TEST(ExtractEntries, EachEntryCarriesWhatItsRecordSaysOfItsSource) {
    const PageEntries entries =
        ExtractEntries(korvel::test::MakeResultPage(korvel::test::MakeEntries(1, 3, "http://p")));
    ASSERT_EQ(entries.sources.size(), 3u);
    // Index 1 is the second record. The fixture counts from 0, which is why its title ends in 1.
    const EntrySource& second = entries.sources[1];
    EXPECT_EQ(second.sourcePage, "http://www.aspx.com/question/d");
    EXPECT_EQ(second.title, "美少女 图片 1");
    EXPECT_EQ(second.thumbAddress, "https://img1.baidu.com/it/u=12831,401&fm=253&fmt=auto&app=138&f=JPEG");
    EXPECT_EQ(second.middleAddress, second.thumbAddress);
    EXPECT_EQ(second.hoverAddress, second.thumbAddress);
    EXPECT_EQ(second.type, "jpg");
}

// The same lists must come out of a JSON answer, although the sizes and addresses are written
// differently there.
TEST(ExtractEntries, ReadsTheServicesJsonAnswerAndDecodesItsAddresses) {
    const PageEntries entries = ExtractEntries(korvel::test::MakeJsonAnswer(
        {{"http://img.example.com/a.jpg", "640", "480"}, {"http://img.example.com/b.png", "800", "600"}}));
    // The inner parentheses keep the macro from splitting its arguments at the comma between the
    // braces.
    EXPECT_EQ(entries.addresses, (Lists{"http://img.example.com/a.jpg", "http://img.example.com/b.png"}));
    EXPECT_EQ(entries.widths, (Lists{"640", "800"}));
    EXPECT_EQ(entries.heights, (Lists{"480", "600"}));
    ASSERT_EQ(entries.sources.size(), 2u);
    // The title had <strong> marks and an escape JSON does not know.
    EXPECT_EQ(entries.sources[1].title, "猫的 '日常' 图片 2");
    EXPECT_EQ(entries.sources[1].sourcePage, "http://www.example.com/pages/2.html");
    // The three copies have different addresses here, so a mix-up between them shows. In the test
    // above they are equal and it would not.
    EXPECT_EQ(entries.sources[1].hoverAddress, "http://copies/copy/2-hover.jpg");
    EXPECT_EQ(entries.sources[1].middleAddress, "http://copies/copy/2-middle.jpg");
    EXPECT_EQ(entries.sources[1].thumbAddress, "http://copies/copy/2-thumb.jpg");
}

TEST(ExtractEntries, ASourceIsWhatTheRecordHasAndNothingElse) {
    struct Case {
        const char* name;
        std::string page;
        EntrySource source;
    };
    // The fields left out of an expected source keep their defaults, so the comparison also proves
    // that nothing else was filled in. In the HTML title, tags go and entities are decoded, both
    // hexadecimal (&#x732B; is 猫) and decimal (&#30399; is 皿), while the unknown &bogus; stays as
    // written. Where no readable record surrounds the address, the source is empty but still
    // present.
    const Case cases[] = {
        {"a title written in HTML",
         R"({"objURL":"http://a/1.jpg","fromPageTitle":"<b>A</b> &amp; B &#x732B;&#30399;&lt;3&gt; &bogus; é"})",
         {.title = "A & B 猫皿<3> &bogus; é"}},
        {"the plain title wins",
         R"({"fromPageTitle":"<b>x</b>","fromPageTitleEnc":"y","objURL":"http://a/1.jpg"})",
         {.title = "y"}},
        {"values that are no text",
         R"({"objURL":"http://a/1.jpg","type":null,"fromURL":5,"thumbURL":["x"]})",
         {}},
        {"a nested record is passed over",
         R"({"r":[{"objURL":"x"}],"objURL":"http://a/1.jpg","type":"gif"})",
         {.type = "gif"}},
        {"braces and quotes inside texts",
         R"({"t":"{\"}","objURL":"http://a/1.jpg","u":"}]","type":"png"})",
         {.type = "png"}},
        {"a record that never closes", R"({"type":"jpg","objURL":"http://a/1.jpg","width":1)", {}},
        {"no record around the key", R"(["objURL":"http://a/1.jpg"])", {}},
        {"not JSON", R"({type:'jpg',"objURL":"http://a/1.jpg"})", {}},
        {"a bare @img line", R"(x"@imghttp://a/1.jpg"y {"type":"jpg"})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageEntries entries = ExtractEntries(c.page);
        // An address without a readable record must still get a source, or later indexes would
        // name the wrong one.
        ASSERT_EQ(entries.sources.size(), entries.addresses.size());
        ASSERT_FALSE(entries.sources.empty());
        // Looks at the last source because the nested case yields two addresses, x and then the
        // outer one, and the outer record is the one in question.
        EXPECT_EQ(entries.sources.back(), c.source);
    }
}

}  // namespace
